/*
 * Exercises geometry on whole meshes: plane and line cuts, measures, grouping, merging, welding of
 * loose triangles, scaling and saving as STL. Outside the soup tests the meshes come from two
 * small helpers, a centred box and a flat strip, whose ids, counts and coordinates can be worked
 * out by hand. Two soup tests instead compare the welder with slow reference welds on seeded
 * random points. Tests that change topology finish with MeshInvariantsHold, which looks at the
 * connectivity the single checks do not reach.
 */
#include "common/MeshInvariants.h"
#include "common/ScratchDir.h"
#include "core/mesh/mVMesh.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

using test_common::MeshInvariantsHold;

using test_common::TempPath;

namespace
{
// The extents are full side lengths around the origin, so 2, 4, 6 gives corners at plus and minus
// 1, 2, 3.
std::unique_ptr<mVMesh> Box(double ex, double ey, double ez)
{
    const double extents[3] = {ex, ey, ez};
    return mVMesh::CreateBoxMesh(mVFrame::World(), extents);
}

// An open strip of 2 n triangles along x, from y = 0 to y = 1.
mVMesh Strip(int n)
{
    // Column i holds vertex 2i at y = 0 and 2i + 1 at y = 1. Cell i gives face 2i below the
    // diagonal and 2i + 1 above it; for n = 1 these are (0, 2, 3) and (0, 3, 1). Both wind
    // counter-clockwise seen from +z, so the normals are (0, 0, 1).
    mVMesh m;
    for (int i = 0; i <= n; ++i)
    {
        m.AddVertex(mVPoint(i, 0, 0));
        m.AddVertex(mVPoint(i, 1, 0));
    }
    for (int i = 0; i < n; ++i)
    {
        m.AddFace(2 * i, 2 * i + 2, 2 * i + 3, FACE_STYLE_NORMAL);
        m.AddFace(2 * i, 2 * i + 3, 2 * i + 1, FACE_STYLE_NORMAL);
    }
    m.CalculateFaceNormal();
    return m;
}

} // namespace

TEST(mVMeshGeometryTest, BoxMeshIsClosedWithOutwardNormals)
{
    const auto box = Box(2, 4, 6);
    EXPECT_EQ(box->GetVertexCount(), 8);
    // Twelve box edges and one diagonal on each of the six sides; 8 - 18 + 12 = 2, as a closed
    // surface without holes requires.
    EXPECT_EQ(box->GetEdgeCount(), 18);
    EXPECT_EQ(box->GetFaceCount(), 12);
    EXPECT_TRUE(box->IsClosure());
    EXPECT_TRUE(MeshInvariantsHold(*box));
    EXPECT_EQ(box->GetVertex(0).GetPos(), mVPoint(-1, -2, -3));
    EXPECT_EQ(box->GetVertex(6).GetPos(), mVPoint(1, 2, 3));
    for (int f = 0; f < 12; ++f)
    {
        const mVFace& face = box->GetFace(f);
        mVPoint centre;
        for (int k = 0; k < 3; ++k)
            centre += box->GetVertex(face.VtxId(k)).GetPos();
        centre /= 3.0;
        // The box is centred on the origin, so the vector from there to the face centre points
        // outwards, and a positive dot product means the normal does too.
        EXPECT_GT(face.GetNormal() % (centre - mVPoint()), 0.0) << "face " << f;
    }
    // Fewer than three extents give no mesh; a fourth value is ignored.
    EXPECT_EQ(mVMesh::CreateBoxMeshWrapper(mVFrame::World(), {1.0, 2.0}), nullptr);
    EXPECT_EQ(mVMesh::CreateBoxMeshWrapper(mVFrame::World(), {1.0, 2.0, 3.0, 9.0})->GetFaceCount(),
              12);
    // Edges of lengths 2, 4, 6 (four each) and six face diagonals.
    const double diagonals =
        2 * (std::sqrt(4.0 + 16.0) + std::sqrt(4.0 + 36.0) + std::sqrt(16.0 + 36.0));
    EXPECT_NEAR(box->CalculateAveEdgeLength(), (4 * (2 + 4 + 6) + diagonals) / 18.0, 1e-12);
    // Faces 0 and 1 are the two halves of one 2 x 6 side.
    EXPECT_DOUBLE_EQ(box->GetFaceArea(0) + box->GetFaceArea(1), 2.0 * 6.0);
}

