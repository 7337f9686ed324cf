#include "mVToothDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVTooth.h"
#include "render/mVMaterial.h"
#include "render/mVOpenGLRender.h"
#include "render/mVVBOHandle.h"
#include "render/mVView.h"

#include <GL/glew.h>

using namespace DrawerCommon;

namespace
{
// Alpha of the second instance: 0.3 x the limited colour's blue.
constexpr int SecondAlpha = 36;
// A tooth turned by a few degrees about its axis has its second instance within hundredths of
// a millimetre of the main one, in front on one facet and behind on the next: it would show in
// stripes fanning out from the axis. The second instance yields to the main one within this
// distance (mm) and shows only where it stands out.
constexpr double SecondYields = 0.1;
} // namespace

void mVToothDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* tooth = static_cast<mVTooth*>(entity);
    // Contact colouring lies on the teeth's surfaces: the teeth step back to let it through.
    const mVOpenGLRender* render = view->GetRender();
    m_bTranslucent =
        tooth->IsAlpha() || (render != nullptr && render->GetCacheStuff().IsExistOcclusalContact());
    const mVVBOHandle* handle = PrepareBuffers(view, tooth);
    if (handle == nullptr)
        return;
    const bool translucent = m_bTranslucent;
    for (const Instance& instance : Instances(view, tooth, mVMatrix(), false))
    {
        const bool second = instance.second;
        const Blend blend = second || translucent ? Blend::TranslucentNoDepthWrite : Blend::Opaque;
        DrawInstance(*handle, instance.matrix, GL_LIGHTING_BIT | GL_CURRENT_BIT, 2, Modes::All,
                     blend,
                     [tooth, second, translucent]
                     {
                         if (second)
                         {
                             LimitedColor(SecondAlpha);
                             PushBackInDepth(SecondYields);
                         }
                         else if (tooth->IsSelected())
                         {
                             glDisable(GL_BLEND);
                             mVMaterial::SelectionGold().Apply();
                         }
                         else if (translucent)
                             mVMaterial::TranslucentTooth().Apply();
                         else
                             mVMaterial::ToothOfKind(tooth->GetToothKind()).Apply();
                     });
    }
}

void mVToothDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    DrawSelectMesh(*static_cast<mVTooth*>(entity), entity->GetID(), PickMatrices(view, entity));
}
