// Flanks: seven-point profile rows from every gum-line sample out and down to a foot line.
#include "GumContactRows.h"
#include "GumGeometry.h"
#include "core/fabrication/GumPointList.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"

#include <algorithm>

using gum_detail::ContactRow;
using gum_detail::ContactRowIndex;
using gum_detail::kSide1AtNextContact;
using gum_detail::kSide1AtPrevContact;
using gum_detail::kSide2AtNextContact;
using gum_detail::kSide2AtPrevContact;
using gum_detail::Mid;
using gum_detail::Unit;

namespace
{
// Offsets (multiples of the outward vector) and heights (mean edge lengths along up).
struct ProfileTable
{
    // Entry 0 is 0 here and in heights for each table below, so a row starts exactly on its base
    // point; entry 6 is the foot. Blending two tables keeps both properties.
    double offsets[7];
    double heights[7];
};

// Rises to one mean edge length halfway out and comes back to the base's level at the foot.
constexpr ProfileTable kBulge = {{0, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0},
                                 {0, 0.6, 0.9, 1.0, 0.9, 0.6, 0}};
// Peaks earlier than kBulge and ends one mean edge length below the base. It is the table that
// meets both neighbours in a blend: papilla and end rows run towards it, side rows run away from
// it.
constexpr ProfileTable kStep = {{0, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0},
                                {0, 0.4, 1.0, 0.8, 0.6, 0.1, -1.0}};
// Same heights as kBulge at twice the offsets, so an unblended row lands two outward vectors from
// its base.
constexpr ProfileTable kWideBulge = {{0, 0.2, 0.4, 0.6, 1.0, 1.4, 2.0},
                                     {0, 0.6, 0.9, 1.0, 0.9, 0.6, 0}};
constexpr ProfileTable kSlope = {{0, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0},
                                 {0, -0.1, -0.2, -0.4, -0.6, -1.0, -2.0}};

// Picks the two tables a row is blended between: parameter 0 gives the first, 1 the second. The
// comparisons rely on the enumerator order, so inserting or moving a GUM_SHAPE_TYPE value can
// silently change a row's profile.
void ProfilesOf(GUM_SHAPE_TYPE type, const ProfileTable*& first, const ProfileTable*& second)
{
    if (type <= GUM_SHAPE_PAPILLA_WIDE_2)
    {
        first = &kBulge;
        second = &kStep;
    }
    else if (type <= GUM_SHAPE_END_2)
    {
        first = &kWideBulge;
        second = &kStep;
    }
    else
    {
        first = &kStep;
        second = &kSlope;
    }
}

// Copies the points from first to last, both included. Indices outside the piece are clipped, and
// a last below first gives an empty list, which the callers catch by their size checks.
std::vector<mVPoint> Stretch(const BorderPiece& piece, int first, int last)
{
    std::vector<mVPoint> out;
    for (int i = std::max(first, 0); i <= last && i < static_cast<int>(piece.points.size()); ++i)
        out.push_back(piece.points[static_cast<size_t>(i)]);
    return out;
}
} // namespace

// Turns row number k into a shape type and a blend parameter. With a contact, row n still belongs
// to the papilla part and reaches parameter 1 there; without one, row n already opens the side
// part at parameter 0. Either way row n is pure kStep, so the profile doesn't jump between the
// parts. For n = 2, step1 = 1/2 and step2 = 1/3, contact rows 0 to 5 get 0, 1/2, 1, 1/3, 2/3, 1.
void mVVirtualGumCommand::GetShapeInfo(bool contact, int k, bool joined, GUM_SIDE side, int n,
                                       double step1, double step2, GUM_SHAPE_TYPE& type,
                                       double& parameter)
{
    int odd = 0;
    if (contact && k <= n)
    {
        odd = joined ? GUM_SHAPE_PAPILLA_NEAR_1 : GUM_SHAPE_PAPILLA_WIDE_1;
        parameter = k * step1;
    }
    else if (contact)
    {
        odd = joined ? GUM_SHAPE_SIDE_NEAR_1 : GUM_SHAPE_SIDE_WIDE_1;
        parameter = (k - n) * step2;
    }
    else if (k < n)
    {
        odd = GUM_SHAPE_END_1;
        parameter = k * step1;
    }
    else
    {
        odd = GUM_SHAPE_END_SIDE_1;
        parameter = (k - n) * step2;
    }
    // The side 2 type is taken as the side 1 value plus one, so each such pair of enumerators must
    // stay adjacent. For another side value, type keeps what the caller put in.
    if (side == GUM_SIDE_1)
        type = static_cast<GUM_SHAPE_TYPE>(odd);
    else if (side == GUM_SIDE_2)
        type = static_cast<GUM_SHAPE_TYPE>(odd + 1);
}

