#pragma once
// The plane a x + b y + c z + d = 0 with (a, b, c) the unit normal.

#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <iosfwd>
#include <memory>
#include <vector>

class mVLine;
class mVLineSegment;
class mVMatrix;

// Binary form: 32 bytes, a b c d.
class MV_MATH_EXPORT mVPlane
{
public:
    // All four coefficients zero.
    mVPlane() = default;
    // Normal (p2 - p1) x (p3 - p2), normalised.
    mVPlane(const mVPoint& p1, const mVPoint& p2, const mVPoint& p3);
    mVPlane(const mVPoint& p, const mVVector& normal) { Set(p, normal); }

    void Set(const mVPoint& p, const mVVector& normal);
    // Copies a, b, c, d unchanged.
    void Set(const double coefficients[4]);
    mVVector Normal() const { return {m_c[0], m_c[1], m_c[2]}; }
    double GetCoefD() const { return m_c[3]; }
    double Get(int i) const { return m_c[i]; }
    mVPlane& get() { return *this; }

    void Flip();
    // Moves the plane by s along its normal.
    void Offset(double s) { m_c[3] -= s; }
    void MovePlanePassPoint(const mVPoint& p);
    double DistanceToPoint(const mVPoint& p, bool isSigned) const;
    mVPoint ProjectPoint(const mVPoint& p) const;
    mVVector ProjectVector(const mVVector& v) const;
    mVPoint GetArbitraryPoint() const;
    // The line common to both planes; false when parallel.
    bool Intersect(const mVPlane& other, mVLine& out) const;
    bool Intersect(const mVLine& line, mVPoint& out) const;
    // False unless the crossing lies on the segment (its end point excluded).
    bool Intersect(const mVLineSegment& segment, mVPoint& out) const;
    void Transform(const mVMatrix& m);
    // Plane through the centroid with the least-variance normal; null when no fit.
    static std::unique_ptr<mVPlane> LeastSquareFit(const std::vector<mVPoint>& points);

    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

private:
    double m_c[4] = {0.0, 0.0, 0.0, 0.0};
};
