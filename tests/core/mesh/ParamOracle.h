#pragma once
// CGAL's mean-value parameterisation with a circular arc-length border, kept behind a plain
// function so that only one test source compiles CGAL's headers.

#include "core/mesh/mVMesh.h"

#include <utility>
#include <vector>

// (u, v) per vertex id. The border walk starts at `first` and goes on to `second` (two
// consecutive vertices of the boundary loop). False when CGAL refuses.
bool CgalMeanValueParams(const mVMesh& mesh, int32_t first, int32_t second,
                         std::vector<std::pair<double, double>>& uv);
