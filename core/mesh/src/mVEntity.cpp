#include "core/mesh/mVEntity.h"

#include "math/mVLine.h"
#include "math/mVMatrix.h"
#include "math/mVStreamIO.h"

int32_t mVEntity::m_nNextID = 100;

mVEntity::mVEntity() : m_nID(m_nNextID++) {}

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
    return m_nNextID++;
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
