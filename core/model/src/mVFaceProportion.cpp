/*
 * Offers twelve point tags, colours them by group, and measures the gaps between neighbouring
 * points of a group along axes derived from the two eye points.
 */
#include "core/model/mVFaceProportion.h"

#include "math/mVLine.h"
#include "math/mVPoint.h"

namespace
{
constexpr ImagePointTag kRightEye = 1;
constexpr ImagePointTag kLeftEye = 2;
} // namespace

void mVFaceProportion::GetCandidatePoints(std::vector<ImagePointTag>& out) const
{
    for (ImagePointTag tag = 1; tag <= 12; ++tag)
        out.push_back(tag);
}

mVColor mVFaceProportion::GetPointColor(ImagePointTag tag) const
{
    if (tag == 1 || tag == 2)
        return mVColor(255, 0, 0, 255);
    if (tag >= 3 && tag <= 6)
        return mVColor(0, 255, 0, 255);
    return mVColor(0, 0, 255, 255);
}

void mVFaceProportion::GetPointTagGroup(bool second, std::vector<ImagePointTag>& out) const
{
    if (second)
        out.insert(out.end(), {7, 8, 9, 10, 11, 12});
    else
        out.insert(out.end(), {3, 4, 5, 6});
}

bool mVFaceProportion::GetPartLengths(bool second, double width, double height,
                                      std::vector<double>& parts) const
{
    mVVector u;
    mVVector v;
    if (!GetPixelAxes(kRightEye, kLeftEye, width, height, u, v))
        return false;
    std::vector<ImagePointTag> group;
    GetPointTagGroup(second, group);
    std::vector<mVPoint> points(group.size());
    // Every point is fetched before the first length is added, so a missing one leaves parts
    // unchanged.
    for (size_t i = 0; i < group.size(); ++i)
        if (!GetPixelPoint(group[i], width, height, points[i]))
            return false;
    const mVVector& along = second ? v : u;
    // Each gap is the distance from a point to the line through its successor, so an offset along
    // that line does not count. Four points give three lengths and six give five, appended to
    // parts.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        parts.push_back(mVLine(points[i + 1], along).DistanceToPoint(points[i]));
    return true;
}
