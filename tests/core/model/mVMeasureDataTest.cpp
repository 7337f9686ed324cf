/*
 * Checks the list that owns image measures and its binary record. A record is a measure count
 * followed by each measure's type and body; reading creates the matching class from the type and
 * appends it to the list. One filled list containing four kinds serves as the common input: it is
 * read back, cut at each length and patched at chosen offsets. The offsets in the tests rest on
 * where each measure of that record ends, so a change to the fill helper has to be carried over to
 * those sizes. Failed reads keep the measures completed before the failure.
 */
#include "core/model/mVMeasureData.h"

#include "core/model/mVCephMeasure.h"
#include "core/model/mVFaceProfile.h"
#include "core/model/mVFaceProportion.h"
#include "core/model/mVMidPlane.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace
{
// Differs from the red, green, blue and black that the measures hand out, so a colour that
// survived reading would be noticed.
const mVColor kOddColour(9, 9, 9, 9);

mVImagePoint Point(ImagePointTag tag, double x, double y)
{
    mVImagePoint p(tag, x, y);
    p.SetColor(kOddColour); // not stored: reading gives the measure's own colour
    return p;
}

mVFrame TestFrame()
{
    mVFrame frame;
    frame.Set(mVPoint(7, 8, 9), mVVector(1, 0, 0), mVVector(0, 1, 0), mVVector(0, 0, 1));
    return frame;
}

// One measure of every kind; tag 20 in the face proportion is no candidate of it.
void FillEveryKind(mVMeasureData& data)
{
    mVImageMeasure* proportion = data.AddImageMeasure(FaceProportionMeasure);
    proportion->AddMeasurePoint(Point(1, 0.1, 0.2));
    proportion->AddMeasurePoint(Point(12, 0.3, 0.4));
    proportion->AddMeasurePoint(Point(20, 0.5, 0.6));
    mVImageMeasure* profile = data.AddImageMeasure(FaceProfileMeasure);
    profile->AddMeasurePoint(Point(13, -0.25, 1.5));
    profile->AddMeasurePoint(Point(5, 0.75, 0.125));
    auto* mid = static_cast<mVMidPlane*>(data.AddImageMeasure(MidPlaneMeasure));
    mid->AddMeasurePoint(Point(1, 0.11, 0.12));
    mid->AddMeasurePoint(Point(4, 0.21, 0.22));
    mid->AddMeasurePoint(Point(17, 0.31, 0.32));
    mid->SetToothPoint(mVPoint(1, 2, 3), mVPoint(4, 5, 6));
    mid->SetFrame(TestFrame());
    auto* ceph = static_cast<mVCephMeasure*>(data.AddImageMeasure(CephalometricMeasure));
    // Choosing the analysis comes before the landmarks here; the choice is not in the record, only
    // the two landmarks are.
    ceph->PrepareCandidate(mVCephMeasure::Wits);
    ceph->AddMeasurePoint(Point(19, 0.01, 0.02));
    ceph->AddMeasurePoint(Point(41, 0.99, 0.98));
}

// Where each measure of FillEveryKind's record ends: 4 count bytes, then per measure the
// type (4), the landmark count (4), 20 bytes per landmark and the mid plane's 144.
const size_t kMeasureEnds[] = {4 + 68, 4 + 68 + 48, 4 + 68 + 48 + 212, 4 + 68 + 48 + 212 + 48};
// The parts are 8 + 3 x 20 = 68, 8 + 2 x 20 = 48, 8 + 3 x 20 + 144 = 212 and again 48. The
// measures therefore end at 72, 120, 332 and 380, and the whole record has 380 bytes.
const size_t kRecordSize = kMeasureEnds[3];

std::string EveryKindRecord()
{
    mVMeasureData data;
    FillEveryKind(data);
    std::ostringstream out;
    data.Write(out, 0x401);
    return out.str();
}

// Overwrites four bytes in the machine's own byte order. The string is taken by value, so the
// caller's record stays intact; the offset must leave four bytes before the end.
std::string Patched(std::string bytes, size_t offset, int32_t value)
{
    std::memcpy(&bytes[offset], &value, sizeof(value));
    return bytes;
}

std::vector<int> Rgba(const mVColor& c)
{
    return {c.GetR(), c.GetG(), c.GetB(), c.GetA()};
}

// Compares tags and positions with the written measure, but the colour with what the read measure
// itself gives for the tag, since colours are set anew on reading.
void ExpectSamePoints(const mVImageMeasure& read, const mVImageMeasure& written)
{
    ASSERT_EQ(read.GetMeasurePoint().size(), written.GetMeasurePoint().size());
    for (size_t i = 0; i < read.GetMeasurePoint().size(); ++i)
    {
        const mVImagePoint& a = read.GetMeasurePoint(static_cast<int>(i));
        const mVImagePoint& b = written.GetMeasurePoint(static_cast<int>(i));
        EXPECT_EQ(a.GetTag(), b.GetTag());
        EXPECT_EQ(a.X(), b.X());
        EXPECT_EQ(a.Y(), b.Y());
        EXPECT_EQ(Rgba(a.GetColor()), Rgba(read.GetPointColor(a.GetTag())));
    }
}

TEST(mVMeasureData, AddCreatesOneMeasureOfEachKnownType)
{
    mVMeasureData data;
    EXPECT_NE(dynamic_cast<mVFaceProportion*>(data.AddImageMeasure(FaceProportionMeasure)),
              nullptr);
    EXPECT_NE(dynamic_cast<mVFaceProfile*>(data.AddImageMeasure(FaceProfileMeasure)), nullptr);
    EXPECT_NE(dynamic_cast<mVMidPlane*>(data.AddImageMeasure(MidPlaneMeasure)), nullptr);
    EXPECT_NE(dynamic_cast<mVCephMeasure*>(data.AddImageMeasure(CephalometricMeasure)), nullptr);
    // The known types run from 1 to 4, so 0 and 5 are the nearest values outside. They give null
    // and add nothing, and neither does the empty pointer below: the list still has four entries.
    EXPECT_EQ(data.AddImageMeasure(static_cast<ImageMeasureType>(0)), nullptr);
    EXPECT_EQ(data.AddImageMeasure(static_cast<ImageMeasureType>(5)), nullptr);
    data.AddImageMeasure(std::unique_ptr<mVImageMeasure>());
    ASSERT_EQ(data.GetMeasures().size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data.GetMeasures()[i]->GetMeasureType(), i + 1);
}

TEST(mVMeasureData, GetImageMeasureGivesTheFirstOfItsType)
{
    mVMeasureData data;
    // The wanted type is added twice with another between, so a lookup that returned the latest
    // match would fail.
    mVImageMeasure* first = data.AddImageMeasure(CephalometricMeasure);
    data.AddImageMeasure(FaceProfileMeasure);
    data.AddImageMeasure(CephalometricMeasure);
    EXPECT_EQ(data.GetImageMeasure(CephalometricMeasure), first);
    EXPECT_EQ(data.GetImageMeasure(MidPlaneMeasure), nullptr);
}

// Counts its living instances in a variable of the test. It holds a reference, so that variable
// has to outlive the list, which is why it is declared outside the inner block.
class CountingMeasure : public mVImageMeasure
{
public:
    explicit CountingMeasure(int& alive) : mVImageMeasure(FaceProfileMeasure), m_alive(alive)
    {
        ++m_alive;
    }
    ~CountingMeasure() override { --m_alive; }

private:
    int& m_alive;
};

TEST(mVMeasureData, OwnsItsMeasures)
{
    int alive = 0;
    {
        mVMeasureData data;
        data.AddImageMeasure(std::make_unique<CountingMeasure>(alive));
        data.AddImageMeasure(std::make_unique<CountingMeasure>(alive));
        // After the move both lists go out of scope, but each measure may be destroyed once only.
        // The count stays at 2 here and reaches 0, not a negative number, after the block.
        mVMeasureData moved = std::move(data);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(moved.GetMeasures().size(), 2u);
    }
    EXPECT_EQ(alive, 0);
}

TEST(mVMeasureData, MidPlaneRecordSize)
{
    mVMidPlane mid;
    for (ImagePointTag tag : {1, 2, 4})
        mid.AddMeasurePoint(mVImagePoint(tag, 0.5, 0.5));
    std::ostringstream measure;
    // A measure writes no type of its own; the list does that. This is why the same mid plane
    // takes 208 bytes alone and 216 in a list: 4 more for the number of measures and 4 for the
    // type.
    mid.Write(measure, 0);
    EXPECT_EQ(measure.str().size(), 208u); // 4 + 3 x 20 + 144

    mVMeasureData data;
    data.AddImageMeasure(std::make_unique<mVMidPlane>(mid));
    std::ostringstream list;
    data.Write(list, 0);
    EXPECT_EQ(list.str().size(), 216u);
}

TEST(mVMeasureData, RecordLayout)
{
    const std::string bytes = EveryKindRecord();
    ASSERT_EQ(bytes.size(), kRecordSize);
    // Reads as 4 measures, then type 1 with 3 landmarks. The later checks look at offsets 72 and
    // 332, where the second and fourth measures begin with their type and landmark count.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x04\0\0\0\x01\0\0\0\x03\0\0\0", 12));
    EXPECT_EQ(bytes.substr(kMeasureEnds[0], 8), std::string("\x02\0\0\0\x02\0\0\0", 8));
    EXPECT_EQ(bytes.substr(kMeasureEnds[2], 8), std::string("\x04\0\0\0\x02\0\0\0", 8));
}

TEST(mVMeasureData, EveryMeasureKindRoundTrips)
{
    mVMeasureData written;
    FillEveryKind(written);
    std::istringstream in(EveryKindRecord());
    mVMeasureData read;
    // The measure already present stays at index 0, so the measures read are found one place later
    // than in the written list.
    read.AddImageMeasure(MidPlaneMeasure); // measures read are appended
    ASSERT_TRUE(read.Read(in, 0x401));

    const std::vector<mVImageMeasure*> measures = read.GetMeasures();
    ASSERT_EQ(measures.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(measures[i + 1]->GetMeasureType(), written.GetMeasures()[i]->GetMeasureType());
        ExpectSamePoints(*measures[i + 1], *written.GetMeasures()[i]);
    }
    EXPECT_NE(dynamic_cast<mVFaceProportion*>(measures[1]), nullptr);
    EXPECT_NE(dynamic_cast<mVFaceProfile*>(measures[2]), nullptr);

    const auto* mid = dynamic_cast<const mVMidPlane*>(measures[3]);
    ASSERT_NE(mid, nullptr);
    mVPoint teeth[2];
    mid->GetToothPoint(teeth);
    EXPECT_EQ(teeth[0], mVPoint(1, 2, 3));
    EXPECT_EQ(teeth[1], mVPoint(4, 5, 6));
    EXPECT_EQ(mid->GetFrame().GetOrigin(), mVPoint(7, 8, 9));
    EXPECT_EQ(mid->GetFrame().DirZ(), mVVector(0, 0, 1));
    // Landmark 17 was given the odd colour before writing and comes back in the mid plane's own
    // red.
    EXPECT_EQ(Rgba(mid->GetMeasurePoint(2).GetColor()), (std::vector<int>{255, 0, 0, 255}));

    // Only the landmarks of a cephalometric measure are stored.
    const auto* ceph = dynamic_cast<const mVCephMeasure*>(measures[4]);
    ASSERT_NE(ceph, nullptr);
    EXPECT_TRUE(ceph->GetResult().empty());

    std::ostringstream again;
    mVMeasureData second;
    std::istringstream in2(EveryKindRecord());
    // The record was made with 0x401 but is read and written with 0 here. The bytes still agree,
    // so this record's layout does not depend on that argument.
    ASSERT_TRUE(second.Read(in2, 0));
    second.Write(again, 0);
    EXPECT_EQ(again.str(), EveryKindRecord());
}

TEST(mVMeasureData, NegativeLandmarkCountReadsAsEmpty)
{
    std::string bytes;
    // The values are one measure, type 2 and -7 landmarks. A negative landmark count passes as
    // none, unlike a negative number of measures, which makes the reading fail.
    for (int32_t v : {1, 2, -7})
        bytes.append(reinterpret_cast<const char*>(&v), sizeof(v));
    std::istringstream in(bytes);
    mVMeasureData data;
    ASSERT_TRUE(data.Read(in, 0));
    ASSERT_EQ(data.GetMeasures().size(), 1u);
    EXPECT_TRUE(data.GetMeasures()[0]->GetMeasurePoint().empty());
}

// Tries the lengths 0 to 379. With 100 bytes, for example, only the end at 72 has been reached, so
// one measure is kept and the half-read second one is dropped.
TEST(mVMeasureData, EveryTruncationFailsKeepingTheCompleteMeasures)
{
    const std::string bytes = EveryKindRecord();
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        std::istringstream in(bytes.substr(0, length));
        mVMeasureData data;
        EXPECT_FALSE(data.Read(in, 0)) << length;
        EXPECT_TRUE(in.fail()) << length;
        size_t complete = 0;
        for (size_t end : kMeasureEnds)
            complete += end <= length ? 1 : 0;
        EXPECT_EQ(data.GetMeasures().size(), complete) << length;
    }
}

