#pragma once
// What one view draws: per-entity placements (a main and a translucent second instance),
// hidden objects, clip planes and the gums it shows with other geometry.

#include "core/model/mVGum.h"
#include "math/mVPlane.h"
#include "render/mVRenderExport.h"
#include "render/mVTransformEntity.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class mVAstObject;
class mVEntity;
class mVMatrix;
class mVMesh;
class mVObject;
class mVVBOHandleMgr;

class MV_RENDER_EXPORT mVViewDrawInfo
{
public:
    using TransformSet = std::set<mVTransformEntity>;

    mVViewDrawInfo() = default;
    // Copies placements, hidden set and clip planes; replaced gums are not copied.
    mVViewDrawInfo(const mVViewDrawInfo& other);
    mVViewDrawInfo& operator=(const mVViewDrawInfo& other);
    // Deletes the replacement gums (their buffers released first).
    virtual ~mVViewDrawInfo();

    // The cache that holds the buffers of the replacement gums; released with them.
    void SetVBOHandleMgr(mVVBOHandleMgr* mgr) { m_vboMgr = mgr; }

    // --- placements ---
    // The entity's set, created empty when missing.
    TransformSet& GetTransforms(mVEntity* entity);
    const std::map<mVEntity*, TransformSet>& GetTransforms() const { return m_transforms; }
    // The entry with that flag, null when none.
    const mVTransformEntity* GetTransform(mVEntity* entity, bool second) const;
    // Sets the matrix of the entry with that flag, adding it when missing.
    void UpdateTransform(mVEntity* entity, const mVMatrix& matrix, bool second);
    // Drops the entity with all its entries; true.
    bool RemoveTransform(mVEntity* entity);
    // Drops that entry only (the entity may keep an empty set); true.
    bool RemoveTransform(mVEntity* entity, bool second);
    void ClearTransform();
    // Replaces all placements by a copy of other's (nothing when other is this).
    void CopyTransform(const mVViewDrawInfo& other);

    // --- hidden objects (entities and shapes, by address) ---
    void AddHideEntity(mVObject* object);
    void AddHideEntity(const std::vector<mVObject*>& objects);
    void RemoveHideEntity(mVObject* object);
    void RemoveHideEntity(const std::vector<mVObject*>& objects);
    bool IsHideEntity(const mVObject* object) const;
    // Unhides everything but virtual entities (ObjectType 4096).
    void ClearHideEntity();
    void ClearAllHideEntity();
    // Hidden itself, or an attached entity is invisible or hidden.
    bool IsHideAstObject(const mVAstObject* shape) const;

    // --- clip planes (points with a x + b y + c z + d >= 0 stay) ---
    // Replaces every plane by this one.
    void SetClipPlane(const mVPlane& plane);
    void ClearClipPlane() { m_clipPlanes.clear(); }
    const std::vector<mVPlane>& GetClipPlane() const { return m_clipPlanes; }

    // --- replaced gums ---
    // Copies mesh's geometry into this view's replacement of gum (made on first use) and
    // asks for its buffers to be rebuilt.
    void AddReplaceGum(mVGum* gum, const mVMesh& mesh);
    bool IsReplaceGum(const mVEntity* entity) const;
    void ClearReplaceGum();
    // The replacement of each case gum, owned by this draw state.
    const std::map<mVGum*, std::unique_ptr<mVGum>>& GetReplaceGum() const { return m_replaceGums; }

private:
    std::map<mVEntity*, TransformSet> m_transforms;
    std::set<const mVObject*> m_hidden;
    std::vector<mVPlane> m_clipPlanes;
    std::map<mVGum*, std::unique_ptr<mVGum>> m_replaceGums;
    mVVBOHandleMgr* m_vboMgr = nullptr;
};
