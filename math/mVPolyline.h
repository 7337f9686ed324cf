#pragma once
// An ordered chain of points with the chain operations of the system.

#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <utility>
#include <vector>

// Closed when it has more than one point and its last point lies within 1e-7 of its first;
// the closing point is stored as a duplicate of the first.
class MV_MATH_EXPORT mVPolyline
{
public:
    mVPolyline() = default;
    explicit mVPolyline(const std::vector<mVPoint>& points) : m_points(points) {}

    const std::vector<mVPoint>& GetPoint() const { return m_points; }
    void SetPoint(const std::vector<mVPoint>& points) { m_points = points; }
    void AddPoint(const mVPoint& p) { m_points.push_back(p); }
    bool IsEmpty() const { return m_points.empty(); }
    bool IsClosed() const;
    // Appends a copy of the first point unless closed or empty.
    void MakeClosed();
    // Removes the closing duplicate of a closed polyline.
    void MakeOpen();
    // The mean of the points; the origin for an empty polyline.
    mVPoint GetBaryCenter() const;

    // Appends to order the point indices arranged as one chain: it starts with the closest
    // pair and grows at whichever end has the nearer unvisited point. False (nothing
    // appended) for fewer than two points or points 1e10 or more apart.
    bool Sort(std::vector<int>& order) const;
    // Reorders the points into that chain; unchanged when the chain cannot be built.
    void Sort();
    // Appends (index, score) of the sharp corners in increasing index; the score is the cosine
    // of the sharpest angle within six neighbours each side (-1 straight, near 1 a spike).
    void DetectFeaturePoints(std::vector<std::pair<int, double>>& result) const;
    // Gaussian smoothing along the chain with half window a, in place; the ends stay. Nothing
    // happens for a below 1 or fewer than 2a points.
    void Smooth(int a);

private:
    // The unvisited point nearest to point index; -1 when none is nearer than 1e10.
    int FindNearestPoint(int index, const std::vector<bool>& visited) const;
    // The closest pair i < j and its distance; 1e10 with i and j untouched for no pair.
    double FindNearestTwoPoints(int& i, int& j) const;

    std::vector<mVPoint> m_points;
};
