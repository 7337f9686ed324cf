#pragma once
// Texture meshes: textured, or coloured by their scan colours.

#include "render/mVDrawer.h"

class mVTextureDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
