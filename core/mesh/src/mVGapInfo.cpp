/*
 * Keeps the result of comparing two meshes: a signed value with its anchor point and, in the
 * fullest form, the faces, depths and cuts behind it. The constructors fill in more and more of
 * this, and SetTransform adds the placements separately.
 */
#include "core/mesh/mVGapInfo.h"

#include <cmath>

namespace
{
// Takes only the face pointers, in facet order; no entry may be null.
std::vector<mVFace*> FacesOf(const std::vector<NewFacet*>& facets)
{
    std::vector<mVFace*> out;
    out.reserve(facets.size());
    for (const NewFacet* f : facets)
        out.push_back(f->face);
    return out;
}
} // namespace

mVGapInfo::mVGapInfo(mVMesh* meshA, mVMesh* meshB) : m_meshA(meshA), m_meshB(meshB) {}

mVGapInfo::mVGapInfo(mVMesh* meshA, mVMesh* meshB, double value, const mVPoint& anchor)
    : m_meshA(meshA), m_meshB(meshB), m_value(value), m_anchor(anchor)
{
}

mVGapInfo::mVGapInfo(mVMesh* meshA, mVMesh* meshB, const std::vector<FaceFaceIntersection_s>& cuts,
                     const std::vector<NewFacet*>& facetsA, const std::vector<NewFacet*>& facetsB,
                     const DepthMap& depthA, const DepthMap& depthB, double value,
                     const mVPoint& anchor)
    : m_meshA(meshA), m_meshB(meshB), m_value(value), m_anchor(anchor), m_facesA(FacesOf(facetsA)),
      m_facesB(FacesOf(facetsB)), m_depthA(depthA), m_depthB(depthB), m_cuts(cuts)
{
}

void mVGapInfo::SetTransform(const mVMatrix& a, const mVMatrix& b)
{
    m_transformA = a;
    m_transformB = b;
}

double mVGapInfo::GetValue() const
{
    return std::fabs(m_value);
}

// Judges the size regardless of sign: -0.04 is ignored, 0.05 itself is not.
bool mVGapInfo::Ignore() const
{
    return std::fabs(m_value) < 0.05;
}
