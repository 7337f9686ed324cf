// Bottom curve, cuts, stitching, smoothing and the snapping of the openings onto the gum lines.
#include "GumGeometry.h"
#include "core/fabrication/GumPointList.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"
#include "math/mVLine.h"
#include "math/mVSplineCurve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

using gum_detail::Mid;
using gum_detail::Unit;

namespace
{
// CreateBottom sets this on the faces it adds, since StitchGap itself gives all faces the normal
// style.
constexpr FaceStyle_e kBaseFaceStyle = static_cast<FaceStyle_e>(11);

// Moves every point to its nearest curve point plus the mean distance outward (ends scaled).
bool EvenOut(const mVSplineCurve& curve, std::vector<mVPoint>& line, double endScale)
{
    // The nearest points are gathered first, because no point can be placed until the mean over
    // the whole line is known. A failed search returns before anything has moved.
    std::vector<mVPoint> feet;
    feet.reserve(line.size());
    double sum = 0.0;
    for (const mVPoint& q : line)
    {
        double u = 0.0;
        mVPoint foot;
        if (!curve.FindNearestPoint(q, u, foot))
            return false;
        feet.push_back(foot);
        sum += q.DistanceToPoint(foot);
    }
    if (line.empty())
        return true;
    const double w = sum / static_cast<double>(line.size());
    for (size_t i = 0; i < line.size(); ++i)
    {
        // Distances of 4, 6 and 8 have mean 6; with an end scale of 0.8 the end points are set at
        // 4.8 and the middle one at 6.
        const double scale = (i == 0 || i + 1 == line.size()) ? w * endScale : w;
        // The direction from the curve to the old point is kept, so each point stays on its own
        // side of the curve.
        line[i] = feet[i] + Unit(line[i] - feet[i]) * scale;
    }
    return true;
}

// The neighbours of a list of vertices, in one block: the topology stays while smoothing.
class Adjacency
{
public:
    // The neighbours of entry i lie between offsets i and i + 1: counts of 3 and 5 give offsets 0,
    // 3 and 8. The index is the place in the given list, not the vertex id, and the object is out
    // of date once faces change.
    Adjacency(const mVMesh& mesh, const std::vector<int>& vertices)
    {
        m_offsets.reserve(vertices.size() + 1);
        // Six neighbours is the usual mean in a triangle mesh; this is only a reserve, not a
        // limit.
        m_ids.reserve(vertices.size() * 6);
        std::vector<int32_t> adjacent;
        m_offsets.push_back(0);
        for (const int v : vertices)
        {
            mesh.GetAdjacentVertices(v, adjacent);
            m_ids.insert(m_ids.end(), adjacent.begin(), adjacent.end());
            m_offsets.push_back(m_ids.size());
        }
    }
    // For a vertex without neighbours Begin equals End, which callers use to detect it.
    const int32_t* Begin(size_t i) const { return m_ids.data() + m_offsets[i]; }
    const int32_t* End(size_t i) const { return m_ids.data() + m_offsets[i + 1]; }

private:
    // Holds one entry more than there are vertices, so the last vertex needs no special case.
    std::vector<size_t> m_offsets;
    std::vector<int32_t> m_ids;
};

bool NearestParam(const mVSplineCurve& curve, const mVPoint& q, double& u)
{
    mVPoint foot;
    return curve.FindNearestPoint(q, u, foot);
}
} // namespace

