#pragma once
// Small point arithmetic of the virtual gum (points have no point + point).

#include "math/mVPoint.h"

#include <cmath>

namespace gum_detail
{
inline mVPoint Sum(const mVPoint& a, const mVPoint& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
// a (1 - t) + b t, component by component.
inline mVPoint Lerp(const mVPoint& a, const mVPoint& b, double t)
{
    return {a[0] * (1.0 - t) + b[0] * t, a[1] * (1.0 - t) + b[1] * t, a[2] * (1.0 - t) + b[2] * t};
}
// Inline forms of the distance measures, for the loops over every vertex and edge.
inline double Distance2(const mVPoint& a, const mVPoint& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}
inline double Dot(const mVPoint& p, const mVVector& v)
{
    return p[0] * v[0] + p[1] * v[1] + p[2] * v[2];
}
inline mVPoint Mid(const mVPoint& a, const mVPoint& b)
{
    return Sum(a, b) * 0.5;
}
inline mVVector Unit(mVVector v)
{
    v.Normalize();
    return v;
}
} // namespace gum_detail
