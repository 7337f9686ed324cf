/*
 * Checks how a mesh stores, links and serialises its vertices, edges and faces. Small meshes are
 * edited step by step, and MeshInvariantsHold confirms after the edits that ids, edges and
 * near-edge lists still agree. The bytes from Write serve as a fingerprint, showing that a refused
 * or failed operation changed nothing and that a mesh survives a round trip. Edges are not part of
 * those bytes, so the edges derived on reading are compared with a separate derivation through a
 * map. Other tests cover walks around vertices, the revision counter and damaged records.
 */
#include "core/mesh/mVMesh.h"

#include "common/MeshInvariants.h"
#include "common/ParamNames.h"
#include "math/mVFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>

using test_common::MeshInvariantsHold;

namespace
{
// A w x h grid of vertices triangulated into 2 (w-1)(h-1) faces, an open surface.
mVMesh Grid(int w, int h)
{
    // Here w and h count vertices, not cells. The small uneven heights, from 0 to 0.4, keep the
    // faces from all sharing one normal.
    mVMesh m;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.AddVertex(mVPoint(x, y, 0.1 * ((x * 7 + y * 3) % 5)));
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
        {
            // Both triangles of a cell use the diagonal from a to a + w + 1. With w = 4, the first
            // cell gives (0, 1, 5) and (0, 5, 4), which wind the same way.
            const int a = y * w + x;
            EXPECT_TRUE(m.AddFace(a, a + 1, a + w + 1, FACE_STYLE_NORMAL));
            EXPECT_TRUE(m.AddFace(a, a + w + 1, a + w, static_cast<FaceStyle_e>((x + y) % 3)));
        }
    m.CalculateFaceNormal();
    m.CalculateBox();
    return m;
}

// The corners of a unit square, placed so that (0, 1, 2) and (2, 1, 3) tile it and share edge 1-2.
mVMesh FourVertices()
{
    mVMesh m;
    m.AddVertex(mVPoint(0, 0, 0));
    m.AddVertex(mVPoint(1, 0, 0));
    m.AddVertex(mVPoint(0, 1, 0));
    m.AddVertex(mVPoint(1, 1, 0));
    return m;
}

// Two meshes with equal records hold the same stored data; what Write leaves out, such as edges,
// has to be compared separately.
std::string Record(const mVMesh& m)
{
    std::stringstream s;
    m.Write(s, 0);
    return s.str();
}
} // namespace

