// Contacts between neighbouring gum lines, their relations, concave points and papillae.
#include "GumGeometry.h"
#include "core/fabrication/GumPointList.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"
#include "math/mVLine.h"

#include <algorithm>
#include <map>

using gum_detail::Mid;
using gum_detail::Sum;
using gum_detail::Unit;

namespace
{
// Indices from first forward to last along a ring of n points.
std::vector<int> RingRun(int first, int last, int n)
{
    std::vector<int> run;
    for (int i = first;; i = (i + 1) % n)
    {
        run.push_back(i);
        if (i == last || static_cast<int>(run.size()) >= n)
            break;
    }
    return run;
}

double SegmentDistance(const std::vector<mVPoint>& ring, int i, int j, const mVPoint& q)
{
    return mVLineSegment(ring[static_cast<size_t>(i)], ring[static_cast<size_t>(j)])
        .DistanceToPoint(q);
}

// Points of a quarter from index first to index last, both included.
std::vector<mVPoint> Stretch(const BorderPiece& piece, int first, int last)
{
    std::vector<mVPoint> out;
    for (int i = std::max(first, 0); i <= last && i < static_cast<int>(piece.points.size()); ++i)
        out.push_back(piece.points[static_cast<size_t>(i)]);
    return out;
}

const mVPoint& SpanEndPoint(const BorderPiece& piece)
{
    return piece.points[static_cast<size_t>(piece.spanEnd)];
}
} // namespace

