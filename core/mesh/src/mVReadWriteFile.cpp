/*
 * Reads triangle meshes from STL and PLY and writes binary STL. An STL given by path is taken as
 * binary when its size agrees with its triangle count and is parsed as text otherwise, while the
 * stream overload accepts binary only. STL triangles come as loose corners, which go through
 * PointWelder or mVMesh::CreateFromPolygonSoup, whereas PLY faces already refer to vertices by
 * index. The mesh readers report a refusal and return null; the text parsers only return false and
 * leave the report to them.
 */
#include "core/mesh/mVReadWriteFile.h"

#include "core/mesh/mVMesh.h"
#include "core/mesh/src/MeshFileIO.h"
#include "core/mesh/src/PointWelder.h"
#include "core/mesh/src/TextLines.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <map>
#include <string>

namespace
{
// A binary STL starts with 80 free bytes and a 4-byte triangle count, 84 in all. Each record has
// 12 floats, the normal and three corners, plus 2 attribute bytes: 48 + 2 = 50.
constexpr uint64_t kStlHeader = 84;
constexpr uint64_t kStlRecord = 50;

uint32_t ReadU32(const char* bytes)
{
    // Copied rather than read through a cast pointer, because the bytes need not be aligned for a
    // uint32_t.
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Appends the three corners of each record (float32 to double).
void AppendStlCorners(const char* records, size_t count, std::vector<mVPoint>& corners)
{
    for (size_t r = 0; r < count; ++r)
    {
        float v[9];
        // The 12 bytes skipped are the record's normal. The corners of record 2 therefore start at
        // 2 * 50 + 12 = 112.
        std::memcpy(v, records + r * kStlRecord + 12, sizeof v);
        for (int k = 0; k < 3; ++k)
            corners.emplace_back(v[3 * k], v[3 * k + 1], v[3 * k + 2]);
    }
}

bool IsBinaryStlSize(uint64_t size, uint32_t count)
{
    // Computed in 64 bits, so that a large count cannot wrap round to a matching size. For 12
    // triangles the size must be exactly 84 + 600 = 684 bytes.
    return size == kStlHeader + kStlRecord * static_cast<uint64_t>(count);
}

// Reads count records from the stream's position and appends their corners; false when the
// stream ends first. Blocks of records keep the buffer small and cache-resident.
bool ReadStlRecords(std::istream& in, uint32_t count, std::vector<mVPoint>& corners)
{
    constexpr uint32_t kBlock = 16384;
    std::vector<char> block;
    for (uint32_t done = 0; done < count;)
    {
        // The last block takes what is left: 40000 records are read as 16384, 16384 and 7232.
        const uint32_t n = std::min(count - done, kBlock);
        block.resize(n * kStlRecord);
        if (!in.read(block.data(), static_cast<std::streamsize>(block.size())))
            return false;
        AppendStlCorners(block.data(), n, corners);
        done += n;
    }
    return true;
}

// No byte but the white space of text lines below the printable range.
bool IsText(std::string_view bytes)
{
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char c)
                        {
                            // Without the cast, bytes from 0x80 up would be negative where char is
                            // signed and would count as control characters, so accented text would
                            // fail.
                            const auto u = static_cast<unsigned char>(c);
                            return u < 0x20 && (u < '\t' || u > '\r');
                        });
}

// Whether the text left after a PLY header can hold the counted lines, each at its shortest
// ("0 0 0 0 0 0" per vertex, "3 0 0 0" per face, the last without a line end); checked
// before anything is reserved.
bool CountsFit(size_t remaining, int64_t vertices, int64_t faces)
{
    // The extra byte stands for the missing last line end. The two divisions come first so that
    // the products cannot overflow. Three vertices and one face need 3 * 12 + 8 = 44, so 43
    // remaining bytes are just enough. Both counts must be non-negative, because they are cast to
    // unsigned.
    const uint64_t room = static_cast<uint64_t>(remaining) + 1;
    const auto v = static_cast<uint64_t>(vertices), f = static_cast<uint64_t>(faces);
    return v <= room / 12 && f <= room / 8 && 12 * v + 8 * f <= room;
}

