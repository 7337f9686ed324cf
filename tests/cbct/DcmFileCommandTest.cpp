#include "cbct/DcmFileCommand.h"

#include "CostlyFiles.h"
#include "DeflatedDataSet.h"
#include "DicomExpected.h"
#include "DicomSlices.h"
#include "cbct/DcmSliceReader.h"
#include "common/CerrCapture.h"
#include "common/ParamNames.h"
#include "common/ScratchDir.h"
#include "core/model/mVCbct.h"

#include <algorithm>
#include <climits>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sstream>

namespace fs = std::filesystem;

// The generated table's record prints its series name (found by argument-dependent lookup).
namespace dicom_expected
{
void PrintTo(const Volume& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace dicom_expected

namespace
{
using namespace dicom_slices;

const fs::path kFixtures = fs::path(MOLVEX_TEST_FIXTURES) / "dicom";

uint64_t Fnv1a64(const uint8_t* data, int64_t size)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (int64_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001b3u;
    return h;
}

std::unique_ptr<mVCbct> Load(const std::string& folder)
{
    DcmFileCommand command(folder);
    if (!command.Execute())
    {
        EXPECT_EQ(command.GetResult(), nullptr);
        return nullptr;
    }
    EXPECT_NE(command.GetResult(), nullptr);
    auto volume = command.TakeResult();
    EXPECT_EQ(command.GetResult(), nullptr);
    return volume;
}

// The data set of the 16 x 16 CT slice (explicit VR little endian), without its file's meta
// header.
std::string SliceDataSet()
{
    std::ifstream ct(kFixtures / "CT5N_2062.dcm", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(ct)), std::istreambuf_iterator<char>());
    // The data set follows the preamble, "DICM" and the meta header, whose length the header's
    // first element (12 bytes, explicit little endian) gives.
    constexpr size_t kGroupLengthEnd = 132 + 12;
    if (bytes.size() <= kGroupLengthEnd)
    {
        ADD_FAILURE() << "the fixture CT5N_2062.dcm could not be read";
        return std::string();
    }
    const size_t metaBytes = static_cast<uint8_t>(bytes[kGroupLengthEnd - 4]) |
                             static_cast<size_t>(static_cast<uint8_t>(bytes[kGroupLengthEnd - 3]))
                                 << 8;
    return bytes.substr(kGroupLengthEnd + metaBytes);
}

void CopyFixtures(const test_common::ScratchDir& dir, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        fs::copy_file(kFixtures / name, dir.File(name));
}

// The files of each pydicom series in the fixture folder: "CT5N_*" for the CT series, the one
// file of the name for the others.
std::vector<std::string> SeriesFiles(const std::string& name)
{
    const std::string prefix = name.rfind("CT", 0) == 0 ? name + "_" : name + ".dcm";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(kFixtures))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            files.push_back(entry.path().filename().string());
    return files;
}

class PydicomSeries : public ::testing::TestWithParam<dicom_expected::Volume>
{
};

TEST_P(PydicomSeries, LoadsTheVoxelsPydicomComputes)
{
    const dicom_expected::Volume& e = GetParam();
    test_common::ScratchDir dir;
    for (const std::string& file : SeriesFiles(e.name))
        fs::copy_file(kFixtures / file, dir.File(file));
    auto volume = Load(dir.File(""));
    ASSERT_TRUE(volume);
    int x, y, z;
    volume->GetDimension(x, y, z);
    EXPECT_EQ(x, e.x);
    EXPECT_EQ(y, e.y);
    EXPECT_EQ(z, e.z);
    EXPECT_NEAR(volume->GetPixelSpacing()[0], e.spacingX, 1e-12);
    EXPECT_NEAR(volume->GetPixelSpacing()[1], e.spacingY, 1e-12);
    EXPECT_NEAR(volume->GetPixelSpacing()[2], e.spacingZ, 1e-9);
    EXPECT_EQ(volume->GetPatientName(), e.patientName);
    EXPECT_TRUE(volume->GetNeedCompress());
    ASSERT_EQ(volume->GetDataSize(), static_cast<int64_t>(e.bytes));
    uint64_t sum = 0;
    for (int64_t i = 0; i < volume->GetDataSize(); ++i)
        sum += volume->GetData()[i];
    EXPECT_EQ(sum, e.sum);
    EXPECT_EQ(Fnv1a64(volume->GetData(), volume->GetDataSize()), e.fnv1a64);
}

INSTANTIATE_TEST_SUITE_P(Series, PydicomSeries, ::testing::ValuesIn(dicom_expected::kVolumes),
                         test_common::ByName());

struct FileCase
{
    const char* name;
    const char* file;
    bool loads;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomSingleFile : public ::testing::TestWithParam<FileCase>
{
};

// The MR slice in every transfer syntax loads to the same volume; JPEG 2000 (no decoder),
// 1-bit, 32-bit and RGB files are refused.
TEST_P(DicomSingleFile, LoadsLikeTheUncompressedSliceOrFailsCleanly)
{
    test_common::ScratchDir dir;
    CopyFixtures(dir, {GetParam().file});
    auto volume = Load(dir.File(""));
    ASSERT_EQ(volume != nullptr, GetParam().loads);
    if (!volume)
        return;
    const dicom_expected::Volume& mr = dicom_expected::kVolumes[2];
    ASSERT_STREQ(mr.name, "MR_small");
    ASSERT_EQ(volume->GetDataSize(), 4096);
    EXPECT_EQ(Fnv1a64(volume->GetData(), 4096), mr.fnv1a64);
}

INSTANTIATE_TEST_SUITE_P(Files, DicomSingleFile,
                         ::testing::Values(FileCase{"rle", "MR_small_RLE.dcm", true},
                                           FileCase{"jpegLs", "MR_small_jpeg_ls_lossless.dcm",
                                                    true},
                                           FileCase{"bigEndian", "MR_small_bigendian.dcm", true},
                                           FileCase{"implicit", "MR_small_implicit.dcm", true},
                                           FileCase{"jpeg2000", "MR_small_jp2klossless.dcm", false},
                                           FileCase{"oneBit", "liver_1frame.dcm", false},
                                           FileCase{"dose32Bit", "rtdose_1frame.dcm", false},
                                           FileCase{"rgb", "SC_rgb_small_odd.dcm", false}),
                         test_common::ByName());

// A synthetic series written by dump2dcm: three slices (signed 16 bits, one of them with
// three frames) at shuffled positions.
class DicomSynthetic : public ::testing::Test
{
protected:
    static Slice At(double z, int seed)
    {
        Slice s;
        std::ostringstream pos;
        pos << "-3.5\\2\\" << z;
        s.position = pos.str();
        s.values = Ramp(s.columns * s.rows, -1500 + 97 * seed, 337 + seed);
        return s;
    }
    // Expected bytes of one slice: rows flipped, each value through the window.
    static std::vector<uint8_t> Expected(const Slice& s)
    {
        std::vector<uint8_t> out;
        const int size = s.columns * s.rows;
        for (int f = 0; f < s.frames; ++f)
            for (int r = s.rows - 1; r >= 0; --r)
                for (int c = 0; c < s.columns; ++c)
                    out.push_back(Window(s.values[f * size + r * s.columns + c], 1, -1024));
        return out;
    }
};

class DicomCompressed : public DicomSynthetic, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DicomCompressed, SeriesLoadsIdentically)
{
    test_common::ScratchDir dir;
    const Slice a = At(10, 1), b = At(12.5, 2), c = At(11, 3);
    WriteSlice(dir.File("a.DCM"), a);
    WriteSlice(dir.File("b.dcm"), b);
    WriteSlice(dir.File("c.dcm"), c);
    if (std::string(GetParam()) != "raw")
        for (const char* name : {"a.DCM", "b.dcm", "c.dcm"})
            Compress(GetParam(), dir.File(name));
    std::ofstream(dir.File("d.txt")) << "not a slice";
    auto volume = Load(dir.File(""));
    ASSERT_TRUE(volume);
    int x, y, z;
    volume->GetDimension(x, y, z);
    ASSERT_EQ(x, 6);
    ASSERT_EQ(y, 4);
    ASSERT_EQ(z, 3);
    // Slices by decreasing z: 12.5, 11, 10.
    std::vector<uint8_t> expected = Expected(b);
    for (const Slice* s : {&c, &a})
    {
        const std::vector<uint8_t> more = Expected(*s);
        expected.insert(expected.end(), more.begin(), more.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(volume->GetData(), volume->GetData() + 72), expected);
    EXPECT_EQ(volume->GetPatientName(), "Doe^Jane");
    EXPECT_EQ(volume->GetPatientBirthday(), "19800101");
    EXPECT_EQ(volume->GetPatientSex(), "F");
}

INSTANTIATE_TEST_SUITE_P(Tools, DicomCompressed,
                         ::testing::Values("raw", "dcmcrle", "dcmcjpeg", "dcmcjpls"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

struct Encoder
{
    const char* name;
    const char* tool; // empty: left uncompressed
};

void PrintTo(const Encoder& c, std::ostream* os)
{
    *os << c.name;
}

class DicomMultiFrame : public DicomSynthetic, public ::testing::WithParamInterface<Encoder>
{
};

// Compressed, a frame is one fragment or, cut into fragments of 1 KiB, several that the offset
// table places.
TEST_P(DicomMultiFrame, FileFillsOneSlicePerFrame)
{
    test_common::ScratchDir dir;
    Slice s = At(0, 4);
    s.columns = s.rows = 64;
    s.frames = 3;
    s.framesText = "3";
    s.values = Ramp(s.columns * s.rows * 3, -900, 211);
    WriteSlice(dir.File("multi.dcm"), s);
    if (*GetParam().tool != '\0')
        Compress(GetParam().tool, dir.File("multi.dcm"));
    auto volume = Load(dir.File(""));
    ASSERT_TRUE(volume);
    int x, y, z;
    volume->GetDimension(x, y, z);
    ASSERT_EQ(z, 3);
    EXPECT_EQ(std::vector<uint8_t>(volume->GetData(), volume->GetData() + 3 * 64 * 64),
              Expected(s));
}

INSTANTIATE_TEST_SUITE_P(Encodings, DicomMultiFrame,
                         ::testing::Values(Encoder{"raw", ""}, Encoder{"rle", "dcmcrle"},
                                           Encoder{"jpegFragmentPerFrame", "dcmcjpeg"},
                                           Encoder{"jpegFragmentsPlacedByTheTable",
                                                   "dcmcjpeg +fs 1"}),
                         test_common::ByName());

// The fragments of a file's pixel data after its offset table, and the table's length; none when
// the data is not encapsulated.
std::pair<unsigned long, Uint32> FragmentsOf(const std::string& path)
{
    DcmFileFormat file;
    DcmElement* element = nullptr;
    DcmPixelSequence* fragments = nullptr;
    DcmPixelItem* table = nullptr;
    DcmDataset& data = *file.getDataset();
    if (file.loadFile(path.c_str()).bad() || data.findAndGetElement(DCM_PixelData, element).bad() ||
        static_cast<DcmPixelData*>(element)
            ->getEncapsulatedRepresentation(data.getOriginalXfer(), nullptr, fragments)
            .bad() ||
        fragments == nullptr || fragments->getItem(table, 0).bad())
        return {0, 0};
    return {fragments->card() - 1, table->getLength()};
}

class DicomEmptyOffsetTable : public DicomSynthetic, public ::testing::WithParamInterface<Encoder>
{
};

// Frames of several fragments each after an empty offset table, as DCMTK's compressors write
// them when told to leave the table empty (DICOM part 5, A.4 allows it): the file loads as the
// series of its frames written one a file.
TEST_P(DicomEmptyOffsetTable, LoadsAsTheSeriesOfItsFrames)
{
    constexpr int kFrames = 3, kSide = 64;
    Slice s = At(0, 5);
    s.columns = s.rows = kSide;
    s.frames = kFrames;
    s.framesText = std::to_string(kFrames);
    s.values = Ramp(kSide * kSide * kFrames, -900, 211);
    test_common::ScratchDir multi, classic;
    WriteSlice(multi.File("multi.dcm"), s);
    Compress(GetParam().tool, multi.File("multi.dcm"));
    const auto [fragments, tableBytes] = FragmentsOf(multi.File("multi.dcm"));
    ASSERT_GT(fragments, 2u * kFrames) << "the frames should span several fragments each";
    ASSERT_EQ(tableBytes, 0u);
    // Frame f of the file at z = -f: the series orders its slices by decreasing z.
    for (int f = 0; f < kFrames; ++f)
    {
        Slice one = At(-f, 5);
        one.columns = one.rows = kSide;
        one.values.assign(s.values.begin() + f * kSide * kSide,
                          s.values.begin() + (f + 1) * kSide * kSide);
        WriteSlice(classic.File("f" + std::to_string(f) + ".dcm"), one);
    }
    const auto file = Load(multi.File("")), series = Load(classic.File(""));
    ASSERT_TRUE(file);
    ASSERT_TRUE(series);
    ASSERT_EQ(file->GetDataSize(), int64_t{kSide} * kSide * kFrames);
    ASSERT_EQ(series->GetDataSize(), file->GetDataSize());
    EXPECT_EQ(std::vector<uint8_t>(file->GetData(), file->GetData() + file->GetDataSize()),
              std::vector<uint8_t>(series->GetData(), series->GetData() + series->GetDataSize()));
}

INSTANTIATE_TEST_SUITE_P(Encodings, DicomEmptyOffsetTable,
                         ::testing::Values(Encoder{"jpeg", "dcmcjpeg +fs 1 -ot"},
                                           Encoder{"jpegLs", "dcmcjpls +fs 1 -ot"}),
                         test_common::ByName());

TEST_F(DicomSynthetic, SliceOfAnotherSizeIsLeftOut)
{
    test_common::ScratchDir dir;
    const Slice a = At(2, 1), c = At(0, 3);
    Slice big = At(1, 2);
    big.columns = 10;
    big.rows = 9;
    big.values = Ramp(90, 0, 7);
    WriteSlice(dir.File("a.dcm"), a);
    WriteSlice(dir.File("b.dcm"), big);
    WriteSlice(dir.File("c.dcm"), c);
    test_common::CerrCapture capture;
    auto volume = Load(dir.File(""));
    EXPECT_EQ(capture.Text(), "DcmFileCommand: " + dir.File("") +
                                  "/b.dcm holds 10 x 9 pixels, not the series' 6 x 4; left out\n");
    ASSERT_TRUE(volume);
    int x, y, z;
    volume->GetDimension(x, y, z);
    EXPECT_EQ(z, 2);
    std::vector<uint8_t> expected = Expected(a);
    const std::vector<uint8_t> last = Expected(c);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(std::vector<uint8_t>(volume->GetData(), volume->GetData() + 48), expected);
}

TEST_F(DicomSynthetic, EqualDepthKeepsTheFirstListed)
{
    test_common::ScratchDir dir;
    const Slice a = At(5, 1), b = At(5, 2);
    WriteSlice(dir.File("a.dcm"), a);
    WriteSlice(dir.File("b.dcm"), b);
    test_common::CerrCapture capture;
    auto volume = Load(dir.File(""));
    EXPECT_EQ(capture.Text(), "DcmFileCommand: " + dir.File("") +
                                  "/b.dcm lies at the position of " + dir.File("") +
                                  "/a.dcm; left out\n");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->GetDataSize(), 24);
    EXPECT_EQ(std::vector<uint8_t>(volume->GetData(), volume->GetData() + 24), Expected(a));
}

TEST_F(DicomSynthetic, WindowMapsTheHounsfieldRange)
{
    test_common::ScratchDir dir;
    Slice s = At(0, 1);
    s.columns = 3;
    s.rows = 1;
    s.values = {24, 4855, 1024};
    WriteSlice(dir.File("a.dcm"), s);
    auto volume = Load(dir.File(""));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->GetData()[0], 0);
    EXPECT_EQ(volume->GetData()[1], 255);
    EXPECT_EQ(volume->GetData()[2], 53);
}

TEST_F(DicomSynthetic, PatientTextsAreUtf8)
{
    test_common::ScratchDir dir;
    Slice s = At(0, 1);
    s.name = "==^ABC";
    WriteSlice(dir.File("a.dcm"), s);
    auto volume = Load(dir.File(""));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->GetPatientName(), "ABC");

