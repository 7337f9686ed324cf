// The geometric members of mVMesh: sections, measures, groupings and mesh constructions.
#include "core/mesh/mVMesh.h"
#include "core/mesh/src/MeshFileIO.h"
#include "core/mesh/src/PointWelder.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace
{
// Breadth-first groups over the members of a collection; neighbours(id, push) reports the
// neighbours of id.
template <typename Seeds, typename Neighbours>
void GroupConnected(const Seeds& seeds, int32_t count, Neighbours neighbours,
                    std::vector<std::vector<int32_t>>& groups)
{
    std::vector<char> member(static_cast<size_t>(count), 0);
    for (int32_t id : seeds)
        if (id >= 0 && id < count)
            member[static_cast<size_t>(id)] = 1;
    std::vector<char> taken(static_cast<size_t>(count), 0);
    std::deque<int32_t> queue;
    for (int32_t seed : seeds)
    {
        if (seed < 0 || seed >= count || taken[static_cast<size_t>(seed)])
            continue;
        std::vector<int32_t> group;
        taken[static_cast<size_t>(seed)] = 1;
        queue.push_back(seed);
        while (!queue.empty())
        {
            const int32_t id = queue.front();
            queue.pop_front();
            group.push_back(id);
            neighbours(id,
                       [&](int32_t n)
                       {
                           if (n >= 0 && n < count && member[static_cast<size_t>(n)] &&
                               !taken[static_cast<size_t>(n)])
                           {
                               taken[static_cast<size_t>(n)] = 1;
                               queue.push_back(n);
                           }
                       });
        }
        groups.push_back(std::move(group));
    }
}
} // namespace

namespace
{
// The walk along the plane section of a mesh that Intersect makes, one curve at a time.
//
// Section edges are the edges not wholly on one side of the plane: crossed edges (ends on
// opposite sides) and edges with an end in the plane. A walk is at one of two places:
//  - at a crossed edge: it records the crossing point, enters the edge's face (the second
//    face unless visited, else the first) and leaves through that face's other section edge;
//  - at a vertex in the plane: it records the vertex and leaves through the first unvisited
//    face around it whose opposite edge is a section edge, through that edge.
// Leaving through a crossed edge moves to that edge; through an edge with an end in the
// plane, to that end (from a vertex: only to an end not yet recorded). Every edge left
// through is consumed, every face entered is visited, every vertex recorded is used, across
// all curves. A curve is closed when the walk leaves through its starting edge, or reaches a
// vertex next to its starting vertex; it is open when no face or way out is left.
class SectionWalk
{
public:
    SectionWalk(const mVMesh& mesh, const mVPlane& plane) : m_mesh(mesh), m_plane(plane)
    {
        m_side.resize(static_cast<size_t>(mesh.GetVertexCount()));
        for (int32_t v = 0; v < mesh.GetVertexCount(); ++v)
        {
            const double d = plane.DistanceToPoint(mesh.GetVertex(v).GetPos(), true);
            m_side[static_cast<size_t>(v)] = mVTolerance::IsZero(d) ? 0 : (d < 0.0 ? -1 : 1);
        }
        m_section.resize(static_cast<size_t>(mesh.GetEdgeCount()));
        for (int32_t e = 0; e < mesh.GetEdgeCount(); ++e)
            m_section[static_cast<size_t>(e)] = SideProduct(e) != 1;
        m_used.resize(static_cast<size_t>(mesh.GetVertexCount()), 0);
        m_visited.resize(static_cast<size_t>(mesh.GetFaceCount()), 0);
    }

    // The edges a curve may start at: boundary section edges, highest id first, so open
    // curves come first; then the interior ones.
    std::vector<int32_t> Starts() const
    {
        std::vector<int32_t> starts;
        for (int32_t e = m_mesh.GetEdgeCount() - 1; e >= 0; --e)
            if (IsSectionEdge(e) && m_mesh.GetEdge(e).IsBoundary())
                starts.push_back(e);
        for (int32_t e = 0; e < m_mesh.GetEdgeCount(); ++e)
            if (IsSectionEdge(e) && !m_mesh.GetEdge(e).IsBoundary())
                starts.push_back(e);
        return starts;
    }

