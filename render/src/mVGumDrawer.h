#pragma once
// Gums: the gum material, a translucent limited-colour second instance.

#include "render/mVDrawer.h"

class mVGumDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
