#pragma once
// DICOM slices written by DCMTK's own tools for the loader's tests: dump2dcm from a dump of the
// attributes and the raw stored values, then compressed or changed in place.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dicom_slices
{
// The fixed Hounsfield window, written out from its definition.
inline uint8_t Window(double stored, double slope, double intercept)
{
    const double v =
        std::trunc(stored * (slope * 255.0 / 4831.0) + (intercept + 1000.0) * 255.0 / 4831.0 + 0.5);
    return v < 1 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v);
}

// One slice written by DCMTK's dump2dcm; empty texts leave their attribute out.
struct Slice
{
    int columns = 6, rows = 4, frames = 1;
    int bits = 16, representation = 1, samples = 1;
    std::string position = "0\\0\\0";
    std::string spacing = "0.5";
    std::string thickness = "1.25";
    std::string intercept = "-1024", slope = "1";
    std::string name = "Doe^Jane";
    std::string sopClass; // SOP Class UID; empty writes CT Image Storage
    std::string charset;
    std::string framesText;      // Number of Frames as written; empty writes none
    std::vector<int32_t> values; // columns x rows x frames stored values, row after row
    bool pixelData = true;       // false writes no Pixel Data, whatever the values
    // Encapsulated pixel data instead of the values: the transfer syntax's UID and the
    // fragments after an empty offset table, written as they are.
    std::string transferSyntax;
    std::vector<std::string> fragments;
    // Functional groups as dump2dcm lines (FunctionalGroup writes one): the shared item's, and
    // each frame's item's in file order; empty writes no sequence.
    std::string sharedGroups;
    std::vector<std::string> frameGroups;
};

// A sequence of the items, each given as dump2dcm lines.
inline std::string DumpSequence(const std::string& tag, const std::vector<std::string>& items)
{
    std::string out = tag + " SQ (Sequence with undefined length)\n";
    for (const std::string& item : items)
        out += "(fffe,e000) na (Item with undefined length)\n" + item +
               "(fffe,e00d) na (ItemDelimitationItem)\n";
    return out + "(fffe,e0dd) na (SequenceDelimitationItem)\n";
}

// One functional group: its sequence (tag as "(0028,9110)") of one item holding the lines.
inline std::string FunctionalGroup(const std::string& tag, const std::string& lines)
{
    return DumpSequence(tag, {lines});
}

inline void WriteSlice(const std::string& path, const Slice& s)
{
    static int s_uid = 0;
    const std::string raw = path + ".raw", dump = path + ".txt";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int32_t v : s.values)
            out.write(reinterpret_cast<const char*>(&v), s.bits / 8);
    }
    std::ofstream out(dump);
    if (!s.transferSyntax.empty())
        out << "# Dicom-Meta-Information-Header\n(0002,0010) UI [" << s.transferSyntax
            << "]\n# Dicom-Data-Set\n";
    out << "(0008,0016) UI " << (s.sopClass.empty() ? "=CTImageStorage" : "[" + s.sopClass + "]")
        << "\n(0008,0018) UI [1.2.826.0.1.3680043.2.1143.77." << ++s_uid << "]\n";
    if (!s.charset.empty())
        out << "(0008,0005) CS [" << s.charset << "]\n";
    out << "(0010,0010) PN [" << s.name << "]\n(0010,0030) DA [19800101]\n(0010,0040) CS [F]\n";
    if (!s.thickness.empty())
        out << "(0018,0050) DS [" << s.thickness << "]\n";
    if (!s.position.empty())
        out << "(0020,0032) DS [" << s.position << "]\n";
    out << "(0028,0002) US " << s.samples << "\n(0028,0004) CS ["
        << (s.samples == 3 ? "RGB" : "MONOCHROME2") << "]\n";
    if (s.samples == 3)
        out << "(0028,0006) US 0\n";
    if (!s.framesText.empty())
        out << "(0028,0008) IS [" << s.framesText << "]\n";
    out << "(0028,0010) US " << s.rows << "\n(0028,0011) US " << s.columns << "\n";
    if (!s.spacing.empty())
        out << "(0028,0030) DS [" << s.spacing << "]\n";
    out << "(0028,0100) US " << s.bits << "\n(0028,0101) US " << s.bits << "\n(0028,0102) US "
        << s.bits - 1 << "\n(0028,0103) US " << s.representation << "\n";
    if (!s.intercept.empty())
        out << "(0028,1052) DS [" << s.intercept << "]\n(0028,1053) DS [" << s.slope << "]\n";
    if (!s.sharedGroups.empty())
        out << DumpSequence("(5200,9229)", {s.sharedGroups});
    if (!s.frameGroups.empty())
        out << DumpSequence("(5200,9230)", s.frameGroups);
    std::vector<std::string> fragmentFiles;
    if (!s.fragments.empty())
    {
        out << "(7fe0,0010) OB (PixelSequence #=" << s.fragments.size() + 1
            << ")\n(fffe,e000) pi (no value available)\n";
        for (const std::string& fragment : s.fragments)
        {
            fragmentFiles.push_back(path + ".fragment" + std::to_string(fragmentFiles.size()));
            std::ofstream(fragmentFiles.back(), std::ios::binary) << fragment;
            out << "(fffe,e000) pi =" << fragmentFiles.back() << "\n";
        }
        out << "(fffe,e0dd) na (SequenceDelimitationItem)\n";
    }
    else if (s.pixelData)
        out << "(7fe0,0010) " << (s.bits == 8 ? "OB" : "OW") << " =" << raw << "\n";
    out.close();
    // Encapsulated data keeps the syntax of the dump's header.
    const std::string command = std::string("/usr/bin/dump2dcm -q ") +
                                (s.fragments.empty() ? "+te '" : "'") + dump + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(raw);
    std::filesystem::remove(dump);
    for (const std::string& file : fragmentFiles)
        std::filesystem::remove(file);
}