    // False when start was consumed by an earlier curve, or touches a used vertex (then it is
    // consumed here).
    bool CanStartAt(int32_t start)
    {
        if (!IsSectionEdge(start))
            return false;
        int32_t a, b;
        m_mesh.GetEdge(start).Get2VtxId(a, b);
        if (m_used[static_cast<size_t>(a)] || m_used[static_cast<size_t>(b)])
        {
            m_section[static_cast<size_t>(start)] = 0;
            return false;
        }
        return true;
    }

    // Appends the points of the curve through start to cut; true when the curve is closed.
    bool Walk(int32_t start, std::vector<mVEdgePoint>& cut)
    {
        int32_t a, b;
        m_mesh.GetEdge(start).Get2VtxId(a, b);
        Place at{start, false};
        if (InPlane(a) || InPlane(b))
            at = {InPlane(a) ? a : b, true};
        int32_t firstVertex = -1;
        for (;;)
        {
            Step step;
            if (at.isVertex)
            {
                if (cut.empty())
                    firstVertex = at.id;
                if (cut.size() >= 2 && firstVertex != -1 &&
                    m_mesh.GetEdgeIdFromVertex(firstVertex, at.id) != -1)
                {
                    m_used[static_cast<size_t>(at.id)] = 1;
                    return true;
                }
                m_used[static_cast<size_t>(at.id)] = 1;
                cut.push_back({&m_mesh.GetVertex(at.id), m_mesh.GetVertex(at.id).GetPos()});
                step = LeaveVertex(at.id);
            }
            else
            {
                cut.push_back({&m_mesh.GetEdge(at.id), Crossing(at.id)});
                step = LeaveEdge(at.id);
            }
            if (step.through == -1)
                return false;
            m_section[static_cast<size_t>(step.through)] = 0;
            if (step.through == start)
                return true;
            at = step.next;
        }
    }

private:
    // Where a walk is: a crossed edge or a vertex in the plane.
    struct Place
    {
        int32_t id = -1;
        bool isVertex = false;
    };
    // The section edge a step leaves through (-1: no way on) and where it leads.
    struct Step
    {
        int32_t through = -1;
        Place next;
    };

    bool InPlane(int32_t v) const { return m_side[static_cast<size_t>(v)] == 0; }
    // 1: both ends on one side; 0: an end in the plane; -1: crossed.
    int SideProduct(int32_t e) const
    {
        int32_t a, b;
        m_mesh.GetEdge(e).Get2VtxId(a, b);
        return m_side[static_cast<size_t>(a)] * m_side[static_cast<size_t>(b)];
    }
    bool IsSectionEdge(int32_t e) const
    {
        return e >= 0 && e < m_mesh.GetEdgeCount() && m_section[static_cast<size_t>(e)];
    }
    // Of two vertices, x unless it is off the plane.
    int32_t InPlaneOf(int32_t x, int32_t y) const { return InPlane(x) ? x : y; }

    mVPoint Crossing(int32_t e) const
    {
        int32_t a, b;
        m_mesh.GetEdge(e).Get2VtxId(a, b);
        const mVPoint& pa = m_mesh.GetVertex(a).GetPos();
        const mVPoint& pb = m_mesh.GetVertex(b).GetPos();
        mVPoint p = pa;
        if (!m_plane.Intersect(mVLine(pa, pb - pa), p))
        {
            const double da = m_plane.DistanceToPoint(pa, true);
            const double db = m_plane.DistanceToPoint(pb, true);
            p = pa + (pb - pa) * (da / (da - db));
        }
        return p;
    }

    // The face a walk at crossed edge e enters: the second unless visited, else the first
    // (-1, or a visited first face of a boundary edge: none).
    int32_t FaceAcross(const mVEdge& e) const
    {
        const int32_t first = e.Get1stFaceId(), second = e.Get2ndFaceId();
        if (second != -1 && !m_visited[static_cast<size_t>(second)])
            return second;
        if (second == -1 && first != -1 && m_visited[static_cast<size_t>(first)])
            return -1;
        return first;
    }

