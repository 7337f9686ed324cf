// Planar triangulation: invariants over a table of polygons with and without holes, hostile
// input, result-mesh ownership, and the planar frame helper.

#include "core/mesh/mVTriangleCommand.h"

#include "common/MeshInvariants.h"
#include "core/mesh/mVMesh.h"
#include "math/mVMatrix.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

using test_common::MeshInvariantsHold;

// Lets the tests call TransformPlanarPointsTo2D on its own. It stands outside the unnamed
// namespace because a friend declaration in another header could not name a type inside one.
struct mVTriangleCommandPrivateAccess
{
    static mVMatrix ToPlane(const mVTriangleCommand& c, const std::vector<mVPoint>& in,
                            std::vector<mVPoint>& out)
    {
        return c.TransformPlanarPointsTo2D(in, out);
    }
};

namespace
{
// Must stay above the test tables, whose Circle and Star calls read it while the program's static
// data is set up.
const double kPi = std::acos(-1.0);

// The points of one closed polygon, in order.
struct Loop
{
    std::vector<mVPoint> points;
};

// Starts at angle 0, so the first point is (cx + radius, cy), and does not repeat it at the end.
// The clockwise flag only negates the angle, which lets the tests feed holes of either winding.
Loop Circle(int n, double radius, double cx, double cy, bool clockwise)
{
    Loop loop;
    for (int i = 0; i < n; ++i)
    {
        const double a = (clockwise ? -2.0 : 2.0) * kPi * i / n;
        loop.points.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a), 0.0);
    }
    return loop;
}

Loop Polygon(std::vector<mVPoint> points)
{
    return Loop{std::move(points)};
}

Loop Star(int tips, double outer, double inner)
{
    Loop loop;
    for (int i = 0; i < 2 * tips; ++i)
    {
        // Tips and notches alternate at steps of pi / tips: even points lie on the outer radius,
        // odd ones on the inner. Star(7, 5.0, 1.5) therefore has 14 points.
        const double a = kPi * i / tips, r = i % 2 ? inner : outer;
        loop.points.emplace_back(r * std::cos(a), r * std::sin(a), 0.0);
    }
    return loop;
}

