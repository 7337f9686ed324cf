#pragma once
// DICOM files small on disk whose reading could cost far more than their bytes: frames of one
// fragment each, one frame over many fragments, many small uncompressed frames, many empty
// items, frames behind many elements, codec streams that claim more than their frame. Written
// byte by byte in explicit VR little endian.

#include "DeflatedDataSet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dicom_costly
{
using namespace dicom_deflated;

constexpr const char* kRleLossless = "1.2.840.10008.1.2.5";
constexpr const char* kJpegLosslessSv1 = "1.2.840.10008.1.2.4.70";
constexpr const char* kJpegBaseline = "1.2.840.10008.1.2.4.50";
constexpr const char* kJpegExtended = "1.2.840.10008.1.2.4.51";
constexpr const char* kJpegProgressive = "1.2.840.10008.1.2.4.55";
constexpr const char* kJpegLsLossless = "1.2.840.10008.1.2.4.80";

// The attributes of an unsigned grey image of frames of columns x rows samples.
inline std::string ImageAttributes(int columns, int rows, int bits, int frames)
{
    return Element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2") +
           Element(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.2.1143.77.1") +
           Element(0x0010, 0x0010, "PN", "Doe^Jane") + Element(0x0018, 0x0050, "DS", "1") +
           Element(0x0020, 0x0032, "DS", "0\\0\\0") +
           Element(0x0028, 0x0002, "US", LittleEndian(1, 2)) +
           Element(0x0028, 0x0004, "CS", "MONOCHROME2") +
           Element(0x0028, 0x0008, "IS", std::to_string(frames)) +
           Element(0x0028, 0x0010, "US", LittleEndian(static_cast<uint32_t>(rows), 2)) +
           Element(0x0028, 0x0011, "US", LittleEndian(static_cast<uint32_t>(columns), 2)) +
           Element(0x0028, 0x0030, "DS", "1") +
           Element(0x0028, 0x0100, "US", LittleEndian(static_cast<uint32_t>(bits), 2)) +
           Element(0x0028, 0x0101, "US", LittleEndian(static_cast<uint32_t>(bits), 2)) +
           Element(0x0028, 0x0102, "US", LittleEndian(static_cast<uint32_t>(bits - 1), 2)) +
           Element(0x0028, 0x0103, "US", LittleEndian(0, 2));
}

// One fragment (an item of encapsulated pixel data) holding the bytes.
inline std::string Fragment(const std::string& bytes)
{
    return LittleEndian(0xFFFE, 2) + LittleEndian(0xE000, 2) +
           LittleEndian(static_cast<uint32_t>(bytes.size()), 4) + bytes;
}

// Encapsulated pixel data: an empty offset table, then the fragments as given, each whole.
inline std::string PixelSequence(const std::string& fragments)
{
    return LittleEndian(0x7FE0, 2) + LittleEndian(0x0010, 2) + "OB" + std::string(2, '\0') +
           LittleEndian(kUndefinedLength, 4) + Fragment(std::string()) + fragments +
           LittleEndian(0xFFFE, 2) + LittleEndian(0xE0DD, 2) + LittleEndian(0, 4);
}

// frames RLE frames of 2 x 1 8-bit samples, each one fragment: a header of one segment, then
// the segment, a literal run of the two samples 7 and 9 (68 bytes with its pad).
inline std::string RleFrames(int frames)
{
    std::string frame = LittleEndian(1, 4) + LittleEndian(64, 4) + std::string(56, '\0');
    frame += std::string("\x01\x07\x09\x00", 4);
    std::string fragments;
    fragments.reserve(static_cast<size_t>(frames) * (frame.size() + 8));
    const std::string fragment = Fragment(frame);
    for (int i = 0; i < frames; ++i)
        fragments += fragment;
    return FileOf(ImageAttributes(2, 1, 8, frames) + PixelSequence(fragments), kRleLossless);
}

inline std::string BigEndianWord(int word)
{
    return {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
}

// A lossless JPEG frame (ITU T.81 process 14, first-order prediction) of 2 x 1 samples of
// `bits` bits, both 2^(bits - 1) (the prediction of the first sample, then no difference): its
// header, which ends with a fill byte (FF, which may stand before any marker), and its scan.
inline std::string LosslessJpegHeader(int bits = 16)
{
    std::string header("\xFF\xD8\xFF\xC3", 4);
    header += BigEndianWord(11) + static_cast<char>(bits) + BigEndianWord(1) + BigEndianWord(2) +
              std::string("\x01\x01\x11\x00", 4);
    // Huffman table 0: one code, "0", for a difference of zero.
    header += std::string("\xFF\xC4", 2) + BigEndianWord(2 + 1 + 16 + 1) + std::string(1, '\0') +
              '\1' + std::string(15, '\0') + std::string(1, '\0');
    return header + '\xFF';
}

inline std::string LosslessJpegScan()
{
    std::string scan("\xFF\xDA", 2);
    return scan + BigEndianWord(8) + std::string("\x01\x01\x00\x01\x00\x00", 6) +
           std::string("\x3F\xFF\xD9\x00", 4);
}

// The frame above spread over fills + 2 fragments: its header, then fills fragments of fill
// bytes, then its scan.
inline std::string JpegOverFillFragments(int fills)
{
    const std::string header = LosslessJpegHeader(), scan = LosslessJpegScan();
    std::string fragments = Fragment(header);
    fragments.reserve(static_cast<size_t>(fills) * 10 + 100);
    const std::string fill = Fragment(std::string(2, '\xFF'));
    for (int i = 0; i < fills; ++i)
        fragments += fill;
    fragments += Fragment(scan);
    return FileOf(ImageAttributes(2, 1, 16, 1) + PixelSequence(fragments), kJpegLosslessSv1);
}

// frames uncompressed frames of 2 x 1 8-bit samples, 7 and 9 each.
inline std::string NativeFrames(int frames)
{
    std::string samples;
    samples.reserve(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        samples += "\x07\x09";
    return FileOf(ImageAttributes(2, 1, 8, frames) + Element(0x7FE0, 0x0010, "OB", samples),
                  kExplicitLittleEndian);
}

// A file of frames frames of 2 x 1 samples behind a sequence of count empty items, deflated
// (eight bytes an item, which deflate about a thousand times) or not.
inline std::string EmptyItems(int count, bool deflated = true, int frames = 1)
{
    std::string items = LittleEndian(0x0008, 2) + LittleEndian(0x1115, 2) + "SQ" +
                        std::string(2, '\0') + LittleEndian(kUndefinedLength, 4);
    const std::string item = LittleEndian(0xFFFE, 2) + LittleEndian(0xE000, 2) + LittleEndian(0, 4);
    items.reserve(static_cast<size_t>(count) * item.size() + 16);
    for (int i = 0; i < count; ++i)
        items += item;
    items += LittleEndian(0xFFFE, 2) + LittleEndian(0xE0DD, 2) + LittleEndian(0, 4);
    const std::string attributes = ImageAttributes(2, 1, 8, frames);
    // The sequence's tag (0008,1115) falls between the attributes' (0008,0018) and (0010,0010).
    const size_t at = attributes.find(std::string("\x10\x00\x10\x00", 4));
    std::string samples;
    for (int i = 0; i < frames; ++i)
        samples += "\x07\x09";
    const std::string dataSet = attributes.substr(0, at) + items + attributes.substr(at) +
                                Element(0x7FE0, 0x0010, "OB", samples);
    return deflated ? DeflatedFile(dataSet) : FileOf(dataSet, kExplicitLittleEndian);
}

// frames lossless JPEG frames as above, one fragment each, behind `elements` empty elements
// (group 0026, before the pixel attributes' group 0028, in tag order): the codecs look up the
// pixel attributes for every frame, and in the data set each lookup walks its elements.
inline std::string JpegFramesBehindElements(int frames, int elements, int bits = 16)
{
    std::string run;
    for (int e = 1; e <= elements; ++e)
        run += Element(0x0026, static_cast<uint16_t>(e), "LO", std::string());
    const std::string attributes = ImageAttributes(2, 1, bits, frames);
    const size_t at = attributes.find(std::string("\x28\x00\x02\x00", 4));
    const std::string fragment = Fragment(LosslessJpegHeader(bits) + LosslessJpegScan());
    std::string fragments;
    fragments.reserve(static_cast<size_t>(frames) * fragment.size());
    for (int i = 0; i < frames; ++i)
        fragments += fragment;
    return FileOf(attributes.substr(0, at) + run + attributes.substr(at) + PixelSequence(fragments),
                  kJpegLosslessSv1);
}

// A JPEG stream whose frame header (marker FF `marker`: C0 baseline, C1 extended, C2
// progressive, C3 lossless, F7 JPEG-LS) claims columns x rows samples of `components`
// components of `precision` bits, with no coded data: libjpeg decodes the size its header
// claims, from the zero bits it supplies where the data ends, and a progressive or multi-scan
// frame takes a coefficient buffer of its whole size first. A progressive frame has `scans`
// scans: the DC scan of every component (at most four), then AC refinements of one component
// after another; any other, one scan a component.
inline std::string ClaimingJpeg(uint8_t marker, int precision, int columns, int rows,
                                int components, int scans = 1)
{
    std::string jpeg("\xFF\xD8", 2);
    const bool jpegLs = marker == 0xF7;
    if (!jpegLs) // a quantisation table of ones
        jpeg += std::string("\xFF\xDB", 2) + BigEndianWord(67) + std::string(1, '\0') +
                std::string(64, '\1');
    jpeg += std::string{'\xFF', static_cast<char>(marker)} + BigEndianWord(8 + 3 * components) +
            static_cast<char>(precision) + BigEndianWord(rows) + BigEndianWord(columns) +
            static_cast<char>(components);
    for (int c = 1; c <= components; ++c)
        jpeg += std::string{static_cast<char>(c), '\x11', '\0'};
    // Huffman tables 0, DC and AC: one code, "0", for a difference of zero and the end of a
    // band.
    if (!jpegLs)
        for (const char tableClass : {'\x00', '\x10'})
            jpeg += std::string("\xFF\xC4", 2) + BigEndianWord(20) + tableClass + '\x01' +
                    std::string(15, '\0') + std::string(1, '\0');
    // A scan of the components, with its spectral selection (or predictor, or NEAR and ILV) and
    // successive approximation.
    const auto scan = [&jpeg](const std::vector<int>& ids, int start, int end, int approximation)
    {
        jpeg += std::string("\xFF\xDA", 2) + BigEndianWord(6 + 2 * static_cast<int>(ids.size())) +
                static_cast<char>(ids.size());
        for (const int id : ids)
            jpeg += std::string{static_cast<char>(id), '\0'};
        jpeg += std::string{static_cast<char>(start), static_cast<char>(end),
                            static_cast<char>(approximation)};
    };
    if (marker == 0xC2)
    {
        std::vector<int> all;
        for (int c = 1; c <= components && c <= 4; ++c)
            all.push_back(c);
        scan(all, 0, 0, 0);
        for (int s = 1; s < scans; ++s)
            scan({1 + (s - 1) % components}, 1, 63, 0x10);
    }
    else
        for (int c = 1; c <= components; ++c)
            scan({c}, marker == 0xC3 ? 1 : 0, marker == 0xC3 || jpegLs ? 0 : 63, 0);
    jpeg += std::string("\xFF\xD9", 2);
    if (jpeg.size() % 2 != 0)
        jpeg += '\0';
    return jpeg;
}

// A slice of columns x rows grey samples of `bits` bits whose one frame is the stream, in the
// transfer syntax.
inline std::string FrameOfStream(int columns, int rows, int bits, const std::string& stream,
                                 const char* syntax)
{
    return FileOf(ImageAttributes(columns, rows, bits, 1) + PixelSequence(Fragment(stream)),
                  syntax);
}
} // namespace dicom_costly
