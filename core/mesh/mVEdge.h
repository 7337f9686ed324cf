#pragma once
// A mesh edge, derived from the faces: two end vertices and up to two faces. An edge with
// one face has it as first face and -1 as second face (a boundary edge).

#include "core/mVCoreExport.h"
#include "core/mesh/mVObject.h"

#include <cstdint>
#include <vector>

class MV_CORE_EXPORT mVEdge : public mVObject
{
public:
    ObjectType GetObjectType() const override { return EDGE_TYPE; }

    int32_t GetEdgeId() const { return m_nId; }
    void SetEdgeId(int32_t id) { m_nId = id; }

    void Get2VtxId(int32_t& first, int32_t& second) const
    {
        first = m_v[0];
        second = m_v[1];
    }
    void Set2VtxId(int32_t first, int32_t second)
    {
        m_v[0] = first;
        m_v[1] = second;
    }
    std::vector<int32_t> Get2Vtxs() const { return {m_v[0], m_v[1]}; }
    // The second vertex when given the first, else the first.
    int32_t GetOtherVertexId(int32_t vertexId) const
    {
        return vertexId == m_v[0] ? m_v[1] : m_v[0];
    }

    int32_t Get1stFaceId() const { return m_f[0]; }
    void Set1stFaceId(int32_t faceId) { m_f[0] = faceId; }
    int32_t Get2ndFaceId() const { return m_f[1]; }
    void Set2ndFaceId(int32_t faceId) { m_f[1] = faceId; }
    void Get2FaceId(int32_t& first, int32_t& second) const
    {
        first = m_f[0];
        second = m_f[1];
    }
    void Set2FaceId(int32_t first, int32_t second)
    {
        m_f[0] = first;
        m_f[1] = second;
    }
    // The second face when given the first, else the first.
    int32_t GetOtherFaceId(int32_t faceId) const { return faceId == m_f[0] ? m_f[1] : m_f[0]; }
    bool IsBoundary() const { return m_f[1] == -1; }

private:
    int32_t m_nId = -1;
    int32_t m_v[2] = {-1, -1};
    int32_t m_f[2] = {-1, -1};
};
