// What a file small on disk can make the loader cost, counted rather than timed: the steps
// DCMTK's lists walk to reach an item by its index, the times the file is opened, the bytes the
// folder's files hold at once.
#include "CostlyFiles.h"
#include "cbct/DcmFileCommand.h"
#include "cbct/DcmSliceReader.h"
#include "common/AllocationWatch.h"
#include "common/CerrCapture.h"
#include "common/ParamNames.h"
#include "common/ScratchDir.h"
#include "core/model/mVCbct.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dcmtk/dcmdata/dclist.h>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
std::atomic<uint64_t> g_listSteps{0};
} // namespace

// DCMTK reaches an item of a list by its index, from the list's nearer end a node at a step:
// this program counts the steps, then has DCMTK's own function take them. Visible, so that
// DCMTK's calls reach it despite the build's hidden default.
__attribute__((visibility("default"))) DcmObject* DcmList::seek_to(unsigned long position)
{
    using SeekTo = DcmObject* (*)(DcmList*, unsigned long);
    static const SeekTo s_dcmtk = []
    {
        SeekTo function = nullptr;
        void* symbol = dlsym(RTLD_NEXT, "_ZN7DcmList7seek_toEm");
        std::memcpy(&function, &symbol, sizeof function);
        return function;
    }();
    if (position < card())
        g_listSteps += std::min(position, card() - 1 - position);
    return s_dcmtk(this, position);
}

namespace
{
using namespace dicom_costly;

// The window of a stored value with slope 1 and intercept 0, written out from its definition.
uint8_t Window(double stored)
{
    const double v = std::trunc(stored * 255.0 / 4831.0 + 1000.0 * 255.0 / 4831.0 + 0.5);
    return v < 1 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v);
}

struct Load
{
    bool loaded = false;
    std::vector<uint8_t> voxels;
};

Load LoadFolder(const std::string& folder, int64_t maxVoxels = mVCbct::MaxVoxelCount)
{
    Load load;
    DcmFileCommand command(folder);
    command.SetMaxVoxelCount(maxVoxels);
    load.loaded = command.Execute();
    if (load.loaded)
        load.voxels.assign(command.GetResult()->GetData(),
                           command.GetResult()->GetData() + command.GetResult()->GetDataSize());
    return load;
}

struct FragmentCase
{
    const char* name;
    std::string (*write)(int count);
    int frames;       // of the volume
    uint8_t voxel[2]; // each frame's two voxels
};

void PrintTo(const FragmentCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr int kFragments = 4000;

class DicomFragments : public ::testing::TestWithParam<FragmentCase>
{
};

// Frames of one fragment each, or one frame over many fragments: DCMTK's codecs found each by
// its index, walking the list from its nearer end, a quarter of the square of the fragments in
// all (4,000,000 steps here). The loader walks none of them so: a few steps a fragment at most.
TEST_P(DicomFragments, AreReachedWithoutWalkingTheirList)
{
    const FragmentCase& c = GetParam();
    test_common::ScratchDir dir;
    std::ofstream(dir.File("slice.dcm"), std::ios::binary) << c.write(kFragments);
    g_listSteps = 0;
    const Load load = LoadFolder(dir.File(""));
    const uint64_t steps = g_listSteps;
    ASSERT_TRUE(load.loaded);
    ASSERT_EQ(load.voxels.size(), 2u * c.frames);
    for (size_t i = 0; i < load.voxels.size(); ++i)
        ASSERT_EQ(load.voxels[i], c.voxel[i % 2]) << i;
    EXPECT_LE(steps, 4u * kFragments);
}

INSTANTIATE_TEST_SUITE_P(Files, DicomFragments,
                         ::testing::Values(FragmentCase{"rleFramesOfOneFragment",
                                                        RleFrames,
                                                        kFragments,
                                                        {Window(7), Window(9)}},
                                           FragmentCase{"jpegFrameOverFillFragments",
                                                        JpegOverFillFragments,
                                                        1,
                                                        {Window(32768), Window(32768)}}),
                         test_common::ByName());

// The times the file at path is opened while work runs. Each open is followed by its close, so
// inotify's events never repeat one another and none is merged.
int OpensOf(const std::string& path, const std::function<void()>& work)
{
    const int watch = inotify_init1(IN_NONBLOCK);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE), 0);
    work();
    int opens = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t length; (length = read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // Events past the queue's size are dropped, and this one says so.
            opens += event->mask & IN_Q_OVERFLOW ? 1000000 : (event->mask & IN_OPEN ? 1 : 0);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    close(watch);
    return opens;
}

