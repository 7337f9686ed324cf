// DICOM files whose pixel data holds far less than the frames they declare are refused before
// the volume or a frame is allocated, and leave nothing allocated behind: this program watches
// the largest single request and the bytes still held after the loader returns.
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
    EXPECT_LT(largest, 256 * kMiB);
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
                  }}),
    test_common::ByName());
} // namespace
