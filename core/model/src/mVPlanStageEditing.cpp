// Editing the step structure of a stage: a tooth's steps, the treat step list, the jump
// step and extraction. A call whose preconditions do not hold (missing tooth steps or key
// steps, indices outside the treat steps) changes nothing.
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{
mVMatrix Identity()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

bool StartsWith(const mVTreatStep& step, mV::StepType kind)
{
    const std::vector<mVToothStep*>& steps = step.GetToothSteps();
    return !steps.empty() && steps.front()->GetType() == kind;
}
} // namespace

mVToothStep* mVPlanStage::ToothStepAt(const mVTooth* tooth, int step) const
{
    if (!tooth || step < 0 || step >= GetStepCount())
        return nullptr;
    return m_steps[static_cast<size_t>(step)]->FindToothStep(tooth);
}

// Tooth step numbers serve as indexes into m_steps, so they must be brought back in line after
// treat steps are inserted or erased.
void mVPlanStage::Renumber(int from)
{
    for (int i = std::max(from, 0); i < GetStepCount(); ++i)
        for (mVToothStep* s : m_steps[static_cast<size_t>(i)]->GetToothSteps())
            s->SetStep(i);
}

bool mVPlanStage::ChangeStepType(const mVTooth* tooth, int step, mV::StepType kind)
{
    mVToothStep* changed = ToothStepAt(tooth, step);
    const mVToothStep* prev = GetPrevKeyStep(tooth, step);
    const mVToothStep* next = GetNextKeyStep(tooth, step);
    // A key step is needed on each side, so the first and last key steps of a tooth cannot be
    // changed here.
    if (!changed || !prev || !next)
        return false;
    changed->SetType(kind);
    // One run over the whole range between the neighbouring key steps.
    UpdateNotKeyStepTransform(tooth, prev->GetStep(), next->GetStep());
    UpdateGum(step, tooth->IsUpper());
    return true;
}

bool mVPlanStage::InsertToothStep(mVTooth* tooth, int step, mV::StepType kind)
{
    const mVToothStep* at = ToothStepAt(tooth, step);
    if (!at)
        return false;
    // Only a start step gets a new step behind it; for another type the call succeeds without a
    // change. With the start at 0, the tooth's step 1 goes to 2 and a new step fills 1.
    if (at->GetType() != mV::StepStart)
        return true;
    return MoveToothStep(tooth, step + 1, step + 2, kind);
}

// Shifts this tooth's steps, from the first index to the end of the stage, by one common distance;
// other teeth keep their places. A move to a later index leaves a gap, which is filled with new
// steps of the given kind.
bool mVPlanStage::MoveToothStep(mVTooth* tooth, int from, int to, mV::StepType kind)
{
    const mVToothStep* first = ToothStepAt(tooth, from);
    if (!first || to < 0)
        return false;
    const int d = to - from;
    const bool movedStart = first->GetType() == mV::StepStart;

    // All are detached before any is put back, so a shifted step cannot meet one that has yet to
    // move. Steps that find no place are freed with this list.
    std::vector<std::unique_ptr<mVToothStep>> detached;
    for (int i = from; i < GetStepCount(); ++i)
        if (mVToothStep* s = m_steps[static_cast<size_t>(i)]->DetachToothStep(tooth))
            detached.emplace_back(s);
    if (detached.empty())
        return true;
    // Treat steps to add at the end: with 5 treat steps, a last tooth step at 4 and d of 2, 4 + 2
    // - 5 + 1 gives 2. Zero or less adds none.
    const int grow = detached.back()->GetStep() + d - GetStepCount() + 1;
    for (int i = 0; i < grow; ++i)
        m_steps.push_back(std::make_unique<mVTreatStep>());
    for (std::unique_ptr<mVToothStep>& s : detached)
    {
        s->SetStep(s->GetStep() + d);
        // A step number outside the stage (a stage not numbered by index) has no home.
        if (s->GetStep() >= 0 && s->GetStep() < GetStepCount())
            m_steps[static_cast<size_t>(s->GetStep())]->Add(s.release());
    }
    // A start that moves later needs no filling, since GetToothStep with inherit shows the tooth
    // at its start position before that.
    if (movedStart)
        return true;

    if (d < 0)
        for (int i = to; i < from; ++i)
            m_steps[static_cast<size_t>(i)]->TryRemove(tooth, true);
    else
        for (int i = from; i < to; ++i)
            m_steps[static_cast<size_t>(i)]->Add(new mVToothStep(tooth, i, kind, Identity()));

    // Steps added above begin with an identity transform; the run below gives the interpolated and
    // hold ones their place between begin and end. The far end is the step now at to, or the next
    // key step if that one is a hold, which only repeats its predecessor.
    const mVToothStep* end = ToothStepAt(tooth, to);
    if (end && end->GetType() == mV::StepHold)
        end = GetNextKeyStep(tooth, to);
    const mVToothStep* begin = nullptr;
    for (int i = std::min(to, GetStepCount()) - 1; i >= 0 && !begin; --i)
    {
        const mVToothStep* s = ToothStepAt(tooth, i);
        if (s && s->IsKeyStep())
            begin = s;
    }
    if (begin && end)
        UpdateNotKeyStepTransform(tooth, begin->GetStep(), end->GetStep());
    return true;
}

