/*
 * Draws a jaw scan at each of its placements, with the look settled once per call from selection
 * and the alpha state. Picking goes through the shared mesh routine with the entity's ID.
 */
#include "mVJawDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVJaw.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"

#include <GL/glew.h>

using namespace DrawerCommon;

void mVJawDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* jaw = static_cast<mVJaw*>(entity);
    const mVVBOHandle* handle = PrepareBuffers(view, jaw);
    if (handle == nullptr)
        return;
    const bool selected = jaw->IsSelected();
    // Selection wins over transparency: a selected jaw is drawn opaque and gold, whatever its
    // alpha state.
    const bool transparent = jaw->IsAlpha() && !selected;
    // Every placement is drawn as a main instance.
    for (const Instance& instance : Instances(view, jaw, mVMatrix(), false))
    {
        // Blending and material both follow from the same flag; TransparentJaw has a partial alpha
        // that shows only with blending on.
        DrawInstance(*handle, instance.matrix, GL_LIGHTING_BIT, 1, Modes::All,
                     transparent ? Blend::Translucent : Blend::Opaque,
                     [jaw, selected, transparent]
                     {
                         if (selected)
                             mVMaterial::SelectionGold().Apply();
                         else if (transparent)
                         {
                             mVMaterial::TransparentJaw().Apply();
                             const mVMatrix& own = jaw->GetMatrix();
                             // The size test skips a jaw whose matrix was not set up as 4 by 4, as
                             // ToArray fills a 16-value array.
                             if (own.GetRow() == 4 && own.GetCol() == 4)
                             {
                                 double a[16];
                                 own.ToArray(a);
                                 glMultMatrixd(a);
                             }
                         }
                         else
                             mVMaterial::NeutralGrey().Apply();
                     });
    }
}

void mVJawDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVJaw*>(entity), entity->GetID(), PickMatrices(view, entity));
}
