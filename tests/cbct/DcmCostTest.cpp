// What a file small on disk can make the loader cost, counted rather than timed: the steps
// DCMTK's lists walk to reach an item by its index or the next element, the times the file is
// opened, the bytes the folder's files hold at once and libjpeg's codecs allocate.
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
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dclist.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcvrlo.h>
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
std::atomic<uint64_t> g_listMoves{0};
std::atomic<uint64_t> g_libjpegBytes{0};

// The library's own definition of a function this program replaces.
template <typename Function> Function Next(const char* symbol)
{
    Function function = nullptr;
    void* found = dlsym(RTLD_NEXT, symbol);
    std::memcpy(&function, &found, sizeof function);
    return function;
}
} // namespace

// The probes below count work in the libraries, then have the library's own function do it.
// Visible, so that the libraries' calls reach them despite the build's hidden default.

// DCMTK reaches an item of a list by its index, from the list's nearer end a node at a step.
__attribute__((visibility("default"))) DcmObject* DcmList::seek_to(unsigned long position)
{
    static const auto s_dcmtk =
        Next<DcmObject* (*)(DcmList*, unsigned long)>("_ZN7DcmList7seek_toEm");
    if (position < card())
        g_listSteps += std::min(position, card() - 1 - position);
    return s_dcmtk(this, position);
}

// DCMTK walks a list a node at a call: a lookup in an item walks its elements so.
__attribute__((visibility("default"))) DcmObject* DcmList::seek(E_ListPos position)
{
    static const auto s_dcmtk =
        Next<DcmObject* (*)(DcmList*, E_ListPos)>("_ZN7DcmList4seekE9E_ListPos");
    ++g_listMoves;
    return s_dcmtk(this, position);
}

