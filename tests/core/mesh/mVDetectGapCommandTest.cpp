// Gap and collision detection between two spheres of radius r at centre distance d, and the
// gap record it returns.

#include "core/mesh/mVDetectGapCommand.h"

#include "common/MeshBuilders.h"
#include "common/ParamNames.h"
#include "common/Transforms.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVOBBTree.h"

#include <gtest/gtest.h>
#include <limits>

using test_common::MakeMesh;
using test_common::MakeSphere;

namespace
{
using test_common::Translation;

constexpr double kR = 2.0;

// Smallest distance between the placed vertices of two trees, and its midpoint.
double BruteForceGap(const mVOBBTree& a, const mVOBBTree& b, mVPoint& mid)
{
    double best = std::numeric_limits<double>::infinity();
    for (const mVPoint& p : a.GetTransformPoint())
        for (const mVPoint& q : b.GetTransformPoint())
            if (p.DistanceToPoint(q) < best)
            {
                best = p.DistanceToPoint(q);
                mid = p;
                mid += q;
                mid /= 2.0;
            }
    return best;
}

// B rotated about a skew axis and centred at distance d along a skew direction, so that
// inside-test lines do not run through vertices of both meshes at once.
mVMatrix SkewPlacement(double d)
{
    mVVector dir(1.0, 0.05, 0.03);
    dir.Normalize();
    return test_common::SkewRigidMotion(dir * d);
}

struct Spheres
{
    Spheres(double rb, const mVMatrix& placeB)
        : a(MakeSphere(kR, {}, 4)), b(MakeSphere(rb, {}, 4)), ta(a.get()), tb(b.get())
    {
        tb.SetTransform(placeB);
    }
    std::unique_ptr<mVMesh> a, b;
    mVOBBTree ta, tb;
};
} // namespace

TEST(mVDetectGapCommandTest, SeparatedSpheresGiveTheClosestVertexPair)
{
    Spheres s(kR, Translation(5.0, 0.7, -0.3));
    mVPoint mid;
    const double expected = BruteForceGap(s.ta, s.tb, mid);
    mVDetectGapCommand with(&s.ta, &s.tb, true);
    ASSERT_TRUE(with.Execute());
    const mVGapInfo* r = with.GetResult();
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->GetValue(), expected);
    EXPECT_LT(r->GetAnchorPos().DistanceToPoint(mid), 1e-12);
    EXPECT_FALSE(r->IsCollision());
    EXPECT_TRUE(r->IsMatch(s.a.get(), s.b.get()));
    EXPECT_FALSE(r->IsMatch(s.b.get(), s.a.get()));
    EXPECT_TRUE(with.GetIntersections().empty());

    mVDetectGapCommand without(&s.ta, &s.tb, false);
    EXPECT_FALSE(without.Execute());
    EXPECT_EQ(without.GetResult(), nullptr);
}

TEST(mVDetectGapCommandTest, AContainedSphereCountsAsSeparated)
{
    Spheres s(0.5, Translation(0.4, 0.2, 0.0));
    mVPoint mid;
    const double expected = BruteForceGap(s.ta, s.tb, mid);
    mVDetectGapCommand cmd(&s.ta, &s.tb, true);
    ASSERT_TRUE(cmd.Execute());
    EXPECT_DOUBLE_EQ(cmd.GetResult()->GetValue(), expected);
    EXPECT_FALSE(cmd.GetResult()->IsCollision());
    EXPECT_GT(expected, 1.0);
}

class OverlapTest : public ::testing::TestWithParam<double>
{
};

TEST_P(OverlapTest, DepthIsTheLensThickness)
{
    const double d = GetParam();
    Spheres s(kR, SkewPlacement(d));
    mVDetectGapCommand cmd(&s.ta, &s.tb, true);
    ASSERT_TRUE(cmd.Execute());
    const mVGapInfo* r = cmd.GetResult();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsCollision());
    // The sphere meshes are inscribed polyhedra: allow for their chord error.
    EXPECT_NEAR(r->GetValue(), 2 * kR - d, 0.03 * kR);
    // The deepest pair lies inside the lens.
    EXPECT_LT(r->GetAnchorPos().DistanceToPoint(mVPoint()), kR);
    EXPECT_LT(r->GetAnchorPos().DistanceToPoint(SkewPlacement(d) * mVPoint()), kR);
    EXPECT_FALSE(r->GetIntersections().empty());
    EXPECT_EQ(r->GetIntersections().size(), cmd.GetIntersections().size());
    // Every vertex of the reported faces has a depth, none deeper than the value.
    for (int side : {0, 1})
    {
        mVMesh* mesh = r->GetMesh(side);
        ASSERT_FALSE(r->GetFaces(side).empty());
        for (const mVFace* f : r->GetFaces(side))
            for (int32_t v : f->GetVIds())
            {
                const auto it = r->GetVertexDepth(side).find(&mesh->GetVertex(v));
                ASSERT_NE(it, r->GetVertexDepth(side).end());
                EXPECT_LE(it->second, r->GetValue() + 1e-12);
            }
    }
    EXPECT_TRUE(cmd.GetStopFaces().empty());
    EXPECT_TRUE(cmd.GetDebugFaces().empty());
}

INSTANTIATE_TEST_SUITE_P(Distances, OverlapTest, ::testing::Values(2.2, 3.0, 3.5),
                         test_common::ByNumber());

class NoPieceTest : public ::testing::TestWithParam<double>
{
};

