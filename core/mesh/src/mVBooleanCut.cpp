// The cutting stage of the boolean: intersection segments chained into polylines, and the
// faces they cross re-triangulated so that the polylines run along edges.

#include "core/mesh/mVBooleanCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTree.h"
#include "core/mesh/mVTriangleCommand.h"
#include "math/mVMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// One intersection segment with the face of each mesh it lies on. Chaining may swap its ends; the
// faces stay the same.
struct Segment
{
    mVPoint first;
    mVPoint second;
    int32_t targetFace;
    int32_t toolFace;
};

mVVector Unit(mVVector v)
{
    const double length = v.Magnitude();
    // A zero vector is returned as it is, which avoids a division by zero; its dot product with a
    // direction is then 0, so it does not pass for a parallel one.
    return length > 0.0 ? v / length : v;
}
} // namespace

// Chains the unordered segments greedily: from the free end of the chain it takes the unused
// segment with the nearest endpoint, until none lies within the tolerance. The chain grows only
// from its second end, so a closed loop comes back to its start, while an open run stays open and
// is refused by BuildPointIndex. Each step scans all segments, so the cost grows with the square
// of their number.
void mVBooleanCommand::SepIntersectLine(const std::vector<FaceFaceIntersection_s>& cuts,
                                        std::vector<Polyline>& polylines) const
{
    std::vector<Segment> segments;
    segments.reserve(cuts.size());
    for (const FaceFaceIntersection_s& cut : cuts)
    {
        // A segment shorter than the tolerance has no usable direction and its two ends would
        // match the same neighbours. Its faces are still in cuts, so CutMesh visits them all the
        // same.
        if (mVTolerance::IsZero(cut.p1.DistanceToPoint(cut.p2), m_tolerance))
            continue;
        segments.push_back({cut.p1, cut.p2, cut.facetA->index, cut.facetB->index});
    }
    std::vector<bool> used(segments.size(), false);
    for (size_t start = 0; start < segments.size(); ++start)
    {
        if (used[start])
            continue;
        used[start] = true;
        std::vector<Segment> chain{segments[start]};
        mVPoint end = segments[start].second;
        for (;;)
        {
            double dA = DBL_MAX, dB = DBL_MAX;
            size_t bestA = segments.size(), bestB = segments.size();
            for (size_t i = 0; i < segments.size(); ++i)
            {
                if (used[i])
                    continue;
                const double a = end.DistanceToPoint(segments[i].first);
                const double b = end.DistanceToPoint(segments[i].second);
                if (a < dA)
                {
                    dA = a;
                    bestA = i;
                }
                if (b < dB)
                {
                    dB = b;
                    bestB = i;
                }
            }
            // With no unused segment left both distances are still DBL_MAX, which ends the chain
            // here too.
            if (!mVTolerance::IsZero(dA, m_tolerance) && !mVTolerance::IsZero(dB, m_tolerance))
                break;
            // A segment that touches the chain with its second end is turned round. If the chain
            // ends at B and the segment is (C, B), it becomes (B, C) and the chain now ends at C.
            // Equal distances also take the second end.
            const bool takeFirst = dB > dA;
            const size_t next = takeFirst ? bestA : bestB;
            Segment s = segments[next];
            if (!takeFirst)
                std::swap(s.first, s.second);
            used[next] = true;
            chain.push_back(s);
            end = s.second;
        }
        Polyline polyline;
        polyline.reserve(2 * chain.size());
        for (const Segment& s : chain)
        {
            // Two entries per segment: 2j and 2j + 1 are the ends of segment j. An inner joint
            // therefore appears twice, each time with the faces of its own segment, which is what
            // lets ExtractFaceInnerVts split the polyline by face.
            polyline.push_back({s.first, s.targetFace, s.toolFace});
            polyline.push_back({s.second, s.targetFace, s.toolFace});
        }
        polylines.push_back(std::move(polyline));
    }
}

