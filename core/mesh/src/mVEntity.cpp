#include "core/mesh/mVEntity.h"

#include "math/mVLine.h"
#include "math/mVMatrix.h"
#include "math/mVStreamIO.h"

#include <limits>

int32_t mVEntity::m_nNextID = 100;

mVEntity::mVEntity() : m_nID(GetNextID()) {}

mVEntity& mVEntity::operator=(const mVEntity& other)
{
    mVObject::operator=(other);
    m_nID = other.m_nID;
    m_box = other.m_box;
    return *this;
}

void mVEntity::Write(std::ostream& out, int32_t /*version*/) const
{
    mVObject::Write(out);
    mVStreamIO::Write(out, m_nID);
    m_box.Write(out);
}

bool mVEntity::Read(std::istream& in, int32_t /*version*/, mVModel* /*model*/)
{
    mVObject::Read(in);
    mVStreamIO::Read(in, m_nID);
    m_box.Read(in);
    return true;
}

int32_t mVEntity::GetNextID()
{
    // The counter stops at the largest id instead of overflowing (a file may store ids up
    // to there); entities made after that share it.
    const int32_t id = m_nNextID;
    if (m_nNextID < std::numeric_limits<int32_t>::max())
        ++m_nNextID;
    return id;
}

void mVEntity::SetNextID(int32_t id)
{
    m_nNextID = id < 100 ? 100 : id;
}

bool mVEntity::HitTest(const mVLine& line) const
{
    return !m_box.IsDisjoint(line);
}

bool mVEntity::HitTest(const mVLine& line, const mVMatrix& placement) const
{
    mVMatrix inverse(placement);
    if (!inverse.Inverse())
        return HitTest(line);
    const mVLine local(inverse * line.Point(), inverse * line.Direction());
    return HitTest(local);
}
