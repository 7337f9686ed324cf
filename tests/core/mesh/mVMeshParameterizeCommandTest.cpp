/*
 * Flattens small meshes into the unit square and checks the parameters against CGAL's mean value
 * parameterizer for the circular boundary and against the grid's own coordinates for the plane
 * boundary. A test builds a mesh, runs Execute, and then reads GetParam, CreateParameterMesh or
 * ExportLamdas from the same command. Further tests cover inner loops and the inputs that Execute
 * must refuse. The last test goes through a shared registry, which hands out a flat mesh for a
 * source mesh until RemoveItem is called.
 */
#include "core/mesh/mVMeshParameterizeCommand.h"

#include "../../common/MeshBuilders.h"
#include "../../common/ScratchDir.h"
#include "ParamOracle.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVParameterizedMeshMgr.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace
{
// A 6 x 5 grid lifted into a smooth bump, so that no weight is trivial.
std::unique_ptr<mVMesh> BumpyGrid()
{
    // The arguments count cells, so this gives 7 x 6 = 42 vertices, with x from 0 to 6 and y from
    // 0 to 5.
    auto mesh = test_common::MakeGrid(6, 5);
    for (mVVertex& v : mesh->GetVertices())
    {
        mVPoint& p = v.GetPos();
        p[2] = 0.3 * std::sin(p[0]) * std::cos(0.7 * p[1]);
    }
    // The positions were changed through references after the mesh was built, so the normals have
    // to be computed again from the lifted points.
    mesh->CalculateFaceNormal();
    return mesh;
}

// Maps u and v separately onto 0..1; with u running from -1 to 1, a u of -0.5 becomes 0.25. The
// pairs must spread along both axes, since a zero range would divide by zero.
void Normalise(std::vector<std::pair<double, double>>& uv)
{
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const auto& [u, v] : uv)
    {
        u0 = std::min(u0, u);
        u1 = std::max(u1, u);
        v0 = std::min(v0, v);
        v1 = std::max(v1, v);
    }
    // This needs a second pass because the range is known only after the whole list has been seen.
    for (auto& [u, v] : uv)
    {
        u = (u - u0) / (u1 - u0);
        v = (v - v0) / (v1 - v0);
    }
}

TEST(mVMeshParameterizeCommand, UnitCircleMatchesCgalMeanValueParameterizer)
{
    auto mesh = BumpyGrid();
    std::vector<std::vector<int32_t>> loops;
    mesh->FindHoles(loops);
    // The oracle takes a start vertex and its neighbour on the loop to fix the direction, so the
    // border has to be a single loop.
    ASSERT_EQ(loops.size(), 1u);
    const std::vector<int32_t>& loop = loops[0];

    mVMeshParameterizeCommand command(mesh.get(), BoundaryUnitCircle);
    ASSERT_TRUE(command.Execute());

    // CGAL turns clockwise along its border walk; walking our loop backwards from vertex 0
    // gives the same angles, walking it forwards mirrors v.
    std::vector<std::pair<double, double>> expected;
    bool mirrored = false;
    if (!CgalMeanValueParams(*mesh, loop[0], loop.back(), expected))
    {
        mirrored = true;
        ASSERT_TRUE(CgalMeanValueParams(*mesh, loop[0], loop[1], expected));
    }
    Normalise(expected);
    ASSERT_EQ(expected.size(), command.GetParam().size());
    for (int32_t i = 0; i < mesh->GetVertexCount(); ++i)
    {
        const ParamUV& p = command.GetParam(i);
        EXPECT_NEAR(p.u, expected[static_cast<size_t>(i)].first, 1e-9) << i;
        // Both results lie in 0..1, so mirroring is 1 - v: an oracle value of 0.2 is then expected
        // as 0.8.
        EXPECT_NEAR(p.v,
                    mirrored ? 1.0 - expected[static_cast<size_t>(i)].second
                             : expected[static_cast<size_t>(i)].second,
                    1e-9)
            << i;
    }
}

