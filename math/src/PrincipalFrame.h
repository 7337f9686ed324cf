#pragma once
// Internal: the principal-axis frame of a point set, computed on the stack, for the fits that
// run once per node of a box tree.

#include "math/mVFrame.h"

#include <vector>

namespace mVDetail
{
// Origin at the centroid, X and Y along the eigenvectors of the covariance with the largest
// and second-largest eigenvalue magnitudes. False for fewer than three points or when the
// eigen solver does not converge.
bool PrincipalFrame(const std::vector<mVPoint>& points, mVFrame& out);
} // namespace mVDetail
