/*
 * Runs the STL and PLY readers and the STL writer on good, odd and damaged input. Most cases build
 * the bytes in memory, write them with Spill and hand the path to a reader; some use a stream or
 * the installed assimp models instead. The outcome has two kinds of "nothing": a null pointer
 * means the input was refused, an empty mesh means it was accepted but gave no faces, and the
 * tests keep the two apart. The tables of the parameterised tests edit shared sample texts by
 * exact wording or byte offset, so a change to a sample reaches the rows built on it.
 */
#include "core/mesh/mVReadWriteFile.h"

#include "common/MeshInvariants.h"
#include "common/ScratchDir.h"
#include "core/mesh/mVMesh.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

using test_common::MeshInvariantsHold;

using test_common::TempPath;

namespace
{
// Where the assimp test models are installed. They are optional, so the tests that use this folder
// check that a file exists and skip otherwise.
const std::string kAssimp = "/usr/share/assimp/models/";

// Reads in binary mode so that two files can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the bytes under the given name and returns the path. The stream is a temporary, so it is
// flushed and closed before the return and a reader sees the complete file. An earlier file of the
// same name is overwritten, so cases should not share names.
std::string Spill(const std::string& name, const std::string& bytes)
{
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A binary STL of the given corners, built by hand (not by the writer under test).
std::string BinaryStl(const std::vector<float>& corners)
{
    // The 80-byte header is filled with a letter so that it does not begin with "solid", the word
    // that opens an ASCII file.
    std::string bytes(80, 'h');
    // Nine floats make a triangle, three corners of x, y and z. Numbers left over after the last
    // full nine are not written.
    const uint32_t n = static_cast<uint32_t>(corners.size() / 9);
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    for (uint32_t t = 0; t < n; ++t)
    {
        // The same normal goes into each record whatever the corners are. A record is 12 bytes of
        // normal, 36 of corners and 2 of attribute, 50 in all, so a file of n triangles has 84 +
        // 50n bytes.
        const float normal[3] = {0, 0, 1};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        bytes.append(reinterpret_cast<const char*>(&corners[9 * t]), 36);
        bytes.append(2, '\0');
    }
    return bytes;
}

// A unit square cut along the diagonal from (0, 0, 0) to (1, 1, 0). The last vertex spells (0, 1,
// 0) with a plus sign, an exponent and a negative zero to try the number parsing. The ASCII rows
// of StlHostileTest count byte offsets into this text, so editing it moves the damage elsewhere.
const std::string kAsciiTwoFacets = "solid two\n"
                                    " facet normal 0 0 1\n  outer loop\n"
                                    "   vertex 0 0 0\n   vertex 1 0 0\n   vertex 1 1 0\n"
                                    "  endloop\n endfacet\n"
                                    " facet normal 0 0 1\n  outer loop\n"
                                    "   vertex 0 0 0\n   vertex 1 1 0\n   vertex +0 1e0 -0.0\n"
                                    "  endloop\n endfacet\n"
                                    "endsolid two\n";

// Declares six numbers per vertex, position then colour, and two faces. The cases below alter it
// by searching for exact phrases such as "element face 2", so those must stay in the text.
const std::string kPlyHeader = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                               "property float y\nproperty float z\nproperty uchar red\n"
                               "property uchar green\nproperty uchar blue\nelement face 2\n"
                               "property list uchar int vertex_indices\nend_header\n";
// The last vertex has z = 0.5 and three different colour values, so a swapped coordinate or
// channel shows up.
const std::string kPlyBody = "0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0 0 0 255\n0 1 0.5 10 20 30\n"
                             "3 0 1 2\n3 0 2 3\n";
} // namespace

// One model with the counts, closedness and box expected after reading. The counts are those after
// welding, not the numbers of corners and triangles stored in the file.
struct AssimpStl
{
    const char* file;
    int vertices, faces, edges;
    bool closed;
    double min[3], max[3];
};

// GoogleTest finds this overload by the argument's type and prints the file name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const AssimpStl& c, std::ostream* os)
{
    *os << c.file;
}

class AssimpStlTest : public ::testing::TestWithParam<AssimpStl>
{
};

// Expected values from fixtures/assimp_stl_values.py: binary or ASCII by the size rule (only
// the first solid of a text file), corners welded by position (no two distinct corners lie
// within 1e-7), degenerate triangles dropped and a third triangle on an edge refused, then the
// edges and their face counts.
TEST_P(AssimpStlTest, ReadsFilesOfOtherExporters)
{
    const AssimpStl c = GetParam();
    const std::string path = kAssimp + "STL/" + c.file;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const auto mesh = mVReadWriteFile().ReadSTL(path);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
    EXPECT_EQ(mesh->GetFaceCount(), c.faces);
    EXPECT_EQ(mesh->GetEdgeCount(), c.edges);
    EXPECT_EQ(mesh->IsClosure(), c.closed);
    // The box is worked out from the vertices just read before its corners are compared.
    mesh->CalculateBox();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(mesh->GetBox().GetMinPnt()[i], c.min[i], 1e-6);
        EXPECT_NEAR(mesh->GetBox().GetMaxPnt()[i], c.max[i], 1e-6);
    }
    EXPECT_TRUE(MeshInvariantsHold(*mesh));
}

