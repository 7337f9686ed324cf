/*
 * Tests the command that lays a spline over a mesh through picked vertices. The dome tests run the
 * whole command through Execute, which needs the mesh registered with mVParameterizedMeshMgr
 * first, and measure the curve against the vertices and the known height. The flat-grid tests call
 * the inner steps through an access struct: find the face at each end of a segment, trace the
 * crossed edges, collect them between the picks and turn a crossing into weights on its edge.
 * There the crossings can be worked out by hand.
 */
#include "core/mesh/mVMeshCurveCommand.h"

#include "../../common/MeshBuilders.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVParameterizedMeshMgr.h"
#include "math/mVSplineCurve.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

// Forwards to static steps of the command whose results Execute does not hand out. It stays
// outside the unnamed namespace, since a type declared in there could not be named by the
// command's own header.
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
    static void Resample(const mVMesh* mesh, const std::vector<int32_t>& picked,
                         const mVSplineCurve* curve, std::vector<LocateST>& out, bool closed)
    {
        mVMeshCurveCommand::ResamplePointsForFit(mesh, picked, curve, out, closed);
    }
    static int32_t EndFacet(const mVMesh* mesh, const mVSplineCurve* curve, int32_t vertex,
                            double u0, double du, double& u)
    {
        return mVMeshCurveCommand::FindEndFacet(mesh, curve, vertex, u0, du, u);
    }
    static void Forward(const mVMesh* mesh, const mVSplineCurve* curve, int32_t face, double lo,
                        double hi, std::vector<LocateST>& out)
    {
        mVMeshCurveCommand::TraceForward(mesh, curve, face, lo, hi, -1, out);
    }
    static void Backward(const mVMesh* mesh, const mVSplineCurve* curve, int32_t face, double lo,
                         double hi, std::vector<LocateST>& out)
    {
        mVMeshCurveCommand::TraceBackward(mesh, curve, face, lo, hi, out);
    }
};

namespace
{
using Access = mVMeshCurveCommandPrivateAccess;

// A 10 x 10 grid over a gentle dome, registered for the curve command while it lives.
class DomeGrid : public ::testing::Test
{
protected:
    // The heights go in before the normals are computed and the mesh is registered, so both see
    // the dome and not the flat grid. A failed assertion here makes GoogleTest skip the test body,
    // so the tests can rely on the parameter mesh being there.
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

    // The peak is 2 at (5, 5) and the corners lie at 2 - 0.02 * 50 = 1. Over a cell side a chord
    // sags 0.02 * 0.25 = 0.005, over a cell diagonal 0.01.
    static double Height(double x, double y)
    {
        return 2.0 - 0.02 * ((x - 5) * (x - 5) + (y - 5) * (y - 5));
    }
    // Ten cells need eleven vertices per row, so Id(1, 2) = 23 and the ids run from 0 to 120.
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
        // The nearest point on the curve coincides with the vertex only if the curve passes
        // through it; this says nothing about the order of the picks.
        ASSERT_TRUE(curve->FindNearestPoint(mesh->GetVertex(id).GetPos(), u, foot));
        EXPECT_LT(foot.DistanceToPoint(mesh->GetVertex(id).GetPos()), 1e-6) << id;
    }
    // The ends fix the direction: parameter 0 belongs to the first pick and 1 to the last.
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
    // The first pick is not repeated at the end of the list; the closed flag alone joins the last
    // pick to it.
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
    // 121 is one past the last vertex id of the grid.
    EXPECT_FALSE(mVMeshCurveCommand(mesh.get(), {Id(3, 3), 121}, false).Execute());
    EXPECT_FALSE(mVMeshCurveCommand(mesh.get(), {-1, Id(3, 3)}, false).Execute());
    EXPECT_FALSE(mVMeshCurveCommand(nullptr, {0, 1}, false).Execute());
    auto other = test_common::MakeGrid(3, 3);
    // Both picks are valid here, as a 3 x 3 grid has ids 0 to 15. The missing registration is thus
    // the one reason to refuse.
    mVMeshCurveCommand unregistered(other.get(), {0, 15}, false);
    EXPECT_FALSE(unregistered.Execute());
    EXPECT_EQ(unregistered.GetCurve(), nullptr);
}

