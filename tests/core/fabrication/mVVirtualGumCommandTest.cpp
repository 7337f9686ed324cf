#include "GumTestUtil.h"
#include "common/MeshInvariants.h"
#include "common/ParamNames.h"
#include "common/Transforms.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace
{
using gum_test::BoundaryLoopCount;
using gum_test::JawTeeth;
using gum_test::OrientationConsistent;

constexpr FaceStyle_e kBaseStyle = static_cast<FaceStyle_e>(11);

class VirtualGumSample : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_model = gum_test::SampleModel().release(); }
    static void TearDownTestSuite()
    {
        delete s_model;
        s_model = nullptr;
    }
    static mVModel& Model() { return *s_model; }
    static mVModel* s_model;
};
mVModel* VirtualGumSample::s_model = nullptr;

// A rotation about a tilted axis and a shift.
mVMatrix RigidMotion()
{
    mVMatrix m = mVMatrix::s_GetRotationMatrix(mVVector(0.3, -0.5, 0.8), 0.7);
    mVMatrix t = test_common::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[r][c] = m[r][c];
    t[0][3] = 4.0;
    t[1][3] = -7.5;
    t[2][3] = 12.0;
    return t;
}

TEST_F(VirtualGumSample, BothJawsGiveAClosedGumWithOneOpeningPerTooth)
{
    for (const bool upper : {true, false})
    {
        SCOPED_TRACE(upper ? "upper" : "lower");
        const std::vector<mVTooth*> teeth = JawTeeth(Model(), upper);
        mVVirtualGumCommand gum(teeth);
        ASSERT_TRUE(gum.Execute());
        const mVMesh* mesh = gum.GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(test_common::MeshInvariantsHold(*mesh));
        EXPECT_TRUE(OrientationConsistent(*mesh));
        EXPECT_EQ(BoundaryLoopCount(*mesh), teeth.size());
    }
}

TEST_F(VirtualGumSample, OpeningsFollowTheGumLines)
{
    const std::vector<mVTooth*> teeth = JawTeeth(Model(), true);
    mVVirtualGumCommand gum(teeth);
    ASSERT_TRUE(gum.Execute());
    std::vector<std::vector<int32_t>> loops;
    gum.GetMesh()->FindHoles(loops);
    ASSERT_EQ(loops.size(), teeth.size());
    // Each opening surrounds exactly one tooth's gum line: its centre is nearest that line.
    std::vector<int> claimed(teeth.size(), 0);
    for (const auto& loop : loops)
    {
        mVPoint centre;
        for (const int32_t v : loop)
            centre += gum.GetMesh()->GetVertex(v).GetPos();
        centre /= static_cast<double>(loop.size());
        size_t best = 0;
        double bestD = 1e300;
        for (size_t t = 0; t < gum.GetGumLines().size(); ++t)
        {
            const double d = centre.DistanceToPoint(gum.GetGumLines()[t]->centroid);
            if (d < bestD)
            {
                bestD = d;
                best = t;
            }
        }
        EXPECT_LT(bestD, 2.0);
        ++claimed[best];
    }
    EXPECT_TRUE(std::all_of(claimed.begin(), claimed.end(), [](int c) { return c == 1; }));
}

TEST_F(VirtualGumSample, BaseFacesLieInTheBottomPlane)
{
    mVVirtualGumCommand gum(JawTeeth(Model(), false));
    ASSERT_TRUE(gum.Execute());
    const mVMesh& mesh = *gum.GetMesh();
    int base = 0;
    for (const mVFace& f : mesh.GetFaces())
    {
        if (f.GetFaceStyle() != kBaseStyle)
            continue;
        ++base;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(gum.GetBottomPlane().DistanceToPoint(mesh.GetVertex(f.VtxId(k)).GetPos(), true), 0.0, 1e-6);
    }
    EXPECT_GT(base, 0);
}

