/*
 * Keeps one flattened copy per source mesh in the shared object from GetInstance, keyed by the
 * mesh's address. AddItem computes the copy with the boundary projected to a plane, GetMesh2D
 * looks it up, and RemoveItem or Clear destroys it. The map owns the copies, so a pointer from
 * GetMesh2D lasts only until its entry goes.
 */
#include "core/mesh/mVParameterizedMeshMgr.h"

#include "core/mesh/mVMesh.h"
#include "core/mesh/mVMeshParameterizeCommand.h"

mVParameterizedMeshMgr::~mVParameterizedMeshMgr()
{
    Clear();
}

mVParameterizedMeshMgr* mVParameterizedMeshMgr::GetInstance()
{
    static const std::unique_ptr<mVParameterizedMeshMgr> instance(new mVParameterizedMeshMgr());
    return instance.get();
}

void mVParameterizedMeshMgr::AddItem(mVMesh* mesh)
{
    if (mesh == nullptr || GetMesh2D(mesh) != nullptr)
        return;
    mVMeshParameterizeCommand command(mesh, BoundaryProjectToPlane);
    if (!command.Execute())
        return;
    std::unique_ptr<mVMesh> flat = command.CreateParameterMesh();
    m_lock.Lock();
    // Another caller may have registered the mesh meanwhile: ours is deleted on return.
    if (m_meshes.count(mesh) == 0)
        m_meshes.emplace(mesh, std::move(flat));
    m_lock.UnLock();
}

mVMesh* mVParameterizedMeshMgr::GetMesh2D(const mVMesh* mesh) const
{
    const auto it = m_meshes.find(mesh);
    return it == m_meshes.end() ? nullptr : it->second.get();
}

void mVParameterizedMeshMgr::RemoveItem(const mVMesh* mesh)
{
    // Takes the copy out of the map so that its destructor runs on return, after the lock is
    // released.
    std::unique_ptr<mVMesh> flat;
    m_lock.Lock();
    const auto it = m_meshes.find(mesh);
    if (it != m_meshes.end())
    {
        flat = std::move(it->second);
        m_meshes.erase(it);
    }
    m_lock.UnLock();
}

void mVParameterizedMeshMgr::Clear()
{
    m_meshes.clear();
}
