// mVMp4Worker::AddFrame throughput beside libavcodec called directly in this process with
// the same codec, size and settings (MPEG-4 Visual, yuv420p, 400 kbit/s, GOP 12, no
// B-frames, bicubic conversion from the same RGBA pixels, 1 frame/s, the same mp4 muxer),
// and beside the ffmpeg command line encoding the same raw frames. All are timed on the
// wall clock from opening the file to closing it; the command line also pays for starting
// its process and reading the raw frames. Each checks once, before it is timed, that its
// file holds every frame, and stops the program when it does not.

#include "kit/mVImage.h"
#include "kit/mVMp4Worker.h"

// These are C headers without their own C++ guards. Without the linkage block the compiler would
// mangle the function names and linking would fail.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Serves as frame count, expected packet count and item multiplier. With a GOP of 12, 24 frames
// span two groups, so both key frames and predicted frames are coded.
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

// All frames are made ahead of the timed loop, so drawing them is not measured. The price is
// memory: 24 frames of 1920x1080 at 4 bytes a pixel take about 199 MB.
std::vector<mVImage> MakeFrames(int width, int height)
{
    std::vector<mVImage> frames;
    for (int k = 0; k < kFrames; ++k)
        frames.push_back(MakeFrame(width, height, k));
    return frames;
}

// Owns a temporary folder for one benchmark run and removes it, with the files in it, when it goes
// out of scope.
struct ScratchFolder
{
    ScratchFolder()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a string literal. On failure path stays empty and the destructor removes
        // nothing.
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

// std::abort runs no destructors, so after a failed check the scratch folder and its file stay on
// disk for inspection.
void Check(bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf(stderr, "bench_kit: wrong result: %s\n", what);
        std::abort();
    }
}

// The number of video packets in the file; -1 when it cannot be read.
int CountVideoPackets(const std::string& path)
{
    // A null context makes avformat_open_input allocate one. When opening fails there is nothing
    // to free, hence the plain return.
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int count = 0;
    AVPacket* packet = av_packet_alloc();
    // Ends at the end of the file and equally on a read error, so a damaged file shows up as a
    // count below kFrames. Each packet read holds a reference that must be released before the
    // next read.
    while (packet != nullptr && av_read_frame(input, packet) >= 0)
    {
        count += input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return count;
}

// All three benchmarks share this text, so their labels differ only after the bar. It speaks of
// one frame, which fits the items per second and not the time per iteration.
std::string WorkOf(int width, int height)
{
    return "add a " + std::to_string(width) + "x" + std::to_string(height) + " frame to the mp4";
}

bool WriteWithWorker(const std::string& file, int width, int height,
                     const std::vector<mVImage>& frames)
{
    mVMp4Worker writer(file, width, height);
    writer.SetFrameRate(1);
    bool ok = writer.Initialize();
    // The call stands left of && so that it runs even after an earlier failure. Finish is placed
    // the same way below: it is called whatever happened before, and one failure is enough to make
    // the result false.
    for (const mVImage& frame : frames)
        ok = writer.AddFrame(frame) && ok;
    return writer.Finish() && ok;
}

void BM_Mp4WorkerAddFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<mVImage> frames = MakeFrames(width, height);
    const ScratchFolder folder;
    const std::string file = (folder.path / "writer.mp4").string();
    Check(WriteWithWorker(file, width, height, frames) && CountVideoPackets(file) == kFrames,
          "mVMp4Worker's file");
    for (auto _ : state)
        if (!WriteWithWorker(file, width, height, frames))
        {
            state.SkipWithError("the writer failed");
            break;
        }
    // One iteration writes a whole file, so multiplying by kFrames turns the rate into frames per
    // second.
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel(WorkOf(width, height) + "|ours");
}