// Appends one row of seven points to out. The smoothing range is computed from out's size, so out
// must be empty on entry.
void mVVirtualGumCommand::CreateFlankShape(const mVPoint& base, GUM_SHAPE_TYPE type,
                                           double parameter, const mVVector& outward,
                                           const mVVector& up, std::vector<mVPoint>& out) const
{
    const ProfileTable* first = nullptr;
    const ProfileTable* second = nullptr;
    ProfilesOf(type, first, second);
    const double p = parameter;
    for (int j = 0; j < 7; ++j)
    {
        // Halfway between kBulge and kStep, for example, point 3 sits at offset 0.3 and height
        // 0.9, and the foot at offset 1.0 and height -0.5.
        const double x = (1.0 - p) * first->offsets[j] + p * second->offsets[j];
        const double y = (1.0 - p) * first->heights[j] + p * second->heights[j];
        out.push_back(base + outward * x + up * (y * m_meanEdge));
    }
    // For seven points the range ends at index 5, so the foot at index 6 lies beyond it and stays
    // on the foot line.
    SmoothLineOpen(out, 0, static_cast<int>(out.size()) - 2, 10, 0.2);
}

// Builds the rows of a quarter that faces a neighbour. The bases are the papilla's border vertices
// followed by the resampled gum line beyond the span end; the feet lie on a straight line from
// near the concave point to beyond the quarter's last point. Needs the papilla's meshIds and the
// concave point to be set already.
bool mVVirtualGumCommand::CreateFlankShapeMiddle(int i, TEETH_SIDE q,
                                                 std::vector<std::vector<mVPoint>>& grid)
{
    const ToothHole& h = *m_holes[static_cast<size_t>(i)];
    const BorderPiece& bq = h.quarters[q];
    // 3 - q pairs quarter 0 with 3 and 1 with 2: the same contact, seen from the other side of the
    // tooth.
    const BorderPiece& bo = h.quarters[3 - q];
    const int m = static_cast<int>(bq.meshIds.size());
    const std::vector<mVPoint> p = Stretch(bq, bq.spanEnd, static_cast<int>(bq.points.size()) - 1);
    if (p.size() < 2 || m == 0 || bo.meshIds.empty())
        return false;
    std::vector<mVPoint> s;
    // At least three samples are requested because step2 divides by ns - 2.
    ResamplePolyline(p, std::max(CalcSampleDensity(p, 3.0), 3), s);
    const int ns = static_cast<int>(s.size());
    const double step1 = 1.0 / m;
    const double step2 = 1.0 / (ns - 2);
    const bool side1 = q == TEETH_SIDE_NEXT_1 || q == TEETH_SIDE_PREV_1;
    const GUM_SIDE g = side1 ? GUM_SIDE_1 : GUM_SIDE_2;
    const double fixedReach = side1 ? 8.0 : 4.0;
    const double reach = side1 ? m_reachSide1 : m_reachSide2;
    const double shift = side1 ? m_footShiftSide1 : m_footShiftSide2;
    const double e = m_meanEdge;

    const mVPoint vo = m_mesh->GetVertex(bo.meshIds.front()).GetPos();
    const mVPoint vq = m_mesh->GetVertex(bq.meshIds.front()).GetPos();
    // Points from the other side's first papilla vertex to this side's, so the foot line starts
    // clear of the gap on this quarter's own side.
    mVVector d = vq - vo;
    if (d.IsZero())
        return false;
    d = Unit(d) * (fixedReach * e);
    const mVPoint c = bq.concavePoint;
    const mVPoint pc = c + d;
    const mVVector w = c - vq;
    // The double cross product vanishes when the concave point coincides with vq or lies in line
    // with d; such a quarter is refused.
    if (((w * d) * w).IsZero())
        return false;
    const mVVector a = h.axis;
    mVVector f = s.back() - bo.points.back();
    if (f.IsZero())
        return false;
    // The reach counts mean edge lengths, while the shift is a plain length taken down the axis.
    f = Unit(f) * (reach * e) - a * shift;
    const mVPoint pf = s.back() + f;

    std::vector<mVPoint> b;
    b.reserve(static_cast<size_t>(m + ns - 1));
    for (const int id : bq.meshIds)
        b.push_back(m_mesh->GetVertex(id).GetPos());
    // The first sample is left out, because the papilla's vertices already lead up to the span
    // end. With m = 2 and ns = 5 this gives 6 bases.
    b.insert(b.end(), s.begin() + 1, s.end());
    std::vector<mVPoint> projected;
    projected.reserve(b.size());
    // Spacing is measured on the projected bases, so the feet are spread along their line in the
    // same proportions as the gum line seen on the bottom plane, and rows don't bunch up or cross
    // over height differences.
    for (const mVPoint& x : b)
        projected.push_back(m_bottom.ProjectPoint(x));
    std::vector<double> t;
    ChordLengthParams(projected, t);
    std::vector<mVPoint> feet;
    InterpolateSegmentAt(pc, pf, t, feet);

    const int relation =
        (q == TEETH_SIDE_PREV_1 || q == TEETH_SIDE_PREV_2) ? h.prevRelation : h.nextRelation;
    const bool joined = relation == RELATION_JOINED || relation == RELATION_NEAR;
    const size_t firstRow = grid.size();
    for (size_t k = 0; k < b.size(); ++k)
    {
        GUM_SHAPE_TYPE type = GUM_SHAPE_PAPILLA_NEAR_1;
        double parameter = 0.0;
        GetShapeInfo(true, static_cast<int>(k), joined, g, m, step1, step2, type, parameter);
        const mVVector outward = feet[k] - b[k];
        if (outward.IsZero())
            return false;
        std::vector<mVPoint> row;
        row.reserve(7);
        CreateFlankShape(b[k], type, parameter, outward, a, row);
        grid.push_back(std::move(row));
    }
    // Those rows start at existing papilla vertices.
    for (int r = 0; r < m; ++r)
    {
        std::vector<mVPoint>& row = grid[firstRow + static_cast<size_t>(r)];
        // The base is dropped so that no second vertex is created on top of the papilla's;
        // CreateFlank puts the existing id back at the front of the row.
        row.erase(row.begin());
    }
    return true;
}

