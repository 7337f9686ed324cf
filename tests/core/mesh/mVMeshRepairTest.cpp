// Editing and repair operations of mVMesh: boundary loops, orientation, fan repair,
// smoothing, extrusion, trimming and patches.

#include "CgalOracle.h"
#include "common/MeshBuilders.h"
#include "common/MeshInvariants.h"
#include "common/ParamNames.h"
#include "core/mesh/mVMesh.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

using test_common::MakeGrid;
using test_common::MakeMesh;
using test_common::MakeSphere;
using test_common::MeshInvariantsHold;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace
{
// The loop rotated so that its smallest vertex comes first (direction kept).
std::vector<int32_t> Canonical(std::vector<int32_t> loop)
{
    // FindHoles may start a loop at any of its vertices, so loops need a common start before they
    // can be compared: {9, 8, 4, 0, 1} becomes {0, 1, 9, 8, 4}. An empty loop comes back empty.
    std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end()), loop.end());
    return loop;
}

// Two triangles sharing only vertex 0 (a bow tie).
std::unique_ptr<mVMesh> MakeBowTie()
{
    // Both triangles wind counterclockwise seen from +z. Vertex 0 has four boundary edges instead
    // of the usual two, which is what the loop and repair tests depend on.
    return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                    {{0, 1, 2}, {0, 3, 4}});
}
} // namespace

TEST(mVMeshRepairTest, FindHolesOnClosedMeshAndSingleTriangle)
{
    std::vector<std::vector<int32_t>> loops;
    MakeSphere(1.0, {}, 1)->FindHoles(loops);
    EXPECT_THAT(loops, IsEmpty());

    auto tri = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // FindHoles appends, so the count of 1 below relies on the sphere having left the list empty.
    tri->FindHoles(loops);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_THAT(Canonical(loops[0]), ElementsAre(0, 1, 2));
}

TEST(mVMeshRepairTest, FindHolesAppendsAndFollowsTheBorderOfAGrid)
{
    auto grid = MakeGrid(3, 2);
    // The entry {42} is there to show that existing loops survive and that new ones go behind
    // them.
    std::vector<std::vector<int32_t>> loops = {{42}};
    grid->FindHoles(loops);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_THAT(loops[0], ElementsAre(42));
    // The ten border vertices of the 4 x 3 vertex grid, in the faces' winding order.
    EXPECT_THAT(Canonical(loops[1]), ElementsAre(0, 1, 2, 3, 7, 11, 10, 9, 8, 4));
}

TEST(mVMeshRepairTest, FindHolesSplitsLoopsTouchingAtAVertex)
{
    std::vector<std::vector<int32_t>> loops;
    MakeBowTie()->FindHoles(loops);
    ASSERT_EQ(loops.size(), 2u);
    // Neither the order of the two loops nor their starting vertices matter here, so they are
    // compared as a set of canonical loops. Direction still counts: {0, 2, 1} would not match.
    std::set<std::vector<int32_t>> got;
    for (const auto& l : loops)
        got.insert(Canonical(l));
    EXPECT_EQ(got, (std::set<std::vector<int32_t>>{{0, 1, 2}, {0, 3, 4}}));
}

TEST(mVMeshRepairTest, FindHolesGoesAroundTwoTriangles)
{
    // Edge 1-2 is used by both faces, once in each direction, so it is interior. The remaining
    // sides 0-1, 1-3, 3-2 and 2-0 chain into the one loop.
    auto m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    std::vector<std::vector<int32_t>> loops;
    m->FindHoles(loops);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_THAT(Canonical(loops[0]), ElementsAre(0, 1, 3, 2));
}

TEST(mVMeshRepairTest, FindHoleBySeedVertex)
{
    auto grid = MakeGrid(3, 2);
    // The 7 shows that a failed search leaves the caller's list as it was.
    std::vector<int32_t> loop = {7};
    EXPECT_FALSE(grid->FindHoleBySeedVtx(5, loop)); // interior vertex
    EXPECT_THAT(loop, ElementsAre(7));
    EXPECT_FALSE(grid->FindHoleBySeedVtx(-1, loop));
    // The vertex count is one past the last valid id.
    EXPECT_FALSE(grid->FindHoleBySeedVtx(grid->GetVertexCount(), loop));

    loop.clear();
    ASSERT_TRUE(grid->FindHoleBySeedVtx(9, loop));
    EXPECT_THAT(Canonical(loop), ElementsAre(0, 1, 2, 3, 7, 11, 10, 9, 8, 4));
    // The walk may list either end of its first edge first, so the seed is at position 0 or 1.
    EXPECT_TRUE(loop[0] == 9 || loop[1] == 9);

    // Through the shared vertex of the bow tie the walk does not split: it keeps going.
    loop.clear();
    ASSERT_TRUE(MakeBowTie()->FindHoleBySeedVtx(1, loop));
    EXPECT_EQ(loop.size(), 3u);
}

