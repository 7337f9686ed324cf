/*
 * Describes the opening one tooth makes in the gum: its border ring, the contacts with its
 * neighbours, the points halfway between them and the four quarters these divide the ring into.
 * The constructor collects and orients the ring; position and joint must be set before
 * SplitBorder, which finds the contacts first, then the sides, the quarters and their spans, each
 * step using the indices of the one before. CalcGumAxis reads side2, so it belongs after
 * SplitBorder. Contacts, sides and joints are indices into ring, and -1 means unset.
 */
#include "core/fabrication/ToothHole.h"

#include "GumGeometry.h"
#include "core/fabrication/GumPointList.h"
#include "core/model/mVTooth.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVMatrix.h"

#include <algorithm>
#include <cfloat>
#include <memory>

namespace
{
// The points of ring from start to end inclusive, stepping forward or backward.
std::vector<mVPoint> CopyArc(const std::vector<mVPoint>& ring, int start, int end, bool forward)
{
    const int n = static_cast<int>(ring.size());
    std::vector<mVPoint> out;
    int i = start;
    out.push_back(ring[static_cast<size_t>(i)]);
    // The size test ends the walk after at most one full turn, even if end is not an index of the
    // ring.
    while (i != end && static_cast<int>(out.size()) <= n)
    {
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        out.push_back(ring[static_cast<size_t>(i)]);
    }
    return out;
}

// Centre of a contact range running forward from start to end; a one-point range is cleared.
int RangeMiddle(int& start, int& end, int n)
{
    if (start < 0 || end < 0 || start >= n || end >= n)
        return -1;
    if (start == end)
    {
        // The caller's joint entries become -1, which FindQuarterSpans later reads as a quarter
        // without a contact range. SplitBorder therefore needs joint set again before another run.
        const int at = start;
        start = end = -1;
        return at;
    }
    // The modulo handles ranges across the ring's start: from 8 to 2 with n = 10 the length is 4,
    // and the middle is (8 + 2) % 10 = 0.
    return (start + ((end - start + n) % n) / 2) % n;
}
} // namespace

ToothHole::ToothHole(const mVTooth* t, const mVMatrix* matrix) : tooth(t)
{
    for (const int32_t id : tooth->GetToothBorder())
    {
        if (!tooth->IsValidVtx(id))
            continue;
        const mVPoint& p = tooth->GetVertex(id).GetPos();
        border.push_back(matrix ? *matrix * p : p);
    }
    for (const mVPoint& p : border)
        centroid += p;
    if (!border.empty())
        centroid /= static_cast<double>(border.size());
    axis = tooth->GetFrame().DirZ();
    if (matrix)
        axis = *matrix * axis;
    if (!border.empty())
    {
        const mVVector a = border[0] - centroid;
        // The cross product (*) of two radii about a quarter ring apart, dotted (%) with the axis,
        // gives the ring's direction. With fewer than four points both radii are the same, the
        // product is zero and the order stays.
        const mVVector b = border[border.size() / 4] - centroid;
        // The ring runs counter-clockwise about the tooth axis.
        if ((a * b) % axis < 0.0)
            std::reverse(border.begin(), border.end());
    }
    ring = border;
}

mVPoint ToothHole::FeaturePoint(int feature) const
{
    int index = -1;
    switch (feature)
    {
    case FEATURE_PREV_CONTACT:
        index = prevContact;
        break;
    case FEATURE_NEXT_CONTACT:
        index = nextContact;
        break;
    case FEATURE_SIDE_2:
        index = side2;
        break;
    case FEATURE_SIDE_1:
        index = side1;
        break;
    default:
        break;
    }
    // An unset index yields the default point, so the direction and distance helpers mean
    // something just after the feature has been found.
    if (index < 0 || index >= static_cast<int>(ring.size()))
        return mVPoint();
    return ring[static_cast<size_t>(index)];
}

bool ToothHole::FindContactMidpoints()
{
    const int n = static_cast<int>(ring.size());
    if (n == 0)
        return false;
    auto facing = [&](int index)
    {
        if (index < 0)
            return -1;
        return FindOppositePointIndex(ring[static_cast<size_t>(index)], centroid, ring, index);
    };
    // A tooth at the end of the row has a neighbour on one side; its other contact is the ring
    // point facing the known one across the centroid.
    if (position == POSITION_FIRST)
    {
        nextContact = RangeMiddle(joint[3], joint[0], n);
        prevContact = facing(nextContact);
    }
    else
    {
        prevContact = RangeMiddle(joint[1], joint[2], n);
        nextContact =
            position == POSITION_LAST ? facing(prevContact) : RangeMiddle(joint[3], joint[0], n);
    }
    return nextContact != -1 && prevContact != -1;
}

int ToothHole::FindHalfwayIndex(int from, int to, const mVPlane& bottom) const
{
    const int n = static_cast<int>(ring.size());
    if (n == 0 || from < 0 || to < 0 || from >= n || to >= n)
        return -1;
    // Counts the points of the forward arc with both ends: from 8 to 2 with n = 10 gives 5. Equal
    // ends give 1 and are refused.
    const int c = ((n + to - from) % n) + 1;
    if (c <= 1)
        return -1;
    std::vector<double> length(static_cast<size_t>(c), 0.0);
    mVPoint previous = bottom.ProjectPoint(ring[static_cast<size_t>(from)]);
    for (int k = 1; k < c; ++k)
    {
        const mVPoint p = bottom.ProjectPoint(ring[static_cast<size_t>((from + k) % n)]);
        length[static_cast<size_t>(k)] =
            length[static_cast<size_t>(k - 1)] + p.DistanceToPoint(previous);
        previous = p;
    }
    // Lengths are measured in the bottom plane, so height differences along the border do not
    // shift the middle. For running lengths 0, 1, 4, 6 the half is 3; it lies between 1 and 4, and
    // 1 is chosen as the farther one. An arc of zero length returns from.
    const double h = length.back() * 0.5;
    int choice = 0;
    for (int k = 1; k < c; ++k)
    {
        const double lk = length[static_cast<size_t>(k)];
        if (lk > h)
        {
            // Deliberately the neighbour farther from the exact half; a tie takes k.
            choice = (h - length[static_cast<size_t>(k - 1)] > lk - h) ? k - 1 : k;
            break;
        }
    }
    return (from + choice) % n;
}

