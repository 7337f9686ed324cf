/*
 * Holds the ordered treat steps of one stage, each with tooth steps that carry a transform. A new
 * stage needs SetParentPlan first, because the plan supplies the teeth and the model. The lookups
 * find a tooth's steps by index or kind, and the interpolation, the jump matrix and the gum update
 * build on them. The number stored in a tooth step is used as an index into m_steps, so it has to
 * match the position of its treat step.
 */
#include "core/model/mVPlanStage.h"

#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/model/mVGum.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "core/model/src/PlacementUtil.h"
#include "core/model/src/StepInterpolator.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>

namespace
{
// Kind of a whole treat step: that of its first tooth step; 0 for an empty one.
int FirstKind(const mVTreatStep& step)
{
    const auto& steps = step.GetToothSteps();
    return steps.empty() ? 0 : steps.front()->GetType();
}

bool IsLower(const mVTooth* tooth)
{
    return tooth && !tooth->IsUpper();
}
} // namespace

mVPlanStage::mVPlanStage() = default;

mVPlanStage::mVPlanStage(const mVPlanStage& other)
    : m_jumpMatrix(other.m_jumpMatrix), m_plan(other.m_plan), m_type(other.m_type),
      m_guide(other.m_guide), m_gapSolver(other.m_gapSolver)
{
    for (const auto& step : other.m_steps)
        m_steps.push_back(std::make_unique<mVTreatStep>(*step));
}

mVPlanStage& mVPlanStage::operator=(const mVPlanStage& other)
{
    if (this == &other)
        return *this;
    // Cloned into a local list first: if a copy throws, this stage has not been touched yet.
    std::vector<std::unique_ptr<mVTreatStep>> steps;
    for (const auto& step : other.m_steps)
        steps.push_back(std::make_unique<mVTreatStep>(*step));
    m_plan = other.m_plan;
    m_type = other.m_type;
    m_steps.swap(steps);
    m_guide = other.m_guide;
    // The cached gaps were measured on the positions just replaced.
    m_gapSolver.ClearSteps();
    return *this;
}

mVPlanStage::~mVPlanStage() = default;

void mVPlanStage::Refine()
{
    // Runs backwards because erasing an element shifts only the ones after it, which have been
    // checked already.
    for (size_t i = m_steps.size(); i-- > 0;)
        if (m_steps[i]->IsEmtpy())
            m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(i));
}

void mVPlanStage::Write(std::ostream& out, int32_t tag) const
{
    mVStreamIO::Write(out, int32_t(m_type));
    mVStreamIO::Write(out, int32_t(m_steps.size()));
    for (const auto& step : m_steps)
        step->Write(out, tag);
    m_guide.Write(out, tag);
}

// Takes the fields in the order Write puts them: type, step count, steps, guide. Steps are added
// behind those already held. A step that cannot be read ends the call with false, and the ones
// before it stay.
bool mVPlanStage::Read(std::istream& in, int32_t tag, mVModel* model)
{
    int32_t type = m_type;
    if (mVStreamIO::Read(in, type))
    {
        // The type ahead of the stage chose this class (1 an aligner stage, any other a
        // bracket stage); a body of the other kind cannot be read as this one, and saved it
        // would not reopen.
        const bool alignerBody = type == ApplianceAligner;
        if (m_type != ApplianceNone && alignerBody != (m_type == ApplianceAligner))
        {
            in.setstate(std::ios::failbit);
            return false;
        }
        m_type = static_cast<ApplianceType>(type);
    }
    int32_t count = 0;
    // A treat step record holds at least its tooth step count.
    if (!mVStreamIO::Read(in, count) || !mVStreamIO::CountFits(in, count, 4, "plan stage steps"))
        count = 0;
    for (int32_t i = 0; i < count && in; ++i)
    {
        auto step = std::make_unique<mVTreatStep>();
        if (!step->Read(in, tag, model))
            return false;
        m_steps.push_back(std::move(step));
    }
    m_guide.Read(in, tag);
    return true;
}

// The plan is stored first because AddTreatStep by type does nothing without one. A stage that
// already has steps, for example after Read, keeps them. The gap solver is initialized last, once
// the steps exist.
void mVPlanStage::SetParentPlan(mVPlan* plan)
{
    m_plan = plan;
    if (m_steps.empty())
    {
        AddTreatStep(mV::StepStart);
        AddTreatStep(mV::StepTarget);
    }
    m_gapSolver.SetStage(this);
    m_gapSolver.Initialize();
}

mVTreatStep* mVPlanStage::GetTreatStepByIndex(int index) const
{
    if (index < 0 || index >= GetStepCount())
        return nullptr;
    return m_steps[static_cast<size_t>(index)].get();
}

