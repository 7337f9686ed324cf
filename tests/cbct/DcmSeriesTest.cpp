// A folder read as the series it holds: which files form the volume, in which order, with which
// spacing. Each folder is compared voxel for voxel with the volume a plain axial series of the
// same slices, one file a slice, gives. The files are written byte by byte, so that hundreds of
// them cost little.
#include "DeflatedDataSet.h"
#include "DicomSlices.h"
#include "cbct/DcmFileCommand.h"
#include "common/CerrCapture.h"
#include "common/ScratchDir.h"
#include "core/model/mVCbct.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using dicom_deflated::Element;
using dicom_deflated::LittleEndian;
using dicom_deflated::Sequence;

constexpr const char* kCtImage = "1.2.840.10008.5.1.4.1.1.2";
constexpr const char* kEnhancedCtImage = "1.2.840.10008.5.1.4.1.1.2.1";
constexpr const char* kAxial = "1\\0\\0\\0\\1\\0";
// Rows run from the patient's anterior to posterior, columns from head to feet: the slices'
// normal points to the patient's right, along -x.
constexpr const char* kSagittal = "0\\1\\0\\0\\0\\-1";
constexpr int kColumns = 3, kRows = 2;

// One frame: its Image Position (Patient) and its stored values, row after row.
struct Frame
{
    std::string position;
    std::vector<int32_t> values;
};

// A CT file of frames of 3 x 2 signed samples: one frame with its values at the top level, as a
// plain CT slice; or an Enhanced CT file, each frame's position and rescale in its own
// functional groups and the orientation and spacing in the shared ones.
struct CtFile
{
    std::string series = "1.2.826.0.1.3680043.2.1143.5.1";
    std::string orientation = kAxial;
    std::string thickness = "2";
    std::vector<Frame> frames;
    bool enhanced = false;
};

std::string Bytes(const CtFile& f)
{
    static int s_instance = 0;
    const auto us = [](int value) { return LittleEndian(static_cast<uint32_t>(value), 2); };
    const std::string spacing = "0.5\\0.4";
    std::string top = Element(0x0008, 0x0016, "UI", f.enhanced ? kEnhancedCtImage : kCtImage) +
                      Element(0x0008, 0x0018, "UI",
                              "1.2.826.0.1.3680043.2.1143.6." + std::to_string(++s_instance)) +
                      Element(0x0010, 0x0010, "PN", "Doe^Jane");
    if (!f.enhanced)
        top += Element(0x0018, 0x0050, "DS", f.thickness);
    top += Element(0x0020, 0x000E, "UI", f.series);
    if (!f.enhanced)
        top += Element(0x0020, 0x0032, "DS", f.frames.front().position) +
               Element(0x0020, 0x0037, "DS", f.orientation);
    top += Element(0x0028, 0x0002, "US", us(1)) + Element(0x0028, 0x0004, "CS", "MONOCHROME2");
    if (f.enhanced)
        top += Element(0x0028, 0x0008, "IS", std::to_string(f.frames.size()));
    top += Element(0x0028, 0x0010, "US", us(kRows)) + Element(0x0028, 0x0011, "US", us(kColumns));
    if (!f.enhanced)
        top += Element(0x0028, 0x0030, "DS", spacing);
    top += Element(0x0028, 0x0100, "US", us(16)) + Element(0x0028, 0x0101, "US", us(16)) +
           Element(0x0028, 0x0102, "US", us(15)) + Element(0x0028, 0x0103, "US", us(1));
    const std::string rescale =
        Element(0x0028, 0x1052, "DS", "-1024") + Element(0x0028, 0x1053, "DS", "1");
    if (f.enhanced)
    {
        const std::string shared =
            Sequence(0x0020, 0x9116, {Element(0x0020, 0x0037, "DS", f.orientation)}) +
            Sequence(0x0028, 0x9110,
                     {Element(0x0018, 0x0050, "DS", f.thickness) +
                      Element(0x0028, 0x0030, "DS", spacing)});
        std::vector<std::string> perFrame;
        for (const Frame& frame : f.frames)
            perFrame.push_back(
                Sequence(0x0020, 0x9113, {Element(0x0020, 0x0032, "DS", frame.position)}) +
                Sequence(0x0028, 0x9145, {rescale}));
        top += Sequence(0x5200, 0x9229, {shared}) + Sequence(0x5200, 0x9230, perFrame);
    }
    else
        top += rescale;
    std::string samples;
    for (const Frame& frame : f.frames)
        for (const int32_t v : frame.values)
            samples += LittleEndian(static_cast<uint32_t>(v), 2);
    top += Element(0x7FE0, 0x0010, "OW", samples);
    return dicom_deflated::FileOf(top, dicom_deflated::kExplicitLittleEndian);
}

void Write(const std::string& path, const CtFile& f)
{
    std::ofstream(path, std::ios::binary) << Bytes(f);
}

// A frame of values of its own, at the position.
Frame FrameAt(const std::string& position, int seed)
{
    return Frame{position, dicom_slices::Ramp(kColumns * kRows, -1100 + 53 * seed, 389 + seed)};
}

std::string Axial(double z)
{
    return "-3.5\\2\\" + std::to_string(z);
}

// The plain axial series of the frames, one file a frame, listed in the frames' order.
void WriteAxialSeries(const test_common::ScratchDir& dir, const std::vector<Frame>& frames)
{
    for (size_t i = 0; i < frames.size(); ++i)
    {
        CtFile f;
        f.frames = {frames[i]};
        char name[32];
        std::snprintf(name, sizeof name, "s%05zu.dcm", i);
        Write(dir.File(name), f);
    }
}