// The modulo joins the last point back to the first, and the absolute value makes the winding
// irrelevant. For a 4 x 4 square the sum is 32 and the area 16.
double Shoelace(const std::vector<mVPoint>& p)
{
    double twice = 0.0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const mVPoint& a = p[i];
        const mVPoint& b = p[(i + 1) % p.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return std::fabs(twice) / 2.0;
}

// A polygon with holes laid out as the command takes it: points loop after loop, segments
// closing each loop, one seed per hole.
struct Region
{
    std::string name;
    Loop outer;
    std::vector<Loop> holes;
    // Each seed must lie strictly inside its hole, since the test also demands that no triangle
    // contains it.
    std::vector<mVPoint> seeds;

    std::vector<mVPoint> Points() const
    {
        std::vector<mVPoint> all = outer.points;
        for (const Loop& h : holes)
            all.insert(all.end(), h.points.begin(), h.points.end());
        return all;
    }
    // Indices refer to the order that Points() produces, outer loop first and then the holes, so
    // the two must change together. A square with a square hole gives 0 1, 1 2, 2 3, 3 0 and then
    // 4 5, 5 6, 6 7, 7 4.
    std::vector<int> Segments() const
    {
        std::vector<int> s;
        int start = 0;
        // Captures start by reference and advances it, so each call numbers its loop from where
        // the previous one ended.
        auto close = [&](const Loop& l)
        {
            const int n = static_cast<int>(l.points.size());
            for (int i = 0; i < n; ++i)
            {
                s.push_back(start + i);
                s.push_back(start + (i + 1) % n);
            }
            start += n;
        };
        close(outer);
        for (const Loop& h : holes)
            close(h);
        return s;
    }
    // Right only when the holes lie inside the outer loop and do not overlap. The square with the
    // square hole gives 16 - 4 = 12.
    double Area() const
    {
        double a = Shoelace(outer.points);
        for (const Loop& h : holes)
            a -= Shoelace(h.points);
        return a;
    }
};

// Half the cross product of the edges from a to b and from a to c: positive for counter-clockwise
// corners, negative for clockwise, zero when collinear. Vertex i sits at positions 2i and 2i + 1
// of the flat list.
double SignedTriangleArea(const std::vector<double>& pts, int a, int b, int c)
{
    auto x = [&](int i) { return pts[2 * static_cast<size_t>(i)]; };
    auto y = [&](int i) { return pts[2 * static_cast<size_t>(i) + 1]; };
    return ((x(b) - x(a)) * (y(c) - y(a)) - (x(c) - x(a)) * (y(b) - y(a))) / 2.0;
}

// Appends p to a copy of the list so that it gets an index of its own, then asks whether it lies
// left of all three edges. The corners must run counter-clockwise, and a point on an edge counts
// as inside.
bool InTriangle(const std::vector<double>& pts, int a, int b, int c, const mVPoint& p)
{
    std::vector<double> q = pts;
    q.push_back(p[0]);
    q.push_back(p[1]);
    const int s = static_cast<int>(q.size() / 2 - 1);
    return SignedTriangleArea(q, a, b, s) >= 0.0 && SignedTriangleArea(q, b, c, s) >= 0.0 &&
           SignedTriangleArea(q, c, a, s) >= 0.0;
}

class TriangulationInvariants : public ::testing::TestWithParam<Region>
{
};

void PrintTo(const Region& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(TriangulationInvariants, HoldForThePolygon)
{
    const Region& region = GetParam();
    const std::vector<mVPoint> points = region.Points();
    std::vector<int> segments = region.Segments();
    mVTriangleCommand command(points);
    command.SetSegmentList(segments);
    command.SetHoleList(region.seeds);
    ASSERT_TRUE(command.Execute());
    // The caller takes over the mesh here. After this the command must not run Execute or
    // ClearMesh again, because both delete the mesh it still points to.
    std::unique_ptr<mVMesh> mesh(command.GetResultMesh());
    ASSERT_TRUE(mesh);

    const std::vector<double>& out = command.GetOutPtList();
    const std::vector<int32_t>& tri = command.GetOutTragList();
    const int n = static_cast<int>(points.size());
    const int h = static_cast<int>(region.holes.size());
    // No new vertex anywhere, so none on a boundary segment; input vertex i is output i.
    ASSERT_EQ(out.size(), 2 * points.size());
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ(out[2 * static_cast<size_t>(i)], points[static_cast<size_t>(i)][0]);
        EXPECT_EQ(out[2 * static_cast<size_t>(i) + 1], points[static_cast<size_t>(i)][1]);
    }
    // A simple polygon of n corners splits into n - 2 triangles, and each hole adds two more. The
    // square with a hole gives 8 + 2 - 2 = 8, the disc with two holes 96 + 4 - 2 = 98.
    ASSERT_EQ(static_cast<int>(tri.size()), 3 * (n + 2 * h - 2));

    double area = 0.0;
    std::set<std::pair<int, int>> edges;
    for (size_t t = 0; t < tri.size(); t += 3)
    {
        const double a = SignedTriangleArea(out, tri[t], tri[t + 1], tri[t + 2]);
        EXPECT_GT(a, 0.0) << "triangle " << t / 3 << " is not counter-clockwise";
        area += a;
        for (int k = 0; k < 3; ++k)
        {
            const int u = tri[t + k], v = tri[t + (k + 1) % 3];
            // Neighbouring triangles run along a shared edge in opposite directions, so the
            // smaller index goes first to make both the same entry.
            edges.emplace(std::min(u, v), std::max(u, v));
        }
        for (const mVPoint& seed : region.seeds)
            EXPECT_FALSE(InTriangle(out, tri[t], tri[t + 1], tri[t + 2], seed));
    }
    // The tolerance scales with the area, as rounding in the sum does. A filled hole or a missing
    // piece would shift the total far beyond it.
    EXPECT_NEAR(area, region.Area(), 1e-9 * region.Area());
    // Every input segment must survive whole as one triangle edge, whichever way round it was
    // given.
    for (size_t s = 0; s < segments.size(); s += 2)
        EXPECT_TRUE(edges.count(
            {std::min(segments[s], segments[s + 1]), std::max(segments[s], segments[s + 1])}))
            << "segment " << s / 2 << " is not an edge";

    EXPECT_EQ(mesh->GetVertexCount(), n);
    EXPECT_EQ(mesh->GetFaceCount(), n + 2 * h - 2);
    for (const mVVertex& v : mesh->GetVertices())
        EXPECT_EQ(v.GetPos()[2], 0.0);
    // Counter-clockwise triangles in the z = 0 plane have normals along +z, so this also checks
    // that the mesh keeps the winding of the index list.
    for (const mVFace& f : mesh->GetFaces())
        EXPECT_NEAR(f.GetNormal()[2], 1.0, 1e-12);
    EXPECT_TRUE(MeshInvariantsHold(*mesh));
}

Region SquareWithSquareHole()
{
    Region r{"SquareWithSquareHole",
             Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}),
             {Polygon({{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}})},
             {{2, 2, 0}}};
    return r;
}

