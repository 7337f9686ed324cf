/*
 * Builds triangle meshes from plain point and index lists. The sphere and the grid only work out
 * their points and faces; both then go through MakeMesh, which adds the vertices before the faces
 * that refer to them and computes face normals and the box last.
 */
#pragma once
// Small meshes built in code for the repair, tree and gap tests.

#include "core/mesh/mVMesh.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

inline std::unique_ptr<mVMesh> MakeMesh(const std::vector<mVPoint>& points,
                                        const std::vector<std::array<int32_t, 3>>& faces)
{
    auto m = std::make_unique<mVMesh>();
    for (const mVPoint& p : points)
        m->AddVertex(p);
    for (const auto& f : faces)
        m->AddFace(f[0], f[1], f[2], FACE_STYLE_NORMAL);
    m->CalculateFaceNormal();
    m->CalculateBox();
    return m;
}

// Closed, outward-oriented sphere: an octahedron subdivided `levels` times, projected.
inline std::unique_ptr<mVMesh> MakeSphere(double radius, const mVPoint& centre, int levels)
{
    std::vector<mVVector> dirs = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    // Every face winds counterclockwise seen from outside: (0, 2, 4) joins +x, +y and +z, and its
    // normal points along (1, 1, 1). The subdivision keeps this winding.
    std::vector<std::array<int32_t, 3>> faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                                 {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    // Each level makes four faces of one: 8 faces on 6 vertices become 32 on 18, then 128 on 66.
    // With levels at 0 the octahedron itself is returned.
    for (int l = 0; l < levels; ++l)
    {
        std::map<std::pair<int32_t, int32_t>, int32_t> mid;
        auto midpoint = [&](int32_t a, int32_t b)
        {
            // The sorted key lets the two faces on an edge find the same midpoint. With one vertex
            // per face instead, the surface would come apart along its edges.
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
        std::vector<std::array<int32_t, 3>> next;
        for (const auto& f : faces)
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
    std::vector<std::array<int32_t, 3>> faces;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            points.emplace_back(x, y, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // A row holds w + 1 vertices, so the one above a is a + w + 1. For w = 2 the cell at
            // (1, 1) has a = 4 and gives faces (4, 5, 8) and (4, 8, 7).
            const int32_t a = y * (w + 1) + x;
            faces.push_back({a, a + 1, a + w + 2});
            faces.push_back({a, a + w + 2, a + w + 1});
        }
    return MakeMesh(points, faces);
}
