/*
 * Checks the MP4 writer by exporting small videos and reading them back with ffprobe and ffmpeg. A
 * writer goes through Initialize, then AddFrame for each picture, then Finish; a call out of that
 * order returns false, and GetFailure names the cause once a start or a write has failed. The
 * fixture gives each case its own temporary folder, so the files left behind can be listed
 * exactly. Cases about full or read-only disks use a small disk of their own and are skipped where
 * none can be made.
 */
#include "kit/mVMp4Worker.h"

#include "common/SmallDisk.h"
#include "kit/mVImage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Output of a shell command, "" when it cannot run.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t n;
        // Appending by count keeps zero bytes, which the raw picture data from ffmpeg may contain.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        // Waits for the command to end. Its exit status is dropped, so callers judge by the output
        // alone.
        pclose(pipe);
    }
    return out;
}

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HaveFfprobe()
{
    return std::system("command -v ffprobe >/dev/null 2>&1") == 0;
}

// Both sizes are multiples of 16, the side of an MPEG-4 macroblock. The ffprobe checks repeat them
// as text, so they must change together.
const int kWidth = 64;
const int kHeight = 48;

// Neighbouring frames get clearly different colours, so a lost or misplaced frame shows in the
// decoded picture. k must not be negative; from 5 on the colours repeat.
mVPixel FrameColour(int k)
{
    const mVPixel colours[] = {{200, 30, 30, 255},
                               {30, 200, 30, 255},
                               {30, 30, 200, 255},
                               {220, 220, 40, 255},
                               {128, 128, 128, 255}};
    return colours[k % 5];
}

mVImage SolidImage(int width, int height, const mVPixel& p)
{
    mVImage image(width, height, 32);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image.SetPixel(r, c, p);
    return image;
}

// A frame of noise, which does not compress: it takes kilobytes.
mVImage Noise(std::mt19937& random, int width = 320, int height = 240)
{
    mVImage image(width, height, 32);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            // The caller owns the generator, so successive frames differ while a fixed seed
            // repeats the same run.
            const auto v = static_cast<unsigned char>(random());
            image.SetPixel(r, c, {v, static_cast<unsigned char>(255 - v), v, 255});
        }
    return image;
}

class mVMp4WorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X letters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/mvmp4XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
    // The order of a directory listing is unspecified; the callers here expect a single entry, so
    // they need no sorting.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
};
} // namespace

TEST_F(mVMp4WorkerTest, WrittenVideoPassesFfprobe)
{
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe is missing";
    const std::string file = PathOf("steps.mp4");
    const int frames = 5;
    {
        mVMp4Worker writer(file, kWidth, kHeight);
        // At one frame a second, frame k starts at k seconds, which gives the times 0 to 4
        // expected below.
        writer.SetFrameRate(1);
        ASSERT_TRUE(writer.Initialize());
        for (int k = 0; k < frames; ++k)
            ASSERT_TRUE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(k)))) << k;
        ASSERT_TRUE(writer.Finish());
    }

    // With -count_frames ffprobe decodes the stream, so the 5 counts frames that can be read, not
    // a number stored in the header.
    const std::string stream =
        Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
              "stream=codec_name,pix_fmt,width,height,nb_read_frames -of default=nw=1 '" +
              file + "'");
    EXPECT_NE(stream.find("codec_name=mpeg4"), std::string::npos) << stream;
    EXPECT_NE(stream.find("pix_fmt=yuv420p"), std::string::npos) << stream;
    EXPECT_NE(stream.find("width=64"), std::string::npos) << stream;
    EXPECT_NE(stream.find("height=48"), std::string::npos) << stream;
    EXPECT_NE(stream.find("nb_read_frames=5"), std::string::npos) << stream;

    const std::string times = Shell("ffprobe -v error -select_streams v:0 -show_entries "
                                    "frame=pts_time -of csv=p=0 '" +
                                    file + "'");
    EXPECT_EQ(times, "0.000000\n1.000000\n2.000000\n3.000000\n4.000000\n");

    // Decode frame 2 back to RGB and compare its mean colour; MPEG-4 at this size keeps
    // flat colours within a few levels.
    const std::string rgb =
        Shell("ffmpeg -v error -i '" + file +
              "' -vf 'select=eq(n\\,2)' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    // One frame of 64 x 48 pixels with 3 bytes each is 9216 bytes. If ffmpeg fails or is missing,
    // its output is empty and the case stops here.
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
    double sum[3] = {0, 0, 0};
    // The bytes run red, green, blue, so i % 3 picks the channel to add to.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        sum[i % 3] += static_cast<unsigned char>(rgb[i]);
    const mVPixel want = FrameColour(2);
    const double n = kWidth * kHeight;
    EXPECT_NEAR(sum[0] / n, want.r, 8.0);
    EXPECT_NEAR(sum[1] / n, want.g, 8.0);
    EXPECT_NEAR(sum[2] / n, want.b, 8.0);
}

