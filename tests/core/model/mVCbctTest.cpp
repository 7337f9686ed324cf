/*
 * Checks how a scanned volume is written as run-length coded slices and read back, and how its
 * boxes follow from size, spacing, transform and trim. Helpers fill a volume, write it to a string
 * and compare the end of that string, where the slices lie, with bytes worked out independently. A
 * new volume has clamping of dark voxels switched on, so tests that need exact voxels turn it off
 * before writing. The last tests feed in damaged records and expect the read to fail without
 * changing the target.
 */
#include "core/model/mVCbct.h"

#include "ModelTestUtil.h"
#include "math/mVBox.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <type_traits>

namespace
{
using model_test::Le;

static_assert(!std::is_copy_constructible_v<mVCbct> && !std::is_copy_assignable_v<mVCbct>,
              "a volume has one owner of its voxels");

// Turns two hex digits into one byte; an odd digit at the end would be dropped.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The voxels must number x * y * z: the volume takes over the buffer without being told its
// length, and later reads go by the dimensions.
void Fill(mVCbct& volume, int x, int y, int z, const std::vector<uint8_t>& voxels)
{
    volume.SetDimension(x, y, z);
    std::unique_ptr<uint8_t[]> data(new uint8_t[voxels.size()]);
    std::copy(voxels.begin(), voxels.end(), data.get());
    volume.SetImageData(std::move(data));
}

std::vector<uint8_t> Voxels(const mVCbct& volume)
{
    return std::vector<uint8_t>(volume.GetData(), volume.GetData() + volume.GetDataSize());
}

// 5 x 4 x 3 voxels ((x / 2) * 30 + y * 10 + z * 5) % 256, the pattern of the python coder.
void FillPattern(mVCbct& volume)
{
    // Voxels are stored with x running fastest, then y, then z. The last one, (4, 3, 2), is 60 +
    // 30 + 10 = 100, the 64 that ends the plain slices below.
    std::vector<uint8_t> voxels;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                voxels.push_back(static_cast<uint8_t>(((x / 2) * 30 + y * 10 + z * 5) % 256));
    Fill(volume, 5, 4, 3, voxels);
}

// The slices are the last part of the record, so callers can compare its tail and leave the header
// out.
std::string Record(const mVCbct& volume)
{
    std::ostringstream out;
    volume.Write(out, 0x601);
    return out.str();
}

// Slice records and decoded voxels of the pattern volume, from an independent python coder
// that follows the stored layout (int32 run count, then uint16 length and uint8 value).
const char* const kPlainSlices =
    "0C00000002000002001E01003C02000A02002801004602001402003201005002001E02003C01005A0C000000"
    "02000502002301004102000F02002D01004B02001902003701005502002302004101005F0C00000002000A02"
    "002801004602001402003201005002001E02003C01005A020028020046010064";
// Clamping works slice by slice. The first slice has 20 voxels, so its brightest fifth is 4; the
// fourth brightest value is 60 (3C), and anything darker is raised to it. The next two slices are
// brighter by 5 each, so their floors are 65 (41) and 70 (46).
const char* const kClampedSlices =
    "0600000009003C01004604003C01005004003C01005A0600000009004101004B04004101005504004101005F"
    "0600000009004601005004004601005A040046010064";
const char* const kClampedVoxels =
    "3C3C3C3C3C3C3C3C3C463C3C3C3C503C3C3C3C5A4141414141414141414B4141414155414141415F46464646"
    "464646464650464646465A4646464664";

TEST(mVCbct, Defaults)
{
    mVCbct volume;
    // These start at 1 so that a getter that left them alone would be noticed.
    int x = 1, y = 1, z = 1;
    volume.GetDimension(x, y, z);
    EXPECT_EQ(x + y + z, 0);
    EXPECT_EQ(volume.GetData(), nullptr);
    EXPECT_EQ(volume.GetPixelSpacing(), mVVector(0, 0, 0));
    EXPECT_EQ(volume.GetTrimInfo().direction, CBCT_SLICE_NONE);
    EXPECT_EQ(volume.GetTrimInfo().beginSlice, -1);
    EXPECT_EQ(volume.GetTrimInfo().endSlice, -1);
    EXPECT_TRUE(volume.GetTransform(true).IsIdentity() && volume.GetTransform(true).GetRow() == 4);
    EXPECT_TRUE(volume.GetTransform(false).IsIdentity());
    // Clamping is on by default, which loses dark detail on writing.
    EXPECT_TRUE(volume.GetNeedCompress());
    EXPECT_EQ(volume.GetObjectType(), CBCT_VOLUME_TYPE);
}

TEST(mVCbct, RunLengthCodeMatchesIndependentCoder)
{
    for (const bool compress : {false, true})
    {
        mVCbct volume;
        FillPattern(volume);
        volume.SetNeedCompress(compress);
        const std::string record = Record(volume);
        const std::string slices = FromHex(compress ? kClampedSlices : kPlainSlices);
        ASSERT_GT(record.size(), slices.size());
        EXPECT_EQ(record.substr(record.size() - slices.size()), slices) << compress;

        std::istringstream in(record);
        mVCbct back;
        ASSERT_TRUE(back.Read(in, 0x601, nullptr));
        // Voxels that were read are written again as they stand, with no second clamping.
        EXPECT_FALSE(back.GetNeedCompress());
        const std::string decoded(reinterpret_cast<const char*>(back.GetData()), 60);
        if (compress)
            EXPECT_EQ(decoded, FromHex(kClampedVoxels));
        else
            EXPECT_EQ(Voxels(back), Voxels(volume));
        // The volume's own voxels are not clamped by writing.
        EXPECT_EQ(volume.GetData()[0], 0);
    }
}

// Every field of the record comes back; a read volume writes back the same bytes.
TEST(mVCbct, RecordRoundTrip)
{
    mVCbct volume;
    FillPattern(volume);
    // With clamping on, the dark voxels of the pattern would not come back.
    volume.SetNeedCompress(false);
    volume.SetCaseNo("C-9");
    volume.SetPatientInfo("Wang Wu", "1990-01-02", "F");
    volume.SetPixelSpacing(0.25, 0.3, 0.4);
    mVMatrix m(4, 4);
    m.SetIdentity();
    m[0][3] = 12.5;
    volume.SetTransform(false, m);

    const std::string record = Record(volume);
    std::istringstream in(record);
    mVCbct back;
    ASSERT_TRUE(back.Read(in, 0x601, nullptr));
    // Read must stop exactly at the end of its record, since further data could follow in the same
    // stream.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
    // Unlike a bracket, a volume keeps its ID through the record.
    EXPECT_EQ(back.GetID(), volume.GetID());
    EXPECT_EQ(back.GetCaseNo(), "C-9");
    EXPECT_EQ(back.GetPatientName(), "Wang Wu");
    EXPECT_EQ(back.GetPatientBirthday(), "1990-01-02");
    EXPECT_EQ(back.GetPatientSex(), "F");
    EXPECT_EQ(back.GetPixelSpacing(), mVVector(0.25, 0.3, 0.4));
    EXPECT_DOUBLE_EQ(back.GetTransform(false)[0][3], 12.5);
    EXPECT_EQ(Record(back), record);
}

TEST(mVCbct, RunsNeverPassTheSlice)
{
    // A run length is a uint16, so longer runs are split. 300 x 300 is 90,000 voxels, or 65,535 +
    // 24,465. 65,535 x 2 fills exactly two runs, and no empty third run may follow.
    const struct
    {
        int x, y;
        uint8_t value;
        std::vector<uint16_t> runs;
    } uniform[] = {
        {200, 200, 7, {40000}}, {300, 300, 7, {65535, 24465}}, {65535, 2, 3, {65535, 65535}}};
    for (const auto& c : uniform)
    {
        mVCbct volume;
        volume.SetNeedCompress(false);
        Fill(volume, c.x, c.y, 1, std::vector<uint8_t>(static_cast<size_t>(c.x) * c.y, c.value));
        std::string expected = Le<int32_t>(static_cast<int32_t>(c.runs.size()));
        for (const uint16_t length : c.runs)
            expected += Le<uint16_t>(length) + Le<uint8_t>(c.value);
        const std::string record = Record(volume);
        EXPECT_EQ(record.substr(record.size() - expected.size()), expected) << c.x << "x" << c.y;
    }
    // A slice ending in a run of equal bytes, followed by a slice of the same value.
    mVCbct volume;
    volume.SetNeedCompress(false);
    Fill(volume, 4, 1, 2, {1, 2, 3, 3, 3, 3, 3, 3});
    // The six 3s lie side by side in memory but are coded as a run of 2 and a run of 4, because a
    // run ends with its slice. The first slice therefore has three runs and the second has one.
    const std::string expected = Le<int32_t>(3) + Le<uint16_t>(1) + Le<uint8_t>(1) +
                                 Le<uint16_t>(1) + Le<uint8_t>(2) + Le<uint16_t>(2) +
                                 Le<uint8_t>(3) + Le<int32_t>(1) + Le<uint16_t>(4) + Le<uint8_t>(3);
    const std::string record = Record(volume);
    EXPECT_EQ(record.substr(record.size() - expected.size()), expected);
}

TEST(mVCbct, CompressClampsBelowTheBrightestFifth)
{
    // One hundred voxels with the values 0 to 99: the brightest fifth is 80 to 99, so 79 and below
    // come back as 80, while 80 itself is kept.
    std::vector<uint8_t> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    mVCbct volume;
    Fill(volume, 10, 10, 1, ramp);
    std::istringstream in(Record(volume));
    mVCbct back;
    ASSERT_TRUE(back.Read(in, 0, nullptr));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(back.GetData()[i], std::max(i, 80)) << i;
}

TEST(mVCbct, Boxes)
{
    mVCbct volume;
    volume.SetDimension(4, 3, 2);
    volume.SetPixelSpacing(0.5, 1.0, 2.0);
    mVBox raw;
    volume.CalculateRawBox(raw);
    // The box is centred on the origin and runs between voxel centres, so n voxels span n - 1
    // steps: in x, 3 * 0.5 / 2 = 0.75 to either side.
    EXPECT_EQ(raw.GetMinPnt(), mVPoint(-0.75, -1.0, -1.0));
    EXPECT_EQ(raw.GetMaxPnt(), mVPoint(0.75, 1.0, 1.0));
    EXPECT_EQ(volume.GetFrame().GetOrigin(), mVPoint(0, 0, 0));
    EXPECT_EQ(volume.GetFrame().DirZ(), mVVector(0, 0, 1));

    mVMatrix place(4, 4);
    place.SetIdentity();
    // The turn takes (x, y) to (-y, x), so the half sizes 0.75 and 1.0 change places, and z
    // becomes 10 - 1 to 10 + 1. The raw box does not include this transform; CalculateBox does.
    place[0][0] = place[1][1] = 0.0; // a quarter turn about z, then moved
    place[0][1] = -1.0;
    place[1][0] = 1.0;
    place[2][3] = 10.0;
    volume.SetTransform(true, place);
    volume.CalculateBox();
    EXPECT_EQ(volume.GetBox().GetMinPnt(), mVPoint(-1.0, -0.75, 9.0));
    EXPECT_EQ(volume.GetBox().GetMaxPnt(), mVPoint(1.0, 0.75, 11.0));

    mVBox pixels;
    volume.SetDimension(100, 80, 60);
    volume.SetTrimInfo(CBCT_SLICE_Y, 10, 50);
    volume.CalculatePixelBox(pixels);
    // Pixel boxes hold voxel indices with both ends included, so 100 voxels run from 0 to 99. The
    // trim replaces the range of its own axis and leaves the other two full.
    EXPECT_EQ(pixels.GetMinPnt(), mVPoint(0, 10, 0));
    EXPECT_EQ(pixels.GetMaxPnt(), mVPoint(99, 50, 59));
    // A volume has one trim at a time: setting one on X brings Y back to its full 0 to 79.
    volume.SetTrimInfo(CBCT_SLICE_X, 5, 6);
    volume.CalculatePixelBox(pixels);
    EXPECT_EQ(pixels.GetMinPnt(), mVPoint(5, 0, 0));
    EXPECT_EQ(pixels.GetMaxPnt(), mVPoint(6, 79, 59));
}

TEST(mVCbct, EmptyVolumeRoundTrips)
{
    mVCbct volume;
    // With no slices there are no voxels to code, and no image data has been set, so writing must
    // cope with a null buffer.
    volume.SetDimension(3, 3, 0);
    std::istringstream in(Record(volume));
    mVCbct back;
    EXPECT_TRUE(back.Read(in, 0, nullptr));
    EXPECT_EQ(back.GetDataSize(), 0);
}

TEST(mVCbct, HostileRecordsFailCleanly)
{
    mVCbct volume;
    FillPattern(volume);
    volume.SetNeedCompress(false);
    model_test::SweepHostile(Record(volume),
                             [](std::istream& in)
                             {
                                 // A fresh volume for each attempt, so nothing read earlier can
                                 // hide a failure.
                                 mVCbct back;
                                 return back.Read(in, 0, nullptr);
                             });
}

// Records of a 2 x 2 x 1 volume with doctored dimensions or runs.
TEST(mVCbct, RefusesBadDimensionsAndRuns)
{
    mVCbct source;
    const std::string head = [&]
    {
        std::ostringstream out;
        // The qualified call writes just the entity part of the record; the volume's own fields
        // are then put together by hand so that they can be doctored.
        source.mVEntity::Write(out, 0);
        // Four zero lengths: empty case number, patient name, birthday and sex.
        for (int i = 0; i < 4; ++i)
            out << Le<int32_t>(0);
        mVVector(1, 1, 1).Write(out);
        return out.str();
    }();
    const auto matrix = [](mVMatrix m)
    {
        std::ostringstream out;
        m.Write(out);
        return out.str();
    };
    const std::string identity = matrix(source.GetTransform(true));
    const auto record = [&](int32_t x, int32_t y, int32_t z, const std::string& slices,
                            const std::string& matrices = {})
    {
        // Leaving the matrices out gives two identity transforms, so a case spells out only what
        // it doctors.
        return head + Le<int32_t>(x) + Le<int32_t>(y) + Le<int32_t>(z) +
               (matrices.empty() ? identity + identity : matrices) + slices;
    };
    const auto withValue = [&](double value)
    {
        mVMatrix m = source.GetTransform(true);
        // The matrix stays 4 x 4 and just one entry of its translation changes, so a check of the
        // size alone would let it through.
        m[2][3] = value;
        return matrix(m);
    };
    const auto run = [](uint16_t length, uint8_t value)
    { return Le<uint16_t>(length) + Le<uint8_t>(value); };
    // Runs of 3 and 1 cover the 4 voxels of a 2 x 2 slice exactly.
    const std::string good = Le<int32_t>(2) + run(3, 1) + run(1, 2);
    {
        // The undamaged record must read first; otherwise the refusals below could come from a
        // mistake in the hand-built layout.
        std::istringstream in(record(2, 2, 1, good));
        mVCbct back;
        ASSERT_TRUE(back.Read(in, 0, nullptr));
        EXPECT_EQ(Voxels(back), (std::vector<uint8_t>{1, 1, 1, 2}));
    }
    // Some sizes get past a simple check of the product. 2 * -2 * -1 is a positive 4, so signs are
    // checked one by one. A depth of 0 makes the total 0, so the slice size needs its own limit.
    // 0x7FFFFFFF squared times 2 still fits in 64 bits, but its low 32 bits are just 2. Run counts
    // matter too: the huge count comes with one run that already covers the slice.
    const std::string bad[] = {
        record(-2, 2, 1, good),
        record(2, -2, -1, good),
        record(2, 2, -1, good),
        record(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, good),        // beyond 64 bits
        record(0x7FFFFFFF, 0x7FFFFFFF, 0, ""),                   // a slice beyond the limit
        record(65536, 65536, 65536, good),                       // far beyond the voxel limit
        record(0x7FFFFFFF, 0x7FFFFFFF, 2, good),                 // would overflow 32 bits
        record(2, 2, 1, Le<int32_t>(1) + run(5, 1)),             // run passes the slice
        record(2, 2, 1, Le<int32_t>(2) + run(3, 1) + run(2, 2)), // so does the last run
        record(2, 2, 1, Le<int32_t>(1) + run(3, 1)),             // slice not covered
        record(2, 2, 1, Le<int32_t>(-1)),
        record(2, 2, 1, Le<int32_t>(0x7FFFFFFF) + run(4, 1)),
        record(2, 2, 2, good), // second slice missing
        // transforms that are not finite 4x4 placements
        record(2, 2, 1, good, matrix(mVMatrix(3, 1)) + identity),
        record(2, 2, 1, good, identity + matrix(mVMatrix(4, 2))),
        record(2, 2, 1, good, matrix(mVMatrix(0, 0)) + identity),
        record(2, 2, 1, good, withValue(std::nan("")) + identity),
        record(2, 2, 1, good, identity + withValue(HUGE_VAL)),
    };
    for (const std::string& bytes : bad)
    {
        std::istringstream in(bytes);
        mVCbct back;
        // Many of these records go wrong only after the header, so the old case number survives
        // only if Read stores nothing until the whole record has passed.
        back.SetCaseNo("kept");
        EXPECT_FALSE(back.Read(in, 0, nullptr));
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(back.GetCaseNo(), "kept");
        // Slices decoded before the fault must not be left behind in the volume.
        EXPECT_EQ(back.GetData(), nullptr);
    }
}
} // namespace
