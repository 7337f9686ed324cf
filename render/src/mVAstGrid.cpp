/*
 * Draws a grid of lines facing the viewer, centred in the view, with two wide axes across it.
 * DrawPass works out the axes' ends in widget pixels, maps them to model points at one fixed
 * depth, and steps outwards from the centre by m_scale model units. As the ends are fixed in
 * pixels and the spacing in model units, zooming changes the number of lines.
 */
#include "render/mVAstGrid.h"

#include "math/mVFrame.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"

#include <GL/glew.h>

namespace
{
// Inset of the axes' ends from the view's edges, pixels.
constexpr int Inset = 75;
// Window depth at which the grid lies, in front of the model.
constexpr double GridDepth = 0.05;

void Segment(const mVPoint& a, const mVPoint& b)
{
    glVertex3d(a[0], a[1], a[2]);
    glVertex3d(b[0], b[1], b[2]);
}

void LineColor(int k)
{
    // Each fifth line from the centre takes the axes' colour.
    if (k % 5 == 0)
        glColor3ub(214, 185, 48);
    else
        glColor3ub(159, 175, 191);
}
} // namespace

void mVAstGrid::SetScale(int scale)
{
    // A zero spacing would divide by zero and a negative one never ends the line loops.
    if (scale >= 1)
        m_scale = scale;
}

void mVAstGrid::Draw(mVView* view)
{
    if (GetRender() == nullptr || view == nullptr)
        return;
    DrawWithDepthProtocol(view, [this](mVView* v, AstDepthMode) { DrawPass(v); });
}

void mVAstGrid::DrawPass(mVView* view) const
{
    int totalW = 0;
    int totalH = 0;
    GetRender()->GetViewMgr().GetTotalViewSize(totalW, totalH);
    // Widget coordinates: the view's origin and Center are window coordinates (y up).
    const int x0 = view->Origin().X();
    const int y0 = view->Origin().Y();
    const int w = view->Width();
    const int h = view->Height();
    // Window Y runs up and widget Y down, hence totalH - y. With totalH 600 and a view of 800 by
    // 600 at (0, 0), the centre is (400, 300), the top end is at Y 75 and the bottom end at 525.
    const mVScreenPoint c(x0 + w / 2, totalH - y0 - h / 2);
    const mVPoint top =
        view->MapScreenPointToModel(mVScreenPoint(c.X(), totalH - y0 - h + Inset), GridDepth);
    const mVPoint bottom =
        view->MapScreenPointToModel(mVScreenPoint(c.X(), totalH - y0 - Inset), GridDepth);
    const mVPoint left = view->MapScreenPointToModel(mVScreenPoint(x0 + Inset, c.Y()), GridDepth);
    const mVPoint right =
        view->MapScreenPointToModel(mVScreenPoint(x0 + w - Inset, c.Y()), GridDepth);
    const mVFrame frame = view->GetCursorFrame(c, GridDepth);
    const mVPoint& o = frame.GetOrigin();
    const double s = m_scale;
    const mVVector dx = frame.DirX() * s;
    const mVVector dy = frame.DirY() * s;

    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
                 GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    const int rows = static_cast<int>(o.DistanceToPoint(top) / s);
    for (int k = 1; k <= rows; ++k)
    {
        LineColor(k);
        Segment(left + dy * k, right + dy * k);
        Segment(left - dy * k, right - dy * k);
    }
    const int columns = static_cast<int>(o.DistanceToPoint(left) / s);
    for (int k = 1; k <= columns; ++k)
    {
        LineColor(k);
        Segment(top - dx * k, bottom - dx * k);
        Segment(top + dx * k, bottom + dx * k);
    }
    glEnd();
    glColor3ub(214, 185, 48);
    // The line width cannot change between glBegin and glEnd, so the axes need their own batch;
    // drawn last without depth testing, they cover the thin lines.
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    Segment(top, bottom);
    Segment(left, right);
    glEnd();
    glPopAttrib();
}