namespace
{
// Keeps the corner order of the faces as well as the order of the faces, so comparing two
// snapshots reveals a renumbered face, a flipped face and a rotated corner list alike.
std::vector<std::vector<int32_t>> FaceVertexLists(const mVMesh& m)
{
    std::vector<std::vector<int32_t>> out;
    for (const mVFace& f : m.GetFaces())
        out.push_back(f.GetVIds());
    return out;
}

double TotalArea(const mVMesh& m)
{
    double a = 0.0;
    for (int32_t f = 0; f < m.GetFaceCount(); ++f)
        a += m.GetFaceArea(f);
    return a;
}
} // namespace

TEST(mVMeshRepairTest, AdjustFaceNormalSpreadsTheUnlistedOrientation)
{
    auto sphere = MakeSphere(1.0, {}, 2);
    const auto before = FaceVertexLists(*sphere);
    std::vector<int32_t> all(static_cast<size_t>(sphere->GetFaceCount()));
    for (int32_t f = 0; f < sphere->GetFaceCount(); ++f)
        all[static_cast<size_t>(f)] = f;
    // With every face listed there is no unlisted face to take an orientation from, so nothing may
    // change.
    sphere->AdjustFaceNormal(all);
    EXPECT_EQ(FaceVertexLists(*sphere), before);

    // Scramble every third face, then list all faces but face 0 (which is flipped too):
    // the whole surface takes face 0's (inward) orientation.
    for (int32_t f = 0; f < sphere->GetFaceCount(); f += 3)
        sphere->GetFace(f).Reverse();
    // Dropping the first entry leaves face 0 as the only unlisted face, and thus as the reference
    // for the others.
    all.erase(all.begin());
    sphere->AdjustFaceNormal(all);
    EXPECT_TRUE(CgalIsClosed(*sphere));
    EXPECT_FALSE(CgalIsClosedOutward(*sphere));
    for (int32_t f = 0; f < sphere->GetFaceCount(); ++f)
        sphere->GetFace(f).Reverse();
    // Reversing each face turns a surface that is inward throughout into one that is outward
    // throughout, which confirms that the flip of face 0 had reached the whole sphere.
    EXPECT_TRUE(CgalIsClosedOutward(*sphere));
    EXPECT_TRUE(MeshInvariantsHold(*sphere));
}

TEST(mVMeshRepairTest, MakeManifoldByRemovingFaces)
{
    auto bowTie = MakeBowTie();
    bowTie->MakeManifold(true);
    // Both triangles meet at the pinched vertex 0, so both are removed, and the vertices they
    // leave unused go with them.
    EXPECT_EQ(bowTie->GetFaceCount(), 0);
    EXPECT_EQ(bowTie->GetVertexCount(), 0);

    auto grid = MakeGrid(3, 3);
    const auto before = FaceVertexLists(*grid);
    grid->MakeManifold(true);
    // A grid that is already manifold must keep its faces, their order and their corners.
    EXPECT_EQ(FaceVertexLists(*grid), before);
}

TEST(mVMeshRepairTest, MakeManifoldByAddingFacesJoinsTheBowTie)
{
    auto m = MakeBowTie();
    m->MakeManifold(false);
    ASSERT_EQ(m->GetFaceCount(), 4);
    // (0, 1, 4) reversed to agree with (0, 1, 2); (0, 2, 3) already agrees.
    EXPECT_THAT(m->GetFace(2).GetVIds(), ElementsAre(4, 1, 0));
    // Face 3 runs from 0 to 2 and from 3 to 0, while face 0 runs from 2 to 0 and face 1 from 0 to
    // 3. Neighbours agree when they use their shared edge in opposite directions.
    EXPECT_THAT(m->GetFace(3).GetVIds(), ElementsAre(0, 2, 3));
    std::vector<int32_t> fan;
    m->GetAdjacentFaces(0, fan, true);
    EXPECT_EQ(fan.size(), 4u);
    // The two added triangles fill both gaps, so the four faces form a closed ring around vertex 0
    // and the boundary moves out to 1, 2, 3 and 4.
    EXPECT_FALSE(m->IsBoundaryVertex(0));
    EXPECT_TRUE(MeshInvariantsHold(*m));
}

