#pragma once
// Photo files built by the tests: progressive JPEGs as libjpeg writes them, and hostile ones:
// an icon wrapping a PNG, JPEGs written marker by marker (any size, component count and
// number of scans in a few hundred bytes, scans that cost far more work than their bytes)
// and hidden in pseudo segments, PNGs with inflating text chunks, an endless image stream or
// empty deflate blocks before the rows; the debug lines a refusal prints, and the process's
// peak memory.

#include "common/DebugLines.h"
#include "common/PeakMemory.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>
#include <zlib.h>
// After cstdio, which it needs.
#include <jpeglib.h>

namespace test_framework
{
inline void AppendWord(QByteArray& bytes, int word)
{
    bytes.append(char(word >> 8)).append(char(word & 0xFF));
}

inline void AppendLittle(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// An icon file of one entry whose picture is the PNG (the icon's directory states 64 x 64).
inline QByteArray IcoWrapping(const QByteArray& png)
{
    QByteArray ico;
    AppendLittle(ico, 0, 2); // reserved
    AppendLittle(ico, 1, 2); // an icon
    AppendLittle(ico, 1, 2); // one entry
    ico.append(char(64)).append(char(64)).append(char(0)).append(char(0));
    AppendLittle(ico, 1, 2);  // planes
    AppendLittle(ico, 32, 2); // bits a pixel
    AppendLittle(ico, quint32(png.size()), 4);
    AppendLittle(ico, 22, 4); // where the picture starts
    return ico + png;
}

inline QByteArray PngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The PNG with its header chunk stating width x height (and its checksum made again): a
// small file that states a large picture.
inline QByteArray WithPngSize(QByteArray png, quint32 width, quint32 height)
{
    for (int i = 0; i < 4; ++i)
    {
        png[16 + i] = char((width >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = char((height >> (24 - 8 * i)) & 0xFF);
    }
    // CRC-32 of the chunk's type and data, as PNG defines it.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i)
    {
        crc ^= uchar(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return png;
}

// A fine scan script of 34 scans for colour, each of one component: the DC and five bands of
// the luma at half precision, the DC and four bands of each chroma at a quarter (refined to
// half in one scan), then the last bit of each.
inline std::vector<jpeg_scan_info> FineScanScript()
{
    std::vector<jpeg_scan_info> script;
    const auto add = [&script](int component, int first, int last, int high, int low) {
        script.push_back({1, {component, 0, 0, 0}, first, last, high, low});
    };
    const std::vector<std::pair<int, int>> bands[] = {
        {{1, 2}, {3, 5}, {6, 9}, {10, 20}, {21, 63}},
        {{1, 2}, {3, 9}, {10, 20}, {21, 63}},
        {{1, 2}, {3, 9}, {10, 20}, {21, 63}},
    };
    for (int c = 0; c < 3; ++c)
    {
        const int low = c == 0 ? 1 : 2;
        add(c, 0, 0, 0, 1);
        for (const auto& [first, last] : bands[c])
            add(c, first, last, 0, low);
        if (low == 2)
            add(c, 1, 63, 2, 1);
        add(c, 0, 0, 1, 0);
        for (const auto& [first, last] : bands[c])
            add(c, first, last, 1, 0);
    }
    return script;
}

// The image as libjpeg writes a progressive JPEG at quality 92 with its standard scans (ten
// for colour), or with the script given, the colour sampled at full resolution or halved both
// ways.
inline QByteArray ProgressiveJpegOf(const QImage& image, bool fullColour,
                                    const std::vector<jpeg_scan_info>& script = {})
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    const int sampling = fullColour ? 1 : 2;
    cinfo.comp_info[0].h_samp_factor = sampling;
    cinfo.comp_info[0].v_samp_factor = sampling;
    jpeg_simple_progression(&cinfo);
    if (!script.empty())
    {
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray jpeg(reinterpret_cast<const char*>(out), int(size));
    std::free(out);
    return jpeg;
}

// The start of a JPEG up to its frame: quantisation table 0 of all ones and the components
// numbered from 1 (the first sampled sampling x sampling, the others 1 x 1), all on table 0.
inline QByteArray JpegFrame(int width, int height, int components, bool progressive, int sampling)
{
    QByteArray jpeg("\xFF\xD8\xFF\xDB", 4);
    AppendWord(jpeg, 67);
    jpeg.append(char(0)).append(QByteArray(64, char(1)));
    jpeg.append(progressive ? "\xFF\xC2" : "\xFF\xC0", 2);
    AppendWord(jpeg, 8 + 3 * components);
    jpeg.append(char(8));
    AppendWord(jpeg, height);
    AppendWord(jpeg, width);
    jpeg.append(char(components));
    for (int c = 0; c < components; ++c)
        jpeg.append(char(c + 1)).append(char(c == 0 ? sampling * 17 : 0x11)).append(char(0));
    return jpeg;
}

// A JPEG of width x height with the given components (the first sampled sampling x sampling,
// the others 1 x 1), baseline or progressive, whose one scan (the DC of every component, or
// the whole of a baseline image) comes `scans` times. Every block codes zero: the few coded
// bytes each scan carries run out, and the decoder fills in the rest with zeros, so the image
// decodes as one flat grey (or colour) whatever its size.
inline QByteArray ForgedJpeg(int width, int height, int components, bool progressive, int scans,
                             int sampling = 1)
{
    QByteArray jpeg = JpegFrame(width, height, components, progressive, sampling);
    // Huffman tables 0 (DC and AC): one code, "0", for the symbol 0 (no difference; end of
    // block).
    for (const char tableClass : {char(0x00), char(0x10)})
    {
        jpeg.append("\xFF\xC4", 2);
        AppendWord(jpeg, 2 + 1 + 16 + 1);
        jpeg.append(tableClass).append(char(1)).append(QByteArray(15, char(0))).append(char(0));
    }
    for (int s = 0; s < scans; ++s)
    {
        jpeg.append("\xFF\xDA", 2);
        AppendWord(jpeg, 6 + 2 * components);
        jpeg.append(char(components));
        for (int c = 0; c < components; ++c)
            jpeg.append(char(c + 1)).append(char(0));
        jpeg.append(char(0)).append(char(progressive ? 0 : 63)).append(char(0));
        jpeg.append(QByteArray(16, char(0)));
    }
    return jpeg.append("\xFF\xD9", 2);
}

// A baseline ForgedJpeg whose one scan names only its first component: the components take
// turns, a scan each, so a decoder holds the whole image's coefficients, as a progressive one
// does.
inline QByteArray ForgedJpegInTurns(int width, int height, int components)
{
    QByteArray jpeg = ForgedJpeg(width, height, components, false, 1);
    const int scan = jpeg.indexOf("\xFF\xDA");
    jpeg[scan + 3] = char(6 + 2);
    jpeg[scan + 4] = char(1);
    return jpeg.remove(scan + 7, 2 * (components - 1));
}

// The JPEG with everything between its start and end markers wrapped in "FF 00" pseudo
// segments, one a marker segment (with its scan's coded data): a reader that takes 0x00 for
// a marker and skips its "length" sees none of the JPEG's own segments, while a decoder
// discards the four bytes as garbage and reads on. The JPEG's coded data holds no 0xFF (as
// ForgedJpeg's does not).
inline QByteArray HiddenInPseudoSegments(const QByteArray& jpeg)
{
    QByteArray hidden = jpeg.left(2);
    int start = 2;
    const int end = jpeg.size() - 2;
    while (start < end)
    {
        int next = start + 2;
        while (next < end && !(uchar(jpeg[next]) == 0xFF && jpeg[next + 1] != 0))
            ++next;
        const QByteArray segment = jpeg.mid(start, next - start);
        hidden.append("\xFF\x00", 2);
        AppendWord(hidden, segment.size() + 2);
        hidden.append(segment);
        start = next;
    }
    return hidden.append(jpeg.right(2));
}

// Bits written most significant first into JPEG coded data, a 0xFF followed by a stuffed
// zero; the last byte is padded with ones.
class JpegBits
{
public:
    void Put(quint32 value, int count)
    {
        for (int bit = count - 1; bit >= 0; --bit)
        {
            m_byte = (m_byte << 1) | ((value >> bit) & 1u);
            if (++m_filled == 8)
                Flush();
        }
    }
    QByteArray Take()
    {
        if (m_filled > 0)
            Put(0xFF, 8 - m_filled);
        return std::exchange(m_bytes, {});
    }

private:
    void Flush()
    {
        m_bytes.append(char(m_byte));
        if (m_byte == 0xFF)
            m_bytes.append(char(0));
        m_byte = 0;
        m_filled = 0;
    }
    QByteArray m_bytes;
    quint32 m_byte = 0;
    int m_filled = 0;
};

// The start of a grey progressive JPEG of side x side: quantisation table, frame and the two
// Huffman tables 0, each one code, "0", for its symbol (a DC difference of zero; the AC
// table's symbol is given).
inline QByteArray GreyProgressiveHeader(int side, int acSymbol)
{
    QByteArray jpeg("\xFF\xD8\xFF\xDB", 4);
    AppendWord(jpeg, 67);
    jpeg.append(char(0)).append(QByteArray(64, char(1)));
    jpeg.append("\xFF\xC2", 2);
    AppendWord(jpeg, 11);
    jpeg.append(char(8));
    AppendWord(jpeg, side);
    AppendWord(jpeg, side);
    jpeg.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    for (const auto& [tableClass, symbol] : {std::pair{0x00, 0}, std::pair{0x10, acSymbol}})
    {
        jpeg.append("\xFF\xC4", 2);
        AppendWord(jpeg, 2 + 1 + 16 + 1);
        jpeg.append(char(tableClass)).append(char(1)).append(QByteArray(15, char(0)));
        jpeg.append(char(symbol));
    }
    return jpeg;
}

// A scan header of the grey component over the band [first, last] at the bit positions.
inline QByteArray GreyScan(int first, int last, int high, int low)
{
    QByteArray scan("\xFF\xDA", 2);
    AppendWord(scan, 8);
    scan.append(char(1)).append(char(1)).append(char(0));
    return scan.append(char(first)).append(char(last)).append(char(high << 4 | low));
}

// A grey progressive JPEG of side x side whose DC scan carries no data, followed by `scans` AC
// refinement scans of the whole band, each a few end-of-band runs of 32,767 blocks: a
// decoder walks all 63 positions of every block in every scan, for a few bytes a scan.
inline QByteArray RefinementScansJpeg(int side, int scans)
{
    constexpr int kEob14 = 0xE0; // an end-of-band run of 2^14 blocks plus 14 bits
    constexpr quint32 kLongestRun = (1u << 15) - 1;
    QByteArray jpeg = GreyProgressiveHeader(side, kEob14);
    jpeg.append(GreyScan(0, 0, 0, 0));
    const quint32 blocks = quint32((side + 7) / 8) * quint32((side + 7) / 8);
    JpegBits runs;
    for (quint32 covered = 0; covered < blocks; covered += kLongestRun)
    {
        runs.Put(0, 1);
        runs.Put(kLongestRun - (1u << 14), 14);
    }
    const QByteArray data = runs.Take();
    for (int s = 0; s < scans; ++s)
        jpeg.append(GreyScan(1, 63, 1, 0)).append(data);
    return jpeg.append("\xFF\xD9", 2);
}

// The refinement scans of RefinementScansJpeg over 10,000 x 10,000 that the work bound
// admits: the most work it lets through.
constexpr int kAdmittedRefinementScans = 9;

// A grey progressive JPEG of side x side restarted after every block, whose DC scan and
// `scans` AC scans carry nothing but their restart markers: a decoder restarts once a block
// in every scan, two bytes a restart.
inline QByteArray RestartMarkersJpeg(int side, int scans)
{
    QByteArray jpeg = GreyProgressiveHeader(side, 0);
    jpeg.append("\xFF\xDD", 2);
    AppendWord(jpeg, 4);
    AppendWord(jpeg, 1);
    const int blocks = ((side + 7) / 8) * ((side + 7) / 8);
    QByteArray markers;
    markers.reserve(2 * blocks);
    for (int b = 1; b < blocks; ++b)
        markers.append(char(0xFF)).append(char(0xD0 + (b - 1) % 8));
    jpeg.reserve(jpeg.size() + (scans + 1) * (markers.size() + 16));
    jpeg.append(GreyScan(0, 0, 0, 0)).append(markers);
    for (int s = 0; s < scans; ++s)
        jpeg.append(GreyScan(1, 63, 0, 0)).append(markers);
    return jpeg.append("\xFF\xD9", 2);
}

// A JPEG of side x side in the components given (the first sampled sampling x sampling, the
// others 1 x 1), restarted after every MCU, whose scans carry nothing but their restart
// markers and whose Huffman tables hold one code each, of 16 bits: libjpeg decodes every MCU
// from the zero bits it inserts, every coefficient a symbol down its slow path. Baseline: one
// scan of every component; progressive: the DC of every component, then `acScans` scans of
// the whole band, the components taking turns.
inline QByteArray EmptyIntervalsJpeg(int side, int components, bool progressive, int acScans,
                                     int sampling = 1)
{
    QByteArray jpeg = JpegFrame(side, side, components, progressive, sampling);
    // DC: the difference 0; AC: a coefficient of one bit, so no block ever ends early.
    for (const auto& [tableClass, symbol] : {std::pair{0x00, 0x00}, std::pair{0x10, 0x01}})
    {
        jpeg.append("\xFF\xC4", 2);
        AppendWord(jpeg, 2 + 1 + 16 + 1);
        jpeg.append(char(tableClass)).append(QByteArray(15, char(0))).append(char(1));
        jpeg.append(char(symbol));
    }
    jpeg.append("\xFF\xDD", 2);
    AppendWord(jpeg, 4);
    AppendWord(jpeg, 1);
    const auto blocks = [side](int pixelsPerBlock)
    {
        const int across = (side + pixelsPerBlock - 1) / pixelsPerBlock;
        return across * across;
    };
    const auto scan = [&jpeg](const QList<int>& names, int first, int last, int mcus)
    {
        jpeg.append("\xFF\xDA", 2);
        AppendWord(jpeg, 6 + 2 * int(names.size()));
        jpeg.append(char(names.size()));
        for (const int name : names)
            jpeg.append(char(name)).append(char(0));
        jpeg.append(char(first)).append(char(last)).append(char(0));
        for (int m = 1; m < mcus; ++m)
            jpeg.append(char(0xFF)).append(char(0xD0 + (m - 1) % 8));
    };
    QList<int> all;
    for (int c = 1; c <= components; ++c)
        all.append(c);
    // An interleaved MCU covers 8 x 8 pixels of the image times the first's sampling; a single
    // component's MCU is one of its blocks.
    const int interleaved = components == 1 ? blocks(8) : blocks(8 * sampling);
    scan(all, 0, progressive ? 0 : 63, interleaved);
    for (int s = 0; progressive && s < acScans; ++s)
    {
        const int c = s % components;
        scan({c + 1}, 1, 63, c == 0 ? blocks(8) : blocks(8 * sampling));
    }
    return jpeg.append("\xFF\xD9", 2);
}

inline QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    for (int i = 3; i >= 0; --i)
        chunk.append(char((length >> (8 * i)) & 0xFF));
    const QByteArray body = QByteArray(type, 4) + data;
    const quint32 crc = quint32(crc32(
        crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    chunk.append(body);
    for (int i = 3; i >= 0; --i)
        chunk.append(char((crc >> (8 * i)) & 0xFF));
    return chunk;
}

// A zlib stream of the bytes.
inline QByteArray Deflated(const QByteArray& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()), 9);
    out.resize(int(size));
    return out;
}

// The PNG with count zTXt chunks after its header, each inflating to inflatedBytes of one
// letter (about a thousandth of that on disk).
inline QByteArray WithTextChunks(const QByteArray& png, int count, int inflatedBytes)
{
    const QByteArray text =
        QByteArray("Comment", 8) + char(0) + Deflated(QByteArray(inflatedBytes, 'a'));
    const QByteArray chunk = PngChunk("zTXt", text);
    constexpr int kHeaderEnd = 8 + 25; // signature, then the header chunk
    QByteArray flooded = png.left(kHeaderEnd);
    flooded.reserve(png.size() + count * chunk.size());
    for (int i = 0; i < count; ++i)
        flooded.append(chunk);
    return flooded.append(png.mid(kHeaderEnd));
}

// A grey PNG of side x side whose image stream carries tailMiB MiB of zeros after its rows
// (about a kilobyte a MiB on disk): the rows, then one block of a MiB of zeros coded
// on its own and repeated, a stream that never ends before the end chunk.
inline QByteArray PngWithInflatingTail(int side, int tailMiB)
{
    QByteArray header;
    for (const quint32 value : {quint32(side), quint32(side)})
        for (int i = 3; i >= 0; --i)
            header.append(char((value >> (8 * i)) & 0xFF));
    header.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0));

    z_stream stream{};
    deflateInit(&stream, 9);
    // Flushed fully: what follows refers to nothing before it, so it can be repeated.
    const auto flushed = [&stream](QByteArray in)
    {
        QByteArray out(int(deflateBound(&stream, uLong(in.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = uInt(in.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FULL_FLUSH);
        out.resize(out.size() - int(stream.avail_out));
        return out;
    };
    const QByteArray rows = flushed(QByteArray(side * (side + 1), '\0'));
    const QByteArray zeros = flushed(QByteArray(1024 * 1024, '\0'));
    deflateEnd(&stream);

    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png.append(PngChunk("IHDR", header)).append(PngChunk("IDAT", rows));
    // IDAT chunks of about a MiB each.
    const int perChunk = std::max(1, 1024 * 1024 / zeros.size());
    for (int done = 0; done < tailMiB; done += perChunk)
    {
        const int blocks = std::min(perChunk, tailMiB - done);
        png.append(PngChunk("IDAT", zeros.repeated(blocks)));
    }
    return png.append(PngChunk("IEND", {}));
}

// Bits of a deflate stream, packed from the least significant bit of each byte on.
class DeflateBits
{
public:
    // A value of count bits, its least significant bit first.
    void Put(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            PutBit((value >> i) & 1);
    }
    // A Huffman code of length bits, its most significant bit first.
    void PutCode(quint32 code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            PutBit((code >> i) & 1);
    }
    void AlignToByte() { m_used = 8; }
    QByteArray& Bytes() { return m_bytes; }

private:
    void PutBit(quint32 bit)
    {
        if (m_used == 8)
        {
            m_bytes.append('\0');
            m_used = 0;
        }
        if (bit != 0)
            m_bytes[m_bytes.size() - 1] = char(m_bytes.at(m_bytes.size() - 1) | (1 << m_used));
        ++m_used;
    }

    QByteArray m_bytes;
    int m_used = 8;
};

// One deflate block that codes nothing with Huffman tables of its own.
inline void PutEmptyDynamicBlock(DeflateBits& bits)
{
    // The code-length code holds three symbols: 18 (a run of zero lengths) coded "0", 0 coded
    // "10" and 1 coded "11". Its lengths come in the order deflate stores them, up to symbol 1.
    constexpr int kOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    const auto length = [](int symbol) { return symbol == 18 ? 1 : symbol <= 1 ? 2 : 0; };
    bits.Put(0, 1); // not the last block
    bits.Put(2, 2); // dynamic Huffman tables
    bits.Put(0, 5); // 257 literal/length codes
    bits.Put(0, 5); // 1 distance code
    bits.Put(int(std::size(kOrder)) - 4, 4);
    for (const int symbol : kOrder)
        bits.Put(quint32(length(symbol)), 3);
    // Literals 0 to 255 unused (138 + 118 zeros), end of block of length 1, no distance.
    bits.PutCode(0, 1);
    bits.Put(138 - 11, 7);
    bits.PutCode(0, 1);
    bits.Put(118 - 11, 7);
    bits.PutCode(3, 2);
    bits.PutCode(2, 2);
    bits.PutCode(0, 1); // the block's only symbol: its end
}

// A grey PNG of side x side whose image stream (zlib, a 32 KiB window) opens with `blocks`
// empty deflate blocks, each with Huffman tables of its own (under 12 bytes that inflate to
// nothing, while building the tables takes the inflater about a microsecond), and then holds
// the rows in one stored block; its IDAT chunks are 32 KiB each, well below what libpng admits
// for them.
inline QByteArray PngOfEmptyDeflateBlocks(int side, int blocks)
{
    // Eight blocks end on a byte boundary, whatever one block's length in bits: their bytes
    // are repeated, the rest written bit by bit.
    DeflateBits eight;
    for (int b = 0; b < 8; ++b)
        PutEmptyDynamicBlock(eight);
    DeflateBits bits;
    for (int b = 0; b < blocks % 8; ++b)
        PutEmptyDynamicBlock(bits);
    const QByteArray rows(side * (side + 1), '\0');
    bits.Put(1, 1); // the last block, stored
    bits.Put(0, 2);
    bits.AlignToByte();
    QByteArray stream =
        QByteArray("\x78\x01", 2) + eight.Bytes().repeated(blocks / 8) + bits.Bytes();
    for (const quint32 value : {quint32(rows.size()), quint32(~rows.size() & 0xFFFF)})
        stream.append(char(value & 0xFF)).append(char(value >> 8));
    stream.append(rows);
    const quint32 check = quint32(adler32(
        adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.data()), uInt(rows.size())));
    for (int i = 3; i >= 0; --i)
        stream.append(char((check >> (8 * i)) & 0xFF));

    QByteArray header;
    for (const quint32 value : {quint32(side), quint32(side)})
        for (int i = 3; i >= 0; --i)
            header.append(char((value >> (8 * i)) & 0xFF));
    header.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png.append(PngChunk("IHDR", header));
    constexpr int kChunk = 32 * 1024;
    for (int at = 0; at < stream.size(); at += kChunk)
        png.append(PngChunk("IDAT", stream.mid(at, kChunk)));
    return png.append(PngChunk("IEND", {}));
}

using test_common::DebugLines;
using test_common::ResetPeakRss;
using test_common::StatusKiB;
} // namespace test_framework
