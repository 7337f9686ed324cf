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
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dclist.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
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

Load LoadFolder(const std::string& folder)
{
    Load load;
    DcmFileCommand command(folder);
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

// The steps the probe counts while DCMTK reaches item `index` of a sequence of `count` empty
// fragments by its index.
uint64_t StepsToItem(unsigned long count, unsigned long index)
{
    DcmPixelSequence fragments(DcmTag(DCM_PixelData, EVR_OB));
    for (unsigned long i = 0; i < count; ++i)
        fragments.insert(new DcmPixelItem(DcmTag(DCM_Item, EVR_OB)));
    DcmPixelItem* item = nullptr;
    g_listSteps = 0;
    fragments.getItem(item, index);
    return g_listSteps;
}

// Frames of one fragment each, or one frame over many fragments: DCMTK's codecs found each by
// its index, walking the list from its nearer end, a quarter of the square of the fragments in
// all (4,000,000 steps here). The loader walks none of them so: a few steps a fragment at most.
TEST_P(DicomFragments, AreReachedWithoutWalkingTheirList)
{
    // The probe counts DCMTK's steps: item 7 of 10 is two from the end.
    ASSERT_EQ(StepsToItem(10, 7), 2u) << "DCMTK's calls do not reach the probe of its steps";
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
// frame it read: 5,000 frames of 2 x 1 opened it 5,000 times. The loader opens it to load it
// and once more to read every frame.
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
    EXPECT_LE(opens, 2);
}

struct FolderCase
{
    const char* name;
    unsigned long headers; // the first two files' together
    int copies;            // of the second file, all past the first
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
// series is read: the files of a folder share the bound of one, so it holds what one file may at
// most. Eight copies of such a file once held eight times as much.
TEST_P(DicomFolderOfEmptyItems, HoldsWhatOneFileMay)
{
    const FolderCase& c = GetParam();
    constexpr unsigned long kBound = DcmSliceReader::MaxElementHeaders;
    test_common::ScratchDir dir;
    // An empty item is one header: the files' headers are those of a file of none, and theirs.
    std::ofstream(dir.File("none.dcm"), std::ios::binary) << EmptyItems(0, false);
    DcmSliceReader none;
    ASSERT_TRUE(none.Load(dir.File("none.dcm")));
    const auto items = static_cast<int>(c.headers / 2 - none.GetElementHeaders());
    std::ofstream(dir.File("a.dcm"), std::ios::binary) << EmptyItems(items, false);
    // The bytes a header holds, from the first file alone.
    DcmSliceReader first;
    const int64_t before = test_common::LiveBytes();
    ASSERT_TRUE(first.Load(dir.File("a.dcm")));
    const double bytesPerHeader = static_cast<double>(test_common::LiveBytes() - before) /
                                  static_cast<double>(first.GetElementHeaders());
    first.Close();
    const std::string second =
        EmptyItems(static_cast<int>(c.headers - c.headers / 2 - none.GetElementHeaders()), false);
    for (int i = 0; i < c.copies; ++i)
        std::ofstream(dir.File("b" + std::to_string(i) + ".dcm"), std::ios::binary) << second;
    std::remove(dir.File("none.dcm").c_str());

    test_common::CerrCapture capture;
    Load load;
    const int64_t peak = test_common::PeakLiveBytesOf([&] { load = LoadFolder(dir.File("")); });
    EXPECT_EQ(load.loaded, c.loads);
    EXPECT_EQ(capture.Text().find("hold more than " + std::to_string(kBound) + " elements") !=
                  std::string::npos,
              !c.loads)
        << capture.Text();
    EXPECT_LT(static_cast<double>(peak), 1.25 * kBound * bytesPerHeader)
        << peak << " bytes held at once, " << bytesPerHeader << " a header";
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DicomFolderOfEmptyItems,
    ::testing::Values(FolderCase{"atTheBound", DcmSliceReader::MaxElementHeaders, 1, true},
                      FolderCase{"pastTheBound", DcmSliceReader::MaxElementHeaders + 1, 7, false}),
    test_common::ByName());
} // namespace
