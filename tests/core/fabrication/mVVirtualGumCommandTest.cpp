/*
 * Runs mVVirtualGumCommand on sample jaws and procedural arches and checks the gum mesh, gum lines
 * and bottom plane it produces. A command takes teeth and optionally one matrix per tooth; options
 * are set next, then Execute runs, and its results are read afterwards. Where Execute fails, the
 * tests expect GetMesh to be null. VirtualGumSample shares one model across its tests, while
 * VirtualGumOwnCase builds a fresh one for tests that alter teeth. The later tests call the static
 * stitching, smoothing and shape functions directly, or use members of a command that has already
 * been executed.
 */
#include "core/fabrication/mVVirtualGumCommand.h"

#include "GumTestUtil.h"
#include "common/MeshBuilders.h"
#include "common/MeshInvariants.h"
#include "common/ParamNames.h"
#include "common/Transforms.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

namespace
{
using gum_test::BoundaryLoopCount;
using gum_test::JawTeeth;
using gum_test::OrientationConsistent;

// Style number that marks the faces of the flat bottom. The tests use it to pick out the faces
// that must lie in the bottom plane, and to prove that none remain when the bottom is removed.
constexpr FaceStyle_e kBaseStyle = static_cast<FaceStyle_e>(11);

// One model serves the whole suite: the unique_ptr is released into a raw static pointer, which
// TearDownTestSuite must delete. A test that changes a tooth or the jaw frame has to put it back,
// because the next test sees the same objects.
class VirtualGumSample : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_model = gum_test::SampleModel().release(); }
    static void TearDownTestSuite()
    {
        delete s_model;
        // Suites can be set up again in one process, as with repeated runs, so no dangling pointer
        // is left behind.
        s_model = nullptr;
    }
    static mVModel& Model() { return *s_model; }
    static mVModel* s_model;
};
mVModel* VirtualGumSample::s_model = nullptr;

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
        // Equality also proves the base closed, as an open base would add one more loop to the
        // count.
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
        // Starts above any real distance, so the first gum line tried always becomes the best so
        // far.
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
        // Being nearest is not enough, since some line is nearest to any opening; the limit also
        // rejects an opening that lies far from all of them.
        EXPECT_LT(bestD, 2.0);
        ++claimed[best];
    }
    // There are as many openings as lines, so a count of 1 everywhere means a one-to-one match. An
    // opening that chose a neighbour's line would leave a 2 and a 0.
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
            EXPECT_NEAR(
                gum.GetBottomPlane().DistanceToPoint(mesh.GetVertex(f.VtxId(k)).GetPos(), true),
                0.0, 1e-6);
    }
    // Without this the test would pass when no face carried the base style, because the loop would
    // have checked nothing.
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
    // The additional loop is the rim of the missing bottom: 14 teeth would give 15 loops.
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
    // Consistent orientation also holds for a mesh turned inside out. The sign of one face's
    // normal against the jaw's Z axis tells the two apart.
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
        // Both jaw-axis heights are measured from the coordinate origin, so they can be subtracted
        // from each other below.
        for (const mVTooth* t : teeth)
            for (const mVVertex& v : t->GetVertices())
                deepest = std::max(deepest, (v.GetPos() - mVPoint()) % z);
        // For a plane p % z + D = 0 with unit normal z, the height along z is -D. If the deepest
        // vertex is at 12, the level must be 15 normally and 13 with the thin base.
        const double level = -gum.GetBottomPlane().GetCoefD();
        EXPECT_NEAR(level - deepest, thin ? 1.0 : 3.0, 1e-9);
    }
}

TEST_F(VirtualGumSample, TeethAreSortedAlongTheArchAgainstTheJawY)
{
    std::vector<mVTooth*> teeth = JawTeeth(Model(), false);
    // The reversed input makes sure the order checked below comes from the command's own sorting
    // in at least one of the two possible directions.
    std::reverse(teeth.begin(), teeth.end());
    mVVirtualGumCommand gum(teeth);
    ASSERT_TRUE(gum.Execute());
    const std::vector<mVTooth*>& sorted = gum.GetSortedTeeth();
    ASSERT_EQ(sorted.size(), teeth.size());
    const mVVector y = gum.GetJawFrame().DirY();
    EXPECT_GE((sorted.front()->GetBaryCentre(false) - sorted.back()->GetBaryCentre(false)) % y,
              0.0);
    // Neighbours in the arch are neighbours in the quadrant numbering.
    for (size_t i = 0; i + 1 < sorted.size(); ++i)
    {
        // The tens digit of an FDI number is the quadrant and the units digit the position counted
        // from the midline. In the run 42, 41, 31, 32 the first and last pairs differ by 1, while
        // 41 and 31 change quadrant and must both end in 1.
        const int a = sorted[i]->GetFDI(), b = sorted[i + 1]->GetFDI();
        const bool sameQuadrant = a / 10 == b / 10;
        EXPECT_TRUE(sameQuadrant ? std::abs(a - b) == 1 : (a % 10 == 1 && b % 10 == 1))
            << a << " next to " << b;
    }
}

