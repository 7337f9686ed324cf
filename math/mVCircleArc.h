#pragma once
// A circular arc in space. Lengths in millimetres; the sweep and the evaluation angle are in
// DEGREES (unlike the other value types), ProjectPoint reports radians.

#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <memory>
#include <vector>

// Centre, radius, the direction X of angle 0, the direction Y of angle 90 and the sweep; the arc
// runs from 0 to the sweep, counter-clockwise about X x Y.
class MV_MATH_EXPORT mVCircleArc
{
public:
    // Centre and directions zero, radius and sweep 0.
    mVCircleArc() = default;
    // Normalises x and y separately; y is not made perpendicular to x.
    mVCircleArc(const mVPoint& center, double radius, const mVVector& x, const mVVector& y,
                double angle);

    const mVPoint& Center() const { return m_center; }
    const mVVector& DirX() const { return m_x; }
    const mVVector& DirY() const { return m_y; }
    double Radius() const { return m_radius; }
    // Sweep in degrees, and in radians.
    double Angle() const { return m_angle; }
    double RadAngle() const;
    void SetAngle(double degrees) { m_angle = degrees; }
    double Length() const;
    // Normalised X x Y.
    mVVector Normal() const;

    // The point at angle degrees (any angle, not limited to the sweep).
    mVPoint Evaluate(double angle) const;
    // The point and the unit tangent (counter-clockwise) at angle degrees.
    void Evaluate(double angle, mVPoint& point, mVVector& tangent) const;
    // The point of the full circle in the direction of q, which lies in the arc's plane (the
    // angle is taken between X and q - centre as they are); the angle in RADIANS (0 to 2 pi)
    // is written through angle when given.
    mVPoint ProjectPoint(const mVPoint& q, double* angle = nullptr) const;
    // Appends n points (n below 2 counts as 2) evenly from angle 0 to the sweep, both ends.
    void Sample(int n, std::vector<mVPoint>& points) const;

    // The full circle through three points, bisectors taken in planes parallel to xy, starting
    // at p1; null when two points coincide in xy or the three lie on one line.
    static std::unique_ptr<mVCircleArc> TryCreate(const mVPoint& p1, const mVPoint& p2,
                                                  const mVPoint& p3);

private:
    double m_radius = 0.0;
    mVPoint m_center;
    mVVector m_x;
    mVVector m_y;
    double m_angle = 0.0;
};
