/*
 * Draws a gum once per placement from its vertex buffers, and picks it by entity ID. Without
 * buffers nothing is drawn.
 */
#include "mVGumDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVGum.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"

#include <GL/glew.h>

using namespace DrawerCommon;

void mVGumDrawer::Draw(mVView* view, mVEntity* entity)
{
    // The cast is unchecked and relies on the manager's table sending just gums here.
    auto* mesh = static_cast<mVGum*>(entity);
    const mVVBOHandle* handle = PrepareBuffers(view, mesh);
    if (handle == nullptr)
        return;
    for (const Instance& instance : Instances(view, mesh, mVMatrix(), false))
    {
        const bool second = instance.second;
        DrawInstance(
            *handle, instance.matrix, GL_LIGHTING_BIT | GL_CURRENT_BIT, 3, Modes::All,
            second ? Blend::Translucent : Blend::Opaque,
            [mesh, second]
            {
                // Selection gold is for the main instance; the second one keeps the limited colour
                // even when the gum is selected.
                if (second)
                    LimitedColor(60);
                else
                    (mesh->IsSelected() ? mVMaterial::SelectionGold() : mVMaterial::Gum()).Apply();
            });
    }
}

void mVGumDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVGum*>(entity), entity->GetID(), PickMatrices(view, entity));
}