TEST(mVMeshGeometryTest, PlaneSectionOfAClosedBoxIsOneClosedLoop)
{
    const auto box = Box(2, 2, 2);
    std::vector<std::vector<mVEdgePoint>> cuts;
    // Over the box the plane's height runs from 0.25 - 0.3 = -0.05 to 0.55. It therefore misses
    // top, bottom and every vertex and cuts the four side walls, where the four upright edges and
    // the repeated first point already make five entries.
    box->Intersect(mVPlane(mVPoint(0, 0, 0.25), mVVector(0.1, 0.2, 1)), cuts);
    ASSERT_EQ(cuts.size(), 1u);
    const std::vector<mVEdgePoint>& loop = cuts[0];
    ASSERT_GE(loop.size(), 5u);
    EXPECT_EQ(loop.front().point, loop.back().point);
    for (const mVEdgePoint& p : loop)
    {
        EXPECT_EQ(p.element->GetObjectType(), EDGE_TYPE);
        EXPECT_NEAR(0.1 * p.point[0] + 0.2 * p.point[1] + p.point[2], 0.25, 1e-12);
        // On the surface: one coordinate at +-1.
        EXPECT_NEAR(std::max({std::fabs(p.point[0]), std::fabs(p.point[1]), std::fabs(p.point[2])}),
                    1.0, 1e-12);
    }
    cuts.clear();
    // The plane lies above the box top at z = 1; no cut must leave the list empty, not add an
    // empty loop.
    box->Intersect(mVPlane(mVPoint(0, 0, 5), mVVector(0, 0, 1)), cuts);
    EXPECT_TRUE(cuts.empty());
}

TEST(mVMeshGeometryTest, PlaneSectionOfAnOpenStripStartsOnTheBoundary)
{
    const mVMesh strip = Strip(4);
    std::vector<std::vector<mVEdgePoint>> cuts;
    // The plane x + 0.3 y = 1.5 meets y = 0 at x = 1.5 and y = 1 at x = 1.2. It passes no vertex,
    // so both ends are edge points and the casts below are valid.
    strip.Intersect(mVPlane(mVPoint(1.5, 0, 0), mVVector(1, 0.3, 0)), cuts);
    ASSERT_EQ(cuts.size(), 1u);
    const auto& cut = cuts[0];
    ASSERT_GE(cut.size(), 2u);
    EXPECT_TRUE(static_cast<const mVEdge*>(cut.front().element)->IsBoundary());
    EXPECT_TRUE(static_cast<const mVEdge*>(cut.back().element)->IsBoundary());
    EXPECT_NE(cut.front().point, cut.back().point);

    cuts.clear();
    strip.Intersect(mVPlane(mVPoint(2, 0, 0), mVVector(1, 0, 0)), cuts); // through vertices 4, 5
    ASSERT_EQ(cuts.size(), 1u);
    bool sawVertex = false;
    // Where the plane goes through a vertex, the element is that vertex and no edge. Code that
    // reads the result must test the object type before it casts.
    for (const mVEdgePoint& p : cuts[0])
        if (p.element->GetObjectType() == VERTEX_TYPE)
        {
            sawVertex = true;
            EXPECT_EQ(p.point[0], 2.0);
        }
    EXPECT_TRUE(sawVertex);
}

TEST(mVMeshGeometryTest, LineThroughFace)
{
    const mVMesh strip = Strip(1); // face 0: (0,0,0) (1,0,0) (1,1,0)
    mVPoint hit;
    // The plane is met behind the line's point: no parameter test.
    EXPECT_TRUE(
        strip.IntersectFaceWithLine(0, mVLine(mVPoint(0.75, 0.25, -3), mVVector(0, 0, -1)), hit));
    EXPECT_NEAR(hit.DistanceToPoint(mVPoint(0.75, 0.25, 0)), 0.0, 1e-12);
    // At (0.25, 0.75) the line goes through the upper triangle, face 1. It meets the plane of face
    // 0 but outside the triangle.
    EXPECT_FALSE(
        strip.IntersectFaceWithLine(0, mVLine(mVPoint(0.25, 0.75, 1), mVVector(0, 0, 1)), hit));
    // A line parallel to the face has no single meeting point and is refused.
    EXPECT_FALSE(strip.IntersectFaceWithLine(0, mVLine(mVPoint(0, 0, 1), mVVector(1, 0, 0)), hit));
}

