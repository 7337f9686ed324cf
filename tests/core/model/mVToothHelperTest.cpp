// Sections, cross chains and frames of an ellipsoid crown, checked against the analytic
// sections and normals of the ellipsoid.

#include "core/model/mVToothHelper.h"

#include "common/MeshBuilders.h"
#include "common/ParamNames.h"
#include "core/mesh/mVFace.h"
#include "core/model/mVFacc.h"
#include "core/model/mVTooth.h"
#include "math/mVSplineCurve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace
{
// Semi-axes of the crown along x (mesial-distal), y (buccal-lingual), z (occlusal); thinnest
// buccal-lingually, so that a lingual half fits a plane across y.
constexpr double kA = 4.0, kB = 2.5, kC = 5.0;
// Tilt of a frame levelled on the mesh's few faces around a pole, against the analytic normal.
constexpr double kLevelTol = 0.05;

double Implicit(const mVPoint& p)
{
    return p[0] * p[0] / (kA * kA) + p[1] * p[1] / (kB * kB) + p[2] * p[2] / (kC * kC);
}

// Every point lies on the ellipsoid's surface up to the chords of its mesh.
void ExpectOnEllipsoid(const std::vector<mVPoint>& points)
{
    for (const mVPoint& p : points)
        EXPECT_NEAR(Implicit(p), 1.0, 0.02) << p[0] << " " << p[1] << " " << p[2];
}

// An ellipsoid tooth centred at the origin with the world axes as its frame.
std::unique_ptr<mVTooth> MakeCrown(int fdi, const mVPoint& centre = mVPoint())
{
    auto tooth = std::make_unique<mVTooth>();
    tooth->CopyGeometry(*test_common::MakeSphere(1.0, mVPoint(), 5));
    for (mVVertex& v : tooth->GetVertices())
    {
        const mVPoint p = v.GetPos();
        v.GetPos() = centre + mVVector(p[0] * kA, p[1] * kB, p[2] * kC);
    }
    tooth->CalculateFaceNormal();
    tooth->CalculateBox();
    tooth->SetFDI(fdi);
    tooth->SetFrame(mVFrame(centre, mVVector(1, 0, 0), mVVector(0, 1, 0)));
    return tooth;
}

// The buccal side: the side Direction(2) points to.
double BuccalSign(const mVTooth& tooth)
{
    return tooth.Direction(2)[1] > 0.0 ? 1.0 : -1.0;
}

// A facial-axis record at the buccal pole with the tooth frame's axes, whose curve is the
// ellipsoid's x = 0 section.
void GiveFacc(mVTooth& tooth)
{
    const double s = BuccalSign(tooth);
    auto facc = std::make_unique<mVFacc>();
    facc->SetFrame(mVFrame(mVPoint(0, s * kB, 0), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    std::vector<mVPoint> curve;
    for (int k = -8; k <= 8; ++k)
    {
        const double t = 0.1 * k;
        curve.emplace_back(0.0, s * kB * std::cos(t), kC * std::sin(t));
    }
    facc->SetCurve(mVSplineCurve::MakeInterpolateCurve(curve, false).release());
    tooth.GetToothRef().SetFacc(facc.release());
}

void MarkGum(mVTooth& tooth, const mVVector& facing, double above)
{
    for (mVFace& face : tooth.GetFaces())
        if (face.GetNormal().Dot(facing) > above)
            face.SetFaceStyle(FACE_STYLE_GUM);
}

void ExpectVectorNear(const mVVector& a, const mVVector& b, double tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

std::vector<mVPoint> Positions(const std::vector<mVEdgePoint>& cut)
{
    std::vector<mVPoint> out;
    for (const mVEdgePoint& p : cut)
        out.push_back(p.point);
    return out;
}
} // namespace

TEST(mVToothHelperTest, IntersectTakesTheLongestLoop)
{
    // A coarse and a fine sphere side by side in one mesh: the fine one's loop is longer.
    auto tooth = std::make_unique<mVTooth>();
    const auto coarse = test_common::MakeSphere(1.0, mVPoint(-3, 0, 0), 2);
    const auto fine = test_common::MakeSphere(1.0, mVPoint(3, 0, 0), 4);
    std::vector<mVPoint> points;
    std::vector<test_common::Triangle> faces;
    for (const auto* part : {coarse.get(), fine.get()})
    {
        const int32_t base = static_cast<int32_t>(points.size());
        for (const mVVertex& v : part->GetVertices())
            points.push_back(v.GetPos());
        for (const mVFace& f : part->GetFaces())
            faces.push_back({base + f.VtxId(0), base + f.VtxId(1), base + f.VtxId(2)});
    }
    test_common::BuildMesh(*tooth, points, faces);
    const mVPlane plane(mVPoint(0, 0, 0.1), mVVector(0, 0, 1));
    std::vector<std::vector<mVEdgePoint>> cuts;
    tooth->Intersect(plane, cuts);
    ASSERT_EQ(cuts.size(), 2u);
    const auto& longest = cuts[0].size() > cuts[1].size() ? cuts[0] : cuts[1];
    ASSERT_NE(cuts[0].size(), cuts[1].size());

    std::vector<mVEdgePoint> edgePoints;
    std::vector<mVPoint> positions;
    ASSERT_TRUE(mVToothHelper::Intersect(tooth.get(), plane, edgePoints));
    ASSERT_TRUE(mVToothHelper::Intersect(tooth.get(), plane, positions));
    ASSERT_EQ(edgePoints.size(), longest.size());
    EXPECT_EQ(Positions(edgePoints), Positions(longest));
    EXPECT_EQ(positions, Positions(longest));
    for (const mVPoint& p : positions)
        EXPECT_GT(p[0], 0.0);
}

TEST(mVToothHelperTest, IntersectOfEquallyLongLoopsTakesTheFirst)
{
    auto tooth = std::make_unique<mVTooth>();
    const auto left = test_common::MakeSphere(1.0, mVPoint(-3, 0, 0), 3);
    std::vector<mVPoint> points;
    std::vector<test_common::Triangle> faces;
    for (const double shift : {0.0, 6.0})
    {
        const int32_t base = static_cast<int32_t>(points.size());
        for (const mVVertex& v : left->GetVertices())
            points.push_back(v.GetPos() + mVVector(shift, 0, 0));
        for (const mVFace& f : left->GetFaces())
            faces.push_back({base + f.VtxId(0), base + f.VtxId(1), base + f.VtxId(2)});
    }
    test_common::BuildMesh(*tooth, points, faces);
    const mVPlane plane(mVPoint(0, 0, 0.1), mVVector(0, 0, 1));
    std::vector<std::vector<mVEdgePoint>> cuts;
    tooth->Intersect(plane, cuts);
    ASSERT_EQ(cuts.size(), 2u);
    ASSERT_EQ(cuts[0].size(), cuts[1].size());
    std::vector<mVPoint> positions;
    ASSERT_TRUE(mVToothHelper::Intersect(tooth.get(), plane, positions));
    EXPECT_EQ(positions, Positions(cuts[0]));
}

TEST(mVToothHelperTest, IntersectThatMissesLeavesTheListAlone)
{
    const auto tooth = MakeCrown(11);
    const mVPlane far(mVPoint(0, 0, 10), mVVector(0, 0, 1));
    std::vector<mVPoint> positions = {mVPoint(1, 2, 3)};
    std::vector<mVEdgePoint> edgePoints(2);
    EXPECT_FALSE(mVToothHelper::Intersect(tooth.get(), far, positions));
    EXPECT_FALSE(mVToothHelper::Intersect(tooth.get(), far, edgePoints));
    EXPECT_FALSE(mVToothHelper::Intersect(nullptr, far, positions));
    EXPECT_EQ(positions, std::vector<mVPoint>{mVPoint(1, 2, 3)});
    EXPECT_EQ(edgePoints.size(), 2u);
}

TEST(mVToothHelperTest, CrossChainsAtTheFAPointAreTheEllipsoidSections)
{
    const auto tooth = MakeCrown(11);
    GiveFacc(*tooth);
    std::vector<mVPoint> first, second;
    mVToothHelper::GetCrossChainAtFAPoint(tooth.get(), first, second);
    ASSERT_GT(first.size(), 20u);
    ASSERT_GT(second.size(), 20u);
    ExpectOnEllipsoid(first);
    ExpectOnEllipsoid(second);
    // First: the x = 0 ellipse (semi-axes b, c); second: the z = 0 ellipse (a, b).
    double maxY = 0, maxZ = 0, maxX = 0;
    for (const mVPoint& p : first)
    {
        EXPECT_NEAR(p[0], 0.0, 1e-9);
        maxY = std::max(maxY, std::fabs(p[1]));
        maxZ = std::max(maxZ, std::fabs(p[2]));
    }
    for (const mVPoint& p : second)
    {
        EXPECT_NEAR(p[2], 0.0, 1e-9);
        maxX = std::max(maxX, std::fabs(p[0]));
    }
    EXPECT_NEAR(maxY, kB, 0.02 * kB);
    EXPECT_NEAR(maxZ, kC, 0.02 * kC);
    EXPECT_NEAR(maxX, kA, 0.02 * kA);

    // Without a facial-axis record nothing changes.
    const auto bare = MakeCrown(11);
    std::vector<mVPoint> kept = {mVPoint(7, 7, 7)};
    mVToothHelper::GetCrossChainAtFAPoint(bare.get(), kept, kept);
    EXPECT_EQ(kept.size(), 1u);
}

struct ChainCase
{
    const char* name;
    double refY;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ChainCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrossChainArc : public ::testing::TestWithParam<ChainCase>
{
};

TEST_P(CrossChainArc, RunsBetweenTheBoundsOnTheSideOfTheReference)
{
    const auto tooth = MakeCrown(11);
    const mVPlane cut(mVPoint(), mVVector(0, 0, 1));
    const mVPlane bounds[2] = {mVPlane(mVPoint(-1, 0, 0), mVVector(1, 0, 0)),
                               mVPlane(mVPoint(1, 0, 0), mVVector(1, 0, 0))};
    const double side = GetParam().refY;
    std::vector<mVPoint> section, chain;
    ASSERT_TRUE(mVToothHelper::Intersect(tooth.get(), cut, section));
    mVToothHelper::GetCrossChain(tooth.get(), cut, bounds, mVPoint(0, side, 0), chain);
    ASSERT_GE(chain.size(), 3u);
    ExpectOnEllipsoid(chain);

    // The ends are the crossings with the bounds, on the analytic ellipse x = +-1.
    const mVPoint& a = chain.front();
    const mVPoint& b = chain.back();
    EXPECT_NEAR(std::fabs(a[0]), 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(b[0]), 1.0, 1e-9);
    EXPECT_NEAR(a[0] + b[0], 0.0, 1e-9);
    const double yAtBound = kB * std::sqrt(1.0 - 1.0 / (kA * kA));
    EXPECT_NEAR(a[1], side > 0 ? yAtBound : -yAtBound, 0.02 * kB);

    // Between them: every section point of that side strictly between the bounds.
    size_t inside = 0;
    for (const mVPoint& p : section)
        if (std::fabs(p[0]) < 1.0 && p[1] * side > 0.0)
            ++inside;
    for (size_t i = 1; i + 1 < chain.size(); ++i)
    {
        EXPECT_LT(std::fabs(chain[i][0]), 1.0);
        EXPECT_GT(chain[i][1] * side, 0.0);
    }
    EXPECT_EQ(chain.size(), inside + 2);
}

INSTANTIATE_TEST_SUITE_P(Sides, CrossChainArc,
                         ::testing::Values(ChainCase{"Buccal", -kB}, ChainCase{"Lingual", kB}),
                         test_common::ByName());

TEST(mVToothHelperTest, CrossChainWithoutCrossingsIsTheWholeLoop)
{
    const auto tooth = MakeCrown(11);
    const mVPlane cut(mVPoint(), mVVector(0, 0, 1));
    const mVPlane wide[2] = {mVPlane(mVPoint(-10, 0, 0), mVVector(1, 0, 0)),
                             mVPlane(mVPoint(10, 0, 0), mVVector(1, 0, 0))};
    std::vector<mVPoint> section, chain;
    ASSERT_TRUE(mVToothHelper::Intersect(tooth.get(), cut, section));
    mVToothHelper::GetCrossChain(tooth.get(), cut, wide, mVPoint(), chain);
    EXPECT_EQ(chain, section);

    std::vector<mVPoint> kept = {mVPoint(1, 1, 1)};
    mVToothHelper::GetCrossChain(tooth.get(), mVPlane(mVPoint(0, 0, 9), mVVector(0, 0, 1)), wide,
                                 mVPoint(), kept);
    EXPECT_EQ(kept, std::vector<mVPoint>{mVPoint(1, 1, 1)});
}

struct TightenCase
{
    const char* name;
    double originY;
    double axisY;
    double meetY;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const TightenCase& c, std::ostream* os)
{
    *os << c.name;
}

class TightenOnCrown : public ::testing::TestWithParam<TightenCase>
{
};

TEST_P(TightenOnCrown, MeetsTheFaceFacingAlongTheAxis)
{
    const TightenCase& c = GetParam();
    const auto tooth = MakeCrown(11);
    mVFrame frame(mVPoint(0.01, c.originY, 0.02), mVVector(1, 0, 0), mVVector(0, 0, 1));
    frame.SetFrame(mVVector(0, 0, 1) * mVVector(0, c.axisY, 0), mVVector(0, 0, 1));
    ASSERT_NEAR(frame.DirZ()[1], c.axisY, 1e-12);
    ASSERT_TRUE(mVToothHelper::TightenToothFrame(tooth.get(), frame));
    EXPECT_NEAR(frame.GetOrigin()[1], c.meetY, 0.02 * kB);
    EXPECT_NEAR(frame.GetOrigin()[0], 0.01, 1e-9);
    // Levelled with the surface: the ellipsoid's normal at the pole is along y.
    ExpectVectorNear(frame.DirZ(), mVVector(0, c.axisY, 0), kLevelTol);
    ExpectVectorNear(frame.DirY(), mVVector(0, 0, 1), kLevelTol);
}

// From outside the buccal pole looking lingually, the lingual pole is met: the buccal faces
// face against the axis.
INSTANTIATE_TEST_SUITE_P(Lines, TightenOnCrown,
                         ::testing::Values(TightenCase{"FromCentreOut", 0.0, 1.0, kB},
                                           TightenCase{"FromOutsideAlongAxis", -2 * kB, -1.0, -kB},
                                           TightenCase{"FacesAgainstAxisSkipped", 2 * kB, 1.0, kB},
                                           TightenCase{"FarPoleWhenNearFacesAgainst", 2 * kB, -1.0,
                                                       -kB}),
                         test_common::ByName());

TEST(mVToothHelperTest, TightenIgnoresGumFaces)
{
    const auto tooth = MakeCrown(11);
    MarkGum(*tooth, mVVector(0, 1, 0), 0.5);
    const mVFrame before(mVPoint(), mVVector(0, 0, 1) * mVVector(0, 1, 0), mVVector(0, 0, 1));
    mVFrame frame = before;
    EXPECT_FALSE(mVToothHelper::TightenToothFrame(tooth.get(), frame));
    EXPECT_EQ(frame.GetOrigin(), before.GetOrigin());
    EXPECT_EQ(frame.DirZ(), before.DirZ());
    EXPECT_FALSE(mVToothHelper::TightenToothFrame(nullptr, frame));
}

TEST(mVToothHelperTest, FrameAtFAPointSitsOnTheBuccalSurface)
{
    const auto tooth = MakeCrown(11);
    GiveFacc(*tooth);
    const mVFrame f = mVToothHelper::GetFrameAtFAPoint(tooth.get());
    ASSERT_TRUE(f.IsValid());
    EXPECT_NEAR(Implicit(f.GetOrigin()), 1.0, 0.02);
    EXPECT_NEAR(f.GetOrigin()[1], -kB, 0.02 * kB);
    ExpectVectorNear(f.DirZ(), mVVector(0, -1, 0), kLevelTol);
    ExpectVectorNear(f.DirY(), mVVector(0, 0, 1), kLevelTol);

    EXPECT_FALSE(mVToothHelper::GetFrameAtFAPoint(MakeCrown(11).get()).IsValid());
    EXPECT_FALSE(mVToothHelper::GetFrameAtFAPoint(nullptr).IsValid());
}

class FrameWithoutSurface : public ::testing::TestWithParam<int>
{
};

// All faces gum: the oriented frame stays on the curve at the FA point.
TEST_P(FrameWithoutSurface, KeepsTheOrientedCurveFrame)
{
    const auto tooth = MakeCrown(GetParam());
    GiveFacc(*tooth);
    MarkGum(*tooth, mVVector(1, 0, 0), -2.0);
    const mVFrame f = mVToothHelper::GetFrameAtFAPoint(tooth.get());
    ASSERT_TRUE(f.IsValid());
    const mVPoint fa = tooth->GetToothRef().GetFacc()->GetFAPoint();
    EXPECT_NEAR((f.GetOrigin() - fa).Magnitude(), 0.0, 1e-6);
    EXPECT_GE(f.DirY().Dot(tooth->GetFrame().DirZ()), 0.0);
    EXPECT_GE(f.DirZ().Dot(tooth->Direction(2)), 0.0);
    EXPECT_NEAR(f.DirY().Dot(tooth->GetFrame().DirZ()), 1.0, 1e-6);
    EXPECT_NEAR(f.DirZ().Dot(tooth->Direction(2)), 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Teeth, FrameWithoutSurface, ::testing::Values(11, 21, 31, 41),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return "fdi" + std::to_string(info.param); });

TEST(mVToothHelperTest, LingualMidFrameFacesLingually)
{
    const auto tooth = MakeCrown(11);
    GiveFacc(*tooth);
    const mVFrame f = mVToothHelper::GetLingualMidFrame(tooth.get());
    ASSERT_TRUE(f.IsValid());
    // The centroid of the lingual half lies near the symmetry axis (the FA frame it starts
    // from is levelled on a few faces, so slightly tilted), lingually of the centre.
    EXPECT_NEAR(f.GetOrigin()[0], 0.0, 0.15);
    EXPECT_NEAR(f.GetOrigin()[2], 0.0, 0.15);
    EXPECT_GT(f.GetOrigin()[1], 0.3 * kB);
    ExpectVectorNear(f.DirZ(), mVVector(0, 1, 0), kLevelTol);
    ExpectVectorNear(f.DirY(), mVVector(0, 0, 1), kLevelTol);
    ExpectVectorNear(f.DirX(), mVVector(-1, 0, 0), kLevelTol);
}

TEST(mVToothHelperTest, LingualMidFrameFallsBackToTheFAFrame)
{
    const auto tooth = MakeCrown(11);
    GiveFacc(*tooth);
    MarkGum(*tooth, mVVector(0, 1, 0), -0.2);
    const mVFrame g = mVToothHelper::GetFrameAtFAPoint(tooth.get());
    const mVFrame f = mVToothHelper::GetLingualMidFrame(tooth.get());
    EXPECT_EQ(f.GetOrigin(), g.GetOrigin());
    EXPECT_EQ(f.DirZ(), g.DirZ());
    EXPECT_FALSE(mVToothHelper::GetLingualMidFrame(MakeCrown(11).get()).IsValid());
}
