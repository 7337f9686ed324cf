/*
 * Draws a circular arc as a solid tube and finds whether a screen point lies on it. DrawTube
 * builds the geometry in the arc's own frame and sets no colour or lighting, so Draw and
 * DrawHighlight set those first and restore them afterwards. The tube radius follows the bold and
 * thin flags through mVAstFrame::GetRadius, which keeps arcs and arrows of one style equally
 * thick. HitTest works from the ideal circle and takes no account of the tube's thickness.
 */
#include "render/mVAstArc.h"

#include "AstDrawCommon.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"
#include "render/mVAstFrame.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <cmath>

namespace
{
constexpr double DegToRad = 3.14159265358979323846 / 180.0;
// Tube cross-section: 31 vertices 12 degrees apart, the last on the first.
constexpr int RingSteps = 30;
} // namespace

void mVAstArc::ResetStyle()
{
    m_bBold = false;
    m_bThin = false;
}

double mVAstArc::TubeRadius() const
{
    return mVAstFrame::GetRadius(m_bBold, m_bThin);
}

void mVAstArc::Draw(mVView* view)
{
    DrawWithDepthProtocol(view,
                          [this](mVView*, AstDepthMode)
                          {
                              glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT |
                                           GL_ENABLE_BIT);
                              AstDraw::Color3(GetColor());
                              glEnable(GL_LIGHTING);
                              glEnable(GL_LIGHT0);
                              DrawTube();
                              glPopAttrib();
                          });
}

void mVAstArc::DrawHighlight(mVView*)
{
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT |
                 GL_ENABLE_BIT);
    // With depth testing and lighting off, the highlight shows over what is already drawn, in one
    // flat colour.
    glDisable(GL_DEPTH_TEST);
    AstDraw::Color3(GetHighLightColor());
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    DrawTube();
    glPopAttrib();
}

void mVAstArc::DrawTube() const
{
    const mVPoint& c = m_arc.Center();
    const mVVector& x = m_arc.DirX();
    const mVVector& y = m_arc.DirY();
    const mVVector n = m_arc.Normal();
    // OpenGL reads matrices by column, so the arc's X, Y and normal become the local axes and the
    // tube can be built round local Z.
    const double frame[16] = {x[0], x[1], x[2], 0.0, y[0], y[1], y[2], 0.0,
                              n[0], n[1], n[2], 0.0, 0.0,  0.0,  0.0,  1.0};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(c[0], c[1], c[2]);
    glMultMatrixd(frame);
    const double r = TubeRadius();
    const double big = m_arc.Radius();
    // One strip per degree, rounded to the nearest: 89.6 gives 90 strips, while an arc under half
    // a degree gives none.
    const int segments = static_cast<int>(m_arc.Angle() + 0.5);
    for (int e = 0; e < segments; ++e)
    {
        const double a[2] = {e * DegToRad, (e + 1) * DegToRad};
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i <= RingSteps; ++i)
        {
            const double phi = i * 12.0 * DegToRad;
            for (const double angle : a)
            {
                glNormal3d(std::cos(phi) * std::cos(angle), std::cos(phi) * std::sin(angle),
                           std::sin(phi));
                glVertex3d((big + r * std::cos(phi)) * std::cos(angle),
                           (big + r * std::cos(phi)) * std::sin(angle), r * std::sin(phi));
            }
        }
        glEnd();
    }
    glPopMatrix();
}

bool mVAstArc::HitTest(mVView* view, const mVScreenPoint& p)
{
    if (!IsVisible())
        return false;
    const mVVector n = m_arc.Normal();
    mVPoint hit;
    if (!mVPlane(m_arc.Center(), n).Intersect(view->GetCursorRay(p), hit))
        return false;
    // The hit gives just a direction from the centre: it is moved out to the circle itself, and
    // that point is then compared with p on the screen.
    mVVector u = hit - m_arc.Center();
    u.Normalize();
    if (m_arc.DirX().AngleWith(u, n) > m_arc.RadAngle())
        return false;
    double depth = 0.0;
    return view->MapModelPointToScreen(m_arc.Center() + u * m_arc.Radius(), depth).HitTest(p);
}
