/*
 * Tests the mesh boolean both as a whole and stage by stage. The whole-command tests build a
 * target and a tool, run the command, which writes its result into the target, and compare that
 * with a CGAL volume or with a snapshot taken beforehand. The stage tests feed hand-made input to
 * single steps through an access struct. The steps depend on each other in order: segments are
 * chained into polylines, polylines give the point index, and the face cut needs all three.
 */
#include "core/mesh/mVBooleanCommand.h"

#include "../../common/MeshBuilders.h"
#include "../../common/MeshInvariants.h"
#include "../../common/ParamNames.h"
#include "BooleanOracle.h"
#include "CgalOracle.h"
#include "common/MeshVolume.h"
#include "core/mesh/mVOBBTree.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "math/mVFrame.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Forwards to single stages of the command, so that a test can feed one of them without running
// Execute.
struct mVBooleanCommandPrivateAccess
{
    using Polyline = mVBooleanCommand::Polyline;
    static void Sep(const mVBooleanCommand& c, const std::vector<FaceFaceIntersection_s>& cuts,
                    std::vector<Polyline>& out)
    {
        c.SepIntersectLine(cuts, out);
    }
    // False when a polyline does not come back to its starting point.
    static bool Index(const mVBooleanCommand& c, const std::vector<Polyline>& lines,
                      std::vector<mVPoint>& points, std::vector<int32_t>& index)
    {
        return c.BuildPointIndex(lines, points, index);
    }
    // Cuts the target alone along its intersection with the tool and applies the cut.
    static bool CutTarget(const mVBooleanCommand& c, mVMesh& target, const mVMesh& toolMesh)
    {
        // The tree takes a non-const mesh, hence the cast for the tool; only the target goes on to
        // the cutting calls.
        mVOBBTree a(&target), b(const_cast<mVMesh*>(&toolMesh));
        std::vector<FaceFaceIntersection_s> cuts;
        a.Intersect(&b, cuts);
        std::vector<Polyline> lines;
        c.SepIntersectLine(cuts, lines);
        std::vector<mVPoint> points;
        std::vector<int32_t> index;
        mVBooleanCommand::MeshCut cut;
        // The order of the two calls matters: BuildPointIndex fills the points and index that
        // CutMesh reads. If either fails, ApplyCut is not reached.
        if (!c.BuildPointIndex(lines, points, index) ||
            !c.CutMesh(&target, true, cuts, lines, points, index, cut))
            return false;
        // ApplyCut needs somewhere to put the seam; a cut of one mesh alone has no use for it
        // afterwards.
        std::map<int32_t, mVPoint> seam;
        return mVBooleanCommand::ApplyCut(target, cut, seam);
    }
    static std::map<int32_t, int32_t> Weld(const mVBooleanCommand& c,
                                           const std::map<int32_t, mVPoint>& tool,
                                           const std::map<int32_t, mVPoint>& target)
    {
        return c.WeldMap(tool, target);
    }
    static bool IsLost(const mVBooleanCommand& c, const std::vector<std::vector<int32_t>>& blocks)
    {
        return c.IsToolMeshLose(blocks);
    }
};

