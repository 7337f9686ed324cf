#pragma once
// What the renderer picks (an ObjectType mask, or 128 for vertices) and a stored view type.

#include "kit/mV.h"
#include "render/mVRenderExport.h"

#include <cstdint>

class MV_RENDER_EXPORT mVRenderProp
{
public:
    int32_t GetSelectType() const { return m_selectType; }
    void SetSelectType(int32_t type) { m_selectType = type; }
    mV::ViewType GetViewType() const { return m_viewType; }
    void SetViewType(mV::ViewType type) { m_viewType = type; }

private:
    int32_t m_selectType = 0;
    mV::ViewType m_viewType = mV::DefaultView;
};
