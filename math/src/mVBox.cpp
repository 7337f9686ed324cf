/*
 * Keeps an axis-aligned box as its low and high corners and answers distance, overlap, containment
 * and splitting axis by axis. A box gathered from no points stays inverted, low above high, and
 * Unite asks IsValid about both boxes before it merges them. The line test hands over to the slab
 * test shared with the oriented box.
 */
#include "math/mVBox.h"

#include "SlabTest.h"
#include "math/mVLine.h"

#include <algorithm>

void mVBox::CalculateFromPoints(const std::vector<mVPoint>& points)
{
    // Starting inverted lets the first point replace both corners; coordinates are expected within
    // plus or minus 1e10.
    m_min.Set(1e10, 1e10, 1e10);
    m_max.Set(-1e10, -1e10, -1e10);
    for (const mVPoint& p : points)
        for (int k = 0; k < 3; ++k)
        {
            m_min[k] = std::min(m_min[k], p[k]);
            m_max[k] = std::max(m_max[k], p[k]);
        }
}

double mVBox::DistanceToPoint(const mVPoint& p) const
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        if (p[k] < m_min[k])
            sum += (m_min[k] - p[k]) * (m_min[k] - p[k]);
        else if (p[k] > m_max[k])
            sum += (p[k] - m_max[k]) * (p[k] - m_max[k]);
    }
    // No root is taken, so this is the squared distance, 0 inside the box: a point 3 beyond it in
    // x and 4 in y gives 25.
    return sum;
}

void mVBox::Get8Corners(mVPoint corners[8]) const
{
    const mVPoint& a = m_min;
    const mVPoint& b = m_max;
    // Corners 0 to 3 walk round the low-y face, but 4 to 7 do not walk round the high-y one: above
    // corner 2 lies 7, and above 3 lies 6.
    corners[0].Set(a[0], a[1], a[2]);
    corners[1].Set(a[0], a[1], b[2]);
    corners[2].Set(b[0], a[1], b[2]);
    corners[3].Set(b[0], a[1], a[2]);
    corners[4].Set(a[0], b[1], a[2]);
    corners[5].Set(a[0], b[1], b[2]);
    corners[6].Set(b[0], b[1], a[2]);
    corners[7].Set(b[0], b[1], b[2]);
}

int mVBox::GetLongestDirection(double* length) const
{
    const mVVector e = m_max - m_min;
    // Ties go to the later axis: extents 2, 2, 1 pick axis 1, and three equal extents pick axis 2.
    int axis;
    if (e[0] > e[1])
        axis = e[0] > e[2] ? 0 : 2;
    else
        axis = e[1] > e[2] ? 1 : 2;
    if (length)
        *length = e[axis];
    return axis;
}

bool mVBox::IsDisjoint(const mVBox& other) const
{
    for (int k = 0; k < 3; ++k)
        if (m_min[k] > other.m_max[k] || m_max[k] < other.m_min[k])
            return true;
    return false;
}

bool mVBox::IsDisjoint(const mVLine& line) const
{
    return mVDetail::LineMissesBox(line.Point(), line.Direction(), m_min, m_max, mVTolerance::Zero);
}

bool mVBox::IsPointWithinBBox(const mVPoint& p) const
{
    for (int k = 0; k < 3; ++k)
        if (p[k] < m_min[k] || p[k] > m_max[k])
            return false;
    return true;
}

bool mVBox::Split(double value, int axis, mVBox& low, mVBox& high) const
{
    // An axis outside 0..2 would index past the corners.
    if (axis < 0 || axis > 2 || value <= m_min[axis] || value >= m_max[axis])
        return false;
    // high is copied after low has been cut, so low must not be this box itself.
    low = *this;
    low.m_max[axis] = value;
    high = *this;
    high.m_min[axis] = value;
    return true;
}

void mVBox::Unite(const mVBox& other)
{
    const bool thisEmpty = !IsValid();
    const bool otherEmpty = !other.IsValid();
    if (thisEmpty || otherEmpty)
    {
        if (!otherEmpty)
            *this = other;
        return;
    }
    for (int k = 0; k < 3; ++k)
    {
        m_min[k] = std::min(m_min[k], other.m_min[k]);
        m_max[k] = std::max(m_max[k], other.m_max[k]);
    }
}

bool mVBox::Read(std::istream& in)
{
    m_min.Read(in);
    m_max.Read(in);
    return true;
}

void mVBox::Write(std::ostream& out) const
{
    m_min.Write(out);
    m_max.Write(out);
}