TEST_F(mVMp4WorkerTest, FrameOfAnotherSizeIsRefusedAndLeavesTheWriterUsable)
{
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe is missing";
    const std::string file = PathOf("sizes.mp4");
    {
        mVMp4Worker writer(file, kWidth, kHeight);
        writer.SetFrameRate(1);
        ASSERT_TRUE(writer.Initialize());
        EXPECT_TRUE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(0))));
        // Twice the width is refused, and so is the empty image below; neither may end the export.
        EXPECT_FALSE(writer.AddFrame(SolidImage(kWidth * 2, kHeight, FrameColour(1))));
        EXPECT_FALSE(writer.AddFrame(mVImage()));
        EXPECT_TRUE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(2))));
        EXPECT_TRUE(writer.Finish());
    }
    const std::string count = Shell("ffprobe -v error -select_streams v:0 -count_frames "
                                    "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                    file + "'");
    // Of four calls two were accepted, so the refused frames must leave no trace in the stream.
    EXPECT_EQ(count, "2\n");
}

// Each refusal names its cause; the calls after it do nothing.
TEST_F(mVMp4WorkerTest, InitializeFailsCleanlyAndLaterCallsDoNothing)
{
    using Failure = mVMp4Worker::Failure;
    // The rows fail at successive stages: choosing the container, creating the file and opening
    // the encoder. The zero rate therefore has a valid name in an existing folder, so that nothing
    // earlier can fail.
    const struct
    {
        const char* name;
        std::string file;
        int rate;
        Failure failure;
    } cases[] = {
        {"unknown container", PathOf("video.nosuchformat"), 5, Failure::NoContainer},
        {"container without MPEG-4 video", PathOf("video.wav"), 5, Failure::NoContainer},
        {"missing folder", PathOf("no/such/folder/video.mp4"), 5, Failure::CannotCreate},
        {"zero frame rate", PathOf("rate.mp4"), 0, Failure::Encoder},
    };
    for (const auto& c : cases)
    {
        mVMp4Worker writer(c.file, kWidth, kHeight);
        writer.SetFrameRate(c.rate);
        EXPECT_FALSE(writer.Initialize()) << c.name;
        EXPECT_EQ(writer.GetFailure(), c.failure) << c.name;
        // The frame has the right size, so its refusal comes from the failed start.
        EXPECT_FALSE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(0)))) << c.name;
        EXPECT_FALSE(writer.Finish()) << c.name;
    }
}

// A folder that cannot be written (a read-only disk: root writes into any folder of its own
// disk) refuses the video at its start.
TEST_F(mVMp4WorkerTest, ReadOnlyFolderIsNamedAsTheCause)
{
    const test_common::SmallDisk disk(16384, 0, true);
    if (disk.Path().empty())
        GTEST_SKIP() << "no small disk without root";
    mVMp4Worker writer(disk.Path() + "/steps.mp4", kWidth, kHeight);
    EXPECT_FALSE(writer.Initialize());
    // The same cause as for a missing folder, so a caller cannot tell the two apart by GetFailure.
    EXPECT_EQ(writer.GetFailure(), mVMp4Worker::Failure::CannotCreate);
}

TEST_F(mVMp4WorkerTest, CallsOutOfOrderReturnFalse)
{
    mVMp4Worker writer(PathOf("order.mp4"), kWidth, kHeight);
    EXPECT_FALSE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(0))));
    EXPECT_FALSE(writer.Finish());
    ASSERT_TRUE(writer.Initialize());
    // A second start is refused without disturbing the first: the frame and the Finish after it
    // still succeed. No frame rate is set here, so the default must work.
    EXPECT_FALSE(writer.Initialize());
    EXPECT_TRUE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(0))));
    EXPECT_TRUE(writer.Finish());
    // Finish ends the writer for good; neither a second Finish nor a further frame is accepted.
    EXPECT_FALSE(writer.Finish());
    EXPECT_FALSE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(0))));
}

