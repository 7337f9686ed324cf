#pragma once
// The 4x4 placements of attachments and brackets: a matrix of any other shape (an unplaced
// instance, a bad caller argument) places as the identity, so no product reads outside it.
// Readers refuse a stored placement that is not a finite 4x4 matrix.

#include "math/mVMatrix.h"

#include <cmath>

namespace mVPlacement
{
inline bool Is4x4(const mVMatrix& m)
{
    return m.GetRow() == 4 && m.GetCol() == 4;
}

inline bool IsFinite4x4(const mVMatrix& m)
{
    if (!Is4x4(m))
        return false;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(m[i][j]))
                return false;
    return true;
}

inline mVMatrix Identity4()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

inline mVMatrix AsPlacement(const mVMatrix& m)
{
    return Is4x4(m) ? m : Identity4();
}
} // namespace mVPlacement
