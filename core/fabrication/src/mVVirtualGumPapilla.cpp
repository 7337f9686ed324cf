// Contacts between neighbouring gum lines, their relations, concave points and papillae.
#include "GumGeometry.h"
#include "core/fabrication/GumPointList.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"
#include "math/mVLine.h"

#include <algorithm>
#include <map>

using gum_detail::Mid;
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

// Joined strips: span samples about this many mean edge lengths apart.
constexpr double kStripSpacing = 3.0;
// Heads of the facing quarters: samples about this many mean edge lengths apart; the denser
// quarter of a side sets the count for both, so that their samples pair up across the gap.
constexpr double kHeadSpacing = 2.0;
// Near gap: the base of the lift, in mean edge lengths. A raised point climbs the base plus a
// ramp that itself starts at the base: one mean edge length at the contact points.
constexpr double kNearBase = 0.5;
// Near gap: the ramp climbs this fraction of the papilla's height more towards the span ends.
constexpr double kNearRise = 0.1;
// Near gap: the two raised rows cut the way from A's gum line to B's into this many parts.
constexpr double kNearParts = 3.0;
// Wide gap: rung points about this many mean edge lengths apart, never fewer than
// kMinRungPoints and an even count, so that each tooth's flank takes one half of a rung.
constexpr double kRungSpacing = 3.0;
constexpr int kMinRungPoints = 4;

// The points of a rung across a wide gap, from the gap's sample density: at least
// kMinRungPoints, and even.
int EvenRungPoints(int density)
{
    int points = std::max(density, kMinRungPoints);
    if (points % 2 == 1)
        ++points;
    return points;
}

// How high a papilla rises: the distance from the midpoint of the two contact points to the
// middle of the four span ends.
double PapillaHeight(const BorderPiece& a0, const BorderPiece& a3, const BorderPiece& b1,
                     const BorderPiece& b2)
{
    const mVPoint spanEnds =
        Mid(Mid(SpanEndPoint(a0), SpanEndPoint(a3)), Mid(SpanEndPoint(b1), SpanEndPoint(b2)));
    const mVPoint contact = Mid(a0.points.front(), b1.points.front());
    return contact.DistanceToPoint(spanEnds);
}

// The rows of a near papilla, from A's gum line across to B's.
enum NearRow : size_t
{
    kGumLineA = 0,
    kRaisedNearA = 1,
    kRaisedNearB = 2,
    kGumLineB = 3,
    kNearRows = 4,
};

// span(q): the stretch of a quarter that borders the papilla.
std::vector<mVPoint> Span(const BorderPiece& quarter)
{
    return Stretch(quarter, quarter.spanStart, quarter.spanEnd);
}

// head(q): a quarter from its contact point to its span end.
std::vector<mVPoint> Head(const BorderPiece& quarter)
{
    return Stretch(quarter, 0, quarter.spanEnd);
}

// The heads of the four quarters that face each other across a gap, resampled so that the
// points of A and B pair up. Side 1 is quarter 0 of A with quarter 1 of B, side 2 quarter 3
// of A with quarter 2 of B; every list starts at the contact point.
struct FacingHeads
{
    std::vector<mVPoint> a0, b1, a3, b2;
};

// One row from side 1's span end over the contact to side 2's span end: side 1 reversed, then
// side 2 without the contact point both start at.
std::vector<mVPoint> AcrossContact(const std::vector<mVPoint>& side1,
                                   const std::vector<mVPoint>& side2)
{
    std::vector<mVPoint> row(side1.rbegin(), side1.rend());
    row.insert(row.end(), side2.begin() + 1, side2.end());
    return row;
}

// The raised rows of one side of a near papilla: each pair of gum-line points lifted along up
// by the base plus a ramp from base to top, then drawn a third of the way towards each other.
void RaiseNearSide(const std::vector<mVPoint>& headA, const std::vector<mVPoint>& headB,
                   const mVVector& up, double base, double top, std::vector<mVPoint>& raisedA,
                   std::vector<mVPoint>& raisedB)
{
    const int count = static_cast<int>(headA.size());
    std::vector<double> ramp;
    LinSpace(base, top, count, ramp);
    for (int i = 0; i < count; ++i)
    {
        const double lift = base + ramp[static_cast<size_t>(i)];
        const mVPoint onA = headA[static_cast<size_t>(i)] + up * lift;
        const mVPoint onB = headB[static_cast<size_t>(i)] + up * lift;
        const mVVector across = onB - onA;
        raisedA.push_back(onA + across / kNearParts);
        raisedB.push_back(onB - across / kNearParts);
    }
}

