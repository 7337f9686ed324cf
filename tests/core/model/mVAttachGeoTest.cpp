// Attachment shapes, their records and files, and the attachment library.

#include "ApplianceTestUtil.h"
#include "core/model/mVAttachGeoFree.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"

#include <gtest/gtest.h>
#include <sstream>

using appliance_test::MakeFixed;
using model_test::ScratchDir;

namespace
{
// The library is process-wide: every test starts from an empty one.
class AttachKitTest : public ::testing::Test
{
protected:
    // An entry left by an earlier test would shift the indexes and sizes that the tests below
    // check, so the library is emptied before and after each one.
    void SetUp() override { mVAttachGeoKit::GetInstance()->Clear(); }
    void TearDown() override { mVAttachGeoKit::GetInstance()->Clear(); }
    mVAttachGeoKit& Kit() { return *mVAttachGeoKit::GetInstance(); }
};

// Gives a fixed shape's own id, or the marker "<free>" when the cast yields null, which also
// covers a null pointer. The marker keeps a free shape apart from a fixed shape that has no id.
std::string IdOf(const mVAttachGeo* shape)
{
    const auto* fixed = dynamic_cast<const mVAttachGeoFixed*>(shape);
    return fixed != nullptr ? fixed->GetAttachId() : std::string("<free>");
}
} // namespace

TEST(mVAttachGeo, KindsAndFrames)
{
    const mVAttachGeo base;
    const mVAttachGeoFixed fixed = MakeFixed("A");
    const mVAttachGeoFree free("切割指示", AttachCutIndication);
    EXPECT_FALSE(base.IsFree());
    EXPECT_FALSE(fixed.IsFree());
    EXPECT_TRUE(free.IsFree());
    EXPECT_EQ(base.GetObjectType(), MESH_TYPE);
    EXPECT_DOUBLE_EQ(free.GetRadius(), 0.25);
    EXPECT_EQ(free.GetTooth(), nullptr);
    const mVFrame& world = free.GetFrame();
    // A tolerance of 0.0 demands the exact world frame: a free shape that was never placed has no
    // rounding to excuse.
    case_test::ExpectNear(world.GetOrigin(), mVPoint(0, 0, 0), 0.0);
    case_test::ExpectNear(world.DirZ(), mVVector(0, 0, 1), 0.0);
}

TEST(mVAttachGeoFixed, FrameAtDepthBelowTheTop)
{
    // All vertices below the frame plane: the frame stays where it is.
    mVAttachGeoFixed below = MakeFixed("A", "m", -2.0);
    // The top lies at -2.0, below the plane. If the frame followed the top here, depth 0.0 would
    // put the origin at z = -2.0 instead of 0.
    const mVFrame unchanged = below.GetFrame(0.0);
    case_test::ExpectNear(unchanged.GetOrigin(), mVPoint(0, 0, 0), 1e-12);

    // Highest vertex 1.5 above: 0.5 below the top is 1.0 along Z.
    mVAttachGeoFixed above = MakeFixed("B", "m", 1.5);
    case_test::ExpectNear(above.GetFrame(0.5).GetOrigin(), mVPoint(0, 0, 1.0), 1e-12);
    // GetMoveFrame shifts by a plain signed distance along Z and ignores the vertices: -2.0 lands
    // on z = -2.0 although the top is at 1.5.
    case_test::ExpectNear(above.GetMoveFrame(-2.0).GetOrigin(), mVPoint(0, 0, -2.0), 1e-12);
    // Only the origin moves; the axes are those of the shape's own frame.
    case_test::ExpectNear(above.GetFrame(0.5).DirZ(), mVVector(0, 0, 1), 1e-12);
}

