// DICOM files whose pixel data holds far less than the frames they declare, or than their
// codec can decode its bytes to, are refused before the volume or a frame is allocated, and
// leave nothing allocated behind: this program watches the largest single request and the
// bytes still held after the loader returns.
#include "DicomSlices.h"
#include "cbct/DcmFileCommand.h"
#include "common/AllocationWatch.h"
#include "common/ParamNames.h"
#include "common/ScratchDir.h"
#include "core/model/mVCbct.h" // the command's result is destroyed here

#include <gtest/gtest.h>
#include <string>

namespace
{
using namespace dicom_slices;

constexpr size_t kMiB = size_t{1} << 20;

struct ShortFile
{
    const char* name;
    void (*write)(const std::string& path);
};

void PrintTo(const ShortFile& c, std::ostream* os)
{
    *os << c.name;
}

// One frame of 32,768 x 32,768 16-bit samples (2 GiB; a volume of mVCbct::MaxVoxelCount) with
// 16 bytes of them.
Slice ShortFrame()
{
    Slice s;
    s.columns = s.rows = 32768;
    s.values = Ramp(8, 0, 1);
    return s;
}

// One frame of 256 x 256 samples, whole.
Slice SmallFrame()
{
    Slice s;
    s.columns = s.rows = 256;
    s.values = Ramp(256 * 256, -1000, 7);
    return s;
}

// A slice of 6 x 4 samples compressed by one of DCMTK's tools, then declared 32,768 x 32,768.
void CompressedAndEnlarged(const std::string& path, const std::string& tool, int bits)
{
    Slice s;
    s.bits = bits;
    s.representation = bits == 8 ? 0 : 1;
    s.values = Ramp(s.columns * s.rows, bits == 8 ? 0 : -1000, bits == 8 ? 9 : 97);
    if (bits == 8)
        for (int32_t& v : s.values)
            v %= 256;
    WriteSlice(path, s);
    Compress(tool, path);
    Modify(path, "(0028,0010)=32768");
    Modify(path, "(0028,0011)=32768");
}

std::string BigEndianWord(int word)
{
    return {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
}

// A lossless JPEG (ITU T.81 process 14, first-order prediction) of side x side 16-bit samples
// whose coded data ends at once: libjpeg decodes the rest from the zero bits it inserts.
std::string StarvedLosslessJpeg(int side)
{
    std::string jpeg("\xFF\xD8\xFF\xC3", 4);
    jpeg += BigEndianWord(11) + '\x10' + BigEndianWord(side) + BigEndianWord(side) +
            std::string("\x01\x01\x11\x00", 4);
    // Huffman table 0: one code, "0", for a difference of zero.
    jpeg += std::string("\xFF\xC4", 2) + BigEndianWord(2 + 1 + 16 + 1) + std::string(1, '\0') +
            '\1' + std::string(15, '\0') + std::string(1, '\0');
    jpeg +=
        std::string("\xFF\xDA", 2) + BigEndianWord(8) + std::string("\x01\x01\x00\x01\x00\x00", 6);
    return jpeg + std::string(16, '\0') + std::string("\xFF\xD9", 2);
}

// One frame of 32,768 x 32,768 samples in encapsulated pixel data of one fragment.
void WriteEncapsulated(const std::string& path, int bits, const char* syntax,
                       const std::string& fragment)
{
    Slice s = ShortFrame();
    s.bits = bits;
    s.representation = 0;
    s.transferSyntax = syntax;
    s.fragments = {fragment};
    WriteSlice(path, s);
}

class DicomShortFile : public ::testing::TestWithParam<ShortFile>
{
protected:
    // DCMTK's dictionary, the decoders and the window table are set up once for the process.
    static void SetUpTestSuite()
    {
        test_common::ScratchDir dir;
        WriteSlice(dir.File("a.dcm"), SmallFrame());
        ASSERT_TRUE(DcmFileCommand(dir.File("")).Execute());
    }
};

TEST_P(DicomShortFile, IsRefusedWithoutAllocatingWhatItDeclares)
{
    test_common::ScratchDir dir;
    GetParam().write(dir.File("slice.dcm"));
    const int64_t liveBefore = test_common::LiveBytes();
    bool loaded = true;
    const size_t largest = test_common::LargestRequestOf(
        [&]
        {
            DcmFileCommand command(dir.File(""));
            loaded = command.Execute();
        });
    EXPECT_FALSE(loaded);
    EXPECT_LT(largest, kMiB);
    EXPECT_LT(test_common::LiveBytes() - liveBefore, static_cast<int64_t>(kMiB));
}

INSTANTIATE_TEST_SUITE_P(
    Declared, DicomShortFile,
    ::testing::Values(
        ShortFile{"shortFrame", [](const std::string& path) { WriteSlice(path, ShortFrame()); }},
        ShortFile{"noPixelData",
                  [](const std::string& path)
                  {
                      Slice s = ShortFrame();
                      s.pixelData = false;
                      WriteSlice(path, s);
                  }},
        // 16,384 frames of 256 x 256: a volume of mVCbct::MaxVoxelCount in frames of 128 KiB.
        ShortFile{"shortFrames",
                  [](const std::string& path)
                  {
                      Slice s = ShortFrame();
                      s.columns = s.rows = 256;
                      s.framesText = "16384";
                      WriteSlice(path, s);
                  }},
        // A deflated file's pixel data is inflated whole as it loads; its length counts.
        ShortFile{"deflatedShortFrame",
                  [](const std::string& path)
                  {
                      WriteSlice(path, ShortFrame());
                      Compress("dcmconv +td", path);
                  }},
        // One compressed frame where 16,384 are declared.
        ShortFile{"rleFragmentsMissing",
                  [](const std::string& path)
                  {
                      WriteSlice(path, SmallFrame());
                      Compress("dcmcrle", path);
                      Modify(path, "(0028,0008)=16384");
                  }},
        ShortFile{"jpegLsFragmentsMissing",
                  [](const std::string& path)
                  {
                      WriteSlice(path, SmallFrame());
                      Compress("dcmcjpls", path);
                      Modify(path, "(0028,0008)=16384");
                  }},
        // Frames of 32,768 x 32,768 from a few hundred bytes. RLE: two segments of a few bytes
        // where each needs 8 MiB (128 bytes at most from a byte pair).
        ShortFile{"rleFrame",
                  [](const std::string& path) { CompressedAndEnlarged(path, "dcmcrle", 16); }},
        // 8 bits in one segment that holds nothing: DCMTK's decoder would fill the frame.
        ShortFile{"rleEmptySegment", [](const std::string& path)
                  { WriteEncapsulated(path, 8, kRleLossless, RleFrame({""})); }},
        // Lossless JPEG needs a bit a sample, 128 MiB.
        ShortFile{"losslessJpegStarved", [](const std::string& path)
                  { WriteEncapsulated(path, 16, kJpegLosslessSv1, StarvedLosslessJpeg(32768)); }},
        // Baseline JPEG needs two bits a block of 8 x 8, 4 MiB.
        ShortFile{"baselineJpeg",
                  [](const std::string& path) { CompressedAndEnlarged(path, "dcmcjpeg +eb", 8); }},
        // JPEG-LS needs a bit for every line, 4 KiB.
        ShortFile{"jpegLs",
                  [](const std::string& path) { CompressedAndEnlarged(path, "dcmcjpls", 16); }},
        // No decoder, so no bound: refused as it is.
        ShortFile{"jpeg2000", [](const std::string& path)
                  { WriteEncapsulated(path, 16, kJpeg2000Lossless, std::string(400, 'x')); }}),
    test_common::ByName());
} // namespace