::testing::AssertionResult SameGum(const mVMesh& a, const mVMesh& b, const mVMatrix* motion,
                                   double tol)
{
    // Vertices are paired by index, so two gums only match when their vertices were created in the
    // same order. The motion, if given, is applied to a alone, with b taken as it stands. Of the
    // faces only the number is compared.
    if (a.GetVertexCount() != b.GetVertexCount() || a.GetFaceCount() != b.GetFaceCount())
        return ::testing::AssertionFailure()
               << a.GetVertexCount() << "/" << a.GetFaceCount() << " against " << b.GetVertexCount()
               << "/" << b.GetFaceCount();
    for (int v = 0; v < a.GetVertexCount(); ++v)
    {
        const mVPoint p = motion ? *motion * a.GetVertex(v).GetPos() : a.GetVertex(v).GetPos();
        if (p.DistanceToPoint(b.GetVertex(v).GetPos()) > tol)
            return ::testing::AssertionFailure()
                   << "vertex " << v << " is " << p.DistanceToPoint(b.GetVertex(v).GetPos())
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
    // Rotating by five needs at least five teeth. With fourteen, the list runs 8 down to 0, then
    // 13 down to 9, and the next line repeats tooth 3, so sorting and the removal of repeats are
    // both needed to get the plain result.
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
    // The repeat comes last with a shift of 50 along Z. If its matrix won over the first one, the
    // tooth would move and the comparison would fail. The matrix list has to grow along with the
    // tooth list, since too few matrices make Execute fail.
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

    const mVMatrix motion = test_common::SkewRigidMotion(mVVector(4.0, -7.5, 12.0));
    mVJaw* jaw = teeth.front()->GetParent();
    const mVFrame kept = jaw->GetFrame();
    // The command takes its axes from the jaw's frame and the tooth positions through the
    // matrices, so both have to receive the same motion. The frame is changed in the shared model
    // itself.
    jaw->GetFrame().Transform(motion);
    mVVirtualGumCommand moved(teeth, std::vector<mVMatrix>(teeth.size(), motion));
    const bool built = moved.Execute();
    // The frame is restored before the assertion, because a failing ASSERT_TRUE leaves the test at
    // once and would hand a moved jaw to the tests that follow.
    jaw->GetFrame() = kept;
    ASSERT_TRUE(built);
    // The tolerance is wider than the 1e-9 used for unmoved gums, since the moved coordinates are
    // rounded differently at every step.
    EXPECT_TRUE(SameGum(*plain.GetMesh(), *moved.GetMesh(), &motion, 1e-5));
}

TEST_F(VirtualGumSample, TwoTeethMakeOnePapillaAndTwoOpenings)
{
    const mVModel& model = Model();
    // The first pair meets across the midline in the upper jaw, the second lies within one lower
    // quadrant.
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
    // The repeated tooth shows that different teeth are what counts, not list entries: two entries
    // for one tooth still leave too few for a gum.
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
    // One matrix short is the smallest mismatch, and it must make the whole run fail instead of
    // leaving the last tooth unplaced.
    mVVirtualGumCommand gum(teeth,
                            std::vector<mVMatrix>(teeth.size() - 1, test_common::Identity()));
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
    // Runs before each test, so changed numbers or borders disappear along with the model.
    void SetUp() override { m_model = gum_test::SampleModel(); }
    std::unique_ptr<mVModel> m_model;
};

TEST_F(VirtualGumOwnCase, NumbersOutsideTheWeightTableStillBuild)
{
    mVTooth* a = m_model->GetTooth(11);
    mVTooth* b = m_model->GetTooth(21);
    // Position digits in FDI numbers run from 1 to 8, so 0 and 9 fall just below and just above
    // that range.
    a->SetFDI(10);
    b->SetFDI(19);
    mVVirtualGumCommand gum({a, b});
    ASSERT_TRUE(gum.Execute());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*gum.GetMesh()));
}

TEST_F(VirtualGumOwnCase, AToothWithoutBorderBuildsNothing)
{
    std::vector<mVTooth*> teeth = JawTeeth(*m_model, false);
    // An empty border leaves this tooth without a gum line. The command must then refuse the whole
    // row, not build a gum around the remaining teeth.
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
    // Only the first three diagonal entries change, which gives an even scaling about the origin.
    for (int i = 0; i < 3; ++i)
        scale[i][i] = 100.0;
    mVVirtualGumCommand gum(teeth, std::vector<mVMatrix>(teeth.size(), scale));
    EXPECT_FALSE(gum.Execute());
    EXPECT_EQ(gum.GetMesh(), nullptr);
}

// Starts a new high-water mark of this process's resident memory at its present size
// (Linux: 5 written to clear_refs).
bool ResetPeakResident()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // The write may sit in the stream's buffer, so a refusal by the kernel only shows in the
    // stream state after flushing.
    out.flush();
    return static_cast<bool>(out);
}

