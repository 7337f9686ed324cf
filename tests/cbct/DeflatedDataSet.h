#pragma once
// DICOM files of a data set written byte by byte (explicit VR little endian, plain or deflated),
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

// The data set deflated raw (RFC 1951), as the deflated transfer syntax has it.
inline std::string Deflate(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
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
inline std::string DeflatedFile(const std::string& dataSet)
{
    return FileOf(Deflate(dataSet), kDeflated);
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

// count empty elements of the tag (0000,0000) without a VR: eight zero bytes each, which
// deflate about a thousand times.
inline std::string EmptyElements(size_t count)
{
    return std::string(count * 8, '\0');
}
} // namespace dicom_deflated
