/*
 * Checks that a tooth crown open at its border gets a root that closes it, and that unsuitable
 * input is refused. The hole sealing is tried first by itself on small bare meshes. The command
 * then runs on a half-sphere tooth, either writing the root into the tooth or keeping it as a
 * preview mesh of its own. The in-place result also goes through crown extraction, which must give
 * the starting crown back. Refused cases must return false and leave the tooth's face and vertex
 * counts as they were.
 */
#include "core/fabrication/mVVirtualRootCommand.h"

#include "../../common/MeshBuilders.h"
#include "../../common/MeshInvariants.h"
#include "ApplianceTestUtil.h"
#include "common/MeshVolume.h"
#include "core/fabrication/mVExtractCrownCommand.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "math/mVFrame.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace
{
using appliance_test::ClosedAndOriented;
using appliance_test::MinAlong;

// The upper half of a radius-5 sphere, open on z = 0, its third axis pointing down (towards
// the root) from frameOrigin.
std::unique_ptr<mVTooth> CupTooth(const mVPoint& frameOrigin = mVPoint(0, 0, 0))
{
    auto tooth = std::make_unique<mVTooth>();
    tooth->CopyGeometry(*test_common::MakeSphere(5.0, mVPoint(0, 0, 0), 3));
    // Runs from the last face to the first, so that a removal does not shift the indices still to
    // be visited.
    for (int32_t f = tooth->GetFaceCount() - 1; f >= 0; --f)
    {
        const mVFace& face = tooth->GetFace(f);
        // The sum of the three heights has the same sign as the height of the face's centre, so
        // there is no need to divide by three.
        double z = 0.0;
        for (int k = 0; k < 3; ++k)
            z += tooth->GetVertex(face.VtxId(k)).GetPos()[2];
        if (z < 0.0)
            tooth->RemoveFace(f, true);
    }
    // The third axis is the cross product of the two given: (1, 0, 0) x (0, -1, 0) = (0, 0, -1),
    // which is down.
    tooth->SetFrame(mVFrame(frameOrigin, mVVector(1, 0, 0), mVVector(0, -1, 0)));
    return tooth;
}

TEST(VirtualRootSeal, UnitSquareGetsTwoStepSpokes)
{
    mVMesh mesh;
    std::vector<int32_t> loop;
    for (const mVPoint& p :
         {mVPoint(0, 0, 0), mVPoint(1, 0, 0), mVPoint(1, 1, 0), mVPoint(0, 1, 0)})
        loop.push_back(mesh.AddVertex(p));
    ASSERT_TRUE(mVVirtualRootCommand::SealPlanarHole(&mesh, loop));
    // A loop of n corners gains one centre and n spoke midpoints, and each of its n edges gets a
    // strip of three faces. For the square that is 5 new vertices and 4 x 3 = 12 faces.
    EXPECT_EQ(mesh.GetVertexCount(), 4 + 5);
    EXPECT_EQ(mesh.GetFaceCount(), 12);
    // The centre and the four spoke midpoints.
    EXPECT_EQ(mesh.GetVertex(4).GetPos(), mVPoint(0.5, 0.5, 0));
    // Halfway from corner 0 to the centre: (0 + 0.5) / 2 = 0.25. The midpoints follow the centre
    // in loop order, so corner 1 has its midpoint at index 6.
    EXPECT_EQ(mesh.GetVertex(5).GetPos(), mVPoint(0.25, 0.25, 0));
    // Per strip: (S0, T0, T1), (S0, T1, S1), (S1, T1, centre).
    const mVFace& first = mesh.GetFace(0);
    // S and T are the spokes of corners 0 and 1, with 0 for the rim and 1 for the midpoint. S0,
    // T0, T1 are therefore vertices 0, 1 and 6.
    EXPECT_EQ(first.VtxId(0), 0);
    EXPECT_EQ(first.VtxId(1), 1);
    EXPECT_EQ(first.VtxId(2), 6);
    std::vector<std::vector<int32_t>> loops;
    mesh.FindHoles(loops);
    // The one border left is the square's own outline of four edges, so the inside has no gap.
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), 4u);
    EXPECT_TRUE(test_common::MeshInvariantsHold(mesh));
}

TEST(VirtualRootSeal, DegenerateLoopIsRefused)
{
    mVMesh mesh;
    std::vector<int32_t> loop;
    // Four separate vertices at one point: long enough for a loop, but without any extent to
    // define a plane.
    for (int i = 0; i < 4; ++i)
        loop.push_back(mesh.AddVertex(mVPoint(2, 2, 2)));
    EXPECT_FALSE(mVVirtualRootCommand::SealPlanarHole(&mesh, loop));
    // Two vertices are too few to enclose a hole.
    EXPECT_FALSE(mVVirtualRootCommand::SealPlanarHole(&mesh, {0, 1}));
    // A refusal must come before anything is added, so the mesh still has just the four vertices
    // made here.
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    EXPECT_EQ(mesh.GetFaceCount(), 0);
}

