/*
 * Draws a straight arrow, a cylinder with a cone at one or both ends, and tests whether a screen
 * point is near it. The sizes form a chain: TubeRadius gives ConeRadius, that gives ConeLength,
 * and CylinderLength is what the cones leave of the whole length, so the tips fall on m_start and
 * m_end. DrawGeometry builds the solid along local Z and turns it into place, while Draw and
 * DrawHighlight set the GL state round it.
 */
#include "render/mVAstArrow.h"

#include "AstDrawCommon.h"
#include "render/mVAstFrame.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr double RadToDeg = 180.0 / 3.14159265358979323846;
} // namespace

void mVAstArrow::SetInfo(const mVPoint& start, const mVPoint& end, bool twoHeaded)
{
    m_start = start;
    m_end = end;
    m_bTwoHeaded = twoHeaded;
}

mVVector mVAstArrow::Direction() const
{
    mVVector d = m_end - m_start;
    d.Normalize();
    return d;
}

void mVAstArrow::ResetStyle()
{
    m_bBold = false;
    m_bThin = false;
}

double mVAstArrow::TubeRadius() const
{
    return mVAstFrame::GetRadius(m_bBold, m_bThin);
}

double mVAstArrow::ConeRadius() const
{
    return 3.0 * TubeRadius();
}

double mVAstArrow::ConeLength() const
{
    // The half-angle at the tip is 15 degrees: the normal tube radius of 0.1 gives a cone radius
    // of 0.3 and a length of about 1.12.
    return ConeRadius() / std::tan(15.0 / RadToDeg);
}

double mVAstArrow::CylinderLength() const
{
    return Length() - (m_bTwoHeaded ? 2.0 : 1.0) * ConeLength();
}

void mVAstArrow::DrawGeometry() const
{
    const mVVector d = Direction();
    // q is the direction with its X part removed. alpha turns about X and beta tilts towards X;
    // together they carry local +Z onto d. For d = (1, 0, 0), q is zero, so alpha stays 0 and beta
    // becomes -90 degrees, and the resulting turn of +90 about Y takes Z to X.
    const mVVector q(0.0, d[1], d[2]);
    double alpha = 0.0;
    double beta = 1.570796326795;
    if (!q.IsZero())
    {
        alpha = q.AngleWith(mVVector(0.0, 0.0, 1.0), mVVector(1.0, 0.0, 0.0));
        beta = q.AngleWith(d);
    }
    if (d[0] > 0.0)
        beta = -beta;
    GLUquadric* quadric = gluNewQuadric();
    if (quadric == nullptr)
        return;
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(m_start[0], m_start[1], m_start[2]);
    glRotated(-alpha * RadToDeg, 1.0, 0.0, 0.0);
    glRotated(-beta * RadToDeg, 0.0, 1.0, 0.0);
    const double r = TubeRadius();
    const double coneR = ConeRadius();
    const double coneL = ConeLength();
    const double cylinder = CylinderLength();
    if (m_bTwoHeaded)
    {
        glTranslated(0.0, 0.0, coneL);
        gluCylinder(quadric, r, r, cylinder, 32, 32);
        glTranslated(0.0, 0.0, cylinder);
        gluCylinder(quadric, coneR, 0.0, coneL, 32, 32);
        glTranslated(0.0, 0.0, -cylinder);
        // Back at the cylinder's near end, a half turn about Y points the second cone's tip at
        // m_start.
        glRotated(180.0, 0.0, 1.0, 0.0);
        gluCylinder(quadric, coneR, 0.0, coneL, 32, 32);
    }
    else
    {
        gluCylinder(quadric, r, r, cylinder, 32, 32);
        glTranslated(0.0, 0.0, cylinder);
        gluCylinder(quadric, coneR, 0.0, coneL, 32, 32);
    }
    glPopMatrix();
    gluDeleteQuadric(quadric);
}

void mVAstArrow::Draw(mVView* view)
{
    DrawWithDepthProtocol(view,
                          [this](mVView*, AstDepthMode mode)
                          {
                              glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT |
                                           GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
                              AstDraw::PassColor(GetColor(), mode);
                              glEnable(GL_LIGHTING);
                              glEnable(GL_LIGHT0);
                              DrawGeometry();
                              glPopAttrib();
                          });
}

void mVAstArrow::DrawHighlight(mVView*)
{
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT |
                 GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    AstDraw::Color3(GetHighLightColor());
    DrawGeometry();
    glPopAttrib();
}

bool mVAstArrow::HitTest(mVView* view, const mVScreenPoint& p)
{
    if (!IsVisible())
        return false;
    double depth = 0.0;
    const mVScreenPoint s = view->MapModelPointToScreen(m_start, depth);
    const mVScreenPoint e = view->MapModelPointToScreen(m_end, depth);
    // Equal pixels would give a zero length to divide by below.
    if (s == e)
        return false;
    const double dx = e.X() - s.X();
    const double dy = e.Y() - s.Y();
    const double length = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / length;
    const double uy = dy / length;
    const double t = (p.X() - s.X()) * ux + (p.Y() - s.Y()) * uy;
    if (t < 0.0 || t > length)
        return false;
    const double px = s.X() + t * ux;
    const double py = s.Y() + t * uy;
    // The distance is the sum of its X and Y parts: 6 and 3 pixels make 9 and hit, 6 and 6 make 12
    // and miss.
    return std::abs(px - p.X()) + std::abs(py - p.Y()) < 10.0;
}
