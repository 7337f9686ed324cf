/*
 * Exports a rotation and translation in 4x4 form, either as an array with the rotation alone or as
 * a matrix with the translation in its last column.
 */
#include "math/mVFrame.h"

mVXForm::mVXForm() : m_rotation(3, 3)
{
    m_rotation.SetIdentity();
}

void mVXForm::GetRotation(double out[16]) const
{
    // Column-major: row 0, column 1 lands in out[4].
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = (r < 3 && c < 3) ? m_rotation[r][c] : (r == 3 && c == 3 ? 1.0 : 0.0);
}

mVMatrix mVXForm::ToMatrix() const
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            m[r][c] = m_rotation[r][c];
        m[r][3] = m_translation[r];
    }
    return m;
}