TEST(mVMeshTest, AddFaceBuildsEdgesAndRefusesBadFaces)
{
    mVMesh m = FourVertices();
    ASSERT_TRUE(m.AddFace(0, 1, 2, FACE_STYLE_NORMAL));
    // Side k of a face joins corner k to the next corner, so the edges are 0-1, 1-2 and 2-0, and
    // vertex 0 touches edges 0 and 2.
    EXPECT_EQ(m.GetFace(0).GetEIds(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(m.GetVertex(0).GetNearEdgeId(), (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(m.GetEdge(1).IsBoundary());

    ASSERT_TRUE(m.AddFace(2, 1, 3, FACE_STYLE_GUM));
    // Side 2-1 finds the existing edge 1 although it runs the other way; only 1-3 and 3-2 create
    // edges, numbered 3 and 4.
    EXPECT_EQ(m.GetFace(1).GetEIds(), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(m.GetEdge(1).Get2ndFaceId(), 1);
    // An edge keeps its ends in the direction of the face that created it.
    int32_t a, b;
    m.GetEdge(3).Get2VtxId(a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);

    // This makes id 4 valid, so the first refusal below is caused by the full edge 1-2 and not by
    // a bad id.
    m.AddVertex(mVPoint(2, 2, 2));
    const std::string before = Record(m);
    // The record holds no edges, so an edge left behind by a refused face would show up only in
    // this count.
    const int edges = m.GetEdgeCount();
    EXPECT_FALSE(m.AddFace(1, 2, 4, FACE_STYLE_NORMAL)); // third face on edge 1-2
    EXPECT_FALSE(m.AddFace(0, 0, 1, FACE_STYLE_NORMAL));
    // With five vertices, id 5 is one past the end.
    EXPECT_FALSE(m.AddFace(0, 1, 5, FACE_STYLE_NORMAL));
    EXPECT_FALSE(m.AddFace(-1, 1, 2, FACE_STYLE_NORMAL));
    EXPECT_EQ(m.GetEdgeCount(), edges);
    EXPECT_EQ(Record(m), before);
    EXPECT_TRUE(MeshInvariantsHold(m));
}

TEST(mVMeshTest, RemoveFaceKeepsInvariants)
{
    mVMesh two = FourVertices();
    two.AddFace(0, 1, 2, FACE_STYLE_NORMAL);
    two.AddFace(2, 1, 3, FACE_STYLE_GUM);
    EXPECT_TRUE(two.RemoveFace(0, false));
    ASSERT_EQ(two.GetFaceCount(), 1);
    // The style shows which face is left: the former face 1 has moved down to id 0.
    EXPECT_EQ(two.GetFace(0).GetFaceStyle(), FACE_STYLE_GUM);
    // Of the five edges, 0-1 and 2-0 go with the removed face, while 1-2 stays because the other
    // face still uses it.
    EXPECT_EQ(two.GetEdgeCount(), 3);
    EXPECT_EQ(two.GetVertexCount(), 4); // vertex 0 stays isolated
    EXPECT_TRUE(MeshInvariantsHold(two));

    EXPECT_TRUE(two.RemoveFace(0, true));
    EXPECT_EQ(two.GetFaceCount(), 0);
    EXPECT_EQ(two.GetEdgeCount(), 0);
    // Vertices 1, 2 and 3 go with their last face. The old vertex 0 was isolated before this call
    // and is not a corner of the removed face, so it remains.
    EXPECT_EQ(two.GetVertexCount(), 1);
    EXPECT_TRUE(MeshInvariantsHold(two));

    mVMesh kept = FourVertices();
    kept.AddFace(0, 1, 2, FACE_STYLE_NORMAL);
    // The set names vertices to keep: 0 and 2 are dropped, 1 is spared, and vertex 3 was never
    // part of the face, which leaves 2.
    EXPECT_TRUE(kept.RemoveFace(0, std::set<int32_t>{1}));
    EXPECT_EQ(kept.GetVertexCount(), 2);
    EXPECT_TRUE(MeshInvariantsHold(kept));
}

TEST(mVMeshTest, RemoveIsolatedVerticesMovesColours)
{
    mVMesh m;
    // The x coordinate equals the original id, so a vertex can still be recognised after
    // renumbering.
    for (int i = 0; i < 6; ++i)
        m.AddVertex(mVPoint(i, i * i, 0));
    m.AddFace(0, 1, 3, FACE_STYLE_NORMAL);
    m.AddFace(1, 4, 3, FACE_STYLE_NORMAL);
    std::map<int32_t, mVColor> colours;
    for (int i = 0; i < 6; ++i)
        colours[i] = mVColor(i * 10, 0, 0, 255);
    m.SetVertexColor(colours);
    // Vertex 1 is used by two faces, so its removal must be refused.
    EXPECT_FALSE(m.RemoveIsolatedVtx(1));
    m.RemoveIsolatedVtx(); // vertices 2 and 5
    ASSERT_EQ(m.GetVertexCount(), 4);
    EXPECT_TRUE(MeshInvariantsHold(m));
    for (int i = 0; i < 4; ++i)
    {
        // The old id is read back from x, and the colour must have followed it: the vertex with x
        // = 4 must have red 40, whatever its new id is.
        const int expectedX = static_cast<int>(m.GetVertex(i).GetPos()[0]);
        EXPECT_EQ(m.GetVtxColor().at(i).GetR(), expectedX * 10);
    }
    // A colour left under the id of a removed vertex would make this larger than 4.
    EXPECT_EQ(m.GetVtxColor().size(), 4u);
}

TEST(mVMeshTest, RandomisedAddAndRemoveKeepInvariants)
{
    // The fixed seed makes the generator produce the same numbers on each run.
    std::mt19937 rng(7);
    mVMesh m = Grid(9, 7);
    for (int round = 0; round < 300; ++round)
    {
        // About two rounds in three remove a face. Without faces the test falls through to adding,
        // which also avoids a modulo by zero below.
        if (m.GetFaceCount() > 0 && rng() % 3 != 0)
        {
            const int f = static_cast<int>(rng() % static_cast<unsigned>(m.GetFaceCount()));
            if (rng() % 2)
                m.RemoveFace(f, rng() % 2 == 0);
            else
                m.RemoveFace(f, std::set<int32_t>{m.GetFace(f).VtxId(0)});
        }
        else if (m.GetVertexCount() >= 3)
        {
            const unsigned n = static_cast<unsigned>(m.GetVertexCount());
            // Many of these triples repeat a vertex or hit a full edge and are refused; the result
            // is ignored because the invariants must hold either way. The compiler may evaluate
            // the three draws in any order, so the faces can differ between compilers.
            m.AddFace(static_cast<int>(rng() % n), static_cast<int>(rng() % n),
                      static_cast<int>(rng() % n), FACE_STYLE_NORMAL);
        }
        if (round % 40 == 0)
            m.RemoveIsolatedVtx();
        // This stops at the first broken round, as later rounds would only work on a damaged mesh.
        ASSERT_TRUE(MeshInvariantsHold(m)) << "round " << round;
    }
}

TEST(mVMeshTest, FansAroundVertices)
{
    const mVMesh m = Grid(3, 3); // vertex 4 is interior, vertex 1 on the boundary
    std::vector<int32_t> fan;
    m.GetAdjacentFaces(4, fan, true);
    std::vector<int32_t> all;
    m.GetAdjacentFaces(4, all, false);
    EXPECT_EQ(all.size(), 6u);
    ASSERT_EQ(fan.size(), 6u);
    // The modulo compares the last face with the first as well, since the fan around an interior
    // vertex closes.
    for (size_t i = 0; i < fan.size(); ++i) // consecutive faces share an edge through 4
    {
        const int32_t f = fan[i], g = fan[(i + 1) % fan.size()];
        const std::vector<int32_t> vf = m.GetFace(f).GetVIds(), vg = m.GetFace(g).GetVIds();
        int shared = 0;
        for (int32_t v : vf)
            shared += std::count(vg.begin(), vg.end(), v);
        // Both faces contain vertex 4, so two common corners mean a common edge that ends at 4.
        EXPECT_EQ(shared, 2);
    }
    std::vector<int32_t> boundaryFan;
    m.GetAdjacentFaces(1, boundaryFan, true);
    // Vertex 1 is a corner of one face in the left cell and of both faces in the right cell.
    EXPECT_EQ(boundaryFan.size(), 3u);
    EXPECT_TRUE(m.IsBoundaryVertex(1));
    EXPECT_FALSE(m.IsBoundaryVertex(4));
    EXPECT_TRUE(m.IsManifoldVertex(1));

    const int32_t e = m.GetVertex(4).GetNearEdgeId().front();
    // Around an interior vertex the walk comes back to the edge it started from, while around a
    // boundary vertex it ends at a boundary edge.
    EXPECT_EQ(m.TraverseAroundVertex(4, e), e);
    const int32_t end = m.TraverseAroundVertex(1, m.GetVertex(1).GetNearEdgeId().front());
    ASSERT_NE(end, -1);
    EXPECT_TRUE(m.GetEdge(end).IsBoundary());
    EXPECT_FALSE(m.IsClosure());
    // The temporary array lives until the end of the full expression, which is long enough for the
    // call that reads it.
    EXPECT_TRUE(mVMesh::CreateBoxMesh(mVFrame::World(), std::array<double, 3>{1, 1, 1}.data())
                    ->IsClosure());
}

TEST(mVMeshTest, ThirdFaceOnAnEdgeDoesNotHangTheWalks)
{
    // Three faces on edge 0-1 through Set (no checks), plus a fan that breaks.
    std::vector<mVVertex> vertices;
    for (int i = 0; i < 5; ++i)
    {
        vertices.emplace_back(mVPoint(i, i % 2, i % 3));
        vertices.back().SetVtxId(i);
    }
    std::vector<mVFace> faces(3);
    const int32_t tris[3][3] = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}};
    for (int f = 0; f < 3; ++f)
    {
        faces[f].SetFaceId(f);
        faces[f].Set3VtxId(tris[f][0], tris[f][1], tris[f][2]);
    }
    mVMesh m;
    // AddFace would refuse the third face on an edge, so Set is the way to get such a mesh here.
    m.Set(vertices, faces);
    for (int v = 0; v < 5; ++v)
    {
        std::vector<int32_t> fan;
        m.GetAdjacentFaces(v, fan, true);
        // No proper fan exists around 0 and 1, so only a bound is checked. Reaching this line at
        // all shows that the walk ended.
        EXPECT_LE(fan.size(), 4u);
        for (int32_t e : m.GetVertex(v).GetNearEdgeId())
        {
            const int32_t r = m.TraverseAroundVertex(v, e);
            // Both outcomes are allowed: -1 when the walk gives up, or else an existing edge.
            EXPECT_TRUE(r == -1 || m.IsValidEdge(r));
        }
    }
}

TEST(mVMeshTest, TransformCopyAndBox)
{
    mVMesh m = Grid(4, 3);
    mVMatrix marker(4, 4);
    marker.SetIdentity();
    // The 42 makes the stored matrix recognisable, to show that Transform moves the geometry and
    // leaves this matrix alone.
    marker[0][3] = 42.0;
    m.SetMatrix(marker);
    const mVMatrix rotation = mVQuaternion(0.3, -0.2, 1.1).ToMatrix();
    m.Transform(rotation);
    for (const mVFace& f : m.GetFaces())
        EXPECT_NEAR(f.GetNormal().Magnitude(), 1.0, 1e-12);
    EXPECT_EQ(m.GetMatrix()[0][3], 42.0);
    EXPECT_TRUE(MeshInvariantsHold(m));

    const mVMesh copy(m);
    EXPECT_EQ(copy.GetID(), m.GetID());
    // The copy constructor takes over the id but leaves the matrix empty, with 0 rows, whereas
    // assignment below ends with a 4 x 4 identity.
    EXPECT_EQ(copy.GetMatrix().GetRow(), 0);
    mVMesh assigned;
    assigned = m;
    EXPECT_TRUE(assigned.GetMatrix().IsIdentity());
    EXPECT_EQ(assigned.GetMatrix().GetRow(), 4);
    // The records match although one matrix holds the 42 and the other is the identity, so the
    // matrix is not part of the record.
    EXPECT_EQ(Record(assigned), Record(m));

    mVMesh empty;
    // With no vertices to measure, CalculateBox must keep the box that was set by hand.
    empty.SetBox(mVPoint(1, 1, 1), mVPoint(2, 2, 2));
    empty.CalculateBox();
    EXPECT_EQ(empty.GetBox().GetMaxPnt(), mVPoint(2, 2, 2));
}

namespace
{
// Values derived from a mesh are kept against its revision, so every way of changing the
// geometry has to change it.
struct RevisionCase
{
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*edit)(mVMesh& mesh);
};

// GoogleTest finds this by its name and uses it to print the parameter in messages.
void PrintTo(const RevisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeshRevisionTest : public ::testing::TestWithParam<RevisionCase>
{
};

TEST_P(MeshRevisionTest, EveryEditChangesTheRevision)
{
    mVMesh m = Grid(4, 3);
    // Read after Grid has finished its own edits, so that only the edit under test can make a
    // difference.
    const uint64_t before = m.GetRevision();
    GetParam().edit(m);
    // The revision only has to differ; the test does not ask for it to grow.
    EXPECT_NE(m.GetRevision(), before);
}

// One entry per way of changing geometry, including non-const access, where the caller writes
// through a reference. A new editing method needs its own entry here.
const RevisionCase kRevisionCases[] = {
    {"SetVertex", [](mVMesh& m) { m.SetVertex(0, mVPoint(5, 5, 5)); }},
    {"TransformGeoPos",
     [](mVMesh& m)
     {
         mVMatrix shift(4, 4);
         shift.SetIdentity();
         shift[0][3] = 1.0;
         m.TransformGeoPos(shift, 2);
     }},
    {"Transform", [](mVMesh& m) { m.Transform(mVQuaternion(0.3, -0.2, 1.1).ToMatrix()); }},
    {"Scale", [](mVMesh& m) { m.Scale(1.5); }},
    {"AddVertex", [](mVMesh& m) { m.AddVertex(mVPoint(9, 9, 9)); }},
    {"AddFace",
     [](mVMesh& m)
     {
         // Edge 0-1 lies on the border of the grid and has one face, so the new face still fits on
         // it.
         const int32_t v = m.AddVertex(mVPoint(9, 9, 9));
         m.AddFace(0, v, 1, FACE_STYLE_NORMAL);
     }},
    {"RemoveFace", [](mVMesh& m) { m.RemoveFace(0, true); }},
    {"ClearData", [](mVMesh& m) { m.ClearData(); }},
    {"CopyGeometry", [](mVMesh& m) { m.CopyGeometry(FourVertices()); }},
    {"MoveGeometryInto", [](mVMesh& m) { m.MoveGeometry(FourVertices()); }},
    {"MoveGeometryOutOf",
     [](mVMesh& m)
     {
         // The test looks at m, the source of the move: a mesh that gives its geometry away must
         // change its revision too.
         mVMesh target;
         target.MoveGeometry(std::move(m));
     }},
    {"Assignment", [](mVMesh& m) { m = FourVertices(); }},
    {"MutableVertex", [](mVMesh& m) { m.GetVertex(1).SetPos(mVPoint(7, 7, 7)); }},
    {"MutableVertices", [](mVMesh& m) { m.GetVertices()[1].SetPos(mVPoint(7, 7, 7)); }},
    {"MutableEdges", [](mVMesh& m) { m.GetEdges()[0].Set2VtxId(1, 2); }},
    {"Read",
     [](mVMesh& m)
     {
         std::stringstream s(Record(FourVertices()));
         m.Read(s, 0, nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Edits, MeshRevisionTest, ::testing::ValuesIn(kRevisionCases),
                         test_common::ByName());

TEST(mVMeshTest, ReadingKeepsTheRevision)
{
    // The const matters: it selects the read-only accessors, while the mutable ones belong to the
    // editing cases above.
    const mVMesh m = Grid(4, 3);
    const uint64_t before = m.GetRevision();
    std::vector<std::vector<int32_t>> loops;
    m.FindHoles(loops);
    std::vector<double> coords;
    std::vector<int32_t> ids;
    m.GetGeometry(coords, ids);
    EXPECT_FALSE(std::isnan(m.GetBaryCentre(false)[0]));
    EXPECT_GT(m.GetVertex(0).GetNearEdgeId().size(), 0u);
    EXPECT_EQ(m.GetRevision(), before);
}
} // namespace

// Record round trips at the id-width boundary: 65535 vertices use 16-bit ids, 65536 32-bit.
class MeshRecordWidthTest : public ::testing::TestWithParam<int>
{
};

TEST_P(MeshRecordWidthTest, RoundTrip)
{
    const int nV = GetParam();
    mVMesh m;
    for (int i = 0; i < nV; ++i)
        m.AddVertex(mVPoint(i % 256, i / 256, (i * 37) % 11));
    // The faces share no vertices, as ids i, i + 1 and i + 257 stay below i + 300. Both sizes get
    // 218 faces, the last starting at 65100, so the ids reach well into the upper range.
    for (int i = 0; i + 257 < nV; i += 300)
        m.AddFace(i, i + 1, i + 257, static_cast<FaceStyle_e>(i % 13));
    m.CalculateFaceNormal();
    m.CalculateBox();
    m.SetHighLight(true);
    const std::string bytes = Record(m);
    const size_t vRec = nV < 65536 ? 26 : 28;
    const size_t fRec = 2 + 3 * (nV < 65536 ? 2 : 4) + 4;
    // For 65535 vertices this is 56 + 4 + 26 * 65535 + 4 + 12 * 218 = 1706590 bytes. Wider ids add
    // 2 bytes per vertex and 6 per face.
    EXPECT_EQ(bytes.size(), 56 + 4 + vRec * nV + 4 + fRec * m.GetFaceCount());

    std::istringstream in(bytes);
    mVMesh back;
    ASSERT_TRUE(back.Read(in, 0, nullptr));
    EXPECT_EQ(Record(back), bytes);
    EXPECT_EQ(back.GetID(), m.GetID());
    EXPECT_TRUE(back.IsHighLight());
    EXPECT_EQ(back.GetEdgeCount(), m.GetEdgeCount());
    for (int f = 0; f < m.GetFaceCount(); ++f)
        EXPECT_EQ(back.GetFace(f).GetNormal(), m.GetFace(f).GetNormal());
    EXPECT_TRUE(MeshInvariantsHold(back));
}

INSTANTIATE_TEST_SUITE_P(Boundary, MeshRecordWidthTest, ::testing::Values(65535, 65536),
                         test_common::ByNumber());

namespace
{
// Edges derived the plain way, side by side through an ordered map: the expected ids, ends,
// face slots and near-edge lists (in edge order) of a mesh read from faces.
struct Topology
{
    std::vector<std::array<int32_t, 4>> edges; // first end, second end, first face, second
    // Entry k is the edge from corner k to the next corner of the face.
    std::vector<std::array<int32_t, 3>> faceEdges;
    std::vector<std::vector<int32_t>> near;
};

// Numbers edges in the order in which the faces first mention them. For faces (0, 1, 2), (2, 1,
// 3), (1, 2, 4), side 1-2 becomes edge 1; faces 1 and 2 meet it again, and its entry ends as {1,
// 2, 0, 2}.
Topology DeriveByMap(int nV, const std::vector<std::array<int32_t, 3>>& faces)
{
    Topology t;
    t.near.resize(static_cast<size_t>(nV));
    std::map<std::pair<int32_t, int32_t>, int32_t> bySide;
    for (size_t f = 0; f < faces.size(); ++f)
    {
        std::array<int32_t, 3> ids{};
        for (int k = 0; k < 3; ++k)
        {
            const int32_t a = faces[f][static_cast<size_t>(k)];
            const int32_t b = faces[f][static_cast<size_t>((k + 1) % 3)];
            // The sorted pair makes both directions of a side find the same edge. minmax returns
            // references, which stay valid because a and b are named variables that outlive key.
            const auto key = std::minmax(a, b);
            const auto found = bySide.find(key);
            if (found != bySide.end())
            {
                ids[static_cast<size_t>(k)] = found->second;
                // A later face overwrites the second slot, so with three faces on an edge the
                // middle one is no longer listed there.
                t.edges[static_cast<size_t>(found->second)][3] = static_cast<int32_t>(f);
                continue;
            }
            const int32_t e = static_cast<int32_t>(t.edges.size());
            bySide.emplace(key, e);
            // The ends keep the direction of the creating face and are not sorted; -1 marks a side
            // with no second face yet.
            t.edges.push_back({a, b, static_cast<int32_t>(f), -1});
            // Near-edge lists grow only when an edge is created, so they stay in ascending order
            // without duplicates.
            t.near[static_cast<size_t>(a)].push_back(e);
            t.near[static_cast<size_t>(b)].push_back(e);
            ids[static_cast<size_t>(k)] = e;
        }
        t.faceEdges.push_back(ids);
    }
    return t;
}

struct FaceSet
{
    const char* name;
    int nV;
    std::vector<std::array<int32_t, 3>> faces;
};

void PrintTo(const FaceSet& set, std::ostream* os)
{
    *os << set.name;
}

// An open grid in shuffled face order with shuffled vertex numbers, a closed box, and a fan
// of three faces on one edge (a record may hold one; the last face takes the second slot).
std::vector<FaceSet> FaceSets()
{
    std::vector<FaceSet> sets;
    // 24 x 17 vertices give 23 * 16 * 2 = 736 faces and 1143 edges.
    FaceSet grid{"shuffled_grid", 24 * 17, {}};
    std::vector<int32_t> number(static_cast<size_t>(grid.nV));
    std::iota(number.begin(), number.end(), 0);
    std::mt19937 random(7);
    std::shuffle(number.begin(), number.end(), random);
    for (int y = 0; y + 1 < 17; ++y)
        for (int x = 0; x + 1 < 24; ++x)
        {
            // Translates a corner of the current cell into its shuffled vertex number, so
            // neighbouring vertices do not get neighbouring ids.
            const auto at = [&](int dx, int dy)
            { return number[static_cast<size_t>((y + dy) * 24 + x + dx)]; };
            grid.faces.push_back({at(0, 0), at(1, 0), at(1, 1)});
            grid.faces.push_back({at(0, 0), at(1, 1), at(0, 1)});
        }
    // Edge ids depend on the order of the faces, so shuffling the faces makes the sides of one
    // edge turn up far apart.
    std::shuffle(grid.faces.begin(), grid.faces.end(), random);
    sets.push_back(grid);

    const double extents[3] = {1, 2, 3};
    const std::unique_ptr<mVMesh> box = mVMesh::CreateBoxMesh(mVFrame(), extents);
    FaceSet closed{"closed_box", box->GetVertexCount(), {}};
    for (const mVFace& face : box->GetFaces())
        closed.faces.push_back({face.VtxId(0), face.VtxId(1), face.VtxId(2)});
    sets.push_back(closed);

    // Side 1-2 occurs in faces 0, 1 and 2, while sides 2-3 and 2-4 occur twice, which gives 8
    // edges in total.
    sets.push_back({"three_faces_on_an_edge", 5, {{0, 1, 2}, {2, 1, 3}, {1, 2, 4}, {4, 2, 3}}});
    return sets;
}

void ExpectTopology(const mVMesh& mesh, const Topology& expected, const mVMesh& normals)
{
    // This has to stop the function on a mismatch, because the loop below indexes the expected
    // edges by the mesh's edge ids.
    ASSERT_EQ(mesh.GetEdgeCount(), static_cast<int32_t>(expected.edges.size()));
    // The edge storage must have no spare capacity, so a reader that grows it by repeated
    // push_back can fail here.
    EXPECT_EQ(mesh.GetEdges().capacity(), expected.edges.size());
    for (int32_t e = 0; e < mesh.GetEdgeCount(); ++e)
    {
        const mVEdge& edge = mesh.GetEdge(e);
        std::array<int32_t, 4> got{};
        edge.Get2VtxId(got[0], got[1]);
        edge.Get2FaceId(got[2], got[3]);
        EXPECT_EQ(got, expected.edges[static_cast<size_t>(e)]) << "edge " << e;
        EXPECT_EQ(edge.GetEdgeId(), e);
    }
    for (int32_t f = 0; f < mesh.GetFaceCount(); ++f)
    {
        const mVFace& face = mesh.GetFace(f);
        EXPECT_EQ((std::array<int32_t, 3>{face.EdgeId(0), face.EdgeId(1), face.EdgeId(2)}),
                  expected.faceEdges[static_cast<size_t>(f)])
            << "face " << f;
        EXPECT_EQ(face.GetNormal(), normals.GetFace(f).GetNormal()) << "face " << f;
    }
    for (int32_t v = 0; v < mesh.GetVertexCount(); ++v)
        EXPECT_EQ(mesh.GetVertex(v).GetNearEdgeId(), expected.near[static_cast<size_t>(v)])
            << "vertex " << v;
}
} // namespace

class MeshRecordEdgesTest : public ::testing::TestWithParam<FaceSet>
{
};

// Reading a record (and Set) derives edges, face edge ids and near-edge lists exactly as
// linking the faces one side at a time does, and normals as CalculateFaceNormal does.
TEST_P(MeshRecordEdgesTest, ReadDerivesEdgesSideBySide)
{
    const FaceSet& set = GetParam();
    mVMesh source;
    // The positions affect only the normals; edges and near-edge lists follow from the ids alone.
    for (int i = 0; i < set.nV; ++i)
        source.AddVertex(mVPoint(std::sin(i * 0.7), std::cos(i * 1.3), (i * 37) % 11));
    for (size_t f = 0; f < set.faces.size(); ++f)
    {
        mVFace face;
        face.SetFaceId(static_cast<int32_t>(f));
        face.Set3VtxId(set.faces[f][0], set.faces[f][1], set.faces[f][2]);
        // AppendFace takes the face as given, where AddFace would refuse the third face on an
        // edge.
        source.AppendFace(face);
    }
    // The record is written before the source gets its normals, so the normals compared later must
    // have been derived by Read.
    std::istringstream in(Record(source));
    mVMesh read;
    ASSERT_TRUE(read.Read(in, 0, nullptr));

    source.CalculateFaceNormal();
    const Topology expected = DeriveByMap(set.nV, set.faces);
    ExpectTopology(read, expected, source);
    EXPECT_EQ(Record(read), Record(source));

    // Set derives them through the same table.
    mVMesh viaSet;
    viaSet.Set(source.GetVertices(), source.GetFaces());
    ExpectTopology(viaSet, expected, source);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshRecordEdgesTest, ::testing::ValuesIn(FaceSets()),
                         [](const ::testing::TestParamInfo<FaceSet>& info)
                         { return std::string(info.param.name); });

namespace
{
struct Damage
{
    const char* name;
    size_t offset; // byte to change or cut at
    int32_t value; // new int32 at offset, or -1 to cut the record there
};

void PrintTo(const Damage& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class MeshRecordHostileTest : public ::testing::TestWithParam<Damage>
{
};

TEST_P(MeshRecordHostileTest, FailsCleanly)
{
    // 4 vertices, 2 faces: vertex records at 60 + 26 i, faces at 60 + 104 + 4 + 12 j.
    mVMesh m = FourVertices();
    // The faces bring the record to 60 + 104 + 4 + 24 = 192 bytes.
    m.AddFace(0, 1, 2, FACE_STYLE_NORMAL);
    m.AddFace(2, 1, 3, FACE_STYLE_NORMAL);
    std::string bytes = Record(m);
    const Damage d = GetParam();
    // Negative values and values above 65535 overwrite four bytes, which suits the counts; smaller
    // ones overwrite two bytes, the width of an id in so small a mesh. Copying the first two bytes
    // of the int32 relies on little-endian order.
    if (d.value == -1)
        bytes.resize(d.offset);
    else
        std::memcpy(&bytes[d.offset], &d.value, d.value > 0xffff || d.value < 0 ? 4 : 2);
    std::istringstream in(bytes);
    mVMesh target;
    // The id gives the target content of its own, so a failed Read that resets or partly fills it
    // is noticed.
    target.SetID(5);
    const std::string before = Record(target);
    EXPECT_FALSE(target.Read(in, 0, nullptr));
    // The stream must be marked as failed even when no byte is missing and only a value is bad.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(Record(target), before);
}

// The cut at 165 falls inside the face count at 164 to 167, and the one at 190 leaves the last
// face two bytes short. face_vertex_range gives face 0 the corner 4, one past the last vertex, and
// face_repeated turns (0, 1, 2) into (0, 0, 2).
INSTANTIATE_TEST_SUITE_P(
    Cuts, MeshRecordHostileTest,
    ::testing::Values(Damage{"cut_head", 30, -1}, Damage{"cut_vertices", 100, -1},
                      Damage{"cut_face_count", 165, -1}, Damage{"cut_last_face", 190, -1},
                      Damage{"negative_vertices", 56, -5}, Damage{"huge_vertices", 56, 0x7fffffff},
                      Damage{"vertex_id", 60 + 26, 3}, Damage{"negative_faces", 164, -2},
                      Damage{"huge_faces", 164, 100000000}, Damage{"face_id", 168, 1},
                      Damage{"face_vertex_range", 168 + 2, 4}, Damage{"face_repeated", 168 + 4, 0}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });
