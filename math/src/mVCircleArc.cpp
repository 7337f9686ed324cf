/*
 * Describes a circular arc by centre, radius, two in-plane unit axes and a sweep in degrees that
 * starts on the x axis. Points come from the cosine and sine of an angle along those axes, and the
 * normal is their cross product. TryCreate builds a full circle through three points by
 * intersecting two perpendicular bisectors.
 */
#include "math/mVCircleArc.h"

#include "math/mVLine.h"

#include <cmath>

namespace
{
constexpr double DegToRad = mVPi / 180.0;

mVVector Normalized(mVVector v)
{
    v.Normalize();
    return v;
}
} // namespace

// The axes are scaled to unit length but not made perpendicular; with skewed axes Evaluate would
// trace an ellipse.
mVCircleArc::mVCircleArc(const mVPoint& center, double radius, const mVVector& x, const mVVector& y,
                         double angle)
    : m_radius(radius), m_center(center), m_x(Normalized(x)), m_y(Normalized(y)), m_angle(angle)
{
}

double mVCircleArc::RadAngle() const
{
    return m_angle * DegToRad;
}

double mVCircleArc::Length() const
{
    return RadAngle() * m_radius;
}

mVVector mVCircleArc::Normal() const
{
    return Normalized(m_x * m_y);
}

mVPoint mVCircleArc::Evaluate(double angle) const
{
    const double a = angle * DegToRad;
    return m_center + m_x * (m_radius * std::cos(a)) + m_y * (m_radius * std::sin(a));
}

void mVCircleArc::Evaluate(double angle, mVPoint& point, mVVector& tangent) const
{
    point = Evaluate(angle);
    // Normal cross radius points towards growing angles: with x and y on the world axes, Z cross X
    // gives Y at 0 degrees.
    tangent = Normalized(Normal() * (point - m_center));
}

mVPoint mVCircleArc::ProjectPoint(const mVPoint& q, double* angle) const
{
    // theta goes straight into cos and sin, so angle receives radians, whereas Evaluate takes
    // degrees.
    const double theta = m_x.AngleWith(q - m_center, Normal());
    if (angle)
        *angle = theta;
    return m_center + m_x * (m_radius * std::cos(theta)) + m_y * (m_radius * std::sin(theta));
}

void mVCircleArc::Sample(int n, std::vector<mVPoint>& points) const
{
    if (n < 2)
        n = 2;
    // Both ends are sampled, hence n - 1 steps and at least two points: 90 degrees with n = 4
    // gives 0, 30, 60 and 90.
    const double step = RadAngle() / (n - 1);
    points.reserve(points.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double a = i * step;
        points.push_back(m_center + m_x * (m_radius * std::cos(a)) +
                         m_y * (m_radius * std::sin(a)));
    }
}

std::unique_ptr<mVCircleArc> mVCircleArc::TryCreate(const mVPoint& p1, const mVPoint& p2,
                                                    const mVPoint& p3)
{
    const mVVector e(0.0, 0.0, 1.0);
    // Crossing with Z turns an edge a quarter turn in the XY plane, giving its bisector's
    // direction; it vanishes for coinciding points or an edge along Z.
    const mVVector dA = e * (p2 - p1);
    if (dA.IsZero())
        return nullptr;
    const mVVector dB = e * (p3 - p2);
    if (dB.IsZero())
        return nullptr;
    const mVLine bisectorA(p1 + (p2 - p1) / 2.0, dA);
    const mVLine bisectorB(p2 + (p3 - p2) / 2.0, dB);
    mVPoint center;
    if (!bisectorA.Intersect(bisectorB, center))
        return nullptr;
    const mVVector x = Normalized(p1 - center);
    // With x pointing at p1, angle 0 evaluates to p1.
    return std::make_unique<mVCircleArc>(center, center.DistanceToPoint(p1), x, e * x, 360.0);
}
