#pragma once
// A treatment stage: its treat steps (index = step number), the clinical guide and the gap
// solver. Answers every tooth's transform at a step, with inheritance from earlier steps,
// interpolation between key steps and the jaw jump.

#include "core/mVCoreExport.h"
#include "core/model/mVClinicGuide.h"
#include "core/model/mVPlanGapSolver.h"
#include "kit/mV.h"
#include "math/mVMatrix.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class mVModel;
class mVPlan;
class mVTooth;
class mVToothStep;
class mVTreatStep;

class MV_CORE_EXPORT mVPlanStage
{
public:
    enum ApplianceType : int32_t
    {
        ApplianceNone = 0,
        ApplianceAligner = 1,
        ApplianceBracket = 2
    };

    mVPlanStage();
    // Parent plan, appliance type, deep copies of the treat steps, guide, gap solver (still
    // pointing at the source stage until SetStage) and jump matrix.
    mVPlanStage(const mVPlanStage& other);
    // Parent plan, appliance type, deep copies of the treat steps and the guide; the gap
    // solver keeps its pairs but every cached gap becomes stale.
    mVPlanStage& operator=(const mVPlanStage& other);
    virtual ~mVPlanStage();

    // Removes empty treat steps (later step numbers are not renumbered).
    virtual void Refine();
    // Appliance type, treat step count, the treat steps, the clinical guide.
    virtual void Write(std::ostream& out, int32_t tag) const;
    // Reads that record, appending the treat steps. A cut record leaves the stream failed.
    // False only when a treat step fails.
    virtual bool Read(std::istream& in, int32_t tag, mVModel* model);

    // Stores the plan; a stage without treat steps gets a start and a target step for every
    // non-extracted tooth; then the gap solver is rebuilt.
    void SetParentPlan(mVPlan* plan);
    mVPlan* GetParentPlan() const { return m_plan; }
    ApplianceType GetApplianceType() const { return m_type; }
    void SetApplianceType(ApplianceType type) { m_type = type; }
    mVClinicGuide& GetClinicGuide() { return m_guide; }
    const mVClinicGuide& GetClinicGuide() const { return m_guide; }
    mVClinicGuide* GetClinicGuidePtr() { return &m_guide; }
    void SetClinicGuide(const mVClinicGuide& guide) { m_guide = guide; }
    mVPlanGapSolver& GetGapSolver() { return m_gapSolver; }
    const mVPlanGapSolver& GetGapSolver() const { return m_gapSolver; }

    int GetStepCount() const { return static_cast<int>(m_steps.size()); }
    // Null for an index outside the treat steps.
    mVTreatStep* GetTreatStepByIndex(int index) const;
    // Takes the treat step (null is ignored).
    void AddTreatStep(mVTreatStep* step);
    // Appends a treat step holding a tooth step of that kind (identity transform) for every
    // non-extracted tooth of the parent plan; nothing without a parent plan.
    void AddTreatStep(mV::StepType type);

    // The parent plan's model's tooth of that number; null when none.
    mVTooth* FindTooth(int fdi) const;
    // Every tooth of the parent plan's model, extracted ones included, in model order.
    std::vector<int> GetAllTeethFDI() const;

    // The tooth's step at step; with inherit the nearest earlier one, or the start step when
    // the tooth starts later. Null when none, and for a step outside the treat steps.
    mVToothStep* GetToothStep(const mVTooth* tooth, int step, bool inherit) const;
    mVToothStep* GetToothStep(int fdi, int step, bool inherit) const;
    // Every tooth step of the tooth in step order.
    std::vector<mVToothStep*> GetToothStep(const mVTooth* tooth) const;
    // The first start step (kind 1) in step order; the last target step (kind 4). Null when
    // none.
    mVToothStep* GetStartStep(const mVTooth* tooth) const;
    mVToothStep* GetTargetStep(const mVTooth* tooth) const;
    // The nearest key step strictly before / after the step; null when none.
    mVToothStep* GetPrevKeyStep(const mVTooth* tooth, int step) const;
    mVToothStep* GetNextKeyStep(const mVTooth* tooth, int step) const;

    // One past the last treat step holding a tooth of that jaw; -1 when none.
    int GetStepCount(bool upper) const;
    // The last treat step whose first tooth step is a target step; 1 when none.
    int GetTargetStepIndex() const;
    // Searching back from the last treat step, the first one starting with a target step;
    // null when none, or when an empty treat step comes first.
    mVTreatStep* GetTargetTreatStep() const;
    // The first treat step starting with a jump step; -1 when none.
    int GetJumpStepIndex() const;
    // As GetTargetTreatStep, for the jump step.
    mVTreatStep* GetJumpTreatStep() const;

