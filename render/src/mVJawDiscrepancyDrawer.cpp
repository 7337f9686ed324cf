#include "mVJawDiscrepancyDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVJawDiscrepancy.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"

#include <GL/glew.h>

using namespace DrawerCommon;

void mVJawDiscrepancyDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* mesh = static_cast<mVJawDiscrepancy*>(entity);
    const mVVBOHandle* handle = PrepareBuffers(view, mesh);
    if (handle == nullptr)
        return;
    for (const Instance& instance : Instances(view, mesh, mVMatrix(), false))
    {
        const bool second = instance.second;
        DrawInstance(*handle, instance.matrix, GL_LIGHTING_BIT | GL_CURRENT_BIT, 7, Modes::All,
                     second ? Blend::Translucent : Blend::Opaque, [mesh, second] {
                         if (second)
                             LimitedColor(100);
                         else
                             (mesh->IsSelected() ? mVMaterial::SelectionGold() : mVMaterial::Discrepancy())
                                 .Apply();
                     });
    }
}

void mVJawDiscrepancyDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVJawDiscrepancy*>(entity), entity->GetID(), PickMatrices(view, entity));
}