TEST_F(VirtualGumSample, RemovedBottomLeavesTheBaseOpen)
{
    const std::vector<mVTooth*> teeth = JawTeeth(Model(), true);
    mVVirtualGumCommand gum(teeth);
    gum.EnableRemoveBottom(true);
    ASSERT_TRUE(gum.Execute());
    const mVMesh& mesh = *gum.GetMesh();
    EXPECT_TRUE(std::none_of(mesh.GetFaces().begin(), mesh.GetFaces().end(),
                             [](const mVFace& f) { return f.GetFaceStyle() == kBaseStyle; }));
    EXPECT_EQ(BoundaryLoopCount(mesh), teeth.size() + 1);
    EXPECT_TRUE(OrientationConsistent(mesh));
}

TEST_F(VirtualGumSample, RefinementKeepsAValidGum)
{
    mVVirtualGumCommand gum(JawTeeth(Model(), false));
    gum.EnableRefine(true);
    ASSERT_TRUE(gum.Execute());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*gum.GetMesh()));
    EXPECT_TRUE(OrientationConsistent(*gum.GetMesh()));
}

TEST_F(VirtualGumSample, TheLastFaceFacesAlongTheJawAxis)
{
    mVVirtualGumCommand gum(JawTeeth(Model(), true));
    ASSERT_TRUE(gum.Execute());
    const mVMesh& mesh = *gum.GetMesh();
    EXPECT_GE(mesh.GetFace(mesh.GetFaceCount() - 1).GetNormal() % gum.GetJawFrame().DirZ(), 0.0);
}

TEST_F(VirtualGumSample, BottomPlaneLiesBeyondTheDeepestToothVertex)
{
    for (const bool thin : {false, true})
    {
        const std::vector<mVTooth*> teeth = JawTeeth(Model(), true);
        mVVirtualGumCommand gum(teeth);
        gum.EnableThinBase(thin);
        ASSERT_TRUE(gum.Execute());
        const mVVector z = gum.GetJawFrame().DirZ();
        double deepest = -1e300;
        for (const mVTooth* t : teeth)
            for (const mVVertex& v : t->GetVertices())
                deepest = std::max(deepest, (v.GetPos() - mVPoint()) % z);
        const double level = -gum.GetBottomPlane().GetCoefD();
        EXPECT_NEAR(level - deepest, thin ? 1.0 : 3.0, 1e-9);
    }
}

TEST_F(VirtualGumSample, TeethAreSortedAlongTheArchAgainstTheJawY)
{
    std::vector<mVTooth*> teeth = JawTeeth(Model(), false);
    std::reverse(teeth.begin(), teeth.end());
    mVVirtualGumCommand gum(teeth);
    ASSERT_TRUE(gum.Execute());
    const std::vector<mVTooth*>& sorted = gum.GetSortedTeeth();
    ASSERT_EQ(sorted.size(), teeth.size());
    const mVVector y = gum.GetJawFrame().DirY();
    EXPECT_GE((sorted.front()->GetBaryCentre(false) - sorted.back()->GetBaryCentre(false)) % y, 0.0);
    // Neighbours in the arch are neighbours in the quadrant numbering.
    for (size_t i = 0; i + 1 < sorted.size(); ++i)
    {
        const int a = sorted[i]->GetFDI(), b = sorted[i + 1]->GetFDI();
        const bool sameQuadrant = a / 10 == b / 10;
        EXPECT_TRUE(sameQuadrant ? std::abs(a - b) == 1 : (a % 10 == 1 && b % 10 == 1))
            << a << " next to " << b;
    }
}