// Builds the closed outline of the base from the two sampled sides. Both are first set at an even
// distance from their common centre line, then joined into one loop. start and end receive the
// curve parameters at the first and last tooth, halfway between the two sides; they are written
// only on success.
std::unique_ptr<mVSplineCurve> mVVirtualGumCommand::CreateBottomCurve(double& start,
                                                                      double& end) const
{
    std::vector<mVPoint> l2, l1;
    SampleHalfGumBorder(true, l2);
    SampleHalfGumBorder(false, l1);
    if (l1.size() < 2 || l2.size() != l1.size())
        return nullptr;
    std::vector<mVPoint> middle;
    for (size_t i = 0; i < l2.size(); ++i)
        middle.push_back(Mid(l2[i], l1[i]));
    // The fit needs five points; two teeth give four.
    if (middle.size() < 5)
    {
        std::vector<mVPoint> resampled;
        ResamplePolyline(middle, 5, resampled);
        middle.swap(resampled);
    }
    {
        // This centre line serves only to even out the sides and is not part of the outline.
        const std::unique_ptr<mVSplineCurve> centre =
            mVSplineCurve::MakeApproximateCurve(middle, {}, false, 0.001);
        if (!centre || !EvenOut(*centre, l2, 0.8) || !EvenOut(*centre, l1, 0.7))
            return nullptr;
    }
    const size_t m = l1.size();
    // The loop begins in the middle of side 1. With six points per side it takes side 1 from 3 to
    // 5, side 2 from 5 down to 0, then side 1 from 0 to 2. Parameter 0 therefore lies in the
    // middle of side 1, which the cut planes and the skirt lofts rely on.
    const size_t k = m / 2;
    std::vector<mVPoint> loop(l1.begin() + static_cast<std::ptrdiff_t>(k), l1.end());
    loop.insert(loop.end(), l2.rbegin(), l2.rend());
    loop.insert(loop.end(), l1.begin(), l1.begin() + static_cast<std::ptrdiff_t>(k));
    std::unique_ptr<mVSplineCurve> bottom =
        mVSplineCurve::MakeApproximateCurve(loop, {}, true, 0.001);
    if (!bottom)
        return nullptr;
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    if (!NearestParam(*bottom, l2.front(), a) || !NearestParam(*bottom, l1.front(), b) ||
        !NearestParam(*bottom, l2.back(), c) || !NearestParam(*bottom, l1.back(), d))
        return nullptr;
    // Averaging works because the seam of the closed curve lies far from both ends. Were it at a
    // tooth end, parameters such as 0.98 and 0.02 would average to 0.5, on the opposite side of
    // the loop.
    start = (a + b) * 0.5;
    end = (c + d) * 0.5;
    return bottom;
}

// Returns the index of the segment cut by the plane, and the cut point in out. When several are
// cut, the one nearest the middle of the list wins, because a plane can cross a curved arch more
// than once.
int mVVirtualGumCommand::CutPolyline(const mVPlane& plane, const std::vector<mVPoint>& points,
                                     mVPoint& out)
{
    const int n = static_cast<int>(points.size());
    const int middle = n / 2;
    int best = -1;
    for (int i = 0; i + 1 < n; ++i)
    {
        mVPoint hit;
        if (!plane.Intersect(
                mVLineSegment(points[static_cast<size_t>(i)], points[static_cast<size_t>(i + 1)]),
                hit))
            continue;
        // With 11 points the middle is 5; of cuts in segments 2 and 7 the second wins, being 2
        // away instead of 3. On a tie the earlier one stays.
        if (best < 0 || std::abs(i - middle) < std::abs(best - middle))
        {
            best = i;
            out = hit;
        }
    }
    if (best >= 0)
        return best;
    // Without a cut, the listed point nearest to the plane's reference point stands in, and a
    // negative index is passed on as failure.
    const int i = FindNearestPointIndex(plane.GetArbitraryPoint(), points);
    if (i >= 0)
        out = points[static_cast<size_t>(i)];
    return i;
}

// Both chains must run the same way, which is why CreateMesh reverses the second one before the
// call.
void mVVirtualGumCommand::CreateBottom(const std::vector<int>& a, const std::vector<int>& b)
{
    // Remembering the face count lets only the faces of the base be restyled.
    const int firstNew = m_mesh->GetFaceCount();
    StitchGap(a, b, true);
    for (int f = firstNew; f < m_mesh->GetFaceCount(); ++f)
        m_mesh->GetFace(f).SetFaceStyle(kBaseFaceStyle);
}