// The two Spider rows are one model in both encodings, so their counts agree and their boxes
// differ by less than the tolerance of 1e-6. The counts also bear out the closed flag:
// sphereWithHole has 285 * 3 = 855 face sides on 432 edges, 9 short of the 864 that two faces per
// edge would need, so 9 edges have one face.
INSTANTIATE_TEST_SUITE_P(
    Models, AssimpStlTest,
    ::testing::Values(
        AssimpStl{"3DSMaxExport.STL",
                  1042,
                  1984,
                  2992,
                  false,
                  {-27.3700409, -2.42812181, 9.69857025},
                  {29.6644974, 45.9131393, 62.342556}},
        AssimpStl{"Spider_ascii.stl",
                  722,
                  1312,
                  2004,
                  false,
                  {-3.114895, -4, -1.649329},
                  {3.114895, 4, 1.649329}},
        AssimpStl{"Spider_binary.stl",
                  722,
                  1312,
                  2004,
                  false,
                  {-3.11489487, -4, -1.64932859},
                  {3.11489487, 4, 1.64932859}},
        AssimpStl{"Wuson.stl",
                  2117,
                  3732,
                  5804,
                  false,
                  {-0.459975988, -0.000566000002, -1.62224197},
                  {0.459975988, 1.51525104, 1.62224197}},
        AssimpStl{"formatDetection", 3, 1, 3, false, {-1, -1, 0}, {1, 1, 0}},
        AssimpStl{"sphereWithHole.stl", 146, 285, 432, false, {0, 0, 0}, {3, 3, 3}},
        AssimpStl{"triangle_with_empty_solid.stl", 3, 1, 3, false, {-1, -1, 0}, {1, 1, 0}},
        AssimpStl{"triangle_with_two_solids.stl", 3, 1, 3, false, {-1, -1, 0}, {1, 1, 0}}),
    [](const ::testing::TestParamInfo<AssimpStl>& info)
    {
        // Test names may hold only letters, digits and underscores, so "Wuson.stl" becomes
        // "Wuson_stl". The cast is needed because isalnum is undefined for negative char values.
        std::string name = info.param.file;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(mVReadWriteFileTest, BinaryStlBySize)
{
    const std::string one = BinaryStl({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // 80 bytes of header, 4 of count and one record of 50. This checks the builder itself before
    // the reader is judged by it.
    ASSERT_EQ(one.size(), 134u);
    auto mesh = mVReadWriteFile().ReadSTL(Spill("one.stl", one));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetFaceCount(), 1);

    // A header with a count of zero is a complete file of 84 bytes, so it gives an empty mesh and
    // not null.
    const auto empty = mVReadWriteFile().ReadSTL(Spill("empty.stl", BinaryStl({})));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsEmpty());

    std::istringstream stream(one);
    mesh = mVReadWriteFile().ReadSTL(stream);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFaceCount(), 1);
    // The count still promises one triangle, but the stream ends 14 bytes before the end of its
    // record.
    std::istringstream shortStream(one.substr(0, 120));
    EXPECT_EQ(mVReadWriteFile().ReadSTL(shortStream), nullptr);
    EXPECT_EQ(mVReadWriteFile().ReadSTL(TempPath("missing.stl")), nullptr);
}

// A fan of 300,000 triangles round one vertex (a cone's tip, or a hostile file): each face is
// joined to its neighbours through the rim's short edge lists, so the reading ends in well under
// a second here, not the minutes a walk of the tip's 300,000 edges per face would take. The
// bound only tells an ending read from a stuck one, with room for the sanitizers.
TEST(mVReadWriteFileTest, FanRoundOneVertexReadsPromptly)
{
    constexpr int kFaces = 300'000;
    std::vector<float> corners;
    // Triangle i joins the tip at the origin to the rim points (i, 1, 0) and (i + 1, 1, 0). A
    // float holds whole numbers of this size exactly, so neighbouring triangles name the same rim
    // point and weld there.
    corners.reserve(9 * static_cast<size_t>(kFaces));
    for (int i = 0; i < kFaces; ++i)
        corners.insert(corners.end(), {0, 0, 0, float(i), 1, 0, float(i + 1), 1, 0});
    const std::string path = Spill("fan.stl", BinaryStl(corners));
    // The clock starts once the file is on disk, so building and writing its 15 MB do not count.
    const auto start = std::chrono::steady_clock::now();
    const auto mesh = mVReadWriteFile().ReadSTL(path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFaceCount(), kFaces);
    // kFaces + 1 rim points and the tip.
    EXPECT_EQ(mesh->GetVertexCount(), kFaces + 2);
    // One spoke to each of the kFaces + 1 rim points, plus kFaces edges along the rim.
    EXPECT_EQ(mesh->GetEdgeCount(), 2 * kFaces + 1);
    EXPECT_LT(seconds, 30.0);
}

TEST(mVReadWriteFileTest, AsciiStl)
{
    auto mesh = mVReadWriteFile().ReadSTL(Spill("two.stl", kAsciiTwoFacets));
    ASSERT_NE(mesh, nullptr);
    // Six corners are written, but the two on the diagonal occur twice and are welded, which
    // leaves four.
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    EXPECT_EQ(mesh->GetFaceCount(), 2);
    // Vertices are numbered in the order they first appear, so the one written as "+0 1e0 -0.0"
    // gets index 3.
    EXPECT_EQ(mesh->GetVertex(3).GetPos(), mVPoint(0, 1, 0));

    mesh = mVReadWriteFile().ReadSTL(Spill("nofacet.stl", "solid x\nendsolid x\n"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFaceCount(), 0);
}

TEST(mVReadWriteFileTest, WriteStlRoundTrip)
{
    // Three corners in a row make a triangle, with shared corners repeated; the reader welds them
    // back to four vertices.
    const std::vector<mVPoint> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                          {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::string path = TempPath("written.stl");
    ASSERT_TRUE(mVReadWriteFile().WriteSTL(path, corners));
    const std::string bytes = Slurp(path);
    ASSERT_EQ(bytes.size(), 84u + 100u);
    EXPECT_EQ(bytes.substr(0, 21), "STL Output from ZEP @");
    for (int t = 0; t < 2; ++t)
    {
        float rec[12];
        // Copied out rather than read through a pointer because the second record starts at byte
        // 134, which is not aligned for a float. The twelve floats are the normal and three
        // corners; the 2 attribute bytes are left out.
        std::memcpy(rec, bytes.data() + 84 + 50 * t, sizeof rec);
        EXPECT_EQ(rec[0], 1.0f);
        EXPECT_EQ(rec[1], 0.0f);
        EXPECT_EQ(rec[2], 0.0f);
        // Corner k starts at rec[3 + 3k]. For t = 1, k = 2, i = 1 that compares rec[10] with the y
        // of corners[5], which is 1. The cast is there because the file stores single precision.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(rec[3 + 3 * k + i], static_cast<float>(corners[3 * t + k][i]));
    }
    const auto mesh = mVReadWriteFile().ReadSTL(path);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    EXPECT_EQ(mesh->GetFaceCount(), 2);

    // Four corners: refused, the earlier file untouched, nothing partial left.
    EXPECT_FALSE(mVReadWriteFile().WriteSTL(path, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 2}}));
    EXPECT_EQ(Slurp(path), bytes);
    // A target in a folder that does not exist is reported as false.
    EXPECT_FALSE(mVReadWriteFile().WriteSTL(TempPath("no_dir/x.stl"), corners));
    std::remove(path.c_str());
}

TEST(mVReadWriteFileTest, AsciiPlyWithColours)
{
    const auto mesh = mVReadWriteFile().ReadPLY(Spill("colours.ply", kPlyHeader + kPlyBody));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    EXPECT_EQ(mesh->GetFaceCount(), 2);
    EXPECT_EQ(mesh->GetVertex(3).GetPos(), mVPoint(0, 1, 0.5));
    ASSERT_EQ(mesh->GetVtxColor().size(), 4u);
    // Colours are looked up by vertex index. Vertex 3 is 10 20 30, so 30 can only have come from
    // the blue column.
    EXPECT_EQ(mesh->GetVtxColor().at(3).GetB(), 30);
    EXPECT_EQ(mesh->GetVtxColor().at(1).GetG(), 255);
    // The file holds no normals: this one follows from the corner order 0, 1, 2, which runs
    // counter-clockwise seen from above.
    EXPECT_EQ(mesh->GetFace(0).GetNormal(), mVVector(0, 0, 1));
    EXPECT_TRUE(MeshInvariantsHold(*mesh));

    // Out-of-range faces are skipped.
    std::string body = kPlyBody;
    // The file has vertices 0 to 3, so index 9 points at none. That one face is left out and the
    // rest of the file still counts, unlike the layout errors below, which refuse the whole file.
    body.replace(body.find("3 0 2 3"), 7, "3 0 2 9");
    const auto skipped = mVReadWriteFile().ReadPLY(Spill("skip.ply", kPlyHeader + body));
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->GetFaceCount(), 1);
}

