/*
 * Draws the hinge axis directly with GLU quadrics instead of vertex buffers. Draw places the
 * model-view for each instance and DrawAxis builds the rod and the four balls in the axis's own
 * coordinates. Both restore the GL state and matrices they change, so instances do not affect one
 * another.
 */
#include "mVHingeAxisDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVHingeAxis.h"
#include "kit/mVColor.h"
#include "math/mVPoint.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <memory>

using namespace DrawerCommon;

namespace
{
constexpr double RodRadius = 0.8;
constexpr double CondyleRadius = 1.5;

// Lets a unique_ptr free the quadric through GLU, which allocated it.
struct QuadricDeleter
{
    void operator()(GLUquadric* q) const { gluDeleteQuadric(q); }
};

void Sphere(GLUquadric* q, const mVPoint& at, double radius)
{
    glPushMatrix();
    glTranslated(at[0], at[1], at[2]);
    gluSphere(q, radius, 32, 32);
    glPopMatrix();
}

void DrawAxis(const mVHingeAxis& axis, bool second)
{
    mVPoint p[2];
    axis.GetCondylePoint(p);
    mVVector d = p[1] - p[0];
    // The rod overshoots both points by a quarter of their distance: points at x = -50 and 50 give
    // ends at -75 and 75, a length of 150. This must come before d is normalized, or the overshoot
    // would be a quarter of a unit.
    const mVPoint a = p[0] - d / 4.0;
    const mVPoint b = p[1] + d / 4.0;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_LINE_BIT | GL_CURRENT_BIT | GL_HINT_BIT);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    if (second)
    {
        const mVColor& c = mVColor::GetLimitedColor();
        glColor4ub(static_cast<GLubyte>(c.GetR()), static_cast<GLubyte>(c.GetG()),
                   static_cast<GLubyte>(c.GetB()), static_cast<GLubyte>(c.GetA()));
    }
    else
        glColor3ub(192, 192, 32);
    d.Normalize();
    const mVVector v(0.0, d[1], d[2]);
    // gluCylinder builds along +z, so two turns bring z onto d: rx tilts it within the y-z plane,
    // ry swings it towards x. For d = (1, 0, 0) there is no y-z part, so rx stays 0, ry becomes
    // -90 degrees, and the negated glRotated turns z by +90 about y, onto +x.
    double rx = 0.0;
    double ry = mVPi / 2.0;
    if (!v.IsZero())
    {
        rx = v.AngleWith(mVVector(0.0, 0.0, 1.0), mVVector(1.0, 0.0, 0.0));
        ry = v.AngleWith(d);
    }
    if (d[0] > 0.0)
        ry = -ry;
    const std::unique_ptr<GLUquadric, QuadricDeleter> q(gluNewQuadric());
    gluQuadricOrientation(q.get(), GLU_OUTSIDE);
    gluQuadricDrawStyle(q.get(), GLU_FILL);
    glPushMatrix();
    glTranslated(a[0], a[1], a[2]);
    glRotated(-rx * 180.0 / mVPi, 1.0, 0.0, 0.0);
    glRotated(-ry * 180.0 / mVPi, 0.0, 1.0, 0.0);
    gluCylinder(q.get(), RodRadius, RodRadius, a.DistanceToPoint(b), 32, 32);
    glPopMatrix();
    Sphere(q.get(), a, RodRadius);
    Sphere(q.get(), b, RodRadius);
    // glColor3ub also sets alpha to full, so the condyle balls are opaque in the second instance
    // too.
    glColor3ub(0, 255, 0);
    Sphere(q.get(), p[0], CondyleRadius);
    Sphere(q.get(), p[1], CondyleRadius);
    glPopAttrib();
}
} // namespace

void mVHingeAxisDrawer::Draw(mVView* view, mVEntity* entity)
{
    const auto* axis = static_cast<mVHingeAxis*>(entity);
    for (const Instance& instance : Instances(view, entity, mVMatrix(), false))
    {
        glPushMatrix();
        // A matrix that is not 4 by 4 stands for no placement, and the axis is drawn where it is.
        if (instance.matrix.GetRow() == 4 && instance.matrix.GetCol() == 4)
        {
            double m[16];
            instance.matrix.ToArray(m);
            glMultMatrixd(m);
        }
        if (instance.second)
        {
            glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
            glEnable(GL_COLOR_MATERIAL);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        DrawAxis(*axis, instance.second);
        if (instance.second)
            glPopAttrib();
        glPopMatrix();
    }
}

// The hinge axis is not picked.
void mVHingeAxisDrawer::DrawSelect(mVView*, mVEntity*) {}