std::unique_ptr<mVMesh> MeshFromSoup(const std::vector<mVPoint>& corners)
{
    auto mesh = std::make_unique<mVMesh>();
    mesh->CreateFromPolygonSoup(corners);
    return mesh;
}
} // namespace

std::unique_ptr<mVMesh> mVReadWriteFile::ReadSTL(const std::string& path) const
{
    MeshFileIO::FileBytes file;
    if (!MeshFileIO::ReadWholeFile(path, file))
    {
        mVStreamIO::ReportRefusal(path, "STL", -1, "a file that can be read");
        return nullptr;
    }
    const std::string_view bytes = file.View();
    // A file too short for the header gets count 0, which would need exactly 84 bytes, so it fails
    // the size test and goes on to the text parser.
    const uint32_t count = bytes.size() >= kStlHeader ? ReadU32(bytes.data() + 80) : 0;
    // The size decides, not the first word, because the header of a binary file may begin with
    // "solid" as well.
    if (IsBinaryStlSize(bytes.size(), count))
    {
        // The corners are welded straight from the records, without a copy of them.
        std::vector<int32_t> ids;
        std::vector<mVPoint> unique;
        PointWelder::WeldStl(bytes.data() + kStlHeader, count, ids, unique);
        // bytes looks into this buffer and must not be used from here on; ids and unique hold all
        // that BuildMesh needs.
        file.data.reset(); // not needed while the mesh is built
        auto mesh = std::make_unique<mVMesh>();
        PointWelder::BuildMesh(ids, unique, *mesh);
        return mesh;
    }
    std::vector<mVPoint> corners;
    if (ReadStlText(bytes, corners))
        return MeshFromSoup(corners);
    mVStreamIO::ReportRefusal(path, "STL", -1,
                              "a binary STL of 84 + 50 x " + std::to_string(count) +
                                  " bytes (the file has " + std::to_string(bytes.size()) +
                                  ") or an ASCII STL of facets from \"solid\" to \"endsolid\"");
    return nullptr;
}

