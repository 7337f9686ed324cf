#include "core/mesh/mVOBBTreeMgr.h"

#include "core/mesh/mVOBBTree.h"

#include <atomic>

namespace
{
// The live registry, for the destruction check of meshes; never creates one.
std::atomic<mVOBBTreeMgr*> g_live{nullptr};
} // namespace

mVOBBTreeMgr::mVOBBTreeMgr()
{
    g_live.store(this);
}

mVOBBTreeMgr::~mVOBBTreeMgr()
{
    Clear();
    g_live.store(nullptr);
}

mVOBBTreeMgr* mVOBBTreeMgr::GetInstance()
{
    static const std::unique_ptr<mVOBBTreeMgr> instance(new mVOBBTreeMgr());
    return instance.get();
}

bool mVOBBTreeMgr::IsRegistered(const mVMesh* mesh)
{
    const mVOBBTreeMgr* live = g_live.load();
    return live && live->IsMeshInMap(mesh);
}

bool mVOBBTreeMgr::AddItem(mVMesh* mesh)
{
    if (!mesh)
        return false;
    // Look-ups inside AddItem and RemoveItem take the lock too, so that concurrent
    // registrations never read the map while it changes; the tree is built outside it.
    m_lock.Lock();
    const bool present = m_trees.count(mesh) != 0;
    m_lock.UnLock();
    if (present)
        return true;
    auto tree = std::make_unique<mVOBBTree>(mesh);
    if (!tree->IsValid())
        return false;
    m_lock.Lock();
    // Another caller may have registered the mesh meanwhile: its tree stays, and ours is
    // deleted when this function returns, outside the lock.
    if (!m_trees.count(mesh))
        m_trees.emplace(mesh, std::move(tree));
    m_lock.UnLock();
    return true;
}

mVOBBTree* mVOBBTreeMgr::GetOBBTree(const mVMesh* mesh) const
{
    const auto it = m_trees.find(mesh);
    return it == m_trees.end() ? nullptr : it->second.get();
}

bool mVOBBTreeMgr::IsMeshInMap(const mVMesh* mesh) const
{
    return m_trees.count(mesh) != 0;
}

void mVOBBTreeMgr::RemoveItem(const mVMesh* mesh)
{
    std::unique_ptr<mVOBBTree> tree;
    m_lock.Lock();
    const auto it = m_trees.find(mesh);
    if (it != m_trees.end())
    {
        tree = std::move(it->second);
        m_trees.erase(it);
    }
    m_lock.UnLock();
    // The tree is deleted here, outside the lock.
}

void mVOBBTreeMgr::Clear()
{
    m_trees.clear();
}
