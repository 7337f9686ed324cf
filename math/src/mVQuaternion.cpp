/*
 * Converts rotations between quaternion, matrix and Euler angle form, and interpolates between two
 * quaternions. The scalar part is m_w and the vector part m_v, and the conversions out of a
 * quaternion assume unit length. Matrix and angle conversions follow one convention, so a value
 * can go out and come back.
 */
#include "math/mVFrame.h"

#include <algorithm>
#include <cmath>

mVQuaternion::mVQuaternion(const mVMatrix& r)
{
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // The trace formula loses w near a half turn; there the largest diagonal element
    // leads instead (same rotation, w kept non-negative as the trace formula gives it).
    if (1.0 + trace > 0.1)
    {
        // For a rotation matrix 1 + trace equals 4 * w * w, so this branch keeps the divisor 4 * w
        // well away from zero.
        m_w = std::sqrt(1.0 + trace) / 2.0;
        m_v = mVVector(r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]) / (4.0 * m_w);
        return;
    }
    if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2])
    {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r[0][0] - r[1][1] - r[2][2]));
        m_w = (r[2][1] - r[1][2]) / s;
        m_v.Set(s / 4.0, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s);
    }
    else if (r[1][1] >= r[2][2])
    {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r[1][1] - r[0][0] - r[2][2]));
        m_w = (r[0][2] - r[2][0]) / s;
        m_v.Set((r[0][1] + r[1][0]) / s, s / 4.0, (r[1][2] + r[2][1]) / s);
    }
    else
    {
        // Here s is four times the z component. A half turn about z has the diagonal -1, -1, 1, so
        // s = 2 * sqrt(4) = 4, giving w = 0 and z = 1.
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + r[2][2] - r[0][0] - r[1][1]));
        m_w = (r[1][0] - r[0][1]) / s;
        m_v.Set((r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, s / 4.0);
    }
    if (m_w < 0.0)
    {
        m_w = -m_w;
        m_v.Flip();
    }
}

// Turns by c about x, then b about y, then a about z; ToEulerAngle returns the angles in the same
// order a, b, c.
mVQuaternion::mVQuaternion(double a, double b, double c)
{
    const double ca = std::cos(a / 2), sa = std::sin(a / 2);
    const double cb = std::cos(b / 2), sb = std::sin(b / 2);
    const double cc = std::cos(c / 2), sc = std::sin(c / 2);
    m_w = ca * cb * cc + sa * sb * sc;
    m_v.Set(ca * cb * sc - sa * sb * cc, ca * sb * cc + sa * cb * sc, sa * cb * cc - ca * sb * sc);
}

void mVQuaternion::Inverse()
{
    m_v.Flip();
    *this = *this / Length();
}

double mVQuaternion::Length() const
{
    return std::sqrt(*this % *this);
}

// Returns only the n quaternions strictly between the ends: n = 3 gives t = 0.25, 0.5 and 0.75.
std::vector<mVQuaternion> mVQuaternion::SlerpWith(const mVQuaternion& q, int n) const
{
    std::vector<mVQuaternion> out;
    if (n <= 0)
        return out;
    out.reserve(static_cast<size_t>(n));
    const double h = 1.0 / (n + 1);
    const double c = *this % q;
    // Close to 1 or -1 the sine of theta nears zero and the division would blow up, so a linear
    // blend takes over.
    if (std::fabs(c) < 0.99)
    {
        const double theta = std::acos(c);
        const double inv = 1.0 / std::sin(theta);
        for (int e = 1; e <= n; ++e)
        {
            const double t = e * h;
            out.push_back((*this * std::sin((1 - t) * theta) + q * std::sin(t * theta)) * inv);
        }
    }
    else
    {
        for (int e = 1; e <= n; ++e)
        {
            const double t = e * h;
            out.push_back(*this * (1 - t) + q * t);
        }
    }
    return out;
}

void mVQuaternion::ToEulerAngle(double out[3]) const
{
    const double w = m_w, x = m_v[0], y = m_v[1], z = m_v[2];
    out[0] = std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
    // Rounding can push the argument just past +-1 at gimbal lock.
    out[1] = std::asin(std::clamp(2 * (w * y - x * z), -1.0, 1.0));
    out[2] = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
}

mVMatrix mVQuaternion::ToMatrix() const
{
    const double w = m_w, x = m_v[0], y = m_v[1], z = m_v[2];
    mVMatrix m(4, 4);
    m.SetIdentity();
    const double r[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y},
        {2 * x * y + 2 * w * z, 1 - 2 * (x * x + z * z), 2 * y * z - 2 * w * x},
        {2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
    return m;
}
