/*
 * Checks the triangles JawBoneCommand builds from a voxel volume, a threshold and a placement
 * matrix. Each test makes a small volume, sets its slab with SetTrimInfo before running the
 * command, then looks at what Execute returns and at the flat point list of GetResult, three
 * points to a triangle. One test compares that list with stored VTK triangles; the others use
 * shapes simple enough to work out by hand where surface may lie. Success with an empty mesh and
 * refusal are different outcomes here and are tested apart.
 */
#include "cbct/JawBoneCommand.h"

#include "CbctTestVolumes.h"
#include "cbct/CbctWorker.h"
#include "common/ParamNames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <tuple>

using cbct_test::Identity;
using cbct_test::MakeVolume;

namespace
{
using Triangle = std::array<mVPoint, 3>;

// The fixture volume of fixtures/jawbone_vtk.py: 24 x 20 x 14, slab 3..12, iso 120.
std::unique_ptr<mVCbct> FixtureVolume()
{
    // The file holds one byte per voxel with x running fastest, then y, then z, so voxel (1, 2, 3)
    // is byte (3 * 20 + 2) * 24 + 1 = 1489. The three spacings differ, so swapped axes would show
    // in the points.
    std::ifstream in(std::string(MOLVEX_TEST_FIXTURES) + "/jawbone_volume.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), 24u * 20 * 14);
    auto volume = MakeVolume(
        24, 20, 14, 0.4, 0.5, 0.3,
        [&](int x, int y, int z)
        { return static_cast<uint8_t>(bytes[(static_cast<size_t>(z) * 20 + y) * 24 + x]); });
    volume->SetTrimInfo(CBCT_SLICE_Z, 3, 12);
    return volume;
}

// Reads a 4-byte triangle count, then nine 4-byte floats per triangle, in the byte order of the
// machine.
std::vector<Triangle> VtkTriangles()
{
    std::ifstream in(std::string(MOLVEX_TEST_FIXTURES) + "/jawbone_triangles.f32",
                     std::ios::binary);
    int32_t count = 0;
    in.read(reinterpret_cast<char*>(&count), 4);
    std::vector<Triangle> out(count);
    for (Triangle& t : out)
        for (mVPoint& p : t)
            for (int k = 0; k < 3; ++k)
            {
                float v;
                in.read(reinterpret_cast<char*>(&v), 4);
                p[k] = v;
            }
    // A failed read leaves the stream failed, so this one check after the loops also catches a
    // file that ends early.
    EXPECT_TRUE(in);
    return out;
}

std::vector<Triangle> Triangles(const std::vector<mVPoint>& points)
{
    std::vector<Triangle> out;
    // Testing i + 2 rather than size() - 2 keeps the unsigned arithmetic from wrapping on a list
    // of fewer than three points; one or two points left over at the end are dropped.
    for (size_t i = 0; i + 2 < points.size(); i += 3)
        out.push_back({points[i], points[i + 1], points[i + 2]});
    return out;
}

// The triangle turned so that its smallest corner comes first (the winding kept), rounded to
// the fixture's float precision.
Triangle Canonical(Triangle t)
{
    // Corners are ordered by x, then y, then z in steps of 1e-4, so that 1.00001 and 1.00002 tie
    // in x and y decides, instead of float noise. Only the order uses rounded values; the corners
    // themselves stay as they are.
    const auto first =
        std::min_element(t.begin(), t.end(),
                         [&](const mVPoint& a, const mVPoint& b)
                         {
                             return std::make_tuple(std::round(a[0] * 1e4), std::round(a[1] * 1e4),
                                                    std::round(a[2] * 1e4)) <
                                    std::make_tuple(std::round(b[0] * 1e4), std::round(b[1] * 1e4),
                                                    std::round(b[2] * 1e4));
                         });
    // Rotating instead of sorting keeps the direction: with A smallest, (B, C, A) becomes (A, B,
    // C) but (C, B, A) becomes (A, C, B), so a flipped triangle does not match.
    std::rotate(t.begin(), first, t.end());
    return t;
}

// Compares corner by corner in the given order, so both triangles must have been through Canonical
// first.
bool Near(const Triangle& a, const Triangle& b)
{
    for (int i = 0; i < 3; ++i)
        if ((a[i] - b[i]).Magnitude() > 1e-4)
            return false;
    return true;
}

TEST(JawBoneCommand, TrianglesEqualVtkMarchingCubesOnTheMaskedGrid)
{
    auto volume = FixtureVolume();
    JawBoneCommand command(volume.get(), 120, Identity());
    ASSERT_TRUE(command.Execute());
    std::vector<Triangle> ours = Triangles(command.GetResult());
    std::vector<Triangle> vtk = VtkTriangles();
    ASSERT_EQ(ours.size(), vtk.size());
    // Keeps the comparison from passing on two empty or nearly empty meshes.
    ASSERT_GT(ours.size(), 100u);
    // The triangles may come in another order, so each one searches the whole VTK list. A VTK
    // triangle is used up once matched; with equal sizes this makes the pairing one to one, and a
    // duplicate cannot hide a missing triangle.
    std::vector<bool> matched(vtk.size(), false);
    for (const Triangle& t : ours)
    {
        const Triangle c = Canonical(t);
        bool found = false;
        for (size_t i = 0; i < vtk.size() && !found; ++i)
            if (!matched[i] && Near(c, Canonical(vtk[i])))
                found = matched[i] = true;
        ASSERT_TRUE(found) << t[0][0] << " " << t[0][1] << " " << t[0][2];
    }
}

TEST(JawBoneCommand, TransformPlacesEveryPointAndWorkerStateIsIgnored)
{
    auto volume = FixtureVolume();
    JawBoneCommand plain(volume.get(), 120, Identity());
    ASSERT_TRUE(plain.Execute());
    // Builds a rotation in the upper 3 x 3 part and the translation (5, 10, 15) in the last
    // column. The skew axis mixes all three coordinates, so a transposed or partly applied matrix
    // would show.
    mVMatrix move = Identity();
    const mVMatrix turn = mVMatrix::s_GetRotationMatrix(mVVector(1, 2, 2), 0.6);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            move[i][j] = turn[i][j];
        move[i][3] = 5.0 * (i + 1);
    }
    // The render service looking at another volume changes nothing.
    auto other = MakeVolume(50, 40, 30, 1, 1, 1, [](int, int, int) { return 0; });
    CbctWorker::GetInstance()->SetTarget(other.get());
    CbctWorker::GetInstance()->SetViewStuff(Identity(), Identity(), mVScreenPoint(0, 0), 10, 10);
    JawBoneCommand placed(volume.get(), 120, move);
    ASSERT_TRUE(placed.Execute());
    // The worker is a shared instance that was given a raw pointer to other, so it is reset while
    // other still exists.
    CbctWorker::GetInstance()->Reset();
    ASSERT_EQ(placed.GetResult().size(), plain.GetResult().size());
    // Points are compared by index: the transform must change neither their number nor their
    // order.
    for (size_t i = 0; i < plain.GetResult().size(); ++i)
        EXPECT_LT((placed.GetResult()[i] - move * plain.GetResult()[i]).Magnitude(), 1e-9);
}

struct SlabCase
{
    const char* name;
    int begin, end;
    int iso;
    bool ok;
    int layers; // cell layers that may hold triangles; -1 any
};

// GoogleTest finds this overload by argument type and prints the case's name in messages instead
// of the struct's bytes.
void PrintTo(const SlabCase& c, std::ostream* os)
{
    *os << c.name;
}

class JawBoneSlab : public ::testing::TestWithParam<SlabCase>
{
};

TEST_P(JawBoneSlab, CellLayersFollowTheSlab)
{
    const SlabCase& c = GetParam();
    // A ball of bone in a 20^3 volume of spacing 1.
    auto volume = MakeVolume(20, 20, 20, 1, 1, 1,
                             [](int x, int y, int z)
                             {
                                 // The ball has radius 8 around index 9.5 on each axis, so its
                                 // bone spans voxels 2 to 17 and slices 10 to 14 cut through its
                                 // middle.
                                 const double dx = x - 9.5, dy = y - 9.5, dz = z - 9.5;
                                 return dx * dx + dy * dy + dz * dz < 64 ? 200 : 10;
                             });
    volume->SetTrimInfo(CBCT_SLICE_Z, c.begin, c.end);
    JawBoneCommand command(volume.get(), c.iso, Identity());
    ASSERT_EQ(command.Execute(), c.ok);
    // Cases marked -1 check only what Execute returned, which includes those that expect a
    // refusal.
    if (c.layers < 0)
        return;
    if (c.layers == 0)
    {
        EXPECT_TRUE(command.GetResult().empty());
        return;
    }
    ASSERT_FALSE(command.GetResult().empty());
    // Grid layer n at slice begin + 2n, centred: z = slice - 9.5.
    const int first = std::max(c.begin, 0);
    // layers is an upper bound, not an exact count: tenToFourteen allows z from 10 - 9.5 = 0.5 to
    // 10 + 2 - 9.5 = 2.5.
    for (const mVPoint& p : command.GetResult())
    {
        EXPECT_GE(p[2], first - 9.5 - 1e-9);
        EXPECT_LE(p[2], first + 2 * c.layers - 9.5 + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Slabs, JawBoneSlab,
                         ::testing::Values(SlabCase{"tenToThirteen", 10, 13, 100, true, 0},
                                           SlabCase{"tenToFourteen", 10, 14, 100, true, 1},
                                           SlabCase{"oddBegin", 5, 12, 100, true, 3},
                                           SlabCase{"isoZero", 0, 19, 0, true, 0},
                                           SlabCase{"clampedToVolume", -7, 60, 100, true, -1},
                                           SlabCase{"outsideVolume", 25, 30, 100, false, -1},
                                           SlabCase{"reversed", 12, 4, 100, false, -1}),
                         test_common::ByName());

TEST(JawBoneCommand, RefusesWhatItCannotMesh)
{
    JawBoneCommand none(nullptr, 100, Identity());
    EXPECT_FALSE(none.Execute());
    auto volume = MakeVolume(8, 8, 8, 1, 1, 1, [](int, int, int) { return 200; });
    // The range is valid on this axis, so the slab lying along Y instead of Z is what must cause
    // the refusal.
    volume->SetTrimInfo(CBCT_SLICE_Y, 0, 7);
    JawBoneCommand onY(volume.get(), 100, Identity());
    EXPECT_FALSE(onY.Execute());
    // Dimensions and slab are set as for a usable volume, but no voxel values are supplied.
    mVCbct empty;
    empty.SetDimension(8, 8, 8);
    empty.SetTrimInfo(CBCT_SLICE_Z, 0, 7);
    JawBoneCommand noVoxels(&empty, 100, Identity());
    EXPECT_FALSE(noVoxels.Execute());
}

TEST(JawBoneCommand, NarrowVolumeHasNoCells)
{
    // The middle plane is bone, yet three voxels across x are too few for a cell. That counts as
    // success with no triangles, not as a refusal.
    auto volume = MakeVolume(3, 12, 12, 1, 1, 1, [](int x, int, int) { return x == 1 ? 200 : 0; });
    volume->SetTrimInfo(CBCT_SLICE_Z, 0, 11);
    JawBoneCommand command(volume.get(), 100, Identity());
    ASSERT_TRUE(command.Execute());
    EXPECT_TRUE(command.GetResult().empty());
}

TEST(JawBoneCommand, EnclosedCavityYieldsNoInnerWall)
{
    // A hollow cube of bone, wall 4 voxels thick: only the outer wall is meshed.
    auto volume = MakeVolume(24, 24, 24, 1, 1, 1,
                             [](int x, int y, int z)
                             {
                                 const bool outer =
                                     x >= 2 && x < 22 && y >= 2 && y < 22 && z >= 2 && z < 22;
                                 // There is no bound on z here, so the hole runs through the whole
                                 // block, slices 2 to 21.
                                 const bool inner = x >= 6 && x < 18 && y >= 6 && y < 18;
                                 return outer && !inner ? 200 : 0;
                             });
    volume->SetTrimInfo(CBCT_SLICE_Z, 0, 23);
    JawBoneCommand command(volume.get(), 100, Identity());
    ASSERT_TRUE(command.Execute());
    ASSERT_FALSE(command.GetResult().empty());
    // Centred: the hole spans -5.5..5.5 in x and y; no point lies well inside it.
    for (const mVPoint& p : command.GetResult())
        EXPECT_FALSE(std::fabs(p[0]) < 4.0 && std::fabs(p[1]) < 4.0 && std::fabs(p[2]) < 6.0)
            << p[0] << " " << p[1] << " " << p[2];
}
} // namespace
