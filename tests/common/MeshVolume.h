#pragma once
// The signed volume a closed, consistently oriented mesh encloses (positive when its
// normals face outwards): the sum of the tetrahedra from the origin over its faces.

#include "core/mesh/mVMesh.h"

namespace test_common
{
inline double MeshVolume(const mVMesh& mesh)
{
    double six = 0.0;
    for (const mVFace& f : mesh.GetFaces())
    {
        const mVPoint& a = mesh.GetVertex(f.VtxId(0)).GetPos();
        const mVPoint& b = mesh.GetVertex(f.VtxId(1)).GetPos();
        const mVPoint& c = mesh.GetVertex(f.VtxId(2)).GetPos();
        six += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return six / 6.0;
}
} // namespace test_common
