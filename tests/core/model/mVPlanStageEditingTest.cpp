// Editing a stage's step structure: inserting, moving and deleting a tooth's steps, kinds,
// resets, completion around the jump step, the treat step list and the jump step.

#include "PlanTestUtil.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"

#include <gtest/gtest.h>

using plan_test::PlanCase;
using test_common::Identity;
using test_common::Translation;

namespace
{
// Teeth 11, 21 (upper) and 31 (lower) in an aligner stage; Steps() fills tooth 11 with a
// start at 0, interpolated steps and a target moved by x = target along x.
class StageEditingTest : public ::testing::Test
{
protected:
    StageEditingTest() : m_case({11, 21, 31})
    {
        m_plan.SetModel(&m_case.model);
        m_stage = m_plan.GetStage(m_plan.AddStage(true));
    }

    mVTooth* T(int fdi) const { return m_case[fdi]; }

    // Gives every tooth steps 0..last: start, interpolated, target (11 moved by target).
    void Steps(int last, double target)
    {
        while (m_stage->GetStepCount() <= last)
            m_stage->AddTreatStep(new mVTreatStep());
        for (int i = 0; i <= last; ++i)
            for (const int fdi : {11, 21, 31})
            {
                mVTreatStep* treat = m_stage->GetTreatStepByIndex(i);
                while (treat->TryRemove(T(fdi), false))
                {
                }
                const mV::StepType kind =
                    i == 0 ? mV::StepStart : (i == last ? mV::StepTarget : mV::StepInterpolated);
                const double x = fdi == 11 && i == last ? target : 0.0;
                treat->Add(new mVToothStep(T(fdi), i, kind, Translation(x, 0, 0)));
            }
        m_stage->UpdateNotKeyStepTransform(T(11), 0, last);
    }

    const mVToothStep* At(int fdi, int step) const
    {
        return m_stage->GetToothStep(T(fdi), step, false);
    }
    // The x translation of the tooth at the step; NaN without a step there.
    double X(int fdi, int step) const
    {
        const mVToothStep* s = At(fdi, step);
        return s ? s->GetTransform()[0][3] : std::nan("");
    }
    int Kind(int fdi, int step) const
    {
        const mVToothStep* s = At(fdi, step);
        return s ? s->GetType() : 0;
    }
    // Every tooth step carries its treat step's number.
    void ExpectNumbered() const
    {
        for (int i = 0; i < m_stage->GetStepCount(); ++i)
            for (const mVToothStep* s : m_stage->GetTreatStepByIndex(i)->GetToothSteps())
                EXPECT_EQ(s->GetStep(), i);
    }

    PlanCase m_case;
    mVPlan m_plan;
    mVPlanStage* m_stage = nullptr;
};
} // namespace

TEST_F(StageEditingTest, InsertAfterTheStartOfATwoStepStage)
{
    m_stage->GetTargetStep(T(11))->SetTransform(Translation(3, 0, 0));
    ASSERT_EQ(m_stage->GetStepCount(), 2);
    EXPECT_TRUE(m_stage->InsertToothStep(T(11), 0, mV::StepInterpolated));
    ASSERT_EQ(m_stage->GetStepCount(), 3);
    EXPECT_EQ(Kind(11, 2), mV::StepTarget);
    EXPECT_EQ(Kind(11, 1), mV::StepInterpolated);
    EXPECT_NEAR(X(11, 1), 1.5, 1e-9);
    EXPECT_EQ(At(21, 2), nullptr);
    EXPECT_EQ(At(31, 2), nullptr);
    ExpectNumbered();

    // At an interpolated step nothing changes; without a tooth step it is refused.
    EXPECT_TRUE(m_stage->InsertToothStep(T(11), 1, mV::StepInterpolated));
    EXPECT_FALSE(m_stage->InsertToothStep(T(21), 2, mV::StepInterpolated));
    EXPECT_FALSE(m_stage->InsertToothStep(T(11), 7, mV::StepInterpolated));
    EXPECT_EQ(m_stage->GetStepCount(), 3);
}

TEST_F(StageEditingTest, DeleteReinterpolatesTheRest)
{
    Steps(4, 4.0);
    EXPECT_TRUE(m_stage->DeleteToothStep(T(11), 2));
    EXPECT_EQ(m_stage->GetStepCount(), 5);
    EXPECT_EQ(Kind(11, 3), mV::StepTarget);
    EXPECT_EQ(At(11, 4), nullptr);
    EXPECT_NEAR(X(11, 1), 4.0 / 3.0, 1e-9);
    EXPECT_NEAR(X(11, 2), 8.0 / 3.0, 1e-9);
    ExpectNumbered();
    // The start has no key step before it.
    EXPECT_FALSE(m_stage->DeleteToothStep(T(11), 0));
    EXPECT_EQ(Kind(11, 0), mV::StepStart);
}

