// Sweep tube: ring and face counts, the exact volume of the polygonal prism around a straight
// curve, closedness and orientation, closed curves, too-short curves. (The seam strip of every
// tube is a row of zero-area faces, where the ring's 20th vertex repeats its 1st; orientation
// is therefore checked edge by edge rather than by CGAL's extreme-vertex test.)

#include "core/mesh/mVCreateSweepMeshCommand.h"

#include "common/MeshInvariants.h"
#include "common/MeshVolume.h"
#include "core/mesh/mVMesh.h"
#include "math/mVSplineCurve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

using test_common::MeshInvariantsHold;

namespace
{
const double kPi = std::acos(-1.0);

mVSplineCurve Line(const mVPoint& a, const mVPoint& b)
{
    return mVSplineCurve(1, {a, b}, {0.0, 0.0, 1.0, 1.0});
}

// Closed and consistently oriented: every directed side appears once and so does its reverse.
bool ClosedAndConsistent(const mVMesh& mesh)
{
    std::set<std::pair<int32_t, int32_t>> sides;
    for (const mVFace& f : mesh.GetFaces())
        for (int k = 0; k < 3; ++k)
            if (!sides.emplace(f.VtxId(k), f.VtxId((k + 1) % 3)).second)
                return false;
    for (const auto& [a, b] : sides)
        if (!sides.count({b, a}))
            return false;
    return true;
}

struct StraightTube
{
    std::string name;
    mVPoint start;
    mVVector direction; // unit
    double length;
    double radius;
    int stations;
};

class SweepStraightCurve : public ::testing::TestWithParam<StraightTube>
{
};

void PrintTo(const StraightTube& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(SweepStraightCurve, IsTheClosedPolygonalPrism)
{
    const StraightTube& t = GetParam();
    mVCreateSweepMeshCommand command(t.radius, Line(t.start, t.start + t.direction * t.length));
    ASSERT_TRUE(command.Execute());
    std::unique_ptr<mVMesh> mesh(command.GetMesh());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 20 * t.stations + 2);
    EXPECT_EQ(mesh->GetFaceCount(), 40 * (t.stations - 1) + 40);
    for (int r = 0; r < t.stations; ++r)
        EXPECT_NEAR(
            mesh->GetVertex(20 * r + 19).GetPos().DistanceToPoint(mesh->GetVertex(20 * r).GetPos()),
            0.0, 1e-12);
    // A 360-degree Sample(20) gives 19 distinct points: a regular 19-gon.
    const double prism = t.length * 9.5 * t.radius * t.radius * std::sin(2.0 * kPi / 19.0);
    EXPECT_NEAR(test_common::MeshVolume(*mesh), prism, 1e-10 * prism);
    EXPECT_TRUE(MeshInvariantsHold(*mesh));
    EXPECT_TRUE(ClosedAndConsistent(*mesh));
}

INSTANTIATE_TEST_SUITE_P(
    Curves, SweepStraightCurve,
    ::testing::Values(
        // Starts on its start plane's arbitrary point, where the ring axis needs a fallback.
        StraightTube{"UnitAlongXFromOrigin", {0, 0, 0}, {1, 0, 0}, 1.0, 0.5, 20},
        StraightTube{"Tilted", {3, 4, 5}, {1.0 / 3, 2.0 / 3, 2.0 / 3}, 3.0, 0.25, 60},
        StraightTube{"AlongMinusZ", {0, 0, 1}, {0, 0, -1}, 0.6, 2.0, 12},
        StraightTube{"ShortestTube", {1, 1, 1}, {0, 1, 0}, 0.08, 0.1, 2}),
    [](const ::testing::TestParamInfo<StraightTube>& info) { return info.param.name; });

TEST(SweepMeshCommand, ClosedCurveHasNoCapsAndClosesOnItsFirstRing)
{
    std::vector<mVPoint> circle;
    for (int i = 0; i < 12; ++i)
        circle.emplace_back(5.0 * std::cos(2.0 * kPi * i / 12), 5.0 * std::sin(2.0 * kPi * i / 12),
                            1.0);
    const auto curve = mVSplineCurve::MakeInterpolateCurve(circle, true);
    ASSERT_TRUE(curve && curve->IsClosed());
    const int stations = static_cast<int>(curve->Length() / 0.05 + 0.5);
    mVCreateSweepMeshCommand command(0.4, *curve);
    ASSERT_TRUE(command.Execute());
    std::unique_ptr<mVMesh> mesh(command.GetMesh());
    EXPECT_EQ(mesh->GetVertexCount(), 20 * (stations - 1));
    EXPECT_EQ(mesh->GetFaceCount(), 40 * (stations - 1));
    EXPECT_TRUE(MeshInvariantsHold(*mesh));
    EXPECT_TRUE(ClosedAndConsistent(*mesh));
    // Outward: a torus of tube radius 0.4 about a circle of radius about 5 has a positive
    // volume near 2 pi^2 R r^2.
    EXPECT_NEAR(test_common::MeshVolume(*mesh), 2.0 * kPi * kPi * 5.0 * 0.16,
                0.05 * 2.0 * kPi * kPi * 5.0 * 0.16);
}

TEST(SweepMeshCommand, CurveShorterThanTwoStationsFails)
{
    mVCreateSweepMeshCommand command(0.1, Line({0, 0, 0}, {0.07, 0, 0}));
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(command.GetMesh(), nullptr);
}

TEST(SweepMeshCommand, ExecuteAgainHandsOverANewMeshAndClearMeshDeletesIt)
{
    mVCreateSweepMeshCommand command(0.5, Line({0, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(command.Execute());
    std::unique_ptr<mVMesh> first(command.GetMesh());
    ASSERT_TRUE(command.Execute());
    EXPECT_NE(command.GetMesh(), first.get());
    command.ClearMesh();
    EXPECT_EQ(command.GetMesh(), nullptr);
    EXPECT_EQ(first->GetVertexCount(), 402);
}
} // namespace
