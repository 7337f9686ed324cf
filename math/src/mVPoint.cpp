/*
 * Gives a 3D point its distance measures, text form and stream form; Write emits the three
 * coordinates in the order Read takes them back, and Read returns true whatever the stream did.
 */
#include "math/mVPoint.h"

#include "math/mVStreamIO.h"

#include <cmath>
#include <sstream>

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
