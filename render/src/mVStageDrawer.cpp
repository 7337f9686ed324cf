#include "mVStageDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVStageMesh.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"

#include <GL/glew.h>

using namespace DrawerCommon;

void mVStageDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* mesh = static_cast<mVStageMesh*>(entity);
    const mVVBOHandle* handle = PrepareBuffers(view, mesh);
    if (handle == nullptr)
        return;
    for (const Instance& instance : Instances(view, mesh, mVMatrix(), true))
    {
        const bool second = instance.second;
        DrawInstance(*handle, instance.matrix, GL_LIGHTING_BIT | GL_CURRENT_BIT, 7, Modes::All,
                     second ? Blend::Translucent : Blend::Opaque, [mesh, second] {
                         if (second)
                             LimitedColor(100);
                         else
                             (mesh->IsSelected() ? mVMaterial::SelectionGold() : mVMaterial::Gum())
                                 .Apply();
                     });
    }
}

void mVStageDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVStageMesh*>(entity), entity->GetID(), PickMatrices(view, entity));
}
