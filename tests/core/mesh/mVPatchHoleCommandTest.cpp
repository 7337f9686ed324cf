// Hole patching: counts of the patch, closedness and orientation against CGAL, and loops that
// cannot be filled.

#include "core/mesh/mVPatchHoleCommand.h"

#include "CgalOracle.h"
#include "common/MeshBuilders.h"
#include "common/MeshInvariants.h"
#include "core/mesh/mVMesh.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using test_common::MakeGrid;
using test_common::MakeSphere;
using test_common::MeshInvariantsHold;

namespace
{
void RemoveFaces(mVMesh& mesh, std::set<int32_t> faces)
{
    // Highest first: removal moves the last face into the freed slot. Vertices left without
    // faces go too, so that CGAL sees a valid surface.
    for (auto it = faces.rbegin(); it != faces.rend(); ++it)
        mesh.RemoveFace(*it, true);
}

// The faces within `rings` face-rings of the vertex.
std::set<int32_t> FacesAround(const mVMesh& mesh, int32_t vertex, int rings)
{
    std::set<int32_t> faces, frontier{vertex}, seen{vertex};
    std::vector<int32_t> around;
    for (int r = 0; r < rings; ++r)
    {
        std::set<int32_t> next;
        for (int32_t v : frontier)
        {
            mesh.GetAdjacentFaces(v, around, false);
            for (int32_t f : around)
            {
                faces.insert(f);
                for (int32_t w : mesh.GetFace(f).GetVIds())
                    if (seen.insert(w).second)
                        next.insert(w);
            }
        }
        frontier = next;
    }
    return faces;
}

struct SphereHole
{
    std::string name;
    int rings;
    bool reversed;
};

class PatchSphereHole : public ::testing::TestWithParam<SphereHole>
{
};

void PrintTo(const SphereHole& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(PatchSphereHole, ClosesTheSphereOutward)
{
    auto mesh = MakeSphere(5.0, mVPoint(1, 2, 3), 3);
    RemoveFaces(*mesh, FacesAround(*mesh, 0, GetParam().rings));
    std::vector<std::vector<int32_t>> loops;
    mesh->FindHoles(loops);
    ASSERT_EQ(loops.size(), 1u);
    std::vector<int> loop(loops[0].begin(), loops[0].end());
    if (GetParam().reversed)
        std::reverse(loop.begin(), loop.end());
    const int faces = mesh->GetFaceCount();

    mVPatchHoleCommand command(mesh.get());
    command.SetPatchHole(loop);
    EXPECT_TRUE(command.Execute());
    EXPECT_EQ(mesh->GetFaceCount(), faces + static_cast<int>(loop.size()) - 2);
    EXPECT_TRUE(MeshInvariantsHold(*mesh));
    EXPECT_TRUE(mesh->IsClosure());
    EXPECT_TRUE(CgalIsClosedOutward(*mesh));
    // Oriented as the mesh's own reorientation would leave them: it changes nothing.
    std::vector<int32_t> added;
    std::vector<std::vector<int32_t>> before;
    for (int32_t f = faces; f < mesh->GetFaceCount(); ++f)
    {
        added.push_back(f);
        before.push_back(mesh->GetFace(f).GetVIds());
    }
    mesh->AdjustFaceNormal(added);
    for (size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(mesh->GetFace(added[i]).GetVIds(), before[i]);
    // The loop was consumed: running again fills nothing.
    EXPECT_FALSE(command.Execute());
}

INSTANTIATE_TEST_SUITE_P(Holes, PatchSphereHole,
                         ::testing::Values(SphereHole{"OneRing", 1, false},
                                           SphereHole{"TwoRings", 2, false},
                                           SphereHole{"ThreeRingsReversedLoop", 3, true}),
                         [](const ::testing::TestParamInfo<SphereHole>& info)
                         { return info.param.name; });

TEST(PatchHoleCommand, SquareHoleGetsTwoFacesFacingLikeTheGrid)
{
    auto grid = MakeGrid(3, 3);
    RemoveFaces(*grid, {8, 9}); // the middle cell, corners 5, 6, 10, 9
    mVPatchHoleCommand command(grid.get());
    command.SetPatchHole({5, 6, 10, 9});
    ASSERT_TRUE(command.Execute());
    ASSERT_EQ(grid->GetFaceCount(), 18);
    for (int32_t f : {16, 17})
        EXPECT_NEAR(grid->GetFace(f).GetNormal()[2], 1.0, 1e-12);
    EXPECT_TRUE(MeshInvariantsHold(*grid));
}

TEST(PatchHoleCommand, TriangularHoleGetsOneFace)
{
    auto octahedron = MakeSphere(1.0, mVPoint(), 0);
    RemoveFaces(*octahedron, {0});
    mVPatchHoleCommand command(octahedron.get());
    command.SetPatchHole({4, 2, 0});
    ASSERT_TRUE(command.Execute());
    EXPECT_EQ(octahedron->GetFaceCount(), 8);
    EXPECT_TRUE(CgalIsClosedOutward(*octahedron));
}

// A flat ring around the non-convex pentagon (0, 0), (4, -1), (4, 4), (2, 1), (0, 3), whose
// vertex (2, 1) is reflex. The surface around each pentagon vertex turns by 360 degrees less
// its interior angle: 256, 284, 326, 79 and 315. Clipping the most turned vertex first cuts
// (4, 4) off, then (4, -1), then (0, 3): the pentagon's own triangulation, with no triangle
// across the reflex notch.
TEST(PatchHoleCommand, ClipsTheMostTurnedVertexFirst)
{
    const std::vector<mVPoint> points = {
        {0, 0, 0},       {4, -1, 0},     {4, 4, 0},     {2, 1, 0},   {0, 3, 0},
        {-1.5, -1.2, 0}, {5.2, -2.6, 0}, {4.6, 5.9, 0}, {1.8, 3, 0}, {-0.8, 4.8, 0}};
    std::vector<test_common::Triangle> ring;
    for (int32_t i = 0; i < 5; ++i)
    {
        const int32_t j = (i + 1) % 5;
        ring.push_back({i, j, j + 5});
        ring.push_back({i, j + 5, i + 5});
    }
    auto mesh = test_common::MakeMesh(points, ring);
    mVPatchHoleCommand command(mesh.get());
    command.SetPatchHole({0, 1, 2, 3, 4});
    ASSERT_TRUE(command.Execute());
    ASSERT_EQ(mesh->GetFaceCount(), 13);
    const std::vector<std::set<int32_t>> expected = {{1, 2, 3}, {0, 1, 3}, {0, 3, 4}};
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const std::vector<int32_t> ids = mesh->GetFace(10 + static_cast<int32_t>(k)).GetVIds();
        EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()), expected[k]) << k;
    }
    EXPECT_TRUE(MeshInvariantsHold(*mesh));
}