// Gives the two copies of each joint one canonical index. points keeps each entry, in polyline
// order, and index has the same length, so a polyline's entries start at the same offset in both.
// Polylines must not be empty, and SepIntersectLine makes none that are.
bool mVBooleanCommand::BuildPointIndex(const std::vector<Polyline>& polylines,
                                       std::vector<mVPoint>& points,
                                       std::vector<int32_t>& index) const
{
    for (const Polyline& polyline : polylines)
    {
        const int32_t first = static_cast<int32_t>(points.size());
        for (const BoolPointInfo& entry : polyline)
        {
            index.push_back(static_cast<int32_t>(points.size()));
            points.push_back(entry.point);
        }
        const int32_t last = static_cast<int32_t>(points.size()) - 1;
        // Closing an open run would move its last segment onto the first point: refuse it.
        if (!mVTolerance::IsZero(points[static_cast<size_t>(first)].DistanceToPoint(
                                     points[static_cast<size_t>(last)]),
                                 m_tolerance))
            return false;
        // Each segment's start takes the index of the end before it, and the last entry takes that
        // of the first. A loop of three segments, entries 0 to 5, becomes 0, 1, 1, 3, 3, 0.
        for (int32_t i = first + 1; i < last; i += 2)
            index[static_cast<size_t>(i + 1)] = index[static_cast<size_t>(i)];
        index[static_cast<size_t>(last)] = index[static_cast<size_t>(first)];
    }
    return true;
}

// Works out the replacement triangles and seam pairs for one mesh, adding the new vertices to it
// but leaving its faces alone.
bool mVBooleanCommand::CutMesh(mVMesh* mesh, bool isTarget,
                               const std::vector<FaceFaceIntersection_s>& cuts,
                               const std::vector<Polyline>& polylines,
                               const std::vector<mVPoint>& points,
                               const std::vector<int32_t>& index, MeshCut& cut) const
{
    // Shared by all faces of the mesh: a seam point on the edge between two cut faces gets one
    // vertex, so their new triangles meet without a crack.
    std::vector<int32_t> pointToVertex(points.size(), -1);
    std::vector<std::vector<int32_t>> chains;
    for (const FaceFaceIntersection_s& record : cuts)
    {
        const int32_t face = isTarget ? record.facetA->index : record.facetB->index;
        // A face crossed by several faces of the other mesh occurs in several records; it is
        // triangulated once, with all its chains together.
        if (!cut.cutFaces.insert(face).second)
            continue;
        chains.clear();
        ExtractFaceInnerVts(polylines, index, isTarget, face, chains);
        if (!TriangulateSingleFace(mesh, face, points, index, chains, pointToVertex, cut.triangles,
                                   cut.stopPairs))
            return false;
    }
    return true;
}

