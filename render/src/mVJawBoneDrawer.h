#pragma once
// Jaw bones: grey or gold, placements not consulted; no points in display mode 3.

#include "render/mVDrawer.h"

class mVJawBoneDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
