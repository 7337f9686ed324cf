#pragma once
// A line segment of a pixel width, solid or dashed; never highlighted or hit.

#include "math/mVPoint.h"
#include "render/mVAstObject.h"

class MV_RENDER_EXPORT mVAstLine : public mVAstObject
{
public:
    mVAstLine() = default;

    void SetInfo(const mVPoint& start, const mVPoint& stop);
    const mVPoint& StartPoint() const { return m_start; }
    const mVPoint& StopPoint() const { return m_stop; }
    // Pixels.
    void SetLineWidth(int width) { m_width = width; }
    void SetType(AstLineType type) { m_type = type; }

    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void DrawPass(AstDepthMode mode) const;

    mVPoint m_start;
    mVPoint m_stop;
    AstLineType m_type = AstLineSolid;
    int m_width = 2;
};
