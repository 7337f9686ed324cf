#include "core/mesh/mVMeshCurveCommand.h"

#include "../../common/MeshBuilders.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVParameterizedMeshMgr.h"
#include "math/mVSplineCurve.h"

#include <cmath>
#include <gtest/gtest.h>

struct mVMeshCurveCommandPrivateAccess
{
    using LocateST = mVMeshCurveCommand::LocateST;
    static void Coefficients(const mVMesh* mesh, LocateST& point)
    {
        mVMeshCurveCommand::EvaluateLinearCoefficient(mesh, point);
    }
    static bool InFacet(const mVMesh* mesh, const mVPoint& p, int32_t face)
    {
        return mVMeshCurveCommand::CheckIsPointInFacet(mesh, p, face);
    }
};

namespace
{
using Access = mVMeshCurveCommandPrivateAccess;

// A 10 x 10 grid over a gentle dome, registered for the curve command while it lives.
class DomeGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mesh = test_common::MakeGrid(10, 10);
        for (mVVertex& v : mesh->GetVertices())
        {
            mVPoint& p = v.GetPos();
            p[2] = Height(p[0], p[1]);
        }
        mesh->CalculateFaceNormal();
        mVParameterizedMeshMgr::GetInstance()->AddItem(mesh.get());
        ASSERT_NE(mVParameterizedMeshMgr::GetInstance()->GetMesh2D(mesh.get()), nullptr);
    }
    void TearDown() override { mVParameterizedMeshMgr::GetInstance()->RemoveItem(mesh.get()); }

    static double Height(double x, double y)
    {
        return 2.0 - 0.02 * ((x - 5) * (x - 5) + (y - 5) * (y - 5));
    }
    static int32_t Id(int x, int y) { return y * 11 + x; }

    std::unique_ptr<mVMesh> mesh;
};

TEST_F(DomeGrid, OpenCurvePassesThroughPickedVerticesOverTheSurface)
{
    const std::vector<int32_t> picked = {Id(1, 2), Id(4, 7), Id(8, 5), Id(9, 1)};
    mVMeshCurveCommand command(mesh.get(), picked, false);
    ASSERT_TRUE(command.Execute());
    const mVSplineCurve* curve = command.GetCurve();
    ASSERT_NE(curve, nullptr);
    for (const int32_t id : picked)
    {
        double u = 0;
        mVPoint foot;
        ASSERT_TRUE(curve->FindNearestPoint(mesh->GetVertex(id).GetPos(), u, foot));
        EXPECT_LT(foot.DistanceToPoint(mesh->GetVertex(id).GetPos()), 1e-6) << id;
    }
    EXPECT_LT(curve->Evaluate(0.0).DistanceToPoint(mesh->GetVertex(picked.front()).GetPos()), 1e-6);
    EXPECT_LT(curve->Evaluate(1.0).DistanceToPoint(mesh->GetVertex(picked.back()).GetPos()), 1e-6);
    // The fit follows the surface: the dome's chords sag by far less than 0.05 per cell.
    std::vector<mVPoint> samples;
    curve->Sample(200, samples);
    for (const mVPoint& p : samples)
        EXPECT_NEAR(p[2], Height(p[0], p[1]), 0.05);
}

TEST_F(DomeGrid, ClosedCurveReturnsToItsFirstVertex)
{
    const std::vector<int32_t> picked = {Id(2, 2), Id(8, 2), Id(8, 8), Id(2, 8)};
    mVMeshCurveCommand command(mesh.get(), picked, true);
    ASSERT_TRUE(command.Execute());
    const mVSplineCurve* curve = command.GetCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_LT(curve->Evaluate(0.0).DistanceToPoint(curve->Evaluate(1.0)), 1e-9);
    EXPECT_LT(curve->Evaluate(0.0).DistanceToPoint(mesh->GetVertex(picked[0]).GetPos()), 1e-6);
}

TEST_F(DomeGrid, RefusesTooFewOrForeignPicks)
{
    EXPECT_FALSE(mVMeshCurveCommand(mesh.get(), {Id(3, 3)}, false).Execute());
    EXPECT_FALSE(mVMeshCurveCommand(mesh.get(), {Id(3, 3), 121}, false).Execute());
    EXPECT_FALSE(mVMeshCurveCommand(mesh.get(), {-1, Id(3, 3)}, false).Execute());
    EXPECT_FALSE(mVMeshCurveCommand(nullptr, {0, 1}, false).Execute());
    auto other = test_common::MakeGrid(3, 3);
    mVMeshCurveCommand unregistered(other.get(), {0, 15}, false);
    EXPECT_FALSE(unregistered.Execute());
    EXPECT_EQ(unregistered.GetCurve(), nullptr);
}

TEST(mVMeshCurveCommand, EdgeCoefficientsFollowThePositionOnTheEdge)
{
    auto grid = test_common::MakeGrid(1, 1);
    int32_t a = -1, b = -1;
    grid->GetEdge(0).Get2VtxId(a, b);
    const mVPoint pa = grid->GetVertex(a).GetPos(), pb = grid->GetVertex(b).GetPos();
    struct Row
    {
        double h;
    };
    for (const Row row : {Row{0.0}, Row{0.25}, Row{1.0}})
    {
        Access::LocateST point;
        point.kind = 2;
        point.elementId = 0;
        point.point = pa + (pb - pa) * row.h;
        Access::Coefficients(grid.get(), point);
        EXPECT_EQ(point.vertexIds[0], a);
        EXPECT_EQ(point.vertexIds[1], b);
        EXPECT_NEAR(point.coefficients[0], 1.0 - row.h, 1e-12);
        EXPECT_NEAR(point.coefficients[1], row.h, 1e-12);
    }
}

TEST(mVMeshCurveCommand, PointsOnEdgesAndCornersLieInTheFace)
{
    auto grid = test_common::MakeGrid(1, 1);
    const mVFace& f = grid->GetFace(0);
    const mVPoint a = grid->GetVertex(f.VtxId(0)).GetPos(),
                  b = grid->GetVertex(f.VtxId(1)).GetPos(),
                  c = grid->GetVertex(f.VtxId(2)).GetPos();
    EXPECT_TRUE(Access::InFacet(grid.get(), a, 0));
    EXPECT_TRUE(Access::InFacet(grid.get(), a + (b - a) * 0.5, 0));
    mVPoint centre = a;
    centre += b;
    centre += c;
    EXPECT_TRUE(Access::InFacet(grid.get(), centre / 3.0, 0));
    EXPECT_FALSE(Access::InFacet(grid.get(), a + (a - c), 0));
}
} // namespace