::testing::AssertionResult SameGum(const mVMesh& a, const mVMesh& b, const mVMatrix* motion,
                                   double tol)
{
    if (a.GetVertexCount() != b.GetVertexCount() || a.GetFaceCount() != b.GetFaceCount())
        return ::testing::AssertionFailure() << a.GetVertexCount() << "/" << a.GetFaceCount()
                                             << " against " << b.GetVertexCount() << "/"
                                             << b.GetFaceCount();
    for (int v = 0; v < a.GetVertexCount(); ++v)
    {
        const mVPoint p = motion ? *motion * a.GetVertex(v).GetPos() : a.GetVertex(v).GetPos();
        if (p.DistanceToPoint(b.GetVertex(v).GetPos()) > tol)
            return ::testing::AssertionFailure() << "vertex " << v << " is "
                                                 << p.DistanceToPoint(b.GetVertex(v).GetPos())
                                                 << " away";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(VirtualGumSample, InputOrderAndRepeatsMakeNoDifference)
{
    const std::vector<mVTooth*> teeth = JawTeeth(Model(), true);
    mVVirtualGumCommand plain(teeth);
    ASSERT_TRUE(plain.Execute());

    std::vector<mVTooth*> shuffled(teeth.rbegin(), teeth.rend());
    std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());
    shuffled.push_back(teeth[3]);
    mVVirtualGumCommand other(shuffled);
    ASSERT_TRUE(other.Execute());
    EXPECT_TRUE(SameGum(*plain.GetMesh(), *other.GetMesh(), nullptr, 1e-9));
}

TEST_F(VirtualGumSample, ARepeatedToothKeepsItsFirstMatrix)
{
    const std::vector<mVTooth*> teeth = JawTeeth(Model(), false);
    std::vector<mVMatrix> matrices(teeth.size(), test_common::Identity());
    mVVirtualGumCommand plain(teeth, matrices);
    ASSERT_TRUE(plain.Execute());
    std::vector<mVTooth*> repeated = teeth;
    repeated.push_back(teeth[0]);
    matrices.push_back(test_common::Translation(0, 0, 50));
    mVVirtualGumCommand other(repeated, matrices);
    ASSERT_TRUE(other.Execute());
    EXPECT_TRUE(SameGum(*plain.GetMesh(), *other.GetMesh(), nullptr, 1e-9));
}

TEST_F(VirtualGumSample, ARigidMotionOfTeethAndJawMovesTheGumWithThem)
{
    const std::vector<mVTooth*> teeth = JawTeeth(Model(), true);
    mVVirtualGumCommand plain(teeth);
    ASSERT_TRUE(plain.Execute());

    const mVMatrix motion = RigidMotion();
    mVJaw* jaw = teeth.front()->GetParent();
    const mVFrame kept = jaw->GetFrame();
    jaw->GetFrame().Transform(motion);
    mVVirtualGumCommand moved(teeth, std::vector<mVMatrix>(teeth.size(), motion));
    const bool built = moved.Execute();
    jaw->GetFrame() = kept;
    ASSERT_TRUE(built);
    EXPECT_TRUE(SameGum(*plain.GetMesh(), *moved.GetMesh(), &motion, 1e-5));
}

TEST_F(VirtualGumSample, TwoTeethMakeOnePapillaAndTwoOpenings)
{
    const mVModel& model = Model();
    for (const std::pair<int, int>& pair : {std::make_pair(11, 21), std::make_pair(36, 37)})
    {
        SCOPED_TRACE(pair.first);
        mVVirtualGumCommand gum({model.GetTooth(pair.first), model.GetTooth(pair.second)});
        ASSERT_TRUE(gum.Execute());
        EXPECT_TRUE(test_common::MeshInvariantsHold(*gum.GetMesh()));
        EXPECT_TRUE(OrientationConsistent(*gum.GetMesh()));
        EXPECT_EQ(BoundaryLoopCount(*gum.GetMesh()), 2u);
    }
}

TEST_F(VirtualGumSample, InvalidInputsBuildNothing)
{
    const mVModel& model = Model();
    mVTooth* upper = model.GetTooth(11);
    mVTooth* lower = model.GetTooth(31);
    struct Case
    {
        const char* name;
        std::vector<mVTooth*> teeth;
    };
    const Case cases[] = {{"one tooth", {upper}},
                          {"one tooth twice", {upper, upper}},
                          {"null tooth", {upper, nullptr}},
                          {"mixed jaws", {upper, model.GetTooth(12), lower}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mVVirtualGumCommand gum(c.teeth);
        EXPECT_FALSE(gum.Execute());
        EXPECT_EQ(gum.GetMesh(), nullptr);
    }
}

TEST_F(VirtualGumSample, FewerMatricesThanTeethFail)
{
    const std::vector<mVTooth*> teeth = JawTeeth(Model(), true);
    mVVirtualGumCommand gum(teeth, std::vector<mVMatrix>(teeth.size() - 1, test_common::Identity()));
    EXPECT_FALSE(gum.Execute());
    EXPECT_EQ(gum.GetMesh(), nullptr);
}

TEST_F(VirtualGumSample, ClearMeshReleasesTheResult)
{
    mVVirtualGumCommand gum(JawTeeth(Model(), true));
    ASSERT_TRUE(gum.Execute());
    gum.ClearMesh();
    EXPECT_EQ(gum.GetMesh(), nullptr);
}

// Teeth built separately so that their numbers and meshes can be changed.
class VirtualGumOwnCase : public ::testing::Test
{
protected:
    void SetUp() override { m_model = gum_test::SampleModel(); }
    std::unique_ptr<mVModel> m_model;
};

TEST_F(VirtualGumOwnCase, NumbersOutsideTheWeightTableStillBuild)
{
    mVTooth* a = m_model->GetTooth(11);
    mVTooth* b = m_model->GetTooth(21);
    a->SetFDI(10);
    b->SetFDI(19);
    mVVirtualGumCommand gum({a, b});
    ASSERT_TRUE(gum.Execute());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*gum.GetMesh()));
}

