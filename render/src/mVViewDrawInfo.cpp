/*
 * Holds what one view draws in its own way: transforms per entity, hidden objects, clip planes and
 * replacement meshes for gums. Entities are keyed by address and not owned, whereas the
 * replacement gums are owned here and their buffers live in the manager behind m_vboMgr. A hidden
 * object has to be taken out before it is deleted, because ClearHideEntity reads the type of those
 * still listed.
 */
#include "render/mVViewDrawInfo.h"

#include "core/mesh/mVEntity.h"
#include "core/model/mVGum.h"
#include "render/mVAstObject.h"
#include "render/mVVBOHandleMgr.h"

mVViewDrawInfo::mVViewDrawInfo(const mVViewDrawInfo& other)
    : m_transforms(other.m_transforms), m_hidden(other.m_hidden), m_clipPlanes(other.m_clipPlanes)
{
}

// Leaves this object's replacement gums and buffer manager as they are: the gums have a single
// owner, and their buffers must still be removable through the same manager.
mVViewDrawInfo& mVViewDrawInfo::operator=(const mVViewDrawInfo& other)
{
    if (this != &other)
    {
        m_transforms = other.m_transforms;
        m_hidden = other.m_hidden;
        m_clipPlanes = other.m_clipPlanes;
    }
    return *this;
}

mVViewDrawInfo::~mVViewDrawInfo()
{
    // Reaches into the buffer manager, which must therefore outlive this object.
    ClearReplaceGum();
}

mVViewDrawInfo::TransformSet& mVViewDrawInfo::GetTransforms(mVEntity* entity)
{
    // Creates an empty set for an unknown entity, unlike GetTransform, which leaves the map alone.
    return m_transforms[entity];
}

const mVTransformEntity* mVViewDrawInfo::GetTransform(mVEntity* entity, bool second) const
{
    const auto it = m_transforms.find(entity);
    if (it == m_transforms.end())
        return nullptr;
    // The matrix in this search key does not matter, since entries of one entity are told apart by
    // the flag. The pointer returned below ends with its entry, so the next UpdateTransform for
    // the same flag invalidates it.
    const auto entry = it->second.find(mVTransformEntity(entity, mVMatrix(), second));
    return entry == it->second.end() ? nullptr : &*entry;
}

void mVViewDrawInfo::UpdateTransform(mVEntity* entity, const mVMatrix& matrix, bool second)
{
    // Set elements are immutable: replace the entry with that flag.
    TransformSet& entries = m_transforms[entity];
    mVTransformEntity entry(entity, matrix, second);
    // Erasing comes first because insert would keep an equal entry, and with it the old matrix.
    entries.erase(entry);
    entries.insert(std::move(entry));
}

bool mVViewDrawInfo::RemoveTransform(mVEntity* entity)
{
    m_transforms.erase(entity);
    return true;
}

bool mVViewDrawInfo::RemoveTransform(mVEntity* entity, bool second)
{
    const auto it = m_transforms.find(entity);
    if (it != m_transforms.end())
        it->second.erase(mVTransformEntity(entity, mVMatrix(), second));
    return true;
}

void mVViewDrawInfo::ClearTransform()
{
    m_transforms.clear();
}

void mVViewDrawInfo::CopyTransform(const mVViewDrawInfo& other)
{
    if (this != &other)
        m_transforms = other.m_transforms;
}

void mVViewDrawInfo::AddHideEntity(mVObject* object)
{
    m_hidden.insert(object);
}

void mVViewDrawInfo::AddHideEntity(const std::vector<mVObject*>& objects)
{
    m_hidden.insert(objects.begin(), objects.end());
}

void mVViewDrawInfo::RemoveHideEntity(mVObject* object)
{
    m_hidden.erase(object);
}

void mVViewDrawInfo::RemoveHideEntity(const std::vector<mVObject*>& objects)
{
    for (mVObject* object : objects)
        m_hidden.erase(object);
}

bool mVViewDrawInfo::IsHideEntity(const mVObject* object) const
{
    return m_hidden.count(object) != 0;
}

void mVViewDrawInfo::ClearHideEntity()
{
    for (auto it = m_hidden.begin(); it != m_hidden.end();)
    {
        // Virtual entities stay hidden here; ClearAllHideEntity drops them too.
        if ((*it)->GetObjectType() == VIRTUAL_ENTITY_TYPE)
            ++it;
        else
            it = m_hidden.erase(it);
    }
}

void mVViewDrawInfo::ClearAllHideEntity()
{
    m_hidden.clear();
}

bool mVViewDrawInfo::IsHideAstObject(const mVAstObject* shape) const
{
    for (const mVEntity* entity : shape->GetAttachedEntity())
    {
        // One invisible or hidden attached entity is enough to hide the whole shape.
        if (!entity->IsVisible() || IsHideEntity(entity))
            return true;
    }
    return IsHideEntity(shape);
}

void mVViewDrawInfo::SetClipPlane(const mVPlane& plane)
{
    m_clipPlanes.assign(1, plane);
}

void mVViewDrawInfo::AddReplaceGum(mVGum* gum, const mVMesh& mesh)
{
    // A second call for the same gum refills the existing object, so its address, the key of its
    // buffer handle, stays the same. The update flag then makes the manager refresh that handle at
    // the next Add.
    std::unique_ptr<mVGum>& replacement = m_replaceGums[gum];
    if (!replacement)
        replacement = std::make_unique<mVGum>();
    replacement->CopyGeometry(mesh);
    replacement->SetUpdateVBO(true);
}

bool mVViewDrawInfo::IsReplaceGum(const mVEntity* entity) const
{
    if (entity == nullptr || entity->GetObjectType() != GUM_TYPE)
        return false;
    // The type check above makes the downcast valid; the const_cast merely fits the map's key
    // type, and nothing is modified.
    return m_replaceGums.count(static_cast<mVGum*>(const_cast<mVEntity*>(entity))) != 0;
}

void mVViewDrawInfo::ClearReplaceGum()
{
    // The replacements' buffers go before the meshes, so no handle outlives its mesh.
    if (m_vboMgr != nullptr)
    {
        for (const auto& entry : m_replaceGums)
            m_vboMgr->Remove(entry.second.get());
    }
    m_replaceGums.clear();
}
