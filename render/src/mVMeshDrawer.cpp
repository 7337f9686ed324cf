/*
 * Draws a plain mesh once, in its own coordinates, and picks it by entity ID. Stored colours, when
 * the mesh has them and a colour buffer exists, are laid over the material.
 */
#include "mVMeshDrawer.h"

#include "DrawerCommon.h"
#include "core/mesh/mVMesh.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"

#include <GL/glew.h>

using namespace DrawerCommon;

void mVMeshDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* mesh = static_cast<mVMesh*>(entity);
    const mVVBOHandle* handle = PrepareBuffers(view, mesh);
    if (handle == nullptr)
        return;
    DrawInstance(
        *handle, mVMatrix(), GL_ENABLE_BIT | GL_LIGHTING_BIT, 1, Modes::All, Blend::Opaque,
        [mesh, handle]
        {
            (mesh->IsSelected() ? mVMaterial::SelectionGold() : mVMaterial::NeutralGrey()).Apply();
            if (mesh->IsColored() && handle->GetColorHandle() != 0)
            {
                // Must follow Apply, which turns colour material off. The tracked ambient and
                // diffuse then come from the buffer, while specular, emission and shininess stay
                // the material's.
                glEnable(GL_COLOR_MATERIAL);
                glEnableClientState(GL_COLOR_ARRAY);
                // The bind comes before glColorPointer, whose null pointer then means offset 0 in
                // this buffer.
                glBindBufferARB(GL_ARRAY_BUFFER_ARB, handle->GetColorHandle());
                glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
            }
        });
}

void mVMeshDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVMesh*>(entity), entity->GetID(), PickMatrices(view, entity));
}
