#pragma once
// The open case: the case record and every entity of the case, by kind and by id.

#include "core/mVCoreExport.h"
#include "core/model/mVCaseInfo.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVMeasureData.h"
#include "core/model/mVPlanMgr.h"
#include "kit/mV.h"
#include "math/mVBox.h"

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

class mVAttach;
class mVArchCurve;
class BinaryData;
class mVBracket;
class mVCbct;
class mVEdge;
class mVEntity;
class mVFace;
class mVFrame;
class mVGum;
class mVHingeAxis;
class mVImageMeasure;
class mVJaw;
class mVJawBone;
class mVJawDiscrepancy;
class mVMesh;
class mVPlan;
class mVProcMonitor;
class mVStageMesh;
class mVTextureMesh;
class mVTooth;
class mVTrackJaw;
class mVVertex;

class MV_CORE_EXPORT mVModel
{
public:
    mVModel();
    // Deletes every entity the model owns, whatever list it is in, and releases its share of
    // the progress monitor.
    ~mVModel();
    mVModel(const mVModel&) = delete;
    mVModel& operator=(const mVModel&) = delete;

    // Deletes the jaws, gums, teeth, meshes, CBCT volume, hinge axis, jaw bones and the
    // jaw-motion record (shadow entities are only dropped from the lists), clears the case
    // record, the box and the id index. Texture meshes, stage meshes and jaw discrepancies stay
    // listed and owned.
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
    // The largest id an entity read from a model file may carry: the ids above it stay free
    // for the entities made while the program runs.
    static constexpr int32_t LargestStoredId = std::numeric_limits<int32_t>::max() - (1 << 30);
    // Orders the teeth 18..11, 21..28, 48..41, 31..38; numbers of other quadrants come after
    // them in ascending order; equal numbers keep their order.
    void SortTeeth();

    // Append to out without clearing it. GetEntities: jaws, gums, meshes, brackets,
    // attachments, texture meshes, stage meshes, jaw discrepancies, teeth (GetTeethEntity), CBCT
    // volume, hinge axis, jaw bones. GetTeethEntity: the teeth not selected in list order, and the
    // selected ones put at the very front of out.
    void GetEntities(std::vector<mVEntity*>& out) const;
    void GetTeethEntity(std::vector<mVEntity*>& out) const;

    // Appends the progress monitor's entities (nothing without a monitor, or while it is
    // disabled).
    void GetProcEntities(std::vector<mVEntity*>& out) const;

    // Lookups: the first match in list order, null when none.
    mVEntity* GetEntityByID(int32_t id) const;
    mVTooth* GetTooth(int32_t fdi) const;
    mVJaw* GetJaw(bool upper) const;
    mVGum* GetGum(bool upper) const;
    mVJawBone* GetJawBone(bool upper) const;
    mVStageMesh* GetStageMesh(bool upper) const;
    mVJawDiscrepancy* GetJawDiscrepancy(int32_t mode) const;
    // The bracket whose tooth has that FDI number; brackets without a tooth are skipped.
    mVBracket* GetBracket(int32_t fdi) const;
    // Appends the brackets, then the attachments (shown here, owned by their stages).
    void GetShadowEntity(std::vector<mVEntity*>& out) const;
    // True when some tooth is not marked deleted.
    bool HaveTooth() const;
    // The mesh among the listed entities (for a vertex also the progress monitor's) whose
    // array holds that very element at the element's own id; null when none.
    mVMesh* GetParentMesh(const mVEdge& edge) const;
    mVMesh* GetParentMesh(const mVFace& face) const;
    mVMesh* GetParentMesh(const mVVertex& vertex) const;

    // Mean of the mesial centre-curve vertices of the two central incisors (11 and 21, or
    // 31 and 41), untransformed. False, out unchanged, when an incisor, its centre curve or
    // a valid mesial vertex is missing.
    bool GetIncisorMidPoint(bool upper, mVPoint& out) const;
    // A frame at the centre of the model box: X the x axis of the jaw (the lower jaw for
    // LowerJawView, the upper for any other value), or, when the measures hold a mid plane
    // that cuts the jaw's occlusal plane (through the jaw origin, normal the jaw z axis),
    // the direction of that cut turned towards the jaw x axis; Y = jaw z x X. False when
    // there is no such jaw.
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
    const std::vector<mVBracket*>& GetBrackets() const { return m_brackets; }
    const std::vector<mVAttach*>& GetAttaches() const { return m_attaches; }
    // The model's CBCT volume and hinge axis; null when none.
    mVCbct* GetCbct() const { return m_cbct; }
    mVHingeAxis* GetHingeAxis() const { return m_hingeAxis; }
    // The model's jaw-motion record; null when none.
    mVTrackJaw* GetTrackJaw() const { return m_trackJaw.get(); }