TEST_F(VirtualGumOwnCase, AToothWithoutBorderBuildsNothing)
{
    std::vector<mVTooth*> teeth = JawTeeth(*m_model, false);
    teeth[4]->SetBorders({});
    mVVirtualGumCommand gum(teeth);
    EXPECT_FALSE(gum.Execute());
    EXPECT_EQ(gum.GetMesh(), nullptr);
}

TEST_F(VirtualGumOwnCase, AGumBeyondTheVertexBudgetFailsCleanly)
{
    // The spacing comes from the unplaced meshes: teeth placed a hundred times larger ask for
    // ten thousand times as many skirt vertices.
    const std::vector<mVTooth*> teeth = JawTeeth(*m_model, true);
    mVMatrix scale = test_common::Identity();
    for (int i = 0; i < 3; ++i)
        scale[i][i] = 100.0;
    mVVirtualGumCommand gum(teeth, std::vector<mVMatrix>(teeth.size(), scale));
    EXPECT_FALSE(gum.Execute());
    EXPECT_EQ(gum.GetMesh(), nullptr);
}

// Procedural arches: every neighbour relation, and both ring directions.
struct ArchCase
{
    const char* name;
    std::vector<double> gaps;
    std::vector<int> relations;
    bool clockwise;
};

void PrintTo(const ArchCase& c, std::ostream* os) { *os << c.name; }

class VirtualGumArch : public ::testing::TestWithParam<ArchCase>
{
};

TEST_P(VirtualGumArch, BuildsAValidGumWithTheExpectedContacts)
{
    const ArchCase& c = GetParam();
    gum_test::ArchFixture arch(c.gaps, c.clockwise);
    mVVirtualGumCommand gum(arch.Teeth());
    ASSERT_TRUE(gum.Execute());
    const mVMesh& mesh = *gum.GetMesh();
    EXPECT_TRUE(test_common::MeshInvariantsHold(mesh));
    EXPECT_TRUE(OrientationConsistent(mesh));
    // Joined neighbours share one opening, open along their joint line between the apexes.
    const size_t joined = static_cast<size_t>(
        std::count(c.relations.begin(), c.relations.end(), static_cast<int>(RELATION_JOINED)));
    EXPECT_EQ(BoundaryLoopCount(mesh), arch.Teeth().size() - joined);
    const auto& holes = gum.GetGumLines();
    ASSERT_EQ(holes.size(), c.relations.size() + 1);
    for (size_t k = 0; k < c.relations.size(); ++k)
    {
        EXPECT_EQ(holes[k]->nextRelation, c.relations[k]) << "pair " << k;
        EXPECT_EQ(holes[k + 1]->prevRelation, c.relations[k]) << "pair " << k;
    }
    for (const mVFace& f : mesh.GetFaces())
    {
        if (f.GetFaceStyle() != kBaseStyle)
            continue;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(gum.GetBottomPlane().DistanceToPoint(mesh.GetVertex(f.VtxId(k)).GetPos(), true), 0.0, 1e-6);
    }
}

