#pragma once
// An integer screen point, pixels, y growing downwards.

#include "kit/mVKitExport.h"

class MV_KIT_EXPORT mVScreenPoint
{
public:
    mVScreenPoint() = default;
    mVScreenPoint(int x, int y) : m_x(x), m_y(y) {}

    void SetPoint(int x, int y)
    {
        m_x = x;
        m_y = y;
    }
    int X() const { return m_x; }
    int Y() const { return m_y; }

    bool operator==(const mVScreenPoint& p) const { return m_x == p.m_x && m_y == p.m_y; }
    mVScreenPoint operator+(const mVScreenPoint& p) const { return {m_x + p.m_x, m_y + p.m_y}; }
    mVScreenPoint operator-(const mVScreenPoint& p) const { return {m_x - p.m_x, m_y - p.m_y}; }
    // (x s, y s), each truncated towards zero (saturating at the int range).
    mVScreenPoint operator*(double s) const;
    void Offset(int dx, int dy)
    {
        m_x += dx;
        m_y += dy;
    }
    // Euclidean distance in pixels.
    double Distance(const mVScreenPoint& p) const;
    // True when |dx| + |dy| < 10.
    bool HitTest(const mVScreenPoint& p) const;

private:
    int m_x = 0;
    int m_y = 0;
};
