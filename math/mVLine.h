#pragma once
// Infinite lines and segments.

#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <memory>
#include <vector>

// A point P and a unit direction D (normalised by every constructor and Set that takes one).
class MV_MATH_EXPORT mVLine
{
public:
    mVLine() = default;
    mVLine(const mVPoint& p, const mVVector& d) { Set(p, d); }
    mVLine(const mVPoint& p1, const mVPoint& p2) { Set(p1, p2 - p1); }
    mVLine(const mVLine&) = default;
    mVLine& operator=(const mVLine&) = default;
    virtual ~mVLine() = default;

    void Set(const mVPoint& p, const mVVector& d);
    const mVPoint& Point() const { return m_p; }
    const mVVector& Direction() const { return m_d; }
    mVLine& get() { return *this; }

    double DistanceToPoint(const mVPoint& q) const;
    // Foot of q; its parameter along D is written through t when given.
    mVPoint ProjectPoint(const mVPoint& q, double* t = nullptr) const;
    // Treats v as a position and projects it; the foot is returned as a vector.
    mVVector ProjectVector(const mVVector& v, double* t = nullptr) const;
    // The point of this line nearest to other; false (out untouched) when parallel.
    bool Intersect(const mVLine& other, mVPoint& out) const;
    // Fitted line through the centroid; null for fewer than 2 points.
    static std::unique_ptr<mVLine> LeastSquareFit(const std::vector<mVPoint>& points);

private:
    mVPoint m_p;
    mVVector m_d;
};

class MV_MATH_EXPORT mVLineSegment
{
public:
    mVLineSegment() = default;
    mVLineSegment(const mVPoint& start, const mVPoint& end) : m_start(start), m_end(end) {}

    const mVPoint& GetStartPoint() const { return m_start; }
    const mVPoint& GetEndPoint() const { return m_end; }
    void SetStartPoint(const mVPoint& p) { m_start = p; }
    void SetEndPoint(const mVPoint& p) { m_end = p; }

    double GetLength() const { return m_start.DistanceToPoint(m_end); }
    mVVector Direction() const;
    double DistanceToPoint(const mVPoint& q) const;
    // Nearest point of the segment; the unclamped fraction along it is written through t.
    mVPoint ProjectPoint(const mVPoint& q, double* t = nullptr) const;
    // On the segment, the end point excluded.
    bool IsContain(const mVPoint& q) const;
    // Crossing point (closest approach for skew segments); false when they do not meet.
    bool Intersect(const mVLineSegment& other, mVPoint& out) const;
    // Whether the segments cross or touch, by side tests.
    bool IsIntersectWithLineSeg(const mVLineSegment& other) const;

private:
    mVPoint m_start;
    mVPoint m_end;
};
