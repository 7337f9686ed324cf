// The stitching operations of the command base: the strip between two rows and the rows laid
// from a boundary chain across a side surface.

#include "core/mesh/mVCommand.h"

#include "common/MeshInvariants.h"
#include "core/mesh/mVMesh.h"
#include "math/mVSplineCurve.h"
#include "math/mVSplineSurface.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using test_common::MeshInvariantsHold;

namespace
{
const double kPi = std::acos(-1.0);

// Opens the protected operations to the tests.
class Stitcher : public mVCommand
{
public:
    bool Execute() override { return true; }
    using mVCommand::StitchSurface;
    using mVCommand::StitchTwoChain;
};

std::vector<std::array<int32_t, 3>> Faces(const mVMesh& mesh)
{
    std::vector<std::array<int32_t, 3>> out;
    for (const mVFace& f : mesh.GetFaces())
        out.push_back({f.VtxId(0), f.VtxId(1), f.VtxId(2)});
    return out;
}

TEST(StitchTwoChain, RowsOfThreeAndFiveWithoutSection)
{
    mVMesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.AddVertex(mVPoint(i, i % 2, 0));
    const std::vector<int> s = {0, 1, 2}, l = {3, 4, 5, 6, 7};
    // The shorter row leads whichever argument it is.
    for (bool shortFirst : {true, false})
    {
        mVMesh m = mesh;
        Stitcher().StitchTwoChain(&m, shortFirst ? s : l, shortFirst ? l : s, {});
        const std::vector<std::array<int32_t, 3>> expected = {{0, 3, 4}, {0, 4, 1}, {1, 4, 5},
                                                              {1, 5, 2}, {2, 5, 6}, {2, 6, 7}};
        EXPECT_EQ(Faces(m), expected) << shortFirst;
        EXPECT_TRUE(MeshInvariantsHold(m));
    }
}

TEST(StitchTwoChain, SectionIsFannedFromTheSecondVertexOfTheLongerRow)
{
    mVMesh mesh;
    for (int i = 0; i < 7; ++i)
        mesh.AddVertex(mVPoint(i, i % 3, 0));
    // Rows start on the chain at 0 and 2; the section runs 0, 1, 2.
    Stitcher().StitchTwoChain(&mesh, {0, 3, 4}, {2, 5, 6}, {0, 1, 2});
    const std::vector<std::array<int32_t, 3>> expected = {
        {5, 0, 1}, {5, 1, 2}, {0, 5, 3}, {3, 5, 6}, {3, 6, 4}};
    EXPECT_EQ(Faces(mesh), expected);
}

// A chain of mesh vertices on a circle of radius 10 at z = 0, at the given angles (degrees),
// and the straight cylinder wall from it up to z = height, closed round or open at its ends.
struct Wall
{
    mVMesh mesh;
    std::vector<int> chain;
    std::unique_ptr<mVSplineSurface> surface;
    std::unique_ptr<mVSplineCurve> bottom, top;
};

void BuildWall(Wall& w, const std::vector<double>& degrees, double height, bool closed = true)
{
    std::vector<mVPoint> low, high;
    for (double d : degrees)
    {
        const double a = d * kPi / 180.0;
        low.emplace_back(10.0 * std::cos(a), 10.0 * std::sin(a), 0.0);
        high.emplace_back(10.0 * std::cos(a), 10.0 * std::sin(a), height);
        w.chain.push_back(w.mesh.AddVertex(low.back()));
    }
    w.bottom = mVSplineCurve::MakeInterpolateCurve(low, closed);
    w.top = mVSplineCurve::MakeInterpolateCurve(high, closed);
    ASSERT_TRUE(w.bottom && w.top);
    w.surface = mVSplineSurface::CreateLoftSurface({w.bottom.get(), w.top.get()});
    ASSERT_TRUE(w.surface);
}

TEST(StitchSurface, ClosedLoopDropsALastSampleNearTheFirst)
{
    // Mean step 0.733 r, spacing d = 1.466 r: samples at 0, 120, 240 and 345 degrees; 345 lies
    // within d / 2 of 0 and is dropped. A wall of height 59 gives rows of round(59 / d) = 4.
    Wall w;
    BuildWall(w, {0, 60, 120, 180, 240, 300, 330, 345, 350}, 59.0);
    std::vector<int> first, last;
    Stitcher().StitchSurface(&w.mesh, w.chain, w.surface.get(), true, first, last);

    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first.front(), w.chain[0]);
    EXPECT_EQ(last, first);
    EXPECT_NEAR(w.mesh.GetVertex(first.back()).GetPos()[2], 59.0, 1e-9);
    // Three rows of three new vertices each (four rows had there been no drop).
    EXPECT_EQ(w.mesh.GetVertexCount(), 9 + 3 * 3);
    // Per pair: the section fan (sections 0-2, 2-4 and 4..8-0 of 3, 3 and 6 chain vertices)
    // plus 2 * 4 - 3 strip faces.
    EXPECT_EQ(w.mesh.GetFaceCount(), (2 + 5) + (2 + 5) + (5 + 5));
    EXPECT_TRUE(MeshInvariantsHold(w.mesh));
}

