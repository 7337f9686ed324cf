#pragma once
// Teeth: the material of their kind, translucent with state bit 16 or while occlusal
// contacts are shown, a translucent limited-colour second instance.

#include "render/mVDrawer.h"

class mVToothDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;

private:
    // Recomputed at the start of each Draw.
    bool m_bTranslucent = false;
};
