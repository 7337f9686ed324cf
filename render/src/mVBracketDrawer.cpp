#include "mVBracketDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVIDBFixture.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"
#include "render/mVVBOHandleMgr.h"
#include "render/mVView.h"

#include <GL/glew.h>

using namespace DrawerCommon;

namespace
{
constexpr unsigned int Attribs =
    GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT;
constexpr int Stencil = 5;
constexpr int SecondAlpha = 170;
} // namespace

void mVBracketDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* bracket = static_cast<mVBracket*>(entity);
    // A plan may name a bracket system the library does not hold.
    mVBracketGeo* shape = bracket->GetBracketGeo();
    if (shape == nullptr)
        return;
    // Library shapes are shared by every open case; each renderer builds its own buffers.
    const mVVBOHandle* handle = PrepareBuffers(view, shape);
    if (handle == nullptr)
        return;
    // Fixtures are shared by every renderer, so their buffers live in the process-wide cache.
    mVIDBFixture* fixture = bracket->IsShowFixture() ? shape->GetFixture() : nullptr;
    // A renderer's teardown releases the shared buffers; the next paint builds them anew.
    const mVVBOHandle* fixtureHandle =
        fixture == nullptr ? nullptr : PrepareBuffers(view, fixture, mVVBOHandleMgr::GetInstance());
    const bool selected = bracket->IsSelected();
    const bool delayBonding = bracket->IsDelayBonding();
    for (const Instance& instance : Instances(view, bracket, bracket->GetTransform(), false))
    {
        const bool second = instance.second;
        const Blend blend = second ? Blend::Translucent : Blend::Opaque;
        const auto look = [second, selected]
        {
            if (second)
                LimitedColor(SecondAlpha);
            else
                (selected ? mVMaterial::SelectionGold() : mVMaterial::NeutralGrey()).Apply();
        };
        DrawInstance(*handle, instance.matrix, Attribs, Stencil, Modes::None, blend, look);
        if (fixtureHandle == nullptr)
            continue;
        DrawInstance(*fixtureHandle, instance.matrix, Attribs, Stencil, Modes::None, blend,
                     [second, delayBonding, &look]
                     {
                         if (!second && delayBonding)
                             mVMaterial::FixtureRed().Apply();
                         else
                             look();
                     });
    }
}

void mVBracketDrawer::DrawSelect(mVView* view, mVEntity* entity)
{
    const mVBracketGeo* shape = static_cast<mVBracket*>(entity)->GetBracketGeo();
    if (shape != nullptr)
        DrawSelectMesh(*shape, entity->GetID(), PickMatrices(view, entity));
}
