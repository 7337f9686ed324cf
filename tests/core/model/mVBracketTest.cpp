// Brackets on teeth: records, binding to the library, frames and seating on the tooth.

#include "core/model/mVBracket.h"

#include "ApplianceTestUtil.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"

#include <gtest/gtest.h>
#include <sstream>

using appliance_test::MakeBracket;

namespace
{
// Tooth 13 whose crown is a flat 10 x 10 square at z = 0 (two faces), with a gum face just
// above it that seating must ignore.
mVTooth* MakeFlatTooth(mVModel& model)
{
    auto* tooth = new mVTooth;
    tooth->SetFDI(13);
    test_common::BuildMesh(*tooth, {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}},
                           {{0, 1, 2}, {0, 2, 3}});
    // The gum triangle spans x from -2.5 to 2.5 at y = 0, so it lies between the crown and a
    // bracket near the origin. If seating measured to it, a base at z = 0.5 would move by 0.35
    // instead of 0.65.
    const int32_t a = tooth->AddVertex(mVPoint(-5, -5, 0.3));
    const int32_t b = tooth->AddVertex(mVPoint(5, -5, 0.3));
    const int32_t c = tooth->AddVertex(mVPoint(0, 5, 0.3));
    EXPECT_TRUE(tooth->AddFace(a, b, c, FACE_STYLE_GUM));
    tooth->CalculateFaceNormal();
    model.AddEntity(tooth);
    return tooth;
}
} // namespace

TEST(mVBracket, RecordRoundTripKeepsToothKeyAndTransform)
{
    mVModel model;
    mVTooth* tooth = MakeFlatTooth(model);
    mVBracket bracket;
    EXPECT_TRUE(bracket.IsShadowEntity());
    EXPECT_EQ(bracket.GetObjectType(), BRACKET_TYPE);
    // A matrix with no rows means that no transform has been set yet.
    EXPECT_EQ(bracket.GetTransform().GetRow(), 0);
    bracket.SetTooth(tooth);
    bracket.SetGeoKey("13-16");
    mVMatrix m(4, 4);
    m.SetIdentity();
    m[2][3] = 1.25;
    bracket.SetTransform(m);
    std::ostringstream out;
    // The second argument differs between this write and the read below, and the record must still
    // come back whole.
    bracket.Write(out, 0x501);

    mVBracket back;
    std::istringstream in(out.str());
    ASSERT_TRUE(back.Read(in, 0x502, &model));
    EXPECT_NE(back.GetID(), bracket.GetID());
    // The record carries the tooth number, not a pointer, so Read has to find the tooth in the
    // model passed to it.
    EXPECT_EQ(back.GetTooth(), tooth);
    EXPECT_EQ(back.GetFDI(), 13);
    EXPECT_EQ(back.GetGeoKey(), "13-16");
    EXPECT_DOUBLE_EQ(back.GetTransform()[2][3], 1.25);
    // Reading restores the key alone; the shape stays unbound until it is set or attached from the
    // kit.
    EXPECT_EQ(back.GetBracketGeo(), nullptr);

    // A bound shape writes its own key.
    mVBracketGeo shape = MakeBracket(13, false);
    // At this point back still holds the key "13-16" from the first record, so the "13-0" read
    // below can come only from the shape.
    back.SetBracketGeo(&shape);
    std::ostringstream bound;
    back.Write(bound, 0);
    std::istringstream boundIn(bound.str());
    mVBracket again;
    // Without a model the tooth cannot be looked up; the read still succeeds and leaves the tooth
    // null.
    ASSERT_TRUE(again.Read(boundIn, 0, nullptr));
    EXPECT_EQ(again.GetGeoKey(), "13-0");
    EXPECT_EQ(again.GetTooth(), nullptr);

    model_test::SweepHostile(out.str(),
                             [&](std::istream& s)
                             {
                                 mVBracket b;
                                 return b.Read(s, 0, &model);
                             });
}

TEST(mVBracket, RefusesTransformsThatAreNot4x4)
{
    std::ostringstream out;
    // A record built by hand: tooth number 13, key length 4, the key, then the matrix. Everything
    // before the matrix is well formed, so the 3 x 4 size is what gets it refused.
    out << model_test::Le<int32_t>(13) << model_test::Le<int32_t>(4) << "13-0";
    mVMatrix(3, 4).Write(out);
    mVBracket bracket;
    bracket.SetGeoKey("keep");
    std::istringstream in(out.str());
    EXPECT_FALSE(bracket.Read(in, 0, nullptr));
    EXPECT_TRUE(in.fail());
    // The key comes before the matrix in the record, so Read must not store it until the matrix
    // has been accepted.
    EXPECT_EQ(bracket.GetGeoKey(), "keep");
}