// A video takes its file's name only once it is whole: a writer destroyed unfinished leaves
// the folder as it was (an earlier file of that name untouched, no temporary file); a
// finished one replaces the earlier file.
TEST_F(mVMp4WorkerTest, OnlyAFinishedVideoTakesTheFilesName)
{
    const std::string file = PathOf("steps.mp4");
    WriteText(file, "an earlier video");
    {
        // The inner scope destroys the writer with three frames added but no Finish.
        mVMp4Worker writer(file, kWidth, kHeight);
        ASSERT_TRUE(writer.Initialize());
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(k))));
    }
    // Comparing the whole listing also catches a temporary file left under another name.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"steps.mp4"});
    EXPECT_EQ(ReadText(file), "an earlier video");

    mVMp4Worker writer(file, kWidth, kHeight);
    ASSERT_TRUE(writer.Initialize());
    ASSERT_TRUE(writer.AddFrame(SolidImage(kWidth, kHeight, FrameColour(0))));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"steps.mp4"});
    EXPECT_NE(ReadText(file), "an earlier video");
    if (HaveFfprobe())
    {
        // One frame shows that the file holds the second export and not the three frames of the
        // abandoned one.
        EXPECT_EQ(Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                        "stream=nb_read_frames -of csv=p=0 '" +
                        file + "'"),
                  "1\n");
    }
}

// A disk that fills up during the export: the writer reports the failure and leaves no file.
TEST_F(mVMp4WorkerTest, FullDiskLeavesNoFile)
{
    // Declared before the writer, so the disk is destroyed after it, once the writer has let go of
    // its file.
    const test_common::SmallDisk disk(32 * 1024);
    if (disk.Path().empty())
        GTEST_SKIP() << "no small disk without root";
    const std::string file = disk.Path() + "/steps.mp4";
    std::mt19937 random(7);
    mVMp4Worker writer(file, 320, 240);
    ASSERT_TRUE(writer.Initialize());
    bool written = true;
    // The loop stops at the first refusal, and 40 frames are the upper bound: at kilobytes a frame
    // they far exceed the 32 KB disk.
    for (int k = 0; k < 40 && written; ++k)
        written = writer.AddFrame(Noise(random));
    EXPECT_FALSE(written);
    EXPECT_EQ(writer.GetFailure(), mVMp4Worker::Failure::DiskFull);
    EXPECT_FALSE(writer.Finish());
    // The failed Finish must not replace the first cause, which is the one worth showing to the
    // user.
    EXPECT_EQ(writer.GetFailure(), mVMp4Worker::Failure::DiskFull);
    // The writer is still alive here, so the partial file must be gone before its destructor runs.
    EXPECT_TRUE(fs::is_empty(disk.Path()));
}

// Each frame reaches the disk before AddFrame returns: on a disk of one page, which holds the
// container's header but not a frame of noise (smaller than the muxer's buffer), the first
// frame is refused as the disk is full, not a frame later nor at the end.
TEST_F(mVMp4WorkerTest, TheFrameThatDoesNotFitIsRefused)
{
    const test_common::SmallDisk disk(4096);
    if (disk.Path().empty())
        GTEST_SKIP() << "no small disk without root";
    std::mt19937 random(11);
    mVMp4Worker writer(disk.Path() + "/steps.mp4", 160, 120);
    // The start must succeed on this disk; otherwise the refusal below would say nothing about the
    // frame.
    ASSERT_TRUE(writer.Initialize());
    EXPECT_FALSE(writer.AddFrame(Noise(random, 160, 120)));
    EXPECT_EQ(writer.GetFailure(), mVMp4Worker::Failure::DiskFull);
    EXPECT_FALSE(writer.Finish());
    // As with the larger disk, the partial file is gone while the writer still exists, here after
    // a failure on the very first frame.
    EXPECT_TRUE(fs::is_empty(disk.Path()));
}