bool mVVirtualGumCommand::CreateJoints(ToothHole* a, ToothHole* b)
{
    std::vector<mVPoint>& ringA = a->ring;
    std::vector<mVPoint>& ringB = b->ring;
    const int nA = static_cast<int>(ringA.size());
    const int nB = static_cast<int>(ringB.size());
    if (nA == 0 || nB == 0)
        return false;
    std::vector<int> nearA(static_cast<size_t>(nA)), nearB(static_cast<size_t>(nB));
    for (int i = 0; i < nA; ++i)
        nearA[static_cast<size_t>(i)] = FindNearestPointIndex(ringA[static_cast<size_t>(i)], ringB);
    for (int j = 0; j < nB; ++j)
        nearB[static_cast<size_t>(j)] = FindNearestPointIndex(ringB[static_cast<size_t>(j)], ringA);
    const mVVector v = b->centroid - a->centroid;

    std::map<int, int> contacts;
    for (int i = 0; i < nA; ++i)
    {
        const int j = nearA[static_cast<size_t>(i)];
        if ((ringB[static_cast<size_t>(j)] - ringA[static_cast<size_t>(i)]) % v < 0.0)
            contacts[i] = j;
    }
    // Crossing points that all meet one point of B tell nothing about a contact range.
    if (!contacts.empty() &&
        std::all_of(contacts.begin(), contacts.end(),
                    [&](const auto& e) { return e.second == contacts.begin()->second; }))
        contacts.clear();

    const double tol = 0.1 * m_meanEdge;
    for (int i = 0; i < nA; ++i)
    {
        const int j = nearA[static_cast<size_t>(i)];
        if (nearB[static_cast<size_t>(j)] != i)
            continue;
        const mVPoint& pa = ringA[static_cast<size_t>(i)];
        const mVPoint& pb = ringB[static_cast<size_t>(j)];
        const bool touching = SegmentDistance(ringA, (i + nA - 1) % nA, i, pb) < tol ||
                              SegmentDistance(ringA, i, (i + 1) % nA, pb) < tol ||
                              SegmentDistance(ringB, (j + nB - 1) % nB, j, pa) < tol ||
                              SegmentDistance(ringB, j, (j + 1) % nB, pa) < tol;
        if (touching)
            contacts.emplace(i, j);
    }

    if (contacts.size() <= 1)
    {
        const int k = FindOppositePointIndex(a->centroid, b->centroid, ringA, -1);
        if (k == -1)
            return false;
        a->joint[0] = a->joint[3] = k;
        b->joint[1] = b->joint[2] = nearA[static_cast<size_t>(k)];
        return true;
    }

    std::vector<int> keys, values;
    for (const auto& e : contacts)
    {
        keys.push_back(e.first);
        values.push_back(e.second);
    }
    std::sort(values.begin(), values.end());
    int fa = 0, la = 0, fb = 0, lb = 0;
    FindCoveringArc(keys, nA, fa, la);
    FindCoveringArc(values, nB, fb, lb);
    const std::vector<int> runA = RingRun(fa, la, nA);
    const std::vector<int> runB = RingRun(fb, lb, nB);

    // Border numbering before any ring grows; points earlier joints inserted into A after its
    // previous-contact range are counted out again.
    const int borderA = static_cast<int>(a->border.size());
    auto toBorder = [&](int index)
    { return index <= a->joint[2] ? index : (index + 2 * borderA - nA) % borderA; };
    a->joint[4] = toBorder(la);
    a->joint[7] = toBorder(fa);
    b->joint[5] = fb;
    b->joint[6] = lb;

    const int sizeA = static_cast<int>(runA.size());
    const int sizeB = static_cast<int>(runB.size());
    std::vector<mVPoint> line;
    if (sizeA <= sizeB)
    {
        CalcJointLine(ringA, runA, ringB, runB, line);
        for (int i = 0; i < sizeB; ++i)
            ringB[static_cast<size_t>(runB[static_cast<size_t>(i)])] = line[static_cast<size_t>(i)];
        std::reverse(line.begin(), line.end());
        for (int i = 0; i < sizeA; ++i)
            ringA[static_cast<size_t>(runA[static_cast<size_t>(i)])] = line[static_cast<size_t>(i)];
        ringA.insert(ringA.begin() + la + 1, line.begin() + sizeA, line.end());
        const int d = sizeB - sizeA;
        a->joint[0] = la + d;
        a->joint[3] = fa < la ? fa : fa + d;
        const int m = std::min(fa, la);
        if (a->joint[1] > m)
            a->joint[1] += d;
        if (a->joint[2] > m)
            a->joint[2] += d;
        b->joint[1] = fb;
        b->joint[2] = lb;
    }
    else
    {
        CalcJointLine(ringB, runB, ringA, runA, line);
        for (int i = 0; i < sizeA; ++i)
            ringA[static_cast<size_t>(runA[static_cast<size_t>(i)])] = line[static_cast<size_t>(i)];
        std::reverse(line.begin(), line.end());
        for (int i = 0; i < sizeB; ++i)
            ringB[static_cast<size_t>(runB[static_cast<size_t>(i)])] = line[static_cast<size_t>(i)];
        ringB.insert(ringB.begin() + lb + 1, line.begin() + sizeB, line.end());
        const int d = sizeA - sizeB;
        a->joint[3] = fa;
        a->joint[0] = la;
        b->joint[1] = fb < lb ? fb : fb + d;
        b->joint[2] = lb + d;
    }
    return true;
}

void mVVirtualGumCommand::MarkAdjacentRelation(ToothHole* a, ToothHole* b)
{
    int relation = RELATION_JOINED;
    if (a->joint[0] == -1)
    {
        const mVPoint& p = a->ring[static_cast<size_t>(a->nextContact)];
        const mVPoint& q = b->ring[static_cast<size_t>(b->prevContact)];
        const double ra = p.DistanceToPoint(a->centroid);
        const double rb = q.DistanceToPoint(b->centroid);
        relation = p.DistanceToPoint(q) >= (ra + rb) * 0.5 * 0.5 ? RELATION_WIDE : RELATION_NEAR;
    }
    a->nextRelation = relation;
    b->prevRelation = relation;
}