TEST_F(StageEditingTest, MovingForwardAddsHoldSteps)
{
    Steps(4, 4.0);
    EXPECT_TRUE(m_stage->MoveToothStep(T(11), 2, 5, mV::StepHold));
    ASSERT_EQ(m_stage->GetStepCount(), 8);
    const int kinds[8] = {1, 3, 2, 2, 2, 3, 3, 4};
    const double xs[8] = {0, 1, 1, 1, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(Kind(11, i), kinds[i]) << i;
        EXPECT_NEAR(X(11, i), xs[i], 1e-9) << i;
    }
    EXPECT_EQ(Kind(21, 4), mV::StepTarget); // the other teeth stay
    EXPECT_EQ(At(21, 5), nullptr);
    ExpectNumbered();
    EXPECT_FALSE(m_stage->MoveToothStep(T(11), 9, 10, mV::StepHold));
}

TEST_F(StageEditingTest, MovingBackDropsPassedSteps)
{
    Steps(4, 4.0);
    EXPECT_TRUE(m_stage->MoveToothStep(T(11), 3, 2, mV::StepHold));
    // Step 2's interpolated step gave way to the moved step 3; the target is now at 3.
    EXPECT_EQ(Kind(11, 3), mV::StepTarget);
    EXPECT_EQ(At(11, 4), nullptr);
    EXPECT_EQ(m_stage->GetTreatStepByIndex(2)->GetToothSteps().size(), 3u);
    // Re-interpolated from the start up to the moved step (not a hold step), which keeps
    // its transform.
    EXPECT_NEAR(X(11, 1), 1.5, 1e-9);
    EXPECT_NEAR(X(11, 2), 3.0, 1e-9);
    ExpectNumbered();
}

TEST_F(StageEditingTest, ChangingAKindReinterpolatesTheWholeRange)
{
    Steps(4, 4.0);
    EXPECT_TRUE(m_stage->ChangeStepType(T(11), 2, mV::StepKey));
    EXPECT_EQ(Kind(11, 2), mV::StepKey);
    // One run from the start to the target: step 2 keeps its transform, 1 and 3 are
    // spread over the range as the only interpolated steps.
    EXPECT_NEAR(X(11, 2), 2.0, 1e-9);
    EXPECT_NEAR(X(11, 1), 4.0 / 3.0, 1e-9);
    EXPECT_NEAR(X(11, 3), 8.0 / 3.0, 1e-9);
    // A step without key steps on both sides is left alone.
    EXPECT_FALSE(m_stage->ChangeStepType(T(11), 4, mV::StepHold));
    EXPECT_EQ(Kind(11, 4), mV::StepTarget);

    // After a key step moved, both sides follow.
    m_stage->GetToothStep(T(11), 2, false)->SetTransform(Translation(1, 0, 0));
    m_stage->FinishMoveKeyStep(T(11), 2);
    EXPECT_NEAR(X(11, 1), 0.5, 1e-9);
    EXPECT_NEAR(X(11, 3), 2.5, 1e-9);
}

TEST_F(StageEditingTest, ResettingAJawKeepsStartAndTarget)
{
    Steps(4, 4.0);
    m_stage->ResetToothStep(true);
    EXPECT_EQ(m_stage->GetStepCount(), 5);
    for (const int fdi : {11, 21})
    {
        EXPECT_EQ(Kind(fdi, 0), mV::StepStart);
        EXPECT_EQ(Kind(fdi, 1), mV::StepTarget);
        for (int i = 2; i < 5; ++i)
            EXPECT_EQ(At(fdi, i), nullptr) << fdi << " " << i;
    }
    EXPECT_NEAR(X(11, 1), 4.0, 1e-12);
    for (int i = 2; i < 5; ++i)
        EXPECT_NE(At(31, i), nullptr);
    ExpectNumbered();
}