std::unique_ptr<mVMesh> mVReadWriteFile::ReadSTL(std::istream& stream) const
{
    // The size is found by seeking to the end and back, so a stream that cannot seek is refused
    // here.
    const std::streampos start = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::streampos end = stream.tellg();
    stream.seekg(start);
    if (start == std::streampos(-1) || end == std::streampos(-1) || !stream)
    {
        mVStreamIO::Refuse(stream, "binary STL", "a stream that can tell its size");
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(static_cast<std::streamoff>(end));
    char countBytes[4];
    // Offsets count from the start of the stream, not from its position on entry: the STL has to
    // begin at byte 0 and fill the stream.
    stream.seekg(80);
    if (size < kStlHeader || !stream.read(countBytes, 4))
    {
        mVStreamIO::Refuse(stream, "binary STL",
                           "an 84-byte header, got " + std::to_string(size) + " bytes");
        return nullptr;
    }
    const uint32_t count = ReadU32(countBytes);
    if (!IsBinaryStlSize(size, count))
    {
        mVStreamIO::Refuse(stream, "binary STL",
                           "84 + 50 x " + std::to_string(count) + " bytes, got " +
                               std::to_string(size));
        return nullptr;
    }
    std::vector<mVPoint> corners;
    // Reserved only now that the count agrees with the real size, so a wrong count cannot ask for
    // a huge block of memory.
    corners.reserve(3 * static_cast<size_t>(count));
    // Reading the count left the stream at byte 84, where the first record begins.
    if (!ReadStlRecords(stream, count, corners))
    {
        mVStreamIO::Refuse(stream, "binary STL", std::to_string(count) + " whole triangle records");
        return nullptr;
    }
    return MeshFromSoup(corners);
}

// Walks the text by line position: a facet line, one line skipped, three vertex lines, two lines
// skipped. Only the facet and vertex lines are checked, and the written normal is ignored. Corners
// collect in a local vector and are appended at the end, so the caller's vector is unchanged
// whenever the result is false.
bool mVReadWriteFile::ReadStlText(std::string_view content, std::vector<mVPoint>& corners) const
{
    if (content.empty())
        return false;
    TextLines lines(content);
    std::string_view line;
    if (!lines.Next(line) || !TextLines::StartsWithWord(line, "solid"))
        return false;
    std::vector<mVPoint> read;
    for (;;)
    {
        if (!lines.Next(line))
            return false; // the solid never ends: a cut file
        // Any line that is not a facet ends the loop or the parse. The length 12 is that of "facet
        // normal", so a shorter line cannot contain it.
        if (line.size() < 12 || line.find("facet normal") == std::string_view::npos)
        {
            // A solid whose first facet line is none holds no facets: an empty mesh, unless
            // the bytes are no text at all (a cut binary file whose header says "solid").
            if (read.empty())
                return IsText(content);
            // Only the first solid is read; anything but its end is not an STL.
            if (line.find("endsolid") == std::string_view::npos)
                return false;
            break;
        }
        if (!lines.Next(line))
            return false;
        for (int k = 0; k < 3; ++k)
        {
            double xyz[3];
            if (!lines.Next(line) || !TextLines::ParseWordAndNumbers(line, "vertex", xyz, 3))
                return false;
            read.emplace_back(xyz[0], xyz[1], xyz[2]);
        }
        if (!lines.Next(line) || !lines.Next(line))
            return false;
    }
    corners.insert(corners.end(), read.begin(), read.end());
    return true;
}

std::unique_ptr<mVMesh> mVReadWriteFile::ReadPLY(const std::string& path) const
{
    MeshFileIO::FileBytes file;
    if (!MeshFileIO::ReadWholeFile(path, file))
    {
        mVStreamIO::ReportRefusal(path, "PLY", -1, "a file that can be read");
        return nullptr;
    }
    bool ascii = false;
    {
        TextLines lines(file.View());
        std::string_view line;
        // Looks for a format line that names ascii. substr stops at the end of a short line, which
        // then simply compares unequal.
        while (!ascii && lines.Next(line))
            ascii = line.substr(0, 6) == "format" && line.find("ascii") != std::string_view::npos;
    }
    std::vector<mVPoint> points;
    std::vector<mVColor> colours;
    std::vector<Triangle> faces;
    // Without an ASCII format line the parser is not called and the three vectors stay empty,
    // which gives an empty mesh and not null.
    if (ascii && !ReadPlyText(file.View(), points, colours, faces))
    {
        mVStreamIO::ReportRefusal(path, "ASCII PLY", -1,
                                  "vertex and face counts in the header and as many whole lines");
        return nullptr;
    }

    auto mesh = std::make_unique<mVMesh>();
    // The edge count is that of a closed surface, where each face has three edges and each edge
    // two faces: 12 faces give 12 * 3 / 2 = 18 edges.
    mesh->AllocateMemory(static_cast<int32_t>(points.size()), static_cast<int32_t>(faces.size()),
                         static_cast<int32_t>(faces.size() * 3 / 2));
    std::map<int32_t, mVColor> colourMap;
    // Colours are keyed by point index. The keys rise, so the hint at the end spares a search for
    // each insertion.
    for (size_t i = 0; i < colours.size(); ++i)
        colourMap.emplace_hint(colourMap.end(), static_cast<int32_t>(i), colours[i]);
    mesh->SetVertexColor(colourMap);
    for (const mVPoint& p : points)
        mesh->AddVertex(p);
    for (const Triangle& t : faces)
        mesh->AddFace(t.v, FACE_STYLE_NORMAL);
    mesh->CalculateFaceNormal();
    return mesh;
}

// Takes the two counts from the header, then reads that many vertex lines followed by that many
// face lines. Property lines are not interpreted: a vertex line has to give x, y, z, red, green
// and blue in this order. When it returns false part-way, the vectors may already hold some of the
// data, so the caller must discard them.
bool mVReadWriteFile::ReadPlyText(std::string_view content, std::vector<mVPoint>& points,
                                  std::vector<mVColor>& colours, std::vector<Triangle>& faces) const
{
    TextLines lines(content);
    std::string_view line;
    int64_t vertexCount = 0;
    int64_t faceCount = 0;
    while (lines.Next(line))
    {
        if (line.size() > 6 && line.find("element") != std::string_view::npos)
        {
            const bool isVertex = line.find("vertex") != std::string_view::npos;
            if (!isVertex && line.find("face") == std::string_view::npos)
                continue;
            const std::string_view word = isVertex ? "vertex" : "face";
            // Skips the word and one separator: in "element vertex 8" the word is at 8, so the
            // number starts at 8 + 6 + 1 = 15. A line that ends with the word puts this position
            // past its end, and the test below refuses it before substr could throw.
            const size_t at = line.find(word) + word.size() + 1;
            int64_t count = 0;
            if (at > line.size() || !TextLines::ParseInteger(line.substr(at), count) || count < 0)
                return false;
            (isVertex ? vertexCount : faceCount) = count;
        }
        else if (line.size() > 9 && line.find("end_header") != std::string_view::npos)
        {
            // Without vertices or faces (a point cloud) there is no mesh to read: nothing is.
            if (vertexCount == 0 || faceCount == 0)
                return true;
            if (!CountsFit(lines.Remaining(), vertexCount, faceCount))
                return false;
            points.reserve(static_cast<size_t>(vertexCount));
            colours.reserve(static_cast<size_t>(vertexCount));
            faces.reserve(static_cast<size_t>(faceCount));
            for (int64_t i = 0; i < vertexCount; ++i)
            {
                double v[6];
                if (!lines.Next(line) || !TextLines::ParseNumbers(line, v, 6, 3))
                    return false;
                points.emplace_back(v[0], v[1], v[2]);
                colours.emplace_back(static_cast<int>(v[3]), static_cast<int>(v[4]),
                                     static_cast<int>(v[5]), 255);
            }
            for (int64_t i = 0; i < faceCount; ++i)
            {
                double v[4];
                if (!lines.Next(line) || !TextLines::ParseNumbers(line, v, 4, 0))
                    return false;
                // v[0] is the face's corner count, so the three vertex indices start at v[1].
                Triangle t;
                for (int k = 0; k < 3; ++k)
                    t.v[k] = static_cast<int32_t>(v[k + 1]);
                faces.push_back(t);
            }
            return true;
        }
    }
    return true;
}

// Expects three corners per triangle and refuses any other number before a file is written. The
// normal is a constant that is not derived from the corners; the STL readers above skip that
// field. Coordinates are narrowed to float: for triangle 2, corner 1, the y value of corners[7]
// goes to record[3 + 3 + 1], which is record[7].
bool mVReadWriteFile::WriteSTL(const std::string& path, const std::vector<mVPoint>& corners) const
{
    if (corners.size() % 3 != 0)
        return false;
    return MeshFileIO::WriteBinaryStl(path, corners.size() / 3,
                                      [&](size_t t, float record[12])
                                      {
                                          record[0] = 1.0f;
                                          record[1] = 0.0f;
                                          record[2] = 0.0f;
                                          for (int k = 0; k < 3; ++k)
                                              for (int i = 0; i < 3; ++i)
                                                  record[3 + 3 * k + i] =
                                                      static_cast<float>(corners[3 * t + k][i]);
                                      });
}