TEST(mVAttachGeoFixed, AttachmentFileRoundTrip)
{
    ScratchDir dir;
    mVAttachGeoFixed shape = MakeFixed("id-7", "矩形附件");
    // The frame is turned a quarter about Z and its origin has three different coordinates, so a
    // swapped axis or a dropped field shows up after loading.
    shape.SetFrame(mVFrame(mVPoint(1, 2, 3), mVVector(0, 1, 0), mVVector(-1, 0, 0)));
    ASSERT_TRUE(shape.SaveAtt(dir.File("a.mva")));

    mVAttachGeoFixed back;
    ASSERT_TRUE(back.LoadAtt(dir.File("a.mva")));
    EXPECT_EQ(back.GetAttachId(), "id-7");
    EXPECT_EQ(back.GetMenuName(), "矩形附件");
    // Type 5 and convexity 0.75 are not set in this test; they are what MakeFixed gives the shape.
    EXPECT_EQ(back.GetType(), 5);
    EXPECT_DOUBLE_EQ(back.GetConvexity(), 0.75);
    EXPECT_EQ(back.GetVertexCount(), 4);
    EXPECT_EQ(back.GetFaceCount(), 2);
    case_test::ExpectNear(back.GetFrame().GetOrigin(), mVPoint(1, 2, 3), 0.0);
    case_test::ExpectNear(back.GetFrame().DirX(), mVVector(0, 1, 0), 0.0);

    // The same bytes held in memory.
    mVAttachGeoFixed fromBytes;
    // LoadString takes the contents of an attachment file, not its path, and accepts the bytes
    // exactly as SaveAtt wrote them.
    ASSERT_TRUE(fromBytes.LoadString(model_test::ReadAll(dir.File("a.mva"))));
    EXPECT_EQ(fromBytes.GetAttachId(), "id-7");

    // The base record through Save holds the id only.
    ASSERT_TRUE(shape.Save(dir.File("id.mva")));
    mVAttachGeoFixed idOnly;
    ASSERT_TRUE(idOnly.Load(dir.File("id.mva")));
    EXPECT_EQ(idOnly.GetAttachId(), "id-7");
    // No vertex comes back, so a shape has to go through SaveAtt to keep its geometry. A record
    // from Save can only name a shape held elsewhere.
    EXPECT_EQ(idOnly.GetVertexCount(), 0);
}

TEST(mVAttachGeoFixed, RefusesWrongExtensionBadFrameAndShortFile)
{
    ScratchDir dir;
    const mVAttachGeoFixed shape = MakeFixed("A");
    // Both writers check the extension before they create anything: the empty folder below proves
    // that a refused name leaves no file behind.
    EXPECT_FALSE(shape.SaveAtt(dir.File("a.mvb")));
    EXPECT_FALSE(shape.Save(dir.File("a.txt")));
    EXPECT_EQ(dir.EntryCount(), 0u);

    ASSERT_TRUE(shape.SaveAtt(dir.File("a.mva")));
    const std::string bytes = model_test::ReadAll(dir.File("a.mva"));
    // The contents of this copy are valid, so its extension alone makes the load fail.
    model_test::WriteAll(dir.File("copy.mvb"), bytes);
    model_test::WriteAll(dir.File("junk.mva"), "not an attachment file");
    // Cutting only the last three bytes lets the earlier fields, the id among them, read well. The
    // failure comes at the very end, when a reader that filled the shape as it went would already
    // have changed it.
    model_test::WriteAll(dir.File("cut.mva"), bytes.substr(0, bytes.size() - 3));

    mVAttachGeoFixed target = MakeFixed("keep");
    EXPECT_FALSE(target.LoadAtt(dir.File("copy.mvb")));
    EXPECT_FALSE(target.LoadAtt(dir.File("junk.mva")));
    EXPECT_FALSE(target.LoadAtt(dir.File("cut.mva")));
    EXPECT_FALSE(target.LoadString(bytes.substr(0, bytes.size() - 3)));
    // The source id is "A", so "keep" proves that none of the four failed loads wrote a partial
    // result. A caller can go on using its shape after a refusal.
    EXPECT_EQ(target.GetAttachId(), "keep");
    EXPECT_DOUBLE_EQ(target.GetConvexity(), 0.75);
}

