/*
 * Draws a path as a line strip through stored points, limited by m_index, which is set again
 * whenever the points change here. The path has no highlight and cannot be hit.
 */
#include "render/mVAstTrajectory.h"

#include "AstDrawCommon.h"

#include <GL/glew.h>
#include <algorithm>

mVAstTrajectory::mVAstTrajectory()
{
    SetColor(mVColor(255, 128, 128, 255));
}

void mVAstTrajectory::addPoint(const mVPoint& point)
{
    m_points.push_back(point);
    m_index = static_cast<int>(m_points.size()) - 1;
}

void mVAstTrajectory::setPoints(const std::vector<mVPoint>& points)
{
    m_points = points;
    m_index = static_cast<int>(m_points.size()) - 1;
}

void mVAstTrajectory::clear()
{
    m_points.clear();
    m_index = 0;
}

void mVAstTrajectory::Draw(mVView* view)
{
    DrawWithDepthProtocol(view, [this](mVView*, AstDepthMode mode) { DrawPass(mode); });
}

void mVAstTrajectory::DrawPass(AstDepthMode mode) const
{
    // Clamping keeps a too large m_index from reading past the list. An empty list given to
    // setPoints makes it -1, which the next check catches. Returning before glPushAttrib keeps
    // pushes and pops paired.
    const int count = std::min(static_cast<int>(m_points.size()), m_index);
    if (count <= 0)
        return;
    glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    AstDraw::PassColor(GetColor(), mode);
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    glDisable(GL_LINE_STIPPLE);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; ++i)
    {
        const mVPoint& p = m_points[static_cast<size_t>(i)];
        glVertex3d(p[0], p[1], p[2]);
    }
    glEnd();
    glPopAttrib();
}

void mVAstTrajectory::DrawHighlight(mVView*) {}

bool mVAstTrajectory::HitTest(mVView*, const mVScreenPoint&)
{
    return false;
}
