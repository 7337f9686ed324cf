#pragma once
// The gap cache of one stage: for every treat step the tooth pairs whose gap matters
// (neighbours within a jaw, every upper-lower pair), each measured only when a step's
// results are asked for and kept until an edit makes it stale.

#include "core/mVCoreExport.h"

#include <memory>
#include <vector>

class mVGapInfo;
class mVPlanStage;
class mVTooth;

// One tooth pair at one treat step with its cached gap record.
class MV_CORE_EXPORT Candidate
{
public:
    // Stale, no record; adjacent when both teeth lie in the same jaw.
    Candidate(int step, mVTooth* toothA, mVTooth* toothB);
    // Deep copies of the record.
    Candidate(const Candidate& other);
    Candidate& operator=(const Candidate& other);
    Candidate(Candidate&&) noexcept;
    Candidate& operator=(Candidate&&) noexcept;
    ~Candidate();

    int GetStep() const { return m_step; }
    void SetStep(int step) { m_step = step; }
    mVTooth* GetToothA() const { return m_toothA; }
    mVTooth* GetToothB() const { return m_toothB; }
    // Owned by the candidate; null when none (never measured, or under 0.05 mm).
    mVGapInfo* GetGapInfo() const { return m_gap.get(); }
    bool IsAdjacent() const { return m_adjacent; }
    bool IsNeedUpdate() const { return m_needUpdate; }
    void SetNeedUpdate(bool on) { m_needUpdate = on; }
    // Deletes the record.
    void Clear();

    // The pair {a, b} in either order.
    bool IsMatch(const mVTooth* a, const mVTooth* b) const;
    // The tooth is A or B; the step takes no part.
    bool IsMatch(int step, const mVTooth* tooth) const;
    // When stale, places both teeth's OBB trees at their stored transforms of the
    // candidate's step and measures them; keeps a copy of a result of at least 0.05 mm.
    // The step argument takes no part.
    void Update(int step, const mVPlanStage* stage);

private:
    friend class mVPlanGapSolver;
    // Keeps the record (null for none) and marks the candidate up to date.
    void SetResult(std::unique_ptr<mVGapInfo> gap);

    int m_step;
    mVTooth* m_toothA;
    mVTooth* m_toothB;
    std::unique_ptr<mVGapInfo> m_gap;
    bool m_needUpdate = true;
    bool m_adjacent;
};

// The candidates of one treat step.
struct MV_CORE_EXPORT StepCandidate
{
    std::vector<Candidate> candidates;
};

class MV_CORE_EXPORT mVPlanGapSolver
{
public:
    mVPlanGapSolver() = default;
    // Copies the stage link, the tooth lists and every entry (records deeply).
    mVPlanGapSolver(const mVPlanGapSolver&) = default;
    mVPlanGapSolver& operator=(const mVPlanGapSolver&) = default;
    virtual ~mVPlanGapSolver() = default;

    // The owning stage; borrowed.
    void SetStage(mVPlanStage* stage) { m_stage = stage; }
    std::vector<StepCandidate>& GetStepCandidates() { return m_steps; }
    const std::vector<StepCandidate>& GetStepCandidates() const { return m_steps; }
    // Non-extracted teeth of each jaw in arch order.
    const std::vector<mVTooth*>& GetUpperTeeth() const { return m_upper; }
    const std::vector<mVTooth*>& GetLowerTeeth() const { return m_lower; }

    // Rebuilds the teeth and the pairs of every step from the stage's plan; all stale.
    void Initialize();
    // Deletes every record and entry and empties the tooth lists; the stage link stays.
    void Clear();
    // Marks stale: every candidate; those of one step (nothing for a step without entry);
    // those of one tooth in every step (after fitting the entries to the stage's steps).
    void Reset();
    void Reset(int step);
    void Reset(const mVTooth* tooth);
    // Fits the entries to the stage's steps, then marks everything stale; true.
    bool ClearSteps();

    // Mark stale the tooth's candidates in the steps an edit at step can change. InsertStep
    // returns false, changing nothing, when the tooth has no key step at or before step.
    bool InsertStep(int step, const mVTooth* tooth);
    bool DeleteStep(int step, const mVTooth* tooth);
    bool MoveStep(int step, const mVTooth* tooth);
    bool ModifyStep(int step, const mVTooth* tooth);

    // Drops the tooth's pairs and joins its two neighbours; ignored for a tooth not listed.
    void ExtractTooth(mVTooth* tooth);
    // Puts the tooth back with its pairs; ignored for a tooth already listed.
    void RecoverExtractedTooth(mVTooth* tooth);

    // Brings the selected candidates of the step up to date and appends their records (owned
    // by the candidates) to out. Nothing for a step outside the stage. The stale pairs are
    // measured side by side on the cores this process may use, with the same records as
    // one after another; meanwhile the teeth's trees must not be used elsewhere.
    void GetStepResult(int step, bool adjacent, std::vector<mVGapInfo*>& out);
    void GetStepResult(int step, const mVTooth* tooth, std::vector<mVGapInfo*>& out);

private:
    // Fits the number of entries to the stage's treat steps; true when it changed.
    bool SynchronizeStepCount();
    int StageStepCount() const;
    // Marks the tooth's candidates stale in entries [first, last).
    void MarkStale(const mVTooth* tooth, int first, int last);
    template <typename Select>
    void CollectResults(int step, Select select, std::vector<mVGapInfo*>& out);
    // Update of every listed candidate of the step, spread over the cores.
    void UpdateAll(int step, const std::vector<Candidate*>& stale);

    mVPlanStage* m_stage = nullptr;
    std::vector<StepCandidate> m_steps;
    std::vector<mVTooth*> m_upper;
    std::vector<mVTooth*> m_lower;
};
