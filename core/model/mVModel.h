#pragma once
// The open case: the case record and every entity of the case, by kind and by id.

#include "core/mVCoreExport.h"
#include "core/model/mVCaseInfo.h"
#include "kit/mV.h"
#include "math/mVBox.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class mVCbct;
class mVEdge;
class mVEntity;
class mVFace;
class mVFrame;
class mVGum;
class mVHingeAxis;
class mVJaw;
class mVJawBone;
class mVJawDiscrepancy;
class mVMesh;
class mVStageMesh;
class mVTextureMesh;
class mVTooth;
class mVVertex;

class MV_CORE_EXPORT mVModel
{
public:
    mVModel();
    // Deletes every entity the model owns, whatever list it is in.
    ~mVModel();
    mVModel(const mVModel&) = delete;
    mVModel& operator=(const mVModel&) = delete;

    // Deletes the jaws, gums, teeth, meshes, CBCT volume, hinge axis and jaw bones (shadow
    // entities are only dropped from the lists), clears the case record, the box and the id
    // index. Texture meshes, stage meshes and jaw discrepancies stay listed and owned.
    void Clear();
    void ClearCaseInfo() { m_caseInfo.Clear(); }

    // Takes the entity (unless its shadow flag says it is owned elsewhere): computes its
    // box, unites it into the model box, lists it by its kind and indexes it by id unless
    // that id is indexed already. A new CBCT volume or hinge axis replaces the model's one,
    // which is deleted and dropped from the index. Null, or an entity the model already
    // holds, is ignored.
    void AddEntity(mVEntity* entity);
    // Drops the entity from its list (first occurrence) and its index entry, then deletes it
    // when the model owns it (shadow entities stay alive). The box is not recomputed.
    void DeleteEntity(mVEntity* entity);
    // The box becomes the union of the boxes of the entities GetEntities lists.
    void CalculateBox();
    // Next entity id := largest id of the listed entities + 1 (at least 100, at most the
    // largest int32).
    void SetNextEntityId();
    // Orders the teeth 18..11, 21..28, 48..41, 31..38; numbers of other quadrants come after
    // them in ascending order; equal numbers keep their order.
    void SortTeeth();

    // Append to out without clearing it. GetEntities: jaws, gums, meshes, texture meshes,
    // stage meshes, jaw discrepancies, teeth (GetTeethEntity), CBCT volume, hinge axis, jaw
    // bones. GetTeethEntity: the teeth not selected in list order, and the selected ones
    // put at the very front of out.
    void GetEntities(std::vector<mVEntity*>& out) const;
    void GetTeethEntity(std::vector<mVEntity*>& out) const;

    // Lookups: the first match in list order, null when none.
    mVEntity* GetEntityByID(int32_t id) const;
    mVTooth* GetTooth(int32_t fdi) const;
    mVJaw* GetJaw(bool upper) const;
    mVGum* GetGum(bool upper) const;
    mVJawBone* GetJawBone(bool upper) const;
    mVStageMesh* GetStageMesh(bool upper) const;
    mVJawDiscrepancy* GetJawDiscrepancy(int32_t mode) const;
    // True when some tooth is not marked deleted.
    bool HaveTooth() const;
    // The mesh among the listed entities whose array holds that very element at the
    // element's own id; null when none.
    mVMesh* GetParentMesh(const mVEdge& edge) const;
    mVMesh* GetParentMesh(const mVFace& face) const;
    mVMesh* GetParentMesh(const mVVertex& vertex) const;

    // Mean of the mesial centre-curve vertices of the two central incisors (11 and 21, or
    // 31 and 41), untransformed. False, out unchanged, when an incisor, its centre curve or
    // a valid mesial vertex is missing.
    bool GetIncisorMidPoint(bool upper, mVPoint& out) const;
    // A frame at the centre of the model box: X the x axis of the jaw (the lower jaw for
    // LowerJawView, the upper for any other value), Y = jaw z x X. False when there is no
    // such jaw.
    bool TryGetViewFrame(mV::ViewOrient orient, mVFrame& out) const;

    // Every gum saves or restores its raw geometry.
    void SaveRawGum();
    void RestoreRawGum();

    const mVCaseInfo& GetCaseInfo() const { return m_caseInfo; }
    void SetCaseInfo(const mVCaseInfo& info) { m_caseInfo = info; }
    const mVBox& GetBox() const { return m_box; }
    const std::vector<mVMesh*>& GetMeshes() const { return m_meshes; }
    const std::vector<mVJaw*>& GetJaws() const { return m_jaws; }
    const std::vector<mVTooth*>& GetTeeth() const { return m_teeth; }
    const std::vector<mVGum*>& GetGums() const { return m_gums; }
    const std::vector<mVTextureMesh*>& GetTextures() const { return m_textures; }
    const std::vector<mVStageMesh*>& GetStageMeshs() const { return m_stageMeshes; }
    const std::vector<mVJawDiscrepancy*>& GetJawDiscrepancies() const { return m_discrepancies; }
    const std::vector<mVJawBone*>& GetJawBones() const { return m_jawBones; }
    // The model's CBCT volume and hinge axis; null when none.
    mVCbct* GetCbct() const { return m_cbct; }
    mVHingeAxis* GetHingeAxis() const { return m_hingeAxis; }

private:
    // Deletes the entity when the model owns it.
    void Destroy(const mVEntity* entity);
    // Drops the index entry of id when it names entity.
    void Unindex(const mVEntity* entity);
    template <typename T> void DestroyAll(std::vector<T*>& list);
    template <typename Element> mVMesh* FindParentMesh(const Element& element) const;

    mVCaseInfo m_caseInfo;
    mVBox m_box;
    std::map<int32_t, mVEntity*> m_idIndex;
    std::vector<mVMesh*> m_meshes;
    std::vector<mVJaw*> m_jaws;
    std::vector<mVTooth*> m_teeth;
    std::vector<mVGum*> m_gums;
    std::vector<mVTextureMesh*> m_textures;
    std::vector<mVStageMesh*> m_stageMeshes;
    std::vector<mVJawDiscrepancy*> m_discrepancies;
    mVCbct* m_cbct = nullptr;
    mVHingeAxis* m_hingeAxis = nullptr;
    std::vector<mVJawBone*> m_jawBones;
    // Every entity the model owns, whatever list it is in; the lists above borrow from it.
    std::vector<std::unique_ptr<mVEntity>> m_owned;
};
