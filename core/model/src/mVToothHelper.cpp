/*
 * Builds cross sections and local frames on a tooth's surface. The section functions cut the mesh
 * with a plane, keep the longest cut, and GetCrossChain trims it to the arc between two bounds.
 * The frame functions start from the stored FA frame, turn its axes to agree with the tooth's own,
 * and settle it on the crown by a plane fitted to nearby vertices. GetLingualMidFrame builds on
 * GetFrameAtFAPoint and falls back to that frame when it finds no usable surface.
 */
#include "core/model/mVToothHelper.h"

#include "core/mesh/mVFace.h"
#include "core/model/mVFacc.h"
#include "core/model/mVTooth.h"
#include "math/mVLine.h"

#include <map>
#include <memory>
#include <set>

namespace
{
constexpr double kFar = 1e10;

// Any face style other than gum counts as crown.
bool IsCrownFace(const mVFace& face)
{
    return face.GetFaceStyle() != FACE_STYLE_GUM;
}

mVVector Flipped(mVVector v)
{
    v.Flip();
    return v;
}

// The loop index after i, wrapping.
size_t Next(size_t i, size_t n)
{
    return (i + 1) % n;
}

// Records every crossing of the bound planes with the loop's segments under the index of the
// segment's end point; a later crossing with the same key replaces the earlier one.
std::map<size_t, mVPoint> CrossBounds(const std::vector<mVPoint>& loop, const mVPlane bounds[2])
{
    std::map<size_t, mVPoint> hits;
    const size_t n = loop.size();
    for (int b = 0; b < 2; ++b)
        for (size_t i = 0; i < n; ++i)
        {
            mVPoint hit;
            if (bounds[b].Intersect(mVLineSegment(loop[i], loop[Next(i, n)]), hit))
                hits[Next(i, n)] = hit;
        }
    return hits;
}
} // namespace

bool mVToothHelper::Intersect(const mVTooth* tooth, const mVPlane& plane,
                              std::vector<mVEdgePoint>& out)
{
    if (!tooth)
        return false;
    std::vector<std::vector<mVEdgePoint>> cuts;
    tooth->Intersect(plane, cuts);
    const std::vector<mVEdgePoint>* best = nullptr;
    for (const auto& cut : cuts)
        if (!best || cut.size() > best->size())
            best = &cut;
    if (!best || best->empty())
        return false;
    out = *best;
    return true;
}

bool mVToothHelper::Intersect(const mVTooth* tooth, const mVPlane& plane, std::vector<mVPoint>& out)
{
    std::vector<mVEdgePoint> cut;
    if (!Intersect(tooth, plane, cut))
        return false;
    out.clear();
    for (const mVEdgePoint& p : cut)
        out.push_back(p.point);
    return true;
}

void mVToothHelper::GetCrossChainAtFAPoint(const mVTooth* tooth, std::vector<mVPoint>& first,
                                           std::vector<mVPoint>& second)
{
    const mVFacc* facc = tooth ? tooth->GetToothRef().GetFacc() : nullptr;
    if (!facc)
        return;
    const mVFrame& f = facc->GetFrame();
    Intersect(tooth, mVPlane(f.GetOrigin(), f.DirX()), first);
    Intersect(tooth, mVPlane(f.GetOrigin(), f.DirZ()), second);
}

void mVToothHelper::GetCrossChain(const mVTooth* tooth, const mVPlane& cut, const mVPlane bounds[2],
                                  const mVPoint& ref, std::vector<mVPoint>& out)
{
    std::vector<mVPoint> section;
    if (!Intersect(tooth, cut, section))
        return;
    // The whole section is the fallback result, left in place whenever no arc can be chosen.
    out = section;
    const std::map<size_t, mVPoint> hits = CrossBounds(section, bounds);
    if (hits.empty())
        return;

    // Insert the crossings before the points of their keys; the j-th lands at key + j.
    std::vector<mVPoint> loop;
    std::vector<size_t> cuts;
    auto hit = hits.begin();
    for (size_t i = 0; i < section.size(); ++i)
    {
        // With six section points and crossings keyed 2 and 5, the crossings land at 2 and 6 of an
        // eight-point loop. cuts remembers these positions.
        if (hit != hits.end() && hit->first == i)
        {
            cuts.push_back(loop.size());
            loop.push_back(hit->second);
            ++hit;
        }
        loop.push_back(section[i]);
    }
    const size_t n = loop.size(), m = cuts.size();
    if (m == 1)
    {
        // A single crossing bounds no arc, so the result is that one point.
        out.assign(1, loop[cuts[0]]);
        return;
    }

    double bestDistance = kFar;
    size_t bestFrom = 0, bestTo = 0;
    bool found = false;
    for (size_t j = 0; j < m; ++j)
    {
        const size_t p = cuts[j], q = cuts[(j + 1) % m];
        // An arc that runs over the end of the loop needs n added before halving. With n = 8, the
        // arc from 2 to 6 has its middle at 4, and the arc from 6 to 2 has it at (6 + 2 + 8) / 2 =
        // 8, which wraps to 0.
        const size_t middle = q >= p ? (p + q) / 2 : ((p + q + n) / 2) % n;
        const mVPoint& mid = loop[middle];
        // A positive product means the middle lies on the same side of both planes, which is
        // outside them as long as the two normals point the same way.
        if (bounds[0].DistanceToPoint(mid, true) * bounds[1].DistanceToPoint(mid, true) > 0.0)
            continue;
        // Among the arcs between the bounds, the one whose middle point is nearest to ref is
        // taken.
        const double distance = (mid - ref).Magnitude();
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestFrom = p;
            bestTo = q;
            found = true;
        }
    }
    // No arc between the bounds: the whole loop stays, as when the bounds miss it.
    if (!found)
        return;
    out.clear();
    // The end test sits inside the loop so that both crossings are included and the walk may wrap:
    // from 6 to 2 in a loop of 8 it takes 6, 7, 0, 1, 2.
    for (size_t i = bestFrom;; i = Next(i, n))
    {
        out.push_back(loop[i]);
        if (i == bestTo)
            break;
    }
}

