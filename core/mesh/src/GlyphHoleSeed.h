#pragma once
// The hole seed of a glyph counter for the planar triangulation.

#include "core/mVCoreExport.h"
#include "math/mVPoint.h"

#include <cstddef>
#include <vector>

// A point (z = 0) of contour k's open region: inside contour k (xy, even-odd) and outside
// every contour nested in it. The mean of k's points when that qualifies, else the middle of
// a qualifying span on a horizontal line across k; the mean when none does. Contours are not
// empty.
MV_CORE_EXPORT mVPoint GlyphHoleSeed(const std::vector<std::vector<mVPoint>>& contours, size_t k);