TEST(mVMeshRepairTest, SmoothFallsOffWithTheDistanceFromTheAxis)
{
    // A flat 3 x 3 vertex patch in z = 0, rows at y = -3, 0, 3 and columns at x = 0, 1.5, 2.5:
    // the seed 3 sits at the origin, vertex 4 at 1.5 and vertex 5 at 2.5 from the seed's
    // normal axis; the outer rows lie 3 or more away.
    const std::vector<double> xs = {0.0, 1.5, 2.5};
    std::vector<mVPoint> pts;
    for (double y : {-3.0, 0.0, 3.0})
        for (double x : xs)
            pts.emplace_back(x, y, 0.0);
    auto m = MakeMesh(
        pts,
        {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}});
    // Reads the mesh as it is at the moment of the call, so the target for the seed has to be
    // taken before Smooth moves anything.
    auto meanOfNeighbours = [&](int32_t v)
    {
        std::vector<int32_t> adj;
        m->GetAdjacentVertices(v, adj);
        mVPoint c;
        for (int32_t q : adj)
            c += m->GetVertex(q).GetPos();
        return c / static_cast<double>(adj.size());
    };
    const mVPoint seedTarget = meanOfNeighbours(3);
    const mVPoint outside = m->GetVertex(5).GetPos();
    m->Smooth(3, 2.0, 1.0);
    const mVPoint seedNow = m->GetVertex(3).GetPos();
    // The seed has full weight and the strength is 1, so it lands on the mean of its neighbours 0,
    // 4, 7 and 6, which is (0.75, 0.75, 0). That mean uses vertex 4's old place, so the seed moves
    // first.
    EXPECT_NEAR(seedNow.DistanceToPoint(seedTarget), 0.0, 1e-12);
    // Vertex 4 (x = 1.5) moves half way to the mean of its neighbours, the seed already moved.
    mVPoint expected = mVPoint(1.5, 0, 0);
    {
        // The copy has the seed at its new place and vertex 4 back at its old one, the state in
        // which Smooth reaches vertex 4.
        mVMesh copy(*m);
        copy.SetVertex(4, expected);
        std::vector<int32_t> adj;
        copy.GetAdjacentVertices(4, adj);
        mVPoint c;
        for (int32_t q : adj)
            c += copy.GetVertex(q).GetPos();
        c /= static_cast<double>(adj.size());
        // The neighbours' mean is about (1.458, 0.125), so half way from (1.5, 0) is about (1.479,
        // 0.0625). The weight at distance 1.5 of radius 2 is 0.5; a straight fall from the axis
        // would give 0.25.
        expected = expected + (c - expected) * 0.5;
    }
    EXPECT_NEAR(m->GetVertex(4).GetPos().DistanceToPoint(expected), 0.0, 1e-12);
    EXPECT_EQ(m->GetVertex(5).GetPos(), outside);

    // Plain auto makes a copy, so later calls cannot change the reference positions.
    const auto before = m->GetVertices();
    // The cases are a negative seed, a seed one past the last of the 9 vertices, a zero radius and
    // a zero strength; none may move a vertex.
    for (const auto& [seed, radius, strength] : std::vector<std::tuple<int32_t, double, double>>{
             {-1, 2, 1}, {9, 2, 1}, {3, 0, 1}, {3, 2, 0}})
    {
        m->Smooth(seed, radius, strength);
        for (int32_t v = 0; v < m->GetVertexCount(); ++v)
            EXPECT_EQ(m->GetVertex(v).GetPos(), before[static_cast<size_t>(v)].GetPos());
    }
}

