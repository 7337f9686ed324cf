#pragma once
// A circular arc drawn as a lit tube of the handle radius (mVAstFrame::GetRadius), one
// strip per whole degree of its sweep.

#include "math/mVCircleArc.h"
#include "render/mVAstObject.h"

class MV_RENDER_EXPORT mVAstArc : public mVAstObject
{
public:
    mVAstArc() = default;

    void SetInfo(const mVCircleArc& arc) { m_arc = arc; }
    const mVCircleArc& GetInfo() const { return m_arc; }
    // Unit normal X x Y.
    mVVector Normal() const { return m_arc.Normal(); }
    void EnableBoldStyle() { m_bBold = true; }
    void EnableThinStyle() { m_bThin = true; }
    void ResetStyle();
    double TubeRadius() const;

    void Draw(mVView* view) override;
    // The tube unlit in the highlight colour, over everything.
    void DrawHighlight(mVView* view) override;
    // The cursor ray meets the arc's plane in a direction within the sweep and the arc's
    // point in that direction lies within 10 pixels of p.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void DrawTube() const;

    mVCircleArc m_arc;
    bool m_bBold = false;
    bool m_bThin = false;
};