    Step LeaveEdge(int32_t edge)
    {
        const int32_t face = FaceAcross(m_mesh.GetEdge(edge));
        if (face == -1)
            return {};
        m_visited[static_cast<size_t>(face)] = 1;
        int32_t x, y;
        m_mesh.GetFace(face).GetOther2EdgeId(edge, x, y);
        const int32_t through = IsSectionEdge(x) ? x : (IsSectionEdge(y) ? y : -1);
        if (through == -1)
            return {};
        if (SideProduct(through) == -1)
            return {through, {through, false}};
        int32_t p, q;
        m_mesh.GetEdge(through).Get2VtxId(p, q);
        return {through, {InPlaneOf(p, q), true}};
    }

    Step LeaveVertex(int32_t vertex)
    {
        std::vector<int32_t> around;
        m_mesh.GetAdjacentFaces(vertex, around, false);
        for (int32_t face : around)
        {
            if (m_visited[static_cast<size_t>(face)])
                continue;
            int32_t x, y;
            m_mesh.GetFace(face).GetOther2VtxId(vertex, x, y);
            const int32_t opposite = m_mesh.GetEdgeIdFromVertex(x, y);
            if (!IsSectionEdge(opposite))
                continue;
            m_visited[static_cast<size_t>(face)] = 1;
            if (SideProduct(opposite) == -1)
                return {opposite, {opposite, false}};
            const int32_t end = InPlaneOf(x, y);
            if (!m_used[static_cast<size_t>(end)])
                return {opposite, {end, true}};
        }
        return {};
    }

    const mVMesh& m_mesh;
    const mVPlane& m_plane;
    std::vector<int8_t> m_side;  // per vertex: -1, 0 (in the plane) or 1
    std::vector<char> m_section; // per edge: a section edge not yet consumed
    std::vector<char> m_used;    // per vertex: recorded on a curve
    std::vector<char> m_visited; // per face: entered by a walk
};
} // namespace

void mVMesh::Intersect(const mVPlane& plane, std::vector<std::vector<mVEdgePoint>>& cuts) const
{
    SectionWalk walk(*this, plane);
    for (int32_t start : walk.Starts())
    {
        if (!walk.CanStartAt(start))
            continue;
        std::vector<mVEdgePoint> cut;
        const bool closed = walk.Walk(start, cut);
        if (closed && cut.size() >= 3)
            cut.push_back(cut.front());
        cuts.push_back(std::move(cut));
    }
}

bool mVMesh::IntersectFaceWithLine(int32_t faceId, const mVLine& line, mVPoint& out) const
{
    const mVFace& face = GetFace(faceId);
    const mVPoint& p0 = GetVertex(face.VtxId(0)).GetPos();
    const mVVector e1 = GetVertex(face.VtxId(1)).GetPos() - p0;
    const mVVector e2 = GetVertex(face.VtxId(2)).GetPos() - p0;
    const mVVector& dir = line.Direction();
    const mVVector q = dir * e2;
    double det = e1 % q;
    if (std::fabs(det) < 1e-4)
        return false;
    mVVector t0 = line.Point() - p0;
    if (det < 0.0)
    {
        t0 = -t0;
        det = -det;
    }
    const double u = t0 % q;
    if (u < 0.0 || u > det)
        return false;
    const mVVector r = t0 * e1;
    const double v = dir % r;
    if (v < 0.0 || u + v > det)
        return false;
    out = line.Point() + dir * ((e2 % r) / det);
    return true;
}

int32_t mVMesh::NearestVxtId(const mVPoint& p, double& distance) const
{
    int32_t best = -1;
    distance = std::numeric_limits<double>::max();
    for (const mVVertex& v : m_vertices)
    {
        const double d = v.GetPos().DistanceToPoint(p);
        if (d < distance)
        {
            best = v.GetVtxId();
            distance = d;
            if (mVTolerance::IsZero(d))
                return best;
        }
    }
    return best;
}

double mVMesh::GetFaceArea(int32_t faceId) const
{
    const mVFace& face = GetFace(faceId);
    const mVPoint& p0 = GetVertex(face.VtxId(0)).GetPos();
    return ((GetVertex(face.VtxId(1)).GetPos() - p0) * (GetVertex(face.VtxId(2)).GetPos() - p0))
               .Magnitude() /
           2.0;
}

