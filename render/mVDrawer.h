#pragma once
// Draws one entity kind in a view, once per placement the view holds for it.

#include "render/mVRenderExport.h"

class mVEntity;
class mVView;

class MV_RENDER_EXPORT mVDrawer
{
public:
    virtual ~mVDrawer() = default;
    // Draws the entity (of this drawer's kind) in the view; the GL state is left as found.
    virtual void Draw(mVView* view, mVEntity* entity) = 0;
    // Draws the entity's triangles named by its id, for GL selection mode.
    virtual void DrawSelect(mVView* view, mVEntity* entity) = 0;
};
