/*
 * Keeps a rectangle as four corners so that it can be turned, scaled and hit-tested at any angle.
 * Set fixes their order: bottom-left, top-left, top-right, bottom-right. The other methods rely on
 * it: corners 0 and 2 span the diagonal, and corner 1 is the origin of the ratios, with u running
 * to corner 2 and v to corner 0.
 */
#include "kit/mVOrientRect.h"

#include "TruncToInt.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.14159265359;

double Length(const mVScreenPoint& v)
{
    return mVScreenPoint().Distance(v);
}
} // namespace

void mVOrientRect::Set(const mVRect& rect)
{
    const int left = rect.TopLeft().X();
    const int top = rect.TopLeft().Y();
    const int right = rect.BottomRight().X();
    const int bottom = rect.BottomRight().Y();
    m_corners = {mVScreenPoint(left, bottom), mVScreenPoint(left, top), mVScreenPoint(right, top),
                 mVScreenPoint(right, bottom)};
}

mVScreenPoint mVOrientRect::Center() const
{
    return (m_corners[0] + m_corners[2]) * 0.5;
}

double mVOrientRect::Diagonal() const
{
    return m_corners[0].Distance(m_corners[2]);
}

void mVOrientRect::Translate(int dx, int dy)
{
    for (mVScreenPoint& p : m_corners)
        p.Offset(dx, dy);
}

void mVOrientRect::Rotate(double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Taken before the loop, because Center reads the corners that the loop changes.
    const mVScreenPoint centre = Center();
    for (mVScreenPoint& p : m_corners)
    {
        const mVScreenPoint d = p - centre;
        p.SetPoint(TruncToInt(d.X() * c + centre.X() - d.Y() * s),
                   TruncToInt(d.X() * s + centre.Y() + d.Y() * c));
    }
}

void mVOrientRect::Scale(double factor)
{
    // The part of the result shared by all corners: with centre (10, 10) and factor 2 it is (-10,
    // -10), so corner (0, 0) moves there and (20, 20) to (30, 30).
    const mVScreenPoint fixed = Center() * (1.0 - factor);
    for (mVScreenPoint& p : m_corners)
        p = fixed + p * factor;
}

bool mVOrientRect::MapToRatio(const mVScreenPoint& p, double& u, double& v) const
{
    const mVScreenPoint& o = m_corners[1];
    const mVScreenPoint a = m_corners[2] - o;
    const mVScreenPoint b = m_corners[0] - o;
    const mVScreenPoint d = p - o;
    const double lenA = Length(a);
    const double lenB = Length(b);
    // A side without length would divide by zero, so IsContain is false for such a rectangle, even
    // at its corners.
    if (lenA == 0.0 || lenB == 0.0)
    {
        u = v = 0.0;
        return false;
    }
    // Projects d on each side as a share of that side: for an upright 10 by 20 rectangle and d =
    // (5, 5), u is 0.5 and v is 0.25.
    u = (a.X() / lenA * d.X() + a.Y() / lenA * d.Y()) / lenA;
    v = (b.X() / lenB * d.X() + b.Y() / lenB * d.Y()) / lenB;
    return u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0;
}

mVScreenPoint mVOrientRect::MapToScreenPoint(double u, double v) const
{
    const mVScreenPoint& o = m_corners[1];
    return o + (m_corners[2] - o) * u + (m_corners[0] - o) * v;
}

bool mVOrientRect::IsContain(const mVScreenPoint& p) const
{
    double u = 0.0;
    double v = 0.0;
    return MapToRatio(p, u, v);
}
