/*
 * Answers distance, projection, containment and crossing questions for a segment given by its two
 * ends. Intersect computes a crossing point from line parameters and falls back on IsContain for
 * degenerate or parallel segments. IsIntersectWithLineSeg gives only a yes or no, from the signs
 * of cross products, without computing a point.
 */
#include "math/mVLine.h"

#include <cmath>
#include <utility>

namespace
{
// The smallest normal single-precision value: the side tests' "exactly zero".
constexpr double TinyCross = 1.1754943508222875e-38;
constexpr double SideTolerance = 1e-7;
constexpr double ParallelTolerance = 1e-8;
} // namespace

mVVector mVLineSegment::Direction() const
{
    mVVector d = m_end - m_start;
    d.Normalize();
    return d;
}

double mVLineSegment::DistanceToPoint(const mVPoint& q) const
{
    const mVVector d = Direction();
    // The direction has unit length, so t is a length and compares directly with the segment's.
    const double t = (q - m_start).Dot(d);
    const double length = GetLength();
    if (t > length)
        return q.DistanceToPoint(m_end);
    if (t < 0.0)
        return q.DistanceToPoint(m_start);
    return q.DistanceToPoint(m_start + d * t);
}

mVPoint mVLineSegment::ProjectPoint(const mVPoint& q, double* t) const
{
    const mVVector u = m_end - m_start;
    // s is a fraction of the segment, which must have nonzero length. t receives it unclamped
    // although the returned point is clamped: on (0,0,0) to (4,0,0), the point (6,1,0) gives 24 /
    // 16 = 1.5 and returns the end.
    const double s = (q - m_start).Dot(u) / u.Length2();
    if (t)
        *t = s;
    if (s <= 0.0)
        return m_start;
    if (s >= 1.0)
        return m_end;
    return m_start + u * s;
}

bool mVLineSegment::IsContain(const mVPoint& q) const
{
    const double length = GetLength();
    if (length < 1e-7)
        return false;
    mVVector w = q - m_start;
    const double b = w.Magnitude();
    w.Normalize();
    // The strict length comparison leaves out the end point itself, and the direction test rejects
    // points behind the start.
    return mVTolerance::IsZero(Direction().Dot(w) - 1.0) && length > b &&
           mVTolerance::IsZero(DistanceToPoint(q));
}

bool mVLineSegment::Intersect(const mVLineSegment& other, mVPoint& out) const
{
    mVVector u = m_end - m_start;
    const double l1 = u.Magnitude();
    // A segment shorter than this has no usable direction, so it is treated as a point to be
    // looked up on the other one.
    if (l1 < 1e-7)
    {
        if (!other.IsContain(m_start))
            return false;
        out = m_start;
        return true;
    }
    u.Normalize();
    mVVector v = other.m_end - other.m_start;
    const double l2 = v.Magnitude();
    if (l2 < 1e-7)
    {
        if (!IsContain(other.m_start))
            return false;
        out = other.m_start;
        return true;
    }
    v.Normalize();
    const mVVector w = other.m_start - m_start;
    const double c = u.Dot(v);
    const double den = c * c - 1.0;
    if (std::fabs(den) < ParallelTolerance)
    {
        // Parallel segments share a point only if they lie on one line; the first end found inside
        // the other segment is reported, in this order.
        const std::pair<const mVLineSegment*, const mVPoint*> tries[] = {
            {this, &other.m_start}, {this, &other.m_end}, {&other, &m_start}, {&other, &m_end}};
        for (const auto& [segment, point] : tries)
            if (segment->IsContain(*point))
            {
                out = *point;
                return true;
            }
        return false;
    }
    const double a = u.Dot(w);
    const double b = v.Dot(w);
    // s is a length along this segment and t a fraction of the other. For (0,0,0) to (4,0,0)
    // against (1,-1,0) to (1,3,0), a = 1, b = -1 and den = -1 give s = 1, t = 0.25 and the point
    // (1,0,0).
    const double s = (c * b - a) / den;
    const double t = ((b - c * a) / den) / l2;
    const double lo = -1e-8;
    const double hi = 1.00000001;
    // Both parameters are compared as fractions, so the small allowance at the ends scales with
    // each segment's length.
    if (s / l1 < lo || s / l1 > hi || t < lo || t > hi)
        return false;
    out = m_start + u * s;
    return true;
}

bool mVLineSegment::IsIntersectWithLineSeg(const mVLineSegment& other) const
{
    const mVPoint& a = m_start;
    const mVPoint& b = m_end;
    const mVPoint& c = other.m_start;
    const mVPoint& d = other.m_end;
    // g and h tell on which sides of this segment's line c and d lie; e and f do the same for a
    // and b against the other line. Opposite sides give opposed vectors and a negative dot
    // product.
    const mVVector g = (c - a) * (b - a);
    const mVVector h = (d - a) * (b - a);
    const mVVector e = (a - c) * (d - c);
    const mVVector f = (b - c) * (d - c);
    const bool gSet = g.Magnitude() > TinyCross;
    const bool hSet = h.Magnitude() > TinyCross;
    if (gSet && hSet)
        return g.Dot(h) <= SideTolerance && e.Dot(f) <= SideTolerance;
    if (gSet != hSet)
        return e.Dot(f) <= SideTolerance;
    // Both ends of the other segment lie on the line of this one.
    if ((c - a).Dot(d - a) <= SideTolerance)
        return true;
    return (a - c).Dot(b - c) <= SideTolerance;
}
