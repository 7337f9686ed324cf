#include "framework/src/mVPhotoReader.h"

#include <QIODevice>
#include <QSemaphore>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <jpeglib.h>
#include <memory>
#include <new>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

// The decoders write 32-bit pixels byte by byte as B, G, R, A: QImage's layout on this order.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "photos are decoded as little-endian pixels");

namespace mVPhotoReader
{
namespace
{
constexpr qint64 kMiB = 1024 * 1024;
// What libjpeg may take besides the coefficient buffers: tables and a few rows of samples.
constexpr qint64 kJpegWorkingBytes = 32 * kMiB;
// Ancillary chunks libpng may keep (they are dropped anyway) and the most one chunk's data
// may take: a palette or a transparency table is under 1 KiB.
constexpr png_uint_32 kPngChunkCacheMax = 16;
constexpr png_alloc_size_t kPngChunkMallocMax = 64 * 1024;
constexpr int kReadChunk = 64 * 1024;
// How often a photo waiting for the coefficient budget looks whether it was called off (ms).
constexpr int kBudgetPollMs = 10;
// An interlaced PNG comes in passes 0 to 6.
constexpr int kLastPass = 6;

// The MiB of coefficient buffers handed out to the JPEGs decoding at once.
QSemaphore& CoefficientBudget()
{
    static QSemaphore budget(kCoefficientMiB);
    return budget;
}

// Each limit between none and the program's: the shared coefficient budget is the program's,
// and a photo may never wait for more of it than there is.
Limits Narrowed(const Limits& limits)
{
    Limits narrowed;
    narrowed.maxPixels = std::clamp(limits.maxPixels, qint64(0), kMaxPixels);
    narrowed.maxSide = std::clamp(limits.maxSide, 0, kMaxSide);
    narrowed.coefficientMiB = std::clamp(limits.coefficientMiB, 0, kCoefficientMiB);
    narrowed.maxBlockScans = std::clamp(limits.maxBlockScans, qint64(0), kMaxBlockScans);
    return narrowed;
}

int DeadlineMs()
{
    bool ok = false;
    const int cap = qEnvironmentVariableIntValue("MOLVEX_PHOTO_DEADLINE_CAP_MS", &ok);
    return ok && cap > 0 && cap < kDeadlineMs ? cap : kDeadlineMs;
}

// Processor time of the calling thread: a photo's limit counts the work of its own decoding,
// not the time a busy machine or the coefficient budget keeps it waiting.
std::chrono::nanoseconds ThreadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A refusal's line, written from the decoders' callbacks into a fixed buffer, so nothing there
// allocates or throws between a setjmp and its longjmp; and the photo's time limit.
struct Refusal
{
    char text[JMSG_LENGTH_MAX + 64] = {};
    int limitMs = DeadlineMs();
    std::chrono::nanoseconds deadline = ThreadCpuTime() + std::chrono::milliseconds(limitMs);
    // The decoding is no longer wanted once it turns true.
    const std::atomic<bool>* abandon = nullptr;

    bool Set() const { return text[0] != 0; }
    __attribute__((format(printf, 2, 3))) void Format(const char* format, ...)
    {
        if (Set())
            return;
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    // True, with the line set, once the limit has passed or the decoding was abandoned.
    bool Late()
    {
        if (abandon != nullptr && abandon->load(std::memory_order_relaxed))
        {
            Format("its decoding was called off");
            return true;
        }
        if (ThreadCpuTime() <= deadline)
            return false;
        Format("it takes longer than %d ms to decode", limitMs);
        return true;
    }
};

// --- JPEG ---------------------------------------------------------------------------------

// One JPEG decoding: libjpeg's state and what its callbacks write. The decoder is created
// before the first setjmp and destroyed with this object.
struct JpegDecode
{
    JpegDecode(QIODevice& from, const Limits& bounds) : device(from), limits(bounds)
    {
        cinfo.err = jpeg_std_error(&errors);
        errors.error_exit = &ErrorExit;
        errors.output_message = [](j_common_ptr) {};
        errors.emit_message = &EmitMessage;
        jpeg_create_decompress(&cinfo);
        cinfo.client_data = this;
        source.init_source = [](j_decompress_ptr) {};
        source.fill_input_buffer = &Fill;
        source.skip_input_data = &Skip;
        source.resync_to_restart = &jpeg_resync_to_restart;
        source.term_source = [](j_decompress_ptr) {};
        cinfo.src = &source;
        progress.progress_monitor = &Progress;
        cinfo.progress = &progress;
    }
    ~JpegDecode()
    {
        jpeg_destroy_decompress(&cinfo);
        if (reservedMiB > 0)
            CoefficientBudget().release(reservedMiB);
    }
    JpegDecode(const JpegDecode&) = delete;
    JpegDecode& operator=(const JpegDecode&) = delete;

