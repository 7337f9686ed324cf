#include "kit/mVMp4Worker.h"

#include "kit/mVImage.h"

#include <QtCore/QDebug>
#include <QtCore/QSaveFile>
#include <cerrno>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace
{
struct FrameDeleter
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecDeleter
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FormatDeleter
{
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
struct ScalerDeleter
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct IoDeleter
{
    void operator()(AVIOContext* io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Allocates one frame with 32-byte aligned buffers; null on failure.
FramePtr alloc_picture(AVPixelFormat format, int width, int height)
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 32) < 0)
        return nullptr;
    return frame;
}

// The muxer writes through these into the file being saved; the mp4 trailer seeks back.
int WriteToFile(void* file, uint8_t* bytes, int size)
{
    // A disk that fills up takes part of a write; the next part meets the error, which the
    // file then keeps.
    for (int done = 0; done < size;)
    {
        const qint64 written = static_cast<QSaveFile*>(file)->write(
            reinterpret_cast<const char*>(bytes) + done, size - done);
        if (written <= 0)
            return AVERROR(EIO);
        done += static_cast<int>(written);
    }
    return size;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<QSaveFile*>(opaque);
    if (whence & AVSEEK_SIZE)
        return file->size();
    qint64 position = offset;
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        position += file->pos();
        break;
    case SEEK_END:
        position += file->size();
        break;
    default:
        return AVERROR(EINVAL);
    }
    return file->seek(position) ? position : AVERROR(EIO);
}

// Why a write into the file failed: Qt keeps the system's error only as its text.
mVMp4Worker::Failure WriteFailure(const QFileDevice& file)
{
    const QString text = file.errorString();
    return text == qt_error_string(ENOSPC) || text == qt_error_string(EDQUOT)
               ? mVMp4Worker::Failure::DiskFull
               : mVMp4Worker::Failure::WriteError;
}

QString AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
} // namespace

struct mVMp4Worker::Impl
{
    enum class State
    {
        Created,
        Open,
        Failed,
        Done
    };

    std::string fileName;
    int width = 0;
    int height = 0;
    int frameRate = 5;
    // The video goes into a temporary file beside the target that takes the target's name
    // only once the video is complete: an export cut short leaves no file that plays as a
    // whole one, and an earlier file of that name stays until then.
    std::unique_ptr<QSaveFile> file;
    std::unique_ptr<AVIOContext, IoDeleter> io; // writes into file
    std::unique_ptr<AVFormatContext, FormatDeleter> output;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec;
    AVStream* stream = nullptr; // belongs to output
    std::unique_ptr<SwsContext, ScalerDeleter> scaler;
    FramePtr picture; // the encoder's input, reused for every frame
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    int64_t nextPts = 0;
    State state = State::Created;
    bool broken = false; // an encoder or file error happened after the header
    Failure failure = Failure::None;

    // Records why the call fails; false, for the caller to return.
    bool Fail(Failure why)
    {
        failure = why;
        return false;
    }
    // Whether a write into the file failed; its cause is recorded.
    bool WriteFailed()
    {
        if (file && file->error() != QFileDevice::NoError)
            return !Fail(WriteFailure(*file));
        if (io && io->error < 0)
            return !Fail(Failure::WriteError);
        return false;
    }
    // Pushes what the muxer wrote through to the file; false when a write failed.
    bool FlushToFile()
    {
        if (!file)
            return true;
        avio_flush(io.get());
        return !WriteFailed();
    }

    bool OwnsFile() const { return output && !(output->oformat->flags & AVFMT_NOFILE); }
    // Opens the temporary file and routes the container's output into it.
    bool OpenFile();
    // Removes the temporary file; the target is left as it was.
    void DiscardFile()
    {
        if (output)
            output->pb = nullptr;
        io.reset();
        file.reset();
    }
    // Converts the image into the reused picture; false when the picture cannot be written.
    bool ConvertImage(const mVImage& image);
    // Sends frame (null drains) and writes every packet the encoder returns.
    bool Encode(const AVFrame* frame);
};

