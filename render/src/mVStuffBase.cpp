/*
 * Draws an object that depends on other entities: if one related entity is invisible or hidden in
 * the view, nothing is drawn. Otherwise DrawCore runs, inside the owner's transform when the view
 * has one for it.
 */
#include "render/mVStuffBase.h"

#include "core/mesh/mVEntity.h"
#include "render/mVView.h"

#include <GL/glew.h>

mVStuffBase::~mVStuffBase() = default;

mVEntity* mVStuffBase::GetOwner() const
{
    return nullptr;
}

// Stored pointers are dereferenced on each Draw, so an entity must stay alive while listed.
void mVStuffBase::AddRelatedEntity(mVEntity* entity)
{
    if (entity != nullptr)
        m_related.push_back(entity);
}

void mVStuffBase::Draw(mVView* view)
{
    if (view == nullptr)
        return;
    const mVViewDrawInfo& info = view->GetDrawInfos();
    for (const mVEntity* entity : m_related)
        if (!entity->IsVisible() || info.IsHideEntity(entity))
            return;
    mVEntity* owner = GetOwner();
    const mVTransformEntity* placed = owner != nullptr ? info.GetTransform(owner, false) : nullptr;
    if (placed == nullptr)
    {
        DrawCore(view);
        return;
    }
    double m[16];
    placed->GetMatrix().ToArray(m);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(m);
    DrawCore(view);
    // DrawCore may leave another matrix mode current, and the pop must hit the modelview stack.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