// Builds the rows of a quarter without a neighbour, from its first point to its last. Instead of a
// foot line, each row heads away from the middle of the tooth, with a reach and shift that grow
// from the smaller of the two sides' values to this side's own.
bool mVVirtualGumCommand::CreateFlankShapeEnd(int i, TEETH_SIDE q,
                                              std::vector<std::vector<mVPoint>>& grid)
{
    const ToothHole& h = *m_holes[static_cast<size_t>(i)];
    const BorderPiece& bq = h.quarters[q];
    const std::vector<mVPoint> p1 = Stretch(bq, 0, bq.spanEnd);
    const std::vector<mVPoint> p2 = Stretch(bq, bq.spanEnd, static_cast<int>(bq.points.size()) - 1);
    if (p1.size() < 2 || p2.size() < 2)
        return false;
    std::vector<mVPoint> s1, s2;
    ResamplePolyline(p1, CalcSampleDensity(p1, 3.0), s1);
    ResamplePolyline(p2, std::max(CalcSampleDensity(p2, 3.0), 3), s2);
    const int m1 = static_cast<int>(s1.size());
    if (m1 < 2 || s2.size() < 2)
        return false;
    std::vector<mVPoint> b = s1;
    // The span end closes s1 and opens s2, so it is taken once.
    b.insert(b.end(), s2.begin() + 1, s2.end());

    const double r1 = m_reachSide1, s1Shift = m_footShiftSide1;
    const double r2 = m_reachSide2, s2Shift = m_footShiftSide2;
    const bool side1 = q == TEETH_SIDE_NEXT_1 || q == TEETH_SIDE_PREV_1;
    const GUM_SIDE g = side1 ? GUM_SIDE_1 : GUM_SIDE_2;
    std::vector<double> reaches, shifts;
    // Both sides start from the same minimum, so row 0 comes out with the same reach on either
    // side and the two quarters can share it where they meet.
    LinSpace(std::min(r1, r2), side1 ? r1 : r2, m1 + 1, reaches);
    LinSpace(std::min(s1Shift, s2Shift), side1 ? s1Shift : s2Shift, m1 + 1, shifts);
    const double endReach = side1 ? r1 : r2;
    const double endShift = side1 ? s1Shift : s2Shift;

    const mVPoint middle =
        Mid(h.ring[static_cast<size_t>(h.side1)], h.ring[static_cast<size_t>(h.side2)]);
    const mVVector a = h.axis;
    const double e = m_meanEdge;
    for (size_t k = 0; k < b.size(); ++k)
    {
        GUM_SHAPE_TYPE type = GUM_SHAPE_END_1;
        double parameter = 0.0;
        GetShapeInfo(false, static_cast<int>(k), false, g, m1 - 1, 1.0 / (m1 - 1),
                     1.0 / (static_cast<double>(s2.size()) - 1.0), type, parameter);
        mVVector v = b[k] - middle;
        if (v.IsZero())
            return false;
        v.Normalize();
        if (static_cast<int>(k) < m1 - 1)
            v = v * (e * reaches[k]) - a * shifts[k];
        else
            v = v * (e * endReach) - a * endShift;
        std::vector<mVPoint> row;
        row.reserve(7);
        CreateFlankShape(b[k], type, parameter, v, a, row);
        grid.push_back(std::move(row));
    }
    return true;
}

