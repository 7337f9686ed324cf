#pragma once
// 4 x 4 homogeneous matrices the tests place teeth, shapes and meshes with.

#include "math/mVMatrix.h"
#include "math/mVPoint.h"

namespace test_common
{
inline mVMatrix Identity()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

inline mVMatrix Translation(double x, double y, double z)
{
    mVMatrix m = Identity();
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

// A turn of 0.7 rad about a skew axis, then the shift: no axis, plane or vertex of a shape
// placed with it lines up with the grid of an unmoved one.
inline mVMatrix SkewRigidMotion(const mVVector& shift)
{
    const mVMatrix turn = mVMatrix::s_GetRotationMatrix(mVVector(0.3, -0.5, 0.8), 0.7);
    mVMatrix m = Identity();
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            m[r][c] = turn[r][c];
        m[r][3] = shift[r];
    }
    return m;
}
} // namespace test_common