// Touching at one vertex, or grazing by 1e-5: the cuts are too short for a plane, no pair of
// pieces forms and the value is zero.
TEST_P(NoPieceTest, CutsWithoutPiecesGiveZero)
{
    Spheres s(kR, Translation(GetParam(), 0.0, 0.0));
    mVDetectGapCommand cmd(&s.ta, &s.tb, true);
    ASSERT_TRUE(cmd.Execute());
    EXPECT_FALSE(cmd.GetIntersections().empty());
    const mVGapInfo* r = cmd.GetResult();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetValue(), 0.0);
    EXPECT_FALSE(r->IsCollision());
    EXPECT_TRUE(r->Ignore());
    EXPECT_TRUE(r->GetFaces(0).empty());
    EXPECT_TRUE(r->GetVertexDepth(1).empty());
}

INSTANTIATE_TEST_SUITE_P(Contacts, NoPieceTest, ::testing::Values(2 * kR, 2 * kR - 1e-5),
                         [](const ::testing::TestParamInfo<double>& info)
                         { return info.param == 2 * kR ? "Touching" : "Grazing"; });

TEST(mVDetectGapCommandTest, MissingTreesGiveNoResult)
{
    auto a = MakeSphere(1.0, {}, 1);
    auto two = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {});
    mVOBBTree ta(a.get()), empty(two.get());
    for (auto [x, y] : {std::make_pair(&ta, &empty), std::make_pair(&empty, &ta),
                        std::make_pair(&ta, static_cast<mVOBBTree*>(nullptr))})
    {
        mVDetectGapCommand cmd(x, y, true);
        EXPECT_FALSE(cmd.Execute());
        EXPECT_EQ(cmd.GetResult(), nullptr);
    }
}

TEST(mVGapInfoTest, RecordForms)
{
    auto a = MakeSphere(1.0, {}, 0);
    auto b = MakeSphere(1.0, {}, 0);
    const mVGapInfo blank(a.get(), b.get());
    EXPECT_EQ(blank.GetValue(), 1.0);
    EXPECT_TRUE(blank.IsCollision());
    EXPECT_EQ(blank.GetAnchorPos(), mVPoint());
    EXPECT_EQ(blank.GetMesh(0), a.get());
    EXPECT_EQ(blank.GetMesh(5), b.get());
    EXPECT_EQ(blank.GetAnotherMesh(a.get()), b.get());
    EXPECT_EQ(blank.GetAnotherMesh(nullptr), a.get());
    EXPECT_TRUE(blank.IsMatch(b.get()));

    const mVGapInfo clearance(a.get(), b.get(), 0.04, mVPoint(1, 2, 3));
    EXPECT_TRUE(clearance.Ignore());
    EXPECT_FALSE(mVGapInfo(a.get(), b.get(), -0.05, mVPoint()).Ignore());

    NewFacet fa{&a->GetFace(3), a.get(), false, false, false, 3};
    NewFacet fb{&b->GetFace(1), b.get(), false, false, false, 1};
    const std::vector<FaceFaceIntersection_s> cuts = {{&fa, &fb, {0, 0, 0}, {1, 0, 0}, false}};
    const mVGapInfo::DepthMap depth = {{&a->GetVertex(0), 0.25}};
    mVGapInfo collision(a.get(), b.get(), cuts, {&fa}, {&fb, &fb}, depth, {}, -0.25,
                        mVPoint(0, 1, 0));
    mVMatrix t = Translation(1, 2, 3);
    collision.SetTransform(t, Translation(0, 0, 0));
    const mVGapInfo copy = collision;
    EXPECT_EQ(copy.GetFaces(0), (std::vector<mVFace*>{&a->GetFace(3)}));
    EXPECT_EQ(copy.GetFaces(1).size(), 2u);
    EXPECT_EQ(copy.GetVertexDepth(0).at(&a->GetVertex(0)), 0.25);
    EXPECT_EQ(copy.GetIntersections().size(), 1u);
    EXPECT_EQ(copy.GetTransform(0)[2][3], 3.0);
    EXPECT_DOUBLE_EQ(copy.GetValue(), 0.25);
    EXPECT_TRUE(copy.IsCollision());
}

// Spheres fine enough that the inside tests of the stop faces' vertices are shared out over
// threads: the depth is still the lens thickness, and every reported vertex has its depth.
TEST(mVDetectGapCommandTest, FineSpheresGiveTheLensThickness)
{
    const double d = 3.0;
    auto a = MakeSphere(kR, {}, 7);
    auto b = MakeSphere(kR, {}, 7);
    mVOBBTree ta(a.get()), tb(b.get());
    tb.SetTransform(SkewPlacement(d));
    mVDetectGapCommand cmd(&ta, &tb, false);
    ASSERT_TRUE(cmd.Execute());
    const mVGapInfo* r = cmd.GetResult();
    ASSERT_NE(r, nullptr);
    EXPECT_GT(cmd.GetIntersections().size(), 1024u);
    EXPECT_NEAR(r->GetValue(), 2 * kR - d, 0.005 * kR);
    for (int side : {0, 1})
    {
        ASSERT_FALSE(r->GetFaces(side).empty());
        for (const mVFace* f : r->GetFaces(side))
            for (int32_t v : f->GetVIds())
                EXPECT_EQ(r->GetVertexDepth(side).count(&r->GetMesh(side)->GetVertex(v)), 1u);
    }
}