// Takes ownership of step and leaves the numbers of its tooth steps as they are.
void mVPlanStage::AddTreatStep(mVTreatStep* step)
{
    if (step)
        m_steps.emplace_back(step);
}

void mVPlanStage::AddTreatStep(mV::StepType type)
{
    if (!m_plan)
        return;
    // Taken before the push, so the tooth steps get the index their treat step is about to have.
    const int index = GetStepCount();
    auto step = std::make_unique<mVTreatStep>();
    const mVMatrix identity = mVPlacement::Identity4();
    for (mVTooth* tooth : m_plan->GetValidTooth())
        step->Add(new mVToothStep(tooth, index, type, identity));
    m_steps.push_back(std::move(step));
}

mVTooth* mVPlanStage::FindTooth(int fdi) const
{
    if (!m_plan || !m_plan->GetModel())
        return nullptr;
    return m_plan->GetModel()->GetTooth(fdi);
}

std::vector<int> mVPlanStage::GetAllTeethFDI() const
{
    std::vector<int> out;
    if (m_plan && m_plan->GetModel())
        for (const mVTooth* tooth : m_plan->GetModel()->GetTeeth())
            out.push_back(tooth->GetFDI());
    return out;
}

// With inherit, a tooth missing at step is answered by its nearest earlier tooth step: with steps
// at 0 and 3, asking for 5 gives the one at 3. Without inherit only the exact index counts.
mVToothStep* mVPlanStage::GetToothStep(const mVTooth* tooth, int step, bool inherit) const
{
    if (step < 0 || step >= GetStepCount())
        return nullptr;
    if (!inherit)
        return m_steps[static_cast<size_t>(step)]->FindToothStep(tooth);
    for (int i = step; i >= 0; --i)
        if (mVToothStep* found = m_steps[static_cast<size_t>(i)]->FindToothStep(tooth))
            return found;
    // A tooth that enters the stage later is shown at its start position.
    mVToothStep* start = GetStartStep(tooth);
    // With the start at 4, asking for 2 gives the start step.
    return start && step < start->GetStep() ? start : nullptr;
}

mVToothStep* mVPlanStage::GetToothStep(int fdi, int step, bool inherit) const
{
    const mVTooth* tooth = FindTooth(fdi);
    return tooth ? GetToothStep(tooth, step, inherit) : nullptr;
}

std::vector<mVToothStep*> mVPlanStage::GetToothStep(const mVTooth* tooth) const
{
    std::vector<mVToothStep*> out;
    for (const auto& step : m_steps)
        if (mVToothStep* found = step->FindToothStep(tooth))
            out.push_back(found);
    return out;
}

mVToothStep* mVPlanStage::GetStartStep(const mVTooth* tooth) const
{
    for (const auto& step : m_steps)
        for (mVToothStep* s : step->GetToothSteps())
            if (s->GetTooth() == tooth && s->GetType() == mV::StepStart)
                return s;
    return nullptr;
}

mVToothStep* mVPlanStage::GetTargetStep(const mVTooth* tooth) const
{
    for (size_t i = m_steps.size(); i-- > 0;)
        for (mVToothStep* s : m_steps[i]->GetToothSteps())
            if (s->GetTooth() == tooth && s->GetType() == mV::StepTarget)
                return s;
    return nullptr;
}

mVToothStep* mVPlanStage::GetPrevKeyStep(const mVTooth* tooth, int step) const
{
    // Looks strictly before step. A step past the end is clamped: with 5 treat steps, 9 starts the
    // search at index 4.
    for (int i = std::min(step, GetStepCount()) - 1; i >= 0; --i)
    {
        mVToothStep* found = m_steps[static_cast<size_t>(i)]->FindToothStep(tooth);
        if (found && found->IsKeyStep())
            return found;
    }
    return nullptr;
}

mVToothStep* mVPlanStage::GetNextKeyStep(const mVTooth* tooth, int step) const
{
    for (int i = std::max(step + 1, 0); i < GetStepCount(); ++i)
    {
        mVToothStep* found = m_steps[static_cast<size_t>(i)]->FindToothStep(tooth);
        if (found && found->IsKeyStep())
            return found;
    }
    return nullptr;
}

// One past the last treat step that holds a tooth of this jaw, so trailing steps that only concern
// the other jaw are not counted. A jaw without tooth steps gives -1, not 0.
int mVPlanStage::GetStepCount(bool upper) const
{
    for (int i = GetStepCount() - 1; i >= 0; --i)
        for (const mVToothStep* s : m_steps[static_cast<size_t>(i)]->GetToothSteps())
            if (s->GetTooth() && s->GetTooth()->IsUpper() == upper)
                return i + 1;
    return -1;
}