    test_common::ScratchDir latin;
    s.name = "M\xfcller^Ren\xe9";
    s.charset = "ISO_IR 100";
    WriteSlice(latin.File("a.dcm"), s);
    volume = Load(latin.File(""));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->GetPatientName(), "M\xc3\xbcller^Ren\xc3\xa9");
}

struct SpacingCase
{
    const char* name;
    const char* spacing;
    const char* thickness;
    double x, y, z;
    double gap = 3.0;       // between the slices' z, the first at 7
    bool positioned = true; // false: the slices have no position
};

void PrintTo(const SpacingCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomSpacing : public DicomSynthetic, public ::testing::WithParamInterface<SpacingCase>
{
};

// z is the distance between the slices where their positions tell it, Slice Thickness only
// where they do not: overlapping slices are thicker than their distance.
TEST_P(DicomSpacing, ComesFromTheAttributesOrThePositions)
{
    test_common::ScratchDir dir;
    Slice a = At(7, 1), b = At(7 - GetParam().gap, 2);
    a.spacing = b.spacing = GetParam().spacing;
    a.thickness = b.thickness = GetParam().thickness;
    if (!GetParam().positioned)
        a.position = b.position = "";
    WriteSlice(dir.File("a.dcm"), a);
    WriteSlice(dir.File("b.dcm"), b);
    auto volume = Load(dir.File(""));
    ASSERT_TRUE(volume);
    const double expected[] = {GetParam().x, GetParam().y, GetParam().z};
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(volume->GetPixelSpacing()[axis], expected[axis], 1e-9) << axis;
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, DicomSpacing,
    ::testing::Values(SpacingCase{"oneNumber", "0.25", "1.5", 0.25, 0.25, 3.0},
                      SpacingCase{"rowSpacingFirst", "0.3\\0.25", "1.5", 0.25, 0.3, 3.0},
                      SpacingCase{"overlapping", "0.3\\0.25", "0.6", 0.25, 0.3, 0.3, 0.3},
                      SpacingCase{"thicknessWithoutPositions", "0.3\\0.25", "1.5", 0.25, 0.3, 1.5,
                                  3.0, false},
                      SpacingCase{"noThickness", "0.3\\0.25", "", 0.25, 0.3, 3.0},
                      SpacingCase{"zeroThickness", "0.3\\0.25", "0", 0.25, 0.3, 3.0},
                      SpacingCase{"nothing", "", "", 1.0, 1.0, 3.0},
                      SpacingCase{"nothingWithoutPositions", "", "", 1.0, 1.0, 1.0, 3.0, false},
                      SpacingCase{"negative", "-0.3\\0", "-2", 1.0, 1.0, 3.0}),
    test_common::ByName());

struct FailingSlice
{
    const char* name;
    void (*write)(const std::string& path, Slice s);
};

void PrintTo(const FailingSlice& c, std::ostream* os)
{
    *os << c.name;
}

class DicomFailingSlices : public DicomSynthetic, public ::testing::WithParamInterface<FailingSlice>
{
};

// Slices of the series' size that cannot be decoded, whether found before the volume is
// allocated or while it is filled.
TEST_P(DicomFailingSlices, HalfTheSlicesMayFail)
{
    for (int failing : {5, 6})
    {
        test_common::ScratchDir dir;
        for (int i = 0; i < 10; ++i)
        {
            const std::string path = dir.File("s" + std::to_string(i) + ".dcm");
            if (i < failing)
                GetParam().write(path, At(i, i));
            else
                WriteSlice(path, At(i, i));
        }
        auto volume = Load(dir.File(""));
        ASSERT_EQ(volume != nullptr, failing == 5) << failing;
        if (!volume)
            continue;
        // Slices at z 9 .. 5 decoded; z 4 .. 0 (the failing ones) stay zero.
        ASSERT_EQ(volume->GetDataSize(), 240);
        std::vector<uint8_t> expected;
        for (int z = 9; z >= 5; --z)
        {
            const std::vector<uint8_t> slice = Expected(At(z, z));
            expected.insert(expected.end(), slice.begin(), slice.end());
        }
        expected.resize(240, 0);
        EXPECT_EQ(std::vector<uint8_t>(volume->GetData(), volume->GetData() + 240), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DicomFailingSlices,
                         ::testing::Values(FailingSlice{"thirtyTwoBit",
                                                        [](const std::string& path, Slice s)
                                                        {
                                                            s.bits = 32;
                                                            WriteSlice(path, s);
                                                        }},
                                           FailingSlice{"tooLittlePixelData",
                                                        [](const std::string& path, Slice s)
                                                        {
                                                            s.values.resize(s.values.size() - 1);
                                                            WriteSlice(path, s);
                                                        }},
                                           // An RLE frame whose low bytes (the last segment)
                                           // end four samples early: DCMTK's codec would
                                           // fill them in with the last byte.
                                           FailingSlice{
                                               "rleLastSegmentShort",
                                               [](const std::string& path, Slice s)
                                               {
                                                   std::string high(1, '\x17'), low(1, '\x13');
                                                   for (size_t i = 0; i < 24; ++i)
                                                   {
                                                       high += static_cast<char>(s.values[i] >> 8);
                                                       if (i < 20)
                                                           low += static_cast<char>(s.values[i]);
                                                   }
                                                   s.transferSyntax = kRleLossless;
                                                   s.fragments = {RleFrame({high, low})};
                                                   WriteSlice(path, s);
                                               }},
                                           // A JPEG-LS stream of 4 x 6 under a header of 6 x 4:
                                           // found while decoding, after the volume is allocated.
                                           FailingSlice{"streamOfAnotherShape",
                                                        [](const std::string& path, Slice s)
                                                        {
                                                            std::swap(s.columns, s.rows);
                                                            WriteSlice(path, s);
                                                            Compress("dcmcjpls", path);
                                                            Modify(path, "(0028,0010)=4");
                                                            Modify(path, "(0028,0011)=6");
                                                        }}),
                         test_common::ByName());

class DicomFlatSlice : public ::testing::TestWithParam<Encoder>
{
};

// A slice of one value is the most a codec compresses: DCMTK's encoders write it at or just
// above the codec's highest ratio the loader allows for (RLE 4,096 bytes a segment where
// 4,096 are needed, lossless JPEG 32,838 where 32,768 are, sequential DCT 1,186 where
// 1,024 are), and it loads to the voxel.
TEST_P(DicomFlatSlice, LoadsAtItsCodecsHighestRatio)
{
    test_common::ScratchDir dir;
    Slice s;
    s.columns = s.rows = 512;
    s.bits = 8;
    s.representation = 0;
    s.values.assign(512 * 512, 100);
    WriteSlice(dir.File("flat.dcm"), s);
    Compress(GetParam().tool, dir.File("flat.dcm"));
    auto volume = Load(dir.File(""));
    ASSERT_TRUE(volume);
    ASSERT_EQ(volume->GetDataSize(), 512 * 512);
    const uint8_t voxel = Window(100, 1, -1024);
    EXPECT_EQ(std::count(volume->GetData(), volume->GetData() + 512 * 512, voxel), 512 * 512);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, DicomFlatSlice,
    ::testing::Values(Encoder{"rle", "dcmcrle"}, Encoder{"losslessSv1", "dcmcjpeg"},
                      Encoder{"lossless", "dcmcjpeg +el"}, Encoder{"baseline", "dcmcjpeg +eb"},
                      Encoder{"extended", "dcmcjpeg +ee"},
                      Encoder{"spectralSelection", "dcmcjpeg +es"},
                      Encoder{"progressive", "dcmcjpeg +ep"}, Encoder{"jpegLs", "dcmcjpls"}),
    test_common::ByName());

TEST_F(DicomSynthetic, SeriesAboveTheVoxelLimitIsRefused)
{
    test_common::ScratchDir dir;
    Slice s = At(0, 1);
    s.columns = 65535;
    s.rows = 65535;
    s.values.clear(); // the size is refused before the pixels are looked at
    WriteSlice(dir.File("huge.dcm"), s);
    EXPECT_FALSE(Load(dir.File("")));
}

// A caller (a fuzz run) may narrow the most voxels: three slices of 6 x 4 need 72.
TEST_F(DicomSynthetic, SeriesAboveANarrowedVoxelCountIsRefused)
{
    test_common::ScratchDir dir;
    for (int z = 0; z < 3; ++z)
        WriteSlice(dir.File("s" + std::to_string(z) + ".dcm"), At(z, z));
    for (const int64_t most : {71, 72})
    {
        DcmFileCommand command(dir.File(""));
        command.SetMaxVoxelCount(most);
        EXPECT_EQ(command.Execute(), most == 72) << most;
    }
}

// A JPEG frame may have 100 scans: each is a pass over the whole frame, and DCMTK's codecs
// bound none.
TEST(DcmFileCommand, JpegFrameOfMoreThanAHundredScansFails)
{
    for (const int scans : {100, 101})
    {
        test_common::ScratchDir dir;
        Slice s;
        s.bits = 8;
        s.representation = 0;
        s.transferSyntax = kJpegProgressive;
        s.fragments = {ProgressiveJpeg(s.columns, s.rows, scans)};
        WriteSlice(dir.File("slice.dcm"), s);
        EXPECT_EQ(Load(dir.File("")) != nullptr, scans == 100) << scans;
    }
}

TEST(DcmFileCommand, FoldersWithoutSlicesFail)
{
    test_common::ScratchDir dir;
    EXPECT_FALSE(Load(dir.File("")));
    EXPECT_FALSE(Load(dir.File("missing")));
    std::ofstream(dir.File("junk.dcm")) << std::string(300, 'x');
    std::ifstream ct(kFixtures / "CT5N_2062.dcm", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(ct)), std::istreambuf_iterator<char>());
    std::ofstream(dir.File("cut.dcm"), std::ios::binary) << bytes.substr(0, 700);
    EXPECT_FALSE(Load(dir.File("")));
}

TEST(DcmFileCommand, TruncatedPixelDataCountsAsFailed)
{
    test_common::ScratchDir dir;
    std::ifstream ct(kFixtures / "CT5N_2062.dcm", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(ct)), std::istreambuf_iterator<char>());
    std::ofstream(dir.File("cut.dcm"), std::ios::binary) << bytes.substr(0, bytes.size() - 100);
    EXPECT_FALSE(Load(dir.File("")));
}

// A fuzzed deflated file whose element declares about 4 GiB, which DCMTK would reserve before
// finding the stream short: refused from its header.
TEST(DcmFileCommand, DeflatedElementLongerThanTheStreamFails)
{
    test_common::ScratchDir dir;
    fs::copy_file(fs::path(MOLVEX_TEST_FIXTURES) / "hostile" / "deflated-huge-element.dcm",
                  dir.File("slice.dcm"));
    test_common::CerrCapture capture;
    EXPECT_FALSE(Load(dir.File("")));
    EXPECT_NE(capture.Text().find("refused, a deflated value longer than"), std::string::npos)
        << capture.Text();
}

struct EmptyElementsCase
{
    const char* name;
    size_t count;
    bool loads;
};

void PrintTo(const EmptyElementsCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomEmptyElements : public ::testing::TestWithParam<EmptyElementsCase>
{
};

// A CT slice, deflated, after a run of empty elements of one tag, each of which DCMTK would
// warn about twice: a thousand load without a word; a million (8 MB inflated from 8 KB) are
// refused once they pass what one item may hold, in a line or two.
TEST_P(DicomEmptyElements, AreBoundedInCountAndNotWarnedAbout)
{
    test_common::ScratchDir dir;
    std::ofstream(dir.File("slice.dcm"), std::ios::binary) << dicom_deflated::DeflatedFile(
        dicom_deflated::EmptyElements(GetParam().count) + SliceDataSet());

    test_common::StderrCapture capture(dir.File("stderr.txt"));
    const bool loaded = Load(dir.File("")) != nullptr;
    const std::string said = capture.Text();
    EXPECT_EQ(loaded, GetParam().loads);
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << said.substr(0, 1000);
    const std::string refusal =
        "more than " + std::to_string(DcmSliceReader::MaxItemElements) + " elements in one item";
    EXPECT_EQ(said.find(refusal) != std::string::npos, !GetParam().loads) << said;
}

INSTANTIATE_TEST_SUITE_P(Runs, DicomEmptyElements,
                         ::testing::Values(EmptyElementsCase{"aThousand", 1000, true},
                                           EmptyElementsCase{"aMillion", 1000000, false}),
                         test_common::ByName());

struct DeflatedBoundCase
{
    const char* name;
    long over; // how far past the bound the file goes
};

void PrintTo(const DeflatedBoundCase& c, std::ostream* os)
{
    *os << c.name;
}

const auto kDeflatedBoundCases =
    ::testing::Values(DeflatedBoundCase{"atTheBound", 0}, DeflatedBoundCase{"pastTheBound", 1});

class DicomDeflatedHeaders : public ::testing::TestWithParam<DeflatedBoundCase>
{
};

// A deflated file may hold an item's elements and a header more for each of its bytes: a
// million empty items in 12 KB (one header each) once loaded whole. A file of empty items
// whose headers make the bound loads with them all; one more is refused there, in one line.
TEST_P(DicomDeflatedHeaders, AreBoundedByTheFilesBytes)
{
    const long over = GetParam().over;
    test_common::ScratchDir dir;
    const std::string path = dir.File("slice.dcm");
    std::ofstream(path, std::ios::binary) << dicom_costly::EmptyItems(0);
    DcmSliceReader reader;
    ASSERT_TRUE(reader.Load(path));
    const auto none = static_cast<long>(reader.GetElementHeaders());
    const auto bound = [](int items)
    {
        return static_cast<long>(DcmSliceReader::MaxItemElements +
                                 dicom_costly::EmptyItems(items).size());
    };
    // The count of items that go `over` the bound, found as the file's bytes settle.
    int items = 0;
    for (int tries = 0; tries < 10 && none + items - bound(items) != over; ++tries)
        items -= static_cast<int>(none + items - bound(items) - over);
    ASSERT_EQ(none + items - bound(items), over) << items << " items";
    std::ofstream(path, std::ios::binary) << dicom_costly::EmptyItems(items);

    test_common::CerrCapture capture;
    EXPECT_EQ(reader.Load(path), over <= 0);
    EXPECT_EQ(static_cast<long>(reader.GetElementHeaders()),
              std::min(none + items, bound(items) + 1));
    EXPECT_EQ(capture.Text(), over <= 0 ? std::string()
                                        : "DcmSliceReader: " + path + ": refused, more than " +
                                              std::to_string(bound(items)) +
                                              " elements in a deflated file of " +
                                              std::to_string(bound(items) - 4096) + " bytes\n");
}

INSTANTIATE_TEST_SUITE_P(Edges, DicomDeflatedHeaders, kDeflatedBoundCases, test_common::ByName());

class DicomDeflatedValueLength : public ::testing::TestWithParam<DeflatedBoundCase>
{
};

// A value that declares more than its deflated file can inflate to (1,032 times its bytes) is
// refused from its header, before DCMTK reserves it: a fuzzed one of 4 GiB took 12 s under the
// sanitizers. One that declares just that much is left to DCMTK, which finds the stream short.
TEST_P(DicomDeflatedValueLength, IsRefusedPastWhatTheFileInflatesTo)
{
    const long over = GetParam().over;
    const auto file = [](uint32_t length)
    {
        return dicom_deflated::DeflatedFile(
            dicom_deflated::LittleEndian(0x0009, 2) + dicom_deflated::LittleEndian(0x1000, 2) +
            "OB" + std::string(2, '\0') + dicom_deflated::LittleEndian(length, 4) + "short");
    };
    // The length that goes `over` the bound, found as the file's bytes settle.
    uint32_t length = 0;
    for (int tries = 0; tries < 10 && length != 1032 * file(length).size() + over; ++tries)
        length = static_cast<uint32_t>(1032 * file(length).size() + over);
    ASSERT_EQ(length, 1032 * file(length).size() + over);
    test_common::ScratchDir dir;
    const std::string path = dir.File("slice.dcm");
    std::ofstream(path, std::ios::binary) << file(length);

    test_common::CerrCapture capture;
    DcmSliceReader reader;
    EXPECT_FALSE(reader.Load(path));
    const std::string refusal =
        "DcmSliceReader: " + path + ": refused, a deflated value longer than " +
        std::to_string(length - over) + " bytes, more than the file inflates to\n";
    EXPECT_EQ(capture.Text() == refusal, over > 0) << capture.Text();
}

INSTANTIATE_TEST_SUITE_P(Edges, DicomDeflatedValueLength, kDeflatedBoundCases,
                         test_common::ByName());

// Runs the work in a thread of 8 MiB of stack, a main thread's usual size.
void InThreadOf8MiB(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 8u << 20), 0);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void*
        {
            (*static_cast<const std::function<void()>*>(argument))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
}

struct NestingCase
{
    const char* name;
    int depth;
    bool deflated;
    dicom_deflated::Encoding encoding;
};

void PrintTo(const NestingCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomNestedSequences : public ::testing::TestWithParam<NestingCase>
{
};

// DCMTK reads nested sequences by recursion, and 6,000 levels (582 bytes deflated) overflowed
// a stack of 8 MiB: a slice behind ten levels loads, deeper nesting is refused before DCMTK
// recurses into it, in one line, whether the file names its VRs or not, in either byte order,
// with sequences ended by delimiters or by their lengths.
TEST_P(DicomNestedSequences, LoadUpToTheBoundAndAreRefusedPastIt)
{
    const NestingCase& c = GetParam();
    test_common::ScratchDir dir;
    const std::string dataSet = dicom_deflated::NestedSequences(c.depth, c.encoding) +
                                dicom_deflated::SmallSlice(c.encoding);
    std::ofstream(dir.File("slice.dcm"), std::ios::binary)
        << (c.deflated ? dicom_deflated::DeflatedFile(dataSet)
                       : dicom_deflated::FileOf(dataSet, c.encoding.uid));
    const bool loads = c.depth <= static_cast<int>(DcmSliceReader::MaxSequenceDepth);
    test_common::StderrCapture capture(dir.File("stderr.txt"));
    bool loaded = false, holdsFrames = false;
    InThreadOf8MiB(
        [&]
        {
            DcmSliceReader reader;
            loaded = reader.Load(dir.File("slice.dcm"));
            holdsFrames = loaded && reader.HoldsFrames();
        });
    const std::string said = capture.Text();
    EXPECT_EQ(loaded, loads);
    EXPECT_EQ(holdsFrames, loads);
    if (loads)
        EXPECT_EQ(said, "");
    else
        EXPECT_EQ(said, "DcmSliceReader: " + dir.File("slice.dcm") +
                            ": refused, sequences nested more than " +
                            std::to_string(DcmSliceReader::MaxSequenceDepth) + " deep\n");
}

constexpr dicom_deflated::Encoding kExplicitVr;
constexpr int kBound = static_cast<int>(DcmSliceReader::MaxSequenceDepth);

INSTANTIATE_TEST_SUITE_P(
    Depths, DicomNestedSequences,
    ::testing::Values(
        NestingCase{"ten", 10, false, kExplicitVr},
        NestingCase{"tenDeflated", 10, true, kExplicitVr},
        NestingCase{"atTheBound", kBound, false, kExplicitVr},
        NestingCase{"pastTheBound", kBound + 1, false, kExplicitVr},
        NestingCase{"sixThousand", 6000, false, kExplicitVr},
        NestingCase{"sixThousandDeflated", 6000, true, kExplicitVr},
        NestingCase{"sixteenThousand", 16000, false, kExplicitVr},
        NestingCase{"sixteenThousandDeflated", 16000, true, kExplicitVr},
        NestingCase{"implicitVrAtTheBound", kBound, false, dicom_deflated::kImplicitVr},
        NestingCase{"implicitVrPastTheBound", kBound + 1, false, dicom_deflated::kImplicitVr},
        NestingCase{"implicitVrSixteenThousand", 16000, false, dicom_deflated::kImplicitVr},
        NestingCase{"bigEndianAtTheBound", kBound, false, dicom_deflated::kBigEndian},
        NestingCase{"bigEndianPastTheBound", kBound + 1, false, dicom_deflated::kBigEndian},
        NestingCase{"bigEndianSixteenThousand", 16000, false, dicom_deflated::kBigEndian},
        NestingCase{"definedLengthsAtTheBound", kBound, false, dicom_deflated::kDefinedLengths},
        NestingCase{"definedLengthsPastTheBound", kBound + 1, false,
                    dicom_deflated::kDefinedLengths},
        NestingCase{"definedLengthsSixteenThousand", 16000, false, dicom_deflated::kDefinedLengths},
        NestingCase{"implicitVrDefinedLengthsAtTheBound", kBound, false,
                    dicom_deflated::kImplicitVrDefinedLengths},
        NestingCase{"implicitVrDefinedLengthsPastTheBound", kBound + 1, false,
                    dicom_deflated::kImplicitVrDefinedLengths}),
    test_common::ByName());

// An item of elements of a larger group (FF01) in tag order, then item tags in the other byte
// order, (FEFF,00E0) in a little-endian file: an element to DCMTK, inserted past every larger
// one.
std::string SwappedItemTags(int larger, int tags)
{
    using namespace dicom_deflated;
    std::string item;
    for (int e = 1; e <= larger; ++e)
        item += Element(0xFF01, static_cast<uint16_t>(e), "LO", std::string());
    const std::string swappedItemTag = Element(0xFEFF, 0x00E0, "LO", std::string());
    item.reserve(item.size() + swappedItemTag.size() * tags);
    for (int i = 0; i < tags; ++i)
        item += swappedItemTag;
    return item;
}

// count elements in descending tag order with an empty sequence (of undefined length: its
// reader reads its delimiter) after every `every` of them.
std::string DescendingWithEmptySequences(uint32_t count, uint32_t every)
{
    using namespace dicom_deflated;
    std::string item;
    for (uint32_t i = count; i > 0; --i)
        item += (count - i + 1) % every == 0
                    ? Sequence(0x4000, static_cast<uint16_t>(i), {})
                    : Element(0x4000, static_cast<uint16_t>(i), "LO", std::string());
    return item;
}

struct ItemElementsCase
{
    const char* name;
    std::function<std::string()> item;
    bool loads;
};

void PrintTo(const ItemElementsCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomItemElements : public ::testing::TestWithParam<ItemElementsCase>
{
};

// One item (of a sequence in a CT slice, deflated) holds at most the bound of elements, its
// delimiter among them: in descending tag order, the dearest for DCMTK's sorted insert, and
// with item tags in the other byte order among them (a million behind 2,000 larger elements,
// 19 KB deflated, took DCMTK 48 s under the sanitizers). An empty sequence among the elements
// does not restart the count: its reader stands below the item's on the stack, and a count
// that took it for one above would let a long item through. Past the bound it is refused in
// one line.
TEST_P(DicomItemElements, HoldAtMostTheBound)
{
    const ItemElementsCase& c = GetParam();
    test_common::ScratchDir dir;
    const std::string path = dir.File("slice.dcm");
    std::ofstream(path, std::ios::binary) << dicom_deflated::DeflatedFile(
        dicom_deflated::Sequence(0x0008, 0x1115, {c.item()}) + SliceDataSet());
    test_common::StderrCapture capture(dir.File("stderr.txt"));
    DcmSliceReader reader;
    EXPECT_EQ(reader.Load(path), c.loads);
    EXPECT_EQ(capture.Text(), c.loads ? std::string()
                                      : "DcmSliceReader: " + path + ": refused, more than " +
                                            std::to_string(DcmSliceReader::MaxItemElements) +
                                            " elements in one item\n");
}

constexpr auto kItemBound = static_cast<uint32_t>(DcmSliceReader::MaxItemElements);

INSTANTIATE_TEST_SUITE_P(
    Items, DicomItemElements,
    ::testing::Values(
        // The delimiter makes the bound.
        ItemElementsCase{"descendingAtTheBound",
                         [] { return dicom_deflated::DescendingElements(kItemBound - 1); }, true},
        ItemElementsCase{"descendingPastTheBound",
                         [] { return dicom_deflated::DescendingElements(kItemBound); }, false},
        ItemElementsCase{"swappedItemTagsAtTheBound",
                         [] { return SwappedItemTags(2000, kItemBound - 2001); }, true},
        ItemElementsCase{"swappedItemTagsPastTheBound",
                         [] { return SwappedItemTags(2000, kItemBound - 2000); }, false},
        ItemElementsCase{"aMillionSwappedItemTags", [] { return SwappedItemTags(2000, 1000000); },
                         false},
        ItemElementsCase{"emptySequenceEveryFourThousand",
                         [] { return DescendingWithEmptySequences(12000, 4000); }, false}),
    test_common::ByName());

// count elements (group 4000, empty LO) numbered down from count.
std::string Descending(uint32_t count)
{
    return dicom_deflated::DescendingElements(count);
}

// count elements (at most 4,096, empty LO) of a big-endian file whose tags descend as DCMTK
// reads them and ascend when their bytes are read little endian: (FF00,FF00), (FF00,FE01), ...,
// (FE01,FF00), ...
std::string BigEndianDescending(uint32_t count)
{
    std::string out;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t high = i >> 8, low = i & 0xFF;
        out += dicom_deflated::Element(static_cast<uint16_t>((255 - high) << 8 | high),
                                       static_cast<uint16_t>((255 - low) << 8 | low), "LO",
                                       std::string(), dicom_deflated::kBigEndian);
    }
    return out;
}

// Items of descending runs whose sorted inserts take DCMTK `steps` steps: a run of m elements
// walks 0 + 1 + ... + (m - 1). Each item is as long as the item bound lets it be with a
// delimiter, then shorter ones take what is left.
std::vector<std::string> ItemsOfInsertSteps(uint64_t steps, std::string (*run)(uint32_t))
{
    const auto walked = [](uint64_t m) { return m * (m - 1) / 2; };
    std::vector<std::string> items;
    while (steps > 0)
    {
        uint64_t m = kItemBound - 1;
        while (walked(m) > steps)
            --m;
        items.push_back(run(static_cast<uint32_t>(m)));
        steps -= walked(m);
    }
    return items;
}

struct InsertStepsCase
{
    const char* name;
    std::function<std::string()> file;
    bool loads;
};

void PrintTo(const InsertStepsCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomInsertSteps : public ::testing::TestWithParam<InsertStepsCase>
{
};

// The item bound times the file's would let 258 items of 4,060 descending elements, 69 KB
// deflated, take DCMTK 16 to 21 s: the steps its sorted inserts take over the whole file are
// bounded instead. Items of descending elements that take exactly the bound of steps load (the
// data set around them in tag order, whichever byte order it is read in); one step more, or
// the 258 items, is refused in one line.
TEST_P(DicomInsertSteps, AreBoundedOverTheFile)
{
    const InsertStepsCase& c = GetParam();
    test_common::ScratchDir dir;
    const std::string path = dir.File("slice.dcm");
    std::ofstream(path, std::ios::binary) << c.file();
    test_common::StderrCapture capture(dir.File("stderr.txt"));
    DcmSliceReader reader;
    EXPECT_EQ(reader.Load(path), c.loads);
    EXPECT_EQ(capture.Text(),
              c.loads ? std::string()
                      : "DcmSliceReader: " + path + ": refused, elements out of tag order past " +
                            std::to_string(DcmSliceReader::MaxInsertSteps) + " steps of sorting\n");
}

// A data set in the encoding: a sequence of the items, the sequence and each item of defined
// length, then Rows and Columns of 1.
std::string ItemsFile(const std::vector<std::string>& items,
                      const dicom_deflated::Encoding& encoding = dicom_deflated::Encoding())
{
    using namespace dicom_deflated;
    std::string sequence;
    for (const std::string& item : items)
        sequence += Tag(0xFFFE, 0xE000, encoding) +
                    Number(static_cast<uint32_t>(item.size()), 4, encoding) + item;
    const std::string one = Number(1, 2, encoding);
    return FileOf(Element(0x0008, 0x1115, "SQ", sequence, encoding) +
                      Element(0x0028, 0x0010, "US", one, encoding) +
                      Element(0x0028, 0x0011, "US", one, encoding),
                  encoding.uid);
}

// A data set in the encoding: an element of VR UN and undefined length holding the items, then
// Rows and Columns of 1.
std::string UnknownVrItemsFile(const std::vector<std::string>& items,
                               const dicom_deflated::Encoding& encoding)
{
    using namespace dicom_deflated;
    const std::string one = Number(1, 2, encoding);
    return FileOf(UnknownVrItems(items, encoding) + Element(0x0028, 0x0010, "US", one, encoding) +
                      Element(0x0028, 0x0011, "US", one, encoding),
                  encoding.uid);
}

constexpr uint64_t kStepBound = DcmSliceReader::MaxInsertSteps;

INSTANTIATE_TEST_SUITE_P(
    Steps, DicomInsertSteps,
    ::testing::Values(
        InsertStepsCase{"atTheBound",
                        [] { return ItemsFile(ItemsOfInsertSteps(kStepBound, Descending)); }, true},
        InsertStepsCase{"pastTheBound",
                        [] { return ItemsFile(ItemsOfInsertSteps(kStepBound + 1, Descending)); },
                        false},
        InsertStepsCase{"bigEndianAtTheBound",
                        []
                        {
                            return ItemsFile(ItemsOfInsertSteps(kStepBound, BigEndianDescending),
                                             dicom_deflated::kBigEndian);
                        },
                        true},
        InsertStepsCase{"bigEndianPastTheBound",
                        []
                        {
                            return ItemsFile(
                                ItemsOfInsertSteps(kStepBound + 1, BigEndianDescending),
                                dicom_deflated::kBigEndian);
                        },
                        false},
        // Tag order, as real files write it, costs no steps however long: these would cost
        // half the bound each, were their tags read in the other byte order too.
        InsertStepsCase{"ascendingFarPastTheBound",
                        []
                        {
                            std::string item;
                            for (uint32_t e = 1; e < kItemBound; ++e)
                                item += dicom_deflated::Element(0x4000, static_cast<uint16_t>(e),
                                                                "LO", std::string());
                            return ItemsFile(std::vector<std::string>(20, item));
                        },
                        true},
        // DCMTK reads what an element of VR UN and undefined length holds in implicit VR
        // little endian, whatever the data set's encoding: its items' tags count as DCMTK reads
        // them, not as the big-endian data set around them would.
        InsertStepsCase{"bigEndianUnknownVrAtTheBound",
                        []
                        {
                            return UnknownVrItemsFile(
                                ItemsOfInsertSteps(kStepBound,
                                                   dicom_deflated::ImplicitLittleDescending),
                                dicom_deflated::kBigEndian);
                        },
                        true},
        InsertStepsCase{"bigEndianUnknownVrPastTheBound",
                        []
                        {
                            return UnknownVrItemsFile(
                                ItemsOfInsertSteps(kStepBound + 1,
                                                   dicom_deflated::ImplicitLittleDescending),
                                dicom_deflated::kBigEndian);
                        },
                        false},
        InsertStepsCase{"manyItemsDeflated",
                        []
                        {
                            return dicom_deflated::DeflatedFile(
                                dicom_deflated::Sequence(
                                    0x0008, 0x1115,
                                    std::vector<std::string>(
                                        258, dicom_deflated::DescendingElements(4060))) +
                                SliceDataSet());
                        },
                        false}),
    test_common::ByName());

// A slice of 2 x 2 samples behind a sequence of the items (explicit VR little endian, defined
// lengths).
std::string SliceBehindItems(const std::vector<std::string>& items)
{
    using namespace dicom_deflated;
    std::string sequence;
    for (const std::string& item : items)
        sequence += LittleEndian(0xFFFE, 2) + LittleEndian(0xE000, 2) +
                    LittleEndian(static_cast<uint32_t>(item.size()), 4) + item;
    return FileOf(Element(0x0008, 0x1115, "SQ", sequence, Encoding()) + SmallSlice(Encoding()),
                  kExplicitLittleEndian);
}

class DicomFolderInsertSteps : public ::testing::TestWithParam<DeflatedBoundCase>
{
};

// The steps of DCMTK's sorted inserts are bounded over the folder, as its files are held until
// the series is read: 128 files of four items of 4,060 descending elements, each within its own
// bound, took 6.7 s. Two slices whose descending items take the folder's bound together (once
// the first of them loaded, the bound has grown by its one frame) load; one step more is
// refused at the second file, in a line naming the folder.
TEST_P(DicomFolderInsertSteps, AreSharedAcrossTheFolder)
{
    const long over = GetParam().over;
    DcmSliceReader::Budget budget;
    budget.Grow(1, 4);
    const uint64_t bound = budget.InsertStepBound();
    const uint64_t first = DcmSliceReader::MaxInsertSteps / 2;
    test_common::ScratchDir dir;
    std::ofstream(dir.File("a.dcm"), std::ios::binary)
        << SliceBehindItems(ItemsOfInsertSteps(first, Descending));
    std::ofstream(dir.File("b.dcm"), std::ios::binary)
        << SliceBehindItems(ItemsOfInsertSteps(bound - first + over, Descending));
    test_common::StderrCapture capture(dir.File("stderr.txt"));
    const auto volume = Load(dir.File(""));
    const std::string said = capture.Text();
    EXPECT_EQ(volume != nullptr, over <= 0) << said;
    const std::string refusal = "DcmFileCommand: the files in " + dir.File("") +
                                " take more than " + std::to_string(bound) +
                                " steps of sorting together\n";
    EXPECT_EQ(said.find(refusal) != std::string::npos, over > 0) << said;
}

INSTANTIATE_TEST_SUITE_P(Edges, DicomFolderInsertSteps, kDeflatedBoundCases, test_common::ByName());

// An item of `creators` private creators (odd groups from 0009, elements 0010 to 00FF, in tag
// order), then `privates` private elements of group 0021, which no creator reserves: DCMTK
// looks each of them up in the item's whole list of creators.
std::string CreatorsThenPrivates(int creators, int privates)
{
    using namespace dicom_deflated;
    std::string item;
    for (int i = 0; i < creators; ++i)
        item += Element(static_cast<uint16_t>(0x0009 + 2 * (i / 240)),
                        static_cast<uint16_t>(0x0010 + i % 240), "LO", "CREATOR");
    for (int i = 0; i < privates; ++i)
        item += Element(0x0021, static_cast<uint16_t>(0x1000 + i), "LO", std::string());
    return item;
}

class DicomCreatorLookups : public ::testing::TestWithParam<DeflatedBoundCase>
{
};

// DCMTK looks each private element up in its item's list of creators: 255 items of 2,048
// creators and 2,046 private elements (9.4 MB) took 4.0 s. The lookups are counted over the
// file, each as long as its item's list: items whose lookups make the bound load (eight items
// of 2,048 creators and 2,046 private elements, one of 2,048 and 16), one lookup more is
// refused in one line.
TEST_P(DicomCreatorLookups, AreBoundedOverTheFile)
{
    const long over = GetParam().over;
    std::vector<std::string> items(8, CreatorsThenPrivates(2048, 2046));
    items.push_back(CreatorsThenPrivates(2048, 16));
    ASSERT_EQ(8ull * 2048 * 2046 + 2048 * 16, DcmSliceReader::MaxCreatorLookups);
    if (over > 0)
        items.push_back(CreatorsThenPrivates(1, 1));
    test_common::ScratchDir dir;
    const std::string path = dir.File("slice.dcm");
    std::ofstream(path, std::ios::binary) << ItemsFile(items);
    test_common::StderrCapture capture(dir.File("stderr.txt"));
    DcmSliceReader reader;
    EXPECT_EQ(reader.Load(path), over <= 0);
    EXPECT_EQ(capture.Text(), over <= 0 ? std::string()
                                        : "DcmSliceReader: " + path +
                                              ": refused, private elements past " +
                                              std::to_string(DcmSliceReader::MaxCreatorLookups) +
                                              " lookups of their creators\n");
}

INSTANTIATE_TEST_SUITE_P(Edges, DicomCreatorLookups, kDeflatedBoundCases, test_common::ByName());

class DicomInflatedBytes : public ::testing::TestWithParam<DeflatedBoundCase>
{
};

// DCMTK inflates every value of a deflated file, holding those up to its read length (4,096
// bytes), and a folder holds every loaded file: the bytes of the values besides the pixel data
// count against the folder's bound (inflating a value of 1 GiB took 2.8 s). A file of values of
// ten times 4,096 bytes (one of them passed over) loads where its budget has just those bytes
// left; one value of 4,096 more is refused there, in one line.
TEST_P(DicomInflatedBytes, AreBoundedOverTheFolder)
{
    using namespace dicom_deflated;
    const long over = GetParam().over;
    // One value passed over, of eight times the read length, two or three held.
    std::string values = Element(0x0009, 0x1000, "OB", std::string(8 * 4096, 'v'));
    for (int i = 1; i <= 2 + over; ++i)
        values += Element(0x0009, static_cast<uint16_t>(0x1000 + i), "OB", std::string(4096, 'v'));
    test_common::ScratchDir dir;
    const std::string path = dir.File("slice.dcm");
    std::ofstream(path, std::ios::binary) << DeflatedFile(values + SmallSlice(Encoding()));
    // What the file's other values hold: those of the slice without the ten.
    std::ofstream(dir.File("plain.dcm"), std::ios::binary) << DeflatedFile(SmallSlice(Encoding()));
    DcmSliceReader::Budget plain;
    DcmSliceReader reader;
    ASSERT_TRUE(reader.Load(dir.File("plain.dcm"), plain));
    DcmSliceReader::Budget budget;
    budget.inflatedBytes = budget.InflatedByteBound() - 10 * 4096 - plain.inflatedBytes;
    test_common::StderrCapture capture(dir.File("stderr.txt"));
    EXPECT_EQ(reader.Load(path, budget), over <= 0);
    EXPECT_EQ(budget.Spent(), over > 0);
    EXPECT_EQ(capture.Text(), over <= 0 ? std::string()
                                        : "DcmSliceReader: " + path +
                                              ": refused, deflated values of more than " +
                                              std::to_string(budget.InflatedByteBound()) +
                                              " bytes besides the pixel data\n");
}

INSTANTIATE_TEST_SUITE_P(Edges, DicomInflatedBytes, kDeflatedBoundCases, test_common::ByName());

// In a deflated file, an element of VR UN and undefined length holds headers in implicit VR,
// as DCMTK reads them: one declaring about 4 GiB, read as explicit, seemed to declare 65,535
// bytes, and DCMTK reserved the whole value. It is refused from its header.
TEST(DcmFileCommand, DeflatedUnknownVrHoldsImplicitHeaders)
{
    using namespace dicom_deflated;
    const std::string implicitHeader =
        LittleEndian(0x0008, 2) + LittleEndian(0x0100, 2) + LittleEndian(0xFFFFFFF0u, 4);
    const std::string dataSet = LittleEndian(0x0008, 2) + LittleEndian(0x1115, 2) + "UN" +
                                std::string(2, '\0') + LittleEndian(kUndefinedLength, 4) +
                                LittleEndian(0xFFFE, 2) + LittleEndian(0xE000, 2) +
                                LittleEndian(kUndefinedLength, 4) + implicitHeader + "short";
    test_common::ScratchDir dir;
    const std::string path = dir.File("slice.dcm");
    std::ofstream(path, std::ios::binary) << DeflatedFile(dataSet);
    test_common::StderrCapture capture(dir.File("stderr.txt"));
    DcmSliceReader reader;
    EXPECT_FALSE(reader.Load(path));
    EXPECT_EQ(capture.Text(), "DcmSliceReader: " + path +
                                  ": refused, a deflated value longer than " +
                                  std::to_string(1032 * fs::file_size(path)) +
                                  " bytes, more than the file inflates to\n");
}

// An Enhanced CT file as CBCT exports write it: every frame's item of the per-frame functional
// groups holds 13 group sequences of one item each (position, content, window, rescale, CT
// acquisition ...), the shared item the spacing and orientation, and the top level none of
// them; 2,000 frames of 4 x 3 signed samples written in ascending z. Its structure (about
// 150,000 headers) loads, and the frames go into the volume greatest z first, each through the
// window with the groups' intercept, with the groups' spacing.
TEST(DcmFileCommand, EnhancedCtOfTwoThousandFramesLoads)
{
    using namespace dicom_deflated;
    constexpr int kFrames = 2000, kColumns = 4, kRows = 3;
    const std::vector<int32_t> values = Ramp(kColumns * kRows * kFrames, -1200, 331);
    const auto group = [](uint16_t g, uint16_t e, const std::string& item)
    { return Sequence(g, e, {item}); };
    std::vector<std::string> frameItems;
    for (int f = 0; f < kFrames; ++f)
        frameItems.push_back(
            group(0x0018, 0x9301, Element(0x0018, 0x9302, "CS", "SPIRAL")) +
            group(0x0018, 0x9304, Element(0x0018, 0x1140, "CS", "CW")) +
            group(0x0018, 0x9308, Element(0x0018, 0x9309, "FD", std::string(8, '\0'))) +
            group(0x0018, 0x9312, Element(0x0018, 0x1110, "DS", "1000")) +
            group(0x0018, 0x9314, Element(0x0018, 0x9315, "CS", "FILTER_BACK_PROJ")) +
            group(0x0018, 0x9321, Element(0x0018, 0x9328, "FD", std::string(8, '\0'))) +
            group(0x0018, 0x9325, Element(0x0018, 0x0060, "DS", "90")) +
            group(0x0018, 0x9326, Element(0x0018, 0x9327, "FD", std::string(8, '\0'))) +
            group(0x0018, 0x9329, Element(0x0008, 0x9007, "CS", "ORIGINAL\\PRIMARY\\AXIAL")) +
            group(0x0020, 0x9111,
                  Element(0x0020, 0x9157, "UL", LittleEndian(f + 1, 4)) +
                      Element(0x0020, 0x9057, "UL", LittleEndian(f + 1, 4))) +
            group(0x0020, 0x9113,
                  Element(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(f * 0.3))) +
            group(0x0028, 0x9132,
                  Element(0x0028, 0x1050, "DS", "500") + Element(0x0028, 0x1051, "DS", "3000")) +
            group(0x0028, 0x9145,
                  Element(0x0028, 0x1052, "DS", "-1024") + Element(0x0028, 0x1053, "DS", "1") +
                      Element(0x0028, 0x1054, "LO", "HU")));
    const std::string shared =
        group(0x0020, 0x9116, Element(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0")) +
        group(0x0028, 0x9110,
              Element(0x0018, 0x0050, "DS", "0.3") + Element(0x0028, 0x0030, "DS", "0.3\\0.3"));
    std::string samples;
    for (const int32_t v : values)
        samples += LittleEndian(static_cast<uint32_t>(v), 2);
    const std::string dataSet =
        Element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2.1") +
        Element(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.2.1143.77.9") +
        Element(0x0010, 0x0010, "PN", "Doe^Jane") +
        Element(0x0028, 0x0002, "US", LittleEndian(1, 2)) +
        Element(0x0028, 0x0004, "CS", "MONOCHROME2") +
        Element(0x0028, 0x0008, "IS", std::to_string(kFrames)) +
        Element(0x0028, 0x0010, "US", LittleEndian(kRows, 2)) +
        Element(0x0028, 0x0011, "US", LittleEndian(kColumns, 2)) +
        Element(0x0028, 0x0100, "US", LittleEndian(16, 2)) +
        Element(0x0028, 0x0101, "US", LittleEndian(16, 2)) +
        Element(0x0028, 0x0102, "US", LittleEndian(15, 2)) +
        Element(0x0028, 0x0103, "US", LittleEndian(1, 2)) + Sequence(0x5200, 0x9229, {shared}) +
        Sequence(0x5200, 0x9230, frameItems) + Element(0x7FE0, 0x0010, "OW", samples);
    test_common::ScratchDir dir;
    std::ofstream(dir.File("enhanced.dcm"), std::ios::binary)
        << FileOf(dataSet, kExplicitLittleEndian);
    auto volume = Load(dir.File(""));
    ASSERT_TRUE(volume);
    int x, y, z;
    volume->GetDimension(x, y, z);
    ASSERT_EQ(x, kColumns);
    ASSERT_EQ(y, kRows);
    ASSERT_EQ(z, kFrames);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_DOUBLE_EQ(volume->GetPixelSpacing()[axis], 0.3) << axis;
    // The last frame first, each flipped top to bottom, each sample through the window.
    std::vector<uint8_t> expected;
    for (int f = kFrames - 1; f >= 0; --f)
        for (int r = kRows - 1; r >= 0; --r)
            for (int c = 0; c < kColumns; ++c)
                expected.push_back(Window(values[(f * kRows + r) * kColumns + c], 1, -1024));
    EXPECT_EQ(std::vector<uint8_t>(volume->GetData(), volume->GetData() + expected.size()),
              expected);
}

// Where an enhanced file keeps a functional group: in the shared item, in each frame's, or in
// neither.
enum class Kept
{
    Shared,
    PerFrame,
    Nowhere
};

// A frame without a Plane Position group.
constexpr int kNoPosition = INT_MIN;

struct EnhancedCase
{
    const char* name;
    std::vector<std::vector<int>> files; // each file's frames by z, in file order
    Kept rescale;
    bool ownRescales; // every frame a rescale of its own (kept per frame)
    Kept measures;
    bool topLevel;        // rescale, spacing and position at the top level too, with other values
    bool classic = false; // CT Image Storage, not Enhanced CT
};

void PrintTo(const EnhancedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DicomEnhanced : public ::testing::TestWithParam<EnhancedCase>
{
};

// Enhanced files whose frames keep their rescale, spacing and position in the functional
// groups load to the volume of a series of their frames, one file a frame with those values at
// the top level; where one frame has no position, the frames keep their file order. What an
// Enhanced CT file's top level keeps besides (a rescale of intercept 0, another position and
// spacing) does not hold where the groups have a value; in a file of a classic SOP class it
// holds as for a classic file: its frames in file order, each through the top level's rescale.
TEST_P(DicomEnhanced, LoadsAsTheSeriesOfItsFrames)
{
    const EnhancedCase& c = GetParam();
    const std::string measures =
        FunctionalGroup("(0028,9110)", "(0018,0050) DS [0.6]\n(0028,0030) DS [0.3\\0.25]\n");
    const auto transform = [](const std::string& intercept, const std::string& slope)
    {
        return FunctionalGroup("(0028,9145)", "(0028,1052) DS [" + intercept +
                                                  "]\n(0028,1053) DS [" + slope +
                                                  "]\n(0028,1054) LO [HU]\n");
    };
    const char* const slopes[] = {"1", "2", "0.5", "1.25"};
    test_common::ScratchDir enhanced, series;
    int k = 0; // the frame over all files, in file order
    for (size_t file = 0; file < c.files.size(); ++file)
    {
        Slice e;
        e.sopClass = c.classic ? "" : "1.2.840.10008.5.1.4.1.1.2.1";
        e.frames = static_cast<int>(c.files[file].size());
        e.framesText = std::to_string(e.frames);
        e.position = e.spacing = e.thickness = e.intercept = "";
        if (c.topLevel)
        {
            e.position = "-3.5\\2\\7";
            e.spacing = "0.5";
            e.thickness = "1.25";
            // A converter's leftover rescale of intercept 0 and slope 1; one that differs from
            // those defaults where it is the only one.
            e.intercept = c.rescale == Kept::Nowhere ? "-1100" : "0";
            e.slope = c.rescale == Kept::Nowhere ? "1.5" : "1";
        }
        // The top level's values hold where the file is classic or the groups lack them.
        const bool topPosition = c.topLevel && c.classic;
        const bool topRescale = c.topLevel && (c.classic || c.rescale == Kept::Nowhere);
        const bool topMeasures = c.topLevel && (c.classic || c.measures == Kept::Nowhere);
        if (c.measures == Kept::Shared)
            e.sharedGroups += measures;
        if (c.rescale == Kept::Shared)
            e.sharedGroups += transform("-1024", "1");
        const bool fileOrder =
            topPosition || std::count(c.files[file].begin(), c.files[file].end(), kNoPosition) > 0;
        for (const int z : c.files[file])
        {
            const std::string intercept = c.ownRescales ? std::to_string(-1024 + 50 * k) : "-1024";
            const std::string slope = c.ownRescales ? slopes[k % 4] : "1";
            std::string groups;
            if (z != kNoPosition)
                groups = FunctionalGroup("(0020,9113)",
                                         "(0020,0032) DS [-3.5\\2\\" + std::to_string(z) + "]\n");
            if (c.measures == Kept::PerFrame)
                groups += measures;
            if (c.rescale == Kept::PerFrame)
                groups += transform(intercept, slope);
            e.frameGroups.push_back(groups);

            Slice s;
            s.values = Ramp(s.columns * s.rows, -1300 + 61 * k, 211 + k);
            e.values.insert(e.values.end(), s.values.begin(), s.values.end());
            // Frames in file order have no position the spacing could come from: their slices
            // have none either, and keep their listing order.
            s.position = fileOrder ? "" : "-3.5\\2\\" + std::to_string(z);
            s.spacing = topMeasures ? e.spacing : "0.3\\0.25";
            s.thickness = topMeasures ? e.thickness : "0.6";
            s.intercept = topRescale ? e.intercept : intercept;
            s.slope = topRescale ? e.slope : slope;
            WriteSlice(
                series.File("s" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".dcm"), s);
            ++k;
        }
        WriteSlice(enhanced.File("e" + std::to_string(file) + ".dcm"), e);
    }
    auto volume = Load(enhanced.File(""));
    auto expected = Load(series.File(""));
    ASSERT_TRUE(volume);
    ASSERT_TRUE(expected);
    int x, y, z, ex, ey, ez;
    volume->GetDimension(x, y, z);
    expected->GetDimension(ex, ey, ez);
    EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({ex, ey, ez}));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_DOUBLE_EQ(volume->GetPixelSpacing()[axis], expected->GetPixelSpacing()[axis])
            << axis;
    ASSERT_EQ(volume->GetDataSize(), expected->GetDataSize());
    EXPECT_EQ(
        std::vector<uint8_t>(volume->GetData(), volume->GetData() + volume->GetDataSize()),
        std::vector<uint8_t>(expected->GetData(), expected->GetData() + expected->GetDataSize()));
}

INSTANTIATE_TEST_SUITE_P(
    Groups, DicomEnhanced,
    ::testing::Values(
        EnhancedCase{
            "ascendingShared", {{0, 1, 2, 3, 4}}, Kept::Shared, false, Kept::Shared, false},
        EnhancedCase{
            "descendingPerFrame", {{4, 3, 2, 1, 0}}, Kept::PerFrame, false, Kept::PerFrame, false},
        EnhancedCase{
            "ownRescalesShuffled", {{2, 0, 4, 1, 3}}, Kept::PerFrame, true, Kept::Shared, false},
        EnhancedCase{"onePositionMissing",
                     {{0, 1, kNoPosition, 3}},
                     Kept::PerFrame,
                     true,
                     Kept::Shared,
                     false},
        // A series of enhanced files, each a slab of its own length: every frame goes in.
        EnhancedCase{
            "slabsOfTwoLengths", {{0, 1, 2}, {3, 4}}, Kept::PerFrame, true, Kept::PerFrame, false},
        EnhancedCase{"topLevelLeftovers", {{0, 1, 2, 3}}, Kept::Shared, false, Kept::Shared, true},
        EnhancedCase{"topLevelLeftoversOwnRescales",
                     {{2, 0, 3, 1}},
                     Kept::PerFrame,
                     true,
                     Kept::PerFrame,
                     true},
        EnhancedCase{
            "measuresOnlyAtTopLevel", {{1, 0, 2}}, Kept::Shared, false, Kept::Nowhere, true},
        EnhancedCase{
            "rescaleOnlyAtTopLevel", {{1, 0, 2}}, Kept::Nowhere, false, Kept::Shared, true},
        EnhancedCase{"classicTopLevelHolds",
                     {{2, 0, 3, 1}},
                     Kept::PerFrame,
                     true,
                     Kept::PerFrame,
                     true,
                     true}),
    test_common::ByName());

TEST(DcmSliceReader, ReadsTheAttributesOfASlice)
{
    DcmSliceReader reader;
    ASSERT_TRUE(reader.Load((kFixtures / "CT5N_2062.dcm").string()));
    EXPECT_EQ(reader.GetColumns(), 16);
    EXPECT_EQ(reader.GetRows(), 16);
    EXPECT_EQ(reader.GetFrames(), 1);
    mVPoint p;
    ASSERT_TRUE(reader.GetPosition(p));
    EXPECT_NEAR(p[2], 8.7625, 1e-9);
    double intercept = 0.0, slope = 0.0;
    ASSERT_TRUE(reader.GetRescale(intercept, slope));
    EXPECT_EQ(intercept, -1024.0);
    EXPECT_EQ(slope, 1.0);
    std::vector<uint8_t> frame;
    ASSERT_TRUE(reader.ReadFrame(0, frame));
    EXPECT_EQ(frame.size(), 512u);
    reader.Close();
    EXPECT_FALSE(reader.ReadFrame(0, frame));
    EXPECT_FALSE(reader.GetPosition(p));
}
} // namespace
