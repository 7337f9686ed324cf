// Editing and repair operations of the triangle mesh: orientation, boundary loops, fan
// repair, smoothing, extrusion, plane trimming and patch collection.

#include "core/mesh/mVMesh.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <array>
#include <deque>
#include <queue>

namespace
{
// The first near edge of v that is a boundary edge not yet used, or -1.
int32_t NextFreeBoundaryEdge(const mVMesh& m, int32_t v, const std::vector<char>& used)
{
    for (int32_t e : m.GetVertex(v).GetNearEdgeId())
        if (m.GetEdge(e).IsBoundary() && !used[static_cast<size_t>(e)])
            return e;
    return -1;
}
} // namespace

void mVMesh::FindHoles(std::vector<std::vector<int32_t>>& loops) const
{
    std::vector<char> used(m_edges.size(), 0);
    // Position of each vertex in the current path, -1 when absent.
    std::vector<int32_t> where(m_vertices.size(), -1);
    std::vector<int32_t> path;
    auto emit = [&](size_t from)
    {
        loops.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
        for (size_t k = from; k < path.size(); ++k)
            where[static_cast<size_t>(path[k])] = -1;
        path.resize(from);
    };
    auto push = [&](int32_t v)
    {
        where[static_cast<size_t>(v)] = static_cast<int32_t>(path.size());
        path.push_back(v);
    };
    for (int32_t s = 0; s < GetEdgeCount(); ++s)
    {
        if (!GetEdge(s).IsBoundary() || used[static_cast<size_t>(s)])
            continue;
        used[static_cast<size_t>(s)] = 1;
        int32_t a, b;
        GetEdge(s).Get2VtxId(a, b);
        push(a);
        push(b);
        for (;;)
        {
            const int32_t e = NextFreeBoundaryEdge(*this, path.back(), used);
            if (e == -1)
                break;
            used[static_cast<size_t>(e)] = 1;
            const int32_t next = GetEdge(e).GetOtherVertexId(path.back());
            if (next == path.front())
                break;
            const int32_t at = where[static_cast<size_t>(next)];
            // The loop passes twice through a vertex where two loops touch: split it off.
            if (at != -1)
                emit(static_cast<size_t>(at));
            push(next);
        }
        emit(0);
    }
}

bool mVMesh::FindHoleBySeedVtx(int32_t vertexId, std::vector<int32_t>& loop) const
{
    if (!IsValidVtx(vertexId))
        return false;
    std::vector<char> used(m_edges.size(), 0);
    const int32_t start = NextFreeBoundaryEdge(*this, vertexId, used);
    if (start == -1)
        return false;
    used[static_cast<size_t>(start)] = 1;
    int32_t a, b;
    GetEdge(start).Get2VtxId(a, b);
    loop.push_back(a);
    loop.push_back(b);
    for (;;)
    {
        const int32_t e = NextFreeBoundaryEdge(*this, loop.back(), used);
        if (e == -1)
            break;
        used[static_cast<size_t>(e)] = 1;
        const int32_t next = GetEdge(e).GetOtherVertexId(loop.back());
        if (next == a)
            break;
        loop.push_back(next);
    }
    return true;
}

namespace
{
// Whether face f runs from a to b (b follows a in its winding order).
bool RunsFrom(const mVFace& f, int32_t a, int32_t b)
{
    for (int k = 0; k < 3; ++k)
        if (f.VtxId(k) == a)
            return f.VtxId((k + 1) % 3) == b;
    return false;
}
} // namespace

void mVMesh::AdjustFaceNormal(const std::vector<int32_t>& faceIds)
{
    Touch();
    std::vector<char> listed(m_faces.size(), 0);
    for (int32_t f : faceIds)
        if (IsValidFace(f))
            listed[static_cast<size_t>(f)] = 1;
    const std::vector<char> seed = listed;
    std::vector<char> visited(m_faces.size(), 0);
    std::deque<int32_t> queue;
    for (int32_t s = 0; s < GetFaceCount(); ++s)
    {
        if (seed[static_cast<size_t>(s)] || visited[static_cast<size_t>(s)])
            continue;
        visited[static_cast<size_t>(s)] = 1;
        queue.push_back(s);
        while (!queue.empty())
        {
            const int32_t c = queue.front();
            queue.pop_front();
            for (int k = 0; k < 3; ++k)
            {
                const mVEdge& e = GetEdge(GetFace(c).EdgeId(k));
                const int32_t g = e.GetOtherFaceId(c);
                if (g == -1 || visited[static_cast<size_t>(g)])
                    continue;
                if (listed[static_cast<size_t>(g)])
                {
                    int32_t x, y;
                    e.Get2VtxId(x, y);
                    if (!RunsFrom(GetFace(c), x, y))
                        std::swap(x, y);
                    if (RunsFrom(GetFace(g), x, y))
                        GetFace(g).Reverse();
                    listed[static_cast<size_t>(g)] = 0;
                }
                visited[static_cast<size_t>(g)] = 1;
                queue.push_back(g);
            }
        }
    }
}