    // W(a) x inverse(W(b)), W the transform mapping world points into b's tooth frame carried
    // by the step: the movement from a to b in a's frame. Identity when b has no tooth.
    mVMatrix EvaluateStepMovement(const mVToothStep* a, const mVToothStep* b) const;
    // Movement figures: mesial-distal, buccal-lingual and vertical translation (mm); rotation
    // about the long axis, tip and torque (degrees), signs by the tooth's side.
    void EvaluateStepMovement(const mVToothStep* a, const mVToothStep* b, double translation[3],
                              double angles[3]) const;
    void EvaluateStepMovement2(const mVToothStep* a, const mVToothStep* b,
                               std::vector<double>& translation, std::vector<double>& angles) const;
    // Recomputes the tooth's interpolated and hold steps strictly between the two treat steps;
    // nothing when either end lacks a tooth step of the tooth or lies outside the stage.
    void UpdateNotKeyStepTransform(const mVTooth* tooth, int from, int to);

    // The lower jaw's jump: a jump step's transform times the inverse of the same lower
    // tooth's nearest earlier step. Null when the stage has no jump or no such tooth.
    std::unique_ptr<mVMatrix> GetJumpMatrix() const;
    // A lower tooth's start step lying after the jump, shown before the jump.
    bool IsNeedConvertMatrix(const mVToothStep* step, int shownStep) const;
    // m x inverse(jump matrix); m unchanged when the stage has no jump matrix.
    mVMatrix JumpMatrixConvert(mVMatrix m) const;
    // Rebuilds the model's gum of that jaw around the plan's non-extracted teeth of the jaw
    // at step. The gum keeps its geometry when no gum can be built, the model has no gum for
    // the jaw, a tooth has no tooth step there, step lies outside the stage or the stage has
    // no plan.
    void UpdateGum(int step, bool upper) const;

    // Removes the tooth's intermediate steps (start and target stay) and tells the solver.
    void ExtractTooth(mVTooth* tooth);
    // Tells the solver; the removed steps do not come back.
    void RecoverExtractedTooth(mVTooth* tooth);

    // --- editing the step structure; a call whose tooth steps, key steps or indices are
    // missing changes nothing (and the bool ones return false) ---
    // Sets the kind of the tooth's step and re-interpolates between the key steps around it.
    bool ChangeStepType(const mVTooth* tooth, int step, mV::StepType kind);
    // At the tooth's start step: moves its later steps one on, adding a step of that kind
    // after the start. True without change at another kind of step; false without a step.
    bool InsertToothStep(mVTooth* tooth, int step, mV::StepType kind);
    // Shifts the tooth's steps from `from` on by to - from (appending treat steps as needed);
    // forwards fills the gap with new steps of that kind, backwards drops one non-key step per
    // passed treat step; then re-interpolates. A moved start step is only shifted.
    bool MoveToothStep(mVTooth* tooth, int from, int to, mV::StepType kind);
    // Destroys the tooth's step and pulls its later steps one step earlier; re-interpolates.
    bool DeleteToothStep(const mVTooth* tooth, int step);
    // Re-interpolates on both sides of a key step whose transform was changed.
    void FinishMoveKeyStep(const mVTooth* tooth, int step);
    // Replaces every step of the tooth by copies of the given ones (treat steps appended up
    // to the largest step number); the list stays the caller's.
    void ResetToothStep(const mVTooth* tooth, const std::vector<mVToothStep*>& steps);
    // Every non-extracted tooth of that jaw keeps only its start (step 0) and target (step 1).
    void ResetToothStep(bool upper);
    // Gives the teeth steps in the jump step at index (kind 6) and every later treat step
    // (kind 3) from their nearest earlier step, and a step before the jump when they start
    // after it.
    void CompletionToothStep(int index, std::vector<mVTooth*> teeth);
    // Takes the treat step at index (clamped to the list) and renumbers the later ones.
    void InsertTreatStep(mVTreatStep* step, int index);
    // Takes the treat step out without renumbering; null outside the list.
    std::unique_ptr<mVTreatStep> RemoveTreatStep(int index);
    // Every tooth step of the treat step (-1: the last) gets that number / the jump kind.
    void SetJumpStepIndex(int index);
    void SetJumpStepType(int index);
    // The last jump treat step becomes a copy of the target treat step; nothing without
    // either.
    void UpdateTargetStepToJump();
    // Removes the first jump treat step and renumbers the later ones; nothing without one.
    void DeleteJumpStep();

    // Not read or written by the stage; the review program keeps the jump there while
    // editing.
    mVMatrix m_jumpMatrix;

private:
    // The tooth's step in the treat step; null outside the list.
    mVToothStep* ToothStepAt(const mVTooth* tooth, int step) const;
    // Every tooth step from that treat step on takes its treat step's index.
    void Renumber(int from);

    mVPlan* m_plan = nullptr;
    ApplianceType m_type = ApplianceNone;
    std::vector<std::unique_ptr<mVTreatStep>> m_steps;
    mVClinicGuide m_guide;
    mVPlanGapSolver m_gapSolver;
};
