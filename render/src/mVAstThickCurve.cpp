/*
 * Shows a spline curve as a tube by sweeping a mesh along it, and picks it by the tube's vertices.
 * SetInfo rebuilds the mesh; when the sweep fails no tube is left, and drawing, highlighting and
 * hit testing do nothing until a later call succeeds. The mesh is owned here, but its buffers are
 * released through the object from GetRender, which therefore has to outlive the tube.
 */
#include "render/mVAstThickCurve.h"

#include "AstDrawCommon.h"
#include "core/mesh/mVCreateSweepMeshCommand.h"
#include "core/mesh/mVMesh.h"
#include "render/mVView.h"

#include <GL/glew.h>

mVAstThickCurve::mVAstThickCurve() = default;

mVAstThickCurve::~mVAstThickCurve()
{
    ReleaseTube();
}

void mVAstThickCurve::ReleaseTube()
{
    // Buffers go before the mesh, since the release call takes the mesh itself.
    if (m_tube)
        AstDraw::ReleaseMeshBuffers(GetRender(), *m_tube);
    m_tube.reset();
}

void mVAstThickCurve::SetInfo(const mVSplineCurve& curve, double radius)
{
    ReleaseTube();
    mVCreateSweepMeshCommand sweep(radius, curve);
    if (sweep.Execute())
        m_tube.reset(sweep.GetMesh());
}

void mVAstThickCurve::Draw(mVView* view)
{
    if (!m_tube)
        return;
    DrawWithDepthProtocol(view, [this](mVView*, AstDepthMode mode) { DrawPass(mode); });
}

void mVAstThickCurve::DrawPass(AstDepthMode mode)
{
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
                 GL_COLOR_BUFFER_BIT);
    if (IsAlpha())
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
        glDepthMask(GL_FALSE);
        const mVColor& c = GetColor();
        // Takes one hundredth of a channel, cut to a whole number: 255 gives 2, and values below
        // 100 give 0.
        glColor4ub(static_cast<GLubyte>(static_cast<int>(c.GetR() * 0.01)),
                   static_cast<GLubyte>(static_cast<int>(c.GetG() * 0.01)),
                   static_cast<GLubyte>(static_cast<int>(c.GetB() * 0.01)),
                   static_cast<GLubyte>(static_cast<int>(c.GetA() * 0.01)));
    }
    else
    {
        AstDraw::Color3(GetColor());
    }
    if (mode == AstDepthHidden)
        glDepthMask(GL_FALSE);
    AstDraw::DrawMeshBuffers(GetRender(), *m_tube);
    glPopAttrib();
}

void mVAstThickCurve::DrawHighlight(mVView*)
{
    if (!m_tube)
        return;
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT |
                 GL_ENABLE_BIT);
    // Without the depth test the highlighted tube shows through whatever lies in front of it.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    AstDraw::Color3(GetHighLightColor());
    AstDraw::DrawMeshBuffers(GetRender(), *m_tube);
    glPopAttrib();
}

bool mVAstThickCurve::HitTest(mVView* view, const mVScreenPoint& p)
{
    if (!m_tube)
        return false;
    // Stops at the first vertex found at the cursor. The depth is not used, so a tube behind other
    // objects is hit too.
    for (int32_t i = 0; i < m_tube->GetVertexCount(); ++i)
    {
        double depth = 0.0;
        if (view->MapModelPointToScreen(m_tube->GetVertex(i).GetPos(), depth).HitTest(p))
            return true;
    }
    return false;
}
