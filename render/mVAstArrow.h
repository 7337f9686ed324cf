#pragma once
// A lit 3D arrow: a cylinder of the handle radius (mVAstFrame::GetRadius) with a cone at
// the end, or at both ends.

#include "math/mVPoint.h"
#include "render/mVAstObject.h"

class MV_RENDER_EXPORT mVAstArrow : public mVAstObject
{
public:
    mVAstArrow() = default;

    void SetInfo(const mVPoint& start, const mVPoint& end, bool twoHeaded);
    const mVPoint& GetStart() const { return m_start; }
    const mVPoint& GetEnd() const { return m_end; }
    bool IsTwoHeaded() const { return m_bTwoHeaded; }
    // normalize(end - start).
    mVVector Direction() const;
    double Length() const { return m_start.DistanceToPoint(m_end); }
    void EnableBoldStyle() { m_bBold = true; }
    void EnableThinStyle() { m_bThin = true; }
    void ResetStyle();
    double TubeRadius() const;
    // Cone base radius 3 r and cone length 3 r / tan 15 degrees for tube radius r.
    double ConeRadius() const;
    double ConeLength() const;
    // The cylinder's length: the arrow's length less one cone (two when two-headed); it may
    // be negative and is drawn as computed.
    double CylinderLength() const;

    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    // The cursor's projection onto the screen segment from start to end lies on it and
    // within 10 pixels (|dx| + |dy|); never when both ends fall on one screen point.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void DrawGeometry() const;

    mVPoint m_start;
    mVPoint m_end;
    bool m_bBold = false;
    bool m_bThin = false;
    bool m_bTwoHeaded = false;
};