int32_t mVMesh::FindBorderGapPairEdge(int32_t vertexId, int32_t edgeId, int32_t partnerEdgeId,
                                      const std::vector<std::pair<int32_t, int32_t>>& candidates,
                                      const std::set<int32_t>& used) const
{
    const mVPoint& p = GetVertex(vertexId).GetPos();
    auto towards = [&](int32_t e)
    { return GetVertex(GetEdge(e).GetOtherVertexId(vertexId)).GetPos() - p; };
    const mVVector f = towards(edgeId);
    const mVVector n = f * towards(partnerEdgeId);
    double best = -1.0;
    int32_t result = -1;
    for (const auto& pair : candidates)
    {
        if (pair.first == edgeId || pair.second == edgeId)
            continue;
        for (int32_t c : {pair.first, pair.second})
        {
            if (!IsValidEdge(c) || used.count(c))
                continue;
            const mVVector h = towards(c);
            // Only candidates on the far side of the edge from its partner.
            if (n.Dot(f * h) >= 0.0)
                continue;
            const double t = f.Dot(h) / (f.Magnitude() * h.Magnitude());
            if (t > best)
            {
                best = t;
                result = c;
            }
        }
    }
    return result;
}

namespace
{
// The faces around every vertex where more than one fan meets: the walk across shared
// edges from one face (the ordered fan) does not reach every face around the vertex.
std::set<int32_t> FacesAtFanJoins(const mVMesh& mesh)
{
    std::set<int32_t> faces;
    std::vector<int32_t> fan, around;
    for (int32_t v = 0; v < mesh.GetVertexCount(); ++v)
    {
        fan.clear();
        mesh.GetAdjacentFaces(v, fan, true);
        mesh.GetAdjacentFaces(v, around, false);
        if (!around.empty() && fan.size() != around.size())
            faces.insert(around.begin(), around.end());
    }
    return faces;
}

// The two boundary edges ending each fan around v, from the boundary edges at v; a broken
// fan gives no pair.
std::vector<std::pair<int32_t, int32_t>> FanEnds(const mVMesh& mesh, int32_t v,
                                                 const std::vector<int32_t>& border)
{
    std::set<int32_t> used;
    std::vector<std::pair<int32_t, int32_t>> ends;
    for (int32_t g : border)
    {
        if (used.count(g))
            continue;
        const int32_t t = mesh.TraverseAroundVertex(v, g);
        used.insert(g);
        if (t == -1)
            continue;
        used.insert(t);
        ends.emplace_back(g, t);
    }
    return ends;
}

// Pairs of fan-end edges at v to close with a new face: each end, in fan order, with the
// end of another fan on its far side making the smallest angle with it; an edge joins once.
std::vector<std::pair<int32_t, int32_t>>
GapJoins(const mVMesh& mesh, int32_t v, const std::vector<std::pair<int32_t, int32_t>>& ends)
{
    std::set<int32_t> used;
    std::vector<std::pair<int32_t, int32_t>> joins;
    auto join = [&](int32_t a, int32_t b)
    {
        if (used.count(a))
            return;
        const int32_t x = mesh.FindBorderGapPairEdge(v, a, b, ends, used);
        if (x == -1)
            return;
        joins.emplace_back(a, x);
        used.insert(a);
        used.insert(x);
    };
    for (const auto& [a, b] : ends)
    {
        join(a, b);
        join(b, a);
    }
    return joins;
}
} // namespace