    static JpegDecode& Of(j_common_ptr cinfo)
    {
        return *static_cast<JpegDecode*>(cinfo->client_data);
    }
    static JpegDecode& Of(j_decompress_ptr cinfo)
    {
        return *static_cast<JpegDecode*>(cinfo->client_data);
    }

    [[noreturn]] static void ErrorExit(j_common_ptr cinfo)
    {
        JpegDecode& self = Of(cinfo);
        if (!self.refusal.Set())
        {
            char message[JMSG_LENGTH_MAX];
            (*cinfo->err->format_message)(cinfo, message);
            self.refusal.Format("%s", message);
        }
        std::longjmp(self.jump, 1);
    }
    // Warnings are counted, never printed. A restart interval whose data is gone (the next
    // marker came first) makes libjpeg decode its MCU from the zero bits it inserts, every
    // coefficient a symbol: that costs far more than a block of a scan, and real photos have
    // none. The progress monitor checks the sum.
    static void EmitMessage(j_common_ptr common, int level)
    {
        if (level >= 0 || !common->is_decompressor)
            return;
        ++common->err->num_warnings;
        if (common->err->msg_code == JWRN_HIT_MARKER)
        {
            const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
            Of(cinfo).blockScans += qint64(cinfo->blocks_in_MCU) * kEmptyBlockWeight;
        }
    }
    // Counts the scans as libjpeg reads them and the work they cost, and the time.
    static void Progress(j_common_ptr common)
    {
        if (!common->is_decompressor)
            return;
        const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
        JpegDecode& self = Of(cinfo);
        if (cinfo->input_scan_number > kMaxScans)
        {
            self.refusal.Format("more than %d scans", kMaxScans);
            ErrorExit(common);
        }
        if (self.readingScans)
            self.blockScans += RowWork(*cinfo);
        self.CheckWork();
        if (self.refusal.Late())
            ErrorExit(common);
    }
    void CheckWork()
    {
        if (blockScans <= limits.maxBlockScans)
            return;
        refusal.Format("decoding it takes more than %lld block scans",
                       static_cast<long long>(limits.maxBlockScans));
        ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    // While libjpeg reads the scans of a buffered image it reports before each step, and a
    // step decodes one row of MCUs of the current scan (or the markers before the next): the
    // blocks of that row, and the restarts among its MCUs. A refinement of AC coefficients
    // walks every position of its band in every block, whatever its data: such a block weighs
    // one more for every 16 positions.
    static qint64 RowWork(const jpeg_decompress_struct& cinfo)
    {
        const qint64 rows = cinfo.comps_in_scan == 1 ? cinfo.cur_comp_info[0]->v_samp_factor : 1;
        const qint64 mcus = qint64(cinfo.MCUs_per_row) * rows;
        const qint64 weight = cinfo.Ss > 0 && cinfo.Ah > 0 ? 1 + (cinfo.Se - cinfo.Ss + 1) / 16 : 1;
        return McuWork(cinfo, mcus, weight);
    }
    // A one-scan photo is decoded in the output pass, all of it: every block once, and the
    // restarts among its MCUs.
    static qint64 ImageWork(const jpeg_decompress_struct& cinfo)
    {
        return McuWork(cinfo, qint64(cinfo.MCUs_per_row) * cinfo.MCU_rows_in_scan, 1);
    }
    // The blocks of mcus MCUs, each weighing weight, and the restarts among them.
    static qint64 McuWork(const jpeg_decompress_struct& cinfo, qint64 mcus, qint64 weight)
    {
        const qint64 interval = cinfo.restart_interval;
        return mcus * cinfo.blocks_in_MCU * weight +
               (interval > 0 ? (mcus + interval - 1) / interval : 0);
    }
    static boolean Fill(j_decompress_ptr cinfo)
    {
        JpegDecode& self = Of(cinfo);
        const qint64 got = self.device.read(reinterpret_cast<char*>(self.buffer), kReadChunk);
        if (got <= 0)
        {
            // The file ends early: an end marker, as libjpeg's own sources do.
            WARNMS(cinfo, JWRN_JPEG_EOF);
            self.buffer[0] = 0xFF;
            self.buffer[1] = JPEG_EOI;
            self.source.next_input_byte = self.buffer;
            self.source.bytes_in_buffer = 2;
            return TRUE;
        }
        self.source.next_input_byte = self.buffer;
        self.source.bytes_in_buffer = size_t(got);
        return TRUE;
    }
    static void Skip(j_decompress_ptr cinfo, long count)
    {
        JpegDecode& self = Of(cinfo);
        while (count > long(self.source.bytes_in_buffer))
        {
            count -= long(self.source.bytes_in_buffer);
            Fill(cinfo);
        }
        if (count > 0)
        {
            self.source.next_input_byte += count;
            self.source.bytes_in_buffer -= size_t(count);
        }
    }

    QIODevice& device;
    const Limits limits;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    JOCTET buffer[kReadChunk];
    std::jmp_buf jump{};
    Refusal refusal;
    // The shared coefficient budget this photo needs, and holds.
    int neededMiB = 0;
    int reservedMiB = 0;
    // libjpeg is reading the scans into its coefficient buffers; the work they cost so far.
    bool readingScans = false;
    qint64 blockScans = 0;
    QImage image;
};

// The bytes of whole-image coefficient buffers libjpeg keeps for the header it read (blocks
// of 64 two-byte coefficients, each component's block rows and columns rounded up to its
// sampling factors); 0 when it decodes in one pass.
qint64 CoefficientBytes(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components)
        return 0;
    const auto roundUp = [](qint64 count, int step) { return (count + step - 1) / step * step; };
    qint64 bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
    {
        const jpeg_component_info& component = cinfo.comp_info[c];
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) *
                 qint64(sizeof(JBLOCK));
    }
    return bytes;
}

// Checks the header against the photo bounds and chooses the output; false with the refusal
// set when the photo is refused.
bool ChooseJpegOutput(JpegDecode& decode)
{
    jpeg_decompress_struct& cinfo = decode.cinfo;
    const Limits& limits = decode.limits;
    if (cinfo.arith_code)
    {
        decode.refusal.Format("a JPEG coding photos do not use");
        return false;
    }
    if (cinfo.image_width > unsigned(limits.maxSide) ||
        cinfo.image_height > unsigned(limits.maxSide))
    {
        decode.refusal.Format("more than %d pixels on a side", limits.maxSide);
        return false;
    }
    const qint64 coefficients = CoefficientBytes(cinfo);
    if (coefficients > limits.coefficientMiB * kMiB)
    {
        decode.refusal.Format("decoding it takes %lld bytes of coefficients, more than %lld",
                              static_cast<long long>(coefficients),
                              static_cast<long long>(limits.coefficientMiB * kMiB));
        return false;
    }
    // Under the program's bounds a quarter of the pixels is always within them.
    static_assert(qint64(kMaxSide / 2 + 1) * (kMaxSide / 2 + 1) <= kMaxPixels);
    const auto halved = [](JDIMENSION side) { return qint64(side / 2 + side % 2); };
    if (qint64(cinfo.image_width) * cinfo.image_height > limits.maxPixels)
    {
        if (halved(cinfo.image_width) * halved(cinfo.image_height) > limits.maxPixels)
        {
            decode.refusal.Format("more than %lld pixels at half its size",
                                  static_cast<long long>(limits.maxPixels));
            return false;
        }
        cinfo.scale_num = 1;
        cinfo.scale_denom = 2;
    }
    // Grey stays grey; colour comes as Qt's 32-bit pixels; CMYK (and YCCK, which libjpeg turns
    // into CMYK) is converted row by row.
    if (cinfo.num_components == 1)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else if (cinfo.num_components == 4)
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.mem->max_memory_to_use = long(limits.coefficientMiB * kMiB + kJpegWorkingBytes);
    decode.neededMiB = int((coefficients + kMiB - 1) / kMiB);
    return true;
}

// Photoshop writes CMYK inverted, and so does every photo tool since: Qt's reading of it.
void CmykToRgb(uchar* row, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x)
    {
        uchar* pixel = row + 4 * x;
        const int k = pixel[3];
        const QRgb rgb = qRgb(k * pixel[0] / 255, k * pixel[1] / 255, k * pixel[2] / 255);
        std::memcpy(pixel, &rgb, 4);
    }
}

// Waits for the photo's share of the coefficient budget, which the photos decoding hold, while
// it can still be called off: a photo called off neither waits for them to finish nor takes
// its coefficient buffers. False, with the refusal set, when it was called off meanwhile.
bool AcquireBudget(JpegDecode& decode)
{
    while (!decode.refusal.Late())
        if (CoefficientBudget().tryAcquire(decode.neededMiB, kBudgetPollMs))
        {
            decode.reservedMiB = decode.neededMiB;
            return true;
        }
    return false;
}

// The decoding itself, between the setjmp and every longjmp of the callbacks: only the
// decode's own members live across them.
bool DecodeJpeg(JpegDecode& decode)
{
    jpeg_decompress_struct& cinfo = decode.cinfo;
    if (setjmp(decode.jump) != 0)
        return false;
    jpeg_read_header(&cinfo, TRUE);
    if (!ChooseJpegOutput(decode))
        return false;
    if (decode.neededMiB > 0 && !AcquireBudget(decode))
        return false;
    decode.readingScans = true;
    jpeg_start_decompress(&cinfo);
    decode.readingScans = false;
    if (!jpeg_has_multiple_scans(&cinfo))
    {
        decode.blockScans += JpegDecode::ImageWork(cinfo);
        decode.CheckWork();
    }
    decode.image =
        QImage(int(cinfo.output_width), int(cinfo.output_height),
               cinfo.output_components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (decode.image.isNull())
    {
        decode.refusal.Format("no memory for %u x %u pixels", cinfo.output_width,
                              cinfo.output_height);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = decode.image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cinfo.out_color_space == JCS_CMYK)
            CmykToRgb(row, cinfo.output_width);
    }
    // What follows the last row (more scans of a sequential file, trailing bytes) is not read.
    return true;
}

QImage ReadJpeg(QIODevice& device, QString& refusal, const std::atomic<bool>* abandon,
                const Limits& limits, qint64& blockScans)
{
    // Large: the read buffer lives in it.
    const auto decode = std::make_unique<JpegDecode>(device, limits);
    decode->refusal.abandon = abandon;
    const bool decoded = DecodeJpeg(*decode);
    blockScans = decode->blockScans;
    if (!decoded)
    {
        refusal = QString::fromLatin1(decode->refusal.text);
        return {};
    }
    return std::move(decode->image);
}

// --- PNG ----------------------------------------------------------------------------------

// The ancillary chunks libpng knows, all dropped unread (transparency excepted, which the
// pixels need): texts it would inflate, profiles, histograms and the like.
constexpr png_byte kDroppedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                      "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";

// One PNG decoding: libpng's state and what its callbacks write.
struct PngDecode
{
    PngDecode(QIODevice& from, const Limits& bounds) : device(from), limits(bounds)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &Error, &Warning);
        if (png != nullptr)
            info = png_create_info_struct(png);
    }
    ~PngDecode() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
    PngDecode(const PngDecode&) = delete;
    PngDecode& operator=(const PngDecode&) = delete;

    static PngDecode& Of(png_structp png)
    {
        return *static_cast<PngDecode*>(png_get_error_ptr(png));
    }
    [[noreturn]] static void Error(png_structp png, png_const_charp message)
    {
        Of(png).refusal.Format("%s", message);
        png_longjmp(png, 1);
    }
    static void Warning(png_structp, png_const_charp) {}
    static void ReadBytes(png_structp png, png_bytep data, size_t length)
    {
        // After the last row libpng inflates the rest of the image stream, however long: the
        // rows are all held by then, so it stops there.
        if (Of(png).lastRowAsked && RowsDone(png))
        {
            Of(png).complete = true;
            png_longjmp(png, 1);
        }
        // Inflating the bytes of one row may take seconds (a million empty deflate blocks make
        // no pixels), and libpng asks for the stream a few KiB at a time: the clock and the
        // call-off are looked at here too, not only after each row.
        if (Of(png).refusal.Late())
            png_longjmp(png, 1);
        if (Of(png).device.read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
            png_error(png, "the file ends early");
    }
    // Whether libpng has passed the last row of the last pass.
    static bool RowsDone(png_structp png)
    {
        return png_get_current_pass_number(png) > kLastPass ||
               png_get_current_row_number(png) >= png_get_image_height(png, Of(png).info);
    }
    static void RowRead(png_structp png, png_uint_32, int)
    {
        if (Of(png).refusal.Late())
            png_longjmp(png, 1);
    }

    QIODevice& device;
    const Limits limits;
    png_structp png = nullptr;
    png_infop info = nullptr;
    Refusal refusal;
    // The last row is being read; it was, and the image is whole.
    bool lastRowAsked = false;
    bool complete = false;
    QImage image;
};

