// Stage steps: default steps, inheritance, whole-step queries, interpolation between key
// steps, movement figures, the jaw jump, copies and the stage record.

#include "core/model/mVPlanStage.h"

#include "CaseTestUtil.h"
#include "ModelTestUtil.h"
#include "PlanTestUtil.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "core/model/src/StepInterpolator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using plan_test::PlanCase;
using test_common::Identity;
using test_common::Translation;

namespace
{
// Adds a tooth step, growing the stage to hold the step.
void Put(mVPlanStage& stage, mVTooth* tooth, int step, mV::StepType kind,
         const mVMatrix& m = Identity())
{
    // Fills any gap with empty treat steps: putting step 7 into a stage of 4 adds 4 to 7 and
    // leaves 4, 5 and 6 empty. Several tests below depend on such gaps.
    while (stage.GetStepCount() <= step)
        stage.AddTreatStep(new mVTreatStep());
    stage.GetTreatStepByIndex(step)->Add(new mVToothStep(tooth, step, kind, m));
}

void ExpectMatrixNear(const mVMatrix& a, const mVMatrix& b, double tol)
{
    // The shapes are asserted first because the loops index b by the size of a. A tolerance of 0.0
    // demands exact equality.
    ASSERT_EQ(a.GetRow(), b.GetRow());
    ASSERT_EQ(a.GetCol(), b.GetCol());
    for (int i = 0; i < a.GetRow(); ++i)
        for (int j = 0; j < a.GetCol(); ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << "(" << i << ", " << j << ")";
}

// A rigid transform turning by r (3x3, row-major) about p and moving by d.
mVMatrix RotateAbout(const double r[3][3], const mVPoint& p, const mVVector& d)
{
    mVMatrix m = Identity();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
        // Maps x to r(x - p) + p + d, so the translation column is p + d - r p and p itself lands
        // on p + d. For p = (1,0,0), d = 0 and a quarter turn about z, r p is (0,1,0), the column
        // is (1,-1,0) and p stays in place.
        m[i][3] = p[i] + d[i] - (r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2]);
    }
    return m;
}

// The teeth come before the plan, so the plan is destroyed while the model it points to still
// exists.
struct StagePlan
{
    explicit StagePlan(const std::vector<int>& fdis) : teeth(fdis) { plan.SetModel(&teeth.model); }
    PlanCase teeth;
    mVPlan plan;
};
} // namespace

TEST(mVPlanStageTest, NewStageGetsStartAndTargetForEveryTooth)
{
    StagePlan c(plan_test::FullMouth());
    mVPlanStage* stage = c.plan.GetStage(c.plan.AddStage(true));
    ASSERT_EQ(stage->GetStepCount(), 2);
    for (int s = 0; s < 2; ++s)
    {
        const auto& steps = stage->GetTreatStepByIndex(s)->GetToothSteps();
        ASSERT_EQ(steps.size(), 28u);
        for (const mVToothStep* ts : steps)
        {
            EXPECT_EQ(ts->GetType(), s == 0 ? mV::StepStart : mV::StepTarget);
            EXPECT_EQ(ts->GetStep(), s);
            EXPECT_TRUE(ts->GetTransform().IsIdentity());
        }
    }
    EXPECT_EQ(stage->GetTargetStepIndex(), 1);
    // Without a jump step the index is -1, whereas the target index falls back to 1 even on an
    // empty stage, as a later test shows.
    EXPECT_EQ(stage->GetJumpStepIndex(), -1);
    EXPECT_EQ(stage->GetStepCount(true), 2);
    EXPECT_EQ(stage->GetParentPlan(), &c.plan);
}

