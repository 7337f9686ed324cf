#pragma once
// A point marker: a lit sphere or a round 10-pixel point at a model position.

#include "math/mVPoint.h"
#include "render/mVAstObject.h"

class MV_RENDER_EXPORT mVAstPoint : public mVAstObject
{
public:
    // size: the sphere radius class (0.05, 0.5, 1.0, 1.5; any other value 0.5).
    explicit mVAstPoint(AstPointSize size = AstPointSmall);

    void SetInfo(const mVPoint& pos) { m_pos = pos; }
    const mVPoint& GetPos() const { return m_pos; }
    // Types other than sphere and round point draw nothing.
    void SetType(AstPointType type) { m_type = type; }
    // Sphere radius in model units for the size class.
    double Radius() const;

    void Draw(mVView* view) override;
    // The same geometry in the system-wide highlight colour.
    void DrawHighlight(mVView* view) override;
    // The position's screen point within 10 pixels (|dx| + |dy|) of p.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void DrawPass(AstDepthMode mode) const;
    void DrawGeometry() const;

    mVPoint m_pos;
    AstPointType m_type = AstPointSphere;
    AstPointSize m_size;
};
