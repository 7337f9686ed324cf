#pragma once
// The 4x4 placements of attachments and brackets: a matrix of any other shape (an unplaced
// instance, a bad caller argument) places as the identity, so no product reads outside it.

#include "math/mVMatrix.h"

namespace mVPlacement
{
inline bool Is4x4(const mVMatrix& m)
{
    return m.GetRow() == 4 && m.GetCol() == 4;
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