// The queries' edge cases on small hand-built stages.
TEST(mVPlanStageTest, QueryEdgeCases)
{
    StagePlan c({11, 12, 31});
    mVTooth* ends = c.teeth[11];
    mVTooth* late = c.teeth[12];
    // A stage made directly has none of the default steps that AddStage creates, so the test
    // controls each one.
    mVAlignerStage stage;
    Put(stage, ends, 0, mV::StepStart);
    Put(stage, ends, 1, mV::StepInterpolated);
    Put(stage, ends, 2, mV::StepInterpolated);
    Put(stage, ends, 3, mV::StepTarget);
    Put(stage, late, 7, mV::StepStart);
    Put(stage, late, 8, mV::StepTarget);
    stage.SetParentPlan(&c.plan);
    ASSERT_EQ(stage.GetStepCount(), 9);

    struct Case
    {
        mVTooth* tooth;
        int step;
        bool inherit;
        int expectedStep; // -1: null
    };
    // Tooth 11 ends at step 3, so step 5 inherits that last step; tooth 12 starts at 7, so step 5
    // takes its first step from ahead. Without inheritance both are null. Steps -1 and 9 lie
    // outside the stage and give null even with inheritance, as does tooth 31, which has no steps.
    const Case cases[] = {
        {ends, 5, true, 3},   {late, 5, true, 7},  {ends, 5, false, -1},
        {late, 5, false, -1}, {ends, 2, false, 2}, {late, 8, true, 8},
        {ends, -1, true, -1}, {ends, 9, true, -1}, {c.teeth[31], 4, true, -1},
    };
    for (const Case& k : cases)
    {
        const mVToothStep* found = stage.GetToothStep(k.tooth, k.step, k.inherit);
        if (k.expectedStep < 0)
            EXPECT_EQ(found, nullptr) << k.step;
        else
        {
            ASSERT_NE(found, nullptr) << k.step;
            EXPECT_EQ(found->GetStep(), k.expectedStep);
        }
    }
    EXPECT_EQ(stage.GetToothStep(11, 5, true), stage.GetToothStep(ends, 5, true));
    // The flag selects the jaw. The upper teeth reach step 8, which gives 9, and the only lower
    // tooth has no steps, which gives -1 rather than 0.
    EXPECT_EQ(stage.GetStepCount(true), 9);
    EXPECT_EQ(stage.GetStepCount(false), -1);
    // The last treat step starts with a target step.
    EXPECT_EQ(stage.GetTargetStepIndex(), 8);
    EXPECT_EQ(stage.GetTargetTreatStep(), stage.GetTreatStepByIndex(8));
    // The search excludes the given step and passes over interpolated ones: from 3 back over 2 and
    // 1 to the start, from 0 forward to the target. Start and target count as key steps.
    EXPECT_EQ(stage.GetPrevKeyStep(ends, 3)->GetStep(), 0);
    EXPECT_EQ(stage.GetNextKeyStep(ends, 0)->GetStep(), 3);
    EXPECT_EQ(stage.GetNextKeyStep(ends, 3), nullptr);

    // An empty last treat step hides an earlier target step from GetTargetTreatStep only.
    stage.AddTreatStep(new mVTreatStep());
    EXPECT_EQ(stage.GetTargetTreatStep(), nullptr);
    EXPECT_EQ(stage.GetTargetStepIndex(), 8);
    // Refine drops the empty treat steps 4 to 6 and 9 without renumbering later steps.
    stage.Refine();
    ASSERT_EQ(stage.GetStepCount(), 6);
    // Ten treat steps less four empty ones leave six. From here on a treat step's index and the
    // number stored in its tooth steps differ: index 4 holds step 7.
    EXPECT_EQ(stage.GetTreatStepByIndex(4)->GetToothSteps()[0]->GetStep(), 7);

    mVAlignerStage empty;
    EXPECT_EQ(empty.GetStepCount(true), -1);
    // The target index is 1 although there are no steps, so this result alone does not prove that
    // a target exists.
    EXPECT_EQ(empty.GetTargetStepIndex(), 1);
    EXPECT_EQ(empty.GetJumpStepIndex(), -1);
    EXPECT_EQ(empty.GetTargetTreatStep(), nullptr);
    EXPECT_EQ(empty.GetJumpTreatStep(), nullptr);
    EXPECT_EQ(empty.GetJumpMatrix(), nullptr);
}

