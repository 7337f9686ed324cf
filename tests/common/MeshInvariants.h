/*
 * Compares the links a mesh stores between its vertices, edges and faces in both directions and
 * stops at the first disagreement, with a message naming the element, so a test can assert on the
 * result directly. The passes depend on their order: ids and face corners come first, then edge
 * ends and near-edge lists, and only then the links between edges and faces. The later passes
 * index the mesh with ids the earlier ones have already checked. The mesh is only read, and one
 * with no elements passes.
 */
#pragma once
// The mesh invariants (ids are positions, faces and edges agree, near-edge lists are exact,
// face vertices distinct and valid), checked from scratch after every test that changes a
// mesh: mesh, model, plan and renderer tests alike.

#include "core/mesh/mVMesh.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace test_common
{
inline ::testing::AssertionResult MeshInvariantsHold(const mVMesh& m)
{
    const int nV = m.GetVertexCount(), nE = m.GetEdgeCount(), nF = m.GetFaceCount();
    // Later passes use a loop index and a stored id interchangeably, so an element at position 2
    // still carrying id 5 must fail here.
    for (int i = 0; i < nV; ++i)
        if (m.GetVertex(i).GetVtxId() != i)
            return ::testing::AssertionFailure()
                   << "vertex " << i << " has id " << m.GetVertex(i).GetVtxId();
    for (int i = 0; i < nE; ++i)
        if (m.GetEdge(i).GetEdgeId() != i)
            return ::testing::AssertionFailure() << "edge " << i << " has wrong id";
    for (int i = 0; i < nF; ++i)
        if (m.GetFace(i).GetFaceId() != i)
            return ::testing::AssertionFailure() << "face " << i << " has wrong id";
    // 5: distinct valid vertices.
    for (int f = 0; f < nF; ++f)
    {
        const mVFace& face = m.GetFace(f);
        // The wrap-around compares corners 0-1, 1-2 and 2-0, which are all the pairs a triangle
        // has.
        for (int k = 0; k < 3; ++k)
            if (!m.IsValidVtx(face.VtxId(k)) || face.VtxId(k) == face.VtxId((k + 1) % 3))
                return ::testing::AssertionFailure() << "face " << f << " has bad vertices";
    }
    // 4: near-edge lists hold exactly the edges ending at each vertex.
    std::vector<std::vector<int32_t>> expected(static_cast<size_t>(nV));
    // Edges are visited in rising order, so each expected list is already sorted.
    for (int e = 0; e < nE; ++e)
    {
        int32_t a, b;
        m.GetEdge(e).Get2VtxId(a, b);
        if (!m.IsValidVtx(a) || !m.IsValidVtx(b) || a == b)
            return ::testing::AssertionFailure() << "edge " << e << " has bad ends";
        expected[static_cast<size_t>(a)].push_back(e);
        expected[static_cast<size_t>(b)].push_back(e);
    }
    for (int v = 0; v < nV; ++v)
    {
        // Sorted as a copy, since the order of near edges is free but repeats are not: for
        // expected {0, 2}, {2, 0} passes and {0, 0, 2} fails.
        std::vector<int32_t> near = m.GetVertex(v).GetNearEdgeId();
        std::sort(near.begin(), near.end());
        if (near != expected[static_cast<size_t>(v)])
            return ::testing::AssertionFailure() << "near edges of vertex " << v << " differ";
    }
    // Both f and e must be valid before the call.
    auto faceHasEdge = [&](int f, int e)
    {
        int32_t a, b;
        m.GetEdge(e).Get2VtxId(a, b);
        const mVFace& face = m.GetFace(f);
        const std::vector<int32_t> ids = face.GetEIds();
        const std::vector<int32_t> vs = face.GetVIds();
        return std::count(ids.begin(), ids.end(), e) == 1 &&
               std::count(vs.begin(), vs.end(), a) == 1 && std::count(vs.begin(), vs.end(), b) == 1;
    };
    // 3: an edge's faces contain it.
    for (int e = 0; e < nE; ++e)
    {
        const int32_t f1 = m.GetEdge(e).Get1stFaceId(), f2 = m.GetEdge(e).Get2ndFaceId();
        if (!m.IsValidFace(f1) || !faceHasEdge(f1, e))
            return ::testing::AssertionFailure() << "edge " << e << " first face wrong";
        // A second face of -1 marks a border edge; the first face is required, so an edge without
        // faces fails.
        if (f2 != -1 && (f2 == f1 || !m.IsValidFace(f2) || !faceHasEdge(f2, e)))
            return ::testing::AssertionFailure() << "edge " << e << " second face wrong";
    }
    // 2: every side has exactly one edge, one of the face's edges, and names the face.
    for (int f = 0; f < nF; ++f)
    {
        const mVFace& face = m.GetFace(f);
        for (int k = 0; k < 3; ++k)
        {
            const int32_t a = face.VtxId(k), b = face.VtxId((k + 1) % 3);
            int joining = 0, id = -1;
            for (int32_t e : m.GetVertex(a).GetNearEdgeId())
                if (m.GetEdge(e).GetOtherVertexId(a) == b)
                    ++joining, id = e;
            // 0 means a missing edge, 2 a doubled one. Past this check id is no longer -1 and can
            // be looked up.
            if (joining != 1)
                return ::testing::AssertionFailure()
                       << "face " << f << " side " << k << " has " << joining << " edges";
            const std::vector<int32_t> ids = face.GetEIds();
            if (std::count(ids.begin(), ids.end(), id) != 1)
                return ::testing::AssertionFailure()
                       << "face " << f << " does not list its side edge";
            // An edge names at most two faces, so a third face sharing it fails here.
            if (m.GetEdge(id).Get1stFaceId() != f && m.GetEdge(id).Get2ndFaceId() != f)
                return ::testing::AssertionFailure()
                       << "edge " << id << " does not name face " << f;
        }
    }
    return ::testing::AssertionSuccess();
}
} // namespace test_common
