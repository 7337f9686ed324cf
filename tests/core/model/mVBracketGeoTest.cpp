// Bracket shapes, their records and files, and the bracket library.

#include "ApplianceTestUtil.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVIDBFixture.h"
#include "math/mVMatrix.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using appliance_test::MakeBracket;
using model_test::ScratchDir;

namespace
{
// The system map is process-wide: every test starts from an empty one.
class BracketKitTest : public ::testing::Test
{
protected:
    // Clear does not touch the multi-bracket sets, so a test that loads one has to use a system
    // name of its own.
    void SetUp() override { mVBracketKit::GetInstance()->Clear(); }
    void TearDown() override { mVBracketKit::GetInstance()->Clear(); }
    mVBracketKit& Kit() { return *mVBracketKit::GetInstance(); }
};

// A square at height 2 with the frame origin at the same height, so the fixture's frame differs
// from the world frame when it is read back.
mVIDBFixture MakeFixture()
{
    mVIDBFixture fixture;
    test_common::BuildSquare(fixture, 2.0);
    fixture.SetFrame(mVFrame(mVPoint(0, 0, 2), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    return fixture;
}
} // namespace

TEST(mVBracketGeo, KeysFeaturesAndTheirTexts)
{
    mVBracketGeo shape;
    // The key is the FDI number, a dash and the feature number. A new shape has tooth -1 and no
    // features, hence "-1-0".
    EXPECT_EQ(shape.GetKey(), "-1-0");
    EXPECT_EQ(shape.GetFeatureDesc(), "标准转矩 不带钩");
    shape.SetFDI(13);
    shape.SetHookFeature(true);
    // The hook counts 16 in the feature number.
    EXPECT_EQ(shape.GetKey(), "13-16");
    EXPECT_EQ(shape.GetFeatureDesc(), "标准转矩 带钩");
    shape.SetHookFeature(false);
    // The first argument chooses the torque kind, true for low and false for high; the second
    // turns it on or off. The two are kept apart, so both can be on.
    shape.SetTorqueFeature(true, true);
    shape.SetTorqueFeature(false, true);
    EXPECT_TRUE(shape.IsLowTorque());
    EXPECT_TRUE(shape.IsHighTorque());
    // Low and high torque together count 3, and the hook's 16 is gone again.
    EXPECT_EQ(shape.GetKey(), "13-3");
    // With both kinds on, the text names low torque only. High torque shows once low is switched
    // off, as below.
    EXPECT_EQ(shape.GetFeatureDesc(), "低转矩 不带钩");
    shape.SetTorqueFeature(true, false);
    EXPECT_EQ(shape.GetFeatureDesc(), "高转矩 不带钩");
    EXPECT_FALSE(shape.HasHook());
}

TEST(mVBracketGeo, CopiesOwnTheirFixture)
{
    mVBracketGeo shape = MakeBracket(11, false);
    shape.SetFixture(MakeFixture());
    const mVBracketGeo copy(shape);
    ASSERT_NE(copy.GetFixture(), nullptr);
    // The copy has a fixture object of its own, so changing or destroying one shape leaves the
    // other's fixture alone.
    EXPECT_NE(copy.GetFixture(), shape.GetFixture());
    EXPECT_EQ(copy.GetFixture()->GetVertexCount(), 4);
    EXPECT_TRUE(test_common::MeshInvariantsHold(*copy.GetFixture()));
    mVBracketGeo assigned;
    assigned = shape;
    EXPECT_NE(assigned.GetFixture(), shape.GetFixture());
    // Assigning a shape without a fixture removes the one held before instead of leaving it in
    // place.
    assigned = MakeBracket(12, false);
    EXPECT_EQ(assigned.GetFixture(), nullptr);
}

TEST(mVBracketGeo, OffsetAndValidityTest)
{
    mVBracketGeo shape = MakeBracket(23, false);
    // The slot lies 1.0 above the base along Z, so nothing along the base Y axis.
    EXPECT_DOUBLE_EQ(shape.GetOffsetDist(), 0.0);
    const double one = 1.0;
    const double two = 2.0;
    // The pointer is optional: null leaves out the distance check. The slot is 1.0 from the base,
    // so 1.0 agrees with it and 2.0 does not.
    EXPECT_TRUE(shape.ValidTest(nullptr));
    EXPECT_TRUE(shape.ValidTest(&one));
    EXPECT_FALSE(shape.ValidTest(&two));

    // Slot turned by 10 degrees about the slot Z axis: a tip of 10 degrees for 23; the
    // same shape for 13 reverses the sign, so only one of the two passes.
    const double a = 10.0 * mVPi / 180.0;
    shape.SetSlotFrame(mVFrame(mVPoint(0, 0, 1.5), mVVector(std::cos(a), std::sin(a), 0),
                               mVVector(-std::sin(a), std::cos(a), 0)));
    shape.SetTip(10.0);
    EXPECT_TRUE(shape.ValidTest(nullptr));
    // The copy takes over the turned slot and the tip of 10, so only the tooth number differs in
    // the next check.
    mVBracketGeo mirrored = shape;
    mirrored.SetFDI(13);
    EXPECT_FALSE(mirrored.ValidTest(nullptr));
    mirrored.SetTip(-10.0);
    EXPECT_TRUE(mirrored.ValidTest(nullptr));

    // Torque: slot Z tilted by 5 degrees about the slot X axis.
    mVBracketGeo torqued = MakeBracket(11, false);
    const double t = 5.0 * mVPi / 180.0;
    torqued.SetSlotFrame(
        mVFrame(mVPoint(0, 0, 1.5), mVVector(1, 0, 0), mVVector(0, std::cos(t), std::sin(t))));
    // The slot is tilted but the stored torque does not say so: the test compares the stored angle
    // with the one measured between the frames.
    EXPECT_FALSE(torqued.ValidTest(nullptr));
    // The size is right and the sign wrong, so the sign counts as well.
    torqued.SetTorque(-5.0);
    EXPECT_FALSE(torqued.ValidTest(nullptr));
    torqued.SetTorque(5.0);
    EXPECT_TRUE(torqued.ValidTest(nullptr));

    // A fixture whose frame axes are not perpendicular fails the test.
    mVIDBFixture skew = MakeFixture();
    // X (1, 0, 0) and Y (1, 1, 0) have the dot product 1, where perpendicular axes would give 0.
    mVFrame bad;
    bad.Set(mVPoint(), mVVector(1, 0, 0), mVVector(1, 1, 0), mVVector(0, 0, 1));
    skew.SetFrame(bad);
    // The shape passed just before, so the fixture is the only thing that can make it fail now.
    torqued.SetFixture(skew);
    EXPECT_FALSE(torqued.ValidTest(nullptr));
}

TEST(mVBracketGeo, FileRoundTripComputesSizeRanges)
{
    ScratchDir dir;
    mVBracketGeo shape = MakeBracket(13, true);
    shape.SetTorque(-7.5);
    shape.SetTip(4.25);
    shape.SetSlotPoint(mVPoint(-1, 0, 1.5), mVPoint(1, 0, 1.5));
    shape.SetFixture(MakeFixture());
    // Filled with 9 so that the 0.0 below is seen to be written by the call and not left over.
    double range[2] = {9, 9};
    shape.GetWidthRange(range);
    EXPECT_DOUBLE_EQ(range[0], 0.0); // built in memory: not computed yet
    // The extension is accepted in capitals; the attachment extension .mva is refused.
    ASSERT_TRUE(shape.Save(dir.File("13.MVB")));
    EXPECT_FALSE(shape.Save(dir.File("13.mva")));

    mVBracketGeo back;
    ASSERT_TRUE(back.Load(dir.File("13.MVB")));
    EXPECT_EQ(back.GetKey(), "13-16");
    EXPECT_DOUBLE_EQ(back.GetTorque(), -7.5);
    EXPECT_DOUBLE_EQ(back.GetTip(), 4.25);
    mVPoint p1, p2;
    back.GetSlotPoint(p1, p2);
    case_test::ExpectNear(p2, mVPoint(1, 0, 1.5), 0.0);
    case_test::ExpectNear(back.GetSlotFrame().GetOrigin(), mVPoint(0, 0, 1.5), 0.0);
    ASSERT_NE(back.GetFixture(), nullptr);
    case_test::ExpectNear(back.GetFixture()->GetFrame().GetOrigin(), mVPoint(0, 0, 2), 0.0);
    EXPECT_EQ(back.GetVertexCount(), 5);
    EXPECT_TRUE(test_common::MeshInvariantsHold(back));
    EXPECT_TRUE(test_common::MeshInvariantsHold(*back.GetFixture()));
    back.GetWidthRange(range);
    // The shape was saved while its range still read 0, so these values cannot come from the file:
    // loading works them out from the vertices.
    EXPECT_DOUBLE_EQ(range[0], -0.5);
    EXPECT_DOUBLE_EQ(range[1], 0.5);
    back.GetHeightRange(range);
    EXPECT_DOUBLE_EQ(range[0], -0.5);
    EXPECT_DOUBLE_EQ(range[1], 0.5);

    mVBracketGeo fromBytes;
    ASSERT_TRUE(fromBytes.LoadString(model_test::ReadAll(dir.File("13.MVB"))));
    EXPECT_EQ(fromBytes.GetKey(), "13-16");
}

// The fixture read with a shape keeps its stored id and state, so a read shape writes the
// bytes it was read from.
TEST(mVBracketGeo, ReadFixtureKeepsItsIdAndState)
{
    mVBracketGeo shape = MakeBracket(23, true);
    shape.SetFixture(MakeFixture());
    // Set by hand, so a fixture that was given a fresh id on reading would be noticed.
    shape.GetFixture()->SetID(4242);
    shape.GetFixture()->SetSelected(true);
    std::ostringstream out;
    shape.Write(out, 0);

    mVBracketGeo back;
    std::istringstream in(out.str());
    ASSERT_TRUE(back.Read(in, 0, nullptr));
    ASSERT_NE(back.GetFixture(), nullptr);
    EXPECT_EQ(back.GetFixture()->GetID(), 4242);
    EXPECT_TRUE(back.GetFixture()->IsSelected());
    std::ostringstream again;
    back.Write(again, 0);
    EXPECT_EQ(again.str(), out.str());
}

TEST(mVBracketGeo, RefusesCutAndHostileRecords)
{
    mVBracketGeo shape = MakeBracket(21, false);
    shape.SetFixture(MakeFixture());
    std::ostringstream out;
    shape.Write(out, 0);
    model_test::SweepHostile(out.str(),
                             [](std::istream& in)
                             {
                                 mVBracketGeo back;
                                 return back.Read(in, 0, nullptr);
                             });
    ScratchDir dir;
    model_test::WriteAll(dir.File("junk.mvb"), "junk");
    mVBracketGeo target = MakeBracket(22, false);
    EXPECT_FALSE(target.Load(dir.File("junk.mvb")));
    // The length is passed because the text contains zero bytes: without it the string would end
    // after the first byte.
    EXPECT_FALSE(target.LoadString(std::string("\x04\0\0\0", 4)));
    // Both failed loads leave the target with its own key.
    EXPECT_EQ(target.GetKey(), "22-0");
}

TEST_F(BracketKitTest, LoadsASystemFolderAndKeepsTheFirstOfEachKey)
{
    ScratchDir dir;
    mVBracketGeo first = MakeBracket(13, false);
    first.SetTip(1.0);
    mVBracketGeo second = MakeBracket(13, false);
    second.SetTip(2.0);
    ASSERT_TRUE(first.Save(dir.File("a.mvb")));
    // Has the same key as a.mvb but a tip of 2.0. In plain byte order the capital B would come
    // first and win; the tip of 1.0 expected below shows that case is ignored when sorting.
    ASSERT_TRUE(second.Save(dir.File("B.MVB")));
    ASSERT_TRUE(MakeBracket(13, true).Save(dir.File("c.mvb")));
    ASSERT_TRUE(MakeBracket(11, false).Save(dir.File("尖牙.mvb")));
    appliance_test::MakeFolder(dir.File("sub"));
    ASSERT_TRUE(MakeBracket(14, false).Save(dir.File("sub/d.mvb")));
    model_test::WriteAll(dir.File("e.mvb"), "broken");

    Kit().LoadBracket("S", dir.File(""));
    mVBracketGeo* kept = Kit().GetBracketGeo("S-13-0");
    ASSERT_NE(kept, nullptr);
    EXPECT_DOUBLE_EQ(kept->GetTip(), 1.0);
    // Cleared first, so that the second load can be seen to raise it again.
    kept->SetUpdateVBO(false);
    Kit().LoadBracket("S", dir.File(""));
    // The held object stays the same, so pointers handed out earlier remain usable after a
    // repeated load.
    EXPECT_EQ(Kit().GetBracketGeo("S-13-0"), kept);
    EXPECT_TRUE(kept->IsUpdateVBO()); // a second load only flags the held shape
    EXPECT_NE(Kit().GetBracketGeo("S-13-16"), nullptr);
    EXPECT_NE(Kit().GetBracketGeo("S-11-0"), nullptr);
    EXPECT_EQ(Kit().GetBracketGeo("S-14-0"), nullptr); // sub-folders are not read
    // Single and multi-bracket shapes are kept in separate maps: a key held in one is not found
    // through the other.
    EXPECT_EQ(Kit().GetMultiBracketGeo("S-13-0"), nullptr);
}

TEST_F(BracketKitTest, ToothLookupsMatchTheSystemPrefixOnly)
{
    ScratchDir dir;
    ASSERT_TRUE(MakeBracket(13, true).Save(dir.File("a.mvb")));
    ASSERT_TRUE(MakeBracket(13, false).Save(dir.File("b.mvb")));
    ASSERT_TRUE(MakeBracket(-1, false).Save(dir.File("c.mvb")));
    // "S-130-0" also begins with "S-13", so the match has to include the dash after the tooth
    // number.
    ASSERT_TRUE(MakeBracket(130, false).Save(dir.File("d.mvb")));
    Kit().LoadBracket("S", dir.File(""));
    // "XS-13-0" contains "S-13-", so the system name must match from the start of the key and not
    // anywhere in it.
    Kit().LoadBracket("XS", dir.File(""));

    // Two shapes fit tooth 13; the lookup for a single one returns the smallest key, the shape
    // without a hook.
    EXPECT_EQ(Kit().GetBracketGeo("S", 13), Kit().GetBracketGeo("S-13-0"));
    // The null entry stands for earlier results and shows that the call appends.
    std::vector<mVBracketGeo*> out{nullptr};
    ASSERT_TRUE(Kit().GetBracketGeo("S", 13, out));
    // Appended after what was there, smallest key first; no shape of "XS" or of tooth 130.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], Kit().GetBracketGeo("S-13-0"));
    EXPECT_EQ(out[2], Kit().GetBracketGeo("S-13-16"));
    EXPECT_EQ(Kit().GetBracketGeo("XS", 13), Kit().GetBracketGeo("XS-13-0"));
    EXPECT_NE(Kit().GetBracketGeo("XS", 13), Kit().GetBracketGeo("S", 13));
    // The double dash is correct: one separates the system name, the other is the minus sign of
    // tooth -1.
    EXPECT_EQ(Kit().GetBracketGeo("S", -1), Kit().GetBracketGeo("S--1-0"));
    // "S-13-0" starts with "S-1", but tooth 1 itself has no shape, so the answer is null.
    EXPECT_EQ(Kit().GetBracketGeo("S", 1), nullptr);
    std::vector<mVBracketGeo*> none;
    // An unknown system gives false and adds nothing to the vector.
    EXPECT_FALSE(Kit().GetBracketGeo("T", 13, none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(mVBracketKit::FormatKey("S", "13-16"), "S-13-16");
}

TEST_F(BracketKitTest, ClearKeepsMultiBracketSetsAndStringsLoad)
{
    ScratchDir dir;
    ASSERT_TRUE(MakeBracket(21, false).Save(dir.File("a.mvb")));
    // This set stays in the process after the test because Clear does not remove it, so its name
    // is one that no other test here uses.
    Kit().LoadMultiBracket("ClearKeepsMulti", dir.File(""));
    // The bytes come first and the system name second, the reverse of LoadBracket.
    EXPECT_TRUE(Kit().LoadBracketString(model_test::ReadAll(dir.File("a.mvb")), "M"));
    EXPECT_FALSE(Kit().LoadBracketString("short", "M"));
    EXPECT_NE(Kit().GetBracketGeo("M-21-0"), nullptr);
    Kit().Clear();
    EXPECT_EQ(Kit().GetBracketGeo("M-21-0"), nullptr);
    EXPECT_NE(Kit().GetMultiBracketGeo("ClearKeepsMulti-21-0"), nullptr);
}
