#pragma once
// Shared checks of the appliance tests: orientation by signed volume and open borders.

#include "core/mesh/mVMesh.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace appliance_test
{
// Six times the signed volume enclosed by the faces' windings; positive for a closed mesh
// whose faces wind outwards.
inline double SignedVolume6(const mVMesh& mesh)
{
    double sum = 0.0;
    for (const mVFace& f : mesh.GetFaces())
    {
        const mVPoint& a = mesh.GetVertex(f.VtxId(0)).GetPos();
        const mVPoint& b = mesh.GetVertex(f.VtxId(1)).GetPos();
        const mVPoint& c = mesh.GetVertex(f.VtxId(2)).GetPos();
        sum += (a - mVPoint()).Dot((b - mVPoint()) * (c - mVPoint()));
    }
    return sum;
}

// True when the mesh has faces, no border, and no directed edge is used twice (neighbours
// wind alike).
inline bool ClosedAndOriented(const mVMesh& mesh)
{
    if (!mesh.IsClosure() || mesh.GetFaceCount() == 0)
        return false;
    std::set<std::pair<int32_t, int32_t>> directed;
    for (const mVFace& f : mesh.GetFaces())
        for (int k = 0; k < 3; ++k)
            if (!directed.emplace(f.VtxId(k), f.VtxId((k + 1) % 3)).second)
                return false;
    return true;
}

inline size_t BorderCount(const mVMesh& mesh)
{
    std::vector<std::vector<int32_t>> loops;
    mesh.FindHoles(loops);
    return loops.size();
}

inline double MinAlong(const mVMesh& mesh, int axis)
{
    double low = 1e300;
    for (const mVVertex& v : mesh.GetVertices())
        low = std::min(low, v.GetPos()[axis]);
    return low;
}
} // namespace appliance_test
