/*
 * Draws a straight segment, plain or dashed, with a chosen width in pixels and without lighting.
 * It takes no part in picking: HitTest reports false and DrawHighlight is empty.
 */
#include "render/mVAstLine.h"

#include "AstDrawCommon.h"

#include <GL/glew.h>

void mVAstLine::SetInfo(const mVPoint& start, const mVPoint& stop)
{
    m_start = start;
    m_stop = stop;
}

void mVAstLine::Draw(mVView* view)
{
    DrawWithDepthProtocol(view, [this](mVView*, AstDepthMode mode) { DrawPass(mode); });
}

void mVAstLine::DrawPass(AstDepthMode mode) const
{
    glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    AstDraw::PassColor(GetColor(), mode);
    glDisable(GL_LIGHTING);
    glLineWidth(static_cast<GLfloat>(m_width));
    if (m_type == AstLineDashed)
    {
        glEnable(GL_LINE_STIPPLE);
        // The pattern is read from the lowest bit, so this gives 8 pixels on, then 8 off.
        glLineStipple(1, 0x00FF);
    }
    glBegin(GL_LINES);
    glVertex3d(m_start[0], m_start[1], m_start[2]);
    glVertex3d(m_stop[0], m_stop[1], m_stop[2]);
    glEnd();
    glPopAttrib();
}

void mVAstLine::DrawHighlight(mVView*) {}

bool mVAstLine::HitTest(mVView*, const mVScreenPoint&)
{
    return false;
}