void mVMesh::MakeManifold(bool remove)
{
    Touch();
    if (remove)
    {
        // Removing faces can leave new fan joins behind: repeat until none is left.
        for (;;)
        {
            const std::set<int32_t> doomed = FacesAtFanJoins(*this);
            if (doomed.empty())
                return;
            for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
                RemoveFace(*it, true);
        }
    }

    // Where three or more boundary edges meet, close the gaps between the fans.
    const int32_t c0 = GetFaceCount();
    for (int32_t v = 0; v < GetVertexCount(); ++v)
    {
        std::vector<int32_t> border;
        for (int32_t e : GetVertex(v).GetNearEdgeId())
            if (GetEdge(e).IsBoundary())
                border.push_back(e);
        if (border.size() < 3)
            continue;
        for (const auto& [a, x] : GapJoins(*this, v, FanEnds(*this, v, border)))
            AddFace(v, GetEdge(a).GetOtherVertexId(v), GetEdge(x).GetOtherVertexId(v),
                    FACE_STYLE_NORMAL);
    }
    std::vector<int32_t> added;
    for (int32_t f = c0; f < GetFaceCount(); ++f)
        added.push_back(f);
    CalculateFaceNormal(added);
    AdjustFaceNormal(added);
}

void mVMesh::Smooth(int32_t vertexId, double radius, double strength)
{
    Touch();
    if (!IsValidVtx(vertexId) || !(radius > 0.0) || !(strength > 0.0))
        return;
    const mVVector axisDir = GetVertexNormal(vertexId);
    const mVLine axis(GetVertex(vertexId).GetPos(), axisDir);
    std::vector<std::pair<int32_t, double>> region = {{vertexId, 0.0}};
    std::vector<char> visited(m_vertices.size(), 0);
    visited[static_cast<size_t>(vertexId)] = 1;
    std::vector<int32_t> ring = {vertexId}, nextRing, adjacent;
    while (!ring.empty())
    {
        nextRing.clear();
        for (int32_t v : ring)
        {
            GetAdjacentVertices(v, adjacent);
            for (int32_t q : adjacent)
            {
                if (visited[static_cast<size_t>(q)])
                    continue;
                visited[static_cast<size_t>(q)] = 1;
                const double d = axis.DistanceToPoint(GetVertex(q).GetPos());
                if (d <= radius && GetVertexNormal(q).Dot(axisDir) > 0.0)
                {
                    region.emplace_back(q, d);
                    nextRing.push_back(q);
                }
            }
        }
        ring.swap(nextRing);
    }
    const double half = radius / 2.0;
    for (const auto& [v, d] : region)
    {
        mVPoint& pos = GetVertex(v).GetPos();
        GetAdjacentVertices(v, adjacent);
        mVPoint centre = pos;
        if (!adjacent.empty())
        {
            centre = mVPoint();
            for (int32_t q : adjacent)
                centre += GetVertex(q).GetPos();
            centre /= static_cast<double>(adjacent.size());
        }
        const double weight = d < half ? strength : strength * (1.0 - (d - half) / half);
        pos = pos + (centre - pos) * weight;
    }
}

void mVMesh::Extrude(const mVVector& direction, double distance)
{
    Touch();
    std::vector<std::vector<int32_t>> loops;
    FindHoles(loops);
    const int32_t c0 = GetVertexCount();
    const int32_t m0 = GetFaceCount();
    for (int32_t i = 0; i < c0; ++i)
        AddVertex(GetVertex(i).GetPos() + direction * distance);
    for (int32_t f = 0; f < m0; ++f)
    {
        const mVFace& face = GetFace(f);
        AddFace(face.VtxId(0) + c0, face.VtxId(1) + c0, face.VtxId(2) + c0, FACE_STYLE_NORMAL);
    }
    for (const std::vector<int32_t>& loop : loops)
        for (size_t k = 0; k < loop.size(); ++k)
        {
            const int32_t g = loop[k], h = loop[(k + 1) % loop.size()];
            AddFace(h, g + c0, g, FACE_STYLE_NORMAL);
            AddFace(g + c0, h, h + c0, FACE_STYLE_NORMAL);
        }
    CalculateFaceNormal();
    CalculateBox();

    std::vector<int32_t> original(static_cast<size_t>(m0));
    for (int32_t f = 0; f < m0; ++f)
        original[static_cast<size_t>(f)] = f;
    std::vector<std::vector<int32_t>> groups;
    GroupByFace(original, groups);
    std::set<int32_t> firsts;
    for (const std::vector<int32_t>& group : groups)
    {
        if (group.empty())
            continue;
        mVFace& first = GetFace(group.front());
        if (first.GetNormal().Dot(direction) > 0.0)
            first.Reverse();
        firsts.insert(group.front());
    }
    std::vector<int32_t> rest;
    for (int32_t f = 0; f < GetFaceCount(); ++f)
        if (!firsts.count(f))
            rest.push_back(f);
    AdjustFaceNormal(rest);
}

