#pragma once
// Axis-aligned and oriented bounding boxes.

#include "math/mVFrame.h"
#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <cmath>
#include <iosfwd>
#include <memory>
#include <vector>

class mVLine;
class mVMatrix;

// Minimum and maximum corner, (0, 0, 0) by default; Set does not order them.
// Binary form: 48 bytes, min then max.
class MV_MATH_EXPORT mVBox
{
public:
    mVBox() = default;
    mVBox(const mVPoint& min, const mVPoint& max) : m_min(min), m_max(max) {}

    void Clear() { m_min = m_max = mVPoint(); }
    void Set(const mVPoint& min, const mVPoint& max)
    {
        m_min = min;
        m_max = max;
    }
    const mVPoint& GetMinPnt() const { return m_min; }
    const mVPoint& GetMaxPnt() const { return m_max; }

    // Starts from the inverted box (1e10 / -1e10), so an empty list leaves it inverted.
    void CalculateFromPoints(const std::vector<mVPoint>& points);
    mVPoint Center() const { return m_min + (m_max - m_min) / 2.0; }
    double Diagonal() const { return m_min.DistanceToPoint(m_max); }
    // The SQUARED distance from p to the box (0 inside).
    double DistanceToPoint(const mVPoint& p) const;
    void Get8Corners(mVPoint corners[8]) const;
    // Axis (0, 1, 2) of the longest extent, written through length when given.
    int GetLongestDirection(double* length = nullptr) const;
    // Touching boxes are not disjoint.
    bool IsDisjoint(const mVBox& other) const;
    bool IsDisjoint(const mVLine& line) const;
    bool IsPointWithinBBox(const mVPoint& p) const;
    bool IsValid() const { return !mVTolerance::IsZero(Diagonal()); }
    // Cuts at value on axis (0, 1, 2); false when value is not strictly inside or the axis
    // does not exist.
    bool Split(double value, int axis, mVBox& low, mVBox& high) const;
    // A box with a zero diagonal counts as empty.
    void Unite(const mVBox& other);

    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

private:
    mVPoint m_min;
    mVPoint m_max;
};

// A frame (origin at the centre, unit axes) and half sizes along its axes.
class MV_MATH_EXPORT mVOrientBox
{
public:
    mVOrientBox() = default;
    mVOrientBox(const mVFrame& frame, const double halfSizes[3]);
    // other's frame transformed by m, its half sizes copied.
    mVOrientBox(const mVOrientBox& other, const mVMatrix& m);

    const mVFrame& GetFrame() const { return m_frame; }
    const double* HalfSizes() const { return m_h; }
    const mVPoint& Centre() const { return m_frame.GetOrigin(); }
    // Box of the points around their principal axes; null when the PCA fails.
    static std::unique_ptr<mVOrientBox> Create(const std::vector<mVPoint>& points);
    void Get8Corners(mVPoint corners[8]) const;
    // k = 1 largest, 2 middle, 3 smallest half size; any other k the zero vector.
    mVVector GetSplitDirection(int k) const;
    // Separating-axis test over the fifteen axes.
    bool IsDisjoint(const mVOrientBox& other) const;
    bool IsDisjoint(const mVLine& line) const;
    void Transform(const mVMatrix& m) { m_frame.Transform(m); }

private:
    mVFrame m_frame;
    double m_h[3] = {0.0, 0.0, 0.0};
};
