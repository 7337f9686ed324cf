#pragma once
// Welding of triangle-soup corners: points whose coordinates each differ by at most 1e-7
// become one vertex, numbered by first appearance (the equivalence of PointCompare).

#include "math/mVPoint.h"

#include <cstdint>
#include <vector>

namespace PointWelder
{
// ids[i] receives the vertex of points[i] for i < count; unique receives the vertex
// positions (the first point of each class). A point equivalent to several earlier vertices
// joins the one numbered first.
void Weld(const std::vector<mVPoint>& points, size_t count, std::vector<int32_t>& ids,
          std::vector<mVPoint>& unique);
} // namespace PointWelder