// Closes the gap for this tooth only; the number of treat steps stays. With interpolated steps
// between key steps at 0 and 4, deleting 2 turns 3 and 4 into 2 and 3, and the steps now at 1 and
// 2 are spread anew at 1/3 and 2/3.
bool mVPlanStage::DeleteToothStep(const mVTooth* tooth, int step)
{
    const mVToothStep* prev = GetPrevKeyStep(tooth, step);
    const mVToothStep* next = GetNextKeyStep(tooth, step);
    if (!ToothStepAt(tooth, step) || !prev || !next)
        return false;
    std::unique_ptr<mVToothStep> removed(
        m_steps[static_cast<size_t>(step)]->DetachToothStep(tooth));
    std::vector<std::unique_ptr<mVToothStep>> later;
    for (int i = step + 1; i < GetStepCount(); ++i)
        if (mVToothStep* s = m_steps[static_cast<size_t>(i)]->DetachToothStep(tooth))
            later.emplace_back(s);
    for (std::unique_ptr<mVToothStep>& s : later)
    {
        s->SetStep(s->GetStep() - 1);
        if (s->GetStep() >= 0 && s->GetStep() < GetStepCount())
            m_steps[static_cast<size_t>(s->GetStep())]->Add(s.release());
    }
    // next was among the moved steps: its number is the new one.
    UpdateNotKeyStepTransform(tooth, prev->GetStep(), next->GetStep());
    return true;
}

void mVPlanStage::FinishMoveKeyStep(const mVTooth* tooth, int step)
{
    // Each side is redone on its own with the given step as one end; a side without a key step is
    // left alone.
    if (const mVToothStep* prev = GetPrevKeyStep(tooth, step))
        UpdateNotKeyStepTransform(tooth, prev->GetStep(), step);
    if (const mVToothStep* next = GetNextKeyStep(tooth, step))
        UpdateNotKeyStepTransform(tooth, step, next->GetStep());
    if (tooth)
        UpdateGum(step, tooth->IsUpper());
}

void mVPlanStage::ResetToothStep(const mVTooth* tooth, const std::vector<mVToothStep*>& steps)
{
    if (!tooth)
        return;
    // Copied first: the list may hold this stage's own steps of the tooth.
    std::vector<std::unique_ptr<mVToothStep>> copies;
    for (const mVToothStep* s : steps)
        if (s && s->GetStep() >= 0)
            copies.push_back(std::make_unique<mVToothStep>(*s));
    for (const auto& treat : m_steps)
        treat->TryRemove(tooth, false);
    for (std::unique_ptr<mVToothStep>& s : copies)
    {
        // Grows the stage to fit: with 4 treat steps and a tooth step numbered 6, three are added.
        while (GetStepCount() <= s->GetStep())
            m_steps.push_back(std::make_unique<mVTreatStep>());
        m_steps[static_cast<size_t>(s->GetStep())]->Add(s.release());
    }
    m_gapSolver.Reset(tooth);
}

// Reduces each tooth of the jaw to its start at 0 and its target at 1; a tooth lacking either is
// skipped. Treat steps from 2 on lose these teeth but stay in the list, even when empty, until a
// call such as Refine.
void mVPlanStage::ResetToothStep(bool upper)
{
    if (!m_plan || GetStepCount() < 2)
        return;
    for (const mVTooth* tooth : m_plan->GetValidTooth())
    {
        if (tooth->IsUpper() != upper)
            continue;
        const mVToothStep* start = GetStartStep(tooth);
        const mVToothStep* target = GetTargetStep(tooth);
        if (!start || !target)
            continue;
        // Copied because start and target point into the treat steps that are about to drop them.
        auto a = std::make_unique<mVToothStep>(*start);
        auto b = std::make_unique<mVToothStep>(*target);
        a->SetStep(0);
        b->SetStep(1);
        for (const auto& treat : m_steps)
            treat->TryRemove(tooth, false);
        m_steps[0]->Add(a.release());
        m_steps[1]->Add(b.release());
        m_gapSolver.Reset(tooth);
    }
}

