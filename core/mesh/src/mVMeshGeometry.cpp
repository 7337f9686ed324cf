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

void mVMesh::Intersect(const mVPlane& plane, std::vector<std::vector<mVEdgePoint>>& cuts) const
{
    const size_t nV = m_vertices.size();
    std::vector<int8_t> side(nV);
    for (size_t i = 0; i < nV; ++i)
    {
        const double d = plane.DistanceToPoint(m_vertices[i].GetPos(), true);
        side[i] = mVTolerance::IsZero(d) ? 0 : (d < 0.0 ? -1 : 1);
    }
    auto sideProduct = [&](int32_t e)
    {
        int32_t a, b;
        GetEdge(e).Get2VtxId(a, b);
        return side[static_cast<size_t>(a)] * side[static_cast<size_t>(b)];
    };

    std::vector<char> inC(m_edges.size(), 0);
    std::vector<int32_t> starts;
    for (int32_t e = GetEdgeCount() - 1; e >= 0; --e)
        if (sideProduct(e) != 1 && GetEdge(e).IsBoundary())
            starts.push_back(e);
    for (int32_t e = 0; e < GetEdgeCount(); ++e)
        if (sideProduct(e) != 1)
        {
            inC[static_cast<size_t>(e)] = 1;
            if (!GetEdge(e).IsBoundary())
                starts.push_back(e);
        }
    auto inSet = [&](int32_t e)
    { return e >= 0 && e < GetEdgeCount() && inC[static_cast<size_t>(e)]; };

    std::vector<char> used(nV, 0);
    std::vector<char> visited(m_faces.size(), 0);
    auto crossing = [&](int32_t e)
    {
        int32_t a, b;
        GetEdge(e).Get2VtxId(a, b);
        const mVPoint& pa = GetVertex(a).GetPos();
        const mVPoint& pb = GetVertex(b).GetPos();
        mVPoint p = pa;
        if (!plane.Intersect(mVLine(pa, pb - pa), p))
        {
            const double da = plane.DistanceToPoint(pa, true);
            const double db = plane.DistanceToPoint(pb, true);
            p = pa + (pb - pa) * (da / (da - db));
        }
        return p;
    };

    for (int32_t s : starts)
    {
        if (!inC[static_cast<size_t>(s)])
            continue;
        int32_t a, b;
        GetEdge(s).Get2VtxId(a, b);
        if (used[static_cast<size_t>(a)] || used[static_cast<size_t>(b)])
        {
            inC[static_cast<size_t>(s)] = 0;
            continue;
        }
        std::vector<mVEdgePoint> cut;
        int32_t first = -1;
        bool isVertex = side[static_cast<size_t>(a)] == 0 || side[static_cast<size_t>(b)] == 0;
        int32_t current = !isVertex ? s : (side[static_cast<size_t>(a)] == 0 ? a : b);
        bool closed = false;
        for (;;)
        {
            int32_t through = -1;
            int32_t next = -1;
            bool nextIsVertex = false;
            if (!isVertex)
            {
                const mVEdge& d = GetEdge(current);
                cut.push_back({&d, crossing(current)});
                int32_t face = d.Get2ndFaceId();
                if (face == -1 || visited[static_cast<size_t>(face)])
                {
                    if (face == -1 &&
                        (d.Get1stFaceId() == -1 || visited[static_cast<size_t>(d.Get1stFaceId())]))
                        break;
                    face = d.Get1stFaceId();
                    if (face == -1)
                        break;
                }
                visited[static_cast<size_t>(face)] = 1;
                int32_t x, y;
                GetFace(face).GetOther2EdgeId(current, x, y);
                through = inSet(x) ? x : (inSet(y) ? y : -1);
                if (through == -1)
                    break;
                if (sideProduct(through) == 0)
                {
                    int32_t p, q;
                    GetEdge(through).Get2VtxId(p, q);
                    next = side[static_cast<size_t>(p)] != 0 ? q : p;
                    nextIsVertex = true;
                }
                else
                {
                    next = through;
                }
            }
            else
            {
                const int32_t e = current;
                if (cut.empty())
                    first = e;
                if (cut.size() >= 2 && first != -1 && GetEdgeIdFromVertex(first, e) != -1)
                {
                    used[static_cast<size_t>(e)] = 1;
                    closed = true;
                    break;
                }
                used[static_cast<size_t>(e)] = 1;
                cut.push_back({&GetVertex(e), GetVertex(e).GetPos()});
                std::vector<int32_t> around;
                GetAdjacentFaces(e, around, false);
                for (int32_t g : around)
                {
                    if (visited[static_cast<size_t>(g)])
                        continue;
                    int32_t x, y;
                    GetFace(g).GetOther2VtxId(e, x, y);
                    const int32_t opposite = GetEdgeIdFromVertex(x, y);
                    if (!inSet(opposite))
                        continue;
                    visited[static_cast<size_t>(g)] = 1;
                    if (sideProduct(opposite) == -1)
                    {
                        through = next = opposite;
                        break;
                    }
                    const int32_t candidate = side[static_cast<size_t>(x)] != 0 ? y : x;
                    if (!used[static_cast<size_t>(candidate)])
                    {
                        through = opposite;
                        next = candidate;
                        nextIsVertex = true;
                        break;
                    }
                }
                if (through == -1)
                    break;
            }
            inC[static_cast<size_t>(through)] = 0;
            if (through == s)
            {
                closed = true;
                break;
            }
            current = next;
            isVertex = nextIsVertex;
        }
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
    const size_t triangles = points.size() / 3;
    std::vector<int32_t> ids;
    std::vector<mVPoint> unique;
    PointWelder::Weld(points, triangles * 3, ids, unique);
    // A closed surface has 3/2 edges per face; the sixteenth more covers the borders of
    // open scans, so the edge array is not copied over again near its end.
    const size_t edges = std::min<size_t>(triangles * 3 / 2 + triangles / 16 + 16,
                                          std::numeric_limits<int32_t>::max());
    AllocateMemory(static_cast<int32_t>(unique.size()), static_cast<int32_t>(triangles),
                   static_cast<int32_t>(edges));
    for (const mVPoint& p : unique)
        AddVertex(p);
    // Size every near-edge list once instead of letting it grow.
    std::vector<int32_t> corners(unique.size(), 0);
    for (int32_t id : ids)
        ++corners[static_cast<size_t>(id)];
    for (size_t i = 0; i < unique.size(); ++i)
        m_vertices[i].GetNearEdgeId().reserve(static_cast<size_t>(corners[i]) + 2);

    for (size_t t = 0; t < triangles; ++t)
    {
        const int32_t* tri = &ids[3 * t];
        if (tri[0] != tri[1] && tri[1] != tri[2] && tri[2] != tri[0])
            AddFace(tri, FACE_STYLE_NORMAL);
    }
    CalculateFaceNormal();
    return true;
}

bool mVMesh::MergeMesh(const mVMesh* other, std::map<int32_t, int32_t>& otherToThis)
{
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
