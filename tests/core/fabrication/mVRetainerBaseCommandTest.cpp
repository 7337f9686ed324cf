/*
 * Runs mVRetainerBaseCommand on jaw meshes and checks the result through mesh invariants, border
 * counts and signed distances to the base plane. The sample-jaw tests execute the command on an
 * open scan, then read the jaw it changed in place together with GetBaseFrame. The refusal tests
 * expect Execute to return false with face and vertex counts as before. The last two tests call
 * the static FillUpBase directly on hand-built meshes of one and four faces. Each test builds its
 * own mesh, so no state passes between them.
 */
#include "core/fabrication/mVRetainerBaseCommand.h"

#include "../../common/MeshBuilders.h"
#include "../../common/MeshInvariants.h"
#include "ApplianceTestUtil.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "math/mVPlane.h"
#include "tools/samplecase/mVSampleCase.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace
{
using appliance_test::BorderCount;
using appliance_test::ClosedAndOriented;

// The sample case's lower jaw scan, with its frame, detached from the model.
std::unique_ptr<mVJaw> SampleJaw()
{
    mVSampleCaseOptions options;
    options.jawArchSamples = 60;
    options.jawRidgeSamples = 12;
    const std::unique_ptr<mVModel> model = mVSampleCase::Build(options);
    auto jaw = std::make_unique<mVJaw>();
    // source points into the local model, which is destroyed on return, so geometry and frame have
    // to be taken over by the new jaw here.
    const mVJaw* source = model->GetJaw(false);
    jaw->CopyGeometry(*source);
    jaw->SetFrame(source->GetFrame());
    jaw->SetUpper(false);
    return jaw;
}

// The largest signed distance of the points along n from o.
double Farthest(const std::vector<mVPoint>& points, const mVPoint& o, const mVVector& n)
{
    // The start value lies below any real distance, so an empty list returns -1e300. With o at z
    // 5, n along +Z and points at z 2 and z 7 the distances are -3 and 2, and the result is 2.
    double far = -1e300;
    for (const mVPoint& p : points)
        far = std::max(far, (p - o) % n);
    return far;
}

// Copies the positions in the order of ids, so the list remains usable after the mesh has changed.
std::vector<mVPoint> Positions(const mVMesh& mesh, const std::vector<int32_t>& ids)
{
    std::vector<mVPoint> points;
    for (int32_t id : ids)
        points.push_back(mesh.GetVertex(id).GetPos());
    return points;
}

TEST(RetainerBase, SampleJawIsClosedWithThePlaneHeightBeyondTheBorder)
{
    auto jaw = SampleJaw();
    std::vector<std::vector<int32_t>> loops;
    jaw->FindHoles(loops);
    ASSERT_EQ(loops.size(), 1u);
    // The border has to be captured before Execute, because closing the jaw leaves no loop to find
    // afterwards.
    const std::vector<mVPoint> border = Positions(*jaw, loops[0]);
    const int32_t oldFaces = jaw->GetFaceCount();
    const mVFace firstFace = jaw->GetFace(0);

    mVRetainerBaseCommand command(jaw.get(), 5.0);
    ASSERT_TRUE(command.Execute());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*jaw));
    EXPECT_TRUE(ClosedAndOriented(*jaw));
    EXPECT_GT(jaw->GetFaceCount(), oldFaces);
    // The scan's own faces keep their winding; the added ones were turned to agree.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(jaw->GetFace(0).VtxId(k), firstFace.VtxId(k));

    // The base frame lies on the plane; its normal (-Z of the frame) points along the jaw's Z.
    const mVFrame& base = command.GetBaseFrame();
    ASSERT_TRUE(base.IsValid());
    const mVVector n = base.DirZ() * -1.0;
    EXPECT_GT(n % jaw->GetFrame().DirZ(), 0.0);
    // The border point farthest along n stops 5 short of the plane, the height given to the
    // command, hence the negative sign.
    EXPECT_NEAR(Farthest(border, base.GetOrigin(), n), -5.0, 1e-6);
    std::vector<mVPoint> all;
    for (const mVVertex& v : jaw->GetVertices())
        all.push_back(v.GetPos());
    // The maximum must be exactly 0: no vertex passes the plane and at least one lies on it.
    EXPECT_NEAR(Farthest(all, base.GetOrigin(), n), 0.0, 1e-6);
}