// Fills the gap between two vertex chains with triangles. Long chains are halved recursively until
// one has fewer than three vertices, which keeps the cross edges from slanting when the counts
// differ. The split vertex of chain b is its middle one or, without splitAtMiddle, the one nearest
// to the middle of chain a.
void mVVirtualGumCommand::StitchGap(mVMesh* mesh, const int* a, int na, const int* b, int nb,
                                    bool splitAtMiddle)
{
    if (!mesh || na <= 0 || nb <= 0)
        return;
    if (na >= 3 && nb >= 3)
    {
        // Counts of 5 and 7 split at the middles give two parts of 3 and 4 each. Since na is at
        // least 3 here, both parts of chain a are shorter than the whole, so the recursion ends.
        const int h = na / 2;
        int g = nb / 2;
        if (!splitAtMiddle)
        {
            const mVPoint& p = mesh->GetVertex(a[h]).GetPos();
            g = 0;
            double best = -1.0;
            for (int j = 0; j < nb; ++j)
            {
                const double d = mesh->GetVertex(b[j]).GetPos().SquareDistanceToPoint(p);
                if (best < 0.0 || d < best)
                {
                    // On equal distances the first vertex found is kept.
                    best = d;
                    g = j;
                }
            }
        }
        // Both parts include the split vertices, so they meet along the same cross edge and leave
        // no slit.
        StitchGap(mesh, a, h + 1, b, g + 1, splitAtMiddle);
        StitchGap(mesh, a + h, na - h, b + g, nb - g, splitAtMiddle);
        return;
    }
    // Direct stitching; a shared first or last vertex becomes a single triangle.
    if (a[0] == b[0] && na >= 2 && nb >= 2)
    {
        // Without this step the strip below would start with a triangle that uses the shared
        // vertex twice.
        mesh->AddFace(a[0], a[1], b[1], FACE_STYLE_NORMAL);
        ++a;
        ++b;
        --na;
        --nb;
    }
    // Tests the counts again because the step above may have shortened both chains.
    if (na >= 2 && nb >= 2 && a[na - 1] == b[nb - 1])
    {
        mesh->AddFace(a[na - 2], b[nb - 2], a[na - 1], FACE_STYLE_NORMAL);
        --na;
        --nb;
    }
    if (na <= 0 || nb <= 0)
        return;
    // Advances along both chains with two triangles per step, then fans the rest of the longer one
    // to the last vertex of the shorter. Counts of 2 and 4 give one pair and two fan triangles,
    // four in all.
    int i = 0, j = 0;
    while (true)
    {
        const bool nextA = i + 1 < na;
        const bool nextB = j + 1 < nb;
        if (nextA && nextB)
        {
            // All branches wind alike for chains running the same way, so neighbouring triangles
            // agree in orientation.
            mesh->AddFace(a[i], b[j], a[i + 1], FACE_STYLE_NORMAL);
            mesh->AddFace(b[j], b[j + 1], a[i + 1], FACE_STYLE_NORMAL);
            ++i;
            ++j;
        }
        else if (nextB)
        {
            mesh->AddFace(b[j], b[j + 1], a[i], FACE_STYLE_NORMAL);
            ++j;
        }
        else if (nextA)
        {
            mesh->AddFace(a[i], b[j], a[i + 1], FACE_STYLE_NORMAL);
            ++i;
        }
        else
            break;
    }
}

// An empty chain passes a count of zero, on which the pointer version does nothing.
void mVVirtualGumCommand::StitchGap(mVMesh* mesh, const std::vector<int>& a,
                                    const std::vector<int>& b, bool splitAtMiddle)
{
    StitchGap(mesh, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
              splitAtMiddle);
}

void mVVirtualGumCommand::StitchGap(const std::vector<int>& a, const std::vector<int>& b,
                                    bool splitAtMiddle)
{
    StitchGap(m_mesh.get(), a, b, splitAtMiddle);
}

// Stitches each row to the next only. A closed ring needs the first row repeated at the end, as
// FillSkirt does.
void mVVirtualGumCommand::StitchGap(const std::vector<std::vector<int>>& rows, bool splitAtMiddle)
{
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        StitchGap(m_mesh.get(), rows[r], rows[r + 1], splitAtMiddle);
}