TEST(mVMeshRepairTest, ExtrudeASquareIntoAClosedBox)
{
    auto square = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    square->Extrude(mVVector(0, 0, 1), 2.0);
    EXPECT_EQ(square->GetVertexCount(), 8);
    // The 12 faces are 2 at the bottom, 2 at the top and 2 for each of the 4 border edges.
    EXPECT_EQ(square->GetFaceCount(), 12);
    EXPECT_TRUE(square->IsClosure());
    EXPECT_TRUE(CgalIsClosedOutward(*square));
    // The square first faced +z, the direction of the extrusion. It becomes the bottom of the box,
    // so its two faces have to be turned to point outward.
    for (int32_t f : {0, 1})
        EXPECT_NEAR(square->GetFace(f).GetNormal()[2], -1.0, 1e-12);
    // The box must already include the new top, as no separate CalculateBox call is made here.
    EXPECT_DOUBLE_EQ(square->GetBox().GetMaxPnt()[2], 2.0);
    EXPECT_TRUE(MeshInvariantsHold(*square));
}

TEST(mVMeshRepairTest, TrimMissingThePlaneChangesNothing)
{
    // At 5 the whole sphere lies on the negative side of the plane and at -5 on the positive side.
    // In both cases it stays complete and nothing is handed over.
    for (double offset : {5.0, -5.0})
    {
        auto sphere = MakeSphere(1.0, {}, 1);
        const auto before = FaceVertexLists(*sphere);
        mVMesh out;
        sphere->Trim(mVPlane(mVPoint(0, 0, offset), mVVector(0, 0, 1)), &out);
        EXPECT_EQ(FaceVertexLists(*sphere), before);
        EXPECT_EQ(out.GetFaceCount(), 0);
    }
}

class TrimAcrossTest : public ::testing::TestWithParam<double>
{
};

TEST_P(TrimAcrossTest, KeepsThePositiveSideAndHandsOverTheRest)
{
    const double z = GetParam();
    auto sphere = MakeSphere(1.0, {}, 2);
    // The area is taken first because Trim changes the sphere in place.
    const double area = TotalArea(*sphere);
    mVMesh negative;
    sphere->Trim(mVPlane(mVPoint(0, 0, z), mVVector(0, 0, 1)), &negative);
    EXPECT_TRUE(MeshInvariantsHold(*sphere));
    EXPECT_TRUE(MeshInvariantsHold(negative));
    for (const mVVertex& v : sphere->GetVertices())
        EXPECT_GE(v.GetPos()[2], z - 1e-9);
    for (const mVVertex& v : negative.GetVertices())
        EXPECT_LE(v.GetPos()[2], z + 1e-9);
    // Both parts are open along one cut and together cover the sphere's surface.
    std::vector<std::vector<int32_t>> loops;
    sphere->FindHoles(loops);
    EXPECT_EQ(loops.size(), 1u);
    loops.clear();
    negative.FindHoles(loops);
    EXPECT_EQ(loops.size(), 1u);
    // The sum reveals a piece of a cut triangle that was lost or that ended up in both parts.
    EXPECT_NEAR(TotalArea(*sphere) + TotalArea(negative), area, 1e-9);
    // Without a face count, the vertex check on the negative part would also pass for an empty
    // mesh.
    EXPECT_GT(negative.GetFaceCount(), 0);
    EXPECT_FALSE(sphere->IsClosure());
}

// 0.3 cuts through edges only; 0 runs through the equator's vertices.
INSTANTIATE_TEST_SUITE_P(Planes, TrimAcrossTest, ::testing::Values(0.3, 0.0, -0.45),
                         test_common::ByNumber());

TEST(mVMeshRepairTest, CollectPatchFacesStopsAtBarriers)
{
    auto grid = MakeGrid(4, 2);
    // Barrier: the vertical line x = 2 (vertices 2, 7, 12).
    std::vector<int32_t> barrier = {grid->GetEdgeIdFromVertex(2, 7),
                                    grid->GetEdgeIdFromVertex(7, 12)};
    // The 99 must disappear: unlike FindHoles, this call replaces the contents of the list.
    std::vector<int32_t> faces = {99};
    grid->CollectPatchFaces(0, barrier, faces);
    // Face 0 lies left of the barrier, where 2 x 2 cells of two triangles make 8 faces; the full
    // grid has 16.
    EXPECT_EQ(faces.size(), 8u);
    for (int32_t f : faces)
        for (int32_t v : grid->GetFace(f).GetVIds())
            EXPECT_LE(grid->GetVertex(v).GetPos()[0], 2.0);
    grid->CollectPatchFaces(0, {}, faces);
    EXPECT_EQ(faces.size(), 16u);
    // An invalid seed must also clear the 16 faces left by the call before.
    grid->CollectPatchFaces(-3, {}, faces);
    EXPECT_THAT(faces, IsEmpty());
}