TEST(mVAttachGeoFree, RecordRoundTripResolvesTheTooth)
{
    mVModel model;
    // The tooth goes to the model as a raw pointer and is never deleted here. The pointer is used
    // below only while the model lives.
    auto* tooth = new mVTooth;
    tooth->SetFDI(16);
    test_common::AddDisk(*tooth, 6, 0.0);
    model.AddEntity(tooth);

    mVAttachGeoFree shape("压力区", AttachPressureArea);
    test_common::BuildSquare(shape);
    shape.SetTooth(tooth);
    shape.SetRadius(0.4);
    shape.SetClosed(true);
    std::ostringstream out;
    shape.Write(out, 0x502);

    // The path is empty here (n = 0), which is a valid record.
    mVAttachGeoFree back;
    std::istringstream in(out.str());
    // The record names the tooth by its FDI number, 16, and Read looks that number up in the given
    // model. The result is the same tooth object, not a copy.
    ASSERT_TRUE(back.Read(in, 0x502, &model));
    EXPECT_EQ(back.GetTooth(), tooth);
    EXPECT_TRUE(back.GetPathVtx().empty());
    EXPECT_TRUE(back.IsClosed());
    EXPECT_DOUBLE_EQ(back.GetRadius(), 0.4);
    EXPECT_EQ(back.GetMenuName(), "压力区");
    EXPECT_EQ(back.GetType(), AttachPressureArea);
    EXPECT_EQ(back.GetFaceCount(), 2);
    EXPECT_TRUE(test_common::MeshInvariantsHold(back));

    // Without a model the tooth stays unset.
    mVAttachGeoFree noModel;
    std::istringstream again(out.str());
    ASSERT_TRUE(noModel.Read(again, 0x502, nullptr));
    // A missing model is no error: Read still succeeds and the other fields load.
    EXPECT_EQ(noModel.GetTooth(), nullptr);
}

TEST(mVAttachGeoFree, RefusesPathIdsOutsideTheToothAndHostileBytes)
{
    mVModel model;
    auto* tooth = new mVTooth;
    tooth->SetFDI(21);
    test_common::AddDisk(*tooth, 4, 0.0); // vertices 0..4
    model.AddEntity(tooth);

    // A record by hand: base record, n = 2, ids, closed, radius, FDI.
    auto record = [](int32_t secondId)
    {
        std::ostringstream out;
        mVAttachGeo base("m", AttachCutIndication);
        base.Write(out, 0);
        out << model_test::Le<int32_t>(2) << model_test::Le<int32_t>(1)
            << model_test::Le<int32_t>(secondId) << std::string(1, '\0')
            << model_test::Le<double>(0.3) << model_test::Le<int32_t>(21);
        return out.str();
    };
    mVAttachGeoFree good;
    std::istringstream inGood(record(4));
    ASSERT_TRUE(good.Read(inGood, 0, &model));
    // 4 is the last vertex of the disk, so the upper end of the range is accepted.
    EXPECT_EQ(good.GetPathVtx(), (std::vector<int32_t>{1, 4}));

    // One step outside either end of 0..4: 5 is just past the last vertex and -1 just before the
    // first.
    for (const int32_t bad : {5, -1})
    {
        mVAttachGeoFree shape;
        std::istringstream in(record(bad));
        EXPECT_FALSE(shape.Read(in, 0, &model)) << bad;
        // The stream itself is marked as failed, so code that reads further records from it stops
        // too.
        EXPECT_TRUE(in.fail());
        // The first id, 1, was valid, yet it is not kept: the path is taken whole or not at all.
        EXPECT_TRUE(shape.GetPathVtx().empty());
    }
    model_test::SweepHostile(record(4),
                             [&](std::istream& in)
                             {
                                 // A new shape for each attempt, so nothing left by one damaged
                                 // record can affect the next.
                                 mVAttachGeoFree shape;
                                 return shape.Read(in, 0, &model);
                             });
}