// A size line of /proc/self/status ("VmRSS", "VmHWM") in bytes; -1 when missing.
int64_t StatusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    int64_t kilobytes = 0;
    std::string unit;
    while (status >> name)
    {
        // The names in the file end in a colon, which the key does not include. A line "VmRSS:
        // 2048 kB" gives 2048 * 1024 = 2097152. If the number cannot be read, the stream fails,
        // the loop ends and -1 is returned.
        if (name == key + ":" && status >> kilobytes >> unit)
            return kilobytes * 1024;
        // Drops the rest of the line, so that the next word read is again the name at the start of
        // a line.
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// Two crowns a wide gap apart placed three thousand times larger: the rungs across the gap
// would hold tens of millions of points, as their count grows with the square of the scale.
// The vertex budget refuses them before any is built, so the failure costs next to nothing.
TEST(VirtualGumInput, AWidePapillaBeyondTheBudgetIsRefusedBeforeItIsBuilt)
{
    gum_test::ArchFixture arch({3.0});
    mVMatrix scale = test_common::Identity();
    for (int i = 0; i < 3; ++i)
        scale[i][i] = 3000.0;
    mVVirtualGumCommand gum(arch.Teeth(), std::vector<mVMatrix>(2, scale));
    // The peak is reset before the run, so memory used by earlier tests does not count. The growth
    // of VmHWM over the present VmRSS is then the cost of Execute, which must stay under 64 *
    // 1048576 bytes.
    ASSERT_TRUE(ResetPeakResident());
    const int64_t before = StatusBytes("VmRSS");
    ASSERT_GT(before, 0);
    EXPECT_FALSE(gum.Execute());
    EXPECT_EQ(gum.GetMesh(), nullptr);
    EXPECT_LT(StatusBytes("VmHWM") - before, int64_t{64} << 20);
}

TEST(VirtualGumInput, TeethWithoutEdgesGiveNoSpacingAndNoGum)
{
    // Gum lines but no faces: the mean edge length would be 0 / 0.
    mVJaw jaw;
    jaw.SetUpper(true);
    jaw.SetFrame(mVFrame(mVPoint(), mVVector(0, 1, 0), mVVector(-1, 0, 0)));
    mVTooth a, b;
    for (mVTooth* t : {&a, &b})
    {
        // Each border has twelve points at 30 degree steps on a circle of radius 4. The first
        // spans x from -4 to 4 and the second from 5 to 13, so the rings are valid neighbours 1
        // apart and only the faces are lacking.
        const double x = t == &a ? 0.0 : 9.0;
        std::vector<int32_t> border;
        for (int j = 0; j < 12; ++j)
            border.push_back(t->AddVertex(
                mVPoint(x + 4 * std::cos(j * M_PI / 6), 4 * std::sin(j * M_PI / 6), 0)));
        t->SetBorders(border);
        t->SetParent(&jaw);
    }
    mVVirtualGumCommand gum({&a, &b});
    EXPECT_FALSE(gum.Execute());
    EXPECT_EQ(gum.GetMesh(), nullptr);
}

// Procedural arches: every neighbour relation, and both ring directions.
struct ArchCase
{
    const char* name;
    // One gap per pair of neighbours, so n gaps make n + 1 teeth. relations holds the expected
    // result for the same pairs in the same order, and both lists must have equal length.
    std::vector<double> gaps;
    std::vector<int> relations;
    bool clockwise;
};

void PrintTo(const ArchCase& c, std::ostream* os)
{
    *os << c.name;
}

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
        // Each relation is stored twice, as the next one of tooth k and the previous one of tooth
        // k + 1, and the two records must agree.
        EXPECT_EQ(holes[k]->nextRelation, c.relations[k]) << "pair " << k;
        EXPECT_EQ(holes[k + 1]->prevRelation, c.relations[k]) << "pair " << k;
    }
    for (const mVFace& f : mesh.GetFaces())
    {
        if (f.GetFaceStyle() != kBaseStyle)
            continue;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(
                gum.GetBottomPlane().DistanceToPoint(mesh.GetVertex(f.VtxId(k)).GetPos(), true),
                0.0, 1e-6);
    }
}

TEST_P(VirtualGumArch, RefinedGumStaysValid)
{
    gum_test::ArchFixture arch(GetParam().gaps, GetParam().clockwise);
    mVVirtualGumCommand gum(arch.Teeth());
    // Refinement has to be enabled before Execute. It runs here on every arch of the table,
    // including those with joined neighbours and with clockwise rings.
    gum.EnableRefine(true);
    ASSERT_TRUE(gum.Execute());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*gum.GetMesh()));
    EXPECT_TRUE(OrientationConsistent(*gum.GetMesh()));
}

// How the gum's openings meet the gum lines: the opening vertices all told, those lying on a
// border point of a gum line, and the border points some opening vertex lies on.
struct OpeningsOnBorders
{
    size_t vertices = 0, onBorder = 0, bordersHit = 0;
};

OpeningsOnBorders MeetGumLines(const mVVirtualGumCommand& gum)
{
    std::vector<std::vector<int32_t>> loops;
    gum.GetMesh()->FindHoles(loops);
    OpeningsOnBorders result;
    // Holds pairs of gum line and border point index. A point met by several opening vertices
    // enters the set once, so its size counts different border points.
    std::set<std::pair<size_t, size_t>> hit;
    for (const std::vector<int32_t>& loop : loops)
        for (const int32_t v : loop)
        {
            ++result.vertices;
            const mVPoint& p = gum.GetMesh()->GetVertex(v).GetPos();
            // A vertex may coincide with points of two gum lines where neighbours share them. The
            // flag makes it count once in onBorder, while each of those points is still recorded
            // in the set.
            bool on = false;
            for (size_t h = 0; h < gum.GetGumLines().size(); ++h)
                for (size_t b = 0; b < gum.GetGumLines()[h]->border.size(); ++b)
                    if (p.DistanceToPoint(gum.GetGumLines()[h]->border[b]) < 1e-9)
                    {
                        on = true;
                        hit.insert({h, b});
                    }
            result.onBorder += on ? 1 : 0;
        }
    result.bordersHit = hit.size();
    return result;
}