    // --- model ("mvd") and measure ("mvm") files; the extension is compared in lower case ---
    // Reads a version "1.0" or "2.0" model file. The jaws, teeth and gums held before are
    // released first (a model file is meant for an empty model). False for another
    // extension, a refused frame, another version or a failed record; the case record and
    // the entities read before the failure then stay. On success the gums save their raw
    // geometry. An entity whose id exceeds LargestStoredId fails its record. On success the
    // next entity id is one above the largest id held; a failure leaves the counter as it
    // was, raised only above the ids of the entities that stay.
    bool OpenModelFile(const std::string& path);
    // Writes the version "2.0" body (hinge axis and jaw bones included) through a temporary
    // file that replaces path only when complete. False for another extension or when the
    // file cannot be written (a previous file at path is then kept).
    bool SaveModelFile(const std::string& path) const;
    // Appends the measures of the file to those held; the model's case record is not
    // changed. False for another extension, a refused frame or a failed measure list (the
    // measures read before the failure stay).
    bool OpenMeasureFile(const std::string& path);
    // Writes the case record and the measures (version "1.0") like SaveModelFile.
    bool SaveMeasureFile(const std::string& path) const;
    // Whole file images in memory: the frame is skipped unchecked. ReadMvdString reads the
    // version-1 part of the body (case record, jaws, teeth, gums; the raw gums are not
    // saved); ReadMvmString the measures. Counts and ids are bounded as in the files.
    bool ReadMvdString(const std::string& bytes);
    bool ReadMvmString(const std::string& bytes);

    // --- plan ("mvp") files: the case record and one plan record ---
    // Reads the plan into the plan manager as its active plan (renamed there) and the case
    // record into the model. Null, the model unchanged, for another extension, a refused
    // frame or a body cut anywhere. The attachment library must be loaded before.
    mVPlan* OpenPlanFile(const std::string& path);
    // As OpenPlanFile, but the plan keeps its name and goes to the caller; the case record
    // and the plan manager stay as they were.
    std::unique_ptr<mVPlan> OpenOtherPlan(const std::string& path);
    // Writes the case record and the plan as version "2.0" through a temporary file that
    // replaces path only when complete. False for another extension or a failed write;
    // *why (when given) then tells why the write failed (None for another extension).
    bool SavePlanFile(const std::string& path, const mVPlan& plan,
                      mVFileGuard::WriteFailure* why = nullptr) const;
    // A whole plan file image in memory (frame unchecked, counts bounded): the plan becomes
    // the active plan, carrying the header's first two parts as its verify code; the
    // header's version gives the remembered plan tag. The case record is not taken. False,
    // the model unchanged, when the image is cut anywhere.
    bool ReadMvpString(const std::string& bytes);
    // The file image of the active plan (version "2.0"); a plan without a verify code gets a
    // new one first. Null without an active plan.
    std::unique_ptr<BinaryData> SavePlanFileToJs();
    // The plan version tag of the last plan image read or written.
    int32_t GetPlanTag() const { return m_planTag; }

    // --- CBCT ("mvt") and jaw-motion ("mvj") files ---
    // Reads the CBCT volume of a guarded file; it replaces the model's volume and the box is
    // recomputed. False for another extension or a refused frame (the model unchanged), or a
    // failed volume record (the model is then left without a volume).
    bool OpenCbctFile(const std::string& path);
    // The same with a volume of at most maxVoxels (see mVCbct::SetMaxVoxelCount).
    bool OpenCbctFile(const std::string& path, int64_t maxVoxels);
    // Writes the model's volume (record written with versionTag) under version "1.0" through a
    // temporary file that replaces path only when complete. False without a volume, for another
    // extension or when the file cannot be written.
    bool SaveCbctFile(const std::string& path, int32_t versionTag) const;
    // A whole CBCT file image in memory: the header's fourth "#" part gives the version number
    // (its leading digits; 1 when the header has fewer parts). The volume read replaces the
    // model's; on failure (a cut frame or record, a version number beyond int32) the model is
    // left without a volume. The box is recomputed either way.
    bool ReadMvtString(const std::string& bytes);
    // The same with a volume of at most maxVoxels (see mVCbct::SetMaxVoxelCount).
    bool ReadMvtString(const std::string& bytes, int64_t maxVoxels);
    // Deletes the jaw-motion record, then reads the plain (unframed) jaw-motion file into a new
    // one. False, the model then without a record, when the file cannot be opened or the record
    // is refused (see mVTrackJaw::Read).
    bool OpenTrackJaw(const std::string& path);
    // The same from the bytes of a whole jaw-motion file.
    bool ReadTrackJawString(const std::string& bytes);

