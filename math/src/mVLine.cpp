/*
 * Implements an infinite line as a point and a unit direction, so a dot product with the direction
 * is a signed length along the line. Projection, distance and intersection all rest on that
 * parameter.
 */
#include "math/mVLine.h"

#include <cmath>

namespace
{
double Along(const mVPoint& q, const mVPoint& p, const mVVector& d)
{
    return (q - p).Dot(d);
}
} // namespace

void mVLine::Set(const mVPoint& p, const mVVector& d)
{
    m_p = p;
    m_d = d;
    m_d.Normalize();
}

double mVLine::DistanceToPoint(const mVPoint& q) const
{
    return q.DistanceToPoint(m_p + m_d * Along(q, m_p, m_d));
}

mVPoint mVLine::ProjectPoint(const mVPoint& q, double* t) const
{
    const double s = Along(q, m_p, m_d);
    if (t)
        *t = s;
    return m_p + m_d * s;
}

mVVector mVLine::ProjectVector(const mVVector& v, double* t) const
{
    const mVPoint foot = ProjectPoint(mVPoint(v[0], v[1], v[2]), t);
    return {foot[0], foot[1], foot[2]};
}

// Solves for the point of this line nearest to the other, so for skew lines out lies on this line
// only. From the origin along X, against a line through (3,-2,0) along Y, c = 0 and s = -3 / -1 =
// 3.
bool mVLine::Intersect(const mVLine& other, mVPoint& out) const
{
    // Parallel directions would make c * c - 1 zero below.
    if (m_d == other.m_d || m_d == -other.m_d)
        return false;
    const mVVector w = other.m_p - m_p;
    const double c = m_d.Dot(other.m_d);
    const double s = (c * w.Dot(other.m_d) - w.Dot(m_d)) / (c * c - 1.0);
    out = m_p + m_d * s;
    return true;
}

std::unique_ptr<mVLine> mVLine::LeastSquareFit(const std::vector<mVPoint>& points)
{
    if (points.size() < 2)
        return nullptr;
    mVPoint c;
    for (const mVPoint& p : points)
        c += p;
    c /= static_cast<double>(points.size());

    const mVPoint* farthest = &points.front();
    // Starting below zero makes even a point lying on the centroid count as farthest.
    double best = -1.0;
    for (const mVPoint& p : points)
    {
        const double d = p.SquareDistanceToPoint(c);
        if (d > best)
        {
            best = d;
            farthest = &p;
        }
    }
    const mVVector r = *farthest - c;
    mVVector sum;
    for (const mVPoint& p : points)
    {
        const mVVector d = p - c;
        // Offsets from a centroid add up to zero, so those pointing away from the farthest point
        // are turned round first. For x = 0, 1, 5 the offsets -2, -1, 3 become 2, 1, 3.
        sum += d.Dot(r) < 0.0 ? -d : d;
    }
    sum /= static_cast<double>(points.size());
    return std::make_unique<mVLine>(c, sum);
}