double mVMesh::CalculateAveEdgeLength() const
{
    double sum = 0.0;
    for (const mVEdge& e : m_edges)
    {
        int32_t a, b;
        e.Get2VtxId(a, b);
        sum += GetVertex(a).GetPos().DistanceToPoint(GetVertex(b).GetPos());
    }
    if (m_edges.empty())
        return std::numeric_limits<double>::quiet_NaN();
    return sum / static_cast<double>(m_edges.size());
}

mVPoint mVMesh::GetBaryCentre(bool crownOnly) const
{
    mVPoint sum;
    size_t count = 0;
    if (!crownOnly)
    {
        for (const mVVertex& v : m_vertices)
            sum += v.GetPos();
        count = m_vertices.size();
    }
    else
    {
        std::vector<char> taken(m_vertices.size(), 0);
        for (const mVFace& f : m_faces)
        {
            if (f.GetFaceStyle() == FACE_STYLE_GUM)
                continue;
            for (int k = 0; k < 3; ++k)
            {
                const int32_t v = f.VtxId(k);
                if (!taken[static_cast<size_t>(v)])
                {
                    taken[static_cast<size_t>(v)] = 1;
                    sum += GetVertex(v).GetPos();
                    ++count;
                }
            }
        }
    }
    if (count == 0)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return mVPoint(nan, nan, nan);
    }
    return sum / static_cast<double>(count);
}

mVVector mVMesh::GetVertexNormal(int32_t vertexId) const
{
    std::vector<int32_t> faces;
    GetAdjacentFaces(vertexId, faces, false);
    mVVector sum;
    for (int32_t f : faces)
        sum += GetFace(f).GetNormal();
    sum *= 1.0 / static_cast<double>(faces.size());
    sum.Normalize();
    return sum;
}

void mVMesh::GetGeometry(std::vector<double>& coords, std::vector<int32_t>& ids) const
{
    coords.reserve(coords.size() + 3 * m_vertices.size());
    for (const mVVertex& v : m_vertices)
        for (int i = 0; i < 3; ++i)
            coords.push_back(v.GetPos()[i]);
    ids.reserve(ids.size() + 3 * m_faces.size());
    for (const mVFace& f : m_faces)
        for (int k = 0; k < 3; ++k)
            ids.push_back(f.VtxId(k));
}

void mVMesh::GroupByEdge(const std::set<int32_t>& edges,
                         std::vector<std::vector<int32_t>>& groups) const
{
    GroupConnected(
        edges, GetEdgeCount(),
        [&](int32_t e, auto push)
        {
            int32_t a, b;
            GetEdge(e).Get2VtxId(a, b);
            for (int32_t v : {a, b})
                for (int32_t n : GetVertex(v).GetNearEdgeId())
                    push(n);
        },
        groups);
}

void mVMesh::GroupByFace(const std::vector<int32_t>& faces,
                         std::vector<std::vector<int32_t>>& groups) const
{
    GroupConnected(
        faces, GetFaceCount(),
        [&](int32_t f, auto push)
        {
            for (int k = 0; k < 3; ++k)
            {
                const int32_t e = GetFace(f).EdgeId(k);
                if (IsValidEdge(e))
                    push(GetEdge(e).GetOtherFaceId(f));
            }
        },
        groups);
}

void mVMesh::GroupByVertex(const std::vector<int32_t>& vertices,
                           std::vector<std::vector<int32_t>>& groups) const
{
    std::vector<int32_t> adjacent;
    GroupConnected(
        vertices, GetVertexCount(),
        [&](int32_t v, auto push)
        {
            GetAdjacentVertices(v, adjacent);
            for (int32_t n : adjacent)
                push(n);
        },
        groups);
}