// Uncompressed data above 4,096 bytes stays on disk, and DCMTK opened the file again for each
// frame it read: 5,000 frames of 2 x 1 opened it 5,000 times. The loader opens it exactly twice:
// to load it, and once more to read every frame.
TEST(DcmLoaderCost, UncompressedFramesAreReadThroughOneOpenFile)
{
    constexpr int kFrames = 5000;
    test_common::ScratchDir dir;
    const std::string path = dir.File("slice.dcm");
    std::ofstream(path, std::ios::binary) << NativeFrames(kFrames);
    Load load;
    const int opens = OpensOf(path, [&] { load = LoadFolder(dir.File("")); });
    ASSERT_TRUE(load.loaded);
    ASSERT_EQ(load.voxels.size(), 2u * kFrames);
    for (size_t i = 0; i < load.voxels.size(); ++i)
        ASSERT_EQ(load.voxels[i], i % 2 == 0 ? Window(7) : Window(9)) << i;
    EXPECT_EQ(opens, 2);
}

struct FolderCase
{
    const char* name;
    unsigned long headers; // the first two files' together
    int copies;            // of the second file, all past the first
    int frames;            // each file's
    bool loads;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomFolderOfEmptyItems : public ::testing::TestWithParam<FolderCase>
{
};

// Each file (a slice behind a sequence of empty items, not deflated, which would bound them
// by its bytes) stays within its own bound, and every loaded file's data set is held until the
// series is read: the files of a folder share the bound of one, grown with the frames of the
// files that loaded, so it holds what its series may at most. Eight copies of such a file once
// held eight times as much. Three files of 4,000 frames whose headers pass one file's bound
// together, as three Enhanced CT files of 4,000 frames with 15 functional groups a frame do
// (1.5 million headers; these are empty items, which cost DCMTK less to read), load.
TEST_P(DicomFolderOfEmptyItems, HoldsWhatItsSeriesMay)
{
    const FolderCase& c = GetParam();
    // The bound once the first file loaded.
    DcmSliceReader::Budget budget;
    budget.Grow(c.frames, 2 * c.frames);
    const unsigned long long bound = budget.HeaderBound();
    test_common::ScratchDir dir;
    // An empty item is one header: the files' headers are those of a file of none, and theirs.
    std::ofstream(dir.File("none.dcm"), std::ios::binary) << EmptyItems(0, false, c.frames);
    DcmSliceReader none;
    ASSERT_TRUE(none.Load(dir.File("none.dcm")));
    const auto items = static_cast<int>(c.headers / 2 - none.GetElementHeaders());
    std::ofstream(dir.File("a.dcm"), std::ios::binary) << EmptyItems(items, false, c.frames);
    // The bytes a header holds, from the first file alone.
    DcmSliceReader first;
    const int64_t before = test_common::LiveBytes();
    ASSERT_TRUE(first.Load(dir.File("a.dcm")));
    const double bytesPerHeader = static_cast<double>(test_common::LiveBytes() - before) /
                                  static_cast<double>(first.GetElementHeaders());
    first.Close();
    const std::string second = EmptyItems(
        static_cast<int>(c.headers - c.headers / 2 - none.GetElementHeaders()), false, c.frames);
    for (int i = 0; i < c.copies; ++i)
        std::ofstream(dir.File("b" + std::to_string(i) + ".dcm"), std::ios::binary) << second;
    std::remove(dir.File("none.dcm").c_str());

    test_common::CerrCapture capture;
    Load load;
    const int64_t peak = test_common::PeakLiveBytesOf([&] { load = LoadFolder(dir.File("")); });
    EXPECT_EQ(load.loaded, c.loads);
    EXPECT_EQ(capture.Text().find("hold more than " + std::to_string(bound) +
                                  " elements together") != std::string::npos,
              !c.loads)
        << capture.Text();
    EXPECT_LT(static_cast<double>(peak), 1.25 * static_cast<double>(bound) * bytesPerHeader)
        << peak << " bytes held at once, " << bytesPerHeader << " a header";
}

// Past the bound by one header once the first file (of one frame) loaded.
const unsigned long kGrownByOneFrame =
    DcmSliceReader::MaxElementHeaders +
    DcmSliceReader::MaxElementHeaders / DcmSliceReader::Budget::GrowthFrames;

INSTANTIATE_TEST_SUITE_P(
    Headers, DicomFolderOfEmptyItems,
    ::testing::Values(FolderCase{"atTheBound", kGrownByOneFrame, 1, 1, true},
                      FolderCase{"pastTheBound", kGrownByOneFrame + 1, 7, 1, false},
                      FolderCase{"threeFilesOfFourThousandFrames", 700000, 2, 4000, true}),
    test_common::ByName());
// A deflated slice of columns x rows 8-bit samples at z, all 7, after the elements given (of
// groups below 0028), deflated fast.
std::string DeflatedSlice(int columns, int rows, int z, const std::string& before = {})
{
    std::string attributes = ImageAttributes(columns, rows, 8, 1);
    const std::string origin = Element(0x0020, 0x0032, "DS", "0\\0\\0");
    attributes.replace(attributes.find(origin), origin.size(),
                       Element(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(z)));
    // Elements of group 0009 go between the attributes' (0008,0018) and (0010,0010).
    const size_t at = attributes.find(std::string("\x10\x00\x10\x00", 4));
    return DeflatedFile(
        attributes.substr(0, at) + before + attributes.substr(at) +
            Element(0x7FE0, 0x0010, "OB", std::string(static_cast<size_t>(columns) * rows, '\x07')),
        1);
}

struct InflatedCase
{
    const char* name;
    // The folder's files.
    std::vector<std::string> (*files)();
    int64_t maxVoxels;
    bool loads;
    const char* said;    // in the line refusing the folder or a file, empty when none
    int64_t mostHeldKiB; // bytes held at once
};

void PrintTo(const InflatedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomInflatedValues : public ::testing::TestWithParam<InflatedCase>
{
};

// DCMTK holds a deflated file's values inflated (it cannot leave them on disk), and a folder
// holds every loaded file: three copies of a 1.04 MB deflated file holding a 1 GiB value held
// 3,108 MB. A value above the read length (4,096 bytes) that is not the pixel data is left out
// as it passes (the bytes of such values count against the folder's bound, see
// DcmFileCommandTest); the pixel data may be no longer than its frames, whose voxels count
// against the voxel budget. The bytes held at once are counted.
TEST_P(DicomInflatedValues, AreHeldWithinTheFoldersBound)
{
    const InflatedCase& c = GetParam();
    test_common::ScratchDir dir;
    const std::vector<std::string> files = c.files();
    for (size_t i = 0; i < files.size(); ++i)
        std::ofstream(dir.File("s" + std::to_string(i) + ".dcm"), std::ios::binary) << files[i];
    test_common::CerrCapture capture;
    Load load;
    const int64_t peak =
        test_common::PeakLiveBytesOf([&] { load = LoadFolder(dir.File(""), c.maxVoxels); });
    EXPECT_EQ(load.loaded, c.loads) << capture.Text();
    if (*c.said == '\0')
        EXPECT_EQ(capture.Text(), "");
    else
        EXPECT_NE(capture.Text().find(c.said), std::string::npos) << capture.Text();
    EXPECT_LT(peak, c.mostHeldKiB << 10) << peak << " bytes held at once";
}

// Three copies of a slice behind a value of 2 MiB (2 KB deflated) and one of 16 KB of noise,
// which deflate cannot shrink (so that the value is far within what the file may inflate to):
// 6 MiB held before.
std::vector<std::string> LargeValues()
{
    std::string noise(16 << 10, '\0');
    std::mt19937 random(1);
    std::generate(noise.begin(), noise.end(), [&random] { return static_cast<char>(random()); });
    return std::vector<std::string>(
        3, DeflatedSlice(2, 1, 0,
                         Element(0x0009, 0x1000, "OB", std::string(2u << 20, '\0')) +
                             Element(0x0009, 0x1001, "OB", noise)));
}

// Three slices of 1,024 x 1,024 under a budget of two: refused at the third one's pixel data.
std::vector<std::string> PixelDataPastTheVoxelBudget()
{
    return {DeflatedSlice(1024, 1024, 0), DeflatedSlice(1024, 1024, 1),
            DeflatedSlice(1024, 1024, 2)};
}

// One frame of 2 x 1 samples in pixel data of 64 KiB.
std::vector<std::string> PixelDataLongerThanItsFrame()
{
    return {DeflatedFile(ImageAttributes(2, 1, 8, 1) +
                         Element(0x7FE0, 0x0010, "OB", std::string(64 << 10, '\x07')))};
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DicomInflatedValues,
    ::testing::Values(
        InflatedCase{"largeValuesLeftOut", LargeValues, mVCbct::MaxVoxelCount, true, "", 4096},
        InflatedCase{"pixelDataPastTheVoxelBudget", PixelDataPastTheVoxelBudget, 2 << 20, false,
                     "declare more than 2097152 voxels together, deflated pixel "
                     "data among them",
                     2560},
        InflatedCase{"pixelDataLongerThanItsFrame", PixelDataLongerThanItsFrame,
                     mVCbct::MaxVoxelCount, false,
                     "refused, deflated pixel data longer than its frames", 1024}),
    test_common::ByName());

} // namespace