// Finds the stretches of each polyline that run across the given face and returns them as lists of
// canonical indices. The ends of a segment carry the same faces, so a stretch always has an even
// number of entries.
void mVBooleanCommand::ExtractFaceInnerVts(const std::vector<Polyline>& polylines,
                                           const std::vector<int32_t>& index, bool isTarget,
                                           int32_t face,
                                           std::vector<std::vector<int32_t>>& chains) const
{
    // Offset of the current polyline in index, which holds the entries of all polylines one after
    // another.
    size_t h = 0;
    for (const Polyline& polyline : polylines)
    {
        const auto belongs = [&](size_t i)
        { return (isTarget ? polyline[i].targetFace : polyline[i].toolFace) == face; };
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t i = 0; i < polyline.size();)
        {
            if (!belongs(i))
            {
                ++i;
                continue;
            }
            size_t e = i;
            while (e < polyline.size() && belongs(e))
                ++e;
            runs.emplace_back(i, e);
            // Entry e is already known not to belong to the face, so the search goes on behind it.
            i = e + 1;
        }
        const auto chainOf = [&](size_t s, size_t e, std::vector<int32_t>& chain)
        {
            for (size_t k = s; k < e; ++k)
                chain.push_back(index[h + k]);
        };
        // The polyline is closed, so runs at its two ends are one passage through the face that
        // was cut by the choice of start. With 12 entries and runs [0,4) and [10,12), the chain is
        // entries 10, 11, 0, 1, 2, 3. A single run that touches both ends is the whole polyline
        // and needs no joining.
        const bool wrap = !polyline.empty() && belongs(0) && belongs(polyline.size() - 1);
        if (!wrap || runs.size() == 1)
        {
            for (const auto& [s, e] : runs)
            {
                std::vector<int32_t> chain;
                chainOf(s, e, chain);
                chains.push_back(std::move(chain));
            }
        }
        else
        {
            std::vector<int32_t> first;
            chainOf(runs.back().first, runs.back().second, first);
            chainOf(runs.front().first, runs.front().second, first);
            chains.push_back(std::move(first));
            for (size_t r = 1; r + 1 < runs.size(); ++r)
            {
                std::vector<int32_t> chain;
                chainOf(runs[r].first, runs[r].second, chain);
                chains.push_back(std::move(chain));
            }
        }
        h += polyline.size();
    }
}

// True when p lies on the segment from a to b within the tolerance, ends included. For a = (0,0,0)
// and b = (10,0,0), p = (4,0,0) passes, while (12,0,0) fails because it is farther from a than b
// is.
bool mVBooleanCommand::OnSegment(const mVPoint& a, const mVPoint& b, const mVPoint& p) const
{
    if (mVTolerance::IsZero(p.DistanceToPoint(a), m_tolerance) ||
        mVTolerance::IsZero(p.DistanceToPoint(b), m_tolerance))
        return true;
    const double ab = a.DistanceToPoint(b);
    if (mVTolerance::IsZero(ab, m_tolerance))
        return false;
    const mVVector u = Unit(b - a);
    if (!mVTolerance::IsZero(u.Dot(Unit(p - a)) - 1.0, m_tolerance) || !(ab > a.DistanceToPoint(p)))
        return false;
    // The direction test alone is weak, since a cosine hardly changes at small angles: 0.01 radian
    // moves it by 0.00005, yet at distance 9 the point is 0.09 off the line. The distance to the
    // foot settles it.
    const double t = (p - a).Dot(u);
    const mVPoint foot = t < 0.0 ? a : (t > ab ? b : a + u * t);
    return mVTolerance::IsZero(p.DistanceToPoint(foot), m_tolerance);
}

