#pragma once
// The hinge axis: a rod through both condyle points with a ball at each end and at each point.

#include "render/mVDrawer.h"

class mVHingeAxisDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