// Converts a file in place with one of DCMTK's converters (compressors, or dcmconv with its
// options, such as "dcmconv +td" for deflated).
inline void Compress(const std::string& tool, const std::string& path)
{
    const std::string command = "/usr/bin/" + tool + " '" + path + "' '" + path + ".tmp'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::rename(path + ".tmp", path);
}

inline std::vector<int32_t> Ramp(int count, int start, int step)
{
    std::vector<int32_t> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = start + (i * step) % 5200;
    return values;
}

// Transfer syntax UIDs of encapsulated pixel data.
constexpr const char* kRleLossless = "1.2.840.10008.1.2.5";
constexpr const char* kJpegLosslessSv1 = "1.2.840.10008.1.2.4.70";
constexpr const char* kJpeg2000Lossless = "1.2.840.10008.1.2.4.90";
constexpr const char* kJpegProgressive = "1.2.840.10008.1.2.4.55";

// One RLE frame as DICOM part 5, annex G lays it out: a header of 16 little-endian words (the
// segment count, then each segment's offset from the frame's start), then the segments.
inline std::string RleFrame(const std::vector<std::string>& segments)
{
    std::string header, body;
    const auto word = [&header](uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            header += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    word(static_cast<uint32_t>(segments.size()));
    for (const std::string& segment : segments)
    {
        word(static_cast<uint32_t>(64 + body.size()));
        body += segment;
    }
    header.resize(64, '\0');
    std::string frame = header + body;
    if (frame.size() % 2 != 0)
        frame += '\0';
    return frame;
}

// A progressive JPEG (ITU T.81, annex G) of columns x rows 8-bit grey samples, all of one
// value: a DC scan, then scans - 1 refinements of the AC band that end every block's band at
// once. Huffman tables of one code, "0": the DC difference 0, the end of a band.
inline std::string ProgressiveJpeg(int columns, int rows, int scans)
{
    const auto word = [](int value) {
        return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    };
    std::string jpeg("\xFF\xD8\xFF\xDB", 4);
    jpeg += word(67) + std::string(1, '\0') + std::string(64, '\1');
    jpeg += std::string("\xFF\xC2", 2) + word(11) + '\x08' + word(rows) + word(columns) +
            std::string("\x01\x01\x11\x00", 4);
    for (const char tableClass : {'\x00', '\x10'})
        jpeg += std::string("\xFF\xC4", 2) + word(20) + tableClass + '\x01' +
                std::string(15, '\0') + std::string(1, '\0');
    const int blocks = ((columns + 7) / 8) * ((rows + 7) / 8);
    const std::string data((blocks + 7) / 8, '\0');
    jpeg +=
        std::string("\xFF\xDA", 2) + word(8) + std::string("\x01\x01\x00\x00\x00\x00", 6) + data;
    for (int s = 1; s < scans; ++s)
        jpeg += std::string("\xFF\xDA", 2) + word(8) + std::string("\x01\x01\x00\x01\x3F\x10", 6) +
                data;
    jpeg += std::string("\xFF\xD9", 2);
    if (jpeg.size() % 2 != 0)
        jpeg += '\0';
    return jpeg;
}

// Sets (or adds) one attribute of a file in place with DCMTK's dcmodify, e.g. "(0028,0008)=16384".
inline void Modify(const std::string& path, const std::string& assignment)
{
    const std::string command = "/usr/bin/dcmodify -q -nb -i '" + assignment + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}
} // namespace dicom_slices