std::unique_ptr<mVMesh> mVMesh::CreateSubMesh(const std::vector<int32_t>& faces,
                                              std::map<int32_t, int32_t>& newToOld) const
{
    newToOld.clear();
    std::vector<int32_t> oldToNew(m_vertices.size(), -1);
    for (int32_t f : faces)
        for (int k = 0; k < 3; ++k)
        {
            const int32_t old = GetFace(f).VtxId(k);
            if (oldToNew[static_cast<size_t>(old)] == -1)
            {
                const int32_t id = static_cast<int32_t>(newToOld.size());
                oldToNew[static_cast<size_t>(old)] = id;
                newToOld.emplace_hint(newToOld.end(), id, old);
            }
        }
    auto mesh = std::make_unique<mVMesh>();
    mesh->AllocateMemory(static_cast<int32_t>(newToOld.size()), static_cast<int32_t>(faces.size()),
                         0);
    for (const auto& [id, old] : newToOld)
        mesh->AddVertex(GetVertex(old).GetPos());
    for (int32_t f : faces)
    {
        const mVFace& face = GetFace(f);
        mesh->AddFace(oldToNew[static_cast<size_t>(face.VtxId(0))],
                      oldToNew[static_cast<size_t>(face.VtxId(1))],
                      oldToNew[static_cast<size_t>(face.VtxId(2))], FACE_STYLE_NORMAL);
    }
    mesh->CalculateFaceNormal();
    return mesh;
}

std::unique_ptr<mVMesh> mVMesh::CreateBoxMesh(const mVFrame& frame, const double extents[3])
{
    static const int signs[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                                    {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
    static const int32_t faces[12][3] = {{0, 2, 1}, {2, 0, 3}, {6, 4, 5}, {4, 6, 7},
                                         {5, 0, 1}, {0, 5, 4}, {3, 6, 2}, {6, 3, 7},
                                         {2, 5, 1}, {5, 2, 6}, {3, 4, 7}, {4, 3, 0}};
    const double h[3] = {extents[0] / 2.0, extents[1] / 2.0, extents[2] / 2.0};
    auto mesh = std::make_unique<mVMesh>();
    mesh->AllocateMemory(8, 12, 18);
    for (const auto& s : signs)
        mesh->AddVertex(frame.GetOrigin() + frame.DirX() * (s[0] * h[0]) +
                        frame.DirY() * (s[1] * h[1]) + frame.DirZ() * (s[2] * h[2]));
    for (const auto& f : faces)
        mesh->AddFace(f, FACE_STYLE_NORMAL);
    mesh->CalculateFaceNormal();
    return mesh;
}

std::unique_ptr<mVMesh> mVMesh::CreateBoxMeshWrapper(const mVFrame& frame,
                                                     std::vector<double> extents)
{
    if (extents.size() < 3)
        return nullptr;
    return CreateBoxMesh(frame, extents.data());
}

bool mVMesh::CreateFromPolygonSoup(const std::vector<mVPoint>& points)
{
    Touch();
    std::vector<int32_t> ids;
    std::vector<mVPoint> unique;
    PointWelder::Weld(points, points.size() / 3 * 3, ids, unique);
    PointWelder::BuildMesh(ids, unique, *this);
    return true;
}

bool mVMesh::MergeMesh(const mVMesh* other, std::map<int32_t, int32_t>& otherToThis)
{
    Touch();
    if (!other || other == this)
        return false;
    for (const mVFace& face : other->GetFaces())
    {
        int32_t ids[3];
        for (int k = 0; k < 3; ++k)
        {
            const int32_t v = face.VtxId(k);
            auto it = otherToThis.find(v);
            if (it == otherToThis.end())
                it = otherToThis.emplace(v, AddVertex(other->GetVertex(v).GetPos())).first;
            ids[k] = it->second;
        }
        if (AddFace(ids, FACE_STYLE_NORMAL))
            m_faces.back().SetFaceStyle(face.GetFaceStyle());
    }
    CalculateFaceNormal();
    return true;
}

void mVMesh::Scale(double factor)
{
    Touch();
    const mVPoint c = GetBox().Center();
    for (mVVertex& v : m_vertices)
        v.SetPos(c + (v.GetPos() - c) * factor);
    CalculateBox();
}

bool mVMesh::SaveAsStlFile(const std::string& path) const
{
    return MeshFileIO::WriteBinaryStl(path, m_faces.size(),
                                      [&](size_t f, float record[12])
                                      {
                                          const mVFace& face = m_faces[f];
                                          for (int i = 0; i < 3; ++i)
                                              record[i] = static_cast<float>(face.GetNormal()[i]);
                                          for (int k = 0; k < 3; ++k)
                                              for (int i = 0; i < 3; ++i)
                                                  record[3 + 3 * k + i] = static_cast<float>(
                                                      GetVertex(face.VtxId(k)).GetPos()[i]);
                                      });
}
