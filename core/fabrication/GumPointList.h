#pragma once
// Point-list helpers of the virtual gum: chord-length parameters, resampling, nearest and
// facing points, covering arcs and joint lines. Output vectors are appended to unless said.

#include "core/mVCoreExport.h"
#include "math/mVPoint.h"

#include <vector>

// params replaced by the normalised chord-length parameters: 0 first, exactly 1 last (a
// single point gives 1). A polyline of zero length gives 0 for every inner point.
MV_CORE_EXPORT void ChordLengthParams(const std::vector<mVPoint>& points,
                                      std::vector<double>& params);
// The first point, the points at the inner params (in [0, 1)) along the polyline, the last.
// Nothing for an empty polyline.
MV_CORE_EXPORT void ResamplePolylineAt(const std::vector<mVPoint>& points,
                                       const std::vector<double>& params,
                                       std::vector<mVPoint>& out);
// a (1 - t) + b t for every t.
MV_CORE_EXPORT void InterpolateSegmentAt(const mVPoint& a, const mVPoint& b,
                                         const std::vector<double>& params,
                                         std::vector<mVPoint>& out);
// Index of the nearest point (first of equals); -1 for an empty list.
MV_CORE_EXPORT int FindNearestPointIndex(const mVPoint& point, const std::vector<mVPoint>& points);
// Index of the point lying most nearly in the direction from start towards target, skipping
// index skip (-1 skips nothing); -1 when none.
MV_CORE_EXPORT int FindOppositePointIndex(const mVPoint& start, const mVPoint& target,
                                          const std::vector<mVPoint>& points, int skip);
// Ends of the shorter ring arc across the largest gap between the ascending indices.
MV_CORE_EXPORT void FindCoveringArc(const std::vector<int>& indices, int n, int& first, int& last);
// The midline between run Y of Y and run X of X (reversed, resampled to run Y's parameters);
// as many points as run Y, in its direction.
MV_CORE_EXPORT void CalcJointLine(const std::vector<mVPoint>& x, const std::vector<int>& runX,
                                  const std::vector<mVPoint>& y, const std::vector<int>& runY,
                                  std::vector<mVPoint>& out);
// n values from a to b (none for n < 1, a alone for n = 1).
MV_CORE_EXPORT void LinSpace(double a, double b, int n, std::vector<double>& out);
// n points at even chord-length spacing, first and last kept.
MV_CORE_EXPORT void ResamplePolyline(const std::vector<mVPoint>& points, int n,
                                     std::vector<mVPoint>& out);
// n evenly spaced points from a to b, both included.
MV_CORE_EXPORT void InterpolateSegment(const mVPoint& a, const mVPoint& b, int n,
                                       std::vector<mVPoint>& out);
