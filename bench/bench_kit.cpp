// mVMp4Worker::AddFrame throughput beside the ffmpeg command line encoding the same raw
// frames with the same settings (MPEG-4 Visual, yuv420p, 400 kbit/s, GOP 12, no B-frames,
// one thread, bicubic conversion, 1 frame/s). Both are timed on the wall clock from opening
// the file to closing it; the command line also pays for starting its process and reading
// the raw frames.

#include "kit/mVImage.h"
#include "kit/mVMp4Worker.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kFrames = 24;

// A gradient that moves from frame to frame, so the encoder has motion to code.
mVImage MakeFrame(int width, int height, int k)
{
    mVImage image(width, height, 32);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image.SetPixel(r, c,
                           {static_cast<unsigned char>(c + 4 * k),
                            static_cast<unsigned char>(r + 2 * k),
                            static_cast<unsigned char>((c + r) / 4), 255});
    return image;
}

std::vector<mVImage> MakeFrames(int width, int height)
{
    std::vector<mVImage> frames;
    for (int k = 0; k < kFrames; ++k)
        frames.push_back(MakeFrame(width, height, k));
    return frames;
}

struct ScratchFolder
{
    ScratchFolder()
    {
        char pattern[] = "/tmp/mvbenchXXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~ScratchFolder()
    {
        if (!path.empty())
            fs::remove_all(path);
    }
    fs::path path;
};

void BM_Mp4WorkerAddFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<mVImage> frames = MakeFrames(width, height);
    const ScratchFolder folder;
    const std::string file = (folder.path / "writer.mp4").string();
    for (auto _ : state)
    {
        mVMp4Worker writer(file, width, height);
        writer.SetFrameRate(1);
        bool ok = writer.Initialize();
        for (const mVImage& frame : frames)
            ok = writer.AddFrame(frame) && ok;
        ok = writer.Finish() && ok;
        if (!ok)
        {
            state.SkipWithError("the writer failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_FfmpegCommandLine(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const ScratchFolder folder;
    const std::string raw = (folder.path / "frames.rgb").string();
    {
        std::ofstream out(raw, std::ios::binary);
        for (const mVImage& frame : MakeFrames(width, height))
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c)
                {
                    const mVPixel& p = frame.GetPixel(r, c);
                    const char rgb[3] = {static_cast<char>(p.r), static_cast<char>(p.g),
                                         static_cast<char>(p.b)};
                    out.write(rgb, 3);
                }
    }
    const std::string command =
        "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) + "x" +
        std::to_string(height) + " -r 1 -i '" + raw +
        "' -sws_flags bicubic -c:v mpeg4 -b:v 400k -g 12 -bf 0 -threads 1 -pix_fmt yuv420p '" +
        (folder.path / "cli.mp4").string() + "'";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("ffmpeg failed or is missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
} // namespace

BENCHMARK(BM_Mp4WorkerAddFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FfmpegCommandLine)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
