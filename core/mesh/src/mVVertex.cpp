/*
 * Stores a vertex as its id, then its position; Read needs the same shortIds value as Write, which
 * does not put it in the stream.
 */
#include "core/mesh/mVVertex.h"

#include "math/mVStreamIO.h"

#include <algorithm>

void mVVertex::RemoveNearEdgeId(int32_t edgeId)
{
    const auto it = std::find(m_nearEdges.begin(), m_nearEdges.end(), edgeId);
    // Only the first match goes; an absent id changes nothing.
    if (it != m_nearEdges.end())
        m_nearEdges.erase(it);
}

void mVVertex::Write(std::ostream& out, bool shortIds) const
{
    // The short form keeps the low 16 bits, so id 65537 would come back as 1.
    if (shortIds)
        mVStreamIO::Write(out, static_cast<uint16_t>(m_nId));
    else
        mVStreamIO::Write(out, m_nId);
    m_pos.Write(out);
}

bool mVVertex::Read(std::istream& in, bool shortIds)
{
    if (shortIds)
    {
        uint16_t id = 0;
        if (mVStreamIO::Read(in, id))
            m_nId = id;
    }
    else
    {
        mVStreamIO::Read(in, m_nId);
    }
    m_pos.Read(in);
    return true;
}
