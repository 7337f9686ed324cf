#pragma once
// DICOM files of a deflated data set written byte by byte, for what DCMTK cannot write itself:
// elements it would refuse to hold, such as a run of empty elements of one tag.

#include <cstddef>
#include <cstdint>
#include <string>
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

// A whole file: the preamble, "DICM", a meta header that names the deflated explicit little
// endian transfer syntax, then the data set (explicit VR little endian) deflated.
inline std::string DeflatedFile(const std::string& dataSet)
{
    const std::string uid = "1.2.840.10008.1.2.1.99"; // 22 characters, even as DICOM wants
    const std::string syntax = LittleEndian(0x0002, 2) + LittleEndian(0x0010, 2) + "UI" +
                               LittleEndian(static_cast<uint32_t>(uid.size()), 2) + uid;
    const std::string groupLength = LittleEndian(0x0002, 2) + LittleEndian(0x0000, 2) + "UL" +
                                    LittleEndian(4, 2) +
                                    LittleEndian(static_cast<uint32_t>(syntax.size()), 4);
    return std::string(128, '\0') + "DICM" + groupLength + syntax + Deflate(dataSet);
}

// count empty elements of the tag (0000,0000) without a VR: eight zero bytes each, which
// deflate about a thousand times.
inline std::string EmptyElements(size_t count)
{
    return std::string(count * 8, '\0');
}
} // namespace dicom_deflated