TEST(mVMeshParameterizeCommand, PlaneBoundaryReproducesAFlatGrid)
{
    // Mean-value coordinates reproduce linear functions: a flat grid comes back as itself,
    // up to the mirror the plane fit may choose.
    auto mesh = test_common::MakeGrid(6, 5);
    mVMeshParameterizeCommand command(mesh.get(), BoundaryProjectToPlane);
    ASSERT_TRUE(command.Execute());
    const mVPoint& p0 = mesh->GetVertex(0).GetPos();
    // Vertex 0 is a grid corner, so a mirror moves its parameter by a full 1 and this one vertex
    // is enough to detect it. Swapped axes are not accepted: u must follow x and v must follow y.
    const bool flipU = std::fabs(command.GetParam(0).u - p0[0] / 6.0) > 1e-9;
    const bool flipV = std::fabs(command.GetParam(0).v - p0[1] / 5.0) > 1e-9;
    for (int32_t i = 0; i < mesh->GetVertexCount(); ++i)
    {
        const mVPoint& p = mesh->GetVertex(i).GetPos();
        const double u = p[0] / 6.0, v = p[1] / 5.0;
        EXPECT_NEAR(command.GetParam(i).u, flipU ? 1.0 - u : u, 1e-9) << i;
        EXPECT_NEAR(command.GetParam(i).v, flipV ? 1.0 - v : v, 1e-9) << i;
    }
    const std::unique_ptr<mVMesh> flat = command.CreateParameterMesh();
    ASSERT_EQ(flat->GetVertexCount(), mesh->GetVertexCount());
    EXPECT_EQ(flat->GetFaceCount(), mesh->GetFaceCount());
    // Vertex ids carry over to the flat mesh, with u and v as x and y and a z of 0.
    EXPECT_EQ(flat->GetVertex(7).GetPos(),
              mVPoint(command.GetParam(7).u, command.GetParam(7).v, 0.0));
}

TEST(mVMeshParameterizeCommand, BumpyGridFillsTheUnitSquare)
{
    auto mesh = BumpyGrid();
    mVMeshParameterizeCommand command(mesh.get(), BoundaryProjectToPlane);
    ASSERT_TRUE(command.Execute());
    double u0 = 1, u1 = 0, v0 = 1, v1 = 0;
    for (const ParamUV& p : command.GetParam())
    {
        EXPECT_GE(p.u, 0.0);
        EXPECT_LE(p.u, 1.0);
        EXPECT_GE(p.v, 0.0);
        EXPECT_LE(p.v, 1.0);
        u0 = std::min(u0, p.u);
        u1 = std::max(u1, p.u);
        v0 = std::min(v0, p.v);
        v1 = std::max(v1, p.v);
    }
    // These comparisons have no tolerance: the extreme parameters must be exactly 0 and 1, not
    // merely close to them.
    EXPECT_EQ(u0, 0.0);
    EXPECT_EQ(u1, 1.0);
    EXPECT_EQ(v0, 0.0);
    EXPECT_EQ(v1, 1.0);
}

TEST(mVMeshParameterizeCommand, ShorterLoopsStayTogether)
{
    // A grid with its middle cell cut out: the inner loop's vertices keep one common place.
    auto mesh = test_common::MakeGrid(5, 5);
    std::vector<int32_t> middle;
    for (int32_t f = 0; f < mesh->GetFaceCount(); ++f)
    {
        mVPoint c;
        for (int k = 0; k < 3; ++k)
            c += mesh->GetVertex(mesh->GetFace(f).VtxId(k)).GetPos();
        // c is the sum of three corners, so c / 3 is the centroid. Corners (2, 2), (3, 2), (3, 3)
        // give 2.67 and 2.33, inside the middle cell, while a triangle of another cell has its
        // centroid in that cell.
        if (c[0] / 3 > 2 && c[0] / 3 < 3 && c[1] / 3 > 2 && c[1] / 3 < 3)
            middle.push_back(f);
    }
    ASSERT_EQ(middle.size(), 2u);
    // The higher id goes first, because removing a face renumbers the faces behind it and would
    // make the other stored id stale.
    mesh->RemoveFace(middle[1], false);
    mesh->RemoveFace(middle[0], false);
    mVMeshParameterizeCommand command(mesh.get(), BoundaryUnitCircle);
    ASSERT_TRUE(command.Execute());
    std::vector<std::vector<int32_t>> loops;
    mesh->FindHoles(loops);
    ASSERT_EQ(loops.size(), 2u);
    // The outer border has 20 vertices and the cut-out cell has 4, so the size tells them apart
    // whatever order FindHoles returns.
    const std::vector<int32_t>& inner = loops[0].size() < loops[1].size() ? loops[0] : loops[1];
    for (const int32_t v : inner)
    {
        EXPECT_EQ(command.GetParam(v).u, command.GetParam(inner[0]).u);
        EXPECT_EQ(command.GetParam(v).v, command.GetParam(inner[0]).v);
    }
}

