#pragma once
// Point and vector checks shared by the tooth, feature and container tests.

#include "ModelTestUtil.h"
#include "core/mesh/mVMesh.h"
#include "math/mVPoint.h"

#include <cmath>
#include <vector>

namespace case_test
{
inline void ExpectNear(const mVVector& a, const mVVector& b, double tol)
{
    EXPECT_NEAR(a[0], b[0], tol);
    EXPECT_NEAR(a[1], b[1], tol);
    EXPECT_NEAR(a[2], b[2], tol);
}

inline void ExpectNear(const mVPoint& a, const mVPoint& b, double tol)
{
    EXPECT_NEAR(a[0], b[0], tol);
    EXPECT_NEAR(a[1], b[1], tol);
    EXPECT_NEAR(a[2], b[2], tol);
}
} // namespace case_test
