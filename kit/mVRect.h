#pragma once
// An axis-aligned screen rectangle: top-left and bottom-right corners, y growing downwards.

#include "kit/mVKitExport.h"
#include "kit/mVScreenPoint.h"

class MV_KIT_EXPORT mVRect
{
public:
    mVRect() = default;
    mVRect(int left, int top, int right, int bottom)
        : m_topLeft(left, top), m_bottomRight(right, bottom)
    {
    }
    // bottom-right = topLeft + (width, height).
    mVRect(const mVScreenPoint& topLeft, int width, int height)
        : m_topLeft(topLeft), m_bottomRight(topLeft.X() + width, topLeft.Y() + height)
    {
    }

    void SetRect(int left, int top, int right, int bottom)
    {
        m_topLeft.SetPoint(left, top);
        m_bottomRight.SetPoint(right, bottom);
    }
    const mVScreenPoint& TopLeft() const { return m_topLeft; }
    const mVScreenPoint& BottomRight() const { return m_bottomRight; }
    int Width() const { return m_bottomRight.X() - m_topLeft.X(); }
    int Height() const { return m_bottomRight.Y() - m_topLeft.Y(); }
    // Midpoint, each coordinate truncated towards zero.
    mVScreenPoint Center() const;
    double Diagonal() const;
    // Edges count as inside.
    bool IsContain(const mVScreenPoint& p) const;
    // Moves top-left by (dx, dy) and bottom-right by (-dx, -dy): positive values shrink.
    void Inflate(int dx, int dy);
    void Translate(int dx, int dy);
    // Always false: no rectangle counts as null.
    bool IsNull() const { return false; }

private:
    mVScreenPoint m_topLeft;
    mVScreenPoint m_bottomRight;
};