namespace
{
int32_t EdgeIdOf(const mVEdgePoint& p)
{
    return p.element->GetObjectType() == EDGE_TYPE
               ? static_cast<const mVEdge*>(p.element)->GetEdgeId()
               : -1;
}

int32_t VertexIdOf(const mVEdgePoint& p)
{
    return p.element->GetObjectType() == VERTEX_TYPE
               ? static_cast<const mVVertex*>(p.element)->GetVtxId()
               : -1;
}

// The triangles of one side of a cut segment from O' to N', with p and q the side's
// vertices of the crossed edges (-1 for a point on a vertex).
void SideTriangles(int32_t o, int32_t n, int32_t p, int32_t q,
                   std::vector<std::array<int32_t, 3>>& out)
{
    if (p == -1 && q == -1)
        return;
    if (p == -1)
        out.push_back({o, n, q});
    else if (q == -1 || p == q)
        out.push_back({o, n, p});
    else
    {
        out.push_back({o, n, p});
        out.push_back({n, q, p});
    }
}

// How a trim splits a mesh along the section curves of its plane. Each cut point becomes a
// vertex of the split: a point on a vertex is that vertex, a crossing a new vertex (but the
// last point of a closed curve, which is its first). Every face beside a crossed edge is
// removed; each face a curve runs across, from one point to the next, is replaced by the
// triangles of its two sides, with that face's style.
class TrimSplit
{
public:
    TrimSplit(const mVMesh& mesh, const mVPlane& plane) : m_mesh(mesh), m_plane(plane) {}

    void AddCurve(const std::vector<mVEdgePoint>& cut)
    {
        const size_t n = cut.size();
        if (n == 0)
            return;
        const bool closed = n > 1 && cut.back().element == cut.front().element;
        std::vector<CutVertex> at(n);
        for (size_t k = 0; k < n; ++k)
            at[k] = Place(cut[k], closed && k == n - 1 ? at[0].id : -1);
        for (size_t k = 0; k + 1 < n; ++k)
        {
            const int32_t face = FaceAcross(cut[k], cut[k + 1]);
            // Two vertex points, or a broken section: no face to replace.
            if (face == -1)
                continue;
            SideTriangles(at[k].id, at[k + 1].id, at[k].positive, at[k + 1].positive, m_triangles);
            SideTriangles(at[k].id, at[k + 1].id, at[k].negative, at[k + 1].negative, m_triangles);
            m_styles.resize(m_triangles.size(), m_mesh.GetFace(face).GetFaceStyle());
        }
    }

    // Replaces the removed faces of mesh (the one split) by the new triangles, oriented like
    // their neighbours.
    void ApplyTo(mVMesh& mesh) const
    {
        for (auto it = m_crossed.rbegin(); it != m_crossed.rend(); ++it)
            mesh.RemoveFace(*it, false);
        for (const mVPoint& p : m_newPoints)
            mesh.AddVertex(p);
        std::vector<int32_t> added;
        for (size_t t = 0; t < m_triangles.size(); ++t)
            if (mesh.AddFace(m_triangles[t].data(), m_styles[t]))
                added.push_back(mesh.GetFaceCount() - 1);
        mesh.CalculateFaceNormal(added);
        mesh.AdjustFaceNormal(added);
    }

    // The vertices on the curves, old and new.
    const std::set<int32_t>& GetCutVertices() const { return m_cutVertices; }

private:
    // The vertex a cut point becomes and, for a crossing, the ends of its edge on the
    // positive and the negative side (-1 for a point on a vertex).
    struct CutVertex
    {
        int32_t id = -1;
        int32_t positive = -1;
        int32_t negative = -1;
    };

    // reuse: the vertex a crossing becomes when it repeats the first point of its curve,
    // -1 for a new vertex.
    CutVertex Place(const mVEdgePoint& point, int32_t reuse)
    {
        CutVertex v;
        const int32_t e = EdgeIdOf(point);
        if (e == -1)
        {
            v.id = VertexIdOf(point);
            m_cutVertices.insert(v.id);
            return v;
        }
        const mVEdge& edge = m_mesh.GetEdge(e);
        for (int32_t f : {edge.Get1stFaceId(), edge.Get2ndFaceId()})
            if (f != -1)
                m_crossed.insert(f);
        int32_t a, b;
        edge.Get2VtxId(a, b);
        v.positive = m_plane.DistanceToPoint(m_mesh.GetVertex(a).GetPos(), true) > 0.0 ? a : b;
        v.negative = v.positive == a ? b : a;
        if (reuse != -1)
        {
            v.id = reuse;
            return v;
        }
        m_newPoints.push_back(point.point);
        v.id = m_mesh.GetVertexCount() + static_cast<int32_t>(m_newPoints.size() - 1);
        m_cutVertices.insert(v.id);
        return v;
    }