// Joins the four quarter grids into strips, adds their vertices, stitches them and records the
// border rows. The foot ids are appended to the chains in the direction from the previous contact
// to the next, so calling this in tooth order keeps each chain running one way.
bool mVVirtualGumCommand::CreateFlank(int i, std::vector<std::vector<int>>& contactRows,
                                      std::vector<int>& chain1, std::vector<int>& chain2)
{
    ToothHole& h = *m_holes[static_cast<size_t>(i)];
    const bool first = h.position == POSITION_FIRST;
    const bool last = h.position == POSITION_LAST;
    std::vector<std::vector<mVPoint>> g0, g1, g2, g3;
    auto build = [&](TEETH_SIDE q, bool end, std::vector<std::vector<mVPoint>>& grid)
    { return end ? CreateFlankShapeEnd(i, q, grid) : CreateFlankShapeMiddle(i, q, grid); };
    if (!build(TEETH_SIDE_PREV_1, first, g1) || !build(TEETH_SIDE_PREV_2, first, g2) ||
        !build(TEETH_SIDE_NEXT_1, last, g0) || !build(TEETH_SIDE_NEXT_2, last, g3))
        return false;
    if (g0.empty() || g2.empty())
        return false;
    // The last rows of G0 and G1 (and of G2 and G3) are one row at the side midpoint.
    std::vector<std::vector<mVPoint>> w1(g0.begin(), g0.end() - 1);
    w1.insert(w1.end(), g1.rbegin(), g1.rend());
    std::vector<std::vector<mVPoint>> w2(g2.begin(), g2.end() - 1);
    w2.insert(w2.end(), g3.rbegin(), g3.rend());

    // Puts papilla vertex ids back in front of the rows that lost their base. front[j] goes to row
    // j and back[j] to row j from the end, because the second quarter was appended reversed. rows
    // must not be empty.
    auto prefix = [](std::vector<std::vector<int>>& rows, const std::vector<int>& front,
                     const std::vector<int>& back)
    {
        const size_t lastRow = rows.size() - 1;
        for (size_t j = 0; j < front.size() && j < rows.size(); ++j)
            rows[j].insert(rows[j].begin(), front[j]);
        for (size_t j = 0; j < back.size() && j < rows.size(); ++j)
            rows[lastRow - j].insert(rows[lastRow - j].begin(), back[j]);
    };
    auto tail = [](const std::vector<int>& row) { return row.back(); };
    // Returns a slot by reference without growing the list, so contactRows must already be sized
    // for tooth i.
    const auto contactRow = [&contactRows, i](ContactRow r) -> std::vector<int>&
    { return contactRows[ContactRowIndex(static_cast<size_t>(i), r)]; };
    std::vector<std::vector<int>> ids;
    if (!first && !last)
    {
        if (!AddVertList(w1, ids) || ids.empty())
            return false;
        prefix(ids, h.quarters[0].meshIds, h.quarters[1].meshIds);
        // Stitching has to follow prefix, or the faces would stop short of the papilla. The
        // contact rows are copied after it too, so they include the papilla ids.
        StitchGap(ids, false);
        contactRow(kSide1AtNextContact) = ids.front();
        contactRow(kSide1AtPrevContact) = ids.back();
        for (auto r = ids.rbegin(); r != ids.rend(); ++r)
            chain1.push_back(tail(*r));
        ids.clear();
        if (!AddVertList(w2, ids) || ids.empty())
            return false;
        prefix(ids, h.quarters[2].meshIds, h.quarters[3].meshIds);
        StitchGap(ids, false);
        contactRow(kSide2AtPrevContact) = ids.front();
        contactRow(kSide2AtNextContact) = ids.back();
        for (const auto& r : ids)
            chain2.push_back(tail(r));
        return true;
    }
    if (first)
    {
        const size_t n = w1.size();
        // A first tooth has no previous contact, so its sides form one strip around the free end.
        // The last row of w1 and the first of w2 are the same row there, and only the one from w2
        // is kept.
        std::vector<std::vector<mVPoint>> w(w1.begin(), w1.end() - 1);
        w.insert(w.end(), w2.begin(), w2.end());
        if (!AddVertList(w, ids) || ids.size() < n)
            return false;
        prefix(ids, h.quarters[0].meshIds, h.quarters[3].meshIds);
        StitchGap(ids, false);
        contactRow(kSide1AtNextContact) = ids.front();
        contactRow(kSide2AtNextContact) = ids.back();
        // Row n - 1 is the shared row and goes to chain1 alone. With n = 9, chain1 takes rows 8
        // down to 0 and chain2 starts at row 9.
        for (size_t r = n; r-- > 0;)
            chain1.push_back(tail(ids[r]));
        for (size_t r = n; r < ids.size(); ++r)
            chain2.push_back(tail(ids[r]));
        return true;
    }
    const size_t n = w2.size();
    // The mirror case for a last tooth: side 2 leads, the strip turns around the free end on the
    // next side, and the shared row n - 1 goes to chain2.
    std::vector<std::vector<mVPoint>> w(w2.begin(), w2.end() - 1);
    w.insert(w.end(), w1.begin(), w1.end());
    if (!AddVertList(w, ids) || ids.size() < n)
        return false;
    prefix(ids, h.quarters[2].meshIds, h.quarters[1].meshIds);
    StitchGap(ids, false);
    contactRow(kSide2AtPrevContact) = ids.front();
    contactRow(kSide1AtPrevContact) = ids.back();
    for (size_t r = 0; r < n; ++r)
        chain2.push_back(tail(ids[r]));
    for (size_t r = ids.size(); r-- > n;)
        chain1.push_back(tail(ids[r]));
    return true;
}