// Three teeth apart from each other, 24 border points each: the refinement puts the openings
// exactly on the 72 border points, one vertex on each; the mesh before it only meets some.
TEST(VirtualGumRefine, PutsTheOpeningsOnTheBorderPoints)
{
    gum_test::ArchFixture arch({3.0, 3.0});
    mVVirtualGumCommand plain(arch.Teeth());
    ASSERT_TRUE(plain.Execute());
    const OpeningsOnBorders before = MeetGumLines(plain);
    // Confirms that the plain mesh misses some border points; otherwise the equalities below would
    // say nothing about refinement.
    EXPECT_LT(before.onBorder, before.vertices);

    mVVirtualGumCommand refined(arch.Teeth());
    refined.EnableRefine(true);
    ASSERT_TRUE(refined.Execute());
    const OpeningsOnBorders after = MeetGumLines(refined);
    EXPECT_EQ(after.vertices, 3u * gum_test::ArchFixture::RingPoints);
    EXPECT_EQ(after.onBorder, after.vertices);
    EXPECT_EQ(after.bordersHit, 3u * gum_test::ArchFixture::RingPoints);
}

// A gap of -0.3 is expected to give relation 2, a gap of 1.0 relation 3 and a gap of 3.0 relation
// 4. Mixed places all three kinds in one arch, and ClockwiseRings repeats them with the ring
// direction reversed.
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
    // Counts the ring points from joint[3] forward to joint[0], both included, across the wrap.
    // With na = 24, joint[3] = 22 and joint[0] = 1 this is (1 - 22 + 24) % 24 + 1 = 4, for points
    // 22, 23, 0 and 1. For the second ring the range runs from joint[1] to joint[2].
    const int lengthA = (a.joint[0] - a.joint[3] + na) % na + 1;
    const int lengthB = (b.joint[2] - b.joint[1] + nb) % nb + 1;
    ASSERT_EQ(lengthA, lengthB);
    ASSERT_GE(lengthA, 2);
    for (int i = 0; i < lengthA; ++i)
    {
        // Two rings that turn the same way pass their common stretch in opposite directions. So a
        // is walked forward from joint[3] while b is walked backward from joint[2]. Adding nb
        // keeps the index from going negative: with nb = 24 and joint[2] = 1, step 3 reads point
        // 22.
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
    // The contact indices stay usable on the rings even though the joint indices are -1.
    EXPECT_GT((a.ring[static_cast<size_t>(a.nextContact)] - a.centroid) % across, 0.0);
    EXPECT_LT((b.ring[static_cast<size_t>(b.prevContact)] - b.centroid) % across, 0.0);
}
// --- stitching, smoothing and snapping on small meshes ---

struct StitchCase
{
    const char* name;
    std::vector<int> a, b;
    std::vector<std::array<int, 3>> faces;
};