TEST(mVMeshGeometryTest, MeasuresAndNearestVertex)
{
    const mVMesh strip = Strip(3);
    double d = 0;
    EXPECT_EQ(strip.NearestVxtId(strip.GetVertex(5).GetPos(), d), 5);
    EXPECT_EQ(d, 0.0);
    // Vertex 7 is (3, 1, 0), which is 0.1 and 0.2 away along x and y.
    EXPECT_EQ(strip.NearestVxtId(mVPoint(2.9, 1.2, 0), d), 7);
    EXPECT_NEAR(d, std::hypot(0.1, 0.2), 1e-12);
    // An empty mesh gives -1 and leaves the largest double as the distance, so the id has to be
    // checked first.
    EXPECT_EQ(mVMesh().NearestVxtId(mVPoint(), d), -1);
    EXPECT_EQ(d, std::numeric_limits<double>::max());

    EXPECT_EQ(strip.GetBaryCentre(false), mVPoint(1.5, 0.5, 0));
    EXPECT_EQ(strip.GetVertexNormal(2), mVVector(0, 0, 1));
    mVMesh gum = Strip(1);
    for (mVFace& f : gum.GetFaces())
        f.SetFaceStyle(FACE_STYLE_GUM);
    // With the flag set and every face styled as gum, the centre is NaN instead of some default
    // point. The mean edge length of an empty mesh behaves the same, so callers must be ready for
    // NaN.
    EXPECT_TRUE(std::isnan(gum.GetBaryCentre(true)[0]));
    EXPECT_TRUE(std::isnan(mVMesh().CalculateAveEdgeLength()));

    std::vector<double> coords;
    std::vector<int32_t> ids;
    strip.GetGeometry(coords, ids);
    // Eight vertices with three coordinates each, and six faces with three ids each.
    EXPECT_EQ(coords.size(), 24u);
    EXPECT_EQ(ids.size(), 18u);
}

