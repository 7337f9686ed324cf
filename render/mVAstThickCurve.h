#pragma once
// A tube swept along a spline, drawn from the render's vertex buffers. Needs the render
// (SetRender) to draw; its buffers are released with the tube.

#include "render/mVAstObject.h"

#include <memory>

class mVMesh;
class mVSplineCurve;

class MV_RENDER_EXPORT mVAstThickCurve : public mVAstObject
{
public:
    mVAstThickCurve();
    // Releases the tube and its buffers (the GL context current).
    ~mVAstThickCurve() override;

    // Replaces the tube by one of the radius (millimetres) around the curve; when the sweep
    // fails the shape has no tube.
    void SetInfo(const mVSplineCurve& curve, double radius);
    // Lent; null without a tube.
    mVMesh* GetInfo() const { return m_tube.get(); }

    // Nothing without a tube.
    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    // A tube vertex whose screen point lies within 10 pixels of p.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void ReleaseTube();
    void DrawPass(AstDepthMode mode);

    std::unique_ptr<mVMesh> m_tube;
};