bool mVVirtualGumCommand::CalcConcavePoint(ToothHole* a, ToothHole* b, TEETH_SIDE qa, TEETH_SIDE qb)
{
    if (!a || !b)
        return false;
    BorderPiece& pa = a->quarters[qa];
    BorderPiece& pb = b->quarters[qb];
    const mVPoint m = Mid(SpanEndPoint(pa), SpanEndPoint(pb));
    const mVPoint& ea = pa.points.back();
    const mVPoint& eb = pb.points.back();
    const double da = ea.DistanceToPoint(m);
    const double db = eb.DistanceToPoint(m);
    if (!(da + db > 0.0))
        return false;
    const double t = da / (da + db);
    const mVPoint x = gum_detail::Lerp(ea, eb, t);
    const double w = (SpanEndPoint(a->quarters[0]).DistanceToPoint(SpanEndPoint(b->quarters[1])) +
                      SpanEndPoint(a->quarters[3]).DistanceToPoint(SpanEndPoint(b->quarters[2]))) *
                     0.5;
    const double step = w / 6.0;
    mVVector ua = ea - x;
    mVVector ub = eb - x;
    if (ua.IsZero() || ub.IsZero())
        return false;
    ua.Normalize();
    ub.Normalize();
    pa.concavePoint = x + ua * step;
    pb.concavePoint = x + ub * step;
    return true;
}