void PrintTo(const StitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class StitchGapTable : public ::testing::TestWithParam<StitchCase>
{
};

TEST_P(StitchGapTable, AddsTheExpectedTriangles)
{
    const StitchCase& c = GetParam();
    mVMesh mesh;
    // Ids 0 to 2 form a row at y 0 and ids 3 to 5 a row at y 1, as i / 3 is an integer division.
    for (int i = 0; i < 6; ++i)
        mesh.AddVertex(mVPoint(i % 3, i / 3, 0.0));
    mVVirtualGumCommand::StitchGap(&mesh, c.a, c.b, false);
    ASSERT_EQ(mesh.GetFaceCount(), static_cast<int>(c.faces.size()));
    // Corners are compared position by position, so a triangle that merely starts at a different
    // corner fails as well.
    for (size_t f = 0; f < c.faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh.GetFace(static_cast<int>(f)).VtxId(k),
                      c.faces[f][static_cast<size_t>(k)])
                << f;
    EXPECT_TRUE(test_common::MeshInvariantsHold(mesh));
}

// Chains of m and n vertices take m + n - 2 triangles: 2 + 2 gives 2, and 1 + 3 gives 2. A vertex
// shared at one end removes one, because the triangle there would use it twice, so 2 + 3 and 3 + 2
// also give 2. An empty chain adds none.
INSTANTIATE_TEST_SUITE_P(
    Chains, StitchGapTable,
    ::testing::Values(StitchCase{"TwoByTwo", {0, 1}, {2, 3}, {{0, 2, 1}, {2, 3, 1}}},
                      StitchCase{"FanFromOneVertex", {0}, {1, 2, 3}, {{1, 2, 0}, {2, 3, 0}}},
                      StitchCase{"SharedFirstVertex", {0, 1}, {0, 2, 3}, {{0, 1, 2}, {2, 3, 1}}},
                      StitchCase{"SharedLastVertex", {0, 1, 4}, {2, 4}, {{1, 2, 4}, {0, 2, 1}}},
                      StitchCase{"EmptyChain", {}, {1, 2}, {}}),
    [](const ::testing::TestParamInfo<StitchCase>& info) { return std::string(info.param.name); });

TEST(StitchGap, LongChainsAreSplitAndFullyJoined)
{
    // Two parallel rows of five: eight triangles, one strip, each edge used at most twice.
    mVMesh mesh;
    std::vector<int> a, b;
    for (int i = 0; i < 5; ++i)
    {
        a.push_back(mesh.AddVertex(mVPoint(i, 0, 0)));
        b.push_back(mesh.AddVertex(mVPoint(i, 1, 0)));
    }
    for (const bool split : {false, true})
    {
        // Each pass works on its own copy of the faceless mesh, so the count of 5 + 5 - 2 = 8 is
        // not raised by the pass before it.
        mVMesh copy(mesh);
        mVVirtualGumCommand::StitchGap(&copy, a, b, split);
        EXPECT_EQ(copy.GetFaceCount(), 8);
        EXPECT_TRUE(test_common::MeshInvariantsHold(copy));
    }
}

TEST(SmoothLineOpen, ChangesNothingWithoutRoomOrPasses)
{
    const std::vector<mVPoint> line = {mVPoint(0, 0, 0), mVPoint(1, 3, 0), mVPoint(2, 0, 0)};
    std::vector<mVPoint> p = line;
    // These three calls must each do nothing: the range from 1 to 1 has no inner point, the second
    // call asks for zero passes, and the third ends at index 7 of a line with three points.
    mVVirtualGumCommand::SmoothLineOpen(p, 1, 1, 5, 0.5);
    mVVirtualGumCommand::SmoothLineOpen(p, 0, 2, 0, 0.5);
    mVVirtualGumCommand::SmoothLineOpen(p, 0, 7, 5, 0.5);
    EXPECT_EQ(p, line);
    // One pass of weight 0.5 moves the middle point halfway to the mean of its neighbours. That
    // mean has y 0, so y goes from 3 to 1.5, while both ends stay.
    mVVirtualGumCommand::SmoothLineOpen(p, 0, 2, 1, 0.5);
    EXPECT_EQ(p[0], line[0]);
    EXPECT_EQ(p[2], line[2]);
    EXPECT_NEAR(p[1][1], 1.5, 1e-12);
}

TEST(SmoothMesh, LoopVerticesNeverMove)
{
    std::unique_ptr<mVMesh> grid = test_common::MakeGrid(6, 6);
    for (int v = 0; v < grid->GetVertexCount(); ++v)
        if (!grid->IsBoundaryVertex(v))
            grid->SetVertex(v, grid->GetVertex(v).GetPos() + mVVector(0, 0, (v % 3) * 0.5));
    std::vector<std::vector<int32_t>> holes;
    grid->FindHoles(holes);
    const std::vector<std::vector<int>> loops(holes.begin(), holes.end());
    ASSERT_EQ(loops.size(), 1u);
    const mVMesh before(*grid);

    // The only loop excluded: no seeds, nothing moves.
    mVVirtualGumCommand::SmoothMesh(grid.get(), loops, 0);
    for (int v = 0; v < grid->GetVertexCount(); ++v)
        EXPECT_EQ(grid->GetVertex(v).GetPos(), before.GetVertex(v).GetPos());

    // No loop has the index -1, so none is excluded and the vertices near the border get smoothed.
    mVVirtualGumCommand::SmoothMesh(grid.get(), loops, -1);
    int moved = 0;
    for (int v = 0; v < grid->GetVertexCount(); ++v)
    {
        const bool onLoop = std::find(loops[0].begin(), loops[0].end(), v) != loops[0].end();
        const bool same = grid->GetVertex(v).GetPos() == before.GetVertex(v).GetPos();
        if (onLoop)
        {
            EXPECT_TRUE(same) << v;
        }
        moved += same ? 0 : 1;
    }
    // At least one vertex has to move, or the check on loop vertices would also pass for a routine
    // that does nothing.
    EXPECT_GT(moved, 0);
}

TEST(SmoothMesh, FixedVerticesStayAndOthersMoveToTheirNeighbours)
{
    std::unique_ptr<mVMesh> grid = test_common::MakeGrid(2, 2);
    // A grid of 2 by 2 cells has nine vertices, numbered row by row, so 4 is the only one off the
    // border.
    grid->SetVertex(4, mVPoint(1, 1, 3)); // the centre
    std::set<int> fixed;
    for (int v = 0; v < grid->GetVertexCount(); ++v)
        if (v != 4)
            fixed.insert(v);
    // With weight 1.0 a single pass puts the free vertex right at the mean of its neighbours. They
    // all lie at z 0, so its height drops from 3 to 0.
    mVVirtualGumCommand::SmoothMesh(grid.get(), fixed, 1.0, 1);
    EXPECT_NEAR(grid->GetVertex(4).GetPos()[2], 0.0, 1e-12);
    EXPECT_EQ(grid->GetVertex(0).GetPos(), mVPoint(0, 0, 0));
}

// The fields up to side are inputs for one row of a shape; type and parameter are the expected
// answers.
struct ShapeCase
{
    const char* name;
    bool contact;
    int k;
    bool joined;
    GUM_SIDE side;
    GUM_SHAPE_TYPE type;
    double parameter;
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShapeInfoTable : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(ShapeInfoTable, ChoosesTypeAndBlend)
{
    const ShapeCase& c = GetParam();
    // Neither start value is expected in any case of the table, so a match proves that the call
    // wrote both outputs.
    GUM_SHAPE_TYPE type = GUM_SHAPE_END_1;
    double parameter = -1.0;
    mVVirtualGumCommand::GetShapeInfo(c.contact, c.k, c.joined, c.side, 3, 0.5, 0.25, type,
                                      parameter);
    EXPECT_EQ(type, c.type);
    EXPECT_DOUBLE_EQ(parameter, c.parameter);
}

// With contact, rows up to 3 are papilla rows with blend k * 0.5, so row 3 gives 1.5. Later rows
// are side rows with (k - 3) * 0.25, so row 5 gives 0.5. Without contact, row 3 already counts as
// a side row with blend 0. Joined selects the near types over the wide ones, but has no effect on
// the end types.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShapeInfoTable,
    ::testing::Values(
        ShapeCase{"PapillaJoinedSide2", true, 2, true, GUM_SIDE_2, GUM_SHAPE_PAPILLA_NEAR_2, 1.0},
        ShapeCase{"PapillaLastRow", true, 3, false, GUM_SIDE_1, GUM_SHAPE_PAPILLA_WIDE_1, 1.5},
        ShapeCase{"SideWide", true, 5, false, GUM_SIDE_1, GUM_SHAPE_SIDE_WIDE_1, 0.5},
        ShapeCase{"SideJoined", true, 4, true, GUM_SIDE_2, GUM_SHAPE_SIDE_NEAR_2, 0.25},
        ShapeCase{"EndHead", false, 1, false, GUM_SIDE_2, GUM_SHAPE_END_2, 0.5},
        ShapeCase{"EndSide", false, 3, true, GUM_SIDE_1, GUM_SHAPE_END_SIDE_1, 0.0}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// A command executed on a small arch, for the members that need its mesh and spacing.
class ExecutedGum : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_gum = std::make_unique<mVVirtualGumCommand>(m_arch.Teeth());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the mesh
        // without checking it again.
        ASSERT_TRUE(m_gum->Execute());
    }
    // Declared before m_gum and therefore destroyed after it, because the command was given
    // pointers to this arch's teeth. The two gaps make three crowns, none of them joined.
    gum_test::ArchFixture m_arch{{3.0, 1.0}};
    std::unique_ptr<mVVirtualGumCommand> m_gum;
};

TEST_F(ExecutedGum, SampleDensityCountsSpacingsOfTheMeanEdge)
{
    const double e = m_gum->GetMeanEdgeLength();
    ASSERT_GT(e, 0.0);
    // The spacing is 3 mean edges. A line of one edge covers a third of a spacing and still gets
    // the minimum of 2 points, as does a single point. A line of 30.5 edges covers 10.17 spacings
    // and gets 11.
    EXPECT_EQ(m_gum->CalcSampleDensity({mVPoint(), mVPoint(e, 0, 0)}, 3.0), 2);
    EXPECT_EQ(m_gum->CalcSampleDensity({mVPoint(), mVPoint(30.5 * e, 0, 0)}, 3.0), 11);
    EXPECT_EQ(m_gum->CalcSampleDensity({mVPoint()}, 3.0), 2);
}

// The half borders of the arch 21, 22, 23: beside each crown's projected centroid, across the
// arch, 1.2 times its reach to the side midpoint, on side 2 times the weight of the tooth's
// position (3 for a central incisor, 2/7 less per position); the caps lie 1.05 contact reaches
// beyond the end crowns. Only the middle point is smoothed (3 passes of 0.2 on side 1, 5 of 0.5
// on side 2).
TEST_F(ExecutedGum, HalfBordersLieBesideTheCrownsByPosition)
{
    const auto& holes = m_gum->GetGumLines();
    ASSERT_EQ(holes.size(), 3u);
    const mVPlane& bottom = m_gum->GetBottomPlane();
    const auto centre = [&bottom](const ToothHole& h) { return bottom.ProjectPoint(h.centroid); };
    // Measured within the bottom plane, between the projections of the ring point and the
    // centroid, so height differences along the plane's normal do not count.
    const auto reach = [&](const ToothHole& h, int index)
    { return bottom.ProjectPoint(h.ring[static_cast<size_t>(index)]).DistanceToPoint(centre(h)); };
    const auto towards = [&](const ToothHole& h, int index)
    {
        mVVector d = bottom.ProjectVector(h.ring[static_cast<size_t>(index)] - h.centroid);
        d.Normalize();
        return d;
    };
    const double weights[3] = {3.0, 3.0 - 2.0 / 7.0, 3.0 - 4.0 / 7.0};
    for (const bool second : {false, true})
    {
        // Side 1 uses the side 2 direction reversed, not the direction to its own midpoint. Only
        // the length comes from the side in question.
        const auto across = [&](const ToothHole& h)
        { return second ? towards(h, h.side2) : towards(h, h.side2) * -1.0; };
        const auto sideReach = [&](const ToothHole& h)
        { return reach(h, second ? h.side2 : h.side1); };
        const ToothHole& a = *holes.front();
        const ToothHole& z = *holes.back();
        std::vector<mVPoint> expected;
        // The expected line has five points: a cap, the three crowns and another cap. The caps use
        // the plain factor 1.2 on both sides, without the position weight.
        expected.push_back(centre(a) +
                           towards(a, a.prevContact) * (reach(a, a.prevContact) * 1.05) +
                           across(a) * (sideReach(a) * 1.2));
        for (size_t i = 0; i < 3; ++i)
            expected.push_back(centre(*holes[i]) +
                               across(*holes[i]) *
                                   (sideReach(*holes[i]) * 1.2 * (second ? weights[i] : 1.0)));
        expected.push_back(centre(z) +
                           towards(z, z.nextContact) * (reach(z, z.nextContact) * 1.05) +
                           across(z) * (sideReach(z) * 1.2));
        // Indices 1 and 3 are the fixed ends of the smoothed range, so the caps and the outer
        // crowns keep their places. The command's own smoothing is used here, which means this
        // test depends on SmoothLineOpen being right.
        mVVirtualGumCommand::SmoothLineOpen(expected, 1, 3, second ? 5 : 3, second ? 0.5 : 0.2);

        std::vector<mVPoint> border;
        m_gum->SampleHalfGumBorder(second, border);
        ASSERT_EQ(border.size(), expected.size());
        for (size_t k = 0; k < border.size(); ++k)
            EXPECT_LT(border[k].DistanceToPoint(expected[k]), 1e-9) << second << " " << k;
    }
}

// The flank rows of the middle crown's contact quarter start at the papilla's border
// vertices with six new points, then seven; their feet, projected, lie on one straight line.
// The first crown's free end quarters reach 4 mean edges out at the free end, growing on
// side 1 evenly towards 8 up to the span end and staying at 4 on side 2, 8 and 4 beyond it;
// the last row drops by the foot shift (1.0 on side 1, 0.5 on side 2) below the slope's end.
TEST_F(ExecutedGum, FlankRowsKeepTheirReachesAndFeet)
{
    const double e = m_gum->GetMeanEdgeLength();
    const mVPlane& bottom = m_gum->GetBottomPlane();
    const ToothHole& middle = *m_gum->GetGumLines()[1];
    std::vector<std::vector<mVPoint>> contact;
    ASSERT_TRUE(m_gum->CreateFlankShapeMiddle(1, TEETH_SIDE_NEXT_1, contact));
    // Each papilla border vertex starts one row, so this count is also the index of the first row
    // with seven points.
    const size_t papilla = middle.quarters[TEETH_SIDE_NEXT_1].meshIds.size();
    ASSERT_GT(papilla, 0u);
    ASSERT_GT(contact.size(), papilla + 1);
    for (size_t k = 0; k < contact.size(); ++k)
        EXPECT_EQ(contact[k].size(), k < papilla ? 6u : 7u) << k;
    // The line runs from the foot of the first row to the foot of the last. Both are projected, so
    // the feet may differ in height.
    const mVPoint first = bottom.ProjectPoint(contact.front().back());
    mVVector line = bottom.ProjectPoint(contact.back().back()) - first;
    line.Normalize();
    for (const std::vector<mVPoint>& row : contact)
    {
        const mVVector off = bottom.ProjectPoint(row.back()) - first;
        // Subtracting the part of off that runs along the line leaves the perpendicular part,
        // whose length is the foot's distance from the line.
        EXPECT_LT((off - line * off.Dot(line)).Magnitude(), 1e-9);
    }

    const ToothHole& end = *m_gum->GetGumLines()[0];
    // Adds the two side points and halves the sum, which gives the middle of the crown's ring from
    // which the outward directions are taken.
    mVPoint mid = end.ring[static_cast<size_t>(end.side1)];
    mid += end.ring[static_cast<size_t>(end.side2)];
    mid = mid * 0.5;
    struct Quarter
    {
        TEETH_SIDE q;
        double endReach, shift;
    };
    for (const Quarter& quarter :
         {Quarter{TEETH_SIDE_PREV_1, 8.0, 1.0}, Quarter{TEETH_SIDE_PREV_2, 4.0, 0.5}})
    {
        std::vector<std::vector<mVPoint>> rows;
        ASSERT_TRUE(m_gum->CreateFlankShapeEnd(0, quarter.q, rows));
        std::vector<double> reaches, drops;
        for (const std::vector<mVPoint>& row : rows)
        {
            ASSERT_EQ(row.size(), 7u);
            // Outward is taken separately for each row, from the middle through the row's first
            // point. Dividing by e turns the reach into a number of mean edges.
            mVVector out = row.front() - mid;
            out.Normalize();
            reaches.push_back((row.back() - row.front()).Dot(out) / e);
            drops.push_back((row.back() - row.front()).Dot(end.axis));
        }
        // Rows before the span end reach LinSpace(4, end reach, m1 + 1) along a profile that
        // blends from the wide bulge (ending at 2) to the step (ending at 1); the rest the end
        // reach, ending at 1.
        const BorderPiece& piece = end.quarters[quarter.q];
        // The extra 1 includes the point at spanEnd itself.
        const std::vector<mVPoint> toSpan(piece.points.begin(),
                                          piece.points.begin() + piece.spanEnd + 1);
        const int m1 = m_gum->CalcSampleDensity(toSpan, 3.0);
        ASSERT_GT(static_cast<int>(rows.size()), m1);
        for (size_t k = 0; k < reaches.size(); ++k)
        {
            const int row = static_cast<int>(k);
            // With an end reach of 8 and m1 = 5, row 0 gives 4 * 2 = 8, row 2 gives 5.6 * 1.5 =
            // 8.4 and row 3 gives 6.4 * 1.25 = 8. From row 4 on the value is 8. With an end reach
            // of 4 the first factor stays at 4, so only the profile's end changes.
            const double expected = row < m1 - 1 ? (4.0 + (quarter.endReach - 4.0) * row / m1) *
                                                       (2.0 - row / (m1 - 1.0))
                                                 : quarter.endReach;
            EXPECT_NEAR(reaches[k], expected, 1e-9) << quarter.q << " " << k;
        }
        // The last row is a pure slope row: its end lies 2 mean edges and the shift below.
        EXPECT_NEAR(drops.back(), -2.0 * e - quarter.shift, 1e-9) << quarter.q;
    }
}

TEST_F(ExecutedGum, FlankProfilesHaveSevenPointsAndPairedTypesAgree)
{
    std::vector<mVPoint> a, b;
    const mVVector out(2, 0, 0), up(0, 0, -1);
    m_gum->CreateFlankShape(mVPoint(), GUM_SHAPE_PAPILLA_NEAR_1, 0.4, out, up, a);
    m_gum->CreateFlankShape(mVPoint(), GUM_SHAPE_PAPILLA_WIDE_2, 0.4, out, up, b);
    ASSERT_EQ(a.size(), 7u);
    // Near on side 1 and wide on side 2 must give the same seven points for equal inputs.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.front(), mVPoint());
    // The blend of 0.4 mixes an end height of 0 with one of -1 mean edge, giving -0.4 edges along
    // up. Since up points to -Z here, the last point lies 0.4 edges towards +Z.
    EXPECT_EQ(a.back(),
              mVPoint(2, 0, 0) + up * (0.6 * 0.0 + 0.4 * -1.0 * m_gum->GetMeanEdgeLength()));
}

TEST_F(ExecutedGum, SnapBorderRaisesRepeatedMatches)
{
    mVMesh& mesh = *m_gum->GetMesh();
    const mVFace& face = mesh.GetFace(0);
    const std::vector<int> run = {face.VtxId(0), face.VtxId(1), face.VtxId(2)};
    const mVPoint centre = mesh.GetVertex(run[0]).GetPos();
    // The later targets are 500 and 600 away, so all three corners of the face are nearest to
    // target 0. The repeated matches have to be raised to 1 and 2 so that each vertex gets its own
    // target. With as many targets as vertices, no vertex is added.
    const std::vector<mVPoint> targets = {centre, centre + mVVector(500, 0, 0),
                                          centre + mVVector(600, 0, 0)};
    const int vertices = mesh.GetVertexCount();
    m_gum->SnapBorder(run, targets, false);
    EXPECT_EQ(mesh.GetVertexCount(), vertices);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mesh.GetVertex(run[static_cast<size_t>(i)]).GetPos(),
                  targets[static_cast<size_t>(i)]);
    EXPECT_TRUE(test_common::MeshInvariantsHold(mesh));
}