// One damaged value and the state it must leave behind: the offset and value to patch in, the
// measures still in the list, and whether the stream itself has failed.
struct FlipCase
{
    const char* label;
    size_t offset;
    int32_t value;
    size_t kept;
    bool streamFailed;
};

TEST(mVMeasureData, CorruptCountsAndTypesFailCleanly)
{
    // The second measure ends at 120 and the type takes four bytes, so the mid plane's landmark
    // count is at 124.
    const size_t midCount = kMeasureEnds[1] + 4;
    const FlipCase cases[] = {
        {"measure count huge", 0, 0x7FFFFFFF, 0, true},
        {"measure count negative", 0, -1, 0, true},
        {"measure count sign flipped", 0, INT32_MIN | 4, 0, true},
        {"one measure more than stored", 0, 5, 4, true},
        {"landmark count huge", 8, 0x7FFFFFFF, 0, true},
        {"landmark count past the end", midCount, 1000, 2, true},
        {"unknown type", kMeasureEnds[0], 5, 1, false},
        {"type zero", kMeasureEnds[1], 0, 2, false},
    };
    const std::string bytes = EveryKindRecord();
    for (const FlipCase& c : cases)
    {
        std::istringstream in(Patched(bytes, c.offset, c.value));
        mVMeasureData data;
        EXPECT_FALSE(data.Read(in, 0)) << c.label;
        // An unknown type is read without trouble and then refused, so the stream stays good
        // although the result is false. A caller must test the result, not just the stream. With
        // counts that cannot be met, the stream fails as well.
        EXPECT_EQ(in.fail(), c.streamFailed) << c.label;
        EXPECT_EQ(data.GetMeasures().size(), c.kept) << c.label;
    }
}