// Moves the points strictly between first and last towards the midpoint of their neighbours. Both
// indices are inclusive and those two points stay; an invalid range changes nothing.
void mVVirtualGumCommand::SmoothLineOpen(std::vector<mVPoint>& points, int first, int last,
                                         int passes, double weight)
{
    if (first < 0 || first >= last || last >= static_cast<int>(points.size()))
        return;
    std::vector<mVPoint> copy;
    for (int pass = 0; pass < passes; ++pass)
    {
        // Each pass reads from a copy, so a point never sees a neighbour already moved in the same
        // pass.
        copy.assign(points.begin() + first, points.begin() + last + 1);
        for (int i = first + 1; i < last; ++i)
        {
            const mVPoint& c = copy[static_cast<size_t>(i - first)];
            const mVPoint mid = Mid(copy[static_cast<size_t>(i - first - 1)],
                                    copy[static_cast<size_t>(i - first + 1)]);
            // On a line, a point at 3 between two neighbours at 0 goes to 1.5 with weight 0.5.
            points[static_cast<size_t>(i)] = c + (mid - c) * weight;
        }
    }
}

// Moves the listed vertices fully to the mean of their neighbours, while all others hold still.
void mVVirtualGumCommand::SmoothLocal(mVMesh* mesh, const std::vector<int>& ids, int passes)
{
    if (!mesh)
        return;
    std::vector<int> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    // The seam chains repeat their first vertex to close the loop; each vertex is handled once.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::vector<int32_t>> neighbours(sorted.size());
    // Moving vertices does not change who is adjacent, so one lookup serves all passes. An invalid
    // id keeps an empty list, which both loops below skip.
    for (size_t i = 0; i < sorted.size(); ++i)
        if (mesh->IsValidVtx(sorted[i]))
            mesh->GetAdjacentVertices(sorted[i], neighbours[i]);
    std::vector<mVPoint> means(sorted.size());
    for (int pass = 0; pass < passes; ++pass)
    {
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            if (neighbours[i].empty())
                continue;
            mVPoint sum;
            for (const int32_t q : neighbours[i])
                sum += mesh->GetVertex(q).GetPos();
            means[i] = sum / static_cast<double>(neighbours[i].size());
        }
        // Moved only after all means are known, so the order of the ids has no effect.
        for (size_t i = 0; i < sorted.size(); ++i)
            if (!neighbours[i].empty())
                mesh->SetVertex(sorted[i], means[i]);
    }
}

// Relaxes every vertex outside the fixed set. Each one goes the given fraction of the way to the
// mean of its neighbours, and all move together at the end of a pass.
void mVVirtualGumCommand::SmoothMesh(mVMesh* mesh, const std::set<int>& fixed, double weight,
                                     int passes)
{
    if (!mesh)
        return;
    const int n = mesh->GetVertexCount();
    std::vector<char> isFixed(static_cast<size_t>(n), 0);
    // Ids outside the mesh are ignored instead of being written past the flags.
    for (const int v : fixed)
        if (v >= 0 && v < n)
            isFixed[static_cast<size_t>(v)] = 1;
    std::vector<int> movable;
    for (int v = 0; v < n; ++v)
        if (!isFixed[static_cast<size_t>(v)])
            movable.push_back(v);
    const Adjacency around(*mesh, movable);
    std::vector<mVPoint> next(movable.size());
    for (int pass = 0; pass < passes; ++pass)
    {
        for (size_t i = 0; i < movable.size(); ++i)
        {
            const mVPoint& p = mesh->GetVertex(movable[i]).GetPos();
            // The current position is the default, so a vertex without neighbours is written back
            // unchanged and no division by zero arises.
            next[i] = p;
            const int32_t* first = around.Begin(i);
            const int32_t* last = around.End(i);
            if (first == last)
                continue;
            mVPoint sum;
            for (const int32_t* q = first; q != last; ++q)
                sum += mesh->GetVertex(*q).GetPos();
            const mVPoint c = sum / static_cast<double>(last - first);
            // A weight of 1 puts the vertex on the mean; 0.25 moves it a quarter of the way.
            next[i] = p + (c - p) * weight;
        }
        for (size_t i = 0; i < movable.size(); ++i)
            mesh->SetVertex(movable[i], next[i]);
    }
}