TEST(mVMeshGeometryTest, GroupsAndSubMesh)
{
    auto merged = Box(1, 1, 1);
    const auto other =
        mVMesh::CreateBoxMesh(mVFrame(mVPoint(5, 0, 0), mVVector(1, 0, 0), mVVector(0, 1, 0)),
                              std::array<double, 3>{1, 1, 1}.data());
    std::map<int32_t, int32_t> map;
    // The map starts empty, so nothing is welded: the second box keeps its own 8 vertices,
    // numbered from 8, and its 12 faces, numbered from 12.
    ASSERT_TRUE(merged->MergeMesh(other.get(), map));
    EXPECT_TRUE(MeshInvariantsHold(*merged));
    std::vector<int32_t> all(24);
    // The faces are passed in descending order to show that a group starts with the first face of
    // the input, 23, and not with the lowest id.
    for (int i = 0; i < 24; ++i)
        all[i] = 23 - i;
    std::vector<std::vector<int32_t>> groups;
    merged->GroupByFace(all, groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].front(), 23);
    EXPECT_EQ(groups[0].size(), 12u);
    groups.clear();
    // Vertices 0, 1 and 2 belong to the first box, 8 and 9 to the second.
    merged->GroupByVertex({0, 1, 8, 9, 2}, groups);
    EXPECT_EQ(groups.size(), 2u);
    groups.clear();
    std::set<int32_t> edges;
    for (int e = 0; e < merged->GetEdgeCount(); ++e)
        edges.insert(e);
    merged->GroupByEdge(edges, groups);
    EXPECT_EQ(groups.size(), 2u);

    // Sub-mesh of one face: new ids by first appearance.
    const int32_t f = 7;
    // The entry 99 is left in on purpose: the expected map below does not hold it, so
    // CreateSubMesh has to discard old contents.
    std::map<int32_t, int32_t> newToOld{{99, 99}};
    const auto sub = merged->CreateSubMesh({f}, newToOld);
    ASSERT_EQ(sub->GetFaceCount(), 1);
    const std::vector<int32_t> old = merged->GetFace(f).GetVIds();
    EXPECT_EQ(newToOld, (std::map<int32_t, int32_t>{{0, old[0]}, {1, old[1]}, {2, old[2]}}));
    EXPECT_EQ(sub->GetFace(0).GetVIds(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(sub->GetFace(0).GetNormal(), merged->GetFace(f).GetNormal());
}

TEST(mVMeshGeometryTest, MergeWithPremappedVertexWelds)
{
    mVMesh target = Strip(1);
    mVMesh other = Strip(1);
    other.GetFace(1).SetFaceStyle(FACE_STYLE_GUM);
    // The entry says that vertex 0 of the other mesh is vertex 3 of the target, so just three
    // vertices are added. The other mesh's faces 0 and 1 become 2 and 3; the first was (0, 2, 3),
    // hence its first corner is now 3.
    std::map<int32_t, int32_t> map{{0, 3}};
    ASSERT_TRUE(target.MergeMesh(&other, map));
    EXPECT_EQ(target.GetVertexCount(), 4 + 3);
    EXPECT_EQ(target.GetFace(2).VtxId(0), 3);
    EXPECT_EQ(target.GetFace(3).GetFaceStyle(), FACE_STYLE_GUM);
    EXPECT_TRUE(MeshInvariantsHold(target));
}

TEST(mVMeshGeometryTest, PolygonSoupWeldsWithinTolerance)
{
    // In order the points get the ids 0, 1, 2, then 1, 3, 2, then 4, 4, 5. The tenth point
    // completes no triangle and is dropped, so (7, 7, 7) never becomes a vertex.
    const std::vector<mVPoint> soup = {{0, 0, 0}, {1, 0, 0},        {0, 1, 0}, {1, 0, 5e-8},
                                       {1, 1, 0}, {0, 1 + 9e-8, 0}, {2, 2, 2}, {2, 2, 2 + 1e-8},
                                       {3, 3, 3}, {7, 7, 7}};
    mVMesh m;
    ASSERT_TRUE(m.CreateFromPolygonSoup(soup));
    EXPECT_EQ(m.GetVertexCount(), 6); // the degenerate third triangle keeps its vertices
    EXPECT_EQ(m.GetFaceCount(), 2);
    EXPECT_EQ(m.GetFace(1).GetVIds(), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_TRUE(MeshInvariantsHold(m));
}

// The welder must agree with the ordered map keyed by PointCompare on clustered input.
TEST(mVMeshGeometryTest, PolygonSoupMatchesTheOrderedMapWeld)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-40.0, 40.0);
    // Two jittered copies of one site differ by at most 8e-8 on an axis, below the 1e-7 tolerance,
    // so copies of a site weld whatever their order.
    std::uniform_real_distribution<double> jitter(-4e-8, 4e-8);
    std::vector<mVPoint> sites(2000);
    for (mVPoint& p : sites)
        p = mVPoint(coord(rng), coord(rng), coord(rng));
    // Even with jitter these two sites stay at least 5e-7 - 8e-8 = 4.2e-7 apart in x and must not
    // weld.
    sites[1] = mVPoint(sites[0][0] + 5e-7, sites[0][1], sites[0][2]); // close but distinct
    std::vector<mVPoint> soup(30000);
    for (mVPoint& p : soup)
    {
        const mVPoint& s = sites[rng() % sites.size()];
        p = rng() % 2 ? s : mVPoint(s[0] + jitter(rng), s[1] + jitter(rng), s[2] + jitter(rng));
    }
    std::map<mVPoint, int32_t, PointCompare> reference{PointCompare(1e-7)};
    std::vector<mVPoint> firsts;
    // emplace succeeds only for the first point of a weld, so ids count up by first appearance and
    // the first position is the one kept.
    for (const mVPoint& p : soup)
        if (reference.emplace(p, static_cast<int32_t>(firsts.size())).second)
            firsts.push_back(p);
    mVMesh m;
    m.CreateFromPolygonSoup(soup);
    ASSERT_EQ(m.GetVertexCount(), static_cast<int32_t>(firsts.size()));
    for (size_t i = 0; i < firsts.size(); ++i)
        ASSERT_EQ(m.GetVertex(static_cast<int32_t>(i)).GetPos(), firsts[i]);
    int faces = 0;
    for (size_t t = 0; t < soup.size() / 3; ++t)
    {
        // Every soup point went into the map above, so operator[] finds an entry here and never
        // adds one.
        const int32_t a = reference[soup[3 * t]], b = reference[soup[3 * t + 1]],
                      c = reference[soup[3 * t + 2]];
        if (a != b && b != c && c != a)
            ++faces;
    }
    EXPECT_LE(m.GetFaceCount(), faces); // non-manifold triangles are refused
    EXPECT_TRUE(MeshInvariantsHold(m));
}