mVMp4Worker::mVMp4Worker(const std::string& fileName, int width, int height)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->fileName = fileName;
    m_impl->width = width;
    m_impl->height = height;

    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, nullptr, fileName.c_str()) < 0)
    {
        qDebug() << "mVMp4Worker: no container for" << QString::fromStdString(fileName);
        return;
    }
    m_impl->output.reset(output);
    m_impl->stream = avformat_new_stream(output, nullptr);
    if (const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4))
        m_impl->codec.reset(avcodec_alloc_context3(encoder));
    if (m_impl->codec)
    {
        m_impl->codec->width = width;
        m_impl->codec->height = height;
    }
}

mVMp4Worker::~mVMp4Worker()
{
    m_impl->DiscardFile();
}

void mVMp4Worker::SetFrameRate(int framesPerSecond)
{
    m_impl->frameRate = framesPerSecond;
}

bool mVMp4Worker::Initialize()
{
    Impl& d = *m_impl;
    if (d.state != Impl::State::Created)
        return d.Fail(Failure::NotOpen);
    d.state = Impl::State::Failed;
    if (!d.output)
        return d.Fail(Failure::NoContainer);
    if (!d.stream || !d.codec || !d.packet || d.frameRate < 1)
        return d.Fail(Failure::Encoder);

    AVCodecContext* c = d.codec.get();
    c->codec_id = AV_CODEC_ID_MPEG4;
    c->bit_rate = 400000;
    c->time_base = AVRational{1, d.frameRate};
    c->framerate = AVRational{d.frameRate, 1};
    c->gop_size = 12;
    c->max_b_frames = 0;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    if (d.output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    int rc = avcodec_open2(c, c->codec, nullptr);
    if (rc < 0)
    {
        qDebug() << "mVMp4Worker: cannot open the encoder:" << AvError(rc);
        return d.Fail(Failure::Encoder);
    }
    d.stream->time_base = c->time_base;
    if ((rc = avcodec_parameters_from_context(d.stream->codecpar, c)) < 0)
        return d.Fail(Failure::Encoder);
    if (d.OwnsFile() && !d.OpenFile())
        return false;
    if ((rc = avformat_write_header(d.output.get(), nullptr)) < 0 || !d.FlushToFile())
    {
        qDebug() << "mVMp4Worker: cannot write the header:" << AvError(rc);
        // A container that refuses the stream writes nothing.
        if (!d.WriteFailed() && rc < 0)
            d.Fail(Failure::NoContainer);
        d.DiscardFile();
        return false;
    }
    // The image's pixels are R, G, B, A bytes in rows without padding: the scaler reads them
    // in place, the alpha byte ignored.
    d.scaler.reset(sws_getContext(d.width, d.height, AV_PIX_FMT_RGBA, d.width, d.height,
                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    d.picture = alloc_picture(AV_PIX_FMT_YUV420P, d.width, d.height);
    if (!d.scaler || !d.picture)
    {
        d.DiscardFile();
        return d.Fail(Failure::Encoder);
    }
    d.state = Impl::State::Open;
    return true;
}

bool mVMp4Worker::Impl::OpenFile()
{
    file = std::make_unique<QSaveFile>(QString::fromStdString(fileName));
    // The muxer's buffer is the only one: each write reaches the disk, and its error the file.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    {
        qDebug() << "mVMp4Worker: cannot create" << file->fileName() << file->errorString();
        // A full disk may refuse the file itself.
        Fail(WriteFailure(*file) == Failure::DiskFull ? Failure::DiskFull : Failure::CannotCreate);
        file.reset();
        return false;
    }
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer)
        io.reset(avio_alloc_context(buffer, kBufferSize, 1, file.get(), nullptr, WriteToFile,
                                    SeekInFile));
    if (!io)
    {
        av_free(buffer);
        file.reset();
        return Fail(Failure::WriteError);
    }
    output->pb = io.get();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

bool mVMp4Worker::Impl::ConvertImage(const mVImage& image)
{
    // The encoder copies what it keeps, so this only allocates if it ever held the picture.
    if (av_frame_make_writable(picture.get()) < 0)
        return false;
    static_assert(sizeof(mVPixel) == 4, "pixels are four bytes R, G, B, A");
    const uint8_t* const source[1] = {reinterpret_cast<const uint8_t*>(&image.GetPixel(0, 0))};
    const int stride[1] = {4 * width};
    sws_scale(scaler.get(), source, stride, 0, height, picture->data, picture->linesize);
    return true;
}

bool mVMp4Worker::Impl::Encode(const AVFrame* frame)
{
    int rc = avcodec_send_frame(codec.get(), frame);
    if (rc < 0)
    {
        qDebug() << "mVMp4Worker: the encoder refused a frame:" << AvError(rc);
        return false;
    }
    for (;;)
    {
        rc = avcodec_receive_packet(codec.get(), packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
        {
            qDebug() << "mVMp4Worker: encoding failed:" << AvError(rc);
            return false;
        }
        // Every frame lasts one tick; without a duration the muxer drops the last frame's
        // length from the file.
        if (packet->duration == 0)
            packet->duration = 1;
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        rc = av_interleaved_write_frame(output.get(), packet.get());
        if (rc < 0)
        {
            qDebug() << "mVMp4Worker: cannot write a packet:" << AvError(rc);
            return false;
        }
    }
}

bool mVMp4Worker::AddFrame(const mVImage& image)
{
    Impl& d = *m_impl;
    if (d.state != Impl::State::Open || d.broken)
        return d.Fail(Failure::NotOpen);
    if (image.Width() != d.width || image.Height() != d.height)
    {
        qDebug() << "mVMp4Worker: frame of" << image.Width() << "x" << image.Height()
                 << "does not match" << d.width << "x" << d.height;
        return d.Fail(Failure::FrameSize);
    }
    if (!d.ConvertImage(image))
        return d.Fail(Failure::Encoder);
    d.picture->pts = d.nextPts;
    // The frame goes to the disk now: a full disk stops the video at the frame it refuses.
    if (!d.Encode(d.picture.get()) || !d.FlushToFile())
    {
        d.broken = true;
        if (!d.WriteFailed())
            d.Fail(Failure::Encoder);
        return false;
    }
    ++d.nextPts;
    return true;
}

bool mVMp4Worker::Finish()
{
    Impl& d = *m_impl;
    if (d.state != Impl::State::Open)
        return d.Fail(Failure::NotOpen);
    d.state = Impl::State::Done;
    if (d.broken)
    {
        d.DiscardFile();
        return false; // the failure that broke the file stays its cause
    }
    // The encoder's last packets, then the trailer; a failure there that no write explains is
    // the encoder's or the muxer's.
    if (!d.Encode(nullptr))
    {
        if (!d.WriteFailed())
            d.Fail(Failure::Encoder);
        d.DiscardFile();
        return false;
    }
    const int rc = av_write_trailer(d.output.get());
    bool ok = rc >= 0;
    if (!ok)
        qDebug() << "mVMp4Worker: cannot write the trailer:" << AvError(rc);
    if (d.file)
    {
        // Writes are buffered: a failed write shows in the error field or at the commit.
        ok = ok && d.FlushToFile() && d.file->commit();
        if (!ok)
            qDebug() << "mVMp4Worker: cannot save" << d.file->fileName() << d.file->errorString();
    }
    if (!ok && !d.WriteFailed())
        d.Fail(Failure::WriteError);
    d.DiscardFile();
    return ok;
}

mVMp4Worker::Failure mVMp4Worker::GetFailure() const
{
    return m_impl->failure;
}