// Relaxes the mesh in rings spreading from the loops, gently near them and fully farther away.
// Loop vertices themselves never move. The excluded loop stays in place too but starts no rings,
// so its surroundings are ranked by their distance from the other loops.
void mVVirtualGumCommand::SmoothMesh(mVMesh* mesh, const std::vector<std::vector<int>>& loops,
                                     int excludedLoop)
{
    if (!mesh)
        return;
    std::vector<char> visited(static_cast<size_t>(mesh->GetVertexCount()), 0);
    std::vector<int> frontier;
    for (size_t l = 0; l < loops.size(); ++l)
        for (const int v : loops[l])
        {
            if (!mesh->IsValidVtx(v))
                continue;
            // Marking the vertex before the search keeps it out of every ring, and so fixed.
            visited[static_cast<size_t>(v)] = 1;
            if (static_cast<int>(l) != excludedLoop)
                frontier.push_back(v);
        }
    // Rings in order, one after another, with the index where each ring starts.
    std::vector<int> order;
    std::vector<size_t> ringStart;
    std::vector<int32_t> adjacent;
    while (true)
    {
        const size_t begin = order.size();
        for (const int v : frontier)
        {
            mesh->GetAdjacentVertices(v, adjacent);
            for (const int32_t q : adjacent)
                if (!visited[static_cast<size_t>(q)])
                {
                    // Marked as soon as it is found, so a vertex reached from two sides enters
                    // only one ring.
                    visited[static_cast<size_t>(q)] = 1;
                    order.push_back(q);
                }
        }
        // Vertices with no path to a starting loop are in no ring and keep their positions.
        if (order.size() == begin)
            break;
        ringStart.push_back(begin);
        frontier.assign(order.begin() + static_cast<std::ptrdiff_t>(begin), order.end());
    }
    // The closing entry gives the last ring an end, so each ring r runs from entry r to entry r +
    // 1.
    ringStart.push_back(order.size());
    const Adjacency around(*mesh, order);
    for (int pass = 0; pass < 4; ++pass)
        for (size_t r = 0; r + 1 < ringStart.size(); ++r)
        {
            // The first ring has weight 0.1, the fifth 0.5, and the tenth and all later ones 1.0,
            // so the surface blends into the fixed openings without a kink.
            const double weight = r < 10 ? (static_cast<double>(r) + 1.0) * 0.1 : 1.0;
            for (size_t i = ringStart[r]; i < ringStart[r + 1]; ++i)
            {
                const int v = order[i];
                const mVPoint p = mesh->GetVertex(v).GetPos();
                mVPoint c;
                double total = 0.0;
                for (const int32_t* q = around.Begin(i); q != around.End(i); ++q)
                {
                    const mVPoint& pq = mesh->GetVertex(*q).GetPos();
                    // Weighting by distance makes far neighbours pull harder, which evens out edge
                    // lengths. For neighbours at -1 and 3 around a vertex at 0 the centre is (-1 *
                    // 1 + 3 * 3) / 4 = 2, where a plain mean gives 1.
                    const double d = std::sqrt(gum_detail::Distance2(p, pq));
                    c += pq * d;
                    total += d;
                }
                // Neighbours that all coincide with the vertex give no direction.
                if (!(total > 0.0))
                    continue;
                c /= total;
                // Written at once, so later vertices of the same pass see the new position and the
                // ring order affects the result.
                mesh->SetVertex(v, p + (c - p) * weight);
            }
        }
}