// The L, the star and the comb have reflex corners, where a fan from one vertex would leave the
// polygon. The disc has one clockwise and one counter-clockwise hole, so carving cannot depend on
// the winding.
INSTANTIATE_TEST_SUITE_P(
    Polygons, TriangulationInvariants,
    ::testing::Values(
        Region{"Square", Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), {}, {}},
        Region{"LShape",
               Polygon({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}),
               {},
               {}},
        Region{"Star", Star(7, 5.0, 1.5), {}, {}},
        Region{"Comb",
               Polygon({{0, 0, 0},
                        {5, 0, 0},
                        {5, 3, 0},
                        {4, 3, 0},
                        {4, 1, 0},
                        {3, 1, 0},
                        {3, 3, 0},
                        {2, 3, 0},
                        {2, 1, 0},
                        {1, 1, 0},
                        {1, 3, 0},
                        {0, 3, 0}}),
               {},
               {}},
        SquareWithSquareHole(),
        Region{"DiscWithTwoHoles",
               Circle(64, 10.0, 0.0, 0.0, false),
               {Circle(16, 2.0, -4.0, 0.0, true), Circle(16, 2.0, 4.0, 1.0, false)},
               {{-4.0, 0.0, 0.0}, {4.0, 1.0, 0.0}}}),
    [](const ::testing::TestParamInfo<Region>& info) { return info.param.name; });

// Hostile input: what comes out and whether it counts as success.
struct Hostile
{
    std::string name;
    std::vector<mVPoint> points;
    std::vector<int> segments;
    std::vector<mVPoint> holes;
    bool ok;
    // Counts every output slot, including unused repeated points and vertices added at crossings;
    // zero when the run fails.
    int outPoints;
    int triangles;
};

const std::vector<mVPoint> kUnitSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<int> kSquareSides = {0, 1, 1, 2, 2, 3, 3, 0};

