/*
 * Gives scene objects their default behaviour: they draw nothing, no cursor position hits them,
 * and null entities are refused as attachments. Derived classes hand their drawing to
 * DrawWithDepthProtocol, which runs it once or twice under different depth settings and restores
 * those settings afterwards.
 */
#include "render/mVAstObject.h"

#include <GL/glew.h>

mVAstObject::mVAstObject() = default;

mVAstObject::~mVAstObject() = default;

void mVAstObject::Draw(mVView*) {}

void mVAstObject::DrawHighlight(mVView*) {}

bool mVAstObject::HitTest(mVView*, const mVScreenPoint&)
{
    return false;
}

bool mVAstObject::StopHit()
{
    return true;
}

void mVAstObject::SetFrontMost()
{
    m_bFrontMost = true;
}

void mVAstObject::SetRender(mVOpenGLRender* render)
{
    m_render = render;
}

void mVAstObject::AddAttachedEntity(mVEntity* entity)
{
    if (entity != nullptr)
        m_attached.insert(entity);
}

void mVAstObject::SetAttachedEntity(mVEntity* entity)
{
    m_attached.clear();
    AddAttachedEntity(entity);
}

void mVAstObject::DrawWithDepthProtocol(mVView* view,
                                        const std::function<void(mVView*, AstDepthMode)>& drawPass)
{
    if (!IsVisible())
        return;
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    if (m_bFrontMost)
    {
        glDisable(GL_DEPTH_TEST);
        drawPass(view, AstDepthFrontMost);
    }
    else
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        drawPass(view, AstDepthVisible);
        // This pass reaches just the fragments behind the depth already stored. Depth writes are
        // off for it, since writing would push the stored depths back.
        if (m_bDrawHidden)
        {
            glDepthFunc(GL_GREATER);
            glDepthMask(GL_FALSE);
            drawPass(view, AstDepthHidden);
            glDepthMask(GL_TRUE);
        }
    }
    glPopAttrib();
}

bool mVAstObjectOrder::operator()(const mVAstObject* a, const mVAstObject* b) const
{
    // Higher priority sorts first. Ties fall back to the address, so two distinct objects never
    // compare equivalent and an ordered set keeps both.
    if (a->GetHitPriority() != b->GetHitPriority())
        return a->GetHitPriority() > b->GetHitPriority();
    return std::greater<const mVAstObject*>()(a, b);
}