// The flat 6 x 3 grid is its own parameter mesh. The line y = 1 + x / 3 through the grid
// vertices (0, 1), (3, 2) and (6, 3) crosses, per segment, a vertical edge at a third of its
// height, a diagonal at its middle and a vertical edge at two thirds, and no vertex between.
class FlatLine : public ::testing::Test
{
protected:
    // The curve interpolates the picks in order, so point k of the curve is picked[k], and
    // GetPointParam(k) gives the parameter at that vertex.
    void SetUp() override
    {
        for (const int32_t id : picked)
            points.push_back(grid->GetVertex(id).GetPos());
        curve = mVSplineCurve::MakeInterpolateCurve(points, false);
        ASSERT_NE(curve, nullptr);
    }

    // Seven vertices per row, so the picks are the ids 7, 17 and 27.
    static int32_t Id(int x, int y) { return y * 7 + x; }
    // The crossings of the segment that starts at grid vertex (x0, y0), in curve order:
    // the two vertices of the crossed edge (lower id first) and the crossing point.
    struct Crossing
    {
        int32_t low, high;
        mVPoint at;
    };
    // For (0, 1) this gives (1, 4/3) on edge 8-15, (1.5, 1.5) on the diagonal 8-16 and (2, 5/3) on
    // edge 9-16. The diagonals run from the lower left to the upper right corner of a cell.
    static std::vector<Crossing> SegmentCrossings(int x0, int y0)
    {
        return {{Id(x0 + 1, y0), Id(x0 + 1, y0 + 1), mVPoint(x0 + 1, y0 + 1.0 / 3, 0)},
                {Id(x0 + 1, y0), Id(x0 + 2, y0 + 1), mVPoint(x0 + 1.5, y0 + 0.5, 0)},
                {Id(x0 + 2, y0), Id(x0 + 2, y0 + 1), mVPoint(x0 + 2, y0 + 2.0 / 3, 0)}};
    }
    // Checks a located crossing against the expected edge and the point its coefficients give.
    void ExpectCrossing(Access::LocateST located, const Crossing& expected) const
    {
        // Kind 2 marks a point on an edge, with elementId the edge id; kind 1 marks a picked
        // vertex, with elementId the vertex id.
        ASSERT_EQ(located.kind, 2);
        Access::Coefficients(grid.get(), located);
        int32_t a = -1, b = -1;
        // An edge may store its two vertices in either order. The ids are sorted for the
        // comparison with the expected pair, but the coefficients must follow the stored order.
        grid->GetEdge(located.elementId).Get2VtxId(a, b);
        EXPECT_EQ(std::min(a, b), expected.low);
        EXPECT_EQ(std::max(a, b), expected.high);
        EXPECT_EQ(located.vertexIds[0], a);
        EXPECT_EQ(located.vertexIds[1], b);
        // The weighted sum of the two end positions has to land on the crossing itself, which also
        // catches weights that are swapped.
        mVPoint onEdge = grid->GetVertex(a).GetPos() * located.coefficients[0];
        onEdge += grid->GetVertex(b).GetPos() * located.coefficients[1];
        EXPECT_LT(onEdge.DistanceToPoint(expected.at), 1e-5);
    }

    std::unique_ptr<mVMesh> grid = test_common::MakeGrid(6, 3);
    const std::vector<int32_t> picked = {Id(0, 1), Id(3, 2), Id(6, 3)};
    std::vector<mVPoint> points;
    std::unique_ptr<mVSplineCurve> curve;
};

TEST_F(FlatLine, LocatesEveryCrossingInCurveOrderBetweenFixedVertices)
{
    std::vector<Access::LocateST> located;
    Access::Resample(grid.get(), picked, curve.get(), located, false);
    // Three picks plus three crossings in each of the two segments.
    ASSERT_EQ(located.size(), 9u);
    std::vector<size_t> fixed;
    for (size_t i = 0; i < located.size(); ++i)
        if (located[i].kind == 1)
            fixed.push_back(i);
    // Each segment takes four places, a pick and its three crossings, so the picks sit at 0, 4 and
    // 8.
    EXPECT_EQ(fixed, (std::vector<size_t>{0, 4, 8}));
    for (size_t k = 0; k < picked.size(); ++k)
        EXPECT_EQ(located[fixed[k]].elementId, picked[k]);
    for (int segment = 0; segment < 2; ++segment)
    {
        const std::vector<Crossing> expected = SegmentCrossings(3 * segment, 1 + segment);
        // For the second segment this reads places 5, 6 and 7, right after the pick at 4.
        for (size_t k = 0; k < expected.size(); ++k)
            ExpectCrossing(located[4 * segment + 1 + k], expected[k]);
    }
}