// The octahedron's missing face 4, 2, 0 given with the vertex opposite 2 as a fourth loop
// vertex: that vertex's edges to 4 and 0 already have two faces, so only the ear at 2 fits,
// and after it every ear uses the edge 4-0, which then has two faces too. The fill stops with
// the one real face, which closes the octahedron facing outward.
TEST(PatchHoleCommand, StopsWhenNoEarIsLeftAndKeepsThePartialFill)
{
    auto octahedron = MakeSphere(1.0, mVPoint(), 0);
    RemoveFaces(*octahedron, {0});
    int32_t opposite = -1;
    for (int32_t v = 0; v < octahedron->GetVertexCount(); ++v)
        if (octahedron->GetVertex(v).GetPos().DistanceToPoint(
                mVPoint() - (octahedron->GetVertex(2).GetPos() - mVPoint())) < 1e-12)
            opposite = v;
    ASSERT_NE(opposite, -1);
    mVPatchHoleCommand command(octahedron.get());
    command.SetPatchHole({4, 2, 0, opposite});
    EXPECT_FALSE(command.Execute());
    ASSERT_EQ(octahedron->GetFaceCount(), 8);
    const std::vector<int32_t> ids = octahedron->GetFace(7).GetVIds();
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()), (std::set<int32_t>{0, 2, 4}));
    EXPECT_TRUE(CgalIsClosedOutward(*octahedron));
}

struct Unfillable
{
    std::string name;
    std::vector<int> loop;
};

class PatchHoleUnfillable : public ::testing::TestWithParam<Unfillable>
{
};

void PrintTo(const Unfillable& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(PatchHoleUnfillable, ReportsFalseAndAddsNothing)
{
    // A closed octahedron: every equator edge already has two faces, so no ear fits.
    auto octahedron = MakeSphere(1.0, mVPoint(), 0);
    mVPatchHoleCommand command(octahedron.get());
    command.SetPatchHole(GetParam().loop);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(octahedron->GetFaceCount(), 8);
    EXPECT_TRUE(MeshInvariantsHold(*octahedron));
}

INSTANTIATE_TEST_SUITE_P(Loops, PatchHoleUnfillable,
                         ::testing::Values(Unfillable{"Empty", {}},
                                           Unfillable{"TwoVertices", {0, 2}},
                                           Unfillable{"VertexNotInMesh", {0, 2, 6}},
                                           Unfillable{"NegativeVertex", {0, -1, 2}},
                                           Unfillable{"NoEarFits", {0, 2, 1, 3}}),
                         [](const ::testing::TestParamInfo<Unfillable>& info)
                         { return info.param.name; });

TEST(PatchHoleCommand, NoMeshFails)
{
    mVPatchHoleCommand command(nullptr);
    command.SetPatchHole({0, 1, 2});
    EXPECT_FALSE(command.Execute());
}
} // namespace