int mVPlanStage::GetTargetStepIndex() const
{
    for (int i = GetStepCount() - 1; i >= 0; --i)
        if (FirstKind(*m_steps[static_cast<size_t>(i)]) == mV::StepTarget)
            return i;
    // 1 is where SetParentPlan puts the target step of a new stage.
    return 1;
}

mVTreatStep* mVPlanStage::GetTargetTreatStep() const
{
    for (size_t i = m_steps.size(); i-- > 0;)
    {
        const int kind = FirstKind(*m_steps[i]);
        // An empty treat step ends the search here, whereas GetTargetStepIndex passes over it.
        if (kind == 0)
            return nullptr;
        if (kind == mV::StepTarget)
            return m_steps[i].get();
    }
    return nullptr;
}

int mVPlanStage::GetJumpStepIndex() const
{
    for (int i = 0; i < GetStepCount(); ++i)
        if (FirstKind(*m_steps[static_cast<size_t>(i)]) == mV::StepJump)
            return i;
    return -1;
}

mVTreatStep* mVPlanStage::GetJumpTreatStep() const
{
    for (size_t i = m_steps.size(); i-- > 0;)
    {
        const int kind = FirstKind(*m_steps[i]);
        if (kind == 0)
            return nullptr;
        if (kind == mV::StepJump)
            return m_steps[i].get();
    }
    return nullptr;
}

// Both frames are built from b's tooth; the tooth of a is not looked at. Missing input counts as
// no movement.
mVMatrix mVPlanStage::EvaluateStepMovement(const mVToothStep* a, const mVToothStep* b) const
{
    if (!a || !b || !b->GetTooth())
        return mVPlacement::Identity4();
    const mVTooth& tooth = *b->GetTooth();
    return StepInterpolator::Relative(StepInterpolator::CarriedFrame(tooth, a->GetTransform()),
                                      StepInterpolator::CarriedFrame(tooth, b->GetTransform()));
}

void mVPlanStage::EvaluateStepMovement(const mVToothStep* a, const mVToothStep* b,
                                       double translation[3], double angles[3]) const
{
    const mVMatrix rel = EvaluateStepMovement(a, b);
    for (int i = 0; i < 3; ++i)
        translation[i] = rel[i][3];
    StepInterpolator::EulerAngles(rel, angles);
    for (int i = 0; i < 3; ++i)
        angles[i] = angles[i] * 180.0 / 3.14159265359;
    // Signs by example: angles of 10, 5 and 3 degrees become -10, -5 and 3 for tooth 21, and 10,
    // -5 and -3 for tooth 11. Without a tooth, fdi is 0 and the second pattern applies.
    angles[1] = -angles[1];
    const int fdi = b && b->GetTooth() ? b->GetTooth()->GetFDI() : 0;
    // The mesial axis points the other way on the left side of the arch.
    if ((fdi >= 20 && fdi <= 29) || (fdi >= 40 && fdi <= 49))
        angles[0] = -angles[0];
    else
        angles[2] = -angles[2];
}

void mVPlanStage::EvaluateStepMovement2(const mVToothStep* a, const mVToothStep* b,
                                        std::vector<double>& translation,
                                        std::vector<double>& angles) const
{
    translation.resize(3);
    angles.resize(3);
    EvaluateStepMovement(a, b, translation.data(), angles.data());
}

// Recomputes the steps strictly between from and to; the two ends are read and not changed. Both
// ends must hold a step of this tooth, or nothing happens. Steps in between that are neither
// interpolated nor hold are left alone.
void mVPlanStage::UpdateNotKeyStepTransform(const mVTooth* tooth, int from, int to)
{
    if (!tooth || from < 0 || to >= GetStepCount() || from >= to)
        return;
    const mVToothStep* a = m_steps[static_cast<size_t>(from)]->FindToothStep(tooth);
    const mVToothStep* b = m_steps[static_cast<size_t>(to)]->FindToothStep(tooth);
    if (!a || !b)
        return;
    std::vector<mVToothStep*> interpolated;
    for (int i = from + 1; i < to; ++i)
    {
        mVToothStep* s = m_steps[static_cast<size_t>(i)]->FindToothStep(tooth);
        if (s && s->GetType() == mV::StepInterpolated)
            interpolated.push_back(s);
    }
    const mVFrame own = tooth->GetFrame();
    const StepInterpolator interpolator(StepInterpolator::CarriedFrame(*tooth, a->GetTransform()),
                                        StepInterpolator::CarriedFrame(*tooth, b->GetTransform()));
    // Only interpolated steps share the path. From 0 to 4 with a hold at 2 and interpolated steps
    // at 1 and 3, g is 1/3, so those two land at 1/3 and 2/3 of the way.
    const double g = 1.0 / static_cast<double>(interpolated.size() + 1);
    for (size_t i = 0; i < interpolated.size(); ++i)
        interpolated[i]->SetTransform(
            own.GetTransformToFrame(interpolator.Frame(static_cast<double>(i + 1) * g)).ToMatrix());
    // Runs after the interpolation and in rising order, so a hold copies a finished transform and
    // a row of holds passes it along. In the example above, step 2 gets the transform of step 1.
    for (int j = from + 1; j < to; ++j)
    {
        mVToothStep* s = m_steps[static_cast<size_t>(j)]->FindToothStep(tooth);
        const mVToothStep* before = m_steps[static_cast<size_t>(j - 1)]->FindToothStep(tooth);
        if (s && before && s->GetType() == mV::StepHold)
            s->SetTransform(before->GetTransform());
    }
}