TEST(RetainerBase, OnlyTheLongestBorderGetsTheWall)
{
    auto jaw = SampleJaw();
    // A small extra hole: the faces around one interior vertex.
    int32_t inner = -1;
    for (int32_t v = 0; v < jaw->GetVertexCount() && inner < 0; ++v)
        if (!jaw->IsBoundaryVertex(v))
        {
            // A vertex off the border can still have a neighbour on it, and removing its faces
            // would then make the new hole touch the outer border. Requiring the whole ring to be
            // interior keeps the two loops apart.
            std::vector<int32_t> ring;
            jaw->GetAdjacentVertices(v, ring);
            bool interior = true;
            for (int32_t r : ring)
                interior = interior && !jaw->IsBoundaryVertex(r);
            if (interior)
                inner = v;
        }
    ASSERT_GE(inner, 0);
    std::vector<int32_t> fan;
    jaw->GetAdjacentFaces(inner, fan, false);
    for (auto f = fan.rbegin(); f != fan.rend(); ++f)
        jaw->RemoveFace(*f, true);
    ASSERT_EQ(BorderCount(*jaw), 2u);

    mVRetainerBaseCommand command(jaw.get(), 3.0);
    ASSERT_TRUE(command.Execute());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*jaw));
    // The count falls from 2 to 1, so one of the two loops is still open.
    EXPECT_EQ(BorderCount(*jaw), 1u);
}

// The name becomes part of the generated test name, so it must be unique and hold only letters,
// digits or underscores. spoil alters the prepared grid jaw before the command sees it.
struct RefusedCase
{
    const char* name;
    std::function<void(mVJaw&)> spoil;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RetainerBaseRefuses : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(RetainerBaseRefuses, LeavesTheJawUnchanged)
{
    mVJaw jaw;
    jaw.CopyGeometry(*test_common::MakeGrid(6, 4));
    jaw.SetFrame(mVFrame(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    GetParam().spoil(jaw);
    // The counts are taken after spoil, since ClosedJaw swaps the whole mesh.
    const int32_t faces = jaw.GetFaceCount(), vertices = jaw.GetVertexCount();
    mVRetainerBaseCommand command(&jaw, 5.0);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(jaw.GetFaceCount(), faces);
    EXPECT_EQ(jaw.GetVertexCount(), vertices);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetainerBaseRefuses,
    ::testing::Values(
        RefusedCase{"ClosedJaw", [](mVJaw& j)
                    { j.CopyGeometry(*test_common::MakeSphere(4.0, mVPoint(0, 0, 0), 2)); }},
        RefusedCase{"NoFrame", [](mVJaw& j) { j.SetFrame(mVFrame()); }},
        RefusedCase{"CollapsedBorder",
                    [](mVJaw& j)
                    {
                        // The connectivity stays as it was, so a border loop still exists, but its
                        // length is zero.
                        for (mVVertex& v : j.GetVertices())
                            v.SetPos(mVPoint(1, 1, 1));
                    }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(RetainerBase, NullJawFails)
{
    mVRetainerBaseCommand command(nullptr, 5.0);
    EXPECT_FALSE(command.Execute());
}

TEST(RetainerBaseFill, UntriangulableLoopLeavesTheMeshUnchanged)
{
    // One sliver face whose three corners lie on a line: its loop cannot be triangulated.
    mVMesh mesh;
    test_common::BuildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
    const mVPlane plane(mVPoint(0, 0, 0), mVVector(0, 0, 1));
    EXPECT_FALSE(mVRetainerBaseCommand::FillUpBase(&mesh, plane));
    EXPECT_EQ(mesh.GetFaceCount(), 1);
    EXPECT_EQ(mesh.GetVertexCount(), 3);
}

TEST(RetainerBaseFill, SquareLoopIsSealedOnItsPlane)
{
    mVMesh mesh;
    test_common::BuildMesh(mesh, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5, 0.5, 2}},
                           {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    // The four walls of a pyramid stand on a square at z 1, which is already the plane's height.
    // The seal can therefore reuse the corners, and the vertex count stays at 5.
    ASSERT_TRUE(
        mVRetainerBaseCommand::FillUpBase(&mesh, mVPlane(mVPoint(0, 0, 1), mVVector(0, 0, 1))));
    EXPECT_TRUE(test_common::MeshInvariantsHold(mesh));
    EXPECT_EQ(mesh.GetVertexCount(), 5);
    EXPECT_TRUE(ClosedAndOriented(mesh));
}
} // namespace