    // The rotation carrying the axes of frame a onto those of b as three angles in degrees
    // (alpha, beta, gamma); beta is -90 or 90 (alpha 0) when the rotation is at its pole.
    std::vector<double> computeEulerAngles(const mVFrame& a, const mVFrame& b) const;
    // b's origin minus a's origin, (dx, dy, dz).
    std::vector<double> computeTranslationDistance(const mVFrame& a, const mVFrame& b) const;

    // --- follow-up scans for progress monitoring ---
    // A new monitor replaces the model's one (which the model then releases) and reads the
    // follow-up model file; its result is the monitor's. The new monitor starts disabled and
    // keeps what it read before a failure.
    bool OpenMonitorFile(const std::string& path);
    // As OpenMonitorFile, reading an upper and a lower STL scan.
    bool OpenMonitorSTLFile(const std::string& upperPath, const std::string& lowerPath);
    // Shared with whoever holds it; empty when none was opened.
    const std::shared_ptr<mVProcMonitor>& GetProcMonitor() const { return m_procMonitor; }

    // The image measures of the case, owned by the model.
    mVMeasureData& GetMeasureData() { return m_measureData; }
    const mVMeasureData& GetMeasureData() const { return m_measureData; }
    // Appends the measures; the model takes them (null ones are skipped).
    void AddImageMeasures(std::vector<std::unique_ptr<mVImageMeasure>> measures);

    // The case's treatment plans, owned by the model.
    mVPlanMgr& GetPlanMgr() { return m_planMgr; }
    const mVPlanMgr& GetPlanMgr() const { return m_planMgr; }
    // The active plan's arch curves (upper first); empty without an active plan.
    std::vector<mVArchCurve*> GetArchCurves();

private:
    // Deletes the entity when the model owns it.
    void Destroy(const mVEntity* entity);
    // Drops the index entry of id when it names entity.
    void Unindex(const mVEntity* entity);
    template <typename T> void DestroyAll(std::vector<T*>& list);
    template <typename Element> mVMesh* FindParentMesh(const Element& element) const;

    // Model-file bodies: version 1 (case record, jaws, teeth, gums) and version 2 (then the
    // hinge axis and the jaw bones).
    bool ReadV10(std::istream& in, int32_t versionTag);
    bool ReadV20(std::istream& in, int32_t versionTag);
    // After reading a model body: SetNextEntityId on success; after a failure the counter
    // as it was before the read, raised only above the ids of the entities left in the model.
    void ReseedAfterRead(bool ok, int32_t counterBefore);
    void WriteV10(std::ostream& out, int32_t versionTag) const;
    void WriteV20(std::ostream& out, int32_t versionTag) const;
    // Reads count records of T, adding each to the model; false when the count is negative
    // or beyond the stream, or a record fails (it is deleted).
    template <typename T>
    bool ReadEntities(std::istream& in, int32_t versionTag, int32_t count, bool visible);
    // Drops every entity of the list from the index and the mesh registries, then deletes
    // the ones the model owns.
    template <typename T> void ReleaseAll(std::vector<T*>& list);
    // The case record into caseInfo and a plan bound to this model; null when the stream
    // failed anywhere (caseInfo then untouched).
    std::unique_ptr<mVPlan> ReadPlanBody(std::istream& in, int32_t tag, mVCaseInfo& caseInfo);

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
    std::unique_ptr<mVTrackJaw> m_trackJaw;
    // Shadow entities: listed while their stage is shown, never owned or deleted here.
    std::vector<mVBracket*> m_brackets;
    std::vector<mVAttach*> m_attaches;
    mVMeasureData m_measureData;
    // Bound to this model by the constructor.
    mVPlanMgr m_planMgr;
    std::shared_ptr<mVProcMonitor> m_procMonitor;
    int32_t m_planTag = 0;
    // Every entity the model owns, whatever list it is in; the lists above borrow from it.
    std::vector<std::unique_ptr<mVEntity>> m_owned;
};
