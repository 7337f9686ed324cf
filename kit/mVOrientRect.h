#pragma once
// A screen rectangle that can be rotated, scaled and moved, kept as its four corners.

#include "kit/mVKitExport.h"
#include "kit/mVRect.h"
#include "kit/mVScreenPoint.h"

#include <array>

// Corner 1 is the origin of the unit square, corner 2 ends its u axis and corner 0 its
// v axis; the centre is the midpoint of corners 0 and 2.
class MV_KIT_EXPORT mVOrientRect
{
public:
    using Corners = std::array<mVScreenPoint, 4>;

    mVOrientRect() = default;

    const Corners& GetCornerPoint() const { return m_corners; }
    // Corners (left, bottom), (left, top), (right, top), (right, bottom).
    void Set(const mVRect& rect);
    // (corner 0 + corner 2) x 0.5, truncated per coordinate.
    mVScreenPoint Center() const;
    double Diagonal() const;
    void Translate(int dx, int dy);
    // Turns every corner about the centre; positive degrees turn clockwise on the screen.
    // Each corner is truncated to pixels, so repeated turns accumulate the truncation.
    void Rotate(double degrees);
    // Moves every corner to centre x (1 - factor) + corner x factor.
    void Scale(double factor);
    // The point's (u, v) in the unit square; true when both lie in [0, 1]. False with
    // u = v = 0 for a rectangle whose u or v axis has length 0.
    bool MapToRatio(const mVScreenPoint& p, double& u, double& v) const;
    mVScreenPoint MapToScreenPoint(double u, double v) const;
    bool IsContain(const mVScreenPoint& p) const;

private:
    Corners m_corners{};
};
