#pragma once
// 4 x 4 homogeneous matrices the tests place teeth, shapes and meshes with.

#include "math/mVMatrix.h"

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
} // namespace test_common
