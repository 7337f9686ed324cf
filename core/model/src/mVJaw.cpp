/*
 * Keeps a jaw mesh together with its side and coordinate frame, and leaves the frame calculation
 * to mVJawFrameHelper.
 */
#include "core/model/mVJaw.h"

#include "core/model/mVJawFrameHelper.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>

void mVJaw::Write(std::ostream& out, int32_t version) const
{
    mVMesh::Write(out, version);
    mVStreamIO::Write(out, static_cast<uint8_t>(m_bUpper ? 1 : 0));
    m_frame.Write(out);
}

bool mVJaw::Read(std::istream& in, int32_t version, mVModel* /*model*/)
{
    if (!mVMesh::Read(in, version, nullptr))
        return false;
    uint8_t upper = 0;
    mVFrame frame;
    mVStreamIO::Read(in, upper);
    frame.Read(in);
    // Side and frame change only if both were read, though the mesh has been read by then.
    if (!in)
        return false;
    m_bUpper = upper != 0;
    m_frame = frame;
    return true;
}

void mVJaw::Transform(const mVMatrix& m)
{
    mVMesh::Transform(m);
    // The frame moves along so that it keeps fitting the mesh.
    m_frame.Transform(m);
}

void mVJaw::CalculateFrame()
{
    mVJawFrameHelper::CalculateFrame(*this, m_frame);
}

mVFrame mVJaw::CalculateIncisorFrame() const
{
    return mVJawFrameHelper::CalculateIncisorFrame(*this);
}
