/*
 * Handles a shape with an id, a frame and a convexity, in two record forms. Write and Read carry
 * just the id, which is enough for a placed attachment to look its shape up again. WriteAttBody
 * and ReadAttBody carry the whole shape and serve the file and string methods. The forms cannot be
 * swapped, as the full one starts with the mesh and not with the id.
 */
#include "core/model/mVAttachGeoFixed.h"

#include "core/model/mVFileGuard.h"
#include "kit/mVUtility.h"
#include "math/mVPlane.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

namespace
{
const std::string kExtension = "mva";
} // namespace

mVAttachGeoFixed::~mVAttachGeoFixed() = default;

void mVAttachGeoFixed::Write(std::ostream& out, int32_t /*version*/) const
{
    mVFileGuard::WriteString(out, m_attachId);
}

bool mVAttachGeoFixed::Read(std::istream& in, int32_t /*version*/, mVModel* /*model*/)
{
    const std::string id = mVFileGuard::ReadString(in);
    if (!in)
        return false;
    m_attachId = id;
    return true;
}

mVFrame mVAttachGeoFixed::GetMoveFrame(double offset) const
{
    return mVFrame(m_frame.GetOrigin() + m_frame.DirZ() * offset, m_frame.DirX(), m_frame.DirY());
}

mVFrame mVAttachGeoFixed::GetFrame(double depth) const
{
    const mVPlane plane(m_frame.GetOrigin(), m_frame.DirZ());
    double highest = 0.0;
    for (const mVVertex& v : GetVertices())
        highest = std::max(highest, plane.DistanceToPoint(v.GetPos(), true));
    return GetMoveFrame(highest - depth);
}

bool mVAttachGeoFixed::ReadAttBody(std::istream& in)
{
    // Everything is read into a scratch shape first so that a short file changes nothing.
    mVAttachGeoFixed scratch;
    if (!scratch.ReadBase(in, 0))
        return false;
    const std::string id = mVFileGuard::ReadString(in);
    mVFrame frame;
    frame.Read(in);
    double convexity = 0.0;
    mVStreamIO::Read(in, convexity);
    if (!in)
        return false;
    scratch.m_attachId = id;
    scratch.m_frame = frame;
    scratch.m_convexity = convexity;
    *this = scratch;
    return true;
}

// The order of base, id, frame and convexity must match ReadAttBody, which reads them one after
// another.
void mVAttachGeoFixed::WriteAttBody(std::ostream& out) const
{
    WriteBase(out, 0);
    mVFileGuard::WriteString(out, m_attachId);
    m_frame.Write(out);
    mVStreamIO::Write(out, m_convexity);
}

bool mVAttachGeoFixed::LoadAtt(const std::string& path)
{
    if (!mVFileGuard::CheckExtension(path, mV::AttachmentFile))
        return false;
    mVFileGuard guard(path, false, mV::AttachmentFile, "1.0");
    if (guard.Refused())
        return false;
    return ReadAttBody(guard.GetInStream()) ||
           mVStreamIO::Refuse(guard.GetInStream(), "attachment shape",
                              "a complete attachment shape record");
}

bool mVAttachGeoFixed::SaveAtt(const std::string& path) const
{
    if (mVUtility::GetExtension(path) != kExtension)
        return false;
    mVFileGuard guard(path, true, mV::AttachmentFile, "1.0");
    if (guard.Refused())
        return false;
    WriteAttBody(guard.GetOutStream());
    return guard.Finish();
}

bool mVAttachGeoFixed::LoadString(const std::string& content)
{
    std::istringstream in(content);
    int32_t length = 0;
    mVStreamIO::Read(in, length);
    // The length and this text are both dropped; reading them moves the stream on to the body,
    // which has the same form as in a file.
    mVFileGuard::ReadString(in);
    if (!in)
        return mVStreamIO::Refuse(in, "attachment shape", "a length word and a header text");
    return ReadAttBody(in) ||
           mVStreamIO::Refuse(in, "attachment shape", "a complete attachment shape record");
}
