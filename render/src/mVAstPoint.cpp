/*
 * Draws a single marker, either as a lit sphere sized in model units or as a smooth dot of fixed
 * pixel size, and picks it by its projected centre. Draw goes through the base class's depth
 * passes, DrawPass sets colour and blending for a pass, and DrawGeometry emits the shape; the
 * highlight calls DrawGeometry directly.
 */
#include "render/mVAstPoint.h"

#include "AstDrawCommon.h"
#include "render/mVView.h"

#include <GL/glew.h>

mVAstPoint::mVAstPoint(AstPointSize size) : m_size(size) {}

double mVAstPoint::Radius() const
{
    switch (m_size)
    {
    case AstPointTiny:
        return 0.05;
    case AstPointMedium:
        return 1.0;
    case AstPointLarge:
        return 1.5;
    default:
        return 0.5;
    }
}

void mVAstPoint::Draw(mVView* view)
{
    DrawWithDepthProtocol(view, [this](mVView*, AstDepthMode mode) { DrawPass(mode); });
}

void mVAstPoint::DrawPass(AstDepthMode mode) const
{
    glPushAttrib(GL_CURRENT_BIT | GL_POINT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    // Hidden is checked first, so behind other objects a translucent point is coloured just like a
    // solid one.
    if (mode == AstDepthHidden)
    {
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        AstDraw::Color3(GetColor(), 0.3);
    }
    else if (IsAlpha())
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
        glDepthMask(GL_FALSE);
        AstDraw::Color4(GetColor(), 0.3);
    }
    else
    {
        AstDraw::Color3(GetColor());
    }
    DrawGeometry();
    glPopAttrib();
}

// Changes lighting, blending and point state without restoring it, so callers wrap the call in
// glPushAttrib and glPopAttrib. A type other than sphere or round draws nothing.
void mVAstPoint::DrawGeometry() const
{
    if (m_type == AstPointSphere)
    {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        AstDraw::Sphere(m_pos, Radius());
    }
    else if (m_type == AstPointRound)
    {
        // Point smoothing puts edge coverage into alpha, which shows only with blending on.
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_LIGHTING);
        glPointSize(10.0f);
        glBegin(GL_POINTS);
        glVertex3d(m_pos[0], m_pos[1], m_pos[2]);
        glEnd();
    }
}

void mVAstPoint::DrawHighlight(mVView*)
{
    if (!IsVisible())
        return;
    glPushAttrib(GL_CURRENT_BIT | GL_POINT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    if (IsFrontMost())
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    AstDraw::Color3(mVColor::GetHighlightColor());
    DrawGeometry();
    glPopAttrib();
}

// Radius() plays no part, so the size setting does not change how easily a point is picked.
bool mVAstPoint::HitTest(mVView* view, const mVScreenPoint& p)
{
    double depth = 0.0;
    return view->MapModelPointToScreen(m_pos, depth).HitTest(p);
}
