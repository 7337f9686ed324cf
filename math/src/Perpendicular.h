#pragma once
// Internal: a unit axis perpendicular to a direction, for half turns between opposite
// directions, where the cross product names no axis.

#include "math/mVPoint.h"

#include <cmath>

namespace mVDetail
{
// The world axis least aligned with dir (x first on ties), made perpendicular to it.
inline mVVector PerpendicularAxis(const mVVector& dir)
{
    mVVector f = dir;
    f.Normalize();
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(f[i]) < std::fabs(f[best]))
            best = i;
    mVVector e;
    e[best] = 1.0;
    mVVector axis = e - f * f.Dot(e);
    axis.Normalize();
    return axis;
}
} // namespace mVDetail