// The floor: the encoder and muxer called directly, one reused picture filled by the scaler
// from the image's pixels, every packet written as it comes.
bool WriteWithLibavcodec(const std::string& file, int width, int height,
                         const std::vector<mVImage>& frames)
{
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, nullptr, file.c_str()) < 0)
        return false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = avformat_new_stream(output, nullptr);
    // Allocation is skipped without an encoder, because avcodec_alloc_context3 accepts null and
    // would return a context bound to no codec. Results are tested together afterwards; the
    // release functions at the end accept null, so one cleanup path serves every outcome.
    AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Source and target sizes are equal, so the scaler changes only the pixel format and halves
    // the chroma planes.
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height,
                                        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    bool ok = stream && codec && picture && packet && scaler;
    if (ok)
    {
        codec->width = width;
        codec->height = height;
        codec->bit_rate = 400000;
        // One tick is one second, so frame k gets the timestamp k.
        codec->time_base = AVRational{1, 1};
        codec->framerate = AVRational{1, 1};
        codec->gop_size = 12;
        codec->max_b_frames = 0;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // A container such as mp4 stores the codec configuration in its header, not in the
        // packets. The flag must be set before avcodec_open2, which then puts that configuration
        // in the context's extradata.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        // The picture's format and size must be set first, as av_frame_get_buffer derives the
        // plane sizes from them.
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 && av_frame_get_buffer(picture, 32) >= 0;
    }
    if (ok)
    {
        // Only a request: avformat_write_header may choose another time base, which is why drain
        // rescales. The parameters are copied after the encoder is open, when its extradata
        // exists.
        stream->time_base = codec->time_base;
        ok = avcodec_parameters_from_context(stream->codecpar, codec) >= 0 &&
             avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(output, nullptr) >= 0;
    }
    // Writes every packet the encoder has ready. EAGAIN, meaning it wants another frame, and EOF,
    // meaning it is fully flushed, are the normal ends; other codes are failures.
    const auto drain = [&]
    {
        int rc;
        while ((rc = avcodec_receive_packet(codec, packet)) >= 0)
        {
            // Counted in encoder ticks, so it has to be filled in before rescaling. If the
            // stream's base were 1/1000, a packet with pts 3 and duration 1 would become 3000 and
            // 1000.
            if (packet->duration == 0)
                packet->duration = 1;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's reference and leaves the packet blank, so it can
            // be reused without an unref.
            if (av_interleaved_write_frame(output, packet) < 0)
                return false;
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    };
    for (size_t k = 0; ok && k < frames.size(); ++k)
    {
        // RGBA is packed in one plane, so one pointer and one stride suffice. This relies on the
        // image keeping its rows back to back at 4 bytes a pixel: a row of 1280 pixels is 5120
        // bytes.
        const uint8_t* const source[1] = {
            reinterpret_cast<const uint8_t*>(&frames[k].GetPixel(0, 0))};
        const int stride[1] = {4 * width};
        // The encoder may still hold the buffer of the frame sent before. This gives the picture
        // its own buffer in that case, so the scaler cannot overwrite pixels still in use.
        ok = av_frame_make_writable(picture) >= 0;
        sws_scale(scaler, source, stride, 0, height, picture->data, picture->linesize);
        picture->pts = static_cast<int64_t>(k);
        ok = ok && avcodec_send_frame(codec, picture) >= 0 && drain();
    }
    // A null frame tells the encoder that input has ended, and drain then collects what it held
    // back. The trailer completes the mp4, so it comes after the last packet and before the file
    // is closed.
    ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && drain() && av_write_trailer(output) >= 0;
    // Freeing the format context does not close the file, so it is closed here. A failed close
    // counts as a failure, as buffered bytes may not have reached the disk.
    if (output->pb != nullptr)
        ok = avio_closep(&output->pb) >= 0 && ok;
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
    avformat_free_context(output);
    return ok;
}

void BM_LibavcodecDirect(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<mVImage> frames = MakeFrames(width, height);
    const ScratchFolder folder;
    const std::string file = (folder.path / "direct.mp4").string();
    Check(WriteWithLibavcodec(file, width, height, frames) && CountVideoPackets(file) == kFrames,
          "libavcodec's file");
    {
        // The same settings on the same pixels: the same video bytes as the writer's.
        const std::string ours = (folder.path / "writer.mp4").string();
        Check(WriteWithWorker(ours, width, height, frames), "mVMp4Worker's file");
        std::ifstream a(file, std::ios::binary), b(ours, std::ios::binary);
        // Compares the whole files, container included. A change to a codec or muxer setting on
        // one side must therefore be made on the other, or the program stops here.
        Check(std::string(std::istreambuf_iterator<char>(a), {}) ==
                  std::string(std::istreambuf_iterator<char>(b), {}),
              "libavcodec's file differs from mVMp4Worker's");
    }
    for (auto _ : state)
        if (!WriteWithLibavcodec(file, width, height, frames))
        {
            state.SkipWithError("libavcodec failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel(WorkOf(width, height) + "|libavcodec direct");
}

void BM_FfmpegCommandLine(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const ScratchFolder folder;
    const std::string raw = (folder.path / "frames.rgb").string();
    {
        // The enclosing block closes the stream, so every byte is on file before ffmpeg opens it.
        // Alpha is left out to match rgb24: 24 frames of 1280x720 come to 66,355,200 bytes.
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
    // Raw video has no header, so format, size and rate must stand before -i. With -y each run
    // overwrites the previous file without asking, and -threads 1 matches libavcodec's default of
    // one thread in the direct version.
    const std::string command =
        "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) + "x" +
        std::to_string(height) + " -r 1 -i '" + raw +
        "' -sws_flags bicubic -c:v mpeg4 -b:v 400k -g 12 -bf 0 -threads 1 -pix_fmt yuv420p '" +
        (folder.path / "cli.mp4").string() + "'";
    // This untimed run also finds out whether ffmpeg can be used. A missing program only skips the
    // benchmark, while a file with the wrong frame count stops everything.
    if (std::system(command.c_str()) != 0)
    {
        state.SkipWithError("ffmpeg failed or is missing");
        return;
    }
    Check(CountVideoPackets((folder.path / "cli.mp4").string()) == kFrames, "ffmpeg's file");
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel(WorkOf(width, height) + "|ffmpeg command line");
}
} // namespace

BENCHMARK(BM_Mp4WorkerAddFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LibavcodecDirect)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The encoding happens in a child process, whose work does not show in this process's CPU time.
// Only the wall clock gives a meaningful time and a sensible number of iterations.
BENCHMARK(BM_FfmpegCommandLine)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