// The folder's path, as a caller gives it.
std::string Folder(const test_common::ScratchDir& dir)
{
    std::string path = dir.File("");
    path.pop_back();
    return path;
}

std::unique_ptr<mVCbct> Load(const std::string& folder)
{
    DcmFileCommand command(folder);
    if (!command.Execute())
        return nullptr;
    return command.TakeResult();
}

// The same dimensions, spacing and voxels.
void ExpectSameVolume(const mVCbct& volume, const mVCbct& expected)
{
    int x, y, z, ex, ey, ez;
    volume.GetDimension(x, y, z);
    expected.GetDimension(ex, ey, ez);
    EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({ex, ey, ez}));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_DOUBLE_EQ(volume.GetPixelSpacing()[axis], expected.GetPixelSpacing()[axis]) << axis;
    ASSERT_EQ(volume.GetDataSize(), expected.GetDataSize());
    EXPECT_EQ(
        std::vector<uint8_t>(volume.GetData(), volume.GetData() + volume.GetDataSize()),
        std::vector<uint8_t>(expected.GetData(), expected.GetData() + expected.GetDataSize()));
}

// Two series of one size in one folder, their slices listed in turn and partly at the same z:
// the one of more frames is read, alone, and the line names the other.
TEST(DicomSeries, FolderOfTwoSeriesReadsTheOneOfMostFrames)
{
    test_common::ScratchDir folder, alone;
    std::vector<Frame> bFrames;
    for (int i = 0; i < 4; ++i)
    {
        CtFile b;
        b.series = "1.2.826.0.1.3680043.2.1143.5.2";
        b.frames = {FrameAt(Axial(i), i)};
        bFrames.push_back(b.frames.front());
        Write(folder.File("s" + std::to_string(i) + "b.dcm"), b);
        if (i == 3)
            break;
        CtFile a;
        a.frames = {FrameAt(Axial(i * 1.5), 10 + i)};
        Write(folder.File("s" + std::to_string(i) + "a.dcm"), a);
    }
    WriteAxialSeries(alone, bFrames);
    test_common::CerrCapture capture;
    auto volume = Load(Folder(folder));
    const std::string lines = capture.Text();
    auto expected = Load(Folder(alone));
    ASSERT_TRUE(volume);
    ASSERT_TRUE(expected);
    ExpectSameVolume(*volume, *expected);
    EXPECT_EQ(lines, "DcmFileCommand: " + Folder(folder) +
                         " holds 2 series; read 1.2.826.0.1.3680043.2.1143.5.2 (4 frames), left "
                         "out 1.2.826.0.1.3680043.2.1143.5.1 (3 frames)\n");
}

// An Enhanced CT in two slabs of 200 and 150 frames: every frame goes in, in order along z.
TEST(DicomSeries, EnhancedSlabsOfDifferentLengthsGiveEveryFrame)
{
    test_common::ScratchDir slabs, plain;
    std::vector<Frame> frames;
    for (int k = 0; k < 350; ++k)
        frames.push_back(FrameAt(Axial(0.25 * k), k));
    CtFile first, second;
    first.enhanced = second.enhanced = true;
    first.frames.assign(frames.begin(), frames.begin() + 200);
    second.frames.assign(frames.begin() + 200, frames.end());
    Write(slabs.File("slab1.dcm"), first);
    Write(slabs.File("slab2.dcm"), second);
    WriteAxialSeries(plain, frames);
    test_common::CerrCapture capture;
    auto volume = Load(Folder(slabs));
    EXPECT_EQ(capture.Text(), "");
    auto expected = Load(Folder(plain));
    ASSERT_TRUE(volume);
    ASSERT_TRUE(expected);
    int x, y, z;
    volume->GetDimension(x, y, z);
    EXPECT_EQ(z, 350);
    EXPECT_DOUBLE_EQ(volume->GetPixelSpacing()[2], 0.25);
    ExpectSameVolume(*volume, *expected);
}

// Sagittal slices share one z: they are stacked along their normal (-x), as axial slices at
// z = -x would be, and a slice of another orientation is left out with a line.
TEST(DicomSeries, SagittalSeriesIsReadAlongItsNormal)
{
    test_common::ScratchDir sagittal, axial;
    std::vector<Frame> stacked;
    int seed = 0;
    for (const double x : {10.0, 12.0, 11.0})
    {
        CtFile f;
        f.orientation = kSagittal;
        f.frames = {FrameAt(std::to_string(x) + "\\0\\5", seed)};
        Write(sagittal.File("s" + std::to_string(seed) + ".dcm"), f);
        stacked.push_back(FrameAt(Axial(-x), seed++));
    }
    CtFile other;
    other.frames = {FrameAt("13\\0\\5", seed)};
    Write(sagittal.File("t.dcm"), other);
    WriteAxialSeries(axial, stacked);
    test_common::CerrCapture capture;
    auto volume = Load(Folder(sagittal));
    const std::string lines = capture.Text();
    auto expected = Load(Folder(axial));
    ASSERT_TRUE(volume);
    ASSERT_TRUE(expected);
    int x, y, z;
    volume->GetDimension(x, y, z);
    EXPECT_EQ(z, 3);
    ExpectSameVolume(*volume, *expected);
    EXPECT_EQ(lines, "DcmFileCommand: " + sagittal.File("t.dcm") + " faces another way than " +
                         sagittal.File("s0.dcm") + "; left out\n");
}
} // namespace
