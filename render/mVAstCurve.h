#pragma once
// A B-spline curve drawn through GLU's NURBS renderer; never highlighted or hit.

#include "math/mVSplineCurve.h"
#include "render/mVAstObject.h"

class MV_RENDER_EXPORT mVAstCurve : public mVAstObject
{
public:
    mVAstCurve() = default;

    // Copies the curve.
    void SetInfo(const mVSplineCurve& curve) { m_curve = curve; }
    const mVSplineCurve& GetInfo() const { return m_curve; }

    // Nothing for a curve with fewer than degree + 1 control points or a knot vector that
    // does not fit them.
    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    mVSplineCurve m_curve;
};
