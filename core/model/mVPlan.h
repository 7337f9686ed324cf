#pragma once
// One treatment plan: identity, extracted teeth, arch curves and the ordered stages, one of
// which is active. Its record is the body of the plan file after the case record.

#include "core/mVCoreExport.h"
#include "math/mVMatrix.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class mVArchCurve;
class mVModel;
class mVPlanStage;
class mVTooth;

class MV_CORE_EXPORT mVPlan
{
public:
    // Empty texts, no model, arch curves or stages, no active stage, designer 0.
    mVPlan();
    // Every field; stages and arch curves deeply, the stages bound to the copy.
    mVPlan(const mVPlan& other);
    // Model, id, name, extracted teeth, stage copies (bound to this plan) and arch curves;
    // the active stage index, designer and verify code stay.
    mVPlan& operator=(const mVPlan& other);
    virtual ~mVPlan();

    // Arch order of one jaw: FDI n keyed by 20 x (n / 10) + 9 - n for an odd quadrant, n
    // otherwise, ascending (18..11, 21..28 and 38..31, 41..48).
    static int ArchKey(int fdi);
    static void SortArchOrder(std::vector<mVTooth*>& teeth);

    // A new unbound copy of an aligner or bracket stage; null for other kinds.
    std::unique_ptr<mVPlanStage> CopyStage(const mVPlanStage* stage) const;
    // Appends a new empty aligner (true) or bracket stage bound to this plan; its index.
    int AddStage(bool aligner);
    // Takes the stage without binding it (null is ignored).
    void AddStage(mVPlanStage* stage);
    // Deletes the stage at the index; the active index stays. Outside the list: nothing.
    void DeleteStage(int index);
    // Null outside the list.
    mVPlanStage* GetStage(int index) const;
    // -1 when not in the plan.
    int GetStageIndex(const mVPlanStage* stage) const;
    std::vector<mVPlanStage*> GetStages() { return m_view; }
    const std::vector<mVPlanStage*>& GetStages() const { return m_view; }
    // Null for index -1; an index outside the list is reset to 0 (null without stages).
    mVPlanStage* GetActiveStage();
    int GetActiveStageIndex() const { return m_activeStage; }
    void SetActiveStage(int index) { m_activeStage = index; }
    // Sum of the stages' treat step counts.
    int GetTotalStepCount() const;
    void Refine();
    // The start steps of stage index take the previous stage's target transforms (and its
    // identity target steps too); teeth lacking either step are skipped. 0 < index < count.
    void SynchronizeStartToPrevStageTarget(int index);
    // (true, matrix) when the table holds the key, else (false, zero 4x4).
    std::pair<bool, mVMatrix> GetStageTransform(bool key) const;

    // The model's teeth, in model order, not extracted; empty without a model.
    std::vector<mVTooth*> GetValidTooth() const;
    // Those of one jaw, in arch order when archOrder is set.
    std::vector<mVTooth*> GetValidTooth(bool upper, bool archOrder) const;
    bool IsToothExtracted(const mVTooth* tooth) const;
    // Marks or unmarks the tooth and tells every stage.
    void SetToothExtracted(mVTooth* tooth, bool extracted);
    // Marks a non-null tooth without telling the stages.
    void AddTooth(mVTooth* tooth);
    std::set<mVTooth*> GetExtractedTooth() { return m_extracted; }
    const std::set<mVTooth*>& GetExtractedTooth() const { return m_extracted; }
    std::vector<mVTooth*> GetExtractedTooth2() const;

    // Owned by the plan; null when absent.
    mVArchCurve* GetArchCurve(bool upper) const;
    // The upper curve, then the lower, each when present.
    std::vector<mVArchCurve*> GetArchCurves() const;
    // Creates that side's curve when absent and assigns a copy of curve.
    void SetArchCurve(bool upper, const mVArchCurve& curve);
    // Whether the upper curve is present.
    bool HasArchCurve() const;

    std::string GetId() { return m_id; }
    const std::string& GetId() const { return m_id; }
    void SetId(const std::string& id) { m_id = id; }
    std::string GetName() { return m_name; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // Borrowed; teeth are looked up through it.
    mVModel* GetModel() const { return m_model; }
    void SetModel(mVModel* model) { m_model = model; }
    int GetDesigner() const { return m_designer; }
    void SetDesigner(int designer) { m_designer = designer; }
    std::string GetVerifyCode() const { return m_verifyCode; }
    void SetVerifyCode(const std::string& code) { m_verifyCode = code; }

    // Id and name; for tags 0x501 and 0x502 also the arch curves, extracted teeth, stages and
    // active stage index, and for 0x502 the designer. The model must be set before reading.
    // A cut record leaves the stream failed. Returns true.
    bool Read(std::istream& in, int32_t tag);
    void Write(std::ostream& out, int32_t tag) const;
    bool ReadVersion1(std::istream& in, int32_t tag);
    bool ReadVersion2(std::istream& in, int32_t tag);
    void WriteVersion1(std::ostream& out, int32_t tag) const;
    void WriteVersion2(std::ostream& out, int32_t tag) const;

private:
    void Clear();
    // Copies model, id, name, extracted teeth, stages and arch curves.
    void CopyContent(const mVPlan& other);
    void ReadBody(std::istream& in, int32_t tag);
    void WriteBody(std::ostream& out, int32_t tag) const;
    void ReadArchCurve(std::istream& in, int32_t tag, bool upper);
    void AppendStage(std::unique_ptr<mVPlanStage> stage);

    mVModel* m_model = nullptr;
    std::string m_id;
    std::string m_name;
    std::set<mVTooth*> m_extracted;
    std::unique_ptr<mVArchCurve> m_upperArch;
    std::unique_ptr<mVArchCurve> m_lowerArch;
    std::vector<std::unique_ptr<mVPlanStage>> m_stages;
    std::vector<mVPlanStage*> m_view;
    int m_activeStage = -1;
    int m_designer = 0;
    std::string m_verifyCode;
    std::map<bool, mVMatrix> m_stageTransforms;
};
