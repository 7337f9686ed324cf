#pragma once
// Attachments: the shape mesh under the attachment's placement in the attachment's colour,
// with a translucent limited-colour second instance. An attachment whose shape is not in the
// library is not drawn.

#include "render/mVDrawer.h"

class mVAttachDrawer : public mVDrawer
{
public:
    void Draw(mVView* view, mVEntity* entity) override;
    void DrawSelect(mVView* view, mVEntity* entity) override;
};
