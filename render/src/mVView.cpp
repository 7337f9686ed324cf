/*
 * Maps between model space and the screen for one viewport of the drawing area. PrepareRender sets
 * up projection, viewport and model-view from the view's size and transform, then saves both
 * matrices. The mapping methods work from those saved copies, so after a change of transform they
 * still answer for the last paint. The view's origin counts y from the bottom of the area, screen
 * points from the top; AreaHeight serves to convert between them.
 */
#include "render/mVView.h"

#include "math/mVMatrix.h"
#include "render/mVOpenGLRender.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>

namespace
{
void Identity16(double m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

int Scaled(int value, double ratio)
{
    return static_cast<int>(value * ratio);
}
} // namespace

mVView::mVView(mVOpenGLRender* render, const mVScreenPoint& origin, int width, int height)
    : m_render(render), m_origin(origin), m_width(width), m_height(height)
{
    Identity16(m_modelView);
    Identity16(m_projection);
    if (render != nullptr)
        m_drawInfo.SetVBOHandleMgr(&render->GetVBOHandleMgr());
}

mVView::~mVView() = default;

void mVView::Set(const mVScreenPoint& origin, int width, int height)
{
    m_origin = origin;
    m_width = width;
    m_height = height;
}

mVScreenPoint mVView::Center() const
{
    return {m_origin.X() + m_width / 2, m_origin.Y() + m_height / 2};
}

bool mVView::IsContain(const mVScreenPoint& p) const
{
    // Takes y from the bottom, like m_origin. Borders count as inside, so a point on an edge
    // shared by two views lies in both.
    return m_origin.X() <= p.X() && p.X() <= m_origin.X() + m_width && m_origin.Y() <= p.Y() &&
           p.Y() <= m_origin.Y() + m_height;
}

mVRect mVView::ScreenRect() const
{
    // In an area 600 high, a view at y 300 with height 300 gets top 0 and bottom 300.
    const int bottom = AreaHeight() - m_origin.Y();
    return {m_origin.X(), bottom - m_height, m_origin.X() + m_width, bottom};
}

int mVView::AreaHeight() const
{
    if (m_render == nullptr)
        return m_height;
    int width = 0;
    int height = 0;
    m_render->GetViewMgr().GetTotalViewSize(width, height);
    return height;
}

void mVView::Viewport(int out[4]) const
{
    out[0] = m_origin.X();
    out[1] = m_origin.Y();
    out[2] = m_width;
    out[3] = m_height;
}

void mVView::PrepareRender(double eyeZ)
{
    // One logical pixel is 2 / min(w, h) model units at zoom 1.
    const double m = std::max(1, std::min(m_width, m_height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The shorter side spans -1 to 1: 800 x 400 gives m = 400, x from -2 to 2 and y from -1 to 1.
    // With eyeZ 0 the near and far planes would coincide, which glOrtho rejects.
    glOrtho(-m_width / m, m_width / m, -m_height / m, m_height / m, 1.0, 2.0 * eyeZ + 1.0);
    glMatrixMode(GL_MODELVIEW);
    double rotation[16];
    m_xform.GetRotation(rotation);
    // The model-view is not reset: rotation, scale and pan are multiplied onto what the caller
    // left there. OpenGL applies the last one first, so a point is panned in model units, then
    // scaled, then rotated.
    glMultMatrixd(rotation);
    const double ratio = m_render != nullptr ? m_render->GetDevicePixelRatio() : 1.0;
    glViewport(Scaled(m_origin.X(), ratio), Scaled(m_origin.Y(), ratio), Scaled(m_width, ratio),
               Scaled(m_height, ratio));
    const double zoom = m_xform.GetScale();
    glScaled(zoom, zoom, zoom);
    const mVVector& pan = m_xform.GetTranslation();
    glTranslated(pan[0], pan[1], pan[2]);
    SaveOpenGLMatrix();
}

void mVView::SaveOpenGLMatrix()
{
    glGetDoublev(GL_MODELVIEW_MATRIX, m_modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
}

void mVView::GetModelViewMatrix(mVMatrix& out) const
{
    // OpenGL hands out its matrices column by column, hence the transpose; the array overload
    // keeps OpenGL's order.
    out.Set(4, 4, m_modelView);
    out.Transpose();
}

void mVView::GetModelViewMatrix(double out[16]) const
{
    std::copy(m_modelView, m_modelView + 16, out);
}

void mVView::GetProjectMatrix(mVMatrix& out) const
{
    out.Set(4, 4, m_projection);
    out.Transpose();
}

void mVView::GetProjectMatrix(double out[16]) const
{
    std::copy(m_projection, m_projection + 16, out);
}

mVScreenPoint mVView::MapModelPointToScreen(const mVPoint& p, double& depth) const
{
    int viewport[4];
    Viewport(viewport);
    double wx = 0.0, wy = 0.0, wz = 0.0;
    gluProject(p[0], p[1], p[2], m_modelView, m_projection, viewport, &wx, &wy, &wz);
    depth = wz;
    // Adding 0.5 before the cast rounds to the nearest pixel: height 600 and wy 149.7 give 450.3,
    // then 450.
    return {static_cast<int>(wx + 0.5), static_cast<int>(AreaHeight() - wy + 0.5)};
}

mVScreenPoint mVView::MapModelPointToScreenOfHalf(const mVPoint& p, double& depth) const
{
    int viewport[4];
    Viewport(viewport);
    double wx = 0.0, wy = 0.0, wz = 0.0;
    gluProject(p[0], p[1], p[2], m_modelView, m_projection, viewport, &wx, &wy, &wz);
    depth = wz;
    // Taking 0.5 off y instead lands one row higher: 450.3 gives 449.
    return {static_cast<int>(wx + 0.5), static_cast<int>(AreaHeight() - wy - 0.5)};
}

mVPoint mVView::MapScreenPointToModel(const mVScreenPoint& p, double depth) const
{
    int viewport[4];
    Viewport(viewport);
    double x = 0.0, y = 0.0, z = 0.0;
    gluUnProject(p.X(), AreaHeight() - p.Y(), depth, m_modelView, m_projection, viewport, &x, &y,
                 &z);
    return {x, y, z};
}

mVPoint mVView::MapScreenPointToModel(const mVScreenPoint& p) const
{
    const double ratio = m_render != nullptr ? m_render->GetDevicePixelRatio() : 1.0;
    GLfloat depth = 1.0f;
    // glReadPixels counts physical pixels, hence the ratio, and needs a current context whose
    // depth buffer still holds the paint.
    glReadPixels(static_cast<int>(p.X() * ratio), static_cast<int>((AreaHeight() - p.Y()) * ratio),
                 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return MapScreenPointToModel(p, depth);
}

mVPoint mVView::MapScreenPointToSphere(mVScreenPoint p) const
{
    const double x = 2.0 * p.X() / (m_width - 1) - 1.0;
    const double y = 1.0 - 2.0 * p.Y() / (m_height - 1);
    const double r2 = x * x + y * y;
    // Up to r2 = 0.5 the point lies on the unit sphere, beyond that on a hyperbola that keeps z
    // positive outside the rim; both give 0.707 at the join.
    const double z = r2 < 0.5 ? std::sqrt(1.0 - r2) : 1.0 / (2.0 * std::sqrt(r2));
    return {x, y, z};
}

mVLine mVView::GetCursorRay(const mVScreenPoint& p) const
{
    return mVLine(MapScreenPointToModel(p, 0.0), MapScreenPointToModel(p, 1.0));
}

mVFrame mVView::GetCursorFrame(const mVScreenPoint& p, double depth) const
{
    const mVPoint origin = MapScreenPointToModel(p, depth);
    const mVPoint right = MapScreenPointToModel(mVScreenPoint(p.X() + 10, p.Y()), depth);
    const mVPoint up = MapScreenPointToModel(mVScreenPoint(p.X(), p.Y() - 10), depth);
    return mVFrame(origin, right - origin, up - origin);
}

void mVView::LookAt(const mVPoint& point, const mVVector& xDir, const mVVector& yDir)
{
    double depth = 0.0;
    const mVScreenPoint screen = MapModelPointToScreen(point, depth);
    mVFrame turned(point, xDir, yDir);
    turned.Transform(m_xform.GetRotation());
    const mVFrame standard(turned.GetOrigin(), mVVector(1.0, 0.0, 0.0), mVVector(0.0, 1.0, 0.0));
    const mVMatrix q = turned.GetTransformToFrame(standard).GetRotation();
    // Multiplied from the left, q acts after the current rotation, which is why it was computed
    // from the frame already turned by that rotation.
    m_xform.SetRotation(q * m_xform.GetRotation());
    // The saved matrices still hold the last paint, so this keeps the point where it was.
    const mVPoint back = MapScreenPointToModel(screen, depth);
    m_xform.SetTranslation(m_xform.GetTranslation() + (back - point));
}
