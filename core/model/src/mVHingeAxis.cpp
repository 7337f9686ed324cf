/*
 * Keeps a hinge axis as two condyle points and stores them after the entity data. Changing the
 * points does not refresh the box; CalculateBox does that.
 */
#include "core/model/mVHingeAxis.h"

#include "math/mVMatrix.h"

#include <algorithm>
#include <istream>
#include <ostream>

void mVHingeAxis::CalculateBox()
{
    mVPoint low, high;
    for (int i = 0; i < 3; ++i)
    {
        // The points come in no fixed order, so each coordinate is sorted alone: (3,0,1) and
        // (1,2,1) give (1,0,1) and (3,2,1).
        low[i] = std::min(m_points[0][i], m_points[1][i]);
        high[i] = std::max(m_points[0][i], m_points[1][i]);
    }
    SetBox(low, high);
}

void mVHingeAxis::Write(std::ostream& out, int32_t version) const
{
    mVEntity::Write(out, version);
    m_points[0].Write(out);
    m_points[1].Write(out);
}

bool mVHingeAxis::Read(std::istream& in, int32_t version, mVModel* model)
{
    mVEntity::Read(in, version, model);
    mVPoint points[2];
    points[0].Read(in);
    points[1].Read(in);
    // One test covers both points, which replace the old ones only together.
    if (!in)
        return false;
    SetCondylePoint(points);
    return true;
}

void mVHingeAxis::GetCondylePoint(mVPoint points[2]) const
{
    points[0] = m_points[0];
    points[1] = m_points[1];
}

void mVHingeAxis::SetCondylePoint(const mVPoint points[2])
{
    m_points[0] = points[0];
    m_points[1] = points[1];
}

bool mVHingeAxis::IsValid() const
{
    // Coinciding points define no direction.
    return !mVTolerance::IsZero(m_points[0].DistanceToPoint(m_points[1]));
}

void mVHingeAxis::Transform(const mVMatrix& m)
{
    m_points[0] = m * m_points[0];
    m_points[1] = m * m_points[1];
}