// Welding by definition: each point joins the lowest-numbered earlier vertex within 1e-7
// on every axis, or becomes a new one (a point that is not finite always does).
void WeldByDefinition(const std::vector<mVPoint>& points, std::vector<int32_t>& ids,
                      std::vector<mVPoint>& unique)
{
    for (const mVPoint& p : points)
    {
        int32_t id = -1;
        // The search runs upwards and stops at the first match, which yields the lowest id.
        // Distances are taken to the stored first point of a vertex, never to later points that
        // joined it.
        for (size_t v = 0; v < unique.size() && id == -1; ++v)
            if (std::fabs(unique[v][0] - p[0]) <= 1e-7 && std::fabs(unique[v][1] - p[1]) <= 1e-7 &&
                std::fabs(unique[v][2] - p[2]) <= 1e-7)
                id = static_cast<int32_t>(v);
        if (id == -1)
        {
            id = static_cast<int32_t>(unique.size());
            unique.push_back(p);
        }
        // One id is stored per point, so triangle t has the ids at 3t, 3t + 1 and 3t + 2.
        ids.push_back(id);
    }
}

// Repeats close together (the welder answers bit-equal recent corners without a search)
// among points that chain within the tolerance without being equal, signed zeros and NaNs;
// and a cell crowded with distinct points, which sends the welder down its fallback.
TEST(mVMeshGeometryTest, PolygonSoupNumbersLikeTheDefinition)
{
    std::mt19937 rng(5);
    const double nan = std::nan("");
    // 0.0 and -0.0 weld but differ in their bits, so the vertex shows which came first. The NaN
    // point does not even weld with itself: each time it is drawn, it adds a vertex.
    std::vector<mVPoint> pool = {{0.0, 0, 0}, {-0.0, 0, 0}, {nan, 0, 0}, {1, 1, 1}};
    // Point 1 is 0.6e-7 from (1, 1, 1) in x and welds with it; point 2 is 1.2e-7 away and does
    // not, though it is within reach of point 1. The result thus depends on the order of arrival.
    for (int i = 1; i < 12; ++i) // 1 - 0.6e-7 i: neighbours weld, the chain does not
        pool.emplace_back(1 - 0.6e-7 * i, 1, 1 + 0.3e-7 * (i % 3));
    for (int i = 0; i < 40; ++i)
        pool.emplace_back(3 + (rng() % 7) * 0.8e-7, 2 + (rng() % 5) * 0.8e-7, 0.5);
    std::vector<mVPoint> crowd; // 125 distinct vertices in one weld cell
    // The step of 1.2e-7 on a 5 x 5 x 5 lattice is just above the tolerance, so no two of these
    // points weld.
    for (int i = 0; i < 125; ++i)
        crowd.emplace_back(8 + 1.2e-7 * (i % 5), 8 + 1.2e-7 * (i / 5 % 5), 8 + 1.2e-7 * (i / 25));

    for (const std::vector<mVPoint>* source : {&pool, &crowd})
    {
        SCOPED_TRACE(source == &pool ? "chains" : "crowded cell");
        std::vector<mVPoint> soup;
        // Two draws in three repeat one of the last eight corners. The size test comes first,
        // because with fewer corners the unsigned index could wrap below zero.
        for (int i = 0; i < 3000; ++i)
        {
            // Mostly a repeat of one of the last few corners, else a fresh pick.
            if (soup.size() > 8 && rng() % 3 != 0)
                soup.push_back(soup[soup.size() - 1 - rng() % 8]);
            else
                soup.push_back((*source)[rng() % source->size()]);
        }
        std::vector<int32_t> ids;
        std::vector<mVPoint> unique;
        WeldByDefinition(soup, ids, unique);

        mVMesh m;
        ASSERT_TRUE(m.CreateFromPolygonSoup(soup));
        ASSERT_EQ(m.GetVertexCount(), static_cast<int32_t>(unique.size()));
        // Compared bit by bit, since == would accept -0.0 for 0.0 and would reject a NaN that was
        // stored correctly.
        for (size_t v = 0; v < unique.size(); ++v)
            ASSERT_EQ(std::memcmp(&m.GetVertex(static_cast<int32_t>(v)).GetPos(), &unique[v],
                                  sizeof(mVPoint)),
                      0)
                << v;
        // Faces are the welded triples in order, less the ones refused.
        size_t t = 0;
        // Both sequences are walked once: each face looks for the next triple with its ids, and
        // the triples passed over are the refused ones. Moving t on after a match keeps a triple
        // from serving two faces, and reaching the end means a face is out of order or has no
        // source.
        for (const mVFace& face : m.GetFaces())
        {
            while (t < soup.size() / 3 &&
                   face.GetVIds() !=
                       std::vector<int32_t>{ids[3 * t], ids[3 * t + 1], ids[3 * t + 2]})
                ++t;
            ASSERT_LT(t, soup.size() / 3) << face.GetFaceId();
            ++t;
        }
        EXPECT_TRUE(MeshInvariantsHold(m));
    }
}