struct PlyCase
{
    // Serves as the test's name and as the file's name, so it has to be unique in the table and
    // made of letters, digits and underscores.
    const char* name;
    std::string text;
    int faces; // -1: null expected
};

void PrintTo(const PlyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlyRejectTest : public ::testing::TestWithParam<PlyCase>
{
};

TEST_P(PlyRejectTest, Outcome)
{
    const PlyCase c = GetParam();
    const auto mesh = mVReadWriteFile().ReadPLY(Spill(std::string(c.name) + ".ply", c.text));
    // A negative count stands for a refused file. Zero is a different outcome: a mesh must come
    // back, without faces.
    if (c.faces < 0)
    {
        EXPECT_EQ(mesh, nullptr);
    }
    else
    {
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetFaceCount(), c.faces);
    }
}

namespace
{
// Changes the first match only. The phrase has to be present: otherwise find returns npos and
// replace throws std::out_of_range while the table is being built.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    s.replace(s.find(from), from.size(), to);
    return s;
}

std::string WithoutLineEnd(std::string s)
{
    s.pop_back();
    return s;
}
} // namespace

// Vertex and face lines are counted together: in counts_one_line_short the header asks for 4 + 3 =
// 7 lines and the body has 6. In float_colour the first match of "0 0 255" lies in the first
// vertex line, so that vertex's red becomes 0.5. The rows expecting 0 are those where the reader
// finds no ASCII mesh to read, rather than a faulty one.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PlyRejectTest,
    ::testing::Values(
        // A point cloud holds no mesh: an empty one.
        PlyCase{"no_face_element", Replace(kPlyHeader, "element face 2\n", "") + kPlyBody, 0},
        PlyCase{"no_vertex_element", Replace(kPlyHeader, "element vertex 4\n", "") + kPlyBody, 0},
        PlyCase{"counts_exceed",
                Replace(kPlyHeader, "element face 2", "element face 2000000000") + kPlyBody, -1},
        PlyCase{"vertex_five_numbers", kPlyHeader + Replace(kPlyBody, "1 1 0 0 0 255", "1 1 0 0 0"),
                -1},
        PlyCase{"vertex_seven_numbers",
                kPlyHeader + Replace(kPlyBody, "1 1 0 0 0 255", "1 1 0 0 0 255 1"), -1},
        PlyCase{"float_colour", kPlyHeader + Replace(kPlyBody, "0 0 255", "0 0 0.5"), -1},
        PlyCase{"quad_face", kPlyHeader + Replace(kPlyBody, "3 0 2 3", "4 0 2 3 1"), -1},
        // Counts no file of this size can hold are refused before anything is reserved, also
        // when the file ends right after the header, without a line end.
        PlyCase{"face_count_huge_at_end",
                WithoutLineEnd(Replace(kPlyHeader, "element face 2",
                                       "element face 125555555555555555")),
                -1},
        PlyCase{"vertex_count_huge_at_end",
                WithoutLineEnd(Replace(kPlyHeader, "element vertex 4",
                                       "element vertex 9223372036854775807")),
                -1},
        PlyCase{"counts_one_line_short",
                Replace(kPlyHeader, "element face 2", "element face 3") + kPlyBody, -1},
        PlyCase{"count_without_number",
                Replace(kPlyHeader, "element vertex 4", "element vertex") + kPlyBody, -1},
        PlyCase{"not_ascii", Replace(kPlyHeader, "ascii", "binary_little_endian") + kPlyBody, 0},
        PlyCase{"no_end_header", Replace(kPlyHeader, "end_header", "end") + kPlyBody, 0}),
    [](const ::testing::TestParamInfo<PlyCase>& info) { return std::string(info.param.name); });