TEST(mVBracket, BindsShapesOfTheNamedSystem)
{
    model_test::ScratchDir dir;
    ASSERT_TRUE(MakeBracket(13, true).Save(dir.File("13.mvb")));
    mVBracketKit::GetInstance()->LoadBracket("BindSys", dir.File(""));
    mVBracketKit::GetInstance()->LoadMultiBracket("BindMulti", dir.File(""));
    mVBracket bracket;
    bracket.SetGeoKey("13-16");
    bracket.AttachBracketGeo("BindSys");
    // The kit's name for a shape is the system, a dash and the bracket's key. Two null pointers
    // would also compare equal, hence the separate null check.
    EXPECT_EQ(bracket.GetBracketGeo(), mVBracketKit::GetInstance()->GetBracketGeo("BindSys-13-16"));
    EXPECT_NE(bracket.GetBracketGeo(), nullptr);
    bracket.AttachMultiBracketGeo("BindMulti");
    EXPECT_EQ(bracket.GetBracketGeo(),
              mVBracketKit::GetInstance()->GetMultiBracketGeo("BindMulti-13-16"));
    EXPECT_NE(bracket.GetBracketGeo(), nullptr);
    // An unknown system drops the earlier binding instead of keeping the old shape.
    bracket.AttachBracketGeo("NoSuchSystem");
    EXPECT_EQ(bracket.GetBracketGeo(), nullptr);
    // The kit is one shared instance, so shapes loaded here would otherwise still be present for
    // later tests. The bracket is already unbound by now.
    mVBracketKit::GetInstance()->Clear();
}

TEST(mVBracket, FramesFollowTheTransform)
{
    mVBracketGeo shape = MakeBracket(13, false);
    mVBracket bracket;
    bracket.SetBracketGeo(&shape);
    // With no transform set, the frames are the shape's own: the base at z = 0.5 and the other
    // frame 1 above it.
    case_test::ExpectNear(bracket.GetFrame(true).GetOrigin(), mVPoint(0, 0, 0.5), 0.0);
    case_test::ExpectNear(bracket.GetFrame(false).GetOrigin(), mVPoint(0, 0, 1.5), 0.0);

    // Seat the base at a frame turned a quarter about Z and moved.
    const mVFrame target(mVPoint(3, 4, 5), mVVector(0, 1, 0), mVVector(-1, 0, 0));
    // The transform is worked out so that the shape's base frame lands on the target. The target's
    // Z axis is still (0, 0, 1), so the other frame ends 1 above the base, at z = 6.
    bracket.UpdateBaseFrame(target);
    const mVFrame base = bracket.GetFrame(true);
    case_test::ExpectNear(base.GetOrigin(), mVPoint(3, 4, 5), 1e-12);
    case_test::ExpectNear(base.DirX(), mVVector(0, 1, 0), 1e-12);
    case_test::ExpectNear(bracket.GetFrame(false).GetOrigin(), mVPoint(3, 4, 6), 1e-12);
    bracket.CalculateBox();
    // The box stays in the shape's own coordinates: its top is still 1.5 although the bracket now
    // sits at z = 5.
    case_test::ExpectNear(bracket.GetBox().GetMaxPnt(), mVPoint(0.5, 0.5, 1.5), 0.0);
}

TEST(mVBracket, SeatsTheBaseOnAFlatTooth)
{
    mVModel model;
    mVTooth* tooth = MakeFlatTooth(model);
    mVBracketGeo shape = MakeBracket(13, false);
    mVBracket bracket;
    // Seating needs both a shape and a tooth, and reports false while either is missing.
    EXPECT_FALSE(bracket.AdjustBracketBasePoint());
    bracket.SetBracketGeo(&shape);
    EXPECT_FALSE(bracket.AdjustBracketBasePoint()); // no tooth
    bracket.SetTooth(tooth);

    // Every base vertex lies 0.5 above the crown (the gum face at 0.3 does not count), so
    // the base moves down by 0.65 and ends 0.15 below the surface.
    ASSERT_TRUE(bracket.AdjustBracketBasePoint());
    const mVMatrix& m = bracket.GetTransform();
    EXPECT_NEAR(m[2][3], -0.65, 1e-12);
    EXPECT_NEAR(m[0][3], 0.0, 1e-12);
    EXPECT_NEAR((m * shape.GetVertex(0).GetPos())[2], -0.15, 1e-12);

    // A bracket mostly off the tooth (fewer than half of its base vertices hit) stays.
    mVMatrix off(4, 4);
    // The crown ends at 5, so after a shift of 5.2 only vertices at -0.2 or less in both x and y
    // are still over it.
    off.SetIdentity();
    off[0][3] = 5.2;
    off[1][3] = 5.2;
    bracket.SetTransform(off);
    EXPECT_FALSE(bracket.AdjustBracketBasePoint());
    EXPECT_DOUBLE_EQ(bracket.GetTransform()[0][3], 5.2);
}

TEST(mVBracket, ModelListsBracketsByTooth)
{
    mVModel model;
    mVTooth* tooth = MakeFlatTooth(model);
    mVBracket loose;
    mVBracket seated;
    seated.SetTooth(tooth);
    model.AddEntity(&loose);
    model.AddEntity(&seated);
    EXPECT_EQ(model.GetBracket(13), &seated);
    // The loose bracket has no tooth, yet asking for -1 must not return it.
    EXPECT_EQ(model.GetBracket(-1), nullptr);
    EXPECT_EQ(model.GetBrackets().size(), 2u);
    std::vector<mVEntity*> all;
    model.GetEntities(all);
    ASSERT_EQ(all.size(), 3u);
    // Brackets are listed before teeth, although the tooth was added to the model first.
    EXPECT_EQ(all[0], &loose);
    EXPECT_EQ(all[1], &seated);
    EXPECT_EQ(all[2], tooth);
    // The brackets are locals that die before the model does, so they are taken out while they
    // still exist.
    model.DeleteEntity(&loose);
    model.DeleteEntity(&seated);
    EXPECT_TRUE(model.GetBrackets().empty());
}