TEST_F(ExecutedGum, OpenSnapKeepsItsEndsAndFillsOnlyBetween)
{
    mVMesh& mesh = *m_gum->GetMesh();
    const mVFace& face = mesh.GetFace(0);
    const std::vector<int> run = {face.VtxId(0), face.VtxId(1), face.VtxId(2)};
    const mVPoint first = mesh.GetVertex(run[0]).GetPos();
    const mVPoint last = mesh.GetVertex(run[2]).GetPos();
    std::vector<mVPoint> targets;
    for (int i = 0; i < 5; ++i)
        targets.push_back(first + mVVector(0.01 * i, 0, 0));
    const int vertices = mesh.GetVertexCount();
    m_gum->SnapBorder(run, targets, true);
    EXPECT_EQ(mesh.GetVertex(run[0]).GetPos(), first);
    // In an open run the end vertices keep their own positions instead of taking their targets.
    // The last one stays where it is although its target lies only 0.04 from the first vertex.
    EXPECT_EQ(mesh.GetVertex(run[2]).GetPos(), last);
    // Matches 0, one of 1..3, and 4: the two other inner targets become vertices; none is
    // added for the pair from the last vertex back to the first.
    EXPECT_EQ(mesh.GetVertexCount(), vertices + 2);
    EXPECT_TRUE(test_common::MeshInvariantsHold(mesh));
}

