/*
 * Holds the triangle's own operations: finding the other corners or edges from known ones,
 * flipping it, and moving its record through a stream. The lookups rest on one cyclic step over
 * three slots. The record holds the face id, three corner ids and the style; edge ids and the
 * normal stay out, so a reader must derive them.
 */
#include "core/mesh/mVFace.h"

#include "math/mVStreamIO.h"

#include <utility>

namespace
{
// Position of value in the three slots, or -1.
int SlotOf(const int32_t (&slots)[3], int32_t value)
{
    for (int k = 0; k < 3; ++k)
        if (slots[k] == value)
            return k;
    return -1;
}

// Steps cyclically from the slot of value, so the winding order survives: with slots 7, 8, 9 and
// value 8 the result is 9, then 7.
void NextTwo(const int32_t (&slots)[3], int32_t value, int32_t& first, int32_t& second)
{
    const int k = SlotOf(slots, value);
    first = slots[(k + 1) % 3];
    second = slots[(k + 2) % 3];
}

void WriteId(std::ostream& out, int32_t id, bool shortId)
{
    if (shortId)
        mVStreamIO::Write(out, static_cast<uint16_t>(id));
    else
        mVStreamIO::Write(out, id);
}

// A failed short read leaves id as it was.
void ReadId(std::istream& in, int32_t& id, bool shortId)
{
    if (shortId)
    {
        uint16_t value = 0;
        if (mVStreamIO::Read(in, value))
            id = value;
    }
    else
    {
        mVStreamIO::Read(in, id);
    }
}
} // namespace

void mVFace::GetOther2VtxId(int32_t vertexId, int32_t& first, int32_t& second) const
{
    NextTwo(m_v, vertexId, first, second);
}

void mVFace::GetOther2EdgeId(int32_t edgeId, int32_t& first, int32_t& second) const
{
    NextTwo(m_e, edgeId, first, second);
}

int32_t mVFace::GetOtherVertexId(int32_t a, int32_t b) const
{
    for (int32_t v : m_v)
        if (v != a && v != b)
            return v;
    return -1;
}

void mVFace::SetNormal(const mVVector& normal, bool normalise)
{
    m_normal = normal;
    if (normalise)
        m_normal.Normalize();
}

// Swapping the outer corners turns 0, 1, 2 into 2, 1, 0, so the normal must flip too.
void mVFace::Reverse()
{
    std::swap(m_v[0], m_v[2]);
    m_normal = -m_normal;
}

void mVFace::Write(std::ostream& out, bool shortFaceId, bool shortVertexIds) const
{
    WriteId(out, m_nId, shortFaceId);
    for (int32_t v : m_v)
        WriteId(out, v, shortVertexIds);
    mVStreamIO::Write(out, static_cast<int32_t>(m_style));
}

bool mVFace::Read(std::istream& in, bool shortFaceId, bool shortVertexIds)
{
    ReadId(in, m_nId, shortFaceId);
    for (int32_t& v : m_v)
        ReadId(in, v, shortVertexIds);
    int32_t style = m_style;
    mVStreamIO::Read(in, style);
    m_style = static_cast<FaceStyle_e>(style);
    return true;
}