namespace
{
using Access = mVBooleanCommandPrivateAccess;

// A box of the given half size at c, turned by angle about a tilted axis so that none of its
// faces is parallel to an axis-aligned box's.
std::unique_ptr<mVMesh> TurnedBox(const mVPoint& c, const mVVector& half, double angle)
{
    // At angle 0 x stays (1, 0, 0) while z leans to (0, -0.1, 1) before normalising, so the box is
    // still tilted about the x axis. Two boxes with the same angle have parallel faces, which the
    // contact cases below depend on.
    mVVector x(std::cos(angle), std::sin(angle), 0.0);
    mVVector z(0.1 * std::sin(angle), -0.1 * std::cos(angle), 1.0);
    z.Normalize();
    mVVector y = z * x;
    y.Normalize();
    x = y * z;
    const mVFrame frame(c, x, y);
    const double extents[3] = {2.0 * half[0], 2.0 * half[1], 2.0 * half[2]};
    auto mesh = mVMesh::CreateBoxMesh(frame, extents);
    mesh->CalculateFaceNormal();
    mesh->CalculateBox();
    return mesh;
}

std::unique_ptr<mVMesh> TurnedBox(const mVPoint& c, double half, double angle)
{
    return TurnedBox(c, mVVector(half, half, half), angle);
}

// A copy of a mesh's coordinates and indices. Equality is exact, so a coordinate off by one
// rounding step or a changed face order counts as a difference.
struct Snapshot
{
    std::vector<double> coords;
    std::vector<int32_t> ids;
    explicit Snapshot(const mVMesh& m) { m.GetGeometry(coords, ids); }
    bool operator==(const Snapshot& o) const { return coords == o.coords && ids == o.ids; }
};

// Holds functions that build the meshes, not the meshes. A run changes its target, so each
// operation needs a new one, and test parameters must be copyable, which a unique_ptr is not.
struct Pair
{
    const char* name;
    std::function<std::unique_ptr<mVMesh>()> target;
    std::function<std::unique_ptr<mVMesh>()> tool;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Pair& c, std::ostream* os)
{
    *os << c.name;
}

// One pair with one operation; the joined name, such as CubeCubeUnion, identifies the test.
struct OracleCase
{
    Pair pair;
    BooleanOperation operation;
    std::string name;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const OracleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Any value other than union and subtract is named Intersect.
const char* OpName(BooleanOperation op)
{
    return op == BooleanUnion ? "Union" : op == BooleanSubtract ? "Subtract" : "Intersect";
}

// Six pairs with three operations each, less the one skipped below, make 17 cases. Exact contacts
// such as shared planes are left to DegenerateCases.
std::vector<OracleCase> OracleCases()
{
    const std::vector<Pair> pairs = {
        {"CubeCube",
         [] {
             return TurnedBox({0, 0, 0}, 1.0, 0.0);
         },
         [] {
             return TurnedBox({0.9, 0.43, 0.37}, 0.7, 0.3);
         }},
        {"SphereSphere",
         [] {
             return test_common::MakeSphere(1.0, {0, 0, 0}, 3);
         },
         [] {
             return test_common::MakeSphere(0.8, {0.9, 0.13, 0.07}, 3);
         }},
        {"SmallTargetMostlyInsideTool",
         [] {
             // Along x the target reaches from 0.55 to 1.15, so only a small cap sticks out of the
             // unit sphere.
             return test_common::MakeSphere(0.3, {0.85, 0.011, 0.007}, 3);
         },
         [] {
             return test_common::MakeSphere(1.0, {0, 0, 0}, 4);
         }},
        {"ToolSunkIntoTargetButACap",
         [] {
             return test_common::MakeSphere(1.0, {0, 0, 0}, 4);
         },
         [] {
             return test_common::MakeSphere(0.3, {0.87, 0.013, 0.009}, 3);
         }},
        // The target's part inside the tool is a few triangles of one box face: small as it
        // is, it is told apart from the rest and goes, or the result would be left open.
        {"CoarseBoxPokedByBox",
         [] {
             return TurnedBox({0, 0, 0}, 1.0, 0.0);
         },
         [] {
             return TurnedBox({1.0, 0.013, 0.009}, 0.3, 0.4);
         }},
        {"SlabThroughSphere",
         [] {
             return test_common::MakeSphere(1.0, {0, 0, 0}, 3);
         },
         [] {
             // The half sizes of 1.5 exceed the sphere's radius, so the slab's narrow sides stay
             // outside. Only the two broad faces cut the sphere, which gives two separate closed
             // loops.
             return TurnedBox({0.013, 0.021, 0.05}, {1.5, 1.5, 0.2}, 0.2);
         }},
    };
    std::vector<OracleCase> cases;
    for (const Pair& p : pairs)
        for (BooleanOperation op : {BooleanUnion, BooleanSubtract, BooleanIntersect})
        {
            // A slab subtracted from a sphere leaves two parts; the final pass keeps one.
            if (std::string(p.name) == "SlabThroughSphere" && op == BooleanSubtract)
                continue;
            cases.push_back({p, op, std::string(p.name) + OpName(op)});
        }
    return cases;
}

class BooleanAgainstCgal : public ::testing::TestWithParam<OracleCase>
{
};

TEST_P(BooleanAgainstCgal, VolumeClosednessAndOrientationMatchCorefinement)
{
    const OracleCase& c = GetParam();
    auto target = c.pair.target();
    auto tool = c.pair.tool();
    double expected = 0.0;
    // The oracle has to run first, while the target still holds its input shape. The operation is
    // passed as a plain int, so the enum values must match the oracle's 0, 1 and 2.
    ASSERT_TRUE(CgalBooleanVolume(*target, *tool, c.operation, expected));
    {
        // The inner scope destroys the command before the checks, so the registry is examined
        // after its destructor has run.
        mVBooleanCommand command(target.get(), tool.get());
        command.SetBooleanType(c.operation);
        ASSERT_TRUE(command.Execute());
    }
    EXPECT_TRUE(test_common::MeshInvariantsHold(*target));
    // After a success the tool only has to be a valid mesh; it is not compared with its earlier
    // state.
    EXPECT_TRUE(test_common::MeshInvariantsHold(*tool));
    EXPECT_TRUE(target->IsClosure());
    EXPECT_TRUE(CgalIsClosedOutward(*target));
    EXPECT_NEAR(test_common::MeshVolume(*target), expected, 1e-9 * std::fabs(expected));
    EXPECT_FALSE(mVOBBTreeMgr::IsRegistered(target.get()));
    EXPECT_FALSE(mVOBBTreeMgr::IsRegistered(tool.get()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, BooleanAgainstCgal, ::testing::ValuesIn(OracleCases()),
                         [](const ::testing::TestParamInfo<OracleCase>& info)
                         { return info.param.name; });

// Degenerate contacts: each gives a closed result or false with both meshes unchanged.
std::vector<Pair> DegenerateCases()
{
    return {
        {"SharedFacePlane",
         [] {
             return TurnedBox({0, 0, 0}, 1.0, 0.0);
         },
         [] {
             // The shift of 0.5 runs along the x axis that both boxes share, so the four sides
             // parallel to that axis lie in common planes and overlap.
             return TurnedBox({0.5, 0.0, 0.0}, 1.0, 0.0);
         }},
        {"VertexOnFace",
         [] {
             return TurnedBox({0, 0, 0}, 1.0, 0.0);
         },
         []
         {
             // The first vertex lies on the target's face at x = 1 and the other three are at x =
             // 2, so the meshes meet in a single point.
             return test_common::MakeMesh(
                 {{1.0, 0.2, 0.3}, {2, 0.9, 0.1}, {2, -0.5, 0.8}, {2, 0.1, -0.9}},
                 {{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}});
         }},
        {"RayThroughEdge",
         [] {
             return TurnedBox({0, 0, 0}, 1.0, 0.0);
         },
         [] {
             return TurnedBox({1.0, 1.0, 1.0}, 0.5, 0.0);
         }},
        {"TouchingSpheres",
         [] {
             return test_common::MakeSphere(1.0, {0, 0, 0}, 2);
         },
         [] {
             // Radii of 1 and centres 2 apart: the spheres just touch, at (1, 0, 0).
             return test_common::MakeSphere(1.0, {2.0, 0, 0}, 2);
         }},
    };
}

class BooleanDegenerate : public ::testing::TestWithParam<Pair>
{
};

TEST_P(BooleanDegenerate, GivesClosedResultOrLeavesMeshesUnchanged)
{
    // Each operation starts from newly built meshes, so the result of one does not become the
    // input of the next.
    for (BooleanOperation op : {BooleanUnion, BooleanSubtract, BooleanIntersect})
    {
        auto target = GetParam().target();
        auto tool = GetParam().tool();
        const Snapshot targetBefore(*target), toolBefore(*tool);
        bool ok = false;
        {
            mVBooleanCommand command(target.get(), tool.get());
            command.SetBooleanType(op);
            ok = command.Execute();
        }
        // Checked before looking at ok, because the target has to stay a valid mesh whether the
        // command succeeds or refuses.
        EXPECT_TRUE(test_common::MeshInvariantsHold(*target));
        if (ok)
        {
            // A result, when there is one, is the true one.
            double expected = 0.0;
            // The target holds the result by now, so the oracle gets its own new inputs.
            auto target0 = GetParam().target();
            auto tool0 = GetParam().tool();
            ASSERT_TRUE(CgalBooleanVolume(*target0, *tool0, op, expected));
            EXPECT_TRUE(target->IsClosure()) << OpName(op);
            // The tolerance is relative: an expected volume of 0 accepts nothing but exactly 0.
            EXPECT_NEAR(test_common::MeshVolume(*target), expected, 1e-9 * std::fabs(expected))
                << OpName(op);
        }
        else
        {
            EXPECT_TRUE(Snapshot(*target) == targetBefore) << OpName(op);
            EXPECT_TRUE(Snapshot(*tool) == toolBefore) << OpName(op);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Contacts, BooleanDegenerate, ::testing::ValuesIn(DegenerateCases()),
                         test_common::ByName());

TEST(mVBooleanCommand, MeshesApartSubtractIsTrueOthersFalseNothingChanges)
{
    for (BooleanOperation op : {BooleanUnion, BooleanSubtract, BooleanIntersect})
    {
        auto target = test_common::MakeSphere(1.0, {0, 0, 0}, 2);
        auto tool = test_common::MakeSphere(1.0, {5, 0, 0}, 2);
        const Snapshot before(*target);
        mVBooleanCommand command(target.get(), tool.get());
        command.SetBooleanType(op);
        // The surfaces are 3 apart. Taking away a tool that does not reach the target leaves the
        // target as the right answer, hence true; the other two operations report false.
        EXPECT_EQ(command.Execute(), op == BooleanSubtract) << OpName(op);
        EXPECT_TRUE(Snapshot(*target) == before);
    }
}

TEST(mVBooleanCommand, OpenPolylineFailsWithMeshesUnchanged)
{
    // A single triangle whose far edge lies inside the sphere: its cut with the sphere is an
    // open run ending on that edge.
    auto target = test_common::MakeSphere(1.0, {0, 0, 0}, 3);
    auto tool =
        test_common::MakeMesh({{-2, -0.05, 0.03}, {0.1, -2, 0.02}, {0.2, 2, -0.01}}, {{0, 1, 2}});
    const Snapshot targetBefore(*target), toolBefore(*tool);
    mVBooleanCommand command(target.get(), tool.get());
    command.SetBooleanType(BooleanSubtract);
    // An open run does not divide the sphere's surface into an inside and an outside part, so
    // there is nothing definite to remove.
    EXPECT_FALSE(command.Execute());
    EXPECT_TRUE(Snapshot(*target) == targetBefore);
    EXPECT_TRUE(Snapshot(*tool) == toolBefore);
}

TEST(mVBooleanCommand, UnknownOperationFails)
{
    auto target = test_common::MakeSphere(1.0, {0, 0, 0}, 2);
    // The spheres overlap, with centres about 0.9 apart and radii adding up to 1.8, so false comes
    // from the operation value and not from a lack of contact.
    auto tool = test_common::MakeSphere(0.8, {0.9, 0.1, 0.05}, 2);
    mVBooleanCommand command(target.get(), tool.get());
    command.SetBooleanType(static_cast<BooleanOperation>(7));
    EXPECT_FALSE(command.Execute());
}

TEST(mVBooleanCommand, KeepsForeignRegistrationAndRebuildsItsTree)
{
    auto target = test_common::MakeSphere(1.0, {0, 0, 0}, 3);
    auto tool = test_common::MakeSphere(0.8, {0.9, 0.13, 0.07}, 3);
    mVOBBTreeMgr* registry = mVOBBTreeMgr::GetInstance();
    // The target is registered by the test itself before the command exists. The command must
    // leave that entry in place, yet not leave one behind for the tool, which was not registered.
    ASSERT_TRUE(registry->AddItem(target.get()));
    {
        mVBooleanCommand command(target.get(), tool.get());
        ASSERT_TRUE(command.Execute());
    }
    ASSERT_TRUE(registry->IsMeshInMap(target.get()));
    EXPECT_FALSE(registry->IsMeshInMap(tool.get()));
    // The face count is that of the result, so a tree still built on the old target would not
    // match it.
    EXPECT_EQ(registry->GetOBBTree(target.get())->GetFacets().size(),
              static_cast<size_t>(target->GetFaceCount()));
    // The registry is shared by the whole process, so the entry is taken out before the mesh it
    // stands for is destroyed.
    registry->RemoveItem(target.get());
}

// The blocks differ only in length. With 50 as the largest, others of 10 and 10 still count as
// lost, while a single one of 11 is enough to keep the tool.
TEST(mVBooleanCommand, ToolLostWhenEveryOtherBlockHasAtMostTenFaces)
{
    mVBooleanCommand command(nullptr, nullptr);
    const std::vector<int32_t> ten(10), eleven(11), big(50);
    EXPECT_TRUE(Access::IsLost(command, {big}));
    EXPECT_TRUE(Access::IsLost(command, {ten, big, ten}));
    EXPECT_FALSE(Access::IsLost(command, {ten, big, eleven}));
}

// Tool vertex 0 has targets 2 and 6 within 1e-6 and takes 6, the higher id; 11 is 2e-6 away and
// too far. Vertex 4 takes 9, since 3 is also 2e-6 off. Vertex 7 has no partner and gets no entry.
TEST(mVBooleanCommand, WeldTakesTheHighestTargetVertexWithinTheTolerance)
{
    mVBooleanCommand command(nullptr, nullptr);
    command.SetTolerance(1e-6);
    const std::map<int32_t, mVPoint> tool = {{0, {1, 2, 3}}, {4, {5, 0, 0}}, {7, {9, 9, 9}}};
    const std::map<int32_t, mVPoint> target = {{2, {1, 2, 3 + 5e-7}},
                                               {3, {5, 0, 2e-6}},
                                               {6, {1 - 4e-7, 2, 3}},
                                               {9, {5, 5e-7, 0}},
                                               {11, {1, 2, 3 + 2e-6}}};
    const std::map<int32_t, int32_t> expected = {{0, 6}, {4, 9}};
    EXPECT_EQ(Access::Weld(command, tool, target), expected);
}

// The record stores the facet pointers as they are, so both facets must outlive it.
FaceFaceIntersection_s Cut(NewFacet* a, NewFacet* b, const mVPoint& p, const mVPoint& q)
{
    FaceFaceIntersection_s s;
    s.facetA = a;
    s.facetB = b;
    s.p1 = p;
    s.p2 = q;
    return s;
}

TEST(mVBooleanCommand, ClosedLoopIsOnePolylineWhicheverSegmentComesFirst)
{
    NewFacet a, b;
    a.index = 3;
    b.index = 4;
    const std::vector<mVPoint> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mVBooleanCommand command(nullptr, nullptr);
    // Begins the list at each side of the square in turn; for start = 3 the sides come in the
    // order 3, 0, 1, 2.
    for (size_t start = 0; start < 4; ++start)
    {
        std::vector<FaceFaceIntersection_s> cuts;
        for (size_t k = 0; k < 4; ++k)
        {
            const size_t i = (start + k) % 4;
            // Every other segment listed backwards: chaining turns it round.
            if (k % 2 == 0)
                cuts.push_back(Cut(&a, &b, square[i], square[(i + 1) % 4]));
            else
                cuts.push_back(Cut(&a, &b, square[(i + 1) % 4], square[i]));
        }
        std::vector<Access::Polyline> lines;
        Access::Sep(command, cuts, lines);
        ASSERT_EQ(lines.size(), 1u) << start;
        // A polyline stores both ends of each segment, so four sides give eight entries. A corner
        // therefore appears twice in a row, and the checks below expect one index for both copies,
        // and for the first and last entry of the loop.
        ASSERT_EQ(lines[0].size(), 8u);
        std::vector<mVPoint> points;
        std::vector<int32_t> index;
        ASSERT_TRUE(Access::Index(command, lines, points, index));
        EXPECT_EQ(index.back(), index.front());
        EXPECT_EQ(index[1], index[2]);
    }
}

TEST(mVBooleanCommand, OpenRunStartedInItsMiddleGivesTwoPolylinesThatDoNotClose)
{
    NewFacet a, b;
    // The middle segment comes first and the chain grows at one end only. It picks up one
    // neighbour, giving four entries, and the other neighbour is left as a line of two. Neither
    // returns to its start, so indexing fails.
    std::vector<FaceFaceIntersection_s> cuts = {Cut(&a, &b, {1, 0, 0}, {2, 0, 0}),
                                                Cut(&a, &b, {0, 0, 0}, {1, 0, 0}),
                                                Cut(&a, &b, {2, 0, 0}, {3, 0, 0})};
    mVBooleanCommand command(nullptr, nullptr);
    std::vector<Access::Polyline> lines;
    Access::Sep(command, cuts, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 4u);
    EXPECT_EQ(lines[1].size(), 2u);
    std::vector<mVPoint> points;
    std::vector<int32_t> index;
    EXPECT_FALSE(Access::Index(command, lines, points, index));
}

TEST(mVBooleanCommand, ShortSegmentsAreLeftOut)
{
    NewFacet a, b;
    // The only segment is 1e-12 long. Once it is dropped no line may remain, not even an empty
    // one.
    std::vector<FaceFaceIntersection_s> cuts = {Cut(&a, &b, {1, 0, 0}, {1, 0, 1e-12})};
    mVBooleanCommand command(nullptr, nullptr);
    std::vector<Access::Polyline> lines;
    Access::Sep(command, cuts, lines);
    EXPECT_TRUE(lines.empty());
}

TEST(mVBooleanCommand, FaceCuttingKeepsEulerCharacteristicAndClosedness)
{
    // The list holds unique_ptr elements, which cannot be copied, so the loop has to take them by
    // reference.
    for (const auto& tool :
         {test_common::MakeSphere(0.8, {0.9, 0.13, 0.07}, 3), TurnedBox({0.7, 0.2, 0.1}, 0.5, 0.4)})
    {
        auto target = test_common::MakeSphere(1.0, {0, 0, 0}, 3);
        const int before = target->GetFaceCount();
        mVBooleanCommand command(nullptr, nullptr);
        ASSERT_TRUE(Access::CutTarget(command, *target, *tool));
        // More faces than before shows that the cut took place; the checks after it would also
        // pass on an untouched sphere.
        EXPECT_GT(target->GetFaceCount(), before);
        EXPECT_TRUE(test_common::MeshInvariantsHold(*target));
        EXPECT_TRUE(target->IsClosure());
        // V - E + F is 2 for a closed surface without handles, and splitting faces must not change
        // it. A point put inside a triangle adds 1 vertex, 3 edges and 2 faces, and 1 - 3 + 2 = 0.
        // A crack or a doubled vertex would shift the sum.
        EXPECT_EQ(target->GetVertexCount() - target->GetEdgeCount() + target->GetFaceCount(), 2);
        EXPECT_TRUE(CgalIsClosedOutward(*target));
    }
}
} // namespace
