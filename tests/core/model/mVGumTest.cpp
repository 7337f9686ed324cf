/*
 * Checks how a gum mesh finds its jaw, keeps a restorable copy of its geometry, derives its bottom
 * plane and is copied. Records travel through string streams: a helper writes a gum for a chosen
 * side, and reading it back looks in the given model for a jaw of that side. A gum with a parent
 * takes its side from that jaw, otherwise from the record. Saving the raw geometry has to come
 * before a restore, since the restore brings back what was saved.
 */
#include "core/model/mVGum.h"

#include "ModelTestUtil.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{
std::string GumRecord(bool upper)
{
    mVGum gum;
    test_common::BuildSquare(gum);
    mVJaw side;
    side.SetUpper(upper);
    gum.SetParent(&side);
    std::ostringstream out;
    gum.Write(out, 0x302);
    return out.str();
}

TEST(mVGum, ReadFindsParentJawOfItsSide)
{
    mVModel model;
    auto* lower = new mVJaw;
    lower->SetUpper(false);
    model.AddEntity(lower);

    mVGum upperGum;
    std::istringstream upperIn(GumRecord(true));
    ASSERT_TRUE(upperGum.Read(upperIn, 0x302, &model));
    EXPECT_TRUE(test_common::MeshInvariantsHold(upperGum));
    EXPECT_EQ(upperGum.GetParent(), nullptr);
    // Without a parent the gum keeps the side of its record, and writes it back.
    EXPECT_TRUE(upperGum.IsUpper());
    std::ostringstream out;
    upperGum.Write(out, 0x302);
    EXPECT_EQ(out.str().back(), '\1');
    EXPECT_EQ(upperGum.GetBottomPlane().Normal(), mVVector(0, 0, 0));

    mVGum lowerGum;
    std::istringstream lowerIn(GumRecord(false));
    ASSERT_TRUE(lowerGum.Read(lowerIn, 0x302, &model));
    EXPECT_EQ(lowerGum.GetParent(), lower);
    EXPECT_FALSE(lowerGum.IsUpper());
    // The side is asked of the parent at each call, not cached at reading, so changing the jaw
    // changes the answer for a gum already read.
    lower->SetUpper(true);
    EXPECT_TRUE(lowerGum.IsUpper()); // the parent decides
}

TEST(mVGum, RestoreRawGeometryUndoesTransform)
{
    mVGum gum;
    test_common::BuildSquare(gum, 1.0);
    gum.SaveRawGeometry();
    mVMatrix lift(4, 4);
    lift.SetIdentity();
    lift[2][3] = 3.0;
    gum.Transform(lift);
    EXPECT_EQ(gum.GetVertex(2).GetPos(), mVPoint(1, 1, 4));
    // Clearing the flag first proves that the restore itself raises it again; the earlier
    // Transform could otherwise account for it.
    gum.SetUpdateVBO(false);
    gum.RestoreRawGeometry();
    EXPECT_EQ(gum.GetVertex(2).GetPos(), mVPoint(1, 1, 1));
    EXPECT_TRUE(gum.IsUpdateVBO());
    EXPECT_TRUE(test_common::MeshInvariantsHold(gum));
    // A second restore gives the same geometry: Transform never touched the saved copy.
    gum.Transform(lift);
    gum.RestoreRawGeometry();
    EXPECT_EQ(gum.GetGumVertices().size(), 4u);
    EXPECT_EQ(gum.GetVertex(0).GetPos(), mVPoint(0, 0, 1));
}

// Plane normal to the jaw's third axis through the gum vertex farthest along it.
TEST(mVGum, BottomPlane)
{
    mVJaw jaw;
    jaw.SetFrame(mVFrame(mVPoint(0, 0, 1), mVVector(1, 0, 0), mVVector(0, -1, 0))); // Z = -z
    mVGum gum;
    test_common::BuildMesh(gum, {{0, 0, 2}, {1, 0, -3}, {0, 1, 5}}, {{0, 1, 2}});
    gum.SetParent(&jaw);
    // Along the third axis (0, 0, -1) the vertex heights 2, -3 and 5 become -2, 3 and -5, so the
    // second vertex is farthest and the plane is z = -3.
    const mVPlane plane = gum.GetBottomPlane();
    EXPECT_EQ(plane.Normal(), mVVector(0, 0, -1));
    EXPECT_NEAR(plane.DistanceToPoint(mVPoint(7, 7, -3), true), 0.0, 1e-12);
}

TEST(mVGum, CopySharesParentAndCopiesRawGeometry)
{
    mVJaw jaw;
    mVGum gum;
    test_common::BuildSquare(gum, 2.0);
    gum.SetParent(&jaw);
    gum.SaveRawGeometry();
    mVGum copy(gum);
    EXPECT_EQ(copy.GetParent(), &jaw);
    EXPECT_EQ(copy.GetID(), gum.GetID());
    copy.ClearData();
    copy.RestoreRawGeometry();
    EXPECT_EQ(copy.GetVertex(3).GetPos(), mVPoint(0, 1, 2));
    EXPECT_TRUE(test_common::MeshInvariantsHold(copy));
    EXPECT_EQ(&copy.Get(), &copy);
}
} // namespace
