/*
 * Stores a jaw bone mesh followed by one byte for its side.
 */
#include "core/model/mVJawBone.h"

#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>

void mVJawBone::Write(std::ostream& out, int32_t version) const
{
    mVMesh::Write(out, version);
    mVStreamIO::Write(out, static_cast<uint8_t>(m_bUpper ? 1 : 0));
}

bool mVJawBone::Read(std::istream& in, int32_t version, mVModel* model)
{
    if (!mVMesh::Read(in, version, model))
        return false;
    uint8_t upper = 0;
    if (!mVStreamIO::Read(in, upper))
        return false;
    // Any non-zero byte means upper, and a failed read keeps the old side.
    m_bUpper = upper != 0;
    return true;
}
