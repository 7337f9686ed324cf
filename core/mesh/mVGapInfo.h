#pragma once
// A gap or collision record between two meshes: a clearance (positive value, anchored at
// the midpoint of the closest pair) or a collision (negative value: minus the penetration
// depth, with the faces, vertex depths and face-face cuts involved). Meshes are borrowed.

#include "core/mVCoreExport.h"
#include "core/mesh/mVOBBTree.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <map>
#include <vector>

class mVFace;
class mVMesh;
class mVVertex;

class MV_CORE_EXPORT mVGapInfo
{
public:
    using DepthMap = std::map<mVVertex*, double>;

    // Value -1.0, anchor at the origin, containers empty.
    mVGapInfo(mVMesh* meshA, mVMesh* meshB);
    // A clearance record.
    mVGapInfo(mVMesh* meshA, mVMesh* meshB, double value, const mVPoint& anchor);
    // A collision record; the faces of each side are taken from its facets in order.
    mVGapInfo(mVMesh* meshA, mVMesh* meshB, const std::vector<FaceFaceIntersection_s>& cuts,
              const std::vector<NewFacet*>& facetsA, const std::vector<NewFacet*>& facetsB,
              const DepthMap& depthA, const DepthMap& depthB, double value, const mVPoint& anchor);

    // Mesh A for 0, mesh B for any other value.
    mVMesh* GetMesh(int i) const { return i == 0 ? m_meshA : m_meshB; }
    // Mesh B when m is mesh A, otherwise mesh A.
    mVMesh* GetAnotherMesh(const mVMesh* m) const { return m == m_meshA ? m_meshB : m_meshA; }
    const mVMatrix& GetTransform(int i) const { return i == 0 ? m_transformA : m_transformB; }
    void SetTransform(const mVMatrix& a, const mVMatrix& b);
    // The absolute value, millimetres.
    double GetValue() const;
    bool IsCollision() const { return m_value < 0.0; }
    // Gaps below 0.05 mm either way are not worth showing.
    bool Ignore() const;
    const mVPoint& GetAnchorPos() const { return m_anchor; }
    const std::vector<mVFace*>& GetFaces(int i) const { return i == 0 ? m_facesA : m_facesB; }
    const DepthMap& GetVertexDepth(int i) const { return i == 0 ? m_depthA : m_depthB; }
    const std::vector<FaceFaceIntersection_s>& GetIntersections() const { return m_cuts; }
    // Ordered: a is mesh A and b mesh B.
    bool IsMatch(const mVMesh* a, const mVMesh* b) const { return a == m_meshA && b == m_meshB; }
    bool IsMatch(const mVMesh* m) const { return m == m_meshA || m == m_meshB; }

private:
    mVMesh* m_meshA;
    mVMesh* m_meshB;
    mVMatrix m_transformA;
    mVMatrix m_transformB;
    double m_value = -1.0;
    mVPoint m_anchor;
    std::vector<mVFace*> m_facesA;
    std::vector<mVFace*> m_facesB;
    DepthMap m_depthA;
    DepthMap m_depthB;
    std::vector<FaceFaceIntersection_s> m_cuts;
};
