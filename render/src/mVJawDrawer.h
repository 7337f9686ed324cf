#pragma once
// Jaw scans: grey, gold when selected, translucent green with state bit 16.

#include "render/mVDrawer.h"

class mVJawDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
