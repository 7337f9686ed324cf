#pragma once
// Small meshes built in code, shared by the mesh, model, plan and renderer tests. Each builder
// fills a mesh of any kind (jaws, teeth and shapes are meshes) and leaves its face normals and
// box computed.

#include "core/mesh/mVMesh.h"
#include "math/mVFrame.h"
#include "math/mVPoint.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace test_common
{
using Triangle = std::array<int32_t, 3>;

// Fills mesh with the given points and triangles (normal style); every triangle must be
// accepted.
inline void BuildMesh(mVMesh& mesh, const std::vector<mVPoint>& points,
                      const std::vector<Triangle>& triangles)
{
    for (const mVPoint& p : points)
        mesh.AddVertex(p);
    for (const Triangle& t : triangles)
        EXPECT_TRUE(mesh.AddFace(t[0], t[1], t[2], FACE_STYLE_NORMAL))
            << "triangle " << t[0] << " " << t[1] << " " << t[2] << " refused";
    mesh.CalculateFaceNormal();
    mesh.CalculateBox();
}

inline std::unique_ptr<mVMesh> MakeMesh(const std::vector<mVPoint>& points,
                                        const std::vector<Triangle>& triangles)
{
    auto mesh = std::make_unique<mVMesh>();
    BuildMesh(*mesh, points, triangles);
    return mesh;
}

// A unit square of two triangles in the plane z = height, normals +z.
inline void BuildSquare(mVMesh& mesh, double height = 0.0)
{
    BuildMesh(mesh, {{0, 0, height}, {1, 0, height}, {1, 1, height}, {0, 1, height}},
              {{0, 1, 2}, {0, 2, 3}});
}

// A closed, outward-oriented tetrahedron on the origin and the three unit points.
inline void BuildTetrahedron(mVMesh& mesh)
{
    BuildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
              {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
}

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
        EXPECT_TRUE(mesh.AddFace(centre, rim[static_cast<size_t>(i)],
                                 rim[static_cast<size_t>((i + 1) % n)], FACE_STYLE_NORMAL));
    mesh.CalculateFaceNormal();
    mesh.CalculateBox();
    return rim;
}

// An axis-aligned box of the given half size centred at c (faces outward), flagged for
// upload to the renderer.
inline void FillBox(mVMesh& mesh, const mVPoint& c, double half)
{
    const mVFrame frame(c, mVVector(1.0, 0.0, 0.0), mVVector(0.0, 1.0, 0.0));
    const double extents[3] = {2.0 * half, 2.0 * half, 2.0 * half};
    const std::unique_ptr<mVMesh> box = mVMesh::CreateBoxMesh(frame, extents);
    mesh.CopyGeometry(*box);
    mesh.CalculateBox();
    mesh.SetUpdateVBO(true);
}

// Closed, outward-oriented sphere: an octahedron subdivided `levels` times, projected.
inline std::unique_ptr<mVMesh> MakeSphere(double radius, const mVPoint& centre, int levels)
{
    std::vector<mVVector> dirs = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    std::vector<Triangle> faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                   {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (int l = 0; l < levels; ++l)
    {
        std::map<std::pair<int32_t, int32_t>, int32_t> mid;
        auto midpoint = [&](int32_t a, int32_t b)
        {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            mVVector d = dirs[static_cast<size_t>(a)] + dirs[static_cast<size_t>(b)];
            d.Normalize();
            dirs.push_back(d);
            const int32_t id = static_cast<int32_t>(dirs.size() - 1);
            mid.emplace(key, id);
            return id;
        };
        std::vector<Triangle> next;
        for (const Triangle& f : faces)
        {
            const int32_t ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]),
                          ca = midpoint(f[2], f[0]);
            next.push_back({f[0], ab, ca});
            next.push_back({ab, f[1], bc});
            next.push_back({ca, bc, f[2]});
            next.push_back({ab, bc, ca});
        }
        faces.swap(next);
    }
    std::vector<mVPoint> points;
    for (const mVVector& d : dirs)
        points.push_back(centre + d * radius);
    return MakeMesh(points, faces);
}

// Flat (w x h)-cell grid in the z = 0 plane, unit cells, normals +z.
inline std::unique_ptr<mVMesh> MakeGrid(int w, int h)
{
    std::vector<mVPoint> points;
    std::vector<Triangle> faces;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            points.emplace_back(x, y, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int32_t a = y * (w + 1) + x;
            faces.push_back({a, a + 1, a + w + 2});
            faces.push_back({a, a + w + 2, a + w + 1});
        }
    return MakeMesh(points, faces);
}
} // namespace test_common
