#pragma once
// DICOM files of a data set written byte by byte (explicit VR little endian, plain or deflated;
// some also in implicit VR, big endian or with defined lengths),
// for what DCMTK cannot write itself: elements it would refuse to hold, such as a run of empty
// elements of one tag, and structures deeper or longer than any it writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace dicom_deflated
{
inline std::string LittleEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The data set deflated raw (RFC 1951), as the deflated transfer syntax has it, at the level
// (1, fastest, to 9, smallest; the highest searches long runs of repeats slowly).
inline std::string Deflate(const std::string& data, int level = 9)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Transfer syntax UIDs of the data set.
constexpr const char* kExplicitLittleEndian = "1.2.840.10008.1.2.1";
constexpr const char* kDeflated = "1.2.840.10008.1.2.1.99";

// A whole file: the preamble, "DICM", a meta header that names the transfer syntax, then the
// data set as it is.
inline std::string FileOf(const std::string& dataSet, std::string uid)
{
    if (uid.size() % 2 != 0)
        uid += '\0';
    const std::string syntax = LittleEndian(0x0002, 2) + LittleEndian(0x0010, 2) + "UI" +
                               LittleEndian(static_cast<uint32_t>(uid.size()), 2) + uid;
    const std::string groupLength = LittleEndian(0x0002, 2) + LittleEndian(0x0000, 2) + "UL" +
                                    LittleEndian(4, 2) +
                                    LittleEndian(static_cast<uint32_t>(syntax.size()), 4);
    return std::string(128, '\0') + "DICM" + groupLength + syntax + dataSet;
}

// The data set (explicit VR little endian) deflated, in a file that names the deflated
// explicit little endian transfer syntax.
inline std::string DeflatedFile(const std::string& dataSet, int level = 9)
{
    return FileOf(Deflate(dataSet, level), kDeflated);
}

// One element in explicit VR little endian, its value padded to even length; the VRs of a
// 4-byte length take one.
inline std::string Element(uint16_t group, uint16_t element, const std::string& vr,
                           std::string value)
{
    if (value.size() % 2 != 0)
        value += vr == "UI" || vr == "OB" ? '\0' : ' ';
    const std::string tag = LittleEndian(group, 2) + LittleEndian(element, 2) + vr;
    const auto length = static_cast<uint32_t>(value.size());
    if (vr == "OB" || vr == "OW" || vr == "UN" || vr == "UT")
        return tag + std::string(2, '\0') + LittleEndian(length, 4) + value;
    return tag + LittleEndian(length, 2) + value;
}

constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;

// A sequence of undefined length holding the items, each of undefined length.
inline std::string Sequence(uint16_t group, uint16_t element, const std::vector<std::string>& items)
{
    std::string out = LittleEndian(group, 2) + LittleEndian(element, 2) + "SQ" +
                      std::string(2, '\0') + LittleEndian(kUndefinedLength, 4);
    for (const std::string& item : items)
        out += LittleEndian(0xFFFE, 2) + LittleEndian(0xE000, 2) +
               LittleEndian(kUndefinedLength, 4) + item + LittleEndian(0xFFFE, 2) +
               LittleEndian(0xE00D, 2) + LittleEndian(0, 4);
    return out + LittleEndian(0xFFFE, 2) + LittleEndian(0xE0DD, 2) + LittleEndian(0, 4);
}

// One sequence (Referenced Series, 0008,1115) nested depth deep: each level's one item holds
// the next level's sequence, the deepest holds an empty item.
inline std::string NestedSequences(int depth)
{
    const std::string open = LittleEndian(0x0008, 2) + LittleEndian(0x1115, 2) + "SQ" +
                             std::string(2, '\0') + LittleEndian(kUndefinedLength, 4) +
                             LittleEndian(0xFFFE, 2) + LittleEndian(0xE000, 2) +
                             LittleEndian(kUndefinedLength, 4);
    const std::string close = LittleEndian(0xFFFE, 2) + LittleEndian(0xE00D, 2) +
                              LittleEndian(0, 4) + LittleEndian(0xFFFE, 2) +
                              LittleEndian(0xE0DD, 2) + LittleEndian(0, 4);
    std::string out;
    out.reserve(static_cast<size_t>(depth) * (open.size() + close.size()));
    for (int level = 0; level < depth; ++level)
        out += open;
    for (int level = 0; level < depth; ++level)
        out += close;
    return out;
}

// count empty elements (LO) of group 4000 whose element numbers run down from count to 1:
// DCMTK inserts each into its item's sorted list from the end, walking the whole list.
inline std::string DescendingElements(uint32_t count)
{
    std::string out;
    for (uint32_t i = count; i > 0; --i)
        out += Element(0x4000, static_cast<uint16_t>(i), "LO", std::string());
    return out;
}

// How a data set is written: its byte order, whether each element names its VR, whether
// sequences and items give their lengths (or end with delimiters), and its transfer syntax.
struct Encoding
{
    bool littleEndian = true;
    bool explicitVr = true;
    bool definedLengths = false;
    const char* uid = kExplicitLittleEndian;
};

constexpr Encoding kImplicitVr{true, false, false, "1.2.840.10008.1.2"};
constexpr Encoding kBigEndian{false, true, false, "1.2.840.10008.1.2.2"};
constexpr Encoding kDefinedLengths{true, true, true, kExplicitLittleEndian};
constexpr Encoding kImplicitVrDefinedLengths{true, false, true, "1.2.840.10008.1.2"};

inline std::string Number(uint32_t value, int bytes, const Encoding& encoding)
{
    std::string out = LittleEndian(value, bytes);
    return encoding.littleEndian ? out : std::string(out.rbegin(), out.rend());
}

inline std::string Tag(uint16_t group, uint16_t element, const Encoding& encoding)
{
    return Number(group, 2, encoding) + Number(element, 2, encoding);
}

// One element as the encoding writes it; the value's bytes as they are (padded to even
// length).
inline std::string Element(uint16_t group, uint16_t element, const std::string& vr,
                           std::string value, const Encoding& encoding)
{
    if (value.size() % 2 != 0)
        value += '\0';
    const auto length = static_cast<uint32_t>(value.size());
    const std::string tag = Tag(group, element, encoding);
    if (!encoding.explicitVr)
        return tag + Number(length, 4, encoding) + value;
    if (vr == "OB" || vr == "OW" || vr == "UN" || vr == "UT" || vr == "SQ")
        return tag + vr + std::string(2, '\0') + Number(length, 4, encoding) + value;
    return tag + vr + Number(length, 2, encoding) + value;
}

// NestedSequences in the encoding: with defined lengths each level's sequence and item give
// the length of what they hold, and nothing closes them.
inline std::string NestedSequences(int depth, const Encoding& encoding)
{
    const std::string item = Tag(0xFFFE, 0xE000, encoding);
    const auto sequence = [&encoding](uint32_t length)
    {
        const std::string tag = Tag(0x0008, 0x1115, encoding);
        return (encoding.explicitVr ? tag + "SQ" + std::string(2, '\0') : tag) +
               Number(length, 4, encoding);
    };
    const size_t headers = sequence(0).size() + item.size() + 4;
    std::string out;
    out.reserve(static_cast<size_t>(depth) * (headers + 16));
    if (encoding.definedLengths)
    {
        for (int level = depth; level > 0; --level)
        {
            // What the level's item holds: the levels below it.
            const auto inner = static_cast<uint32_t>((level - 1) * headers);
            out += sequence(inner + static_cast<uint32_t>(item.size()) + 4) + item +
                   Number(inner, 4, encoding);
        }
        return out;
    }
    for (int level = 0; level < depth; ++level)
        out += sequence(kUndefinedLength) + item + Number(kUndefinedLength, 4, encoding);
    const std::string close = Tag(0xFFFE, 0xE00D, encoding) + Number(0, 4, encoding) +
                              Tag(0xFFFE, 0xE0DD, encoding) + Number(0, 4, encoding);
    for (int level = 0; level < depth; ++level)
        out += close;
    return out;
}

// The smallest slice the loader reads whole, in the encoding: 2 x 2 samples of 8 bits.
inline std::string SmallSlice(const Encoding& encoding)
{
    const auto us = [&encoding](uint16_t element, uint32_t value)
    { return Element(0x0028, element, "US", Number(value, 2, encoding), encoding); };
    return us(0x0002, 1) + Element(0x0028, 0x0004, "CS", "MONOCHROME2 ", encoding) + us(0x0010, 2) +
           us(0x0011, 2) + us(0x0100, 8) + us(0x0101, 8) + us(0x0102, 7) + us(0x0103, 0) +
           Element(0x7FE0, 0x0010, "OB", std::string("\x10\x20\x30\x40", 4), encoding);
}

// count empty elements of the tag (0000,0000) without a VR: eight zero bytes each, which
// deflate about a thousand times.
inline std::string EmptyElements(size_t count)
{
    return std::string(count * 8, '\0');
}

// count empty elements (at most 4,096) as DCMTK reads what an element of VR UN and undefined
// length holds, in implicit VR little endian: their tags descend as DCMTK reads them and ascend
// when their bytes are read big endian, as the data set around them is: bytes 00 FF 00 FF,
// 00 FF 01 FE, ..., 01 FE 00 FF, ... are (FF00,FF00), (FF00,FE01), ..., (FE01,FF00), ...
inline std::string ImplicitLittleDescending(uint32_t count)
{
    std::string out;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t high = i >> 8, low = i & 0xFF;
        out += std::string{static_cast<char>(high), static_cast<char>(255 - high),
                           static_cast<char>(low), static_cast<char>(255 - low)} +
               std::string(4, '\0');
    }
    return out;
}

// An element of VR UN and undefined length (in the encoding) holding the items, in implicit VR
// little endian as DCMTK reads them.
inline std::string UnknownVrItems(const std::vector<std::string>& items, const Encoding& encoding)
{
    std::string out = Tag(0x0008, 0x1115, encoding) + "UN" + std::string(2, '\0') +
                      Number(kUndefinedLength, 4, encoding);
    for (const std::string& item : items)
        out += LittleEndian(0xFFFE, 2) + LittleEndian(0xE000, 2) +
               LittleEndian(static_cast<uint32_t>(item.size()), 4) + item;
    return out + LittleEndian(0xFFFE, 2) + LittleEndian(0xE0DD, 2) + LittleEndian(0, 4);
}

} // namespace dicom_deflated