void mVVirtualGumCommand::CreatePapilla(ToothHole* a, ToothHole* b)
{
    BorderPiece& a0 = a->quarters[0];
    BorderPiece& a3 = a->quarters[3];
    BorderPiece& b1 = b->quarters[1];
    BorderPiece& b2 = b->quarters[2];
    const double e = m_meanEdge;

    if (a->nextRelation == RELATION_JOINED)
    {
        auto side = [&](BorderPiece& qa, BorderPiece& qb)
        {
            auto strip = [&](const BorderPiece& q, std::vector<int>& ids)
            {
                const std::vector<mVPoint> span = Stretch(q, q.spanStart, q.spanEnd);
                std::vector<mVPoint> samples;
                ResamplePolyline(span, CalcSampleDensity(span, 3.0), samples);
                if (!samples.empty())
                    samples.erase(samples.begin());
                AddVertList(samples, ids);
            };
            std::vector<int> ia, ib;
            strip(qa, ia);
            strip(qb, ib);
            if (ia.empty() || ib.empty())
                return;
            StitchGap(m_mesh.get(), ia, ib, false);
            const int apex = m_mesh->AddVertex(qa.points[static_cast<size_t>(qa.spanStart)]);
            m_mesh->AddFace(apex, ia.front(), ib.front(), FACE_STYLE_NORMAL);
            qa.meshIds.push_back(ia.back());
            qb.meshIds.push_back(ib.back());
            qa.sharedVertexId = apex;
            qb.sharedVertexId = apex;
        };
        side(a0, b1);
        side(a3, b2);
        return;
    }

    const std::vector<mVPoint> pa0 = Stretch(a0, 0, a0.spanEnd);
    const std::vector<mVPoint> pb1 = Stretch(b1, 0, b1.spanEnd);
    const std::vector<mVPoint> pa3 = Stretch(a3, 0, a3.spanEnd);
    const std::vector<mVPoint> pb2 = Stretch(b2, 0, b2.spanEnd);
    if (pa0.empty() || pb1.empty())
        return;
    const int c1 = std::max(CalcSampleDensity(pb1, 2.0), CalcSampleDensity(pa0, 2.0));
    const int c2 = std::max(CalcSampleDensity(pb2, 2.0), CalcSampleDensity(pa3, 2.0));
    // A near papilla is four rows along both sides, a wide one a rung of k points across the
    // gap at every row point: k grows with the gap, so its count grows with the square of
    // the teeth's size. The budget is checked on the counts before anything is built.
    const bool wide = a->nextRelation != RELATION_NEAR;
    int k = 0;
    if (wide)
    {
        // The resampled sides start at the stretches' first points.
        k = std::max(CalcSampleDensity({pa0.front(), pb1.front()}, 3.0), 4);
        if (k % 2 == 1)
            ++k;
    }
    const double rowPoints = static_cast<double>(c1) + c2 - 1.0;
    if (!HasRoomFor(wide ? rowPoints * k : 4.0 * rowPoints))
    {
        m_overBudget = true;
        return;
    }
    std::vector<mVPoint> sa0, sb1;
    ResamplePolyline(pa0, c1, sa0);
    ResamplePolyline(pb1, c1, sb1);
    std::vector<mVPoint> sa3, sb2;
    ResamplePolyline(pa3, c2, sa3);
    ResamplePolyline(pb2, c2, sb2);
    if (static_cast<int>(sa0.size()) != c1 || static_cast<int>(sb1.size()) != c1 ||
        static_cast<int>(sa3.size()) != c2 || static_cast<int>(sb2.size()) != c2)
        return;
    const mVVector u = Unit(a->axis + b->axis);
    const mVPoint m =
        Mid(Mid(SpanEndPoint(a0), SpanEndPoint(a3)), Mid(SpanEndPoint(b1), SpanEndPoint(b2)));
    const mVPoint f = Mid(a0.points.front(), b1.points.front());
    const double h = f.DistanceToPoint(m);

    if (!wide)
    {
        const double base = 0.5 * e;
        const double top = base + 0.1 * h;
        auto raise = [&](const std::vector<mVPoint>& sa, const std::vector<mVPoint>& sb, int c,
                         std::vector<mVPoint>& ua, std::vector<mVPoint>& ub)
        {
            std::vector<double> lift;
            LinSpace(base, top, c, lift);
            for (int i = 0; i < c; ++i)
            {
                const double o = base + lift[static_cast<size_t>(i)];
                mVPoint pa = sa[static_cast<size_t>(i)] + u * o;
                mVPoint pb = sb[static_cast<size_t>(i)] + u * o;
                const mVVector d = pb - pa;
                ua.push_back(pa + d / 3.0);
                ub.push_back(pb - d / 3.0);
            }
        };
        std::vector<mVPoint> ua, ub, u3, u2;
        raise(sa0, sb1, c1, ua, ub);
        raise(sa3, sb2, c2, u3, u2);
        // Each row: the side-1 list reversed, then the side-2 list without its first point.
        auto row = [](const std::vector<mVPoint>& side1, const std::vector<mVPoint>& side2)
        {
            std::vector<mVPoint> r(side1.rbegin(), side1.rend());
            r.insert(r.end(), side2.begin() + 1, side2.end());
            return r;
        };
        const std::vector<std::vector<mVPoint>> rows = {row(sa0, sa3), row(ua, u3), row(ub, u2),
                                                        row(sb1, sb2)};
        std::vector<std::vector<int>> ids;
        if (!AddVertList(rows, ids))
            return;
        StitchGap(ids, false);
        a0.meshIds = {ids[1].front(), ids[0].front()};
        a3.meshIds = {ids[1].back(), ids[0].back()};
        b1.meshIds = {ids[2].front(), ids[3].front()};
        b2.meshIds = {ids[2].back(), ids[3].back()};
        return;
    }

    std::vector<std::vector<mVPoint>> rungs;
    for (int j = c1 - 1; j >= 0; --j)
    {
        rungs.emplace_back();
        InterpolateSegment(sb1[static_cast<size_t>(j)], sa0[static_cast<size_t>(j)], k,
                           rungs.back());
    }
    for (int j = 1; j < c2; ++j)
    {
        rungs.emplace_back();
        InterpolateSegment(sb2[static_cast<size_t>(j)], sa3[static_cast<size_t>(j)], k,
                           rungs.back());
    }
    const mVVector lift = u * (h + e);
    for (auto& rung : rungs)
        for (int i = 1; i + 1 < k; ++i)
            rung[static_cast<size_t>(i)] = rung[static_cast<size_t>(i)] + lift;
    std::vector<std::vector<int>> ids;
    if (!AddVertList(rungs, ids))
        return;
    StitchGap(ids, false);
    const int half = k / 2;
    const std::vector<int>& first = ids.front();
    const std::vector<int>& last = ids.back();
    b1.meshIds.clear();
    a0.meshIds.clear();
    b2.meshIds.clear();
    a3.meshIds.clear();
    for (int i = half - 1; i >= 0; --i)
    {
        b1.meshIds.push_back(first[static_cast<size_t>(i)]);
        b2.meshIds.push_back(last[static_cast<size_t>(i)]);
    }
    for (int i = half; i < k; ++i)
    {
        a0.meshIds.push_back(first[static_cast<size_t>(i)]);
        a3.meshIds.push_back(last[static_cast<size_t>(i)]);
    }
}

