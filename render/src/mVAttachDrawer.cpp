/*
 * Draws an attachment for display and for picking, both from the shape it refers to, and draws
 * nothing when that shape is null. Draw gets buffers for the shape, then renders it once per
 * placement from Instances, with a look that depends on the instance and the selection. DrawSelect
 * takes its placements from PickMatrices and passes the entity's ID along with the mesh.
 */
#include "mVAttachDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeo.h"
#include "kit/mVColor.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"

#include <GL/glew.h>

using namespace DrawerCommon;

namespace
{
constexpr unsigned int Attribs =
    GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT;
constexpr int Stencil = 6;
constexpr int SecondAlpha = 170;
} // namespace

void mVAttachDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* attach = static_cast<mVAttach*>(entity);
    // A plan may name an attachment shape the library does not hold.
    mVAttachGeo* shape = attach->GetAttachGeo();
    if (shape == nullptr)
        return;
    // The first drawing builds the buffers from the shape; later ones share them.
    if (!attach->IsGeoInitiated())
    {
        // Must come before PrepareBuffers. The request is put on the shape but remembered on the
        // attachment, so two attachments with one shape each ask once.
        shape->SetUpdateVBO(true);
        attach->SetGeoInitiated(true);
    }
    const mVVBOHandle* handle = PrepareBuffers(view, shape);
    if (handle == nullptr)
        return;
    const bool selected = attach->IsSelected();
    const mVColor color = attach->GetColor();
    for (const Instance& instance : Instances(view, attach, attach->GetTransform(), false))
    {
        const bool second = instance.second;
        DrawInstance(*handle, instance.matrix, Attribs, Stencil, Modes::None,
                     second ? Blend::Translucent : Blend::Opaque,
                     [second, selected, &color]
                     {
                         // The second instance is tested first, so it keeps its translucent look
                         // even when the attachment is selected.
                         if (second)
                             LimitedColor(SecondAlpha);
                         else if (selected)
                             mVMaterial::SelectionGold().Apply();
                         else
                         {
                             // Under fixed-function lighting glColor has no effect on the material
                             // unless GL_COLOR_MATERIAL is enabled.
                             glEnable(GL_COLOR_MATERIAL);
                             glColor3ub(static_cast<GLubyte>(color.GetR()),
                                        static_cast<GLubyte>(color.GetG()),
                                        static_cast<GLubyte>(color.GetB()));
                         }
                     });
    }
}

void mVAttachDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    const mVAttachGeo* shape = static_cast<mVAttach*>(entity)->GetAttachGeo();
    if (shape != nullptr)
        DrawSelectMesh(*shape, entity->GetID(), PickMatrices(view, entity));
}
