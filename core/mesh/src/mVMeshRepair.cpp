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

void mVMesh::MakeManifold(bool remove)
{
    if (remove)
    {
        for (;;)
        {
            std::set<int32_t> doomed;
            std::vector<int32_t> ordered, unordered;
            for (int32_t v = 0; v < GetVertexCount(); ++v)
            {
                ordered.clear();
                GetAdjacentFaces(v, ordered, true);
                GetAdjacentFaces(v, unordered, false);
                if (!unordered.empty() && ordered.size() != unordered.size())
                    doomed.insert(unordered.begin(), unordered.end());
            }
            if (doomed.empty())
                return;
            for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
                RemoveFace(*it, true);
        }
    }

    const int32_t c0 = GetFaceCount();
    for (int32_t i = 0; i < GetVertexCount(); ++i)
    {
        std::vector<int32_t> border;
        for (int32_t e : GetVertex(i).GetNearEdgeId())
            if (GetEdge(e).IsBoundary())
                border.push_back(e);
        if (border.size() < 3)
            continue;
        // Pair the two boundary ends of every fan; a broken fan gives no pair.
        std::set<int32_t> used;
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (int32_t g : border)
        {
            if (used.count(g))
                continue;
            const int32_t t = TraverseAroundVertex(i, g);
            used.insert(g);
            if (t == -1)
                continue;
            used.insert(t);
            pairs.emplace_back(g, t);
        }
        used.clear();
        std::vector<std::pair<int32_t, int32_t>> joins;
        auto join = [&](int32_t a, int32_t b)
        {
            if (used.count(a))
                return;
            const int32_t x = FindBorderGapPairEdge(i, a, b, pairs, used);
            if (x == -1)
                return;
            joins.emplace_back(a, x);
            used.insert(a);
            used.insert(x);
        };
        for (const auto& [a, b] : pairs)
        {
            join(a, b);
            join(b, a);
        }
        for (const auto& [a, x] : joins)
            AddFace(i, GetEdge(a).GetOtherVertexId(i), GetEdge(x).GetOtherVertexId(i),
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
} // namespace

void mVMesh::Trim(const mVPlane& plane, mVMesh* out)
{
    std::vector<std::vector<mVEdgePoint>> cuts;
    Intersect(plane, cuts);
    if (cuts.empty())
        return;
    const int32_t c0 = GetVertexCount();
    std::set<int32_t> crossed, cutVertices;
    std::vector<mVPoint> newPoints;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<FaceStyle_e> styles;
    auto signedDistance = [&](int32_t v)
    { return plane.DistanceToPoint(GetVertex(v).GetPos(), true); };

    for (const std::vector<mVEdgePoint>& cut : cuts)
    {
        const size_t n = cut.size();
        if (n == 0)
            continue;
        const bool closed = n > 1 && cut.back().element == cut.front().element;
        std::vector<int32_t> id(n), pos(n, -1), neg(n, -1);
        for (size_t k = 0; k < n; ++k)
        {
            const int32_t e = EdgeIdOf(cut[k]);
            if (e == -1)
            {
                id[k] = VertexIdOf(cut[k]);
                cutVertices.insert(id[k]);
                continue;
            }
            for (int32_t f : {GetEdge(e).Get1stFaceId(), GetEdge(e).Get2ndFaceId()})
                if (f != -1)
                    crossed.insert(f);
            int32_t a, b;
            GetEdge(e).Get2VtxId(a, b);
            pos[k] = signedDistance(a) > 0.0 ? a : b;
            neg[k] = pos[k] == a ? b : a;
            if (closed && k == n - 1)
                id[k] = id[0];
            else
            {
                newPoints.push_back(cut[k].point);
                id[k] = c0 + static_cast<int32_t>(newPoints.size() - 1);
                cutVertices.insert(id[k]);
            }
        }
        for (size_t k = 0; k + 1 < n; ++k)
        {
            const int32_t e1 = EdgeIdOf(cut[k]), e2 = EdgeIdOf(cut[k + 1]);
            int32_t u = -1;
            if (e1 != -1 && e2 != -1)
                u = GetCommonFace(e1, e2);
            else if (e1 != -1 || e2 != -1)
            {
                const int32_t e = e1 != -1 ? e1 : e2;
                const int32_t w = e1 != -1 ? VertexIdOf(cut[k + 1]) : VertexIdOf(cut[k]);
                int32_t a, b;
                GetEdge(e).Get2VtxId(a, b);
                const int32_t joining = a == w ? -1 : GetEdgeIdFromVertex(a, w);
                u = joining == -1 ? -1 : GetCommonFace(e, joining);
            }
            // Two vertex points, or a broken section: no face to replace.
            if (u == -1)
                continue;
            SideTriangles(id[k], id[k + 1], pos[k], pos[k + 1], triangles);
            SideTriangles(id[k], id[k + 1], neg[k], neg[k + 1], triangles);
            styles.resize(triangles.size(), GetFace(u).GetFaceStyle());
        }
    }

    for (auto it = crossed.rbegin(); it != crossed.rend(); ++it)
        RemoveFace(*it, false);
    for (const mVPoint& p : newPoints)
        AddVertex(p);
    std::vector<int32_t> added;
    for (size_t t = 0; t < triangles.size(); ++t)
        if (AddFace(triangles[t].data(), styles[t]))
            added.push_back(GetFaceCount() - 1);
    CalculateFaceNormal(added);
    AdjustFaceNormal(added);

    std::set<int32_t> negative;
    std::vector<int32_t> around;
    for (int32_t v = 0; v < GetVertexCount(); ++v)
        if (!cutVertices.count(v) && signedDistance(v) < 0.0)
        {
            GetAdjacentFaces(v, around, false);
            negative.insert(around.begin(), around.end());
        }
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
