/*
 * Stores a tagged point; Read returns true even after a failed read, so callers must test the
 * stream.
 */
#include "core/model/mVImagePoint.h"

#include "math/mVStreamIO.h"

bool mVImagePoint::Read(std::istream& in)
{
    mVStreamIO::Read(in, m_tag);
    mVStreamIO::Read(in, m_x);
    mVStreamIO::Read(in, m_y);
    return true;
}

void mVImagePoint::Write(std::ostream& out) const
{
    mVStreamIO::Write(out, m_tag);
    mVStreamIO::Write(out, m_x);
    mVStreamIO::Write(out, m_y);
}
