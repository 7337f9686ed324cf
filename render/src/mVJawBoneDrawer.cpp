/*
 * Draws a jaw bone once, in its own coordinates, from its vertex buffers. Selection changes just
 * the material, and a bone without buffers is skipped.
 */
#include "mVJawBoneDrawer.h"

#include "DrawerCommon.h"
#include "core/model/mVJawBone.h"
#include "render/mVMaterial.h"
#include "render/mVVBOHandle.h"

#include <GL/glew.h>

using namespace DrawerCommon;

void mVJawBoneDrawer::Draw(mVView* view, mVEntity* entity)
{
    auto* bone = static_cast<mVJawBone*>(entity);
    const mVVBOHandle* handle = PrepareBuffers(view, bone);
    if (handle == nullptr)
        return;
    // The empty matrix means no placement; the lighting group saves the material that the callback
    // sets.
    DrawInstance(
        *handle, mVMatrix(), GL_LIGHTING_BIT | GL_CURRENT_BIT, 8, Modes::NoPoints, Blend::Opaque,
        [bone] {
            (bone->IsSelected() ? mVMaterial::SelectionGold() : mVMaterial::NeutralGrey()).Apply();
        });
}

// Jaw bones are not picked.
void mVJawBoneDrawer::DrawSelect(mVView*, mVEntity*) {}
