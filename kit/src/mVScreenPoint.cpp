/*
 * Scales a point with integer coordinates and measures how far it lies from another one.
 */
#include "kit/mVScreenPoint.h"

#include "TruncToInt.h"

#include <cmath>
#include <cstdlib>

mVScreenPoint mVScreenPoint::operator*(double s) const
{
    return {TruncToInt(m_x * s), TruncToInt(m_y * s)};
}

double mVScreenPoint::Distance(const mVScreenPoint& p) const
{
    // Differences in doubles: far-apart points would overflow a 32-bit sum of squares.
    const double dx = static_cast<double>(p.m_x) - m_x;
    const double dy = static_cast<double>(p.m_y) - m_y;
    return std::sqrt(dx * dx + dy * dy);
}

// Adds the horizontal and vertical offsets, so the reach is a diamond: offsets 4 and 5 hit, 5 and
// 5 miss.
bool mVScreenPoint::HitTest(const mVScreenPoint& p) const
{
    return std::llabs(static_cast<long long>(p.m_x) - m_x) +
               std::llabs(static_cast<long long>(p.m_y) - m_y) <
           10;
}
