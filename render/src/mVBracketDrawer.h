#pragma once
// Brackets: the shape mesh under the bracket's placement in neutral grey, with its bonding
// fixture when shown (red for delay bonding), and a translucent limited-colour second
// instance. A bracket whose shape is not in the library is not drawn.

#include "render/mVDrawer.h"

class mVBracketDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