TEST(VirtualRoot, InPlaceRootIsStyledClosedAndCrownComesBack)
{
    auto tooth = CupTooth();
    // A copy taken before the command changes the tooth, used below as the reference for the
    // crown.
    const mVTooth original = *tooth;
    mVVirtualRootCommand command(tooth.get(), false);
    ASSERT_TRUE(command.Execute());
    EXPECT_EQ(command.GetPreviewMesh(), nullptr);
    EXPECT_TRUE(test_common::MeshInvariantsHold(*tooth));
    EXPECT_TRUE(ClosedAndOriented(*tooth));
    EXPECT_GT(test_common::MeshVolume(*tooth), 0.0);
    // Base plane 2.0 beyond the border (z = 0) along the third axis.
    EXPECT_NEAR(MinAlong(*tooth, 2), -2.0, 1e-6);
    // The root's faces are appended behind the crown's, so starting at the old face count visits
    // the new ones alone.
    for (int32_t f = original.GetFaceCount(); f < tooth->GetFaceCount(); ++f)
        EXPECT_EQ(tooth->GetFace(f).GetFaceStyle(), FACE_STYLE_GUM);

    mVExtractCrownCommand crown(tooth.get(), false);
    ASSERT_TRUE(crown.Execute());
    // The extracted mesh is handed over to the caller, so it is held here to be freed.
    const std::unique_ptr<mVToothCrown> mesh(crown.GetCrownMesh());
    ASSERT_EQ(mesh->GetFaceCount(), original.GetFaceCount());
    ASSERT_EQ(mesh->GetVertexCount(), original.GetVertexCount());
    // Positions are compared through the face corners, so the vertices may be numbered differently
    // while the order of faces and corners must be kept.
    for (int32_t f = 0; f < mesh->GetFaceCount(); ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh->GetVertex(mesh->GetFace(f).VtxId(k)).GetPos(),
                      original.GetVertex(original.GetFace(f).VtxId(k)).GetPos());
}

TEST(VirtualRoot, PreviewLeavesToothMeshAndIsReplaced)
{
    auto tooth = CupTooth();
    const int32_t faces = tooth->GetFaceCount(), vertices = tooth->GetVertexCount();
    mVVirtualRootCommand command(tooth.get(), true);
    ASSERT_TRUE(command.Execute());
    EXPECT_EQ(tooth->GetFaceCount(), faces);
    EXPECT_EQ(tooth->GetVertexCount(), vertices);
    // Even a preview run records the border on the tooth; it is the mesh that stays as it was.
    EXPECT_FALSE(tooth->GetToothBorder().empty());
    const mVMesh* preview = command.GetPreviewMesh();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(test_common::MeshInvariantsHold(*preview));
    // The root alone: open only where it meets the crown.
    EXPECT_EQ(appliance_test::BorderCount(*preview), 1u);
    EXPECT_NEAR(MinAlong(*preview, 2), -2.0, 1e-6);
    // Kept as a number because the second run below replaces the preview, after which the old
    // pointer must not be read.
    const int32_t previewFaces = preview->GetFaceCount();

    const mVVirtualRootCommand copy(command);
    ASSERT_NE(copy.GetPreviewMesh(), nullptr);
    // A copied command has a preview mesh of its own, at another address but with the same number
    // of faces.
    EXPECT_NE(copy.GetPreviewMesh(), preview);
    EXPECT_EQ(copy.GetPreviewMesh()->GetFaceCount(), previewFaces);

    ASSERT_TRUE(command.Execute());
    ASSERT_NE(command.GetPreviewMesh(), nullptr);
    EXPECT_EQ(command.GetPreviewMesh()->GetFaceCount(), previewFaces);
    EXPECT_EQ(tooth->GetFaceCount(), faces);
}

TEST(VirtualRoot, BorderBehindOriginKeepsBaseAtRootDepth)
{
    // The border (z = 0) lies 10 before the origin (z = -10) along the third axis (down):
    // its foot parameter -10 is raised to 0, so the base is 2.0 below the origin.
    auto tooth = CupTooth(mVPoint(0, 0, -10));
    mVVirtualRootCommand command(tooth.get(), false);
    ASSERT_TRUE(command.Execute());
    // Down from the origin: -10 - 2 = -12. Measured from the border, the base would have ended at
    // 0 - 2 = -2.
    EXPECT_NEAR(MinAlong(*tooth, 2), -12.0, 1e-6);
}

// One way to make a good cup tooth unusable. The name also becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct RefusedCase
{
    const char* name;
    std::function<void(mVTooth&)> spoil;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class VirtualRootRefuses : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(VirtualRootRefuses, LeavesTheToothMeshUnchanged)
{
    auto tooth = CupTooth();
    // Spoiled before the counts are taken, since a case may swap the whole mesh.
    GetParam().spoil(*tooth);
    const int32_t faces = tooth->GetFaceCount(), vertices = tooth->GetVertexCount();
    mVVirtualRootCommand command(tooth.get(), false);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(tooth->GetFaceCount(), faces);
    EXPECT_EQ(tooth->GetVertexCount(), vertices);
    EXPECT_EQ(command.GetPreviewMesh(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualRootRefuses,
    ::testing::Values(
        RefusedCase{"ClosedTooth", [](mVTooth& t)
                    { t.CopyGeometry(*test_common::MakeSphere(5.0, mVPoint(0, 0, 0), 2)); }},
        RefusedCase{"NoFrame", [](mVTooth& t) { t.SetFrame(mVFrame()); }},
        RefusedCase{"CollapsedBorder",
                    [](mVTooth& t)
                    {
                        // The faces stay connected as before, so the border is still open, but it
                        // has shrunk to a single point.
                        for (mVVertex& v : t.GetVertices())
                            v.SetPos(mVPoint(1, 1, 1));
                    }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(VirtualRoot, NullToothFails)
{
    // Building the command with a null tooth is allowed; the refusal comes from Execute.
    mVVirtualRootCommand command(nullptr, true);
    EXPECT_FALSE(command.Execute());
}
} // namespace