mVFrame mVToothHelper::GetFrameAtFAPoint(const mVTooth* tooth)
{
    const mVFacc* facc = tooth ? tooth->GetToothRef().GetFacc() : nullptr;
    if (!facc)
        return mVFrame();
    mVFrame f = facc->GetFAFrame();
    if (!f.IsValid())
        return f;
    // The stored axes may point either way. Y is made to agree with the tooth's Z axis and Z with
    // its second direction, and X then follows from their cross product.
    const mVVector t = f.DirY().Dot(tooth->GetFrame().DirZ()) < 0.0 ? Flipped(f.DirY()) : f.DirY();
    const mVVector c = f.DirZ().Dot(tooth->Direction(2)) < 0.0 ? Flipped(f.DirZ()) : f.DirZ();
    f.SetFrame(t * c, t);
    // The result may be ignored: when tightening fails, the frame stays as set above.
    TightenToothFrame(tooth, f);
    return f;
}

mVFrame mVToothHelper::GetLingualMidFrame(const mVTooth* tooth)
{
    const mVFrame g = GetFrameAtFAPoint(tooth);
    if (!g.IsValid())
        return g;
    const mVVector w = Flipped(g.DirZ());
    std::set<int32_t> ids;
    for (const mVFace& face : tooth->GetFaces())
        if (IsCrownFace(face) && face.GetNormal().Dot(w) > 0.1)
            for (int k = 0; k < 3; ++k)
                ids.insert(face.VtxId(k));
    if (ids.empty())
        return g;

    std::vector<mVPoint> points;
    mVVector sum;
    for (const int32_t id : ids)
    {
        const mVPoint& p = tooth->GetVertex(id).GetPos();
        points.push_back(p);
        sum = sum + (p - mVPoint());
    }
    const std::unique_ptr<mVPlane> fit = mVPlane::LeastSquareFit(points);
    if (!fit)
        return g;
    // A fitted plane's normal has no preferred sign, so it is turned to the lingual side.
    if (fit->Normal().Dot(w) < 0.0)
        fit->Flip();
    mVVector n = fit->Normal();
    n.Normalize();
    mVVector y = fit->ProjectVector(g.DirY());
    y.Normalize();
    // Y lies in the plane, so crossing it with the normal makes a right-handed frame whose Z is
    // that normal.
    mVVector x = y * n;
    x.Normalize();
    mVFrame out;
    // The origin is the mean of the vertices, which need not lie on the surface.
    out.SetOrigin(mVPoint() + sum * (1.0 / static_cast<double>(points.size())));
    out.SetFrame(x, y);
    return out;
}

// Moves the frame to where its Z line meets the crown and tilts it to the surface there. The frame
// is changed only at the very end, so it is intact whenever this returns false.
bool mVToothHelper::TightenToothFrame(const mVTooth* tooth, mVFrame& frame)
{
    if (!tooth)
        return false;
    const mVLine line(frame.GetOrigin(), frame.DirZ());
    double bestDistance = kFar;
    int32_t bestFace = -1;
    mVPoint meet;
    const std::vector<mVFace>& faces = tooth->GetFaces();
    for (size_t i = 0; i < faces.size(); ++i)
    {
        const mVFace& face = faces[i];
        mVPoint hit;
        // Faces turned away from Z are skipped, which keeps the far side of the tooth from being
        // hit.
        if (!IsCrownFace(face) || face.GetNormal().Dot(frame.DirZ()) < 0.0 ||
            !tooth->IntersectFaceWithLine(static_cast<int32_t>(i), line, hit))
            continue;
        const double distance = (hit - frame.GetOrigin()).Magnitude();
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestFace = static_cast<int32_t>(i);
            meet = hit;
        }
    }
    if (bestFace < 0)
        return false;

    std::set<int32_t> around;
    std::vector<int32_t> adjacent;
    for (int k = 0; k < 3; ++k)
    {
        tooth->GetAdjacentVertices(faces[static_cast<size_t>(bestFace)].VtxId(k), adjacent);
        // Neighbours of the three corners overlap, since the corners are neighbours of each other;
        // the set keeps each vertex once for the fit.
        around.insert(adjacent.begin(), adjacent.end());
    }
    std::vector<mVPoint> points;
    for (const int32_t id : around)
        points.push_back(tooth->GetVertex(id).GetPos());
    points.push_back(meet);
    const std::unique_ptr<mVPlane> fit = mVPlane::LeastSquareFit(points);
    if (!fit)
        return false;
    if (fit->Normal().Dot(frame.DirZ()) < 0.0)
        fit->Flip();
    const mVVector y = fit->ProjectVector(frame.DirY());
    frame.SetOrigin(meet);
    frame.SetFrame(y * fit->Normal(), y);
    return true;
}