// Pairs runs of opening vertices with runs of border indices and turns the vertex runs to follow
// the border. The result says whether the tooth is joined to a neighbour, in which case SnapBorder
// treats the runs as open; it does not signal success.
bool mVVirtualGumCommand::MatchBorder(const ToothHole* record,
                                      const std::vector<std::vector<int>>& loops,
                                      std::vector<std::vector<int>>& vertexRuns,
                                      std::vector<std::vector<int>>& indexRuns) const
{
    const bool joined =
        record->prevRelation == RELATION_JOINED || record->nextRelation == RELATION_JOINED;
    if (!m_mesh || !CollectPairSegments(record, loops, vertexRuns, indexRuns))
        return joined;
    // A single run may go almost all the way round, so its two ends say little about its
    // direction. It is judged by its course near the start instead.
    if (vertexRuns.size() < 2)
    {
        for (size_t r = 0; r < vertexRuns.size(); ++r)
        {
            std::vector<mVPoint> a0, b0;
            for (const int index : indexRuns[r])
                a0.push_back(record->border[static_cast<size_t>(index)]);
            for (const int id : vertexRuns[r])
                b0.push_back(m_mesh->GetVertex(id).GetPos());
            const int m = static_cast<int>(std::min(a0.size(), b0.size()));
            // Too short a run has no direction to test.
            if (m < 2)
                continue;
            std::vector<mVPoint> a, b;
            // Equal counts make the same index stand for about the same share of both lines.
            ResamplePolyline(a0, m, a);
            ResamplePolyline(b0, m, b);
            size_t o = 1;
            double far = -1.0;
            for (size_t i = 1; i < a.size(); ++i)
            {
                const double d = a[i].SquareDistanceToPoint(a[0]);
                if (d > far)
                {
                    far = d;
                    // The farthest point from the start serves as the far side of the line, and
                    // the point at half that index shows which way round the line sets out.
                    o = i;
                }
            }
            const mVVector c = Unit(a[o] - a[0]);
            const mVVector bd = Unit(a[o / 2] - a[0]);
            const mVVector v = Unit(b[o / 2] - a[0]);
            // Clamped because rounding can push the product of unit vectors slightly beyond 1,
            // where acos gives NaN.
            const double alpha = std::acos(std::max(-1.0, std::min(bd % v, 1.0)));
            const double beta = std::acos(std::max(-1.0, std::min(bd % c, 1.0)));
            // Reverses when the run's halfway direction is off by more than half of beta. With
            // beta at 60 degrees, an alpha of 10 gives 0.83 and keeps the run, while 110 gives
            // -0.83 and turns it. A straight start has beta 0 and is left alone.
            if (beta > 0.0 && (beta - alpha) / beta < 0.5)
                std::reverse(vertexRuns[r].begin(), vertexRuns[r].end());
        }
    }
    else
    {
        for (size_t r = 0; r < vertexRuns.size(); ++r)
        {
            const std::vector<int>& ids = vertexRuns[r];
            const std::vector<int>& idx = indexRuns[r];
            const mVVector e = Unit(record->border[static_cast<size_t>(idx.back())] -
                                    record->border[static_cast<size_t>(idx.front())]);
            const mVVector d = Unit(m_mesh->GetVertex(ids.back()).GetPos() -
                                    m_mesh->GetVertex(ids.front()).GetPos());
            // Several runs are open pieces, so comparing their end-to-end directions is enough.
            // Only the vertices are turned; the border sets the direction.
            if (e % d < 0.0)
                std::reverse(vertexRuns[r].begin(), vertexRuns[r].end());
        }
    }
    return joined;
}

