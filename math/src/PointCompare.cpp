/*
 * Orders points by x, then y, then z, treating differences within m_tol as ties.
 */
#include "math/mVPoint.h"

#include <cmath>

bool PointCompare::operator()(const mVPoint& a, const mVPoint& b) const
{
    for (int i = 0; i < 2; ++i)
        if (std::fabs(a[i] - b[i]) > m_tol)
            return a[i] < b[i] - m_tol;
    return a[2] < b[2] - m_tol;
}
