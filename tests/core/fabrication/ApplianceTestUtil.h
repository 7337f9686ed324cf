#pragma once
// Shared checks of the appliance tests: closed and oriented meshes, open borders.

#include "core/mesh/mVMesh.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace appliance_test
{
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