// Replaces one face by triangles that have the seam as edges. facePoints and vertexOf run in
// parallel throughout: first the seam points of local, then corners no seam point matched, then
// points the triangulator adds. Triangles and pairs are appended to lists shared by all faces of
// the mesh.
bool mVBooleanCommand::TriangulateSingleFace(mVMesh* mesh, int32_t face,
                                             const std::vector<mVPoint>& points,
                                             const std::vector<int32_t>& /*index*/,
                                             const std::vector<std::vector<int32_t>>& chains,
                                             std::vector<int32_t>& pointToVertex,
                                             std::vector<Triangle>& triangles,
                                             std::vector<int32_t>& stopPairs) const
{
    int32_t corner[3];
    mesh->GetFace(face).Get3VtxId(corner[0], corner[1], corner[2]);
    const mVPoint cornerPos[3] = {mesh->GetVertex(corner[0]).GetPos(),
                                  mesh->GetVertex(corner[1]).GetPos(),
                                  mesh->GetVertex(corner[2]).GetPos()};

    // Local points (canonical indices) and the constraint segments between them.
    std::vector<int32_t> local;
    std::vector<int> segments;
    for (const std::vector<int32_t>& chain : chains)
    {
        std::vector<int32_t> reduced;
        // The even entries are the segments' starts, and the last entry closes the list. The chain
        // 0, 1, 1, 3, 3, 0 reduces to 0, 1, 3, 0, which is a ring: its repeated end is dropped and
        // the constraints are the positions (0,1), (1,2), (2,0).
        for (size_t k = 0; k < chain.size(); k += 2)
            reduced.push_back(chain[k]);
        if (chain.size() % 2 == 0 && !chain.empty())
            reduced.push_back(chain.back());
        const int base = static_cast<int>(local.size());
        const int m = static_cast<int>(reduced.size());
        const bool ring = m >= 2 && reduced.front() == reduced.back();
        for (int k = 0; k + 1 < m; ++k)
        {
            segments.push_back(base + k);
            segments.push_back(ring && k == m - 2 ? base : base + k + 1);
        }
        if (ring)
            reduced.pop_back();
        local.insert(local.end(), reduced.begin(), reduced.end());
    }
    std::vector<mVPoint> facePoints;
    for (const int32_t c : local)
        facePoints.push_back(points[static_cast<size_t>(c)]);

    // Points at a corner take the corner's vertex; unmatched corners join the face points.
    std::vector<int32_t> vertexOf(local.size(), -1);
    for (int c = 0; c < 3; ++c)
    {
        bool matched = false;
        for (size_t i = 0; i < local.size(); ++i)
        {
            if (mVTolerance::IsZero(facePoints[i].DistanceToPoint(cornerPos[c]), m_tolerance))
            {
                // Reusing the corner's vertex avoids a second vertex in the same place, and the
                // entry in pointToVertex passes it on to the faces handled later.
                pointToVertex[static_cast<size_t>(local[i])] = corner[c];
                vertexOf[i] = corner[c];
                matched = true;
            }
        }
        if (!matched)
        {
            facePoints.push_back(cornerPos[c]);
            vertexOf.push_back(corner[c]);
        }
    }
    for (size_t i = 0; i < local.size(); ++i)
    {
        if (vertexOf[i] != -1)
            continue;
        // A reference into the shared table: the vertex added here is found again when a
        // neighbouring face holds the same point.
        int32_t& v = pointToVertex[static_cast<size_t>(local[i])];
        if (v == -1)
            v = mesh->AddVertex(points[static_cast<size_t>(local[i])]);
        vertexOf[i] = v;
    }
    // Done only now because each seam point of the face has its vertex by this time.
    for (const std::vector<int32_t>& chain : chains)
        for (size_t k = 0; k + 1 < chain.size(); k += 2)
        {
            stopPairs.push_back(pointToVertex[static_cast<size_t>(chain[k])]);
            stopPairs.push_back(pointToVertex[static_cast<size_t>(chain[k + 1])]);
        }

    // The face's own edges, split at the points lying on them.
    for (int c = 0; c < 3; ++c)
    {
        const mVPoint& a = cornerPos[c];
        const mVPoint& b = cornerPos[(c + 1) % 3];
        // Keyed by the distance from a, so that walking the map visits the points in order along
        // the edge. Points at 0, 3 and 10 on an edge of length 10 give the constraints 0-3 and
        // 3-10.
        std::map<double, int> onEdge;
        for (size_t i = 0; i < facePoints.size(); ++i)
            if (OnSegment(a, b, facePoints[i]))
                onEdge[a.DistanceToPoint(facePoints[i])] = static_cast<int>(i);
        for (auto it = onEdge.begin(); it != onEdge.end() && std::next(it) != onEdge.end(); ++it)
        {
            segments.push_back(it->second);
            segments.push_back(std::next(it)->second);
        }
    }

    // Flatten along the face normal, triangulate, and map back.
    const mVVector normal = Unit((cornerPos[1] - cornerPos[0]) * (cornerPos[2] - cornerPos[1]));
    mVMatrix rotation = mVMatrix::s_GetRotationMatrix(normal, mVVector(0.0, 0.0, 1.0));
    std::vector<mVPoint> flat;
    flat.reserve(facePoints.size());
    for (const mVPoint& p : facePoints)
        flat.push_back(rotation * p);
    const double z0 = flat.front()[2];
    mVTriangleCommand triangulate(flat);
    triangulate.SetSegmentList(segments);
    if (!triangulate.Execute())
        return false;
    triangulate.ClearMesh();
    // Inverted only after the points have been flattened; from here on rotation maps back into
    // space.
    rotation.Inverse();
    const std::vector<double>& outPoints = triangulate.GetOutPtList();
    const size_t resultCount = outPoints.size() / 2;
    // Output points behind the input ones are new. This relies on the triangulator keeping the
    // input points first and in order, as does the use of vertexOf for its triangles.
    for (size_t i = facePoints.size(); i < resultCount; ++i)
        vertexOf.push_back(
            mesh->AddVertex(rotation * mVPoint(outPoints[2 * i], outPoints[2 * i + 1], z0)));

    const std::vector<int32_t>& outTriangles = triangulate.GetOutTragList();
    // Points the triangulator added where constraints cross: pair the neighbours through which
    // a constraint runs straight, so that the seam continues through them.
    for (size_t e = facePoints.size(); e < resultCount; ++e)
    {
        std::set<int32_t> neighbours;
        for (size_t t = 0; t + 2 < outTriangles.size(); t += 3)
            for (int k = 0; k < 3; ++k)
                if (static_cast<size_t>(outTriangles[t + static_cast<size_t>(k)]) == e)
                    for (int j = 0; j < 3; ++j)
                        if (j != k)
                            neighbours.insert(outTriangles[t + static_cast<size_t>(j)]);
        const std::vector<int32_t> list(neighbours.begin(), neighbours.end());
        std::vector<bool> paired(list.size(), false);
        const mVPoint pe = mesh->GetVertex(vertexOf[e]).GetPos();
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (paired[i])
                continue;
            paired[i] = true;
            const int32_t va = vertexOf[static_cast<size_t>(list[i])];
            const mVPoint pa = mesh->GetVertex(va).GetPos();
            for (size_t j = i + 1; j < list.size(); ++j)
            {
                if (paired[j])
                    continue;
                const int32_t vb = vertexOf[static_cast<size_t>(list[j])];
                const mVPoint pb = mesh->GetVertex(vb).GetPos();
                const mVVector u1 = Unit(pb - pa);
                const mVVector toE = pe - pa, fromE = pb - pe;
                // The longer part gives the steadier direction, as rounding matters less over a
                // greater length. With pa = (0,0,0), pe = (1,0,0) and pb = (5,0,0) the part from
                // pe to pb is used; both directions are (1,0,0), so the two are paired.
                const mVVector u2 = Unit(toE.Magnitude() > fromE.Magnitude() ? toE : fromE);
                const mVVector d = u1 - u2;
                if (mVTolerance::IsZero(d[0], m_tolerance) &&
                    mVTolerance::IsZero(d[1], m_tolerance) &&
                    mVTolerance::IsZero(d[2], m_tolerance))
                {
                    paired[j] = true;
                    stopPairs.insert(stopPairs.end(), {va, vertexOf[e], vertexOf[e], vb});
                }
            }
        }
    }

    // triangles already holds those of earlier faces, so success is judged by growth, not by the
    // list being non-empty.
    const size_t before = triangles.size();
    for (size_t t = 0; t + 2 < outTriangles.size(); t += 3)
    {
        Triangle tri;
        for (int k = 0; k < 3; ++k)
            tri.v[k] = vertexOf[static_cast<size_t>(outTriangles[t + static_cast<size_t>(k)])];
        // Several points may have taken the same vertex, such as two close to one corner; a
        // triangle between them has collapsed and is left out.
        if (tri.v[0] != tri.v[1] && tri.v[1] != tri.v[2] && tri.v[0] != tri.v[2])
            triangles.push_back(tri);
    }
    // A face without replacement would leave a hole.
    return triangles.size() > before;
}