// The four rows of a near papilla, indexed by NearRow.
std::vector<std::vector<mVPoint>> NearRows(const FacingHeads& heads, const mVVector& up,
                                           double base, double top)
{
    std::vector<mVPoint> raisedA0, raisedB1, raisedA3, raisedB2;
    RaiseNearSide(heads.a0, heads.b1, up, base, top, raisedA0, raisedB1);
    RaiseNearSide(heads.a3, heads.b2, up, base, top, raisedA3, raisedB2);
    std::vector<std::vector<mVPoint>> rows(kNearRows);
    rows[kGumLineA] = AcrossContact(heads.a0, heads.a3);
    rows[kRaisedNearA] = AcrossContact(raisedA0, raisedA3);
    rows[kRaisedNearB] = AcrossContact(raisedB1, raisedB2);
    rows[kGumLineB] = AcrossContact(heads.b1, heads.b2);
    return rows;
}

// The ends of the near rows border the flanks: side 1's span ends lead the rows, side 2's
// close them. Each quarter takes its raised row's end, then its gum line's.
void HandNearRowsToQuarters(const std::vector<std::vector<int>>& ids, BorderPiece& a0,
                            BorderPiece& a3, BorderPiece& b1, BorderPiece& b2)
{
    a0.meshIds = {ids[kRaisedNearA].front(), ids[kGumLineA].front()};
    a3.meshIds = {ids[kRaisedNearA].back(), ids[kGumLineA].back()};
    b1.meshIds = {ids[kRaisedNearB].front(), ids[kGumLineB].front()};
    b2.meshIds = {ids[kRaisedNearB].back(), ids[kGumLineB].back()};
}

// A rung from B's gum line to A's in `points` even steps, all but its two ends lifted.
std::vector<mVPoint> Rung(const mVPoint& onB, const mVPoint& onA, int points, const mVVector& lift)
{
    std::vector<mVPoint> rung;
    InterpolateSegment(onB, onA, points, rung);
    for (int i = 1; i + 1 < points; ++i)
        rung[static_cast<size_t>(i)] = rung[static_cast<size_t>(i)] + lift;
    return rung;
}

// The rungs of a wide papilla, one at every pair of head points.
std::vector<std::vector<mVPoint>> WideRungs(const FacingHeads& heads, int points,
                                            const mVVector& lift)
{
    std::vector<std::vector<mVPoint>> rungs;
    // Side 1 from its span end in to the contact, then side 2 out from the contact.
    for (size_t j = heads.a0.size(); j-- > 0;)
        rungs.push_back(Rung(heads.b1[j], heads.a0[j], points, lift));
    for (size_t j = 1; j < heads.a3.size(); ++j)
        rungs.push_back(Rung(heads.b2[j], heads.a3[j], points, lift));
    return rungs;
}

