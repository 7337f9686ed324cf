#pragma once
// Stage meshes: drawn as translucent second instances when they have no placement.

#include "render/mVDrawer.h"

class mVStageDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
