#pragma once
// The process-wide registry of OBB trees, one per mesh, keyed by the mesh's address. The
// lock covers only AddItem's and RemoveItem's look-ups, insertion and erasure; GetOBBTree,
// IsMeshInMap, Clear and the building and deletion of trees run outside it. Removing a mesh before
// destroying it is the owner's duty (debug builds stop when a registered mesh is destroyed).

#include "core/mVCoreExport.h"
#include "kit/mVLocker.h"

#include <map>
#include <memory>

class mVMesh;
class mVOBBTree;

class MV_CORE_EXPORT mVOBBTreeMgr
{
public:
    // Created on the first call (safe against concurrent first calls), destroyed at exit.
    static mVOBBTreeMgr* GetInstance();
    // Whether the live registry (if any) holds the mesh; creates nothing.
    static bool IsRegistered(const mVMesh* mesh);

    mVOBBTreeMgr(const mVOBBTreeMgr&) = delete;
    mVOBBTreeMgr& operator=(const mVOBBTreeMgr&) = delete;

    // Builds and registers a tree for a mesh that has none. True when the mesh has a tree
    // afterwards; false for a null mesh or one no tree can be built over (fewer than three
    // vertices, no faces, degenerate geometry), which stays unregistered.
    bool AddItem(mVMesh* mesh);
    // The registered tree, or null.
    mVOBBTree* GetOBBTree(const mVMesh* mesh) const;
    bool IsMeshInMap(const mVMesh* mesh) const;
    // Deletes the mesh's tree and its entry; nothing for an unregistered mesh.
    void RemoveItem(const mVMesh* mesh);
    // Deletes every tree; not to be called while other threads use the registry.
    void Clear();

private:
    mVOBBTreeMgr();
    ~mVOBBTreeMgr();
    friend struct std::default_delete<mVOBBTreeMgr>;

    std::map<const mVMesh*, std::unique_ptr<mVOBBTree>> m_trees;
    mVLocker m_lock;
};