bool ToothHole::SplitBorder(const mVPlane& bottom)
{
    if (!FindContactMidpoints() || nextContact < 0 || prevContact < 0)
        return false;
    // Both calls walk forward, so side1 lies on the arc from next to previous contact and side2 on
    // the remaining arc.
    side1 = FindHalfwayIndex(nextContact, prevContact, bottom);
    side2 = FindHalfwayIndex(prevContact, nextContact, bottom);
    if (side1 < 0 || side2 < 0)
        return false;
    // Each quarter starts at a contact and ends at a side point, so two of them must walk the ring
    // backwards. FindQuarterSpans repeats this order in its own tests on q.
    const struct
    {
        int start, end;
        bool forward;
    } arcs[4] = {{nextContact, side1, true},
                 {prevContact, side1, false},
                 {prevContact, side2, true},
                 {nextContact, side2, false}};
    for (int q = 0; q < 4; ++q)
    {
        quarters[q].points = CopyArc(ring, arcs[q].start, arcs[q].end, arcs[q].forward);
        if (quarters[q].points.size() < 2)
            return false;
    }
    return FindQuarterSpans();
}

bool ToothHole::FindQuarterSpans()
{
    const int n = static_cast<int>(ring.size());
    for (int q = 0; q < 4; ++q)
    {
        BorderPiece& piece = quarters[q];
        const int m = static_cast<int>(piece.points.size());
        if (m < 2 || n == 0)
            continue;
        const int j = joint[q];
        const bool forward = q == 0 || q == 2;
        const int s = (q == 0 || q == 3) ? nextContact : prevContact;
        int c = 0;
        if (j != -1)
            c = forward ? (n + j - s) % n : (s - j + n) % n;
        // Leaves at least one edge after c inside the quarter.
        c = std::min(c, m - 2);
        std::vector<double> t;
        ChordLengthParams(piece.points, t);
        const double tc = t[static_cast<size_t>(c)];
        // The span covers a third of the way from the contact's end to the quarter's middle, but
        // at least 0.1 of its length: tc = 0.05 gives 0.15, tc = 0.35 gives 0.1. Without a contact
        // range it covers half the quarter.
        const double g = j == -1 ? 0.5 : std::max((0.5 - tc) / 3.0, 0.1);
        int k = c + 1;
        while (k < m && !(t[static_cast<size_t>(k)] - tc > g))
            ++k;
        if (k < m && k - 1 != c)
        {
            piece.spanStart = c;
            piece.spanEnd = k - 1;
        }
        else
        {
            // When the next point already lies beyond the span, or no point does, a single edge is
            // used: the one ending at c, or the first edge when c is 0.
            const int e = std::min(std::max(c, 1), m - 1);
            piece.spanStart = e - 1;
            piece.spanEnd = e;
        }
    }
    return true;
}

// Tilts the axis towards the normal of the plane fitted to the ring. Where that normal through the
// centroid meets the bottom plane is the foot, and the axis runs from foot to centroid. Both
// failures return before axis is written.
bool ToothHole::CalcGumAxis(const mVVector& z, const mVPlane& bottom)
{
    double largest = DBL_MIN;
    for (const mVPoint& p : ring)
        largest = std::max(largest, bottom.ProjectVector(p - centroid).Magnitude());
    const double reach = 0.6 * largest;
    const std::unique_ptr<mVPlane> fit = mVPlane::LeastSquareFit(ring);
    if (!fit)
        return false;
    mVVector normal = fit->Normal();
    if (normal % z < 0.0)
        normal = -normal;
    mVPoint foot;
    if (!bottom.Intersect(mVLine(centroid, normal), foot))
        return false;
    const mVVector side = GetFeatureDirection(bottom, FEATURE_SIDE_2);
    // Keep the tilt only across the arch: drop its component along the arch.
    const mVPlane across(centroid, z * side);
    foot = bottom.ProjectPoint(across.ProjectPoint(foot));
    const mVPoint c = bottom.ProjectPoint(centroid);
    const double d = foot.DistanceToPoint(c);
    // Limits the lean to 0.6 of the largest ring radius in the bottom plane: radius 5 allows 3, so
    // a foot 4.5 away is pulled in by 3 / 4.5.
    if (d > reach)
        foot = c + (foot - c) * (reach / d);
    axis = gum_detail::Unit(centroid - foot);
    return true;
}

mVVector ToothHole::GetFeatureDirection(const mVPlane& bottom, int feature) const
{
    return gum_detail::Unit(bottom.ProjectVector(FeaturePoint(feature) - centroid));
}

double ToothHole::GetFeatureDistance(const mVPlane& bottom, int feature) const
{
    return bottom.ProjectPoint(FeaturePoint(feature))
        .DistanceToPoint(bottom.ProjectPoint(centroid));
}
