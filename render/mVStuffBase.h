#pragma once
// A measurement label: a small group of annotation shapes showing one measurement of a tooth
// or tooth pair. Its shapes are its own and never enter the renderer's shape set.

#include "render/mVRenderExport.h"

#include <vector>

class mVEntity;
class mVView;

class MV_RENDER_EXPORT mVStuffBase
{
public:
    mVStuffBase() = default;
    mVStuffBase(const mVStuffBase&) = delete;
    mVStuffBase& operator=(const mVStuffBase&) = delete;
    virtual ~mVStuffBase();

    // The entity whose main-instance placement in a view moves the label; none here.
    virtual mVEntity* GetOwner() const;
    // Draws the label's shapes (null members skipped).
    virtual void DrawCore(mVView* view) = 0;

    // Nothing when a related entity is invisible or hidden in the view; otherwise DrawCore,
    // under the owner's main-instance placement when the view holds one.
    void Draw(mVView* view);

    // Borrowed; null is ignored.
    void AddRelatedEntity(mVEntity* entity);
    const std::vector<mVEntity*>& GetRelatedEntity() const { return m_related; }

private:
    std::vector<mVEntity*> m_related;
};
