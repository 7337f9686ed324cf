#pragma once
// Component-wise expectations for points and vectors, shared by the geometry tests.

#include "math/mVPoint.h"

#include <gtest/gtest.h>

template <typename T> void ExpectXyz(const T& v, double x, double y, double z, double tol)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

inline void ExpectVec(const mVVector& v, double x, double y, double z, double tol = 1e-12)
{
    ExpectXyz(v, x, y, z, tol);
}

inline void ExpectPnt(const mVPoint& p, double x, double y, double z, double tol = 1e-12)
{
    ExpectXyz(p, x, y, z, tol);
}

inline void ExpectPoint(const mVPoint& p, double x, double y, double z, double tol = 1e-9)
{
    ExpectXyz(p, x, y, z, tol);
}

inline void ExpectPoint(const mVPoint& p, const mVPoint& q, double tol = 1e-9)
{
    ExpectXyz(p, q[0], q[1], q[2], tol);
}

inline void ExpectVector(const mVVector& v, const mVVector& w, double tol)
{
    ExpectXyz(v, w[0], w[1], w[2], tol);
}

// v equals +w or -w (eigenvectors and fitted directions carry no sign).
inline void ExpectParallel(const mVVector& v, const mVVector& w, double tol)
{
    const double sign = v.Dot(w) < 0.0 ? -1.0 : 1.0;
    ExpectXyz(v, sign * w[0], sign * w[1], sign * w[2], tol);
}
