/*
 * Draws stage meshes in the gum material and, for picking, under their entity ID; both paths cast
 * unchecked, so the entity must be an mVMesh.
 */
#include "mVStageDrawer.h"

#include "DrawerCommon.h"
#include "core/mesh/mVMesh.h"
#include "render/mVMaterial.h"

using namespace DrawerCommon;

void mVStageDrawer::Draw(mVView* view, mVEntity* entity)
{
    DrawPlacedMesh(view, static_cast<mVMesh*>(entity), true, mVMaterial::Gum());
}

void mVStageDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVMesh*>(entity), entity->GetID(), PickMatrices(view, entity));
}
