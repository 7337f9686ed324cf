#pragma once
// What the renderer picks and a stored view type. The select type is a mask of ObjectType
// values (core/mesh/mVObject.h): TOOTH_TYPE, BRACKET_TYPE and so on, VERTEX_TYPE alone for
// vertex picking, 0 for nothing.

#include "core/mesh/mVObject.h"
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
