/*
 * Hands discrepancy meshes to the shared placed-mesh drawing with their own material, and picks
 * them by entity ID at the same placements.
 */
#include "mVJawDiscrepancyDrawer.h"

#include "DrawerCommon.h"
#include "core/mesh/mVMesh.h"
#include "render/mVMaterial.h"

using namespace DrawerCommon;

void mVJawDiscrepancyDrawer::Draw(mVView* view, mVEntity* entity)
{
    DrawPlacedMesh(view, static_cast<mVMesh*>(entity), false, mVMaterial::Discrepancy());
}

void mVJawDiscrepancyDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVMesh*>(entity), entity->GetID(), PickMatrices(view, entity));
}