TEST(mVPlanStageTest, PureTranslationIsInterpolatedEvenlyAndHoldStepsCopy)
{
    StagePlan c({11});
    mVTooth* tooth = c.teeth[11];
    mVAlignerStage stage;
    Put(stage, tooth, 0, mV::StepStart);
    Put(stage, tooth, 1, mV::StepInterpolated);
    Put(stage, tooth, 2, mV::StepInterpolated);
    Put(stage, tooth, 3, mV::StepHold);
    Put(stage, tooth, 4, mV::StepInterpolated);
    Put(stage, tooth, 5, mV::StepTarget, Translation(4.0, 0.0, 0.0));
    stage.SetParentPlan(&c.plan);
    stage.UpdateNotKeyStepTransform(tooth, 0, 5);
    // The hold step takes no share of the movement. Three interpolated steps divide the way of 4
    // into four parts of 1, and the hold at step 3 repeats the 2 of the step before it.
    const double expected[] = {0.0, 1.0, 2.0, 2.0, 3.0, 4.0};
    for (int s = 0; s <= 5; ++s)
        ExpectMatrixNear(stage.GetToothStep(tooth, s, false)->GetTransform(),
                         Translation(expected[s], 0.0, 0.0), 1e-9);
}

// Expected axes: scipy Rotation.from_euler('ZYX', t * angles).as_matrix() with angles the
// as_euler('ZYX') of Rotation.from_rotvec([0.3, -0.5, 0.8]), whose matrix is kTarget
// (fixtures/model_values.py).
TEST(mVPlanStageTest, GeneralRotationFollowsScaledEulerAngles)
{
    const double kTarget[3][3] = {{0.5901750563253614, -0.7446602396015751, -0.31172829587299494},
                                  {0.6065170001606857, 0.6638514506938358, -0.4375367183766098},
                                  {0.532757478978418, 0.06915474653423795, 0.8434376619669921}};
    // Expected rotations at a quarter, half and three quarters of the way. Scaling the three Euler
    // angles is not the same as an even turn about one fixed axis, so an interpolation of that
    // other kind would fail here.
    const double kAt[3][3][3] = {{{0.9704605858936222, -0.20120206576842997, -0.13313143865189708},
                                  {0.1964829757154929, 0.9793404386998785, -0.04781992661134456},
                                  {0.14000246955319212, 0.02024929276902612, 0.9899440765322866}},
                                 {{0.8851311454442597, -0.3991014755727192, -0.23929243105499784},
                                  {0.3737336456176978, 0.9160645846792865, -0.14542640348186917},
                                  {0.277247213688141, 0.03928980646483998, 0.9599949445752919}},
                                 {{0.7535013918825291, -0.5837051204360992, -0.3025293123116682},
                                  {0.5147129630501011, 0.810035491978021, -0.2809146977360052},
                                  {0.4090308278104197, 0.05595385699489169, 0.9108034627668685}}};
    StagePlan c({11});
    mVTooth* tooth = c.teeth[11];
    // The turn is taken about the tooth's frame origin, which itself travels along a straight line
    // from p0 to p0 + shift.
    const mVPoint p0 = tooth->GetFrame().GetOrigin();
    const mVVector shift(4.0, -2.0, 1.0);
    mVAlignerStage stage;
    Put(stage, tooth, 0, mV::StepStart);
    for (int s = 1; s <= 3; ++s)
        Put(stage, tooth, s, mV::StepInterpolated);
    Put(stage, tooth, 4, mV::StepTarget, RotateAbout(kTarget, p0, shift));
    stage.SetParentPlan(&c.plan);
    stage.UpdateNotKeyStepTransform(tooth, 0, 4);
    for (int s = 1; s <= 3; ++s)
    {
        // Three interpolated steps split the range into four equal parts: at s = 2, t is 0.5 and
        // the origin has moved by (2, -1, 0.5).
        const double t = 0.25 * s;
        ExpectMatrixNear(stage.GetToothStep(tooth, s, false)->GetTransform(),
                         RotateAbout(kAt[s - 1], p0, shift * t), 1e-9);
    }
}