// PLY files of other layouts: rejected or read without faces, never a crash.
TEST(mVReadWriteFileTest, AssimpPlyFilesFailCleanly)
{
    struct Expect
    {
        const char* file;
        bool null;
    };
    const Expect cases[] = {{"cube.ply", true},         // three numbers per vertex
                            {"float-color.ply", true},  // seven per vertex
                            {"cube_uv.ply", true},      // eight per vertex
                            {"Wuson.ply", true},        // eight per vertex
                            {"points.ply", false},      // no faces: an empty mesh
                            {"issue623.ply", false},    // no face element: an empty mesh
                            {"cube_binary.ply", false}, // binary: an empty mesh
                            {"pond.0.ply", false}};
    for (const Expect& c : cases)
    {
        const std::string path = kAssimp + "PLY/" + c.file;
        // Skipping returns from the test, so the first missing file also ends the check of those
        // after it.
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "assimp-testmodels is not installed";
        const auto mesh = mVReadWriteFile().ReadPLY(path);
        EXPECT_EQ(mesh == nullptr, c.null) << c.file;
        if (mesh)
        {
            EXPECT_TRUE(mesh->IsEmpty()) << c.file;
        }
    }
}

namespace
{
// One way of damaging a sample file: either cut it short at a position or write other bytes over
// it there, keeping its length.
struct Corruption
{
    const char* name;
    bool ascii;  // damage the ASCII file, else the binary one
    long offset; // from the start, or from the end when negative
    int cut;     // 1: cut the file at offset, 0: overwrite with text
    const char* text;
    bool expectNull;
};

void PrintTo(const Corruption& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class StlHostileTest : public ::testing::TestWithParam<Corruption>
{
};

TEST_P(StlHostileTest, NeverCrashes)
{
    const Corruption c = GetParam();
    // Both samples describe the same unit square of two triangles; the binary one is 84 + 2 * 50 =
    // 184 bytes long.
    std::string bytes = c.ascii ? kAsciiTwoFacets
                                : BinaryStl({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    // A negative offset wraps when cast, and the unsigned sum wraps back to the intended place:
    // 184 with -7 gives 177, inside the second record.
    const size_t at =
        c.offset < 0 ? bytes.size() + static_cast<size_t>(c.offset) : static_cast<size_t>(c.offset);
    if (c.cut)
        bytes.resize(at);
    else
        bytes.replace(at, std::strlen(c.text), c.text);
    const std::string path = Spill(std::string(c.name) + ".stl", bytes);
    const auto mesh = mVReadWriteFile().ReadSTL(path);
    EXPECT_EQ(mesh == nullptr, c.expectNull);
    if (mesh)
    {
        EXPECT_TRUE(MeshInvariantsHold(*mesh));
    }
    // The same bytes go through the stream overload as well. For ASCII input it is enough that the
    // call returns, as its result is compared for the binary sample only.
    std::istringstream stream(bytes);
    const auto fromStream = mVReadWriteFile().ReadSTL(stream);
    if (!c.ascii)
    {
        EXPECT_EQ(fromStream == nullptr, c.cut == 1 || c.expectNull);
    }
}

// In the binary sample the count is at byte 80 and the first corner at 84 + 12, after the normal.
// In bin_solid_header_cut only the header text changes, so the size still matches the count and
// the file is read as binary. In the ASCII sample, 70 falls after the first number of the second
// vertex, 58 is the line end after the first vertex, and -13 removes the whole "endsolid two"
// line.
INSTANTIATE_TEST_SUITE_P(
    Damage, StlHostileTest,
    ::testing::Values(Corruption{"bin_cut_record", false, -7, 1, "", true},
                      Corruption{"bin_cut_header", false, 50, 1, "", true},
                      Corruption{"bin_solid_header_cut", false, 0, 0, "solid x\n", false},
                      Corruption{"bin_count_huge", false, 80, 0, "\xff\xff\xff\x7f", true},
                      Corruption{"bin_nan_corner", false, 84 + 12, 0, "\xff\xff\xff\x7f", false},
                      Corruption{"bin_inf_corner", false, 84 + 16, 0, "\x00\x00\x80\x7f", false},
                      Corruption{"ascii_cut_in_vertex", true, 70, 1, "", true},
                      Corruption{"ascii_no_endsolid", true, -13, 1, "", true},
                      Corruption{"ascii_letters", true, 58, 0, "x", true},
                      Corruption{"ascii_not_solid", true, 0, 0, "dilos", true},
                      Corruption{"ascii_control_bytes", true, 50, 0, "\x01\x02", true}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

// A folder or a pipe has no size to read by: null, never an exception or a wait.
TEST(mVReadWriteFileTest, PathsWithoutAFileSizeGiveNull)
{
    // A folder of its own gives both names a fresh place, since mkfifo and create_directory do not
    // make anything new where the name is already taken.
    const test_common::ScratchDir dir;
    const std::string folder = dir.File("scan.stl");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string pipe = dir.File("pipe.ply");
    // Opening a pipe for reading waits until something opens it for writing, and nothing here
    // does, so a reader that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder, pipe})
    {
        EXPECT_EQ(mVReadWriteFile().ReadSTL(path), nullptr) << path;
        EXPECT_EQ(mVReadWriteFile().ReadPLY(path), nullptr) << path;
    }
}

// A solid whose first facet line is no facet holds no facets: an empty mesh. A cut binary
// file whose header begins with "solid" is still refused.
TEST(mVReadWriteFileTest, AsciiSolidWithoutFacetLine)
{
    const auto mesh = mVReadWriteFile().ReadSTL(
        Spill("nofacetline.stl", "solid x\n  outer loop\n   vertex 0 0 0\n  endloop\n"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->IsEmpty());
    EXPECT_EQ(mesh->GetFaceCount(), 0);

    std::string cut = BinaryStl({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    // The new text is 14 characters long, like the part it replaces, so the count and the records
    // stay at their places.
    cut.replace(0, 14, "solid binary\n ");
    // 177 bytes remain of 184, so the size no longer fits the count of two and the header's
    // "solid" suggests a text file. It must not pass for a solid without facets, which would give
    // an empty mesh as above.
    cut.resize(cut.size() - 7);
    EXPECT_EQ(mVReadWriteFile().ReadSTL(Spill("cutsolid.stl", cut)), nullptr);
}
