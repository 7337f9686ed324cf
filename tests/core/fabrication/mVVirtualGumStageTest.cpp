// The plan stage rebuilding the model's gums around the teeth of a step.
#include "GumTestUtil.h"
#include "common/MeshInvariants.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/model/mVGum.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <gtest/gtest.h>

namespace
{
// Fixture that holds a fresh sample model per test, with the active plan and that plan's first
// stage. The plan and stage are raw pointers reached through m_model, so they must not be used
// once it is gone.
class StageGum : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_model = gum_test::SampleModel();
        m_plan = m_model->GetPlanMgr().GetActivePlan();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the plan and
        // stage without checking them again.
        ASSERT_NE(m_plan, nullptr);
        ASSERT_FALSE(m_plan->GetStages().empty());
        m_stage = m_plan->GetStages().front();
    }
    // Empties a gum so that a rebuild shows.
    mVGum& EmptyGum(bool upper)
    {
        mVGum& gum = *m_model->GetGum(upper);
        gum.ClearData();
        // Lowered after the clearing, so that a raised flag later on comes from the rebuild.
        gum.SetUpdateVBO(false);
        return gum;
    }
    std::unique_ptr<mVModel> m_model;
    mVPlan* m_plan = nullptr;
    mVPlanStage* m_stage = nullptr;
};

TEST_F(StageGum, TheAlignerPlanBuildsBothGumsAtEveryStep)
{
    // Counts steps over all stages, once per step and not once per jaw, because the increment sits
    // in the step loop.
    int steps = 0;
    for (mVPlanStage* stage : m_plan->GetStages())
        for (int s = 0; s < stage->GetStepCount(); ++s, ++steps)
            for (const bool upper : {true, false})
            {
                SCOPED_TRACE(::testing::Message() << "step " << s << (upper ? " upper" : " lower"));
                mVGum& gum = EmptyGum(upper);
                stage->UpdateGum(s, upper);
                ASSERT_FALSE(gum.IsEmpty());
                EXPECT_TRUE(gum.IsUpdateVBO());
                EXPECT_TRUE(test_common::MeshInvariantsHold(gum));
                EXPECT_TRUE(gum_test::OrientationConsistent(gum));
            }
    // Without this lower bound a plan with no steps would pass, as the loops above would check
    // nothing.
    EXPECT_GE(steps, mVSamplePlans::AlignerSteps);
}

TEST_F(StageGum, TheGumFollowsTheTeethOfTheStep)
{
    const int last = m_stage->GetStepCount() - 1;
    m_stage->UpdateGum(last, true);
    const mVGum& gum = *m_model->GetGum(true);

    // Parallel lists: matrices[i] is the transform of teeth[i] at the last step. They feed a
    // command run directly, whose mesh the stage's gum must match vertex by vertex, order
    // included.
    std::vector<mVTooth*> teeth;
    std::vector<mVMatrix> matrices;
    for (mVTooth* t : m_plan->GetValidTooth())
        if (t->IsUpper())
        {
            teeth.push_back(t);
            matrices.push_back(m_stage->GetToothStep(t, last, true)->GetTransform());
        }
    mVVirtualGumCommand direct(teeth, matrices);
    ASSERT_TRUE(direct.Execute());
    ASSERT_EQ(gum.GetVertexCount(), direct.GetMesh()->GetVertexCount());
    for (int v = 0; v < gum.GetVertexCount(); ++v)
        EXPECT_EQ(gum.GetVertex(v).GetPos(), direct.GetMesh()->GetVertex(v).GetPos()) << v;
}

TEST_F(StageGum, NothingChangesWithoutAStepOrAGumToBuildFor)
{
    mVGum& gum = EmptyGum(false);
    // The nearest indices outside the valid range, which runs from 0 to the step count minus 1.
    m_stage->UpdateGum(-1, false);
    m_stage->UpdateGum(m_stage->GetStepCount(), false);
    EXPECT_TRUE(gum.IsEmpty());
    EXPECT_FALSE(gum.IsUpdateVBO());

    // A kept tooth without any tooth step in the stage.
    mVTooth* tooth = m_model->GetTooth(36);
    // The removal happens in the loop condition and repeats until TryRemove returns false, hence
    // the empty body.
    for (int s = 0; s < m_stage->GetStepCount(); ++s)
        while (m_stage->GetTreatStepByIndex(s)->TryRemove(tooth, false))
        {
        }
    // Confirms the setup before the call it is meant for. The gum is still empty from the start of
    // the test, so it needs no second clearing.
    ASSERT_EQ(m_stage->GetToothStep(tooth, 3, true), nullptr);
    m_stage->UpdateGum(3, false);
    EXPECT_TRUE(gum.IsEmpty());

    // A model without a gum for the jaw.
    m_model->DeleteEntity(m_model->GetGum(true));
    // The jaw deleted here is the upper one, so the reference to the lower gum above is not
    // affected. The call that follows has no result to check; it has to return without failing.
    ASSERT_EQ(m_model->GetGum(true), nullptr);
    m_stage->UpdateGum(3, true);
}

TEST_F(StageGum, StepEditsRebuildTheGumOfTheToothsJaw)
{
    mVTooth* tooth = m_model->GetTooth(14);
    const int step = 5;
    // The chosen step must have a key step on either side of it, otherwise the edits below would
    // start from a different situation.
    ASSERT_NE(m_stage->GetPrevKeyStep(tooth, step), nullptr);
    ASSERT_NE(m_stage->GetNextKeyStep(tooth, step), nullptr);

    mVGum& upper = EmptyGum(true);
    mVGum& lower = EmptyGum(false);
    m_stage->FinishMoveKeyStep(tooth, step);
    EXPECT_FALSE(upper.IsEmpty());
    EXPECT_TRUE(lower.IsEmpty());

    // Refills nothing but clears the same gum object that upper already refers to, so the next
    // check sees the second edit alone. The lower gum was just found empty.
    EmptyGum(true);
    EXPECT_TRUE(m_stage->ChangeStepType(tooth, step, mV::StepKey));
    EXPECT_FALSE(upper.IsEmpty());
    EXPECT_TRUE(lower.IsEmpty());
}

// The gum keeps what it sums of each tooth's mesh between steps; a tooth reshaped in between
// gives the gum a case reshaped from the start would give.
TEST_F(StageGum, AToothReshapedBetweenStepsGivesTheGumOfItsNewShape)
{
    const int step = m_stage->GetStepCount() / 2;
    const auto reshape = [](mVModel& model) { model.GetTooth(14)->Scale(1.3); };
    // This first build comes before the reshaping on purpose: it lets the gum gather its sums from
    // the old shape. Without it the second call would be a first build and could not show stale
    // sums.
    m_stage->UpdateGum(step, true);
    reshape(*m_model);
    m_stage->UpdateGum(step, true);
    const mVGum& gum = *m_model->GetGum(true);

    const std::unique_ptr<mVModel> fresh = gum_test::SampleModel();
    reshape(*fresh);
    fresh->GetPlanMgr().GetActivePlan()->GetStages().front()->UpdateGum(step, true);
    const mVGum& expected = *fresh->GetGum(true);
    // Fatal, because the loop below uses one index for both meshes.
    ASSERT_EQ(gum.GetVertexCount(), expected.GetVertexCount());
    for (int v = 0; v < gum.GetVertexCount(); ++v)
        ASSERT_EQ(gum.GetVertex(v).GetPos(), expected.GetVertex(v).GetPos()) << v;
}
} // namespace