TEST(mVPlanStageTest, InterpolatorReproducesBothEnds)
{
    const mVFrame from(mVPoint(1, 2, 3), mVVector(1, 1, 0), mVVector(-1, 1, 0.2));
    mVFrame to = from;
    mVMatrix move = mVMatrix::s_GetRotationMatrix(mVVector(0.2, 1.0, -0.4), 1.1);
    mVMatrix m = Identity();
    // Only the 3x3 turning part is copied, so the last row and column stay those of the identity
    // until the x shift of 2 is set.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = move[i][j];
    m[0][3] = 2.0;
    to.Transform(m);
    const StepInterpolator interpolator(from, to);
    // Only the ends are checked: t = 0 has to give back the first frame and t = 1 the second, in
    // origin and in all three directions.
    for (const auto& [t, expected] : {std::pair<double, mVFrame>{0.0, from}, {1.0, to}})
    {
        const mVFrame f = interpolator.Frame(t);
        case_test::ExpectNear(f.GetOrigin(), expected.GetOrigin(), 1e-9);
        case_test::ExpectNear(f.DirX(), expected.DirX(), 1e-9);
        case_test::ExpectNear(f.DirY(), expected.DirY(), 1e-9);
        case_test::ExpectNear(f.DirZ(), expected.DirZ(), 1e-9);
    }
}