// Fits a run of opening vertices to the denser border points. Each vertex is assigned a target,
// the assignments are made to increase along the run, border faces are split to take in the
// targets in between, and only then are the vertices moved. Any invalid vertex id ends the call
// before the mesh is touched.
void mVVirtualGumCommand::SnapBorder(const std::vector<int>& run,
                                     const std::vector<mVPoint>& targets, bool open)
{
    const int m = static_cast<int>(run.size());
    const int n = static_cast<int>(targets.size());
    // More run vertices than targets would push the matches out of range.
    if (!m_mesh || m < 2 || n < m)
        return;
    for (const int v : run)
        if (!m_mesh->IsValidVtx(v))
            return;
    // The first vertex always takes target 0, so the target list must start where the run does.
    std::vector<int> match(static_cast<size_t>(m), 0);
    for (int i = 1; i < m; ++i)
        match[static_cast<size_t>(i)] =
            FindNearestPointIndex(m_mesh->GetVertex(run[static_cast<size_t>(i)]).GetPos(), targets);
    // An open run must end at the last target, whatever lies nearest.
    if (open)
        match.back() = n - 1;
    // Pushes matches up until they increase. Matches 0, 4, 3, 5 fail at the third vertex, which is
    // raised to 5, and the fourth then to 6. The cap at n - 1 may leave equal values at the end
    // for the next loop to resolve.
    for (int i = 1; i < m; ++i)
    {
        const int previous = match[static_cast<size_t>(i - 1)];
        if (match[static_cast<size_t>(i)] > previous)
            continue;
        for (int k = i; k < m; ++k)
        {
            const int floor = previous + (k - i + 1);
            int& mk = match[static_cast<size_t>(k)];
            if (mk < floor)
                mk = std::min(floor, n - 1);
        }
    }
    // Makes room below a match on the last target. With ten targets, 0, 8, 9, 9 becomes 0, 7, 8,
    // 9. As there are at least as many targets as vertices, no match drops below 0.
    for (int i = m - 1; i >= 0; --i)
    {
        if (match[static_cast<size_t>(i)] != n - 1)
            continue;
        for (int k = 0; k < i; ++k)
        {
            const int ceiling = match[static_cast<size_t>(i)] - (i - k);
            int& mk = match[static_cast<size_t>(k)];
            if (mk > ceiling)
                mk = ceiling;
        }
    }

    // Changes are collected first, because the edge and face lookups below need the mesh as it
    // was.
    std::set<int32_t> removed;
    std::vector<std::array<int32_t, 3>> added;
    // A closed run has one more edge, from its last vertex back to the first.
    const int pairs = open ? m - 1 : m;
    for (int j = 0; j < pairs; ++j)
    {
        const int v0 = run[static_cast<size_t>(j)];
        const int v1 = run[static_cast<size_t>((j + 1) % m)];
        const int t0 = match[static_cast<size_t>(j)];
        const int t1 = match[static_cast<size_t>((j + 1) % m)];
        if (t0 == t1)
            continue;
        const int32_t edge = m_mesh->GetEdgeIdFromVertex(v0, v1);
        if (edge < 0)
            continue;
        const int32_t face = m_mesh->GetEdge(edge).Get1stFaceId();
        if (!m_mesh->IsValidFace(face))
            continue;
        const int32_t o = m_mesh->GetFace(face).GetOtherVertexId(v0, v1);
        std::vector<int32_t> chain = {v0};
        // Adds the targets strictly between the two matches, wrapping past the end of the list:
        // from 3 to 6 these are 4 and 5, from 8 to 0 out of ten only 9.
        for (int t = (t0 + 1) % n; t != t1; t = (t + 1) % n)
            chain.push_back(m_mesh->AddVertex(targets[static_cast<size_t>(t)]));
        // Neighbouring targets leave nothing to insert, so the existing face stays.
        if (chain.size() == 1)
            continue;
        chain.push_back(v1);
        // Replaces the face by a fan around its opposite vertex; two inserted points give three
        // triangles.
        for (size_t l = 0; l + 1 < chain.size(); ++l)
            added.push_back({o, chain[l], chain[l + 1]});
        removed.insert(face);
    }
    // Going from the highest id down, a removal cannot shift the ids still waiting.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        m_mesh->RemoveFace(*it, false);
    for (const auto& f : added)
        m_mesh->AddFace(f[0], f[1], f[2], FACE_STYLE_NORMAL);
    for (int i = 0; i < m; ++i)
    {
        // The ends of an open run keep their place, so the run stays attached to the border beyond
        // it.
        if (open && (i == 0 || i == m - 1))
            continue;
        m_mesh->SetVertex(run[static_cast<size_t>(i)],
                          targets[static_cast<size_t>(match[static_cast<size_t>(i)])]);
    }
}