TEST_F(AttachKitTest, LoadsAFolderInNameOrderAndAppendsTheFreeKinds)
{
    ScratchDir dir;
    ASSERT_TRUE(MakeFixed("B", "second").SaveAtt(dir.File("b.mva")));
    ASSERT_TRUE(MakeFixed("A", "first").SaveAtt(dir.File("A.MVA"))); // capital extension
    ASSERT_TRUE(MakeFixed("B", "duplicate").SaveAtt(dir.File("c.mva")));
    ASSERT_TRUE(MakeFixed("中", "中文").SaveAtt(dir.File("附件.mva")));
    ASSERT_TRUE(MakeFixed("", "no id").SaveAtt(dir.File("d.mva")));
    appliance_test::MakeFolder(dir.File("sub"));
    ASSERT_TRUE(MakeFixed("S", "nested").SaveAtt(dir.File("sub/s.mva")));
    // One unreadable file must not end the folder load: 附件.mva sorts after it and is still
    // expected below.
    model_test::WriteAll(dir.File("e.mva"), "broken");
    model_test::WriteAll(dir.File("f.txt"), "other");

    Kit().Load(dir.File(""));
    const auto& all = Kit().GetAll();
    // Four files and two free kinds: A.MVA, b.mva, d.mva and 附件.mva are taken. c.mva repeats an
    // id, sub is not entered, e.mva is unreadable and f.txt has another extension.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(IdOf(all[0]), "A");
    EXPECT_EQ(IdOf(all[1]), "B");
    EXPECT_EQ(all[1]->GetMenuName(), "second"); // the first of the duplicate ids is kept
    EXPECT_EQ(IdOf(all[2]), "");                // d.mva; its empty id is never found
    EXPECT_EQ(IdOf(all[3]), "中");
    EXPECT_EQ(all[4]->GetMenuName(), "切割指示");
    EXPECT_EQ(all[4]->GetType(), AttachCutIndication);
    EXPECT_EQ(all[5]->GetMenuName(), "压力区");
    EXPECT_EQ(all[5]->GetType(), AttachPressureArea);
    EXPECT_TRUE(all[5]->IsFree());

    EXPECT_EQ(Kit().Find("A"), all[0]);
    EXPECT_EQ(Kit().Find("中"), all[3]);
    EXPECT_EQ(Kit().Find(""), nullptr);
    EXPECT_EQ(Kit().Find("S"), nullptr);
    // Ids are compared with their case: "A" is held, "a" is not.
    EXPECT_EQ(Kit().Find("a"), nullptr);
    EXPECT_EQ(Kit().Find("切割指示"), nullptr); // free shapes are never found by id
    // The menu name reaches fixed and free shapes alike, which makes it the lookup to use for the
    // free kinds.
    EXPECT_EQ(Kit().FindByMenu("切割指示"), all[4]);
    EXPECT_EQ(Kit().FindByMenu("中文"), all[3]);
    EXPECT_EQ(Kit().FindByMenu("nothing"), nullptr);

    // A second load appends the free kinds again but no shape of a held id.
    Kit().Load(dir.File(""));
    // The six held entries keep their places and three follow: d.mva at index 6, then the two free
    // kinds at 7 and 8.
    ASSERT_EQ(Kit().GetAll().size(), 9u);
    EXPECT_EQ(Kit().GetAll()[7]->GetMenuName(), "切割指示");
    EXPECT_EQ(Kit().GetAll()[8]->GetMenuName(), "压力区");
    EXPECT_EQ(IdOf(Kit().GetAll()[6]), ""); // the shape of d.mva again: its id is not held
}

TEST_F(AttachKitTest, LoadStringAddsOneShapeUnlessItsIdIsHeld)
{
    ScratchDir dir;
    ASSERT_TRUE(MakeFixed("X").SaveAtt(dir.File("x.mva")));
    const std::string bytes = model_test::ReadAll(dir.File("x.mva"));
    EXPECT_TRUE(Kit().LoadString(bytes));
    // The result tells whether the bytes could be read, not whether the library grew: the second
    // call returns true and the size stays 1.
    EXPECT_TRUE(Kit().LoadString(bytes));
    EXPECT_EQ(Kit().GetAll().size(), 1u);
    // The first 20 bytes are not a whole shape, so the call fails and adds nothing.
    EXPECT_FALSE(Kit().LoadString(bytes.substr(0, 20)));
    EXPECT_EQ(Kit().GetAll().size(), 1u);
    EXPECT_NE(Kit().Find("X"), nullptr);
    Kit().LoadOtherAtt();
    // One shape from the bytes plus two added by LoadOtherAtt, as many as the free kinds a folder
    // load appends.
    EXPECT_EQ(Kit().GetAll().size(), 3u);
}