bool mVVirtualGumCommand::CollectPairSegments(const ToothHole* h,
                                              const std::vector<std::vector<int>>& loops,
                                              std::vector<std::vector<int>>& idRuns,
                                              std::vector<std::vector<int>>& indexRuns) const
{
    struct Segment
    {
        int from, to, fromIndex, toIndex, hint;
    };
    auto apex = [&](int q) { return h->quarters[q].sharedVertexId; };
    auto lastId = [&](int q)
    {
        const std::vector<int>& ids = h->quarters[q].meshIds;
        return ids.empty() ? -1 : ids.back();
    };
    const bool prevJoined = h->prevRelation == RELATION_JOINED;
    const bool nextJoined = h->nextRelation == RELATION_JOINED;
    std::vector<Segment> segments;
    if (prevJoined && nextJoined)
    {
        segments.push_back({apex(0), apex(1), h->joint[4], h->joint[5], lastId(0)});
        segments.push_back({apex(2), apex(3), h->joint[6], h->joint[7], lastId(2)});
    }
    else if (prevJoined)
        segments.push_back({apex(2), apex(1), h->joint[6], h->joint[5], lastId(2)});
    else if (nextJoined)
        segments.push_back({apex(0), apex(3), h->joint[4], h->joint[7], lastId(0)});
    const int hint = segments.empty() ? (h->position == POSITION_LAST ? lastId(1) : lastId(0))
                                      : segments.front().hint;

    const std::vector<int>* loop = nullptr;
    for (const auto& l : loops)
        if (std::find(l.begin(), l.end(), hint) != l.end())
        {
            loop = &l;
            break;
        }
    // A hint on no loop cannot be paired: refused.
    if (!loop || loop->empty())
        return false;
    const std::vector<int>& l = *loop;
    const int len = static_cast<int>(l.size());
    const int borderCount = static_cast<int>(h->border.size());
    if (borderCount < 2)
        return false;
    auto cyclic = [&](int s, int t)
    {
        std::vector<int> run;
        for (int i = s;; i = (i + 1) % len)
        {
            run.push_back(l[static_cast<size_t>(i)]);
            if (i == t || static_cast<int>(run.size()) >= len)
                break;
        }
        return run;
    };

    std::vector<std::vector<int>> ids, indices;
    for (const Segment& seg : segments)
    {
        const auto s = std::find(l.begin(), l.end(), seg.from);
        const auto t = std::find(l.begin(), l.end(), seg.to);
        if (s == l.end() || t == l.end() || seg.fromIndex < 0 || seg.toIndex < 0 ||
            seg.fromIndex >= borderCount || seg.toIndex >= borderCount)
            return false;
        const int si = static_cast<int>(s - l.begin());
        const int ti = static_cast<int>(t - l.begin());
        std::vector<int> run = cyclic(si, ti);
        if (std::find(run.begin(), run.end(), seg.hint) == run.end())
            run = cyclic(ti, si);
        std::vector<int> index;
        for (int i = seg.fromIndex;; i = (i + 1) % borderCount)
        {
            index.push_back(i);
            if (i == seg.toIndex)
                break;
        }
        ids.push_back(std::move(run));
        indices.push_back(std::move(index));
    }
    if (segments.empty())
    {
        int p = 0;
        double best = -1.0;
        for (int i = 0; i < len; ++i)
        {
            const double d = m_mesh->GetVertex(l[static_cast<size_t>(i)])
                                 .GetPos()
                                 .SquareDistanceToPoint(h->border[0]);
            if (best < 0.0 || d < best)
            {
                best = d;
                p = i;
            }
        }
        const mVPoint& next = m_mesh->GetVertex(l[static_cast<size_t>((p + 1) % len)]).GetPos();
        const bool forward = mVTolerance::IsZero(next.SquareDistanceToPoint(h->border[1]));
        std::vector<int> run;
        for (int i = 0; i < len; ++i)
            run.push_back(l[static_cast<size_t>(((forward ? p + i : p - i) % len + len) % len)]);
        std::vector<int> index;
        for (int i = 0; i < borderCount; ++i)
            index.push_back(i);
        ids.push_back(std::move(run));
        indices.push_back(std::move(index));
    }
    idRuns.insert(idRuns.end(), ids.begin(), ids.end());
    indexRuns.insert(indexRuns.end(), indices.begin(), indices.end());
    return true;
}
