/*
 * Keeps an indexed triangle mesh in three arrays whose elements name each other by position, so an
 * element's id must equal its index. Faces name corners and edges, edges name two ends and up to
 * two faces, and vertices list their near edges; a change to one side has to be matched on the
 * others. Building goes through AddFace one by one or through edge derivation in bulk. Removal
 * first swaps the doomed element to the end, so the arrays stay dense but the last element changes
 * its id. The stream record holds only vertices and faces, and Read rebuilds edges and normals.
 */
#include "core/mesh/mVMesh.h"

#include "core/mesh/mVGeodesicPath.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

namespace
{
// Mesh records go through the stream a block at a time, one call per block instead of one
// per field; the fields are decoded from the block.
constexpr size_t kRecordBlockBytes = size_t{1} << 16;

// Copies the bytes because packed fields need not be aligned: after a 2-byte id the first
// coordinate sits at offset 2. The cursor moves on by the size of T, so the order of calls is the
// record layout.
template <typename T> T Take(const char*& p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

// The width written is that of the argument's type, so callers cast to the exact stored type
// first.
template <typename T> void Put(char*& p, T value)
{
    std::memcpy(p, &value, sizeof value);
    p += sizeof value;
}

// The short form widens without sign, so a stored 65535 comes back as 65535 and not as -1.
int32_t TakeId(const char*& p, bool shortId)
{
    return shortId ? Take<uint16_t>(p) : Take<int32_t>(p);
}

void PutId(char*& p, int32_t id, bool shortId)
{
    if (shortId)
        Put(p, static_cast<uint16_t>(id));
    else
        Put(p, id);
}

// Reads count records of recordSize bytes block by block; decode(index, cursor) takes one
// record from the cursor and says whether it is acceptable (refusing it on the stream when
// not). False when the stream runs short or a record is refused.
template <typename Decode>
bool ReadRecords(std::istream& in, int32_t count, size_t recordSize, const char* record,
                 Decode decode)
{
    // Only whole records go in a block: at 26 bytes each, 65536 / 26 gives 2520 records, and the
    // 16 bytes left over are not used. The floor of one keeps the loop moving for a record larger
    // than a block.
    const size_t perBlock = std::max<size_t>(1, kRecordBlockBytes / recordSize);
    // A small count gets a buffer of just its own size, and a count of zero allocates nothing and
    // skips the loop.
    std::vector<char> block(std::min(perBlock, static_cast<size_t>(count)) * recordSize);
    for (int32_t first = 0; first < count;)
    {
        // The last block may be partial; asking for exactly its records keeps the read from
        // running into the data that follows.
        const int32_t n = static_cast<int32_t>(std::min<size_t>(perBlock, count - first));
        if (!in.read(block.data(), static_cast<std::streamsize>(n * recordSize)))
            return mVStreamIO::Refuse(in, record,
                                      std::to_string(count) + " records, the stream ended first");
        const char* cursor = block.data();
        for (int32_t i = first; i < first + n; ++i)
            if (!decode(i, cursor))
                return false;
        first += n;
    }
    return true;
}

// Writes count records of recordSize bytes block by block; encode(index, cursor) puts one.
template <typename Encode>
void WriteRecords(std::ostream& out, int32_t count, size_t recordSize, Encode encode)
{
    const size_t perBlock = std::max<size_t>(1, kRecordBlockBytes / recordSize);
    std::vector<char> block(std::min(perBlock, static_cast<size_t>(count)) * recordSize);
    for (int32_t first = 0; first < count;)
    {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(perBlock, count - first));
        char* cursor = block.data();
        for (int32_t i = first; i < first + n; ++i)
            encode(i, cursor);
        out.write(block.data(), static_cast<std::streamsize>(n * recordSize));
        first += n;
    }
}

// Bytes of one vertex and one face record (id widths as the counts give them).
size_t VertexRecordSize(bool shortIds)
{
    // 26 or 28 bytes. This must agree with what the encode and decode functions put and take,
    // since the blocks are cut by this size.
    return (shortIds ? 2 : 4) + 3 * sizeof(double);
}

size_t FaceRecordSize(bool shortFaceId, bool shortVertexIds)
{
    // The two widths are chosen separately: 12 bytes when both are short, 20 when neither is, and
    // 14 for many faces on fewer than 65536 vertices (4 + 3 * 2 + 4).
    return (shortFaceId ? 2 : 4) + 3 * (shortVertexIds ? 2 : 4) + 4;
}

// normalise((p1 - p0) x (p2 - p1)) of the face's corners.
mVVector FaceNormal(const std::vector<mVVertex>& vertices, const mVFace& face)
{
    // The corner ids index the array unchecked, so they must be validated first. For corners
    // (0,0,0), (1,0,0), (0,1,0) the product (1,0,0) x (-1,1,0) gives (0,0,1); reversing the corner
    // order turns the normal round.
    const mVPoint& p0 = vertices[static_cast<size_t>(face.VtxId(0))].GetPos();
    const mVPoint& p1 = vertices[static_cast<size_t>(face.VtxId(1))].GetPos();
    const mVPoint& p2 = vertices[static_cast<size_t>(face.VtxId(2))].GetPos();
    mVVector normal = (p1 - p0) * (p2 - p1);
    normal.Normalize();
    return normal;
}

// Adds the face's three sides to the side count of their lower vertex (at lower + 1), as
// edge derivation files them.
void CountSides(const mVFace& face, std::vector<int32_t>& sidesAbove)
{
    // For corners 2, 5, 3 the sides 2-5 and 3-2 count at index 3 and 5-3 at index 4. The shift by
    // one lets a running sum turn the counts into start positions in place.
    for (int k = 0; k < 3; ++k)
        ++sidesAbove[static_cast<size_t>(std::min(face.VtxId(k), face.VtxId((k + 1) % 3))) + 1];
}

// Exchanges i and j in a value slot, leaving other values alone.
inline void SwapRef(int32_t& slot, int32_t i, int32_t j)
{
    // The second test must be an else: otherwise a slot just changed from i to j would be changed
    // straight back.
    if (slot == i)
        slot = j;
    else if (slot == j)
        slot = i;
}

void AppendUnique(std::vector<int32_t>& list, int32_t value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Appends the edge a-b with first face f and registers it with both ends; returns its id.
int32_t AddEdge(std::vector<mVEdge>& edges, std::vector<mVVertex>& vertices, int32_t a, int32_t b,
                int32_t f)
{
    // The id is the position the edge is about to take, so it has to be read before the append.
    const int32_t id = static_cast<int32_t>(edges.size());
    mVEdge edge;
    edge.SetEdgeId(id);
    edge.Set2VtxId(a, b);
    edge.Set2FaceId(f, -1);
    edges.push_back(edge);
    vertices[static_cast<size_t>(a)].AddNearEdgeId(id);
    vertices[static_cast<size_t>(b)].AddNearEdgeId(id);
    return id;
}
} // namespace

mVMesh::mVMesh()
{
    m_matrix.Set(4, 4, nullptr);
    m_matrix.SetIdentity();
}

// The copy starts with the buffer flag set whatever the source holds, whereas assignment takes
// over the source's flag.
mVMesh::mVMesh(const mVMesh& other)
    : mVEntity(other), m_vertices(other.m_vertices), m_edges(other.m_edges), m_faces(other.m_faces),
      m_bUpdateVBO(true), m_vertexColors(other.m_vertexColors), m_faceColors(other.m_faceColors)
{
}

// The base assignment brings the source's entity id along, so both meshes carry the same id
// afterwards; CopyGeometry is the form that leaves the id alone.
mVMesh& mVMesh::operator=(const mVMesh& other)
{
    Touch();
    if (this == &other)
        return *this;
    mVEntity::operator=(other);
    m_vertices = other.m_vertices;
    m_edges = other.m_edges;
    m_faces = other.m_faces;
    m_bUpdateVBO = other.m_bUpdateVBO;
    m_vertexColors = other.m_vertexColors;
    m_faceColors = other.m_faceColors;
    return *this;
}

mVMesh::~mVMesh()
{
    // The tree and graph registries key their entries by address: a mesh destroyed while
    // registered leaves an entry that a later mesh at the same address would inherit.
    assert(!mVOBBTreeMgr::IsRegistered(this) && "mesh destroyed while in the OBB-tree registry");
    assert(!mVGeodesicPath::IsRegistered(this) && "mesh destroyed while in the geodesic registry");
}

// The three arrays travel together because their ids refer to one another. The box is copied
// through its reference, which leaves the rest of the entity part untouched.
void mVMesh::CopyGeometry(const mVMesh& other)
{
    Touch();
    if (this == &other)
        return;
    m_vertices = other.m_vertices;
    m_faces = other.m_faces;
    m_edges = other.m_edges;
    GetBox() = other.GetBox();
    m_vertexColors = other.m_vertexColors;
    m_faceColors = other.m_faceColors;
}

void mVMesh::MoveGeometry(mVMesh&& other)
{
    Touch();
    if (this == &other)
        return;
    m_vertices = std::move(other.m_vertices);
    m_faces = std::move(other.m_faces);
    m_edges = std::move(other.m_edges);
    GetBox() = other.GetBox();
    m_vertexColors = std::move(other.m_vertexColors);
    m_faceColors = std::move(other.m_faceColors);
    // A moved-from container has no promised content, so the source is emptied explicitly to leave
    // a valid mesh without elements. Its box is only copied and stays.
    other.m_vertices.clear();
    other.m_faces.clear();
    other.m_edges.clear();
    other.m_vertexColors.clear();
    other.m_faceColors.clear();
    other.Touch();
}

void mVMesh::ClearData()
{
    Touch();
    m_vertices.clear();
    m_edges.clear();
    m_faces.clear();
    m_bUpdateVBO = true;
}

// The corner ids of the faces must index the given vertices, as both steps below use them
// unchecked. The near-edge lists arrive with the copied vertices and decide which way the edges
// are derived.
void mVMesh::Set(const std::vector<mVVertex>& vertices, const std::vector<mVFace>& faces)
{
    Touch();
    m_vertices = vertices;
    m_faces = faces;
    CalculateEdgeFromFaceAndVertex();
    CalculateFaceNormal();
}

// Only reserves room, so the counts and ids do not change; zero or negative counts are ignored.
void mVMesh::AllocateMemory(int32_t vertexCount, int32_t faceCount, int32_t edgeCount)
{
    if (vertexCount > 0)
        m_vertices.reserve(static_cast<size_t>(vertexCount));
    if (faceCount > 0)
        m_faces.reserve(static_cast<size_t>(faceCount));
    if (edgeCount > 0)
        m_edges.reserve(static_cast<size_t>(edgeCount));
}

void mVMesh::SetVertexColor(const std::map<int32_t, mVColor>& colors)
{
    if (&colors != &m_vertexColors)
        m_vertexColors = colors;
}

int32_t mVMesh::AddVertex(const mVPoint& p)
{
    Touch();
    const int32_t id = GetVertexCount();
    m_vertices.emplace_back(p);
    m_vertices.back().SetVtxId(id);
    return id;
}

int32_t mVMesh::AddVertex(const mVPoint& p, float u, float v)
{
    Touch();
    const int32_t id = AddVertex(p);
    m_vertices.back().SetUV(u, v);
    return id;
}

// Unlike AddFace this does not refuse a third face: a found edge has its second face overwritten.
// The new edge keeps the direction a to b of the side that created it.
int32_t mVMesh::LinkSide(int32_t a, int32_t b, int32_t f)
{
    Touch();
    const int32_t found = GetEdgeIdFromVertex(a, b);
    if (found != -1)
    {
        m_edges[static_cast<size_t>(found)].Set2ndFaceId(f);
        return found;
    }
    return AddEdge(m_edges, m_vertices, a, b, f);
}

bool mVMesh::AddFace(int32_t a, int32_t b, int32_t c, FaceStyle_e style)
{
    Touch();
    const int32_t ids[3] = {a, b, c};
    return AddFace(ids, style);
}

// Refuses an unknown corner, a repeated corner and a side that already has two faces. These checks
// all come before the first change, so a refused face leaves no half-linked edges behind.
bool mVMesh::AddFace(const int32_t ids[3], FaceStyle_e style)
{
    Touch();
    for (int k = 0; k < 3; ++k)
        if (!IsValidVtx(ids[k]))
            return false;
    if (ids[0] == ids[1] || ids[1] == ids[2] || ids[2] == ids[0])
        return false;
    // The three sides are distinct pairs, so the edges found here stay valid while the
    // missing ones are added.
    int32_t e[3];
    // After faces 0,1,2 and 0,2,3 the edge 0-2 has both faces, so a face 0,2,4 is turned away
    // here.
    for (int k = 0; k < 3; ++k)
    {
        e[k] = GetEdgeIdFromVertex(ids[k], ids[(k + 1) % 3]);
        if (e[k] != -1 && m_edges[static_cast<size_t>(e[k])].Get2ndFaceId() != -1)
            return false;
    }
    // The edges are given this number before the face exists, so the face has to be appended at
    // exactly this position below.
    const int32_t f = GetFaceCount();
    // Face 0,1,2 on an empty edge list makes edges 0, 1 and 2; face 0,2,3 then reuses edge 2 for
    // its side 0-2 and adds edges 3 and 4.
    for (int k = 0; k < 3; ++k)
    {
        if (e[k] != -1)
            m_edges[static_cast<size_t>(e[k])].Set2ndFaceId(f);
        else
            e[k] = AddEdge(m_edges, m_vertices, ids[k], ids[(k + 1) % 3], f);
    }
    // The normal is not computed here; CalculateFaceNormal does that once the positions are final.
    mVFace face;
    face.SetFaceId(f);
    face.Set3VtxId(ids[0], ids[1], ids[2]);
    face.Set3EdgeId(e[0], e[1], e[2]);
    face.SetFaceStyle(style);
    m_faces.push_back(face);
    return true;
}

// Fills in edges, near-edge lists and the faces' edge ids from the corner ids alone. The table
// method replaces whole near-edge lists, so it is taken only when there are no edges and no vertex
// lists one.
void mVMesh::CalculateEdgeFromFaceAndVertex()
{
    Touch();
    const bool fresh =
        m_edges.empty() && std::all_of(m_vertices.begin(), m_vertices.end(),
                                       [](const mVVertex& v) { return v.IsIsolatedVtx(); });
    if (fresh)
    {
        // One more entry than vertices, because counts are filed one place up and the last entry
        // ends as the total.
        std::vector<int32_t> sidesAbove(m_vertices.size() + 1, 0);
        for (const mVFace& face : m_faces)
            CountSides(face, sidesAbove);
        DeriveFreshEdges(std::move(sidesAbove));
        return;
    }
    // Edges already there are found through the near-edge lists.
    for (mVFace& face : m_faces)
    {
        const int32_t f = face.GetFaceId();
        int32_t e[3];
        for (int k = 0; k < 3; ++k)
            e[k] = LinkSide(face.VtxId(k), face.VtxId((k + 1) % 3), f);
        face.Set3EdgeId(e[0], e[1], e[2]);
    }
}

// Needs an empty edge array and the counts made by CountSides for these same faces; it takes them
// by value because the table is reused as scratch space. Searching only the slots of the lower
// vertex avoids both a hash map and near-edge lists that grow step by step.
void mVMesh::DeriveFreshEdges(std::vector<int32_t> sidesAbove)
{
    Touch();
    // Each side is filed under its lower vertex: the slots of a vertex hold the upper vertex
    // and the edge of every side found so far. Edge ids come out in the order of first
    // appearance, face by face and side by side, as linking one side at a time gives them;
    // a side of an edge already found sets its second face (the last one wins when more than
    // two faces share the edge).
    struct Slot
    {
        int32_t upper;
        int32_t edge;
    };
    struct Found
    {
        int32_t v[2];
        int32_t f[2];
    };
    const size_t nV = m_vertices.size();
    std::vector<int32_t>& first = sidesAbove;
    // Turns counts into ranges. Faces 0,1,2 and 0,2,3 give the counts 0,4,1,1,0 and the sums
    // 0,4,5,6,6: vertex 0 owns slots 0 to 3, vertex 1 slot 4, vertex 2 slot 5 and vertex 3 none.
    for (size_t v = 0; v < nV; ++v)
        first[v + 1] += first[v];
    // For each vertex, the next free slot of its range; it equals the range's start while no side
    // is filed.
    std::vector<int32_t> end(first.begin(), first.end() - 1);
    std::vector<Slot> slots(static_cast<size_t>(first[nV]));
    std::vector<Found> found;
    // There can be no more edges than sides, so this never reallocates in the loop.
    found.reserve(slots.size());

    for (mVFace& face : m_faces)
    {
        const int32_t f = face.GetFaceId();
        int32_t e[3];
        for (int k = 0; k < 3; ++k)
        {
            const int32_t a = face.VtxId(k), b = face.VtxId((k + 1) % 3);
            const size_t lo = static_cast<size_t>(std::min(a, b));
            const int32_t hi = std::max(a, b);
            // Only the filled part of the range is searched, since the slots beyond it hold no
            // edge yet.
            int32_t s = first[lo];
            const int32_t stop = end[lo];
            while (s < stop && slots[static_cast<size_t>(s)].upper != hi)
                ++s;
            if (s < stop)
            {
                e[k] = slots[static_cast<size_t>(s)].edge;
                found[static_cast<size_t>(e[k])].f[1] = f;
            }
            else
            {
                e[k] = static_cast<int32_t>(found.size());
                // There is room, because the range was sized for each side of this lower vertex
                // and shared sides use only one slot. With the two faces above, side 0-2 finds the
                // slot made by side 2-0 and becomes the second use of edge 2.
                slots[static_cast<size_t>(stop)] = {hi, e[k]};
                end[lo] = stop + 1;
                // The ends are kept in the direction the first face runs along the side, not
                // sorted.
                found.push_back({{a, b}, {f, -1}});
            }
        }
        face.Set3EdgeId(e[0], e[1], e[2]);
    }

    m_edges.reserve(found.size());
    // The side ranges are finished with, so the same table now counts near edges per vertex, again
    // one place up.
    std::vector<int32_t>& nearFirst = first;
    std::fill(nearFirst.begin(), nearFirst.end(), 0);
    for (const Found& edge : found)
    {
        m_edges.emplace_back();
        mVEdge& added = m_edges.back();
        added.SetEdgeId(static_cast<int32_t>(m_edges.size() - 1));
        added.Set2VtxId(edge.v[0], edge.v[1]);
        added.Set2FaceId(edge.f[0], edge.f[1]);
        ++nearFirst[static_cast<size_t>(edge.v[0]) + 1];
        ++nearFirst[static_cast<size_t>(edge.v[1]) + 1];
    }
    // The near-edge lists are gathered in edge order into one table first, then each is
    // copied into its vertex at its final length.
    for (size_t v = 0; v < nV; ++v)
        nearFirst[v + 1] += nearFirst[v];
    std::vector<int32_t> near(static_cast<size_t>(nearFirst[nV]));
    // Here the entries of end become write positions, each starting at the front of its vertex's
    // part of the table.
    std::copy(nearFirst.begin(), nearFirst.end() - 1, end.begin());
    for (const mVEdge& edge : m_edges)
    {
        int32_t a, b;
        edge.Get2VtxId(a, b);
        // Going through the edges by rising id leaves each vertex's part sorted by id. In the
        // two-face example vertex 0 gets edges 0, 2, 4 and vertex 1 gets 0, 1.
        near[static_cast<size_t>(end[static_cast<size_t>(a)]++)] = edge.GetEdgeId();
        near[static_cast<size_t>(end[static_cast<size_t>(b)]++)] = edge.GetEdgeId();
    }
    for (size_t v = 0; v < nV; ++v)
        m_vertices[v].GetNearEdgeId().assign(near.begin() + nearFirst[v],
                                             near.begin() + nearFirst[v + 1]);
}

// For local changes: pass the faces around the moved vertices. The ids are not checked.
void mVMesh::CalculateFaceNormal(const std::vector<int32_t>& faceIds)
{
    Touch();
    for (int32_t f : faceIds)
        GetFace(f).GetNormal() = FaceNormal(m_vertices, GetFace(f));
}

void mVMesh::CalculateFaceNormal()
{
    Touch();
    for (mVFace& face : m_faces)
        face.GetNormal() = FaceNormal(m_vertices, face);
}

// An empty mesh keeps the box it had. Starting from the first vertex rather than from zero keeps
// the origin out of the box when the mesh lies away from it.
void mVMesh::CalculateBox()
{
    if (m_vertices.empty())
        return;
    mVPoint lo = m_vertices.front().GetPos();
    mVPoint hi = lo;
    for (const mVVertex& v : m_vertices)
        for (int i = 0; i < 3; ++i)
        {
            lo[i] = std::min(lo[i], v.GetPos()[i]);
            hi[i] = std::max(hi[i], v.GetPos()[i]);
        }
    SetBox(lo, hi);
}

// The box is taken last because it is measured from the moved positions, not transformed itself.
void mVMesh::Transform(const mVMatrix& m)
{
    Touch();
    TransformGeoPos(m, -1);
    TransformFaceNormal(m, -1);
    CalculateBox();
}

// A vertexId of -1 moves the whole mesh; another id that is not valid changes no vertex. Normals
// and box are left to the caller.
void mVMesh::TransformGeoPos(const mVMatrix& m, int32_t vertexId)
{
    Touch();
    if (vertexId == -1)
    {
        for (mVVertex& v : m_vertices)
            v.SetPos(m * v.GetPos());
    }
    else if (IsValidVtx(vertexId))
    {
        mVVertex& v = GetVertex(vertexId);
        v.SetPos(m * v.GetPos());
    }
}

// The result is normalised again because a scaling matrix changes the length: a uniform scale by 2
// would leave normals of length 2.
void mVMesh::TransformFaceNormal(const mVMatrix& m, int32_t faceId)
{
    Touch();
    if (faceId == -1)
    {
        for (mVFace& f : m_faces)
            f.SetNormal(m * f.GetNormal(), true);
    }
    else if (IsValidFace(faceId))
    {
        mVFace& f = GetFace(faceId);
        f.SetNormal(m * f.GetNormal(), true);
    }
}

// Moves the point only, so the normals of the faces around it and the box stay as they were until
// recalculated.
bool mVMesh::SetVertex(int32_t id, const mVPoint& p)
{
    Touch();
    if (!IsValidVtx(id))
        return false;
    GetVertex(id).SetPos(p);
    return true;
}

// Takes over positions only and keeps this mesh's own ids and near-edge lists. A different count
// is ignored, since positions are matched by index.
void mVMesh::SetVertices(const std::vector<mVVertex>& vertices)
{
    Touch();
    if (vertices.size() != m_vertices.size() || m_vertices.empty())
        return;
    for (size_t i = 0; i < vertices.size(); ++i)
        m_vertices[i].SetPos(vertices[i].GetPos());
}

// --- removal ---

bool mVMesh::SwapVertex(int32_t i, int32_t j)
{
    // Exchanges two vertices and renames them wherever they are referred to, so that the mesh
    // keeps its shape and only the numbering changes. Both ids must be valid.
    Touch();
    if (i == j)
        return true;
    std::swap(m_vertices[static_cast<size_t>(i)], m_vertices[static_cast<size_t>(j)]);
    GetVertex(i).SetVtxId(i);
    GetVertex(j).SetVtxId(j);

    // The near-edge lists moved along with their vertices, so the two together name the edges to
    // fix. An edge i-j is in both lists and must be handled once, as a second exchange would undo
    // the first.
    std::vector<int32_t> edges = GetVertex(i).GetNearEdgeId();
    for (int32_t e : GetVertex(j).GetNearEdgeId())
        AppendUnique(edges, e);
    for (int32_t e : edges)
    {
        int32_t a, b;
        GetEdge(e).Get2VtxId(a, b);
        SwapRef(a, i, j);
        SwapRef(b, i, j);
        GetEdge(e).Set2VtxId(a, b);
    }
    // The faces still name the old positions; collect them through the edges just fixed.
    std::vector<int32_t> faces;
    for (int32_t e : edges)
        for (int32_t f : {GetEdge(e).Get1stFaceId(), GetEdge(e).Get2ndFaceId()})
            if (f != -1)
                AppendUnique(faces, f);
    for (int32_t f : faces)
    {
        int32_t v[3];
        GetFace(f).Get3VtxId(v[0], v[1], v[2]);
        for (int32_t& id : v)
            SwapRef(id, i, j);
        GetFace(f).Set3VtxId(v[0], v[1], v[2]);
    }

    // Colours are keyed by vertex id and have to follow the vertices to their new numbers.
    if (!m_vertexColors.empty())
    {
        mVColor ci = m_vertexColors[i];
        std::swap(ci, m_vertexColors[j]);
        m_vertexColors[i] = ci;
    }
    return true;
}

bool mVMesh::SwapEdge(int32_t i, int32_t j)
{
    // The same renaming for edges, which are referred to by the edge lists of faces and by the
    // near-edge lists of vertices.
    Touch();
    if (i == j)
        return true;
    std::swap(m_edges[static_cast<size_t>(i)], m_edges[static_cast<size_t>(j)]);
    GetEdge(i).SetEdgeId(i);
    GetEdge(j).SetEdgeId(j);

    // The two edges may share a face or an end; collecting each just once keeps the exchange from
    // being applied twice there. Nothing is renamed until both edges have been looked at.
    std::vector<int32_t> faces, vertices;
    for (int32_t e : {i, j})
    {
        const mVEdge& edge = GetEdge(e);
        for (int32_t f : {edge.Get1stFaceId(), edge.Get2ndFaceId()})
            if (f != -1)
                AppendUnique(faces, f);
        int32_t a, b;
        edge.Get2VtxId(a, b);
        AppendUnique(vertices, a);
        AppendUnique(vertices, b);
    }
    for (int32_t f : faces)
    {
        int32_t e[3];
        GetFace(f).Get3EdgeId(e[0], e[1], e[2]);
        for (int32_t& id : e)
            SwapRef(id, i, j);
        GetFace(f).Set3EdgeId(e[0], e[1], e[2]);
    }
    for (int32_t v : vertices)
        if (v != -1)
            for (int32_t& id : GetVertex(v).GetNearEdgeId())
                SwapRef(id, i, j);
    return true;
}

bool mVMesh::SwapFace(int32_t i, int32_t j)
{
    // Only edges refer to faces, so their two face slots are all that needs renaming.
    Touch();
    if (i == j)
        return true;
    std::swap(m_faces[static_cast<size_t>(i)], m_faces[static_cast<size_t>(j)]);
    GetFace(i).SetFaceId(i);
    GetFace(j).SetFaceId(j);

    // Neighbouring faces share an edge, which must be treated once: its slots i, j become j, i and
    // a second pass would restore them.
    std::vector<int32_t> edges;
    for (int32_t f : {i, j})
        for (int k = 0; k < 3; ++k)
            if (GetFace(f).EdgeId(k) != -1)
                AppendUnique(edges, GetFace(f).EdgeId(k));
    for (int32_t e : edges)
    {
        int32_t a, b;
        GetEdge(e).Get2FaceId(a, b);
        SwapRef(a, i, j);
        SwapRef(b, i, j);
        GetEdge(e).Set2FaceId(a, b);
    }
    return true;
}

bool mVMesh::RemoveFace(int32_t faceId, bool removeIsolatedVertices)
{
    return RemoveFaceImpl(faceId, removeIsolatedVertices, nullptr);
}

// The ids in keep are read against the numbering before this call, as the vertices are tested
// before they are moved.
bool mVMesh::RemoveFace(int32_t faceId, const std::set<int32_t>& keep)
{
    return RemoveFaceImpl(faceId, true, &keep);
}

// Works in four steps: bring the face to the end, free its sides, drop edges and vertices no
// longer used, then shorten the arrays. The former last face then has the id faceId, and edges and
// vertices may be renumbered too, so ids held by a caller can be out of date. A caller that
// removes several faces should go from the highest id down.
bool mVMesh::RemoveFaceImpl(int32_t faceId, bool removeVertices, const std::set<int32_t>* keep)
{
    Touch();
    const int32_t last = GetFaceCount() - 1;
    SwapFace(faceId, last);
    // A copy, because the edge swaps below rewrite the edge ids in the stored face while the old
    // ones are still needed here.
    const mVFace removed = GetFace(last);

    std::vector<int32_t> deadEdges;
    for (int k = 0; k < 3; ++k)
    {
        const int32_t e = removed.EdgeId(k);
        if (e == -1)
            continue;
        mVEdge& edge = GetEdge(e);
        // An edge dies only when this was its sole face. Otherwise the remaining face moves to the
        // first slot, so a free second slot goes on marking the border.
        if (edge.Get1stFaceId() == last && edge.Get2ndFaceId() == -1)
            AppendUnique(deadEdges, e);
        else if (edge.Get1stFaceId() == last)
            edge.Set2FaceId(edge.Get2ndFaceId(), -1);
        else if (edge.Get2ndFaceId() == last)
            edge.Set2ndFaceId(-1);
        // A face that lost its slot to a third face on the edge leaves the edge alone.
    }
    // The highest id goes first so that a swap never moves an edge still waiting to be removed.
    // With 10 edges and 2, 4, 9 dead, the swaps are 9-9, 4-8 and 2-7; starting with 2-9 would
    // carry the dead edge 9 down to position 2.
    std::sort(deadEdges.rbegin(), deadEdges.rend());
    int32_t freeEdge = GetEdgeCount() - 1;
    for (int32_t e : deadEdges)
    {
        SwapEdge(e, freeEdge);
        int32_t a, b;
        GetEdge(freeEdge).Get2VtxId(a, b);
        // After the swap the near-edge lists know the dead edge by its new number, so that is the
        // one to take out.
        GetVertex(a).RemoveNearEdgeId(freeEdge);
        GetVertex(b).RemoveNearEdgeId(freeEdge);
        --freeEdge;
    }

    // This has to follow the edge removal, since a corner counts as isolated only once its last
    // near edge is gone.
    std::vector<int32_t> deadVertices;
    if (removeVertices)
        for (int k = 0; k < 3; ++k)
        {
            const int32_t v = removed.VtxId(k);
            if (GetVertex(v).IsIsolatedVtx() && !(keep && keep->count(v)))
                AppendUnique(deadVertices, v);
        }
    // Highest first again, for the same reason as with the edges.
    std::sort(deadVertices.rbegin(), deadVertices.rend());
    int32_t freeVertex = GetVertexCount() - 1;
    for (int32_t v : deadVertices)
        SwapVertex(v, freeVertex--);

    // The arrays are cut only now, because the swaps above still read and write the elements at
    // their ends.
    m_faces.pop_back();
    m_edges.resize(m_edges.size() - deadEdges.size());
    m_vertices.resize(m_vertices.size() - deadVertices.size());
    return true;
}

bool mVMesh::RemoveIsolatedVtx(int32_t vertexId)
{
    // Refuses a vertex still in use. When it succeeds, the former last vertex takes over the
    // number vertexId.
    Touch();
    if (!GetVertex(vertexId).IsIsolatedVtx())
        return false;
    const int32_t last = GetVertexCount() - 1;
    SwapVertex(vertexId, last);
    m_vertices.pop_back();
    // The swap has moved the removed vertex's colour to this key; erasing a key that is not there
    // does nothing.
    m_vertexColors.erase(last);
    return true;
}

// Goes downwards because each removal pulls the last vertex into the gap: that one has been looked
// at already, so none is skipped.
void mVMesh::RemoveIsolatedVtx()
{
    Touch();
    for (int32_t i = GetVertexCount() - 1; i >= 0; --i)
        if (GetVertex(i).IsIsolatedVtx())
            RemoveIsolatedVtx(i);
}

// --- topology queries ---

int32_t mVMesh::GetEdgeIdFromVertex(int32_t a, int32_t b) const
{
    // The shorter of the two edge lists is walked: a fan's centre may hold thousands of edges
    // and its rim vertices a few, so that a mesh built face by face costs at most its edges
    // times the square root of their count, not their square.
    const std::vector<int32_t>* near = &GetVertex(a).GetNearEdgeId();
    // An invalid b is left to the search through a's list, which then finds nothing; a itself must
    // be valid.
    if (IsValidVtx(b) && GetVertex(b).GetNearEdgeId().size() < near->size())
        near = &GetVertex(b).GetNearEdgeId();
    for (int32_t e : *near)
    {
        int32_t x, y;
        GetEdge(e).Get2VtxId(x, y);
        if ((x == a && y == b) || (x == b && y == a))
            return e;
    }
    return -1;
}

// The order of the three ids does not matter. Only the two faces stored on edge a-b are looked at.
int32_t mVMesh::GetFaceIdFromVertex(int32_t a, int32_t b, int32_t c) const
{
    const int32_t e = GetEdgeIdFromVertex(a, b);
    if (e == -1)
        return -1;
    for (int32_t f : {GetEdge(e).Get1stFaceId(), GetEdge(e).Get2ndFaceId()})
        if (f != -1 && GetFace(f).GetOtherVertexId(a, b) == c)
            return f;
    return -1;
}

// Given the same edge twice, this returns its first face, or its second when the first is missing.
int32_t mVMesh::GetCommonFace(int32_t edge1, int32_t edge2) const
{
    const mVEdge& other = GetEdge(edge2);
    for (int32_t f : {GetEdge(edge1).Get1stFaceId(), GetEdge(edge1).Get2ndFaceId()})
        if (f != -1 && (f == other.Get1stFaceId() || f == other.Get2ndFaceId()))
            return f;
    return -1;
}

// When both edges have the same two ends, the first end of edge1 is returned.
int32_t mVMesh::GetCommonVtx(int32_t edge1, int32_t edge2) const
{
    int32_t a, b, c, d;
    GetEdge(edge1).Get2VtxId(a, b);
    GetEdge(edge2).Get2VtxId(c, d);
    for (int32_t v : {a, b})
        if (v == c || v == d)
            return v;
    return -1;
}

// The neighbours come in the order of the near-edge list, one for each edge. An isolated vertex
// gives an empty list.
void mVMesh::GetAdjacentVertices(int32_t vertexId, std::vector<int32_t>& out) const
{
    out.clear();
    for (int32_t e : GetVertex(vertexId).GetNearEdgeId())
        out.push_back(GetEdge(e).GetOtherVertexId(vertexId));
}

// The unordered form clears out and gives each face once in rising id order. The ordered form
// appends the faces in the order they lie around the vertex, which needs an intact fan.
void mVMesh::GetAdjacentFaces(int32_t vertexId, std::vector<int32_t>& out, bool ordered) const
{
    const std::vector<int32_t>& near = GetVertex(vertexId).GetNearEdgeId();
    if (!ordered)
    {
        out.clear();
        for (int32_t e : near)
            for (int32_t f : {GetEdge(e).Get1stFaceId(), GetEdge(e).Get2ndFaceId()})
                if (f != -1)
                    out.push_back(f);
        // An inner face touches two edges at the vertex and so was collected twice; sorting brings
        // the pair together for removal.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return;
    }
    if (near.empty())
        return;
    // An open fan must be entered at its border: a walk begun in the middle would stop at one end
    // and miss the faces on the other side.
    int32_t edge = near.front();
    for (int32_t e : near)
        if (GetEdge(e).IsBoundary())
        {
            edge = e;
            break;
        }
    // The second face goes out first and the walk leaves through the first face, away from it, so
    // coming back to c means the circle is closed. For faces 0 to 3 around the vertex and a start
    // edge between 0 and 3, the result is 3, 0, 1, 2. With no second face c is -1, which is also
    // what the far border yields.
    const int32_t c = GetEdge(edge).Get2ndFaceId();
    int32_t g = GetEdge(edge).Get1stFaceId();
    if (c != -1)
        out.push_back(c);
    // A broken fan (a third face on an edge, a face that lost its edge) must not loop.
    for (int32_t steps = 0; g != -1 && steps <= GetFaceCount(); ++steps)
    {
        out.push_back(g);
        // One step of the turn: from the edge to d across face g to its third corner, then over
        // the edge to that corner into the next face.
        const int32_t d = GetEdge(edge).GetOtherVertexId(vertexId);
        const int32_t next = GetFace(g).GetOtherVertexId(vertexId, d);
        if (next == -1)
            return;
        edge = GetEdgeIdFromVertex(vertexId, next);
        if (edge == -1)
            return;
        g = GetEdge(edge).GetOtherFaceId(g);
        if (g == c)
            return;
    }
}

// Turns around the vertex in one direction from edgeId. A closed fan brings it back and returns
// edgeId; an open one returns the border edge where the faces end. An edge without faces or a
// broken fan gives -1.
int32_t mVMesh::TraverseAroundVertex(int32_t vertexId, int32_t edgeId) const
{
    const mVEdge& start = GetEdge(edgeId);
    int32_t b = start.GetOtherVertexId(vertexId);
    int32_t g = start.Get1stFaceId() != -1 ? start.Get1stFaceId() : start.Get2ndFaceId();
    int32_t r = -1;
    for (int32_t steps = 0; g != -1; ++steps)
    {
        // A sound turn passes each face at most once, so more steps than faces means the links go
        // round without meeting the start.
        if (steps > GetFaceCount())
            return -1;
        b = GetFace(g).GetOtherVertexId(vertexId, b);
        if (b == -1)
            return -1;
        r = GetEdgeIdFromVertex(vertexId, b);
        if (r == -1)
            return -1;
        if (r == edgeId)
            return edgeId;
        // Becomes -1 past the last face, which ends the loop with r on the border edge just
        // reached.
        g = GetEdge(r).GetOtherFaceId(g);
    }
    return r;
}

bool mVMesh::IsBoundaryVertex(int32_t vertexId) const
{
    for (int32_t e : GetVertex(vertexId).GetNearEdgeId())
        if (GetEdge(e).IsBoundary())
            return true;
    return false;
}

// A closed fan has no border edges at the vertex and an open one has two; two open fans touching
// at the point have four and fail.
bool mVMesh::IsManifoldVertex(int32_t vertexId) const
{
    int boundary = 0;
    for (int32_t e : GetVertex(vertexId).GetNearEdgeId())
        if (GetEdge(e).IsBoundary())
            ++boundary;
    return boundary < 3;
}

// A mesh without edges counts as closed, as there is no border edge to find.
bool mVMesh::IsClosure() const
{
    return std::none_of(m_edges.begin(), m_edges.end(),
                        [](const mVEdge& e) { return e.IsBoundary(); });
}

// --- record ---

void mVMesh::Write(std::ostream& out, int32_t version) const
{
    mVEntity::Write(out, version);
    const int32_t nV = GetVertexCount();
    const int32_t nF = GetFaceCount();
    // The test is on the count, so 65536 vertices already use 4-byte ids although the largest id
    // would still fit in two. Read repeats this test on the stored count, and the two have to stay
    // identical.
    const bool shortV = nV < 65536;
    const bool shortF = nF < 65536;
    mVStreamIO::Write(out, nV);
    WriteRecords(out, nV, VertexRecordSize(shortV),
                 [&](int32_t i, char*& p)
                 {
                     const mVVertex& v = m_vertices[static_cast<size_t>(i)];
                     PutId(p, v.GetVtxId(), shortV);
                     for (int c = 0; c < 3; ++c)
                         Put(p, v.GetPos()[c]);
                 });
    // The face count comes after all vertices, because the reader can work out where they end from
    // their count and record size.
    mVStreamIO::Write(out, nF);
    WriteRecords(out, nF, FaceRecordSize(shortF, shortV),
                 [&](int32_t i, char*& p)
                 {
                     const mVFace& f = m_faces[static_cast<size_t>(i)];
                     PutId(p, f.GetFaceId(), shortF);
                     for (int k = 0; k < 3; ++k)
                         PutId(p, f.VtxId(k), shortV);
                     // The cast fixes the style at the 4 bytes that FaceRecordSize counts,
                     // whatever the size of the enum.
                     Put(p, static_cast<int32_t>(f.GetFaceStyle()));
                 });
}

// Builds vertices and faces in local arrays and puts them in place only after the last check, so a
// refused record leaves the old geometry as it was.
bool mVMesh::Read(std::istream& in, int32_t version, mVModel* model)
{
    Touch();
    // Reading the base part overwrites this mesh's id and box, so they are saved first and put
    // back by fail.
    const mVEntity head(*this);
    auto fail = [&](const std::string& expected)
    {
        mVEntity::operator=(head);
        return mVStreamIO::Refuse(in, "mesh record", expected);
    };
    mVEntity::Read(in, version, model);

    int32_t nV = -1;
    size_t reserve = 0;
    if (!mVStreamIO::Read(in, nV))
        return fail("a vertex count");
    const bool shortV = nV < 65536;
    // The smallest tail after the vertices is the face count.
    if (!mVStreamIO::CountFits(in, nV, static_cast<int64_t>(VertexRecordSize(shortV)),
                               "mesh vertices", &reserve))
        return fail("vertex records within the stream");
    std::vector<mVVertex> vertices;
    vertices.reserve(reserve);
    const bool verticesRead = ReadRecords(
        in, nV, VertexRecordSize(shortV), "mesh vertices",
        [&](int32_t i, const char*& p)
        {
            const int32_t id = TakeId(p, shortV);
            // Three separate statements, because the order in which call arguments are evaluated
            // is not fixed and the coordinates could get mixed up.
            const double x = Take<double>(p);
            const double y = Take<double>(p);
            const double z = Take<double>(p);
            vertices.emplace_back(mVPoint(x, y, z));
            vertices.back().SetVtxId(id);
            // Ids serve as array positions throughout the mesh, so a vertex stored under another
            // id is refused rather than renumbered.
            return id == i || mVStreamIO::Refuse(in, "mesh vertex " + std::to_string(i),
                                                 "its position as id, got " + std::to_string(id));
        });
    if (!verticesRead)
        return fail("whole vertex records");

    int32_t nF = -1;
    if (!mVStreamIO::Read(in, nF))
        return fail("a face count");
    const bool shortF = nF < 65536;
    if (!mVStreamIO::CountFits(in, nF, static_cast<int64_t>(FaceRecordSize(shortF, shortV)),
                               "mesh faces", &reserve))
        return fail("face records within the stream");
    std::vector<mVFace> faces;
    faces.reserve(reserve);
    // Each face's normal and its sides' counts are taken while the face is at hand.
    std::vector<int32_t> sidesAbove(static_cast<size_t>(nV) + 1, 0);
    const bool facesRead = ReadRecords(
        in, nF, FaceRecordSize(shortF, shortV), "mesh faces",
        [&](int32_t i, const char*& p)
        {
            const int32_t id = TakeId(p, shortF);
            const int32_t a = TakeId(p, shortV);
            const int32_t b = TakeId(p, shortV);
            const int32_t c = TakeId(p, shortV);
            const int32_t style = Take<int32_t>(p);
            faces.emplace_back();
            mVFace& face = faces.back();
            face.SetFaceId(id);
            face.Set3VtxId(a, b, c);
            face.SetFaceStyle(static_cast<FaceStyle_e>(style));
            if (id != i)
                return mVStreamIO::Refuse(in, "mesh face " + std::to_string(i),
                                          "its position as id, got " + std::to_string(id));
            // This must come before the normal and the side counts, which use the ids as indexes.
            // With 4 vertices, corners 0, 1, 4 fail because 4 is past the last id, and 0, 1, 1
            // because two corners coincide.
            if (a < 0 || b < 0 || c < 0 || a >= nV || b >= nV || c >= nV || a == b || b == c ||
                c == a)
                return mVStreamIO::Refuse(in, "mesh face " + std::to_string(i),
                                          "three distinct vertex ids below " + std::to_string(nV) +
                                              ", got " + std::to_string(a) + ", " +
                                              std::to_string(b) + ", " + std::to_string(c));
            // Uses the local vertices, as the member array still holds the old mesh at this point.
            face.GetNormal() = FaceNormal(vertices, face);
            CountSides(face, sidesAbove);
            return true;
        });
    if (!facesRead)
        return fail("whole face records");

    m_vertices = std::move(vertices);
    m_faces = std::move(faces);
    // Edge derivation appends to the edge array and numbers from its end, so the old edges must go
    // first. The near-edge lists need no clearing, as they are assigned whole.
    m_edges.clear();
    DeriveFreshEdges(std::move(sidesAbove));
    return true;
}
