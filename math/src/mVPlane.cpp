/*
 * Represents a plane by four coefficients: the normal in m_c[0] to m_c[2] and the offset in
 * m_c[3], with points p on the plane satisfying n . p + m_c[3] = 0. Distances, projections and the
 * intersection of two planes assume a unit normal. Set from a point and a normal establishes that,
 * whereas Set from coefficients and Read take the numbers as they come. The intersection methods
 * write their output only when they return true.
 */
#include "math/mVPlane.h"

#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVMatrix.h"
#include "math/mVStreamIO.h"

#include <cmath>

namespace
{
double Dot(const mVVector& n, const mVPoint& p)
{
    return n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
}
} // namespace

// The order of the points decides the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives the normal (0,
// 0, 1). Points on one line have a zero cross product and define no plane.
mVPlane::mVPlane(const mVPoint& p1, const mVPoint& p2, const mVPoint& p3)
{
    Set(p1, (p2 - p1) * (p3 - p2));
}

void mVPlane::Set(const mVPoint& p, const mVVector& normal)
{
    mVVector n = normal;
    n.Normalize();
    m_c[0] = n[0];
    m_c[1] = n[1];
    m_c[2] = n[2];
    // Must use the normalized vector, or the offset would be on a different scale from the normal.
    m_c[3] = -Dot(n, p);
}

void mVPlane::Set(const double coefficients[4])
{
    for (int i = 0; i < 4; ++i)
        m_c[i] = coefficients[i];
}

// Negating all four keeps the same points on the plane and swaps the sign of signed distances.
void mVPlane::Flip()
{
    for (double& c : m_c)
        c = -c;
}

void mVPlane::MovePlanePassPoint(const mVPoint& p)
{
    m_c[3] = -Dot(Normal(), p);
}

double mVPlane::DistanceToPoint(const mVPoint& p, bool isSigned) const
{
    const double s = Dot(Normal(), p) + m_c[3];
    return isSigned ? s : std::fabs(s);
}

mVPoint mVPlane::ProjectPoint(const mVPoint& p) const
{
    const mVVector n = Normal();
    return p - n * (Dot(n, p) + m_c[3]);
}

mVVector mVPlane::ProjectVector(const mVVector& v) const
{
    const mVVector n = Normal();
    return v - n * v.Dot(n);
}

// Returns the point where the plane crosses the first coordinate axis that it is not parallel to.
// For coefficients 0, 0, 1, -5 that is (0, 0, 5).
mVPoint mVPlane::GetArbitraryPoint() const
{
    mVPoint p;
    for (int i = 0; i < 3; ++i)
        if (!mVTolerance::IsZero(m_c[i]))
        {
            p[i] = -m_c[3] / m_c[i];
            break;
        }
    return p;
}

bool mVPlane::Intersect(const mVPlane& other, mVLine& out) const
{
    const mVVector na = Normal();
    const mVVector nb = other.Normal();
    const mVVector dir = na * nb;
    if (dir.IsZero())
        return false;
    // Written as n . x = h, the two planes give two equations for a point combined from both
    // normals. For x = 2 and y = 3, c is 0 and den is -1, so the point is (2, 3, 0).
    const double ha = -m_c[3];
    const double hb = -other.m_c[3];
    const double c = na.Dot(nb);
    // Not zero here: for unit normals it is minus the squared length of dir, which was tested
    // above.
    const double den = c * c - 1.0;
    const mVVector q = na * ((c * hb - ha) / den) + nb * ((c * ha - hb) / den);
    out.Set(mVPoint(q[0], q[1], q[2]), dir);
    return true;
}

bool mVPlane::Intersect(const mVLine& line, mVPoint& out) const
{
    const mVVector n = Normal();
    const double den = line.Direction().Dot(n);
    // A parallel line gives false even if it lies in the plane, because there is no single point
    // to return.
    if (mVTolerance::IsZero(den))
        return false;
    out = line.Point() + line.Direction() * (-(Dot(n, line.Point()) + m_c[3]) / den);
    return true;
}

bool mVPlane::Intersect(const mVLineSegment& segment, mVPoint& out) const
{
    const mVVector n = Normal();
    const mVPoint& start = segment.GetStartPoint();
    const mVPoint& end = segment.GetEndPoint();
    const mVVector u = segment.Direction();
    const double den = u.Dot(n);
    const double s = Dot(n, start) + m_c[3];
    // A parallel segment counts as a hit only if it lies in the plane, and its start then stands
    // for the whole overlap.
    if (mVTolerance::IsZero(den))
    {
        if (std::fabs(s) >= 1e-7)
            return false;
        out = start;
        return true;
    }
    mVPoint q = start + u * (-s / den);
    if (!segment.IsContain(q))
        return false;
    // Hits close to an end take the exact coordinates of that end, so rounding does not produce a
    // nearly equal second point.
    if (q.DistanceToPoint(start) < 1e-7)
        q = start;
    else if (q.DistanceToPoint(end) < 1e-7)
        q = end;
    out = q;
    return true;
}

// The normal is moved like a direction, so it stays perpendicular under rotations, translations
// and uniform scaling. The point has to be taken before Set replaces the coefficients it is
// computed from.
void mVPlane::Transform(const mVMatrix& m)
{
    mVVector n = m * Normal();
    const mVPoint q = m * GetArbitraryPoint();
    n.Normalize();
    Set(q, n);
}

// Uses the third axis of the principal frame as the normal and its origin as the point; null means
// that no frame could be built.
std::unique_ptr<mVPlane> mVPlane::LeastSquareFit(const std::vector<mVPoint>& points)
{
    const std::unique_ptr<mVFrame> frame = mVFrame::CreateByPCA(points);
    if (!frame)
        return nullptr;
    return std::make_unique<mVPlane>(frame->GetOrigin(), frame->DirZ());
}

bool mVPlane::Read(std::istream& in)
{
    for (double& c : m_c)
        mVStreamIO::Read(in, c);
    return true;
}

void mVPlane::Write(std::ostream& out) const
{
    for (double c : m_c)
        mVStreamIO::Write(out, c);
}