TEST(mVMeshGeometryTest, ScaleUsesTheCurrentBox)
{
    mVMesh m = Strip(2);
    // If Scale worked from this zero box, the maximum would stay at the origin; the box has to
    // come from the vertices, which reach (2, 1, 0) before scaling.
    m.SetBox(mVPoint(0, 0, 0), mVPoint(0, 0, 0)); // stale
    m.Scale(2.0);
    EXPECT_EQ(m.GetVertex(5).GetPos(), mVPoint(4, 2, 0));
    EXPECT_EQ(m.GetBox().GetMaxPnt(), mVPoint(4, 2, 0));
}

TEST(mVMeshGeometryTest, SaveAsStlFileWritesStoredNormals)
{
    mVMesh m = Strip(1);
    m.AddVertex(mVPoint(5, 5, 5));
    m.AddVertex(mVPoint(6, 5, 5));
    // This face is tilted, with a normal along (0, -5, 4), so the comparison below also covers
    // components that are rounded when stored as float.
    m.AddFace(5, 4, 1, FACE_STYLE_NORMAL);
    m.CalculateFaceNormal();
    const std::string path = TempPath("mesh_save.stl");
    ASSERT_TRUE(m.SaveAsStlFile(path));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An 80-byte header, a 4-byte count and three records of 50 bytes: 84 + 150 = 234.
    ASSERT_EQ(bytes.size(), 234u);
    EXPECT_EQ(bytes.substr(0, 21), "STL Output from ZEP @");
    EXPECT_EQ(bytes.substr(40, 40), std::string(40, '\0'));
    uint32_t n;
    std::memcpy(&n, bytes.data() + 80, 4);
    EXPECT_EQ(n, 3u);
    for (int f = 0; f < 3; ++f)
    {
        // A record holds twelve floats, the normal and then three corners, followed by two zero
        // bytes. It is copied out with memcpy because records are not aligned for float: the
        // second starts at byte 134.
        float rec[12];
        std::memcpy(rec, bytes.data() + 84 + 50 * f, sizeof rec);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rec[i], static_cast<float>(m.GetFace(f).GetNormal()[i]));
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(rec[3 + 3 * k + i],
                          static_cast<float>(m.GetVertex(m.GetFace(f).VtxId(k)).GetPos()[i]));
        EXPECT_EQ(bytes[84 + 50 * f + 48], '\0');
        EXPECT_EQ(bytes[84 + 50 * f + 49], '\0');
    }
    // An unwritable path reports failure and leaves nothing behind.
    EXPECT_FALSE(m.SaveAsStlFile(TempPath("no_such_dir/mesh.stl")));
    std::remove(path.c_str());
}
