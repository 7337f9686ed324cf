/*
 * Draws a chain of points as a line, as spheres on its control points, or as both, and finds the
 * point under the cursor. Points and their types sit in two lists matched by index. HitTest leaves
 * the index it found in m_hitIndex, and DrawHighlight later uses it to choose the sphere to mark,
 * so the hit test has to run first for that.
 */
#include "render/mVAstPolyline.h"

#include "AstDrawCommon.h"
#include "render/mVView.h"

#include <GL/glew.h>

void mVAstPolyline::SetInfo(const std::vector<mVPoint>& points)
{
    m_points = points;
    m_types.resize(m_points.size(), mV::BorderPlain);
}

void mVAstPolyline::SetInfo(const std::vector<mVPoint>& points,
                            const std::vector<mV::BorderPointType>& types)
{
    m_points = points;
    m_types = types;
    // Every point needs a type: the drawing and the hit test index both lists together.
    m_types.resize(m_points.size(), mV::BorderPlain);
}

mV::BorderPointType mVAstPolyline::TypeOf(size_t index) const
{
    // GetPoints lets callers add points without types: those count as plain.
    return index < m_types.size() ? m_types[index] : mV::BorderPlain;
}

// An index outside the list is ignored. The type list may be shorter, so it has its own bound
// check; erasing from both keeps later points paired with their types.
void mVAstPolyline::RemovePoint(int index)
{
    if (index < 0 || index >= static_cast<int>(m_points.size()))
        return;
    m_points.erase(m_points.begin() + index);
    if (index < static_cast<int>(m_types.size()))
        m_types.erase(m_types.begin() + index);
}

void mVAstPolyline::Draw(mVView* view)
{
    DrawWithDepthProtocol(view, [this](mVView*, AstDepthMode mode) { DrawPass(mode); });
}

void mVAstPolyline::DrawPass(AstDepthMode mode) const
{
    glPushAttrib(GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT |
                 GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    if (mode == AstDepthHidden)
    {
        glEnable(GL_BLEND);
        // The destination factor multiplies the background by itself: a value of 0.5 becomes 0.25
        // before the line's own share is added.
        glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);
        glDepthMask(GL_FALSE);
        AstDraw::Color3(GetColor(), 0.01);
    }
    else if (IsSelected())
    {
        // Selection overrides both the set line width and the translucent look.
        glLineWidth(4.0f);
        AstDraw::Color3(mVColor::GetAuxSelectColor());
    }
    else
    {
        glLineWidth(static_cast<GLfloat>(m_lineWidth));
        if (IsAlpha())
        {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);
            glDepthMask(GL_FALSE);
            AstDraw::Color4(GetColor(), 0.01);
        }
        else
        {
            AstDraw::Color3(GetColor());
        }
    }
    if (m_style == PolylineLine || m_style == PolylineLineAndPoints)
    {
        glDisable(GL_LIGHTING);
        DrawStrip();
    }
    if (m_style == PolylinePoints || m_style == PolylineLineAndPoints)
    {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // Fixed colours replace the one chosen above, so the two control types can be told apart;
        // plain points get no sphere.
        glColor3ub(0, 255, 0);
        DrawSpheres(mV::BorderControl2);
        glColor3ub(0, 0, 255);
        DrawSpheres(mV::BorderControl1);
    }
    glPopAttrib();
}

void mVAstPolyline::DrawStrip() const
{
    glBegin(GL_LINE_STRIP);
    for (const mVPoint& p : m_points)
        glVertex3d(p[0], p[1], p[2]);
    glEnd();
}

void mVAstPolyline::DrawSpheres(mV::BorderPointType type) const
{
    for (size_t i = 0; i < m_points.size(); ++i)
        if (TypeOf(i) == type)
            AstDraw::Sphere(m_points[i], m_pointSize);
}

// The pure line style turns the whole strip red; other styles mark just the control point that was
// hit. RemovePoint and SetInfo do not reset m_hitIndex, so it can outlive its point, hence the
// range check.
void mVAstPolyline::DrawHighlight(mVView*)
{
    if (!IsVisible())
        return;
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT |
                 GL_ENABLE_BIT);
    glEnable(GL_DEPTH_TEST);
    if (m_style == PolylineLine)
    {
        glDisable(GL_LIGHTING);
        glLineWidth(static_cast<GLfloat>(m_lineWidth));
        glColor3ub(255, 0, 0);
        DrawStrip();
    }
    else if (m_hitIndex >= 0 && m_hitIndex < static_cast<int>(m_points.size()) &&
             TypeOf(static_cast<size_t>(m_hitIndex)) != mV::BorderPlain)
    {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        AstDraw::Color3(mVColor::GetHighlightColor());
        AstDraw::Sphere(m_points[static_cast<size_t>(m_hitIndex)], m_pointSize);
    }
    glPopAttrib();
}

bool mVAstPolyline::HitTest(mVView* view, const mVScreenPoint& p)
{
    m_hitIndex = -1;
    // Control points are searched before plain ones and win where both lie under the cursor: with
    // plain point 3 and control point 7 there, 7 is reported. Within one round the lowest index
    // wins. Segments between points are not tested.
    for (const bool marked : {true, false})
    {
        for (size_t i = 0; i < m_points.size(); ++i)
        {
            if ((TypeOf(i) != mV::BorderPlain) != marked)
                continue;
            double depth = 0.0;
            if (view->MapModelPointToScreen(m_points[i], depth).HitTest(p))
            {
                m_hitIndex = static_cast<int>(i);
                return true;
            }
        }
    }
    return false;
}
