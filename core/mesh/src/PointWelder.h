#pragma once
// Welding of triangle-soup corners: points whose coordinates each differ by at most 1e-7
// become one vertex, numbered by first appearance (the equivalence of PointCompare).

#include "math/mVPoint.h"

class mVMesh;

#include <cstdint>
#include <vector>

namespace PointWelder
{
// ids[i] receives the vertex of points[i] for i < count; unique receives the vertex
// positions (the first point of each class). A point equivalent to several earlier vertices
// joins the one numbered first.
void Weld(const std::vector<mVPoint>& points, size_t count, std::vector<int32_t>& ids,
          std::vector<mVPoint>& unique);
// The same for the corners of binary STL records (50 bytes each, corners as float32 from
// byte 12), read in place.
void WeldStl(const char* records, size_t triangles, std::vector<int32_t>& ids,
             std::vector<mVPoint>& unique);
// Fills an empty mesh from a weld of triangles * 3 corners: the welded vertices in order,
// a face for every triangle whose three vertices differ (those the mesh refuses are
// skipped), then every face normal.
void BuildMesh(const std::vector<int32_t>& ids, const std::vector<mVPoint>& unique, mVMesh& mesh);
} // namespace PointWelder
