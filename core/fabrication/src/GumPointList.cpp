/*
 * Resamples polylines by relative arc length and searches point lists for the nearest point, the
 * opposite point or the shortest covering index range. ChordLengthParams gives each point a
 * parameter from 0 to 1, and ResamplePolylineAt looks up new parameters in that table;
 * ResamplePolyline and CalcJointLine build on the pair. Results are appended to the output lists,
 * except that ChordLengthParams overwrites its list.
 */
#include "core/fabrication/GumPointList.h"

#include "GumGeometry.h"

#include <algorithm>
#include <cstddef>

void ChordLengthParams(const std::vector<mVPoint>& points, std::vector<double>& params)
{
    const size_t n = points.size();
    params.assign(n, 0.0);
    if (n == 0)
        return;
    double total = 0.0;
    for (size_t i = 1; i < n; ++i)
        total += points[i].DistanceToPoint(points[i - 1]);
    // A polyline of zero length keeps its inner parameters at 0 rather than dividing by 0.
    if (total > 0.0)
        for (size_t i = 1; i + 1 < n; ++i)
            params[i] = params[i - 1] + points[i].DistanceToPoint(points[i - 1]) / total;
    // Set outright so that rounding in the sum cannot leave the end short of 1. A single point
    // also gets 1, not 0.
    params[n - 1] = 1.0;
}

// The first and last parameters are not read: the ends are copied exactly. For points at 0, 1 and
// 4 on a line the table is 0, 0.25, 1; parameter 0.5 falls in the second segment at c = 1/3 and
// gives 2.
void ResamplePolylineAt(const std::vector<mVPoint>& points, const std::vector<double>& params,
                        std::vector<mVPoint>& out)
{
    if (points.empty())
        return;
    std::vector<double> s;
    ChordLengthParams(points, s);
    out.push_back(points.front());
    for (size_t k = 1; k + 1 < params.size(); ++k)
    {
        const double t = params[k];
        const auto it = std::upper_bound(s.begin(), s.end(), t);
        if (it == s.end())
        {
            out.push_back(points.back());
            continue;
        }
        const size_t b = static_cast<size_t>(it - s.begin());
        // Happens for a negative parameter, or for a one-point polyline, whose table holds just 1.
        if (b == 0)
        {
            out.push_back(points.front());
            continue;
        }
        // The divisor is above zero, since upper_bound ensures s[b - 1] <= t < s[b]; repeated
        // points are skipped that way.
        const double c = (t - s[b - 1]) / (s[b] - s[b - 1]);
        out.push_back(gum_detail::Lerp(points[b - 1], points[b], c));
    }
    if (params.size() > 1)
        out.push_back(points.back());
}

void InterpolateSegmentAt(const mVPoint& a, const mVPoint& b, const std::vector<double>& params,
                          std::vector<mVPoint>& out)
{
    out.reserve(out.size() + params.size());
    for (const double t : params)
        out.push_back(gum_detail::Lerp(a, b, t));
}

int FindNearestPointIndex(const mVPoint& point, const std::vector<mVPoint>& points)
{
    int best = -1;
    double bestD = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const double d = gum_detail::Distance2(point, points[i]);
        if (best < 0 || d < bestD)
        {
            best = static_cast<int>(i);
            bestD = d;
        }
    }
    return best;
}

// Compares directions, not distances: the winner has the largest cosine between its direction from
// start and the direction to target. The result is -1 when no candidate qualifies.
int FindOppositePointIndex(const mVPoint& start, const mVPoint& target,
                           const std::vector<mVPoint>& points, int skip)
{
    mVVector d = target - start;
    d.Normalize();
    int best = -1;
    double bestDot = -1.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (static_cast<int>(i) == skip)
            continue;
        mVVector c = points[i] - start;
        c.Normalize();
        const double dot = c % d;
        if (dot > bestDot)
        {
            bestDot = dot;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The indices must be in order around a ring of n points. The widest gap between neighbours is
// left out and the rest is the arc: for 9, 0, 1 with n = 10 the gap from 1 to 9 is widest, and the
// arc runs from 9 through 0 to 1. Empty input leaves first and last unchanged.
void FindCoveringArc(const std::vector<int>& v, int n, int& first, int& last)
{
    const size_t m = v.size();
    if (m == 0 || n <= 0)
        return;
    size_t best = 0;
    int bestGap = -1;
    for (size_t i = 0; i < m; ++i)
    {
        const int gap = ((v[(i + 1) % m] - v[i]) % n + n) % n;
        if (gap > bestGap)
        {
            bestGap = gap;
            best = i;
        }
    }
    first = v[best];
    last = v[(best + 1) % m];
    if (first > last)
        std::swap(first, last);
    if (last - first > n / 2)
        std::swap(first, last);
}

void CalcJointLine(const std::vector<mVPoint>& x, const std::vector<int>& runX,
                   const std::vector<mVPoint>& y, const std::vector<int>& runY,
                   std::vector<mVPoint>& out)
{
    std::vector<mVPoint> yPts;
    yPts.reserve(runY.size());
    for (const int i : runY)
        yPts.push_back(y[static_cast<size_t>(i)]);
    std::vector<double> t;
    ChordLengthParams(yPts, t);
    std::vector<mVPoint> xPts;
    xPts.reserve(runX.size());
    // Read backwards because facing runs of two rings with the same winding go in opposite
    // directions; otherwise the averaged pairs would cross over.
    for (auto it = runX.rbegin(); it != runX.rend(); ++it)
        xPts.push_back(x[static_cast<size_t>(*it)]);
    std::vector<mVPoint> r;
    ResamplePolylineAt(xPts, t, r);
    for (size_t i = 0; i < yPts.size() && i < r.size(); ++i)
        out.push_back(gum_detail::Mid(yPts[i], r[i]));
}

void LinSpace(double a, double b, int n, std::vector<double>& out)
{
    if (n < 1)
        return;
    if (n == 1)
    {
        out.push_back(a);
        return;
    }
    const double step = (b - a) / (n - 1);
    for (int i = 0; i < n; ++i)
        out.push_back(std::min(b, a + step * i));
}

void ResamplePolyline(const std::vector<mVPoint>& points, int n, std::vector<mVPoint>& out)
{
    std::vector<double> t;
    LinSpace(0.0, 1.0, n, t);
    ResamplePolylineAt(points, t, out);
}

void InterpolateSegment(const mVPoint& a, const mVPoint& b, int n, std::vector<mVPoint>& out)
{
    std::vector<double> t;
    LinSpace(0.0, 1.0, n, t);
    InterpolateSegmentAt(a, b, t, out);
}
