/*
 * Maps an object type to the drawer that paints and picks entities of that type. The shared
 * instance fills its table once, on construction, and lookups afterwards only read it. A drawer
 * therefore serves many entities and views, and should hold no state that belongs to one of them.
 */
#include "render/mVDrawerMgr.h"

#include "mVAttachDrawer.h"
#include "mVBracketDrawer.h"
#include "mVCbctDrawer.h"
#include "mVGumDrawer.h"
#include "mVHingeAxisDrawer.h"
#include "mVJawBoneDrawer.h"
#include "mVJawDiscrepancyDrawer.h"
#include "mVJawDrawer.h"
#include "mVMeshDrawer.h"
#include "mVStageDrawer.h"
#include "mVTextureDrawer.h"
#include "mVToothDrawer.h"

mVDrawerMgr* mVDrawerMgr::GetInstance()
{
    static mVDrawerMgr s_instance;
    return &s_instance;
}

mVDrawerMgr::mVDrawerMgr()
{
    m_drawers[MESH_TYPE] = std::make_unique<mVMeshDrawer>();
    m_drawers[JAW_TYPE] = std::make_unique<mVJawDrawer>();
    m_drawers[TOOTH_TYPE] = std::make_unique<mVToothDrawer>();
    m_drawers[GUM_TYPE] = std::make_unique<mVGumDrawer>();
    m_drawers[BRACKET_TYPE] = std::make_unique<mVBracketDrawer>();
    m_drawers[ATTACHMENT_TYPE] = std::make_unique<mVAttachDrawer>();
    m_drawers[TEXTURE_MESH_TYPE] = std::make_unique<mVTextureDrawer>();
    m_drawers[STAGE_MESH_TYPE] = std::make_unique<mVStageDrawer>();
    m_drawers[JAW_DISCREPANCY_TYPE] = std::make_unique<mVJawDiscrepancyDrawer>();
    m_drawers[CBCT_VOLUME_TYPE] = std::make_unique<mVCbctDrawer>();
    m_drawers[HINGE_AXIS_TYPE] = std::make_unique<mVHingeAxisDrawer>();
    m_drawers[JAW_BONE_TYPE] = std::make_unique<mVJawBoneDrawer>();
}

mVDrawerMgr::~mVDrawerMgr() = default;

// Returns a borrowed pointer; the table keeps ownership. A type without an entry gives null, and
// the renderer then skips the entity.
mVDrawer* mVDrawerMgr::GetDrawer(ObjectType type) const
{
    const auto it = m_drawers.find(type);
    return it == m_drawers.end() ? nullptr : it->second.get();
}
