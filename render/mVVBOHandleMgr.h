#pragma once
// Meshes and their vertex buffers. Each renderer owns one for its model; one process-wide
// manager holds the buffers shared by bracket fixtures. Needs the GL context current.

#include "render/mVRenderExport.h"
#include "render/mVVBOHandle.h"

#include <map>
#include <memory>

class mVMesh;

class MV_RENDER_EXPORT mVVBOHandleMgr
{
public:
    mVVBOHandleMgr() = default;
    // Deletes every buffer.
    virtual ~mVVBOHandleMgr();
    mVVBOHandleMgr(const mVVBOHandleMgr&) = delete;
    mVVBOHandleMgr& operator=(const mVVBOHandleMgr&) = delete;

    // The process-wide manager, destroyed at process exit.
    static mVVBOHandleMgr* GetInstance();

    // When the mesh's update flag is set: builds (or rebuilds) its buffers and clears the
    // flag. Nothing otherwise, or for null.
    void Add(mVMesh* mesh);
    // Lent; null when the mesh has no buffers.
    mVVBOHandle* GetHandle(const mVMesh* mesh) const;
    // Deletes the mesh's buffers; nothing when it has none.
    void Remove(const mVMesh* mesh);
    void Clear();

private:
    std::map<const mVMesh*, std::unique_ptr<mVVBOHandle>> m_handles;
};
