/*
 * Checks the data an analysis item holds and the texts it shows, then the ordering of the segments
 * that join two landmarks. A table drives the text checks: each row builds an item from kind and
 * bounds, sets a value and compares both strings. The other item tests follow the reference lists
 * through construction, appending, copying and moving.
 */
#include "core/model/mVCephItem.h"

#include "core/model/ItemSegment.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// One item and its two expected strings. The arrow in `text` depends on the value against the
// bounds, and decimals and unit on the kind.
struct TextCase
{
    MeasureType kind;
    double low;
    double high;
    double value;
    const char* range;
    const char* text;
};

// ° is U+00B0, ↓ U+2193 and ↑ U+2191.
const TextCase kTexts[] = {
    {MeasureAngle, 118, 128, 120, "118.0-128.0", "120.0\u00B0"},
    {MeasureAngle, 118, 128, 130, "118.0-128.0", "130.0\u00B0  \u2191"},
    {MeasureAngle, 118, 128, 100, "118.0-128.0", "100.0\u00B0  \u2193"},
    {MeasureSum, 390, 402, 395.04, "390.0-402.0", "395.0\u00B0"},
    {MeasureLineAngle, -7.3, -1.7000000000000002, 3, "-7.3--1.7", "3.0\u00B0  \u2191"},
    {MeasureDistance, 68, 74, 70.04, "68.0-74.0", "70.0mm"},
    {MeasureAlongLine, -3, 1, -3.5, "-3.0-1.0", "-3.5mm  \u2193"},
    {MeasureAcrossLine, 58, 64, 64.5, "58.0-64.0", "64.5mm  \u2191"},
    {MeasurePointToLine, 2.6999999999999997, 6.5, 2.7, "2.7-6.5", "2.7mm"},
    // Ratios: a high bound below the low one is a range open upwards, never marked up.
    {MeasureRatio, 1, -1, 0.5, "1.00", "0.50  \u2193"},
    {MeasureRatio, 1, -1, 5, "1.00", "5.00"},
    {MeasureRatio, 0.75, -1, 0.9, "0.75", "0.90"},
    {MeasureRatio, 0.59, 0.63, 0.7, "0.59-0.63", "0.70  \u2191"},
    {MeasureLengthRatio, 51, 55, 53, "51.00-55.00", "53.00"},
    {MeasureLengthRatio, 51, 55, 50, "51.00-55.00", "50.00  \u2193"},
};

TEST(mVCephItem, RangeAndValueTexts)
{
    for (const TextCase& c : kTexts)
    {
        // No references are passed, so both texts must come from kind, bounds and value alone. The
        // bound 2.6999999999999997 has to print as 2.7.
        mVCephItem item(1, c.kind, c.low, c.high);
        item.SetValue(c.value);
        EXPECT_EQ(item.GetRangeStr(), c.range) << c.kind << " " << c.value;
        EXPECT_EQ(item.GetValueStr(), c.text) << c.kind << " " << c.value;
        item.SetValid(true); // validity is not consulted
        EXPECT_EQ(item.GetValueStr(), c.text);
    }
}

TEST(mVCephItem, ReferencesFillLandmarksOrItemsByKind)
{
    const mVCephItem angle(1, MeasureAngle, 118, 128, {21, 22, 23});
    EXPECT_EQ(angle.GetRelyPoint(), (std::vector<int32_t>{21, 22, 23}));
    EXPECT_TRUE(angle.GetRelyItem().empty());
    // A new item starts without validity and with value 0.0, so the value means nothing until
    // validity is set.
    EXPECT_FALSE(angle.IsValid());
    EXPECT_EQ(angle.GetValue(), 0.0);

    for (MeasureType kind : {MeasureRatio, MeasureSum})
    {
        mVCephItem combined(6, kind, 390, 402, {1, 2});
        EXPECT_EQ(combined.GetRelyItem(), (std::vector<int32_t>{1, 2}));
        EXPECT_TRUE(combined.GetRelyPoint().empty());
        // The setters append: {1, 2} followed by {3} gives {1, 2, 3}.
        combined.SetNames({3});
        EXPECT_EQ(combined.GetRelyItem(), (std::vector<int32_t>{1, 2, 3}));
    }

    mVCephItem plain(7, MeasureDistance, 68, 74);
    plain.SetTags({21});
    plain.SetTags({22});
    EXPECT_EQ(plain.GetRelyPoint(), (std::vector<int32_t>{21, 22}));
    EXPECT_EQ(plain.GetItemName(), 7);
    EXPECT_EQ(plain.GetMeasureType(), MeasureDistance);
}

TEST(mVCephItem, CopyAndMoveCarryEveryField)
{
    mVCephItem item(13, MeasureRatio, 0.59, 0.63, {12, 11});
    item.SetValue(0.6);
    item.SetValid(true);
    const mVCephItem copy = item;
    EXPECT_EQ(copy.GetRelyItem(), item.GetRelyItem());
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetValue(), 0.6);
    EXPECT_EQ(copy.GetRangeStr(), "0.59-0.63");
    // Moving comes last because the checks above still read `item`.
    const mVCephItem moved = std::move(item);
    EXPECT_EQ(moved.GetRelyItem(), (std::vector<int32_t>{12, 11}));
    EXPECT_EQ(moved.GetItemName(), 13);
}

TEST(ItemSegment, SmallerTagFirstAndOrderedByBothTags)
{
    ItemSegment s(24, 21);
    EXPECT_EQ(s.GetPointTagFrom(), 21);
    EXPECT_EQ(s.GetPointTagTo(), 24);
    EXPECT_FALSE(s.IsHighlight());
    s.SetHighlight(true);
    EXPECT_TRUE(s.IsHighlight());

    // Two of these are built with the larger tag first, (22, 21) and (24, 22), and must be swapped
    // before sorting. The two segments starting at 21 are then ordered by their second tags, 22
    // before 25.
    std::vector<ItemSegment> list{ItemSegment(23, 24), ItemSegment(22, 21), ItemSegment(21, 25),
                                  ItemSegment(24, 22)};
    std::sort(list.begin(), list.end());
    std::vector<std::pair<int, int>> pairs;
    for (const ItemSegment& seg : list)
        pairs.emplace_back(seg.GetPointTagFrom(), seg.GetPointTagTo());
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{21, 22}, {21, 25}, {22, 24}, {23, 24}}));
    // Both describe the same segment, and `std::sort` needs `<` to be false for equal elements.
    EXPECT_FALSE(ItemSegment(1, 2) < ItemSegment(2, 1));
}
} // namespace
