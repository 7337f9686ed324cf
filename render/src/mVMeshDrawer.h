#pragma once
// Plain meshes: grey or gold, with their vertex or face colours; placements not consulted.

#include "render/mVDrawer.h"

class mVMeshDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
