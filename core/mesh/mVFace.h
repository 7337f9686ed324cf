#pragma once
// A mesh triangle: three vertex ids in winding order, three edge ids, a unit normal and the
// region style.

#include "core/mVCoreExport.h"
#include "core/mesh/mVObject.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

// Region of a face. The field holds any int32: bonding fixtures mark their feet with 12 and
// other values (3, 11) occur in stored meshes; they are kept as they are.
enum FaceStyle_e : int32_t
{
    FACE_STYLE_NORMAL = 0,
    FACE_STYLE_EXTRA = 1,
    FACE_STYLE_GUM = 2,
    FACE_STYLE_FIXTURE_FOOT = 12,
};

class MV_CORE_EXPORT mVFace : public mVObject
{
public:
    ObjectType GetObjectType() const override { return FACE_TYPE; }

    int32_t GetFaceId() const { return m_nId; }
    void SetFaceId(int32_t id) { m_nId = id; }

    void Get3VtxId(int32_t& a, int32_t& b, int32_t& c) const
    {
        a = m_v[0];
        b = m_v[1];
        c = m_v[2];
    }
    void Set3VtxId(int32_t a, int32_t b, int32_t c)
    {
        m_v[0] = a;
        m_v[1] = b;
        m_v[2] = c;
    }
    std::vector<int32_t> GetVIds() const { return {m_v[0], m_v[1], m_v[2]}; }
    void Get3EdgeId(int32_t& a, int32_t& b, int32_t& c) const
    {
        a = m_e[0];
        b = m_e[1];
        c = m_e[2];
    }
    void Set3EdgeId(int32_t a, int32_t b, int32_t c)
    {
        m_e[0] = a;
        m_e[1] = b;
        m_e[2] = c;
    }
    std::vector<int32_t> GetEIds() const { return {m_e[0], m_e[1], m_e[2]}; }
    // Direct access for the mesh's inner loops; k is 0, 1 or 2 and not checked.
    int32_t VtxId(int k) const { return m_v[k]; }
    int32_t EdgeId(int k) const { return m_e[k]; }

    // The two vertices after vertexId in winding order (v[0], v[1] when it is absent).
    void GetOther2VtxId(int32_t vertexId, int32_t& first, int32_t& second) const;
    // The same rule over the edge ids.
    void GetOther2EdgeId(int32_t edgeId, int32_t& first, int32_t& second) const;
    // The first vertex that equals neither argument; -1 when there is none.
    int32_t GetOtherVertexId(int32_t a, int32_t b) const;

    mVVector& GetNormal() { return m_normal; }
    const mVVector& GetNormal() const { return m_normal; }
    // A near-zero vector normalises to (1, 0, 0).
    void SetNormal(const mVVector& normal, bool normalise);
    FaceStyle_e GetFaceStyle() const { return m_style; }
    void SetFaceStyle(FaceStyle_e style) { m_style = style; }

    // Exchanges v[0] and v[2] and negates the normal; the edge ids stay as they were.
    void Reverse();

    // The face record: id (uint16 when shortFaceId, else int32), the three vertex ids
    // (uint16 each when shortVertexIds, else int32), style int32. Read returns true whatever
    // the stream's state.
    void Write(std::ostream& out, bool shortFaceId, bool shortVertexIds) const;
    bool Read(std::istream& in, bool shortFaceId, bool shortVertexIds);

private:
    int32_t m_nId = -1;
    int32_t m_v[3] = {-1, -1, -1};
    int32_t m_e[3] = {-1, -1, -1};
    mVVector m_normal;
    FaceStyle_e m_style = FACE_STYLE_NORMAL;
};