TEST_P(VirtualGumArch, RefinedGumStaysValid)
{
    gum_test::ArchFixture arch(GetParam().gaps, GetParam().clockwise);
    mVVirtualGumCommand gum(arch.Teeth());
    gum.EnableRefine(true);
    ASSERT_TRUE(gum.Execute());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*gum.GetMesh()));
    EXPECT_TRUE(OrientationConsistent(*gum.GetMesh()));
}

INSTANTIATE_TEST_SUITE_P(
    Arches, VirtualGumArch,
    ::testing::Values(ArchCase{"Touching", {-0.3, -0.3, -0.3}, {2, 2, 2}, false},
                      ArchCase{"Near", {1.0, 1.0}, {3, 3}, false},
                      ArchCase{"Far", {3.0, 3.0}, {4, 4}, false},
                      ArchCase{"Mixed", {-0.3, 1.0, 3.0, -0.3}, {2, 3, 4, 2}, false},
                      ArchCase{"TwoTouching", {-0.3}, {2}, false},
                      ArchCase{"TwoFar", {3.0}, {4}, false},
                      ArchCase{"ClockwiseRings", {-0.3, 1.0, 3.0}, {2, 3, 4}, true}),
    test_common::ByName());

TEST(VirtualGumJoint, JoinedRingsShareTheirContactPointsInOppositeOrder)
{
    gum_test::ArchFixture arch({-0.3});
    mVVirtualGumCommand gum(arch.Teeth());
    ASSERT_TRUE(gum.Execute());
    const ToothHole& a = *gum.GetGumLines()[0];
    const ToothHole& b = *gum.GetGumLines()[1];
    const int na = static_cast<int>(a.ring.size()), nb = static_cast<int>(b.ring.size());
    // Joint indices were cleared only for one-point ranges; here both ranges hold several.
    ASSERT_NE(a.joint[3], -1);
    ASSERT_NE(b.joint[1], -1);
    const int lengthA = (a.joint[0] - a.joint[3] + na) % na + 1;
    const int lengthB = (b.joint[2] - b.joint[1] + nb) % nb + 1;
    ASSERT_EQ(lengthA, lengthB);
    ASSERT_GE(lengthA, 2);
    for (int i = 0; i < lengthA; ++i)
    {
        const mVPoint& pa = a.ring[static_cast<size_t>((a.joint[3] + i) % na)];
        const mVPoint& pb = b.ring[static_cast<size_t>((b.joint[2] - i + nb) % nb)];
        EXPECT_LT(pa.DistanceToPoint(pb), 1e-12) << i;
    }
}

TEST(VirtualGumJoint, SeparateGumLinesMeetAtTheirFacingPoints)
{
    gum_test::ArchFixture arch({3.0});
    mVVirtualGumCommand gum(arch.Teeth());
    ASSERT_TRUE(gum.Execute());
    const ToothHole& a = *gum.GetGumLines()[0];
    const ToothHole& b = *gum.GetGumLines()[1];
    // A one-point contact is cleared when the records are split.
    EXPECT_EQ(a.joint[0], -1);
    EXPECT_EQ(a.joint[3], -1);
    EXPECT_EQ(b.joint[1], -1);
    EXPECT_EQ(b.joint[2], -1);
    // The contact points face each other across the gap.
    const mVVector across = b.centroid - a.centroid;
    EXPECT_GT((a.ring[static_cast<size_t>(a.nextContact)] - a.centroid) % across, 0.0);
    EXPECT_LT((b.ring[static_cast<size_t>(b.prevContact)] - b.centroid) % across, 0.0);
}
} // namespace
