#pragma once
// The drawer of every entity kind, shared by all renderers of the process.

#include "core/mesh/mVObject.h"
#include "render/mVRenderExport.h"

#include <map>
#include <memory>

class mVDrawer;

class MV_RENDER_EXPORT mVDrawerMgr
{
public:
    // Created on first use; deletes its drawers at process exit.
    static mVDrawerMgr* GetInstance();
    ~mVDrawerMgr();
    mVDrawerMgr(const mVDrawerMgr&) = delete;
    mVDrawerMgr& operator=(const mVDrawerMgr&) = delete;

    // The drawer registered for exactly that kind; null when none.
    mVDrawer* GetDrawer(ObjectType type) const;

private:
    mVDrawerMgr();

    std::map<ObjectType, std::unique_ptr<mVDrawer>> m_drawers;
};
