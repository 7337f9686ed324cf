#pragma once
// Meshes and records shared by the tooth, feature and container tests.

#include "ModelTestUtil.h"
#include "core/mesh/mVMesh.h"
#include "math/mVPoint.h"

#include <cmath>
#include <vector>

namespace case_test
{
// A fan-triangulated flat disk: one centre vertex and n rim vertices (radius 1, centred at
// (cx, 0, 0)), so the mesh gains one boundary loop of n vertices. Returns the rim's ids.
inline std::vector<int32_t> AddDisk(mVMesh& mesh, int n, double cx)
{
    const int32_t centre = mesh.AddVertex(mVPoint(cx, 0, 0));
    std::vector<int32_t> rim;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * mVPi * i / n;
        rim.push_back(mesh.AddVertex(mVPoint(cx + std::cos(a), std::sin(a), 0)));
    }
    for (int i = 0; i < n; ++i)
        mesh.AddFace(centre, rim[static_cast<size_t>(i)], rim[static_cast<size_t>((i + 1) % n)],
                     FACE_STYLE_NORMAL);
    mesh.CalculateFaceNormal();
    mesh.CalculateBox();
    return rim;
}

// A closed tetrahedron.
inline void BuildTetrahedron(mVMesh& mesh)
{
    model_test::BuildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                          {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
}

inline void ExpectNear(const mVVector& a, const mVVector& b, double tol)
{
    EXPECT_NEAR(a[0], b[0], tol);
    EXPECT_NEAR(a[1], b[1], tol);
    EXPECT_NEAR(a[2], b[2], tol);
}

inline void ExpectNear(const mVPoint& a, const mVPoint& b, double tol)
{
    EXPECT_NEAR(a[0], b[0], tol);
    EXPECT_NEAR(a[1], b[1], tol);
    EXPECT_NEAR(a[2], b[2], tol);
}
} // namespace case_test
