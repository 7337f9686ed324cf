#pragma once
// Internal: the slab test shared by the axis-aligned and the oriented box.

#include "math/mVPoint.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mVDetail
{
// Whether the line p + t d misses the box lo <= x <= hi. An axis whose |d| is below
// parallelTol runs parallel to its slab and separates when p lies outside it.
inline bool LineMissesBox(const mVPoint& p, const mVVector& d, const mVPoint& lo, const mVPoint& hi,
                          double parallelTol)
{
    double tmin = -1e10;
    double tmax = 1e10;
    for (int k = 0; k < 3; ++k)
    {
        if (std::fabs(d[k]) < parallelTol)
        {
            if (p[k] < lo[k] || p[k] > hi[k])
                return true;
            continue;
        }
        double t1 = (lo[k] - p[k]) / d[k];
        double t2 = (hi[k] - p[k]) / d[k];
        if (t1 > t2)
            std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax)
            return true;
    }
    return false;
}
} // namespace mVDetail