TEST_F(FlatLine, CurveOnTheFlatGridIsTheLine)
{
    // Every crossing carried back at its place on its edge keeps the fitted points, and so
    // the curve, on the line.
    mVParameterizedMeshMgr::GetInstance()->AddItem(grid.get());
    mVMeshCurveCommand command(grid.get(), picked, false);
    const bool made = command.Execute();
    std::vector<mVPoint> samples;
    if (made)
        command.GetCurve()->Sample(50, samples);
    // The mesh is unregistered before any assertion can leave the test; otherwise the manager
    // would keep a pointer to a grid that the fixture destroys.
    mVParameterizedMeshMgr::GetInstance()->RemoveItem(grid.get());
    ASSERT_TRUE(made);
    for (const mVPoint& p : samples)
    {
        EXPECT_NEAR(p[1], 1.0 + p[0] / 3.0, 1e-6) << p[0];
        EXPECT_NEAR(p[2], 0.0, 1e-9);
    }
}

TEST_F(FlatLine, ForwardAndBackwardTracesFindTheSameCrossings)
{
    double us = 0, ue = 0;
    // Several faces meet at a vertex, and the sign of the step picks the one the curve runs
    // through: forward from the first pick, backward from the second. Both steps look into the
    // same segment, and us and ue receive the parameters that bound the traces.
    const int32_t fs =
        Access::EndFacet(grid.get(), curve.get(), picked[0], curve->GetPointParam(0), 1e-6, us);
    const int32_t fe =
        Access::EndFacet(grid.get(), curve.get(), picked[1], curve->GetPointParam(1), -1e-6, ue);
    ASSERT_NE(fs, -1);
    ASSERT_NE(fe, -1);
    const std::vector<Crossing> expected = SegmentCrossings(0, 1);
    std::vector<Access::LocateST> forward, backward;
    Access::Forward(grid.get(), curve.get(), fs, us, ue, forward);
    // The backward trace starts from the face at the far end but takes the same parameter range,
    // and its result must come out in forward curve order too.
    Access::Backward(grid.get(), curve.get(), fe, us, ue, backward);
    for (const auto* trace : {&forward, &backward})
    {
        ASSERT_EQ(trace->size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            ExpectCrossing((*trace)[k], expected[k]);
    }
}

TEST_F(FlatLine, TwoPicksOnOneFaceGiveNoCrossing)
{
    // (0, 0) and (1, 0) share only the lower face of the first cell.
    const std::vector<int32_t> onOneFace = {Id(0, 0), Id(1, 0)};
    const auto line = mVSplineCurve::MakeInterpolateCurve(
        {grid->GetVertex(onOneFace[0]).GetPos(), grid->GetVertex(onOneFace[1]).GetPos()}, false);
    // The line runs along the edge that joins both picks, so the trace has nothing to add between
    // the two fixed vertices.
    ASSERT_NE(line, nullptr);
    std::vector<Access::LocateST> located;
    Access::Resample(grid.get(), onOneFace, line.get(), located, false);
    ASSERT_EQ(located.size(), 2u);
    for (size_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ(located[k].kind, 1);
        EXPECT_EQ(located[k].elementId, onOneFace[k]);
    }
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
    // At h = 0.25 the weights are 0.75 for the first vertex and 0.25 for the second. The rows 0
    // and 1 put the point exactly on an end of the edge.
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
    // The face includes its border: a corner and the middle of a side count as inside, just like
    // the centroid.
    EXPECT_TRUE(Access::InFacet(grid.get(), a, 0));
    EXPECT_TRUE(Access::InFacet(grid.get(), a + (b - a) * 0.5, 0));
    mVPoint centre = a;
    centre += b;
    centre += c;
    EXPECT_TRUE(Access::InFacet(grid.get(), centre / 3.0, 0));
    // This is c mirrored through a, at 2a - c. It lies in the plane of the face, so it must be
    // rejected by its position and not by its distance from the plane.
    EXPECT_FALSE(Access::InFacet(grid.get(), a + (a - c), 0));
}
} // namespace