TEST(StitchSurface, OpenChainDropsItsFirstAndLastSamples)
{
    // Steps of 30 degrees, spacing d = 2 * 5.18 = 10.35: samples at 0, 90 and 180 degrees,
    // then the chain's end at 240; the rows start from 90 and 180 only. A wall of height 31
    // gives rows of round(31 / d) = 3.
    Wall w;
    BuildWall(w, {0, 30, 60, 90, 120, 150, 180, 210, 240}, 31.0, false);
    std::vector<int> first, last;
    Stitcher().StitchSurface(&w.mesh, w.chain, w.surface.get(), false, first, last);

    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(first.front(), w.chain[3]);
    EXPECT_EQ(last.front(), w.chain[6]);
    // Each row climbs straight above its chain vertex.
    for (const std::vector<int>* row : {&first, &last})
        for (size_t j = 1; j < row->size(); ++j)
        {
            const mVPoint& foot = w.mesh.GetVertex(row->front()).GetPos();
            const mVPoint& p = w.mesh.GetVertex((*row)[j]).GetPos();
            EXPECT_NEAR(p[0], foot[0], 1e-6);
            EXPECT_NEAR(p[1], foot[1], 1e-6);
            EXPECT_NEAR(p[2], 15.5 * static_cast<double>(j), 1e-6);
        }
    EXPECT_EQ(w.mesh.GetVertexCount(), 9 + 2 * 2);
    // One pair of rows: the fan over the section 90..180 (4 chain vertices) plus 2 * 3 - 3
    // strip faces.
    EXPECT_EQ(w.mesh.GetFaceCount(), 3 + 3);
    EXPECT_TRUE(MeshInvariantsHold(w.mesh));
}

TEST(StitchSurface, DegenerateChainsAddNothing)
{
    Wall w;
    BuildWall(w, {0, 90, 180, 270}, 20.0);
    const int vertices = w.mesh.GetVertexCount();
    std::vector<int> first = {1}, last = {2};
    Stitcher stitcher;
    stitcher.StitchSurface(&w.mesh, {w.chain[0]}, w.surface.get(), true, first, last);
    EXPECT_TRUE(first.empty() && last.empty());
    // All chain vertices on one spot: no spacing.
    const int same = w.mesh.AddVertex(w.mesh.GetVertex(0).GetPos());
    stitcher.StitchSurface(&w.mesh, {0, same, 0}, w.surface.get(), false, first, last);
    EXPECT_TRUE(first.empty() && last.empty());
    // An open chain of three vertices keeps no row once its first and last samples go.
    stitcher.StitchSurface(&w.mesh, {0, 1, 2}, w.surface.get(), false, first, last);
    EXPECT_TRUE(first.empty() && last.empty());
    EXPECT_EQ(w.mesh.GetVertexCount(), vertices + 1);
    EXPECT_EQ(w.mesh.GetFaceCount(), 0);
}
} // namespace
