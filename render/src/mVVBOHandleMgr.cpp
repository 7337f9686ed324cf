/*
 * Keeps one vertex buffer handle per mesh, keyed by the mesh's address: Add creates or refreshes
 * it, and Remove or Clear destroys it before dropping the entry.
 */
#include "render/mVVBOHandleMgr.h"

#include "core/mesh/mVMesh.h"

mVVBOHandleMgr::~mVVBOHandleMgr() = default;

mVVBOHandleMgr* mVVBOHandleMgr::GetInstance()
{
    static mVVBOHandleMgr s_instance;
    return &s_instance;
}

void mVVBOHandleMgr::Add(mVMesh* mesh)
{
    // A mesh whose update flag is clear but which has no handle yet still goes on, so its first
    // Add creates one.
    if (mesh == nullptr || (!mesh->IsUpdateVBO() && GetHandle(mesh) != nullptr))
        return;
    std::unique_ptr<mVVBOHandle>& handle = m_handles[mesh];
    if (!handle)
    {
        handle = std::make_unique<mVVBOHandle>(mesh);
        handle->Create();
    }
    else
        handle->Update();
    mesh->SetUpdateVBO(false);
}

mVVBOHandle* mVVBOHandleMgr::GetHandle(const mVMesh* mesh) const
{
    const auto it = m_handles.find(mesh);
    return it == m_handles.end() ? nullptr : it->second.get();
}

void mVVBOHandleMgr::Remove(const mVMesh* mesh)
{
    const auto it = m_handles.find(mesh);
    if (it == m_handles.end())
        return;
    it->second->Destroy();
    m_handles.erase(it);
}

void mVVBOHandleMgr::Clear()
{
    for (auto& entry : m_handles)
        entry.second->Destroy();
    m_handles.clear();
}
