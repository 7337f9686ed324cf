/*
 * Describes the mid plane measure of a face photograph: its landmarks and their colours, two tooth
 * points and a frame from which the plane is derived. Write and Read handle the base part, the
 * points and the frame in the same order.
 */
#include "core/model/mVMidPlane.h"

#include <istream>

void mVMidPlane::GetCandidatePoints(std::vector<ImagePointTag>& out) const
{
    out.insert(out.end(), {1, 2, 4, 15, 17, 18});
}

mVColor mVMidPlane::GetPointColor(ImagePointTag tag) const
{
    // Of the candidate points, 1, 2 and 17 come out red, 4 and 15 green, and 18 falls through to
    // blue.
    if (tag == 1 || tag == 2 || tag == 17)
        return mVColor(255, 0, 0, 255);
    if (tag == 4 || tag == 15)
        return mVColor(0, 255, 0, 255);
    return mVColor(0, 0, 255, 255);
}

void mVMidPlane::Write(std::ostream& out, int versionTag) const
{
    mVImageMeasure::Write(out, versionTag);
    m_toothPoints[0].Write(out);
    m_toothPoints[1].Write(out);
    m_frame.Write(out);
}

bool mVMidPlane::Read(std::istream& in, int versionTag)
{
    if (!mVImageMeasure::Read(in, versionTag))
        return false;
    // Read into locals first, so a cut-off stream leaves the tooth points and frame as they were.
    mVPoint points[2];
    mVFrame frame;
    points[0].Read(in);
    points[1].Read(in);
    frame.Read(in);
    if (!in)
        return false;
    SetToothPoint(points[0], points[1]);
    m_frame = frame;
    return true;
}

void mVMidPlane::SetToothPoint(const mVPoint& first, const mVPoint& second)
{
    m_toothPoints[0] = first;
    m_toothPoints[1] = second;
}

// The array parameter is really a pointer, so the caller must provide room for two points.
void mVMidPlane::GetToothPoint(mVPoint points[2]) const
{
    points[0] = m_toothPoints[0];
    points[1] = m_toothPoints[1];
}

mVPlane mVMidPlane::GetPlane() const
{
    return mVPlane(m_frame.GetOrigin(), m_frame.DirX());
}
