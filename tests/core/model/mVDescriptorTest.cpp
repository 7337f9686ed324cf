/*
 * Looks up display texts by integer key in the shared descriptor and checks them as UTF-8. Desc()
 * gives the tests the one instance, and CodePoints decodes a text so that a test can judge its
 * encoding as well as its bytes. Point tags run from 1 to 48 and measure items from 1 to 68; the
 * keys tried just outside those ranges give an empty text instead of an error.
 */
#include "core/model/mVDescriptor.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Code points of a UTF-8 text; empty when the bytes are not well-formed UTF-8.
std::vector<uint32_t> CodePoints(const std::string& text)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length. A continuation byte in lead
        // position, such as 0x80, matches no pattern and gets 0.
        const size_t length = lead < 0x80         ? 1
                              : lead >> 5 == 0x6  ? 2
                              : lead >> 4 == 0xE  ? 3
                              : lead >> 3 == 0x1E ? 4
                                                  : 0;
        // Checked before the inner loop, so a sequence cut at the end of the text is never read
        // past it.
        if (length == 0 || i + length > text.size())
            return {};
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For F0 AC 8C 97 the lead adds 0, and the six-bit parts 2C, 0C and 17
        // build up 0x2C317.
        uint32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return {};
            cp = (cp << 6) | (next & 0x3F);
        }
        points.push_back(cp);
        i += length;
    }
    return points;
}

const mVDescriptor& Desc()
{
    return *mVDescriptor::GetInstance();
}

TEST(mVDescriptor, OneInstance)
{
    EXPECT_EQ(mVDescriptor::GetInstance(), mVDescriptor::GetInstance());
}

TEST(mVDescriptor, PointTagTexts)
{
    // Tags 15 and 44 share one text, so a text cannot be turned back into a tag.
    const std::pair<ImagePointTag, const char*> cases[] = {
        {1, "右眼中心点"}, {13, "耳点"},         {14, "眶点"},
        {15, "鼻尖点"},    {19, "10mm标尺点1"},  {38, "过Me下颌下缘切线点"},
        {44, "鼻尖点"},    {48, "软组织颏前点"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Desc().GetPointTagDesc(c.first), c.second) << c.first;
}

TEST(mVDescriptor, MeasureItemTexts)
{
    const std::pair<MeasureItemName, const char*> cases[] = {
        {1, "蝶鞍角"},
        {11, "前面高"},
        {12, "后面高"},
        {13, "后面高 : 前面高"},
        {49, "Z角"},
        {66, "上、下颌骨前部的相互关系"},
        {68, "前颅底长度与下颌基骨长度比例"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Desc().GetMeasureItemDesc(c.first), c.second) << c.first;
}

TEST(mVDescriptor, EveryKeyHasWellFormedText)
{
    // CodePoints is empty both for a missing text and for a malformed one, so this one check rules
    // out either.
    for (ImagePointTag tag = 1; tag <= 48; ++tag)
        EXPECT_FALSE(CodePoints(Desc().GetPointTagDesc(tag)).empty()) << tag;
    for (MeasureItemName name = 1; name <= 68; ++name)
        EXPECT_FALSE(CodePoints(Desc().GetMeasureItemDesc(name)).empty()) << name;
}

TEST(mVDescriptor, ItemTextWithACharacterOutsideTheBasicPlane)
{
    // U+2C317 followed by 平面角; 13 bytes, code points from Python's ord().
    const std::string& text = Desc().GetMeasureItemDesc(57);
    // Four bytes for the first character and three for each of the other three.
    EXPECT_EQ(text.size(), 13u);
    EXPECT_EQ(text.substr(0, 4), "\xF0\xAC\x8C\x97");
    EXPECT_EQ(CodePoints(text), (std::vector<uint32_t>{0x2C317, 0x5E73, 0x9762, 0x89D2}));
    EXPECT_EQ(text, "\U0002C317平面角");
}

TEST(mVDescriptor, UnknownKeysGiveAStableEmptyText)
{
    for (ImagePointTag tag : {0, 49, -1})
    {
        const std::string& text = Desc().GetPointTagDesc(tag);
        EXPECT_TRUE(text.empty()) << tag;
        // Equal addresses show that the reference is to a lasting string, so a caller may keep it
        // after the call.
        EXPECT_EQ(&text, &Desc().GetPointTagDesc(tag));
    }
    for (MeasureItemName name : {0, 69, -1})
        EXPECT_TRUE(Desc().GetMeasureItemDesc(name).empty()) << name;
}

TEST(mVDescriptor, CopiesHoldTheSameTexts)
{
    const mVDescriptor copy = Desc();
    EXPECT_EQ(copy.GetMeasureItemDesc(57), Desc().GetMeasureItemDesc(57));
    EXPECT_EQ(copy.GetPointTagDesc(22), "蝶鞍点");
}
} // namespace