// Sets the limits before libpng reads a byte.
void LimitPng(png_structp png, const Limits& limits)
{
    png_set_user_limits(png, png_uint_32(limits.maxSide), png_uint_32(limits.maxSide));
    png_set_chunk_cache_max(png, kPngChunkCacheMax);
    png_set_chunk_malloc_max(png, kPngChunkMallocMax);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kDroppedChunks,
                                int(sizeof kDroppedChunks / 5));
    png_set_read_status_fn(png, &PngDecode::RowRead);
}

// The transformations to 8 bits a sample, as Qt's formats hold them: grey without
// transparency to Grayscale8, the rest to RGB32 or ARGB32. The image's format.
QImage::Format ChoosePngOutput(png_structp png, png_infop info)
{
    const int colour = png_get_color_type(png, info);
    const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colour == PNG_COLOR_TYPE_GRAY && !transparent)
        return QImage::Format_Grayscale8;
    if (transparent)
        png_set_tRNS_to_alpha(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const bool alpha = transparent || (colour & PNG_COLOR_MASK_ALPHA) != 0;
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    return alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

bool DecodePng(PngDecode& decode)
{
    png_structp png = decode.png;
    png_infop info = decode.info;
    if (setjmp(png_jmpbuf(png)) != 0)
        return decode.complete;
    png_set_read_fn(png, &decode, &PngDecode::ReadBytes);
    LimitPng(png, decode.limits);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (qint64(width) * height > decode.limits.maxPixels)
    {
        decode.refusal.Format("more than %lld pixels",
                              static_cast<long long>(decode.limits.maxPixels));
        return false;
    }
    const QImage::Format format = ChoosePngOutput(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    decode.image = QImage(int(width), int(height), format);
    if (decode.image.isNull() || png_get_rowbytes(png, info) > size_t(decode.image.bytesPerLine()))
    {
        decode.refusal.Format("no memory for %u x %u pixels", width, height);
        return false;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
        {
            decode.lastRowAsked = pass == passes - 1 && y == height - 1;
            png_read_row(png, decode.image.scanLine(int(y)), nullptr);
        }
    // The trailing chunks are not read.
    return true;
}

QImage ReadPng(QIODevice& device, QString& refusal, const std::atomic<bool>* abandon,
               const Limits& limits)
{
    PngDecode decode(device, limits);
    decode.refusal.abandon = abandon;
    if (decode.info == nullptr)
    {
        refusal = QStringLiteral("no memory for the PNG decoder");
        return {};
    }
    if (!DecodePng(decode))
    {
        refusal = QString::fromLatin1(decode.refusal.text);
        return {};
    }
    return std::move(decode.image);
}
} // namespace

QImage Read(QIODevice& device, QString& refusal, const std::atomic<bool>* abandon, Cost* cost,
            const Limits& limits)
{
    const Limits narrowed = Narrowed(limits);
    const std::chrono::nanoseconds start = ThreadCpuTime();
    qint64 blockScans = 0;
    const auto costing = [&](QImage image)
    {
        if (cost != nullptr)
        {
            cost->blockScans = blockScans;
            cost->processorMs =
                std::chrono::duration<double, std::milli>(ThreadCpuTime() - start).count();
        }
        return image;
    };
    try
    {
        // Photos come as JPEG or PNG; any other reader would be one more decoder to bound.
        const QByteArray magic = device.peek(8);
        if (magic.startsWith("\xFF\xD8\xFF"))
            return costing(ReadJpeg(device, refusal, abandon, narrowed, blockScans));
        if (magic == QByteArray("\x89PNG\r\n\x1A\n", 8))
            return costing(ReadPng(device, refusal, abandon, narrowed));
        refusal = QStringLiteral("neither a JPEG nor a PNG");
    }
    catch (const std::bad_alloc&)
    {
        refusal = QStringLiteral("out of memory");
    }
    catch (const std::exception& error)
    {
        refusal = QString::fromLocal8Bit(error.what());
    }
    return costing({});
}
} // namespace mVPhotoReader