TEST_F(ExecutedGum, SnapBorderRefusesRunsLongerThanTheTargets)
{
    mVMesh& mesh = *m_gum->GetMesh();
    const mVMesh before(mesh);
    // Three vertices cannot each find their own target among two. The second call asks for an open
    // run with a single vertex, which has no two separate ends. Both must leave the mesh as it is.
    m_gum->SnapBorder({0, 1, 2}, {mVPoint(), mVPoint(1, 1, 1)}, false);
    m_gum->SnapBorder({0}, {mVPoint()}, true);
    EXPECT_EQ(mesh.GetVertexCount(), before.GetVertexCount());
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        EXPECT_EQ(mesh.GetVertex(v).GetPos(), before.GetVertex(v).GetPos());
}

TEST_F(ExecutedGum, APairingHintOnNoLoopIsRefused)
{
    std::vector<std::vector<int>> ids, indices;
    // With no loops to search, the function must return false and leave both output lists empty.
    EXPECT_FALSE(m_gum->CollectPairSegments(m_gum->GetGumLines()[1].get(), {}, ids, indices));
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(indices.empty());
}

TEST_F(ExecutedGum, AToothWithoutJoinedNeighboursPairsItsWholeOpening)
{
    std::vector<std::vector<int32_t>> holes;
    m_gum->GetMesh()->FindHoles(holes);
    const std::vector<std::vector<int>> loops(holes.begin(), holes.end());
    // This is the middle crown, whose gaps of 3.0 and 1.0 both leave it unjoined. Its opening
    // therefore belongs to it alone and is not divided into segments.
    const ToothHole* record = m_gum->GetGumLines()[1].get();
    std::vector<std::vector<int>> ids, indices;
    ASSERT_TRUE(m_gum->CollectPairSegments(record, loops, ids, indices));
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(indices.size(), 1u);
    EXPECT_EQ(indices[0].size(), record->border.size());
    // The border points must be listed once each, in their own order from 0.
    for (size_t i = 0; i < indices[0].size(); ++i)
        EXPECT_EQ(indices[0][i], static_cast<int>(i));
    // Looks up the loop that contains the first paired vertex; equal length then shows that the
    // segment covers the complete opening.
    const auto loop = std::find_if(loops.begin(), loops.end(),
                                   [&](const std::vector<int>& l)
                                   { return std::find(l.begin(), l.end(), ids[0][0]) != l.end(); });
    ASSERT_NE(loop, loops.end());
    EXPECT_EQ(ids[0].size(), loop->size());
}
} // namespace