// Fills in missing steps of the listed teeth from index on. With index 3 and six treat steps, a
// tooth known up to 2 gets a jump step at 3 and interpolated steps at 4 and 5, all with the
// transform of step 2. A tooth with neither an earlier step nor a later start gets nothing.
void mVPlanStage::CompletionToothStep(int index, std::vector<mVTooth*> teeth)
{
    if (index < 1 || index >= GetStepCount())
        return;
    for (int i = index; i < GetStepCount(); ++i)
        for (mVTooth* tooth : teeth)
        {
            const mVToothStep* start = GetStartStep(tooth);
            if (!ToothStepAt(tooth, i))
            {
                const mVToothStep* source = nullptr;
                for (int j = i; j >= 0 && !source; --j)
                    source = ToothStepAt(tooth, j);
                if (!source && start && i < start->GetStep())
                    source = start;
                if (source)
                    m_steps[static_cast<size_t>(i)]->Add(
                        new mVToothStep(tooth, i, i == index ? mV::StepJump : mV::StepInterpolated,
                                        source->GetTransform()));
            }
            // A tooth that starts at or after index also gets a step just before it, which gives
            // GetJumpMatrix an earlier position to compare the jump with.
            if (start && !ToothStepAt(tooth, index - 1) && start->GetStep() >= index)
                m_steps[static_cast<size_t>(index - 1)]->Add(
                    new mVToothStep(tooth, index - 1, mV::StepInterpolated, start->GetTransform()));
        }
}

void mVPlanStage::InsertTreatStep(mVTreatStep* step, int index)
{
    if (!step)
        return;
    const int at = std::clamp(index, 0, GetStepCount());
    m_steps.insert(m_steps.begin() + at, std::unique_ptr<mVTreatStep>(step));
    // The steps behind the new one moved up by one. The new step's own tooth steps keep the
    // numbers they came with; SetJumpStepIndex can set them.
    Renumber(at + 1);
}

// The caller becomes the owner. Later tooth steps are not renumbered here; putting a treat step
// back at the same index with InsertTreatStep makes them match again.
std::unique_ptr<mVTreatStep> mVPlanStage::RemoveTreatStep(int index)
{
    if (index < 0 || index >= GetStepCount())
        return nullptr;
    std::unique_ptr<mVTreatStep> taken = std::move(m_steps[static_cast<size_t>(index)]);
    m_steps.erase(m_steps.begin() + index);
    return taken;
}

// Moves nothing: it writes the treat step's index into its tooth steps. An index of -1 stands for
// the last treat step.
void mVPlanStage::SetJumpStepIndex(int index)
{
    const int at = index == -1 ? GetStepCount() - 1 : index;
    if (at < 0 || at >= GetStepCount())
        return;
    for (mVToothStep* s : m_steps[static_cast<size_t>(at)]->GetToothSteps())
        s->SetStep(at);
}

void mVPlanStage::SetJumpStepType(int index)
{
    const int at = index == -1 ? GetStepCount() - 1 : index;
    if (at < 0 || at >= GetStepCount())
        return;
    for (mVToothStep* s : m_steps[static_cast<size_t>(at)]->GetToothSteps())
        s->SetType(mV::StepJump);
}

void mVPlanStage::UpdateTargetStepToJump()
{
    const mVTreatStep* target = GetTargetTreatStep();
    if (!target)
        return;
    for (int j = GetStepCount() - 1; j >= 0; --j)
        if (StartsWith(*m_steps[static_cast<size_t>(j)], mV::StepJump))
        {
            // Copied before the jump step goes: target is another element of the list.
            auto copy = std::make_unique<mVTreatStep>(*target);
            // The copy still has the target's type and step numbers, so the two calls below set
            // both for position j. The target step itself stays in the list.
            m_steps[static_cast<size_t>(j)] = std::move(copy);
            SetJumpStepType(j);
            SetJumpStepIndex(j);
            return;
        }
}

void mVPlanStage::DeleteJumpStep()
{
    const int jump = GetJumpStepIndex();
    if (jump < 0)
        return;
    // With the jump at 3 of six treat steps, 4 and 5 become 3 and 4, and their tooth steps are
    // renumbered to match.
    m_steps.erase(m_steps.begin() + jump);
    Renumber(jump);
}
