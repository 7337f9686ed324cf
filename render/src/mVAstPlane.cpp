/*
 * Shows a plane as a translucent rectangle with an outline, and lets the cursor pick it by that
 * outline rather than by its inside. SetInfo fills both the plane and four corners; drawing reads
 * the corners, while the hit test needs both, so the two have to describe the same plane.
 */
#include "render/mVAstPlane.h"

#include "AstDrawCommon.h"
#include "math/mVBox.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <cmath>

void mVAstPlane::SetInfo(const mVFrame& frame, double size)
{
    SetInfo(frame, size, size);
}

void mVAstPlane::SetInfo(const mVFrame& frame, double width, double height)
{
    const mVPoint& o = frame.GetOrigin();
    m_plane.Set(o, frame.DirZ());
    const mVVector a = frame.DirX() * (width / 2.0);
    const mVVector b = frame.DirY() * (height / 2.0);
    // Corners run round the rectangle, since the quad, the line loop and the hit test join
    // neighbours. Width 4 and height 2 give (-2,-1), (2,-1), (2,1), (-2,1) in frame axes.
    m_corners = {o - a - b, o + a - b, o + a + b, o - a + b};
}

void mVAstPlane::SetInfo(const mVPlane& plane, const mVBox& box)
{
    m_plane = plane;
    const mVPoint c = m_plane.ProjectPoint(box.Center());
    mVVector u = m_plane.GetArbitraryPoint() - c;
    u.Normalize();
    mVVector v = m_plane.Normal() * u;
    v.Normalize();
    // Half the diagonal reaches from the box's centre to its corners, so a square with this half
    // side covers the plane's whole cut through the box: diagonal 10 gives a 10 by 10 square.
    const double h = box.Diagonal() / 2.0;
    m_corners = {c - u * h - v * h, c + u * h - v * h, c + u * h + v * h, c - u * h + v * h};
}

void mVAstPlane::Draw(mVView*)
{
    if (IsVisible())
        DrawPatch(2.0f);
}

void mVAstPlane::DrawHighlight(mVView*)
{
    DrawPatch(5.0f);
}

void mVAstPlane::DrawPatch(float outlineWidth) const
{
    glPushAttrib(GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT |
                 GL_LINE_BIT | GL_LIGHTING_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With depth writes off, the translucent patch does not block what is drawn behind it later.
    glDepthMask(GL_FALSE);
    const mVColor& c = GetColor();
    glColor4ub(static_cast<GLubyte>(c.GetR()), static_cast<GLubyte>(c.GetG()),
               static_cast<GLubyte>(c.GetB()), 60);
    glBegin(GL_QUADS);
    for (const mVPoint& p : m_corners)
        glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(outlineWidth);
    AstDraw::Color3(c);
    glBegin(GL_LINE_LOOP);
    for (const mVPoint& p : m_corners)
        glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glPopAttrib();
}

bool mVAstPlane::HitTest(mVView* view, const mVScreenPoint& p)
{
    mVPoint hit;
    if (!m_plane.Intersect(view->GetCursorRay(p), hit))
        return false;
    for (size_t i = 0; i < m_corners.size(); ++i)
    {
        const mVPoint& a = m_corners[i];
        const mVPoint& b = m_corners[(i + 1) % m_corners.size()];
        // Coinciding corners give no direction for a line.
        if (a == b)
            continue;
        double depth = 0.0;
        if (view->MapModelPointToScreen(mVLine(a, b).ProjectPoint(hit), depth).HitTest(p))
            return true;
    }
    return false;
}
