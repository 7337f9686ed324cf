/*
 * Measures, tests and moves an axis-aligned rectangle held as its top-left and bottom-right
 * corners, which nothing here puts in order.
 */
#include "kit/mVRect.h"

#include <cmath>

mVScreenPoint mVRect::Center() const
{
    // Sums in 64 bits so that far corners do not overflow; C++ division truncates to zero.
    const long long x = (static_cast<long long>(m_topLeft.X()) + m_bottomRight.X()) / 2;
    const long long y = (static_cast<long long>(m_topLeft.Y()) + m_bottomRight.Y()) / 2;
    return {static_cast<int>(x), static_cast<int>(y)};
}

double mVRect::Diagonal() const
{
    return m_topLeft.Distance(m_bottomRight);
}

bool mVRect::IsContain(const mVScreenPoint& p) const
{
    return m_topLeft.X() <= p.X() && p.X() <= m_bottomRight.X() && m_topLeft.Y() <= p.Y() &&
           p.Y() <= m_bottomRight.Y();
}

// Positive values move both corners inwards: (0, 0)-(10, 10) with dx = 2 and dy = 3 becomes (2,
// 3)-(8, 7). Negative values enlarge it.
void mVRect::Inflate(int dx, int dy)
{
    m_topLeft.Offset(dx, dy);
    m_bottomRight.Offset(-dx, -dy);
}

void mVRect::Translate(int dx, int dy)
{
    m_topLeft.Offset(dx, dy);
    m_bottomRight.Offset(dx, dy);
}