// Every block libjpeg's memory manager takes, in DCMTK's 8, 12 and 16-bit builds of it: its
// coefficient buffers among them, taken with malloc, which the allocation watch does not see.
#define MV_COUNT_LIBJPEG_ALLOCATION(name)                                                          \
    extern "C" __attribute__((visibility("default"))) void* name(void* codec, size_t bytes)        \
    {                                                                                              \
        static const auto s_libjpeg = Next<void* (*)(void*, size_t)>(#name);                       \
        g_libjpegBytes += bytes;                                                                   \
        return s_libjpeg(codec, bytes);                                                            \
    }
MV_COUNT_LIBJPEG_ALLOCATION(jpeg8_get_small)
MV_COUNT_LIBJPEG_ALLOCATION(jpeg8_get_large)
MV_COUNT_LIBJPEG_ALLOCATION(jpeg12_get_small)
MV_COUNT_LIBJPEG_ALLOCATION(jpeg12_get_large)
MV_COUNT_LIBJPEG_ALLOCATION(jpeg16_get_small)
MV_COUNT_LIBJPEG_ALLOCATION(jpeg16_get_large)
#undef MV_COUNT_LIBJPEG_ALLOCATION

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

// The list moves the probe counts while DCMTK looks up a tag the item lacks among `count`
// elements.
uint64_t MovesToLookUpAmong(int count)
{
    DcmItem item;
    for (int e = 1; e <= count; ++e)
        item.insert(new DcmLongString(DcmTag(0x0026, static_cast<Uint16>(e), EVR_LO)));
    DcmElement* element = nullptr;
    g_listMoves = 0;
    item.findAndGetElement(DCM_PixelData, element);
    return g_listMoves;
}

// DCMTK's codecs looked up a handful of pixel attributes in the data set for every frame they
// decoded, each lookup a walk over its elements: 200,000 frames of 2 x 1 behind 4,000 elements
// took 24 s. They read a copy of those attributes alone now: the frames' moves behind many
// elements are those behind none, and the elements cost each file the same, whatever its frames.
TEST(DcmLoaderCost, CodecLookupsDoNotGrowWithTheDataSet)
{
    // The probe counts DCMTK's walks: a lookup among 200 elements moves at least once more for
    // each of the 100 more than among 100 (DCMTK 3.6.7 moves twice).
    ASSERT_GE(MovesToLookUpAmong(200) - MovesToLookUpAmong(100), 100u)
        << "DCMTK's calls do not reach the probe of its list walks";
    constexpr int kFrames = 1000, kElements = 4000;
    const auto moves = [](int frames, int elements)
    {
        test_common::ScratchDir dir;
        std::ofstream(dir.File("slice.dcm"), std::ios::binary)
            << JpegFramesBehindElements(frames, elements);
        g_listMoves = 0;
        const Load load = LoadFolder(dir.File(""));
        const uint64_t moved = g_listMoves;
        EXPECT_TRUE(load.loaded);
        EXPECT_EQ(load.voxels.size(), 2u * frames);
        EXPECT_EQ(std::count(load.voxels.begin(), load.voxels.end(), Window(32768)), 2 * frames);
        return moved;
    };
    // What kFrames more frames move, behind none and behind many elements.
    const uint64_t few = moves(2 * kFrames, 0) - moves(kFrames, 0);
    const uint64_t many = moves(2 * kFrames, kElements) - moves(kFrames, kElements);
    EXPECT_LT(many, few + kElements) << kFrames << " more frames moved " << many << " times behind "
                                     << kElements << " elements, " << few << " behind none";
}

// The bytes libjpeg's memory manager takes while load runs.
template <typename Load> uint64_t LibjpegBytesOf(Load load)
{
    g_libjpegBytes = 0;
    load();
    return g_libjpegBytes;
}

struct ClaimCase
{
    const char* name;
    std::string (*write)();
    const char* refusal; // in the line that refuses the frame
};

void PrintTo(const ClaimCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomStreamClaims : public ::testing::TestWithParam<ClaimCase>
{
};

// An RLE frame of 64 x 64 8-bit samples, each a segment's worth, whose header declares three
// segments (a stripe of 4,096 bytes each, in replicate runs of 128).
std::string RleOfThreeSegments()
{
    std::string segment;
    for (int run = 0; run < 32; ++run)
        segment += "\x81\x10";
    std::string frame = LittleEndian(3, 4);
    for (uint32_t i = 0; i < 3; ++i)
        frame += LittleEndian(64 + i * static_cast<uint32_t>(segment.size()), 4);
    frame.resize(64, '\0');
    frame += segment + segment + segment;
    return FrameOfStream(64, 64, 8, frame, kRleLossless);
}

// A codec stream claiming more than the frame of 64 x 64 grey samples its data set declares is
// refused before a codec runs, with a line that says what it claims. libjpeg decoded the size
// its frame header claimed, a progressive or multi-scan frame into coefficient buffers of its
// whole size: 40,000 x 40,000 in 96 scans took 3 GB; here each claim would take libjpeg or
// CharLS at least 8 MiB.
TEST_P(DicomStreamClaims, AreRefusedBeforeACodecRuns)
{
    // The probe counts libjpeg's blocks: a progressive frame of 64 x 64 takes at least its
    // coefficients, 64 blocks of 64 16-bit values.
    test_common::ScratchDir fits;
    std::ofstream(fits.File("slice.dcm"), std::ios::binary)
        << FrameOfStream(64, 64, 8, ClaimingJpeg(0xC2, 8, 64, 64, 1, 6), kJpegProgressive);
    ASSERT_GE(LibjpegBytesOf([&] { LoadFolder(fits.File("")); }), 64u * 64 * 2)
        << "libjpeg's calls do not reach the probe of its allocations";

    test_common::ScratchDir dir;
    std::ofstream(dir.File("slice.dcm"), std::ios::binary) << GetParam().write();
    test_common::CerrCapture capture;
    Load load;
    int64_t peak = 0;
    const uint64_t libjpeg = LibjpegBytesOf(
        [&] { peak = test_common::PeakLiveBytesOf([&] { load = LoadFolder(dir.File("")); }); });
    EXPECT_FALSE(load.loaded);
    EXPECT_NE(capture.Text().find(GetParam().refusal), std::string::npos) << capture.Text();
    EXPECT_LT(libjpeg, 256u * 1024) << "bytes taken by libjpeg";
    EXPECT_LT(peak, 1 << 20) << "bytes held at once";
}

INSTANTIATE_TEST_SUITE_P(
    Claims, DicomStreamClaims,
    ::testing::Values(
        // Progressive in the baseline syntax (libjpeg decodes any process in any JPEG syntax).
        ClaimCase{"progressiveOfManyScans",
                  [] {
                      return FrameOfStream(64, 64, 8, ClaimingJpeg(0xC2, 8, 4096, 4096, 1, 24),
                                           kJpegBaseline);
                  },
                  "its stream claims 4096 x 4096 samples where the data set declares 64 x 64"},
        // Three components in three scans, each buffered whole.
        ClaimCase{"threeComponents",
                  [] {
                      return FrameOfStream(64, 64, 8, ClaimingJpeg(0xC1, 8, 2048, 2048, 3),
                                           kJpegExtended);
                  },
                  "its stream claims 2048 x 2048 samples"},
        ClaimCase{"threeComponentsOfTheFrameSize",
                  [] {
                      return FrameOfStream(64, 64, 8, ClaimingJpeg(0xC2, 8, 64, 64, 3, 6),
                                           kJpegProgressive);
                  },
                  "its stream claims 3 components where the data set declares Samples per "
                  "Pixel 1"},
        // A lossless stream of 16 bits in a frame of 8 (of 8 x 8: a bit a sample is enough).
        ClaimCase{"precisionAboveBitsAllocated",
                  [] {
                      return FrameOfStream(8, 8, 8, ClaimingJpeg(0xC3, 16, 8, 8, 1),
                                           kJpegLosslessSv1);
                  },
                  "its stream claims a precision of 16 bits"},
        // 12 bits in a baseline frame header, which codes 8.
        ClaimCase{"precisionOutsideItsProcess",
                  [] {
                      return FrameOfStream(64, 64, 16, ClaimingJpeg(0xC0, 12, 64, 64, 1),
                                           kJpegBaseline);
                  },
                  "its stream claims a precision of 12 bits"},
        ClaimCase{"jpegLs",
                  [] {
                      return FrameOfStream(64, 64, 8, ClaimingJpeg(0xF7, 8, 4096, 4096, 1),
                                           kJpegLsLossless);
                  },
                  "its stream claims 4096 x 4096 samples where the data set declares 64 x 64"},
        ClaimCase{"noFrameHeader",
                  []
                  {
                      std::string stream = ClaimingJpeg(0xC0, 8, 64, 64, 1);
                      stream[stream.find("\xFF\xC0") + 1] = '\xFE'; // a comment, not a frame header
                      return FrameOfStream(64, 64, 8, stream, kJpegBaseline);
                  },
                  "its stream has no frame header before its first scan"},
        ClaimCase{"rleSegments", RleOfThreeSegments,
                  "its RLE header declares 3 segments where the data set's samples take 1"}),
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

// Three slices, one above another, each behind a value of 2 MiB (2 KB deflated) and one of 16 KB of
// noise, which deflate cannot shrink (so that the value is far within what the file may inflate
// to): 6 MiB held before.
std::vector<std::string> LargeValues()
{
    std::string noise(16 << 10, '\0');
    std::mt19937 random(1);
    std::generate(noise.begin(), noise.end(), [&random] { return static_cast<char>(random()); });
    std::vector<std::string> slices;
    for (int z = 0; z < 3; ++z)
        slices.push_back(DeflatedSlice(2, 1, z,
                                       Element(0x0009, 0x1000, "OB", std::string(2u << 20, '\0')) +
                                           Element(0x0009, 0x1001, "OB", noise)));
    return slices;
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
