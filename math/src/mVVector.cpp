/*
 * Arithmetic, angles and streaming for a vector of three doubles. Comparisons work within
 * tolerances, and the angle methods use operator* as the cross product.
 */
#include "math/mVPoint.h"
#include "math/mVStreamIO.h"

#include <cmath>

bool mVVector::operator==(const mVVector& w) const
{
    // The negated less-than makes a NaN component compare unequal.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(m_d[i] - w.m_d[i]) < EqualTolerance))
            return false;
    return true;
}

mVVector& mVVector::operator+=(const mVVector& w)
{
    for (int i = 0; i < 3; ++i)
        m_d[i] += w.m_d[i];
    return *this;
}

mVVector& mVVector::operator-=(const mVVector& w)
{
    for (int i = 0; i < 3; ++i)
        m_d[i] -= w.m_d[i];
    return *this;
}

mVVector& mVVector::operator*=(double s)
{
    for (double& c : m_d)
        c *= s;
    return *this;
}

mVVector& mVVector::operator/=(double s)
{
    return *this *= 1.0 / s;
}

double mVVector::Magnitude() const
{
    return std::sqrt(Length2());
}

void mVVector::Normalize()
{
    // A zero vector becomes the X axis, which avoids dividing by zero and still leaves a unit
    // vector.
    if (IsZero())
    {
        Set(1.0, 0.0, 0.0);
        return;
    }
    const double length = Magnitude();
    for (double& c : m_d)
        c /= length;
}

bool mVVector::IsZero() const
{
    return mVTolerance::IsZero(m_d[0]) && mVTolerance::IsZero(m_d[1]) &&
           mVTolerance::IsZero(m_d[2]);
}

bool mVVector::IsParallelTo(const mVVector& w) const
{
    mVVector a = *this;
    mVVector b = w;
    a.Normalize();
    b.Normalize();
    // The absolute value accepts opposite directions as parallel too.
    return mVTolerance::IsZero(std::fabs(a.Dot(b)) - 1.0);
}

double mVVector::AngleWith(const mVVector& w) const
{
    // atan2 gives 0 to pi, needs no unit vectors and stays accurate near both ends, where acos
    // loses digits.
    return std::atan2((*this * w).Magnitude(), Dot(w));
}

double mVVector::AngleWith(const mVVector& w, const mVVector& n) const
{
    const double angle = AngleWith(w);
    // The side of n decides the turn: from X to Y is pi/2 about Z but 3 pi/2 about -Z.
    return (*this * w).Dot(n) < 0.0 ? mVTwoPi - angle : angle;
}

void mVVector::Flip()
{
    for (double& c : m_d)
        c = -c;
}

bool mVVector::Read(std::istream& in)
{
    for (double& c : m_d)
        mVStreamIO::Read(in, c);
    return true;
}

void mVVector::Write(std::ostream& out) const
{
    for (double c : m_d)
        mVStreamIO::Write(out, c);
}