// A stream that cannot tell how much it holds: counts are then bounded by the records that
// actually arrive, never allocated up front.
class NonSeekableBuffer : public std::streambuf
{
public:
    explicit NonSeekableBuffer(std::string bytes) : m_bytes(std::move(bytes))
    {
        // The pointers refer to the member, not to the parameter, which is gone after
        // construction. The whole text is set as the read area; with no refill or seek overridden,
        // the base class reports the end after it and refuses to seek.
        setg(&m_bytes[0], &m_bytes[0], &m_bytes[0] + m_bytes.size());
    }

private:
    std::string m_bytes;
};

TEST(mVMeasureData, HugeCountsOnAStreamOfUnknownLengthFail)
{
    const std::string bytes = EveryKindRecord();
    // With the length unknown, a huge number of measures is found out only when the data ends, so
    // the four complete ones are kept. On a seekable stream the same value is refused at once and
    // none is kept.
    for (const FlipCase& c : {FlipCase{"measures", 0, 0x7FFFFFFF, 4, true},
                              FlipCase{"landmarks", 8, 0x7FFFFFFF, 0, true}})
    {
        // The stream keeps a pointer to the buffer without owning it, so the buffer is declared
        // first and destroyed last.
        NonSeekableBuffer buffer(Patched(bytes, c.offset, c.value));
        std::istream in(&buffer);
        mVMeasureData data;
        EXPECT_FALSE(data.Read(in, 0)) << c.label;
        EXPECT_TRUE(in.fail()) << c.label;
        EXPECT_EQ(data.GetMeasures().size(), c.kept) << c.label;
    }
}

TEST(mVImageMeasure, FailedReadKeepsTheLandmarks)
{
    mVFaceProfile m;
    m.AddMeasurePoint(mVImagePoint(13, 0.5, 0.5));
    std::string bytes;
    const int32_t count = 3;
    bytes.append(reinterpret_cast<const char*>(&count), sizeof(count));
    // Three records would need 60 bytes, and 45 are two whole ones and five bytes more. The two
    // whole ones must not reach the measure: its list is replaced after a full read or not at all.
    bytes.append(45, '\0'); // two and a quarter landmark records
    std::istringstream in(bytes);
    EXPECT_FALSE(m.Read(in, 0));
    ASSERT_EQ(m.GetMeasurePoint().size(), 1u);
    EXPECT_EQ(m.GetMeasurePoint(0).GetTag(), 13);
}
} // namespace