// Measures the jump on the first lower tooth that is in the jump step and also in an earlier one,
// as the jump transform times the inverse of the nearest earlier transform. If the earlier one
// shifts x by 1 and the jump step by 4, the result shifts x by 3. Null without a jump step or such
// a tooth.
std::unique_ptr<mVMatrix> mVPlanStage::GetJumpMatrix() const
{
    const int jump = GetJumpStepIndex();
    if (jump < 0)
        return nullptr;
    for (const mVToothStep* s : m_steps[static_cast<size_t>(jump)]->GetToothSteps())
    {
        if (!IsLower(s->GetTooth()))
            continue;
        for (int i = jump - 1; i >= 0; --i)
            if (const mVToothStep* before =
                    m_steps[static_cast<size_t>(i)]->FindToothStep(s->GetTooth()))
            {
                mVMatrix inverse = before->GetTransform();
                inverse.Inverse();
                return std::make_unique<mVMatrix>(s->GetTransform() * inverse);
            }
    }
    return nullptr;
}

// True for a lower tooth whose start step lies after the jump but is being shown before it. With
// the jump at 3 and the start at 5, showing step 1 needs the conversion and showing step 3 does
// not.
bool mVPlanStage::IsNeedConvertMatrix(const mVToothStep* step, int shownStep) const
{
    if (!step || step->GetType() != mV::StepStart || !IsLower(step->GetTooth()))
        return false;
    const int jump = GetJumpStepIndex();
    return jump != -1 && jump < step->GetStep() && shownStep < jump;
}

mVMatrix mVPlanStage::JumpMatrixConvert(mVMatrix m) const
{
    std::unique_ptr<mVMatrix> jump = GetJumpMatrix();
    if (!jump)
        return m;
    // GetJumpMatrix builds a new matrix on each call, so inverting it in place changes no stored
    // state.
    jump->Inverse();
    return m * *jump;
}

void mVPlanStage::ExtractTooth(mVTooth* tooth)
{
    for (const auto& step : m_steps)
        step->TryRemove(tooth, true);
    m_gapSolver.ExtractTooth(tooth);
}

void mVPlanStage::RecoverExtractedTooth(mVTooth* tooth)
{
    m_gapSolver.RecoverExtractedTooth(tooth);
}

// Const for the stage, but it replaces the mesh of the model's gum. teeth and matrices are
// parallel lists: the same index has to mean the same tooth in both.
void mVPlanStage::UpdateGum(int step, bool upper) const
{
    if (!m_plan || step < 0 || step >= GetStepCount())
        return;
    mVModel* model = m_plan->GetModel();
    mVGum* gum = model ? model->GetGum(upper) : nullptr;
    if (!gum)
        return;
    std::vector<mVTooth*> teeth;
    std::vector<mVMatrix> matrices;
    for (mVTooth* tooth : m_plan->GetValidTooth())
    {
        if (!tooth || tooth->IsUpper() != upper)
            continue;
        const mVToothStep* s = GetToothStep(tooth, step, true);
        // One tooth without a position calls off the rebuild, so the gum keeps its mesh instead of
        // getting one made from part of the jaw.
        if (!s)
            return;
        // A copy, so the conversion does not reach the stored tooth step.
        mVMatrix m = s->GetTransform();
        if (IsNeedConvertMatrix(s, step))
            m = JumpMatrixConvert(m);
        teeth.push_back(tooth);
        matrices.push_back(std::move(m));
    }
    mVVirtualGumCommand command(teeth, matrices);
    // A failed build yields no mesh, so the gum keeps what it showed.
    if (!command.Execute())
        return;
    if (const std::unique_ptr<mVMesh> mesh = command.TakeMesh())
    {
        gum->MoveGeometry(std::move(*mesh));
        gum->SetUpdateVBO(true);
    }
}
