/*
 * Draws texture meshes from their prepared buffers, once per instance, and draws them for picking
 * by entity ID. Each instance first gets a base material, then either texture coordinates with a
 * texture or a colour array. Texture coordinates win when both are available, and a mesh with
 * neither keeps the plain material.
 */
#include "mVTextureDrawer.h"

#include "DrawerCommon.h"
#include "core/mesh/mVTextureMesh.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"

#include <GL/glew.h>

using namespace DrawerCommon;

void mVTextureDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* mesh = static_cast<mVTextureMesh*>(entity);
    const mVVBOHandle* handle = PrepareBuffers(view, mesh);
    if (handle == nullptr)
        return;
    for (const Instance& instance : Instances(view, mesh, mVMatrix(), false))
    {
        // The callback adds this mesh's own state for one instance, so the selection and colour
        // choices are made again for each.
        DrawInstance(*handle, instance.matrix, GL_ENABLE_BIT | GL_LIGHTING_BIT, 1, Modes::None,
                     instance.second ? Blend::TranslucentNoDepthWrite : Blend::Opaque,
                     [mesh, handle]
                     {
                         if (mesh->IsSelected())
                         {
                             // A selected mesh is drawn without blending, even as a second
                             // instance.
                             glDisable(GL_BLEND);
                             mVMaterial::SelectionGold().Apply();
                         }
                         else
                             mVMaterial::Tooth().Apply();
                         if (mesh->HasUV() && handle->GetUVHandle() != 0)
                         {
                             glEnable(GL_TEXTURE_2D);
                             glBindTexture(GL_TEXTURE_2D, handle->GetTextureHandle());
                             glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                             glBindBufferARB(GL_ARRAY_BUFFER_ARB, handle->GetUVHandle());
                             // With a buffer bound, the null pointer means offset zero in that
                             // buffer, so the bind must come before this call.
                             glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
                         }
                         else if (mesh->IsColored() && handle->GetColorHandle() != 0)
                         {
                             // A selected mesh keeps the gold material here instead of the scan
                             // one.
                             if (!mesh->IsSelected())
                                 mVMaterial::ColoredScan().Apply();
                             glEnable(GL_COLOR_MATERIAL);
                             glEnableClientState(GL_COLOR_ARRAY);
                             glBindBufferARB(GL_ARRAY_BUFFER_ARB, handle->GetColorHandle());
                             glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
                         }
                     });
    }
    // The saved attribute groups do not include texture bindings, so the texture is unbound by
    // hand after the loop.
    glBindTexture(GL_TEXTURE_2D, 0);
}

void mVTextureDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVTextureMesh*>(entity), entity->GetID(),
                   PickMatrices(view, entity));
}
