#pragma once
// A mesh vertex, stored by value in its mesh and addressed by its position (its id).

#include "core/mVCoreExport.h"
#include "core/mesh/mVObject.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class MV_CORE_EXPORT mVVertex : public mVObject
{
public:
    mVVertex() = default;
    explicit mVVertex(const mVPoint& pos) : m_pos(pos) {}

    ObjectType GetObjectType() const override { return VERTEX_TYPE; }

    mVPoint& GetPos() { return m_pos; }
    const mVPoint& GetPos() const { return m_pos; }
    void SetPos(const mVPoint& pos) { m_pos = pos; }
    int32_t GetVtxId() const { return m_nId; }
    void SetVtxId(int32_t id) { m_nId = id; }
    // Texture coordinates; meaningful only once set.
    float GetU() const { return m_u; }
    float GetV() const { return m_v; }
    void SetUV(float u, float v)
    {
        m_u = u;
        m_v = v;
    }

    // Ids of the edges ending here, in registration order. Add does not check for repeats;
    // Remove drops the first occurrence only.
    void AddNearEdgeId(int32_t edgeId) { m_nearEdges.push_back(edgeId); }
    void RemoveNearEdgeId(int32_t edgeId);
    std::vector<int32_t>& GetNearEdgeId() { return m_nearEdges; }
    const std::vector<int32_t>& GetNearEdgeId() const { return m_nearEdges; }
    bool IsIsolatedVtx() const { return m_nearEdges.empty(); }

    // The vertex record: id (uint16 when shortIds, else int32), then x, y, z as float64.
    // Read returns true whatever the stream's state.
    void Write(std::ostream& out, bool shortIds) const;
    bool Read(std::istream& in, bool shortIds);

private:
    // The id first: it fills the padding behind the base's state word.
    int32_t m_nId = -1;
    mVPoint m_pos;
    float m_u = 0.0f;
    float m_v = 0.0f;
    std::vector<int32_t> m_nearEdges;
};
