/*
 * Draws a spline curve through GLU's NURBS renderer. Draw checks the curve's sizes, copies knots
 * and control points into float arrays once, and then lets DrawWithDepthProtocol run the drawing
 * with them. The curve takes no part in picking: HitTest reports false and DrawHighlight draws
 * nothing.
 */
#include "render/mVAstCurve.h"

#include "AstDrawCommon.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <vector>

void mVAstCurve::Draw(mVView* view)
{
    // A cubic has order 4, so four control points need eight knots; a curve without points fails
    // the test below and draws nothing.
    const int order = m_curve.Degree() + 1;
    const std::vector<mVPoint>& points = m_curve.ControlPoint();
    const std::vector<double>& knots = m_curve.KnotVec();
    // GLU needs order control points at least and exactly count + order knots.
    if (order < 2 || static_cast<int>(points.size()) < order ||
        knots.size() != points.size() + static_cast<size_t>(order))
        return;
    std::vector<GLfloat> knotArray(knots.begin(), knots.end());
    std::vector<GLfloat> ctrlArray;
    ctrlArray.reserve(points.size() * 3);
    for (const mVPoint& p : points)
        for (int k = 0; k < 3; ++k)
            ctrlArray.push_back(static_cast<GLfloat>(p[k]));

    // Mesa's evaluators leave the last colour current past the attribute pop: keep it here.
    GLfloat current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, current);
    // The lambda holds references to the arrays above, so it has to run before Draw returns.
    DrawWithDepthProtocol(
        view,
        [&](mVView*, AstDepthMode mode)
        {
            glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
                         GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_EVAL_BIT);
            AstDraw::PassColor(GetColor(), mode);
            glDisable(GL_LIGHTING);
            glLineWidth(2.0f);
            GLUnurbs* nurbs = gluNewNurbsRenderer();
            if (nurbs != nullptr)
            {
                gluNurbsProperty(nurbs, GLU_SAMPLING_TOLERANCE, 20.0f);
                gluNurbsProperty(nurbs, GLU_DISPLAY_MODE, GLU_OUTLINE_POLYGON);
                gluBeginCurve(nurbs);
                // The stride of 3 floats steps from point to point; GL_MAP1_VERTEX_3 takes x, y
                // and z without weights, so the curve is drawn as non-rational.
                gluNurbsCurve(nurbs, static_cast<GLint>(knotArray.size()), knotArray.data(), 3,
                              ctrlArray.data(), order, GL_MAP1_VERTEX_3);
                gluEndCurve(nurbs);
                gluDeleteNurbsRenderer(nurbs);
            }
            glPopAttrib();
        });
    glColor4fv(current);
}

void mVAstCurve::DrawHighlight(mVView*) {}

bool mVAstCurve::HitTest(mVView*, const mVScreenPoint&)
{
    return false;
}