TEST(mVPlanStageTest, HalfTurnBetweenKeyStepsStaysFinite)
{
    StagePlan c({11});
    mVTooth* tooth = c.teeth[11];
    // At exactly 180 degrees the turn can be read as going either way round, and both readings are
    // valid. The half-way step is then a quarter turn of either sign, so the check on m[0][1] uses
    // the absolute value.
    const double halfTurn[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    mVAlignerStage stage;
    Put(stage, tooth, 0, mV::StepStart);
    Put(stage, tooth, 1, mV::StepInterpolated);
    Put(stage, tooth, 2, mV::StepTarget,
        RotateAbout(halfTurn, tooth->GetFrame().GetOrigin(), mVVector()));
    stage.SetParentPlan(&c.plan);
    stage.UpdateNotKeyStepTransform(tooth, 0, 2);
    const mVMatrix& m = stage.GetToothStep(tooth, 1, false)->GetTransform();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(std::isfinite(m[i][j]));
    // A quarter turn about the long axis, the tooth centre kept.
    EXPECT_NEAR(std::fabs(m[0][1]), 1.0, 1e-9);
    // The target turns about this point without shifting it, so the step in between must keep it
    // fixed too.
    case_test::ExpectNear(m * tooth->GetFrame().GetOrigin(), tooth->GetFrame().GetOrigin(), 1e-9);
}

TEST(mVPlanStageTest, MovementFiguresFollowTheToothSide)
{
    // Ten degrees in radians; the expected figures below are in degrees.
    const double a = 10.0 * mVPi / 180.0;
    const double aboutZ[3][3] = {
        {std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
    const double aboutX[3][3] = {
        {1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    struct Case
    {
        int fdi;
        const double (*rotation)[3];
        double angles[3];
    };
    // The same turn gets opposite signs on teeth 11 and 21, so that a figure means the same
    // movement on both sides. The turn about z is reported at index 0 and the one about x at index
    // 2.
    const Case cases[] = {{21, aboutZ, {-10, 0, 0}},
                          {11, aboutZ, {10, 0, 0}},
                          {11, aboutX, {0, 0, -10}},
                          {21, aboutX, {0, 0, 10}}};
    for (const Case& k : cases)
    {
        StagePlan c({k.fdi});
        mVTooth* tooth = c.teeth[k.fdi];
        const mVVector shift(0.5, -0.25, 1.0);
        const mVToothStep start(tooth, 0, mV::StepStart, Identity());
        // The translation column of this matrix also contains the offset caused by turning about
        // the tooth's centre. The reported movement equals shift only because it is taken at that
        // centre.
        const mVToothStep target(tooth, 1, mV::StepTarget,
                                 RotateAbout(k.rotation, tooth->GetFrame().GetOrigin(), shift));
        // Left empty: the two steps passed in hold what the figures need, and neither belongs to
        // the stage.
        mVAlignerStage stage;
        std::vector<double> translation, angles;
        stage.EvaluateStepMovement2(&start, &target, translation, angles);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(angles[static_cast<size_t>(i)], k.angles[i], 1e-9) << k.fdi;
            // Unlike the angles, the translation is not mirrored between the two sides.
            EXPECT_NEAR(translation[static_cast<size_t>(i)], shift[i], 1e-9) << k.fdi;
        }
    }
}

// Lower tooth 31 starts (step 5) after the jump (step 3); 41 has steps before the jump, 32
// is a lower tooth without any.
TEST(mVPlanStageTest, JawJumpConvertsLateLowerStarts)
{
    StagePlan c({11, 31, 32, 41});
    mVAlignerStage stage;
    const mVMatrix jump = Translation(0.0, 2.0, 0.0);
    const mVMatrix before = Translation(1.0, 0.0, 0.0);
    for (int s = 0; s < 3; ++s)
        Put(stage, c.teeth[41], s, s == 0 ? mV::StepStart : mV::StepInterpolated, before);
    // Teeth 11 and 32 go into the jump step ahead of 41, though neither can supply the jump: 11 is
    // an upper tooth and 32 has no earlier step. The search has to pass over both.
    Put(stage, c.teeth[11], 3, mV::StepJump);
    Put(stage, c.teeth[32], 3, mV::StepJump);
    // Tooth 41 carries the jump on top of its earlier placement, (1,2,0) against (1,0,0).
    Put(stage, c.teeth[41], 3, mV::StepJump, jump * before);
    Put(stage, c.teeth[31], 5, mV::StepStart, Translation(0.0, 0.0, 1.0));
    Put(stage, c.teeth[31], 6, mV::StepTarget);
    Put(stage, c.teeth[11], 0, mV::StepStart);
    // An upper tooth that also has a start after the jump, the counterpart of 31: it must not be
    // converted.
    Put(stage, c.teeth[11], 5, mV::StepStart);
    stage.SetParentPlan(&c.plan);
    ASSERT_EQ(stage.GetJumpStepIndex(), 3);
    EXPECT_EQ(stage.GetJumpTreatStep(), nullptr); // the empty treat step 4 ends the search

    const std::unique_ptr<mVMatrix> m = stage.GetJumpMatrix();
    ASSERT_NE(m, nullptr);
    // What tooth 41 gained at the jump, with its earlier placement taken out: (1,2,0) less (1,0,0)
    // is (0,2,0).
    ExpectMatrixNear(*m, jump, 1e-12);

    const mVToothStep* lower = stage.GetStartStep(c.teeth[31]);
    const mVToothStep* upper = stage.GetToothStep(c.teeth[11], 5, false);
    for (int shown = 0; shown < 7; ++shown)
    {
        // Conversion applies only while the step shown lies before the jump at 3. From step 3 on,
        // the lower jaw is already in its new place.
        EXPECT_EQ(stage.IsNeedConvertMatrix(lower, shown), shown < 3) << shown;
        EXPECT_FALSE(stage.IsNeedConvertMatrix(upper, shown)) << shown;
    }
    // The review road: shown at step 1, tooth 31 sits at its start with the jump undone.
    const mVToothStep* shown = stage.GetToothStep(c.teeth[31], 1, true);
    // Tooth 31 has nothing at step 1, so the query reaches ahead to its start at step 5, which is
    // placed for the jaw after the jump.
    ASSERT_EQ(shown, lower);
    ExpectMatrixNear(stage.JumpMatrixConvert(shown->GetTransform()), Translation(0.0, -2.0, 1.0),
                     1e-12);
}

TEST(mVPlanStageTest, JumpWithoutUsableLowerToothLeavesTransformsAlone)
{
    StagePlan c({11, 31});
    mVAlignerStage stage;
    Put(stage, c.teeth[11], 0, mV::StepStart);
    Put(stage, c.teeth[11], 1, mV::StepJump);
    Put(stage, c.teeth[31], 1, mV::StepJump); // no earlier step of 31
    Put(stage, c.teeth[31], 2, mV::StepStart, Translation(0, 0, 1));
    stage.SetParentPlan(&c.plan);
    // The answer depends only on the order of the steps: shown at 0, jump at 1, start at 2. It
    // does not promise a jump matrix, so a caller has to expect null from GetJumpMatrix.
    EXPECT_TRUE(stage.IsNeedConvertMatrix(stage.GetStartStep(c.teeth[31]), 0));
    EXPECT_EQ(stage.GetJumpMatrix(), nullptr);
    // With no matrix to undo, the conversion returns its input unchanged.
    ExpectMatrixNear(stage.JumpMatrixConvert(Translation(0, 0, 1)), Translation(0, 0, 1), 0.0);
}

TEST(mVPlanStageTest, CopiesAreDeepAndAssignmentMakesGapsStale)
{
    StagePlan c({11, 12});
    mVPlanStage* stage = c.plan.GetStage(c.plan.AddStage(true));
    stage->GetClinicGuide().SetComment("keep");
    std::vector<mVGapInfo*> gaps;
    // Measures step 0 so that there are fresh candidates which the assignment can turn stale;
    // without this the final check would prove nothing.
    stage->GetGapSolver().GetStepResult(0, true, gaps);
    ASSERT_FALSE(stage->GetGapSolver().GetStepCandidates()[0].candidates[0].IsNeedUpdate());

    // The cast relies on AddStage(true) having made an aligner stage.
    mVAlignerStage backup(*static_cast<mVAlignerStage*>(stage));
    EXPECT_NE(backup.GetTreatStepByIndex(0), stage->GetTreatStepByIndex(0));
    backup.GetToothStep(c.teeth[11], 1, false)->SetTransform(Translation(3, 0, 0));
    // The copy has tooth steps of its own, so moving one there leaves the stage as it was.
    EXPECT_TRUE(stage->GetToothStep(c.teeth[11], 1, false)->GetTransform().IsIdentity());

    *static_cast<mVAlignerStage*>(stage) = backup;
    ExpectMatrixNear(stage->GetToothStep(c.teeth[11], 1, false)->GetTransform(),
                     Translation(3, 0, 0), 0.0);
    EXPECT_EQ(stage->GetClinicGuide().GetComment(), "keep");
    // Both steps go stale, although only step 1 was moved: the assignment replaces the tooth steps
    // that the old records were measured from.
    for (const StepCandidate& entry : stage->GetGapSolver().GetStepCandidates())
        for (const Candidate& cand : entry.candidates)
            EXPECT_TRUE(cand.IsNeedUpdate());
}

TEST(mVPlanStageTest, ExtractionKeepsOnlyStartAndTarget)
{
    StagePlan c({11, 12});
    mVAlignerStage stage;
    Put(stage, c.teeth[11], 0, mV::StepStart);
    Put(stage, c.teeth[11], 1, mV::StepInterpolated);
    Put(stage, c.teeth[11], 2, mV::StepTarget);
    Put(stage, c.teeth[12], 0, mV::StepStart);
    stage.SetParentPlan(&c.plan);
    stage.ExtractTooth(c.teeth[11]);
    // The interpolated step 1 is gone, while the start and the target remain.
    EXPECT_EQ(stage.GetToothStep(c.teeth[11]).size(), 2u);
    EXPECT_EQ(stage.GetToothStep(c.teeth[11], 1, false), nullptr);
    stage.RecoverExtractedTooth(c.teeth[11]);
    // Recovery does not bring the dropped step back; the tooth returns with its two end steps.
    EXPECT_EQ(stage.GetToothStep(c.teeth[11]).size(), 2u);
}

namespace
{
// Builds one tooth step as stored: four 32-bit integers, the last three being tooth number, step
// and kind, then the matrix in its own format. Kind 1 is a start and kind 4 a target.
std::string ToothStepBytes(int fdi, int step, int kind, const mVMatrix& m)
{
    std::ostringstream out;
    using model_test::Le;
    out << Le<int32_t>(0) << Le<int32_t>(fdi) << Le<int32_t>(step) << Le<int32_t>(kind);
    m.Write(out);
    return out.str();
}
} // namespace

// A hand-built stage record: two treat steps, one tooth step naming a tooth the case lacks.
TEST(mVPlanStageTest, RecordDropsAbsentTeethAndRoundTrips)
{
    using model_test::Le;
    const std::string guide(16, '\0');
    // The appliance type, the number of treat steps, then for each treat step its count of tooth
    // steps and the steps themselves. The entry for the absent tooth 47 must still be read to its
    // end, or the data after it would be misplaced.
    const std::string record = Le<int32_t>(1) + Le<int32_t>(2) + Le<int32_t>(2) +
                               ToothStepBytes(11, 0, 1, Identity()) +
                               ToothStepBytes(47, 0, 1, Identity()) + Le<int32_t>(1) +
                               ToothStepBytes(11, 1, 4, Translation(1, 2, 3)) + guide;
    StagePlan c({11, 21});
    mVPlanStage stage;
    std::istringstream in(record);
    ASSERT_TRUE(stage.Read(in, 0x502, &c.teeth.model));
    // Also rules out end of file: the reader must stop at the last byte without trying to read
    // beyond it.
    ASSERT_TRUE(in.good());
    EXPECT_EQ(stage.GetApplianceType(), mVPlanStage::ApplianceAligner);
    ASSERT_EQ(stage.GetStepCount(), 2);
    EXPECT_EQ(stage.GetTreatStepByIndex(0)->GetToothSteps().size(), 1u);
    ExpectMatrixNear(stage.GetToothStep(c.teeth[11], 1, false)->GetTransform(),
                     Translation(1, 2, 3), 0.0);
    // The absent tooth 21 has no steps: queries skip it.
    stage.SetParentPlan(&c.plan);
    EXPECT_EQ(stage.GetToothStep(c.teeth[21], 1, true), nullptr);

    std::ostringstream out;
    stage.Write(out, 0x502);
    // The first treat step now counts 1 instead of 2, because the dropped tooth is not written
    // back.
    const std::string expected = Le<int32_t>(1) + Le<int32_t>(2) + Le<int32_t>(1) +
                                 ToothStepBytes(11, 0, 1, Identity()) + Le<int32_t>(1) +
                                 ToothStepBytes(11, 1, 4, Translation(1, 2, 3)) + guide;
    EXPECT_EQ(out.str(), expected);

    // Cuts the record at each length from 0 to one byte short of the whole. The stream has to
    // report failure each time, whichever field the cut falls in.
    for (size_t cut = 0; cut < expected.size(); ++cut)
    {
        // A new stage for each cut, so that nothing read in an earlier round can carry over.
        mVPlanStage partial;
        std::istringstream cutIn(expected.substr(0, cut));
        partial.Read(cutIn, 0x502, &c.teeth.model);
        EXPECT_TRUE(cutIn.fail()) << cut;
    }
}

TEST(mVPlanStageTest, StoredTransformMustBe4x4)
{
    mVMatrix small(3, 3);
    small.SetIdentity();
    StagePlan c({11});
    // Padding, so that only the matrix's shape can refuse the record.
    const std::string record =
        model_test::Le<int32_t>(1) + ToothStepBytes(11, 0, 1, small) + std::string(64, '\0');
    mVTreatStep step;
    std::istringstream in(record);
    step.Read(in, 0x502, &c.teeth.model);
    // The refusal is reported through the stream's state, and the tooth step that was refused must
    // not stay behind in the treat step.
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(step.IsEmtpy());
}
