// The clinical guide: IPR and wire maps keyed by step, segments, comment, and its record.

#include "core/model/mVClinicGuide.h"

#include "ModelTestUtil.h"

#include <gtest/gtest.h>
#include <sstream>

using model_test::Le;

// Entries under one step are an ordered list that allows duplicates, and an edit acts on the first
// entry whose tooth pair matches. After the change to 0.4 the list is {0.4, 0.2}, so removing the
// same pair takes the 0.4 and leaves 0.2.
TEST(mVClinicGuideTest, IprEditing)
{
    mVClinicGuide guide;
    EXPECT_FALSE(guide.HasIPR());
    guide.AddIPR(5, 11, 21, 0.2);
    guide.AddIPR(5, 11, 21, 0.2);
    ASSERT_EQ(guide.GetIPRInfo().at(5).size(), 2u);
    guide.ModifyIPR(5, 11, 21, 0.4);
    EXPECT_DOUBLE_EQ(guide.GetIPRInfo().at(5)[0].amount, 0.4);
    guide.RemoveIPR(5, 11, 21);
    ASSERT_EQ(guide.GetIPRInfo().at(5).size(), 1u);
    EXPECT_DOUBLE_EQ(guide.GetIPRInfo().at(5)[0].amount, 0.2);
    // Adding a step without teeth empties its list but keeps the key; it takes RemoveIPR with the
    // step alone to drop the key itself.
    guide.AddIPR(5);
    EXPECT_TRUE(guide.GetIPRInfo().at(5).empty());
    guide.RemoveIPR(5);
    EXPECT_FALSE(guide.HasIPR());
    // Modifying an absent step creates it with an empty list. HasIPR therefore reports that a step
    // exists, not that it holds an entry.
    guide.ModifyIPR(7, 11, 21, 0.3);
    EXPECT_TRUE(guide.HasIPR());
    EXPECT_TRUE(guide.GetIPRInfo().at(7).empty());
}

TEST(mVClinicGuideTest, WireEntries)
{
    mVClinicGuide guide;
    guide.UpdateWireInfo(3, "NiTi", "", "");
    ASSERT_EQ(guide.GetWireInfo().count(3), 1u);
    EXPECT_EQ(guide.GetWireInfo().at(3).first, "NiTi");
    EXPECT_EQ(guide.GetWireInfo().at(3).second, "");
    // This second update of step 3 takes the entry out of the map instead of overwriting it.
    guide.UpdateWireInfo(3, "", "0.014", "round");
    EXPECT_TRUE(guide.GetWireInfo().empty());
}

TEST(mVClinicGuideTest, EmptyGuideWritesFourZeroCounts)
{
    std::ostringstream out;
    // Four int32 counts of zero make the 16 bytes: IPR steps, wire entries, segments and comment
    // length.
    mVClinicGuide().Write(out, 0x502);
    EXPECT_EQ(out.str(), std::string(16, '\0'));
}

// Hand-built record: IPR step 4 twice (the first kept), one wire entry, one segment.
TEST(mVClinicGuideTest, RecordRoundTripAndRepeatedStep)
{
    // Each entry repeats its step before the two teeth and the amount, 20 bytes in all.
    auto ipr = [](int step, int a, int b, double amount)
    { return Le<int32_t>(step) + Le<int32_t>(a) + Le<int32_t>(b) + Le<double>(amount); };
    auto str = [](const std::string& s) { return Le<int32_t>(int32_t(s.size())) + s; };
    const std::string record =
        Le<int32_t>(2) + Le<int32_t>(4) + Le<int32_t>(1) + ipr(4, 11, 21, 0.25) + Le<int32_t>(4) +
        Le<int32_t>(1) + ipr(4, 12, 11, 0.5) + Le<int32_t>(1) + Le<int32_t>(2) + str("a") +
        str("bb") + str("") + Le<int32_t>(1) + Le<int32_t>(2) + Le<int32_t>(13) + Le<int32_t>(12) +
        std::string(1, '\1') + str("note");
    mVClinicGuide guide;
    std::istringstream in(record);
    EXPECT_TRUE(guide.Read(in, 0x502));
    // The stream is still good because the reader stops exactly at the last comment byte and does
    // not probe for the end.
    EXPECT_TRUE(in.good());
    ASSERT_EQ(guide.GetIPRInfo().size(), 1u);
    ASSERT_EQ(guide.GetIPRInfo().at(4).size(), 1u);
    EXPECT_EQ(guide.GetIPRInfo().at(4)[0].secondTooth, 21);
    EXPECT_EQ(guide.GetWireInfo().at(2).second, "bb");
    ASSERT_EQ(guide.GetIDBInfo().size(), 1u);
    EXPECT_EQ(guide.GetIDBInfo()[0].teeth, (std::vector<int32_t>{13, 12}));
    EXPECT_TRUE(guide.GetIDBInfo()[0].collided);
    EXPECT_EQ(guide.GetComment(), "note");

    std::ostringstream out;
    guide.Write(out, 0x502);
    mVClinicGuide back;
    std::istringstream again(out.str());
    // Written under one tag, read under another and rewritten under 0, the record keeps the same
    // bytes, so its layout does not depend on these tags.
    back.Read(again, 0x501);
    EXPECT_EQ(back.GetIPRInfo().at(4)[0].amount, 0.25);
    EXPECT_EQ(back.GetWireInfo().at(2).first, "a");
    EXPECT_EQ(back.GetIDBInfo()[0].teeth, guide.GetIDBInfo()[0].teeth);
    EXPECT_EQ(back.GetComment(), "note");
    std::ostringstream rewritten;
    back.Write(rewritten, 0);
    EXPECT_EQ(rewritten.str(), out.str());

    // Read returns true even for a record cut at any byte. The failed stream is the sole sign of
    // the loss, so a caller has to test the stream as well.
    for (size_t cut = 0; cut < out.str().size(); ++cut)
    {
        mVClinicGuide partial;
        std::istringstream cutIn(out.str().substr(0, cut));
        EXPECT_TRUE(partial.Read(cutIn, 0x502));
        EXPECT_TRUE(cutIn.fail()) << cut;
    }
    // A count promising more than the stream holds.
    std::istringstream huge(Le<int32_t>(0x7fffffff));
    // An oversized count must end in a failed stream and leave no IPR step behind.
    mVClinicGuide none;
    none.Read(huge, 0x502);
    EXPECT_TRUE(huge.fail());
    EXPECT_FALSE(none.HasIPR());
}