    // The face a curve runs across from p to q; -1 for two vertex points.
    int32_t FaceAcross(const mVEdgePoint& p, const mVEdgePoint& q) const
    {
        const int32_t e1 = EdgeIdOf(p), e2 = EdgeIdOf(q);
        if (e1 != -1 && e2 != -1)
            return m_mesh.GetCommonFace(e1, e2);
        if (e1 == -1 && e2 == -1)
            return -1;
        // A crossing and a vertex point: the face of the crossed edge and the edge joining
        // its first end to the vertex.
        const int32_t e = e1 != -1 ? e1 : e2;
        const int32_t w = e1 != -1 ? VertexIdOf(q) : VertexIdOf(p);
        int32_t a, b;
        m_mesh.GetEdge(e).Get2VtxId(a, b);
        const int32_t joining = a == w ? -1 : m_mesh.GetEdgeIdFromVertex(a, w);
        return joining == -1 ? -1 : m_mesh.GetCommonFace(e, joining);
    }

    const mVMesh& m_mesh;
    const mVPlane& m_plane;
    std::set<int32_t> m_crossed;     // faces beside a crossed edge
    std::set<int32_t> m_cutVertices; // vertices on the curves
    std::vector<mVPoint> m_newPoints;
    std::vector<std::array<int32_t, 3>> m_triangles;
    std::vector<FaceStyle_e> m_styles; // per triangle
};

// Faces around a vertex on the negative side of the plane that is not on a cut.
std::set<int32_t> FacesBelow(const mVMesh& mesh, const mVPlane& plane,
                             const std::set<int32_t>& cutVertices)
{
    std::set<int32_t> below;
    std::vector<int32_t> around;
    for (int32_t v = 0; v < mesh.GetVertexCount(); ++v)
        if (!cutVertices.count(v) && plane.DistanceToPoint(mesh.GetVertex(v).GetPos(), true) < 0.0)
        {
            mesh.GetAdjacentFaces(v, around, false);
            below.insert(around.begin(), around.end());
        }
    return below;
}
} // namespace

void mVMesh::Trim(const mVPlane& plane, mVMesh* out)
{
    Touch();
    std::vector<std::vector<mVEdgePoint>> cuts;
    Intersect(plane, cuts);
    if (cuts.empty())
        return;
    TrimSplit split(*this, plane);
    for (const std::vector<mVEdgePoint>& cut : cuts)
        split.AddCurve(cut);
    split.ApplyTo(*this);

    const std::set<int32_t> negative = FacesBelow(*this, plane, split.GetCutVertices());
    if (out)
    {
        std::map<int32_t, int32_t> newToOld;
        const std::unique_ptr<mVMesh> part =
            CreateSubMesh(std::vector<int32_t>(negative.begin(), negative.end()), newToOld);
        out->CopyGeometry(*part);
    }
    for (auto it = negative.rbegin(); it != negative.rend(); ++it)
        RemoveFace(*it, true);
}

void mVMesh::CollectPatchFaces(int32_t vertexId, const std::vector<int32_t>& barrierEdges,
                               std::vector<int32_t>& faces) const
{
    faces.clear();
    if (!IsValidVtx(vertexId))
        return;
    std::vector<int32_t> around;
    GetAdjacentFaces(vertexId, around, false);
    if (around.empty())
        return;
    const std::set<int32_t> barrier(barrierEdges.begin(), barrierEdges.end());
    std::vector<char> marked(m_faces.size(), 0);
    faces.push_back(around.front());
    marked[static_cast<size_t>(around.front())] = 1;
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
        {
            const int32_t e = GetFace(faces[i]).EdgeId(k);
            if (barrier.count(e))
                continue;
            const int32_t g = GetEdge(e).GetOtherFaceId(faces[i]);
            if (g != -1 && !marked[static_cast<size_t>(g)])
            {
                marked[static_cast<size_t>(g)] = 1;
                faces.push_back(g);
            }
        }
}
