/*
 * Saves and restores m_nState, the one field handled here.
 */
#include "core/mesh/mVObject.h"

#include "math/mVStreamIO.h"

void mVObject::Write(std::ostream& out) const
{
    mVStreamIO::Write(out, m_nState);
}

bool mVObject::Read(std::istream& in)
{
    mVStreamIO::Read(in, m_nState);
    return true;
}
