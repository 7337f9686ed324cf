#pragma once
// The process-wide registry of parameter meshes (flat copies made by the parameterisation
// with boundary type 0), keyed by the mesh's address. The lock covers only insertion and
// erasure; look-ups, Clear and the deletion of parameter meshes run outside it.

#include "core/mVCoreExport.h"
#include "kit/mVLocker.h"

#include <map>
#include <memory>

class mVMesh;

class MV_CORE_EXPORT mVParameterizedMeshMgr
{
public:
    // Created on first use, destroyed at process exit.
    static mVParameterizedMeshMgr* GetInstance();

    mVParameterizedMeshMgr(const mVParameterizedMeshMgr&) = delete;
    mVParameterizedMeshMgr& operator=(const mVParameterizedMeshMgr&) = delete;

    // Parameterises a mesh without an entry and registers its parameter mesh; a mesh the
    // parameterisation cannot handle stays unregistered.
    void AddItem(mVMesh* mesh);
    // The parameter mesh of a registered mesh, or null.
    mVMesh* GetMesh2D(const mVMesh* mesh) const;
    // Deletes the parameter mesh and the entry; nothing for an unregistered mesh.
    void RemoveItem(const mVMesh* mesh);
    // Deletes every parameter mesh; not to be called while the registry is in use.
    void Clear();

private:
    mVParameterizedMeshMgr() = default;
    ~mVParameterizedMeshMgr();
    friend struct std::default_delete<mVParameterizedMeshMgr>;

    std::map<const mVMesh*, std::unique_ptr<mVMesh>> m_meshes;
    mVLocker m_lock;
};
