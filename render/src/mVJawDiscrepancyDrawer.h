#pragma once
// Jaw discrepancy meshes: the discrepancy material, a translucent second instance.

#include "render/mVDrawer.h"

class mVJawDiscrepancyDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
