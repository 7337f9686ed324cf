#include "math/mVPoint.h"

#include "math/mVStreamIO.h"

#include <cmath>
#include <sstream>

mVPoint& mVPoint::operator+=(const mVPoint& p)
{
    for (int i = 0; i < 3; ++i)
        m_d[i] += p.m_d[i];
    return *this;
}

mVPoint& mVPoint::operator-=(const mVPoint& p)
{
    for (int i = 0; i < 3; ++i)
        m_d[i] -= p.m_d[i];
    return *this;
}

mVPoint& mVPoint::operator*=(double s)
{
    for (double& c : m_d)
        c *= s;
    return *this;
}

mVPoint& mVPoint::operator/=(double s)
{
    for (double& c : m_d)
        c /= s;
    return *this;
}

double mVPoint::DistanceToPoint(const mVPoint& p) const
{
    return std::sqrt(SquareDistanceToPoint(p));
}

double mVPoint::SquareDistanceToPoint(const mVPoint& p) const
{
    return (*this - p).Length2();
}

std::string mVPoint::Print() const
{
    std::ostringstream text;
    text << m_d[0] << "," << m_d[1] << "," << m_d[2] << "\n";
    return text.str();
}

bool mVPoint::Read(std::istream& in)
{
    for (double& c : m_d)
        mVStreamIO::Read(in, c);
    return true;
}

void mVPoint::Write(std::ostream& out) const
{
    for (double c : m_d)
        mVStreamIO::Write(out, c);
}