TEST(mVMeshParameterizeCommand, RefusesClosedMeshesAndUnknownTypes)
{
    auto sphere = test_common::MakeSphere(1.0, {0, 0, 0}, 1);
    EXPECT_FALSE(mVMeshParameterizeCommand(sphere.get(), BoundaryProjectToPlane).Execute());
    mVMesh empty;
    EXPECT_FALSE(mVMeshParameterizeCommand(&empty, BoundaryUnitCircle).Execute());
    auto grid = BumpyGrid();
    // The grid itself can be flattened, so the refusal has to come from the boundary type, which
    // the cast forces past the compiler.
    EXPECT_FALSE(mVMeshParameterizeCommand(grid.get(), static_cast<BoundaryType>(2)).Execute());
}

TEST(mVMeshParameterizeCommand, LoopOnALineGivesNoPlaneParameters)
{
    // A tent over three collinear points: the boundary loop is a line, so its plane
    // projection puts every vertex on one v (or gives no plane); either way no parameters.
    auto tent = test_common::MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 1}},
                                      {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
    EXPECT_FALSE(mVMeshParameterizeCommand(tent.get(), BoundaryProjectToPlane).Execute());
    // The same tent works on the circle, so the refusal above is due to the shape of the loop and
    // not to how the faces are connected.
    EXPECT_TRUE(mVMeshParameterizeCommand(tent.get(), BoundaryUnitCircle).Execute());
}

TEST(mVMeshParameterizeCommand, ExportsWeightsToTheChosenPath)
{
    auto grid = test_common::MakeGrid(2, 2);
    mVMeshParameterizeCommand command(grid.get(), BoundaryUnitCircle);
    ASSERT_TRUE(command.Execute());
    test_common::ScratchDir dir;
    const std::string path = dir.File("weights.txt");
    ASSERT_TRUE(command.ExportLamdas(path));
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        ++lines;
    // The export writes one line per vertex, 9 for this grid of 2 x 2 cells.
    EXPECT_EQ(lines, grid->GetVertexCount());
    // The folder "missing" has not been created in the scratch directory, so the file cannot be
    // opened and the export must report it.
    EXPECT_FALSE(command.ExportLamdas(dir.File("missing/weights.txt")));
}

TEST(mVParameterizedMeshMgr, RegistersOnlyWhatItCanFlatten)
{
    // The registry is shared through GetInstance and the meshes die with this test, so what is
    // added here is also removed here.
    mVParameterizedMeshMgr* registry = mVParameterizedMeshMgr::GetInstance();
    auto sphere = test_common::MakeSphere(1.0, {0, 0, 0}, 1);
    registry->AddItem(sphere.get());
    EXPECT_EQ(registry->GetMesh2D(sphere.get()), nullptr);

    auto grid = BumpyGrid();
    registry->AddItem(grid.get());
    const mVMesh* flat = registry->GetMesh2D(grid.get());
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetVertexCount(), grid->GetVertexCount());
    for (const mVVertex& v : flat->GetVertices())
        EXPECT_EQ(v.GetPos()[2], 0.0);
    // Adding a mesh a second time must keep the existing flat mesh, so pointers handed out earlier
    // stay usable.
    registry->AddItem(grid.get());
    EXPECT_EQ(registry->GetMesh2D(grid.get()), flat);
    registry->RemoveItem(grid.get());
    EXPECT_EQ(registry->GetMesh2D(grid.get()), nullptr);
    // The item is already gone; a second removal must simply return.
    registry->RemoveItem(grid.get());
}
} // namespace