TEST_F(StageEditingTest, ResettingAToothFromSavedSteps)
{
    Steps(1, 2.0);
    // The tooth's own steps, and one two steps beyond the last treat step.
    std::vector<mVToothStep*> saved = m_stage->GetToothStep(T(11));
    mVToothStep later(T(11), 3, mV::StepTarget, Translation(5, 0, 0));
    saved.push_back(&later);
    m_stage->ResetToothStep(T(11), saved);
    ASSERT_EQ(m_stage->GetStepCount(), 4);
    EXPECT_TRUE(m_stage->GetTreatStepByIndex(2)->IsEmtpy());
    EXPECT_EQ(Kind(11, 0), mV::StepStart);
    EXPECT_NEAR(X(11, 1), 2.0, 1e-12);
    EXPECT_NEAR(X(11, 3), 5.0, 1e-12);
    EXPECT_EQ(m_stage->GetTreatStepByIndex(1)->GetToothSteps().size(), 3u);
}

TEST_F(StageEditingTest, CompletionAroundTheJump)
{
    Steps(3, 1.0);
    // 31 loses its steps after 1; 21 starts only at step 3.
    for (const int i : {2, 3})
        m_stage->GetTreatStepByIndex(i)->TryRemove(T(31), false);
    for (const int i : {0, 1, 2, 3})
        m_stage->GetTreatStepByIndex(i)->TryRemove(T(21), false);
    m_stage->GetTreatStepByIndex(3)->Add(
        new mVToothStep(T(21), 3, mV::StepStart, Translation(0, 7, 0)));
    m_stage->GetTreatStepByIndex(1)->FindToothStep(T(31))->SetTransform(Translation(0, 0, 2));

    m_stage->CompletionToothStep(2, {T(31), T(21)});
    EXPECT_EQ(Kind(31, 2), mV::StepJump);
    EXPECT_EQ(Kind(31, 3), mV::StepInterpolated);
    EXPECT_NEAR(At(31, 3)->GetTransform()[2][3], 2.0, 1e-12);
    EXPECT_EQ(Kind(21, 2), mV::StepJump);
    EXPECT_NEAR(At(21, 2)->GetTransform()[1][3], 7.0, 1e-12);
    EXPECT_EQ(Kind(21, 1), mV::StepInterpolated); // before the jump, at the start's place
    EXPECT_NEAR(At(21, 1)->GetTransform()[1][3], 7.0, 1e-12);
    EXPECT_EQ(Kind(21, 3), mV::StepStart);
    EXPECT_EQ(At(21, 0), nullptr);
    ExpectNumbered();

    const size_t before = m_stage->GetTreatStepByIndex(0)->GetToothSteps().size();
    m_stage->CompletionToothStep(0, {T(21)}); // no step before a jump at 0
    EXPECT_EQ(m_stage->GetTreatStepByIndex(0)->GetToothSteps().size(), before);
}

TEST_F(StageEditingTest, TreatStepListAndJumpStep)
{
    Steps(5, 1.0);
    m_stage->SetJumpStepType(2);
    EXPECT_EQ(m_stage->GetJumpStepIndex(), 2);
    m_stage->UpdateTargetStepToJump();
    EXPECT_EQ(Kind(11, 2), mV::StepJump);
    EXPECT_NEAR(X(11, 2), 1.0, 1e-12); // the target's transform
    ExpectNumbered();

    m_stage->DeleteJumpStep();
    EXPECT_EQ(m_stage->GetStepCount(), 5);
    EXPECT_EQ(m_stage->GetJumpStepIndex(), -1);
    ExpectNumbered();
    m_stage->DeleteJumpStep(); // none: nothing
    m_stage->UpdateTargetStepToJump();
    EXPECT_EQ(m_stage->GetStepCount(), 5);

    // -1 names the last treat step.
    m_stage->SetJumpStepType(-1);
    EXPECT_EQ(Kind(21, 4), mV::StepJump);
    m_stage->SetJumpStepIndex(-1);
    ExpectNumbered();

    auto inserted = std::make_unique<mVTreatStep>();
    inserted->Add(new mVToothStep(T(11), 9, mV::StepHold, Identity()));
    m_stage->InsertTreatStep(inserted.release(), 1);
    ASSERT_EQ(m_stage->GetStepCount(), 6);
    EXPECT_EQ(m_stage->GetTreatStepByIndex(1)->GetToothSteps()[0]->GetStep(), 9); // kept
    EXPECT_EQ(m_stage->GetTreatStepByIndex(5)->GetToothSteps()[0]->GetStep(), 5);
    std::unique_ptr<mVTreatStep> removed = m_stage->RemoveTreatStep(1);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetToothSteps()[0]->GetStep(), 9);
    EXPECT_EQ(m_stage->GetStepCount(), 5);
    EXPECT_EQ(m_stage->GetTreatStepByIndex(4)->GetToothSteps()[0]->GetStep(), 5); // not renumbered
    EXPECT_EQ(m_stage->RemoveTreatStep(5), nullptr);
}