// Takes the first list by value, so the shared constants passed in stay unchanged.
std::vector<int> Plus(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<mVPoint> Plus(std::vector<mVPoint> a, const std::vector<mVPoint>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TriangulationHostile : public ::testing::TestWithParam<Hostile>
{
};

void PrintTo(const Hostile& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(TriangulationHostile, GivesTheDocumentedResult)
{
    const Hostile& c = GetParam();
    mVTriangleCommand command(c.points);
    std::vector<int> segments = c.segments;
    command.SetSegmentList(segments);
    command.SetHoleList(c.holes);
    // Not an ASSERT, because the output sizes and the mesh pointer are checked for refused input
    // as well.
    EXPECT_EQ(command.Execute(), c.ok);
    std::unique_ptr<mVMesh> mesh(command.GetResultMesh());
    EXPECT_EQ(static_cast<int>(command.GetOutPtList().size()), 2 * c.outPoints);
    EXPECT_EQ(static_cast<int>(command.GetOutTragList().size()), 3 * c.triangles);
    EXPECT_EQ(mesh != nullptr, c.ok);
    if (mesh)
    {
        EXPECT_EQ(mesh->GetFaceCount(), c.triangles);
        EXPECT_TRUE(MeshInvariantsHold(*mesh));
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The crossing case follows 2n - 2 - hull for n points: 18 - 2 - 4 = 12 triangles. Segments are
// dropped one by one when they have equal indices, equal positions (1 and 4 are both (1, 0)), an
// index outside the list or no partner. If nothing usable remains, the run succeeds with no
// triangles, whereas an empty segment list fills the hull. Non-finite coordinates, too few points
// and points without any area fail and leave every output empty.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TriangulationHostile,
    ::testing::Values(
        // Two diagonals of an inner square cross at a new vertex 8; 9 points, 4 on the hull.
        Hostile{"CrossingSegments",
                Plus(std::vector<mVPoint>{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
                     {{1, 1, 0}, {3, 3, 0}, {3, 1, 0}, {1, 3, 0}}),
                Plus(kSquareSides, {4, 5, 6, 7}),
                {},
                true,
                9,
                12},
        Hostile{"ZeroLengthSegments",
                Plus(kUnitSquare, {{1, 0, 0}}),
                Plus(kSquareSides, {2, 2, 1, 4}),
                {},
                true,
                5,
                2},
        Hostile{"IndicesOutOfRange",
                kUnitSquare,
                Plus(kSquareSides, {0, 99, -1, 2, 4, 0}),
                {},
                true,
                4,
                2},
        Hostile{"OddLengthList", kUnitSquare, Plus(kSquareSides, {2}), {}, true, 4, 2},
        Hostile{"RepeatedPointLeftUnused",
                Plus(kUnitSquare, {{1, 1, 0}}),
                kSquareSides,
                {},
                true,
                5,
                2},
        Hostile{"HolesWithoutSegmentsIgnored", kUnitSquare, {}, {{0.5, 0.5, 0}}, true, 4, 2},
        Hostile{"OnlyUnusableSegments", kUnitSquare, {1, 1, 7, 0}, {}, true, 4, 0},
        Hostile{"NaNPoint", Plus(kUnitSquare, {{kNaN, 0.5, 0}}), {}, {}, false, 0, 0},
        Hostile{"InfiniteHole",
                kUnitSquare,
                kSquareSides,
                {{std::numeric_limits<double>::infinity(), 0, 0}},
                false,
                0,
                0},
        Hostile{"TwoPoints", {{0, 0, 0}, {1, 0, 0}}, {0, 1}, {}, false, 0, 0},
        Hostile{"NoPoints", {}, {}, {}, false, 0, 0},
        Hostile{"Collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, {0, 3}, {}, false, 0, 0},
        Hostile{"AllOnePoint", {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, {}, {}, false, 0, 0}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return info.param.name; });

TEST(TriangleCommand, CrossingSegmentsMeetAtANewVertexAfterTheInput)
{
    mVTriangleCommand command(
        {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 3, 0}, {3, 1, 0}, {1, 3, 0}});
    std::vector<int> segments = Plus(kSquareSides, {4, 5, 6, 7});
    command.SetSegmentList(segments);
    ASSERT_TRUE(command.Execute());
    std::unique_ptr<mVMesh> mesh(command.GetResultMesh());
    // Eighteen numbers are nine points, so the added vertex has index 8 and its coordinates sit at
    // 16 and 17. The diagonals (1, 1) to (3, 3) and (3, 1) to (1, 3) meet at (2, 2).
    ASSERT_EQ(command.GetOutPtList().size(), 18u);
    EXPECT_NEAR(command.GetOutPtList()[16], 2.0, 1e-12);
    EXPECT_NEAR(command.GetOutPtList()[17], 2.0, 1e-12);
    // Both halves of both diagonals are edges.
    std::set<std::pair<int, int>> edges;
    const std::vector<int32_t>& tri = command.GetOutTragList();
    for (size_t t = 0; t < tri.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            edges.emplace(std::min(tri[t + k], tri[t + (k + 1) % 3]),
                          std::max(tri[t + k], tri[t + (k + 1) % 3]));
    // The new vertex has the highest index, so {end, 8} already has the smaller-first order used
    // in the set.
    for (int end : {4, 5, 6, 7})
        EXPECT_TRUE(edges.count({end, 8})) << end;
}

TEST(TriangleCommand, RepeatedPointKeepsItsSlotWithoutTriangles)
{
    mVTriangleCommand command(Plus(kUnitSquare, {{1, 0, 0}}));
    ASSERT_TRUE(command.Execute());
    std::unique_ptr<mVMesh> mesh(command.GetResultMesh());
    // Vertex 4 repeats vertex 1, and triangles must use the earlier index. Its coordinates still
    // stand at positions 8 and 9, so output indices keep matching the input.
    for (int32_t id : command.GetOutTragList())
        EXPECT_NE(id, 4);
    EXPECT_EQ(command.GetOutPtList()[8], 1.0);
    EXPECT_EQ(command.GetOutPtList()[9], 0.0);
}

TEST(TriangleCommand, SquareCornersWithoutSegments)
{
    // With no segments the whole convex hull is filled: two triangles, and the four corners in
    // input order.
    mVTriangleCommand command(kUnitSquare);
    ASSERT_TRUE(command.Execute());
    std::unique_ptr<mVMesh> mesh(command.GetResultMesh());
    EXPECT_EQ(command.GetOutTragList().size(), 6u);
    EXPECT_EQ(command.GetOutPtList().size(), 8u);
    ASSERT_EQ(mesh->GetVertexCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mesh->GetVertex(i).GetPos(),
                  mVPoint(kUnitSquare[static_cast<size_t>(i)][0],
                          kUnitSquare[static_cast<size_t>(i)][1], 0.0));
}

TEST(TriangleCommand, InputZIsIgnored)
{
    // The three heights differ, so any z carried through would show up in the mesh.
    mVTriangleCommand command({{0, 0, 5}, {1, 0, -2}, {0, 1, 7}});
    ASSERT_TRUE(command.Execute());
    std::unique_ptr<mVMesh> mesh(command.GetResultMesh());
    for (const mVVertex& v : mesh->GetVertices())
        EXPECT_EQ(v.GetPos()[2], 0.0);
}

TEST(TriangleCommand, ExecuteAgainReplacesTheMeshAndTheDestructorLeavesIt)
{
    // Declared outside the block so that the mesh outlives the command that made it.
    std::unique_ptr<mVMesh> kept;
    {
        mVTriangleCommand command(kUnitSquare);
        EXPECT_EQ(command.GetResultMesh(), nullptr);
        command.ClearMesh(); // nothing to delete yet
        ASSERT_TRUE(command.Execute());
        ASSERT_TRUE(command.Execute()); // the first mesh is deleted (the sanitizer build sees a
                                        // leak otherwise)
        ASSERT_NE(command.GetResultMesh(), nullptr);
        // Takes the second mesh. If the command's destructor deleted it at the end of this block,
        // the face count below would read freed memory and kept would delete it twice.
        kept.reset(command.GetResultMesh());
    }
    EXPECT_EQ(kept->GetFaceCount(), 2);

    mVTriangleCommand command(kUnitSquare);
    ASSERT_TRUE(command.Execute());
    // Nothing else owns this mesh, so ClearMesh has to free it as well as reset the pointer.
    command.ClearMesh();
    EXPECT_EQ(command.GetResultMesh(), nullptr);
}

TEST(TriangleCommand, FailureDropsThePreviousResult)
{
    mVTriangleCommand command(kUnitSquare);
    ASSERT_TRUE(command.Execute());
    // Two points are too few to triangulate. The first mesh was not taken into a unique_ptr
    // because the command still holds it and drops it in the failing run.
    command.SetPointList({{0, 0, 0}, {1, 0, 0}});
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(command.GetResultMesh(), nullptr);
    EXPECT_TRUE(command.GetOutPtList().empty());
    EXPECT_TRUE(command.GetOutTragList().empty());
}

TEST(TriangleCommand, PlanarPointsMapIntoTheirPlaneAndBack)
{
    // Points of the plane through (1, 2, 3) spanned by (1, 1, 0) and (0, 1, 1).
    const mVPoint o(1, 2, 3);
    const mVVector u(1, 1, 0), v(0, 1, 1);
    // The four points are (1, 2, 3), (3, 4, 3), (2, 6, 6) and (1.5, 1, 1.5). The last lies on the
    // far side of the origin point along v, so negative coordinates are covered too.
    std::vector<mVPoint> in = {o, o + u * 2.0, o + u + v * 3.0, o + v * -1.5 + u * 0.5};
    mVTriangleCommand command;
    std::vector<mVPoint> out;
    const mVMatrix back = mVTriangleCommandPrivateAccess::ToPlane(command, in, out);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_NEAR(out[0].DistanceToPoint(mVPoint()), 0.0, 1e-12);
    // The first point becomes the origin and the second fixes the x axis. It lies 2u away, and u
    // has length sqrt(2), hence x = 2 sqrt(2).
    EXPECT_NEAR(out[1].DistanceToPoint(mVPoint(2.0 * std::sqrt(2.0), 0, 0)), 0.0, 1e-12);
    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_NEAR(out[i][2], 0.0, 1e-12);
        // The returned matrix goes from the plane back to space, so applying it to a flattened
        // point must give the input point again.
        EXPECT_NEAR((back * out[i]).DistanceToPoint(in[i]), 0.0, 1e-12);
    }

    // Two points do not determine a plane, yet the mapping must still work. The offset (0, 3, 4)
    // has length 5, so the second point lands at (5, 0, 0).
    std::vector<mVPoint> two = {o, o + mVVector(0, 3, 4)};
    const mVMatrix back2 = mVTriangleCommandPrivateAccess::ToPlane(command, two, out);
    EXPECT_NEAR(out[1].DistanceToPoint(mVPoint(5, 0, 0)), 0.0, 1e-12);
    EXPECT_NEAR((back2 * out[1]).DistanceToPoint(two[1]), 0.0, 1e-12);
    // The list still holds two points from the call above, so this also shows that empty input
    // clears it.
    EXPECT_TRUE(mVTriangleCommandPrivateAccess::ToPlane(command, {}, out).IsIdentity());
    EXPECT_TRUE(out.empty());
}
} // namespace
