#include "core/mesh/mVMesh.h"
#include "core/mesh/mVGeodesicPath.h"
#include "core/mesh/mVOBBTreeMgr.h"

#include "math/mVStreamIO.h"

#include <algorithm>
#include <cassert>
#include <istream>
#include <ostream>
#include <utility>

namespace
{
// Bytes left between the read position and the end, or -1 when the stream cannot tell.
int64_t RemainingBytes(std::istream& in)
{
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1))
        return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    if (end == std::streampos(-1) || !in)
    {
        in.clear(in.rdstate() & ~std::ios::failbit);
        in.seekg(here);
        return -1;
    }
    return static_cast<int64_t>(end - here);
}

// Room to reserve for count records of recordSize bytes: never more than the stream holds,
// and a bounded amount when it cannot tell. False when the stream is known to be too short.
bool PlanRecords(std::istream& in, int32_t count, int64_t recordSize, size_t& reserve)
{
    const int64_t left = RemainingBytes(in);
    if (left >= 0 && static_cast<int64_t>(count) * recordSize > left)
        return false;
    reserve = left >= 0 ? static_cast<size_t>(count) : std::min<size_t>(count, 1u << 16);
    return true;
}

// Exchanges i and j in a value slot, leaving other values alone.
inline void SwapRef(int32_t& slot, int32_t i, int32_t j)
{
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

mVMesh::mVMesh(const mVMesh& other)
    : mVEntity(other), m_vertices(other.m_vertices), m_edges(other.m_edges), m_faces(other.m_faces),
      m_bUpdateVBO(true), m_vertexColors(other.m_vertexColors), m_faceColors(other.m_faceColors)
{
}

mVMesh& mVMesh::operator=(const mVMesh& other)
{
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

void mVMesh::CopyGeometry(const mVMesh& other)
{
    if (this == &other)
        return;
    m_vertices = other.m_vertices;
    m_faces = other.m_faces;
    m_edges = other.m_edges;
    GetBox() = other.GetBox();
    m_vertexColors = other.m_vertexColors;
    m_faceColors = other.m_faceColors;
}

void mVMesh::ClearData()
{
    m_vertices.clear();
    m_edges.clear();
    m_faces.clear();
    m_bUpdateVBO = true;
}

void mVMesh::Set(const std::vector<mVVertex>& vertices, const std::vector<mVFace>& faces)
{
    m_vertices = vertices;
    m_faces = faces;
    CalculateEdgeFromFaceAndVertex();
    CalculateFaceNormal();
}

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
    const int32_t id = GetVertexCount();
    m_vertices.emplace_back(p);
    m_vertices.back().SetVtxId(id);
    return id;
}

int32_t mVMesh::AddVertex(const mVPoint& p, float u, float v)
{
    const int32_t id = AddVertex(p);
    m_vertices.back().SetUV(u, v);
    return id;
}

int32_t mVMesh::LinkSide(int32_t a, int32_t b, int32_t f)
{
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
    const int32_t ids[3] = {a, b, c};
    return AddFace(ids, style);
}

bool mVMesh::AddFace(const int32_t ids[3], FaceStyle_e style)
{
    for (int k = 0; k < 3; ++k)
        if (!IsValidVtx(ids[k]))
            return false;
    if (ids[0] == ids[1] || ids[1] == ids[2] || ids[2] == ids[0])
        return false;
    // The three sides are distinct pairs, so the edges found here stay valid while the
    // missing ones are added.
    int32_t e[3];
    for (int k = 0; k < 3; ++k)
    {
        e[k] = GetEdgeIdFromVertex(ids[k], ids[(k + 1) % 3]);
        if (e[k] != -1 && m_edges[static_cast<size_t>(e[k])].Get2ndFaceId() != -1)
            return false;
    }
    const int32_t f = GetFaceCount();
    for (int k = 0; k < 3; ++k)
    {
        if (e[k] != -1)
            m_edges[static_cast<size_t>(e[k])].Set2ndFaceId(f);
        else
            e[k] = AddEdge(m_edges, m_vertices, ids[k], ids[(k + 1) % 3], f);
    }
    mVFace face;
    face.SetFaceId(f);
    face.Set3VtxId(ids[0], ids[1], ids[2]);
    face.Set3EdgeId(e[0], e[1], e[2]);
    face.SetFaceStyle(style);
    m_faces.push_back(face);
    return true;
}

void mVMesh::ReserveNearEdges()
{
    std::vector<int32_t> corners(m_vertices.size(), 0);
    for (const mVFace& face : m_faces)
        for (int k = 0; k < 3; ++k)
            ++corners[static_cast<size_t>(face.VtxId(k))];
    for (size_t i = 0; i < m_vertices.size(); ++i)
        m_vertices[i].GetNearEdgeId().reserve(static_cast<size_t>(corners[i]) + 2);
}

void mVMesh::CalculateEdgeFromFaceAndVertex()
{
    m_edges.reserve(m_edges.size() + m_faces.size() * 3 / 2 + 16);
    for (mVFace& face : m_faces)
    {
        const int32_t f = face.GetFaceId();
        int32_t e[3];
        for (int k = 0; k < 3; ++k)
            e[k] = LinkSide(face.VtxId(k), face.VtxId((k + 1) % 3), f);
        face.Set3EdgeId(e[0], e[1], e[2]);
    }
}

void mVMesh::CalculateFaceNormal(const std::vector<int32_t>& faceIds)
{
    for (int32_t f : faceIds)
    {
        mVFace& face = GetFace(f);
        const mVPoint& p0 = GetVertex(face.VtxId(0)).GetPos();
        const mVPoint& p1 = GetVertex(face.VtxId(1)).GetPos();
        const mVPoint& p2 = GetVertex(face.VtxId(2)).GetPos();
        face.SetNormal((p1 - p0) * (p2 - p1), true);
    }
}

void mVMesh::CalculateFaceNormal()
{
    for (mVFace& face : m_faces)
    {
        const mVPoint& p0 = GetVertex(face.VtxId(0)).GetPos();
        const mVPoint& p1 = GetVertex(face.VtxId(1)).GetPos();
        const mVPoint& p2 = GetVertex(face.VtxId(2)).GetPos();
        face.SetNormal((p1 - p0) * (p2 - p1), true);
    }
}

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

void mVMesh::Transform(const mVMatrix& m)
{
    TransformGeoPos(m, -1);
    TransformFaceNormal(m, -1);
    CalculateBox();
}

void mVMesh::TransformGeoPos(const mVMatrix& m, int32_t vertexId)
{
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

void mVMesh::TransformFaceNormal(const mVMatrix& m, int32_t faceId)
{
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

bool mVMesh::SetVertex(int32_t id, const mVPoint& p)
{
    if (!IsValidVtx(id))
        return false;
    GetVertex(id).SetPos(p);
    return true;
}

void mVMesh::SetVertices(const std::vector<mVVertex>& vertices)
{
    if (vertices.size() != m_vertices.size() || m_vertices.empty())
        return;
    for (size_t i = 0; i < vertices.size(); ++i)
        m_vertices[i].SetPos(vertices[i].GetPos());
}

// --- removal ---

bool mVMesh::SwapVertex(int32_t i, int32_t j)
{
    if (i == j)
        return true;
    std::swap(m_vertices[static_cast<size_t>(i)], m_vertices[static_cast<size_t>(j)]);
    GetVertex(i).SetVtxId(i);
    GetVertex(j).SetVtxId(j);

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
    if (i == j)
        return true;
    std::swap(m_edges[static_cast<size_t>(i)], m_edges[static_cast<size_t>(j)]);
    GetEdge(i).SetEdgeId(i);
    GetEdge(j).SetEdgeId(j);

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
    if (i == j)
        return true;
    std::swap(m_faces[static_cast<size_t>(i)], m_faces[static_cast<size_t>(j)]);
    GetFace(i).SetFaceId(i);
    GetFace(j).SetFaceId(j);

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

bool mVMesh::RemoveFace(int32_t faceId, const std::set<int32_t>& keep)
{
    return RemoveFaceImpl(faceId, true, &keep);
}

bool mVMesh::RemoveFaceImpl(int32_t faceId, bool removeVertices, const std::set<int32_t>* keep)
{
    const int32_t last = GetFaceCount() - 1;
    SwapFace(faceId, last);
    const mVFace removed = GetFace(last);

    std::vector<int32_t> deadEdges;
    for (int k = 0; k < 3; ++k)
    {
        const int32_t e = removed.EdgeId(k);
        if (e == -1)
            continue;
        mVEdge& edge = GetEdge(e);
        if (edge.Get1stFaceId() == last && edge.Get2ndFaceId() == -1)
            AppendUnique(deadEdges, e);
        else if (edge.Get1stFaceId() == last)
            edge.Set2FaceId(edge.Get2ndFaceId(), -1);
        else if (edge.Get2ndFaceId() == last)
            edge.Set2ndFaceId(-1);
        // A face that lost its slot to a third face on the edge leaves the edge alone.
    }
    std::sort(deadEdges.rbegin(), deadEdges.rend());
    int32_t freeEdge = GetEdgeCount() - 1;
    for (int32_t e : deadEdges)
    {
        SwapEdge(e, freeEdge);
        int32_t a, b;
        GetEdge(freeEdge).Get2VtxId(a, b);
        GetVertex(a).RemoveNearEdgeId(freeEdge);
        GetVertex(b).RemoveNearEdgeId(freeEdge);
        --freeEdge;
    }

    std::vector<int32_t> deadVertices;
    if (removeVertices)
        for (int k = 0; k < 3; ++k)
        {
            const int32_t v = removed.VtxId(k);
            if (GetVertex(v).IsIsolatedVtx() && !(keep && keep->count(v)))
                AppendUnique(deadVertices, v);
        }
    std::sort(deadVertices.rbegin(), deadVertices.rend());
    int32_t freeVertex = GetVertexCount() - 1;
    for (int32_t v : deadVertices)
        SwapVertex(v, freeVertex--);

    m_faces.pop_back();
    m_edges.resize(m_edges.size() - deadEdges.size());
    m_vertices.resize(m_vertices.size() - deadVertices.size());
    return true;
}

bool mVMesh::RemoveIsolatedVtx(int32_t vertexId)
{
    if (!GetVertex(vertexId).IsIsolatedVtx())
        return false;
    const int32_t last = GetVertexCount() - 1;
    SwapVertex(vertexId, last);
    m_vertices.pop_back();
    m_vertexColors.erase(last);
    return true;
}

void mVMesh::RemoveIsolatedVtx()
{
    for (int32_t i = GetVertexCount() - 1; i >= 0; --i)
        if (GetVertex(i).IsIsolatedVtx())
            RemoveIsolatedVtx(i);
}

// --- topology queries ---

int32_t mVMesh::GetEdgeIdFromVertex(int32_t a, int32_t b) const
{
    for (int32_t e : GetVertex(a).GetNearEdgeId())
    {
        int32_t x, y;
        GetEdge(e).Get2VtxId(x, y);
        if ((x == a && y == b) || (x == b && y == a))
            return e;
    }
    return -1;
}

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

int32_t mVMesh::GetCommonFace(int32_t edge1, int32_t edge2) const
{
    const mVEdge& other = GetEdge(edge2);
    for (int32_t f : {GetEdge(edge1).Get1stFaceId(), GetEdge(edge1).Get2ndFaceId()})
        if (f != -1 && (f == other.Get1stFaceId() || f == other.Get2ndFaceId()))
            return f;
    return -1;
}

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

void mVMesh::GetAdjacentVertices(int32_t vertexId, std::vector<int32_t>& out) const
{
    out.clear();
    for (int32_t e : GetVertex(vertexId).GetNearEdgeId())
        out.push_back(GetEdge(e).GetOtherVertexId(vertexId));
}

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
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return;
    }
    if (near.empty())
        return;
    int32_t edge = near.front();
    for (int32_t e : near)
        if (GetEdge(e).IsBoundary())
        {
            edge = e;
            break;
        }
    const int32_t c = GetEdge(edge).Get2ndFaceId();
    int32_t g = GetEdge(edge).Get1stFaceId();
    if (c != -1)
        out.push_back(c);
    // A broken fan (a third face on an edge, a face that lost its edge) must not loop.
    for (int32_t steps = 0; g != -1 && steps <= GetFaceCount(); ++steps)
    {
        out.push_back(g);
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

int32_t mVMesh::TraverseAroundVertex(int32_t vertexId, int32_t edgeId) const
{
    const mVEdge& start = GetEdge(edgeId);
    int32_t b = start.GetOtherVertexId(vertexId);
    int32_t g = start.Get1stFaceId() != -1 ? start.Get1stFaceId() : start.Get2ndFaceId();
    int32_t r = -1;
    for (int32_t steps = 0; g != -1; ++steps)
    {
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

bool mVMesh::IsManifoldVertex(int32_t vertexId) const
{
    int boundary = 0;
    for (int32_t e : GetVertex(vertexId).GetNearEdgeId())
        if (GetEdge(e).IsBoundary())
            ++boundary;
    return boundary < 3;
}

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
    const bool shortV = nV < 65536;
    const bool shortF = nF < 65536;
    mVStreamIO::Write(out, nV);
    for (const mVVertex& v : m_vertices)
        v.Write(out, shortV);
    mVStreamIO::Write(out, nF);
    for (const mVFace& f : m_faces)
        f.Write(out, shortF, shortV);
}

bool mVMesh::Read(std::istream& in, int32_t version, mVModel* model)
{
    const mVEntity head(*this);
    auto fail = [&]()
    {
        mVEntity::operator=(head);
        in.setstate(std::ios::failbit);
        return false;
    };
    mVEntity::Read(in, version, model);

    int32_t nV = -1;
    size_t reserve = 0;
    if (!mVStreamIO::Read(in, nV) || nV < 0)
        return fail();
    const bool shortV = nV < 65536;
    // The smallest tail after the vertices is the face count.
    if (!PlanRecords(in, nV, shortV ? 26 : 28, reserve))
        return fail();
    std::vector<mVVertex> vertices;
    vertices.reserve(reserve);
    for (int32_t i = 0; i < nV; ++i)
    {
        vertices.emplace_back();
        vertices.back().Read(in, shortV);
        if (!in || vertices.back().GetVtxId() != i)
            return fail();
    }

    int32_t nF = -1;
    if (!mVStreamIO::Read(in, nF) || nF < 0)
        return fail();
    const bool shortF = nF < 65536;
    if (!PlanRecords(in, nF, (shortF ? 2 : 4) + 3 * (shortV ? 2 : 4) + 4, reserve))
        return fail();
    std::vector<mVFace> faces;
    faces.reserve(reserve);
    for (int32_t i = 0; i < nF; ++i)
    {
        faces.emplace_back();
        mVFace& face = faces.back();
        face.Read(in, shortF, shortV);
        if (!in || face.GetFaceId() != i)
            return fail();
        const int32_t a = face.VtxId(0), b = face.VtxId(1), c = face.VtxId(2);
        if (a < 0 || b < 0 || c < 0 || a >= nV || b >= nV || c >= nV || a == b || b == c || c == a)
            return fail();
    }

    m_vertices = std::move(vertices);
    m_faces = std::move(faces);
    m_edges.clear();
    ReserveNearEdges();
    CalculateEdgeFromFaceAndVertex();
    CalculateFaceNormal();
    return true;
}
