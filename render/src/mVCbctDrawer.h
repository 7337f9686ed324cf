#pragma once
// CBCT volumes: not their voxels but the ray caster's image, shown through the overlays' CBCT
// image shape; each draw answers the caster's render request once.

#include "render/mVDrawer.h"

class mVCbctDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
