#pragma once
// Meshes and their vertex buffers. Each renderer owns one for its model; one process-wide
// manager holds the buffers shared by bracket fixtures, which every renderer releases at its
// teardown. Needs the GL context current (destruction aside).

#include "render/mVRenderExport.h"
#include "render/mVVBOHandle.h"

#include <map>
#include <memory>

class mVMesh;

class MV_RENDER_EXPORT mVVBOHandleMgr
{
public:
    mVVBOHandleMgr() = default;
    // Forgets what is left without a GL call: it may run at process exit, when no context is
    // current. Clear first to delete the buffers.
    virtual ~mVVBOHandleMgr();
    mVVBOHandleMgr(const mVVBOHandleMgr&) = delete;
    mVVBOHandleMgr& operator=(const mVVBOHandleMgr&) = delete;

    // The process-wide manager, destroyed at process exit; empty after a renderer's teardown.
    static mVVBOHandleMgr* GetInstance();

    // When the mesh's update flag is set, or the mesh has no buffers here (another manager
    // built them and cleared the flag, or Clear deleted them): builds (or rebuilds) its
    // buffers and clears the flag. Nothing otherwise, or for null.
    void Add(mVMesh* mesh);
    // Lent; null when the mesh has no buffers.
    mVVBOHandle* GetHandle(const mVMesh* mesh) const;
    // Deletes the mesh's buffers; nothing when it has none.
    void Remove(const mVMesh* mesh);
    // Deletes every buffer.
    void Clear();

private:
    std::map<const mVMesh*, std::unique_ptr<mVVBOHandle>> m_handles;
};