// An outermost rung borders both flanks: B's half, from the middle out to B's gum line, goes
// to B's quarter, A's half, from the middle out to A's gum line, to A's.
void HandRungToQuarters(const std::vector<int>& rung, int points, BorderPiece& quarterA,
                        BorderPiece& quarterB)
{
    const int half = points / 2;
    quarterB.meshIds.clear();
    quarterA.meshIds.clear();
    for (int i = half - 1; i >= 0; --i)
        quarterB.meshIds.push_back(rung[static_cast<size_t>(i)]);
    for (int i = half; i < points; ++i)
        quarterA.meshIds.push_back(rung[static_cast<size_t>(i)]);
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

// Two strips along the spans of one side, stitched, closed at the contact by an apex that
// both quarters share.
void mVVirtualGumCommand::JoinPapillaSide(BorderPiece& quarterA, BorderPiece& quarterB)
{
    auto addStrip = [&](const BorderPiece& quarter, std::vector<int>& ids)
    {
        const std::vector<mVPoint> span = Span(quarter);
        std::vector<mVPoint> samples;
        ResamplePolyline(span, CalcSampleDensity(span, kStripSpacing), samples);
        // The span's first point becomes the apex.
        if (!samples.empty())
            samples.erase(samples.begin());
        AddVertList(samples, ids);
    };
    std::vector<int> stripA, stripB;
    addStrip(quarterA, stripA);
    addStrip(quarterB, stripB);
    if (stripA.empty() || stripB.empty())
        return;
    StitchGap(m_mesh.get(), stripA, stripB, false);
    const int apex = m_mesh->AddVertex(quarterA.points[static_cast<size_t>(quarterA.spanStart)]);
    m_mesh->AddFace(apex, stripA.front(), stripB.front(), FACE_STYLE_NORMAL);
    quarterA.meshIds.push_back(stripA.back());
    quarterB.meshIds.push_back(stripB.back());
    quarterA.sharedVertexId = apex;
    quarterB.sharedVertexId = apex;
}

void mVVirtualGumCommand::CreatePapilla(ToothHole* a, ToothHole* b)
{
    BorderPiece& a0 = a->quarters[0];
    BorderPiece& a3 = a->quarters[3];
    BorderPiece& b1 = b->quarters[1];
    BorderPiece& b2 = b->quarters[2];
    if (a->nextRelation == RELATION_JOINED)
    {
        JoinPapillaSide(a0, b1);
        JoinPapillaSide(a3, b2);
        return;
    }

    const std::vector<mVPoint> pa0 = Head(a0);
    const std::vector<mVPoint> pb1 = Head(b1);
    const std::vector<mVPoint> pa3 = Head(a3);
    const std::vector<mVPoint> pb2 = Head(b2);
    if (pa0.empty() || pb1.empty())
        return;
    const int c1 =
        std::max(CalcSampleDensity(pb1, kHeadSpacing), CalcSampleDensity(pa0, kHeadSpacing));
    const int c2 =
        std::max(CalcSampleDensity(pb2, kHeadSpacing), CalcSampleDensity(pa3, kHeadSpacing));
    // A near papilla is four rows along both sides, a wide one a rung of rungPoints points
    // across the gap at every row point: rungPoints grows with the gap, so its count grows with
    // the square of the teeth's size. The budget is checked on the counts before anything is
    // built.
    const bool wide = a->nextRelation != RELATION_NEAR;
    // The resampled sides start at the stretches' first points.
    const int rungPoints =
        wide ? EvenRungPoints(CalcSampleDensity({pa0.front(), pb1.front()}, kRungSpacing)) : 0;
    const double rowPoints = static_cast<double>(c1) + c2 - 1.0;
    if (!HasRoomFor(wide ? rowPoints * rungPoints : kNearRows * rowPoints))
    {
        m_overBudget = true;
        return;
    }
    FacingHeads heads;
    ResamplePolyline(pa0, c1, heads.a0);
    ResamplePolyline(pb1, c1, heads.b1);
    ResamplePolyline(pa3, c2, heads.a3);
    ResamplePolyline(pb2, c2, heads.b2);
    if (static_cast<int>(heads.a0.size()) != c1 || static_cast<int>(heads.b1.size()) != c1 ||
        static_cast<int>(heads.a3.size()) != c2 || static_cast<int>(heads.b2.size()) != c2)
        return;

    // The papilla rises along the teeth's mean axis.
    const mVVector up = Unit(a->axis + b->axis);
    const double height = PapillaHeight(a0, a3, b1, b2);

    if (!wide)
    {
        const double base = kNearBase * m_meanEdge;
        const double top = base + kNearRise * height;
        std::vector<std::vector<int>> ids;
        if (!AddVertList(NearRows(heads, up, base, top), ids))
            return;
        StitchGap(ids, false);
        HandNearRowsToQuarters(ids, a0, a3, b1, b2);
        return;
    }

    std::vector<std::vector<int>> ids;
    if (!AddVertList(WideRungs(heads, rungPoints, up * (height + m_meanEdge)), ids))
        return;
    StitchGap(ids, false);
    HandRungToQuarters(ids.front(), rungPoints, a0, b1);
    HandRungToQuarters(ids.back(), rungPoints, a3, b2);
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
