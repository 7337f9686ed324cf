// The plan gap solver: pairs per step, lazy measurement, staleness after edits, extraction
// and recovery of a tooth, measured values against a brute-force vertex distance, and the
// step spread over the cores against the same step measured pair after pair.

#include "core/model/mVPlanGapSolver.h"

#include "PlanTestUtil.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>
#include <utility>

using plan_test::PlanCase;
using test_common::Translation;

namespace
{
using Pair = std::pair<int, int>;

// Reduces a step's candidates to FDI number pairs. Order and the A/B roles are kept, so comparing
// two results also checks the sequence and which tooth comes first.
std::vector<Pair> Pairs(const StepCandidate& entry)
{
    std::vector<Pair> out;
    for (const Candidate& c : entry.candidates)
        out.emplace_back(c.GetToothA()->GetFDI(), c.GetToothB()->GetFDI());
    return out;
}

// Smallest distance between the vertices of two teeth placed by their matrices.
double BruteForceGap(const mVTooth& a, const mVMatrix& ma, const mVTooth& b, const mVMatrix& mb)
{
    // Starts at infinity so that the first vertex pair replaces it; a tooth without vertices would
    // leave it infinite.
    double best = std::numeric_limits<double>::infinity();
    for (const mVVertex& p : a.GetVertices())
        for (const mVVertex& q : b.GetVertices())
            best = std::min(best, (ma * p.GetPos()).DistanceToPoint(mb * q.GetPos()));
    return best;
}

// One plan with one stage over the given teeth. The teeth are declared before the plan, so the
// plan, which points to their model, is destroyed first.
struct SolverCase
{
    explicit SolverCase(const std::vector<int>& fdis) : teeth(fdis)
    {
        plan.SetModel(&teeth.model);
        stage = plan.GetStage(plan.AddStage(true));
    }
    mVPlanGapSolver& solver() { return stage->GetGapSolver(); }
    // Adds interpolated steps for every tooth until the stage has n treat steps, the target
    // moved to the last one.
    void Grow(int n)
    {
        for (mVTooth* t : plan.GetValidTooth())
        {
            // Relies on a fresh stage, where AddStage put the target at index 1. A second Grow
            // would pick up an interpolated step here instead.
            mVToothStep* target = stage->GetTreatStepByIndex(1)->DetachToothStep(t);
            for (int s = 1; s < n - 1; ++s)
            {
                // The first tooth creates the missing treat steps and later teeth find them
                // present. With n = 8, s runs from 1 to 6.
                while (stage->GetStepCount() <= s)
                    stage->AddTreatStep(new mVTreatStep());
                stage->GetTreatStepByIndex(s)->Add(
                    new mVToothStep(t, s, mV::StepInterpolated, test_common::Identity()));
            }
            while (stage->GetStepCount() <= n - 1)
                stage->AddTreatStep(new mVTreatStep());
            // The tooth step stores its own step number, which has to match the treat step it
            // moves to.
            target->SetStep(n - 1);
            stage->GetTreatStepByIndex(n - 1)->Add(target);
        }
        stage->Refine();
    }
    PlanCase teeth;
    mVPlan plan;
    mVPlanStage* stage = nullptr;
};
} // namespace

// The order matters beyond this test: others address candidates by index. Upper neighbours come
// first, then lower neighbours, then each upper tooth against the whole lower arch.
TEST(mVPlanGapSolverTest, FullMouthHas222PairsPerStepInOrder)
{
    SolverCase c(plan_test::FullMouth());
    const auto& entries = c.solver().GetStepCandidates();
    ASSERT_EQ(entries.size(), 2u);
    const std::vector<int> upper = plan_test::Arch(true), lower = plan_test::Arch(false);
    std::vector<Pair> expected;
    for (size_t i = 0; i + 1 < upper.size(); ++i)
        expected.emplace_back(upper[i], upper[i + 1]);
    for (size_t i = 0; i + 1 < lower.size(); ++i)
        expected.emplace_back(lower[i], lower[i + 1]);
    for (const int u : upper)
        for (const int l : lower)
            expected.emplace_back(u, l);
    // 14 teeth per arch give 13 + 13 neighbour pairs and 14 * 14 = 196 upper-lower pairs, 222
    // together.
    ASSERT_EQ(expected.size(), 222u);
    for (size_t s = 0; s < entries.size(); ++s)
    {
        EXPECT_EQ(Pairs(entries[s]), expected);
        for (size_t i = 0; i < entries[s].candidates.size(); ++i)
        {
            const Candidate& cand = entries[s].candidates[i];
            EXPECT_EQ(cand.GetStep(), static_cast<int>(s));
            // The 26 neighbour pairs fill indices 0 to 25.
            EXPECT_EQ(cand.IsAdjacent(), i < 26);
            // Building the list measures nothing; a candidate stays stale until its step is
            // queried.
            EXPECT_TRUE(cand.IsNeedUpdate());
        }
    }
}

TEST(mVPlanGapSolverTest, GapsAreMeasuredOnceAndMatchTheClosestVertices)
{
    SolverCase c({13, 12, 11, 41});
    mVToothStep* moved = c.stage->GetToothStep(c.teeth[11], 1, false);
    // Set before the first query, so the solver sees this move without being told.
    moved->SetTransform(Translation(-0.3, 0.2, 0.0));
    std::vector<mVGapInfo*> out(1, nullptr); // appended to, not cleared
    c.solver().GetStepResult(1, true, out);
    // The preset null plus the pairs (13,12) and (12,11). Tooth 41 has no neighbour, and the
    // records therefore start at index 1.
    ASSERT_EQ(out.size(), 3u);
    const mVMatrix still = test_common::Identity();
    const double expected[] = {
        BruteForceGap(*c.teeth[13], still, *c.teeth[12], still),
        BruteForceGap(*c.teeth[12], still, *c.teeth[11], moved->GetTransform())};
    // Checks the reference itself: unmoved neighbours in this fixture lie 0.5 apart.
    EXPECT_NEAR(expected[0], 0.5, 1e-12);
    EXPECT_NEAR(out[1]->GetValue(), expected[0], 1e-9);
    EXPECT_NEAR(out[2]->GetValue(), expected[1], 1e-9);
    EXPECT_TRUE(out[2]->IsMatch(c.teeth[12], c.teeth[11]));
    // Occlusal pairs apart give no record; all candidates of the step are now measured.
    std::vector<mVGapInfo*> occlusal;
    c.solver().GetStepResult(1, false, occlusal);
    EXPECT_TRUE(occlusal.empty());
    for (const Candidate& cand : c.solver().GetStepCandidates()[1].candidates)
        EXPECT_FALSE(cand.IsNeedUpdate());
    // Measurement is per step: the queries for step 1 left step 0 stale.
    for (const Candidate& cand : c.solver().GetStepCandidates()[0].candidates)
        EXPECT_TRUE(cand.IsNeedUpdate());

    // A second query measures nothing: a move the solver was not told of is not seen.
    moved->SetTransform(Translation(0.4, 0.0, 0.0));
    std::vector<mVGapInfo*> again;
    c.solver().GetStepResult(1, true, again);
    ASSERT_EQ(again.size(), 2u);
    // The same pointer, not just an equal value: the kept record is handed out again. The index is
    // one lower because this list began empty.
    EXPECT_EQ(again[1], out[2]);
    EXPECT_NEAR(again[1]->GetValue(), expected[1], 1e-9);

    // Told, only the moved tooth's pairs are measured again.
    c.solver().ModifyStep(1, c.teeth[11]);
    // ModifyStep marks the pair (12,11) stale, while (13,12) does not involve tooth 11 and keeps
    // its record, as the pointer check at the end shows.
    std::vector<mVGapInfo*> fresh;
    c.solver().GetStepResult(1, true, fresh);
    EXPECT_NEAR(fresh[1]->GetValue(),
                BruteForceGap(*c.teeth[12], still, *c.teeth[11], moved->GetTransform()), 1e-9);
    EXPECT_EQ(fresh[0], out[1]);
}

TEST(mVPlanGapSolverTest, StepsOutsideTheStageLeaveTheOutputAlone)
{
    SolverCase c({12, 11});
    // The stage has steps 0 and 1, so these are the nearest invalid numbers on either side. Both
    // query overloads have to return without appending.
    for (const int step : {-1, 2})
    {
        std::vector<mVGapInfo*> out(2, nullptr);
        c.solver().GetStepResult(step, true, out);
        c.solver().GetStepResult(step, c.teeth[11], out);
        EXPECT_EQ(out.size(), 2u);
    }
}

// Tooth 11 has key steps 0, 3 and 6 in a stage of 8 steps.
TEST(mVPlanGapSolverTest, EditsMakeOnlyTheAffectedPairsAndStepsStale)
{
    SolverCase c({12, 11, 21, 41});
    c.Grow(8);
    c.stage->GetToothStep(c.teeth[11], 3, false)->SetType(mV::StepKey);
    c.stage->GetToothStep(c.teeth[11], 6, false)->SetType(mV::StepKey);
    // The stage was grown and its step kinds changed directly, so the solver's lists are cleared
    // to match the 8 steps.
    c.solver().ClearSteps();
    ASSERT_EQ(c.solver().GetStepCandidates().size(), 8u);
    // Clears the flags by hand without measuring, so that whatever is stale afterwards comes from
    // the one edit under test.
    auto settle = [&c]
    {
        for (StepCandidate& e : c.solver().GetStepCandidates())
            for (Candidate& cand : e.candidates)
                cand.SetNeedUpdate(false);
    };
    auto stale = [&c]
    {
        std::set<std::pair<int, int>> out; // (step, index)
        const auto& entries = c.solver().GetStepCandidates();
        for (size_t s = 0; s < entries.size(); ++s)
            for (size_t i = 0; i < entries[s].candidates.size(); ++i)
                if (entries[s].candidates[i].IsNeedUpdate())
                    out.emplace(static_cast<int>(s), static_cast<int>(i));
        return out;
    };
    // Pairs: (12,11) 0, (11,21) 1, (12,41) 2, (11,41) 3, (21,41) 4.
    auto expectStale = [&](int first, int last)
    {
        // The range is half open: last itself is not stale. Indices 0, 1 and 3 are the pairs with
        // tooth 11; 2 and 4 do not contain it.
        std::set<std::pair<int, int>> expected;
        for (int s = first; s < last; ++s)
            for (const int i : {0, 1, 3})
                expected.emplace(s, i);
        return expected;
    };
    struct Case
    {
        const char* name;
        // The four edits share one signature, so a member pointer lets a single loop run them.
        bool (mVPlanGapSolver::*edit)(int, const mVTooth*);
        // The step passed to the edit, then the stale range from first up to but not including
        // last.
        int step, first, last;
    };
    // With keys at 0, 3 and 6, modifying step 4 touches only the steps between keys 3 and 6, which
    // are 4 and 5. The other edits shift later steps, so they reach the end at 8. Inserting at 3
    // counts 3 itself as the key and starts at 4; deleting 3 looks before it, finds key 0 and
    // starts at 1; moving 2 also starts after key 0.
    const Case cases[] = {{"modify", &mVPlanGapSolver::ModifyStep, 4, 4, 6},
                          {"insert", &mVPlanGapSolver::InsertStep, 3, 4, 8},
                          {"delete", &mVPlanGapSolver::DeleteStep, 3, 1, 8},
                          {"move", &mVPlanGapSolver::MoveStep, 2, 1, 8}};
    for (const Case& k : cases)
    {
        settle();
        // Only the solver is called and the stage stays unedited, so the key steps are the same
        // for each case.
        EXPECT_TRUE((c.solver().*k.edit)(k.step, c.teeth[11])) << k.name;
        EXPECT_EQ(stale(), expectStale(k.first, k.last)) << k.name;
    }
    settle();
    c.solver().Reset(c.teeth[11]);
    EXPECT_EQ(stale(), expectStale(0, 8));
    // No key step at or before step -1.
    settle();
    EXPECT_FALSE(c.solver().InsertStep(-1, c.teeth[11]));
    EXPECT_TRUE(stale().empty());
}

TEST(mVPlanGapSolverTest, ExtractionJoinsNeighboursAndRecoveryUndoesIt)
{
    SolverCase c({13, 12, 11, 41, 42});
    // The edit goes through the plan, and the stage's solver has to follow it without a call of
    // its own.
    c.plan.SetToothExtracted(c.teeth[12], true);
    // Pairs without tooth 12 keep their relative order, and the new neighbour pair (13,11) is
    // appended at the end.
    const std::vector<Pair> extracted = {{41, 42}, {13, 41}, {13, 42},
                                         {11, 41}, {11, 42}, {13, 11}};
    for (const StepCandidate& entry : c.solver().GetStepCandidates())
        EXPECT_EQ(Pairs(entry), extracted);
    EXPECT_EQ(c.solver().GetUpperTeeth().size(), 2u);
    c.plan.SetToothExtracted(c.teeth[12], true); // repeated: ignored by the solver
    EXPECT_EQ(Pairs(c.solver().GetStepCandidates()[0]), extracted);

    c.plan.SetToothExtracted(c.teeth[12], false);
    // Recovery removes (13,11) and appends the pairs of tooth 12 with that tooth first. The order
    // therefore differs from a freshly built list: index positions depend on the edits made so
    // far.
    const std::vector<Pair> recovered = {{41, 42}, {13, 41}, {13, 42}, {11, 41}, {11, 42},
                                         {12, 13}, {12, 11}, {12, 41}, {12, 42}};
    for (size_t s = 0; s < 2; ++s)
    {
        const StepCandidate& entry = c.solver().GetStepCandidates()[s];
        EXPECT_EQ(Pairs(entry), recovered);
        for (const Candidate& cand : entry.candidates)
            EXPECT_EQ(cand.GetStep(), static_cast<int>(s));
    }
    // Extracting the first tooth of an arch joins nothing.
    c.plan.SetToothExtracted(c.teeth[13], true);
    EXPECT_EQ(Pairs(c.solver().GetStepCandidates()[0]),
              (std::vector<Pair>{{41, 42}, {11, 41}, {11, 42}, {12, 11}, {12, 41}, {12, 42}}));
}

TEST(mVPlanGapSolverTest, StepCountFollowsTheStage)
{
    SolverCase c({12, 11});
    std::vector<mVGapInfo*> out;
    c.solver().GetStepResult(1, true, out);
    c.stage->AddTreatStep(mV::StepHold);
    c.stage->AddTreatStep(mV::StepTarget);
    EXPECT_TRUE(c.solver().ClearSteps());
    const auto& entries = c.solver().GetStepCandidates();
    ASSERT_EQ(entries.size(), 4u);
    for (size_t s = 2; s < 4; ++s)
    {
        // Steps added later take the same pairs as step 0 but start without a gap record.
        EXPECT_EQ(Pairs(entries[s]), Pairs(entries[0]));
        EXPECT_EQ(entries[s].candidates[0].GetStep(), static_cast<int>(s));
        EXPECT_EQ(entries[s].candidates[0].GetGapInfo(), nullptr);
    }
    c.stage->Refine();
    // Detaching hands the tooth step to the caller; the temporary pointer deletes it at once. With
    // both teeth gone the treat step is empty and Refine drops it, leaving 3.
    std::unique_ptr<mVToothStep>(c.stage->GetTreatStepByIndex(3)->DetachToothStep(c.teeth[12]));
    std::unique_ptr<mVToothStep>(c.stage->GetTreatStepByIndex(3)->DetachToothStep(c.teeth[11]));
    c.stage->Refine();
    c.solver().Reset(c.teeth[11]);
    EXPECT_EQ(c.solver().GetStepCandidates().size(), 3u);
}

namespace
{
// A step's records measured by the solver, which spreads the pairs over the cores, against
// the same candidates updated one after another: the same pairs, values, anchors and cuts.
void ExpectStepEqualsSerial(mVPlanStage& stage, int step, int& collisions)
{
    // Copied by value, so the serial updates run on candidates separate from the solver's own.
    std::vector<Candidate> serial =
        stage.GetGapSolver().GetStepCandidates()[static_cast<size_t>(step)].candidates;
    for (bool adjacent : {true, false})
    {
        // Comes before the query, since a query returns kept records for pairs that are not stale.
        stage.GetGapSolver().Reset(step);
        std::vector<mVGapInfo*> spread;
        stage.GetGapSolver().GetStepResult(step, adjacent, spread);
        std::vector<const mVGapInfo*> one;
        for (Candidate& c : serial)
            if (c.IsAdjacent() == adjacent)
            {
                // The copied flag may be clear, and the update has to run regardless.
                c.SetNeedUpdate(true);
                c.Update(step, &stage);
                // Pairs without a record are left out, as GetStepResult does, so index i names the
                // same pair in both lists.
                if (c.GetGapInfo())
                    one.push_back(c.GetGapInfo());
            }
        // Guards the indexing below. A failure leaves only this helper, and the calling test goes
        // on.
        ASSERT_EQ(spread.size(), one.size()) << "step " << step;
        for (size_t i = 0; i < one.size(); ++i)
        {
            EXPECT_TRUE(spread[i]->IsMatch(one[i]->GetMesh(0), one[i]->GetMesh(1)));
            // Exact equality on purpose: spreading the work must not change a single bit of the
            // result.
            EXPECT_EQ(spread[i]->GetValue(), one[i]->GetValue());
            EXPECT_EQ(spread[i]->IsCollision(), one[i]->IsCollision());
            EXPECT_EQ(spread[i]->GetAnchorPos().DistanceToPoint(one[i]->GetAnchorPos()), 0.0);
            EXPECT_EQ(spread[i]->GetIntersections().size(), one[i]->GetIntersections().size());
            EXPECT_EQ(spread[i]->GetFaces(0), one[i]->GetFaces(0));
            EXPECT_EQ(spread[i]->GetVertexDepth(1), one[i]->GetVertexDepth(1));
            // Adds to the caller's total over both passes, so the caller has to zero it.
            collisions += spread[i]->IsCollision() ? 1 : 0;
        }
    }
}
} // namespace

// Moves a tooth's step transform by a shift from its own centre towards another tooth's.
void PushTowards(mVPlanStage& stage, int step, mVTooth* tooth, const mVTooth* towards,
                 double length)
{
    // With inheritance on, a tooth without a step here yields another of its steps, and moving
    // that one moves the tooth wherever it is inherited.
    mVToothStep* s = stage.GetToothStep(tooth, step, true);
    // The direction comes from the teeth's own frames and ignores the transforms of the step.
    mVVector d = towards->GetFrame().GetOrigin() - tooth->GetFrame().GetOrigin();
    d.Normalize();
    d = d * length;
    // The shift stands on the left, so it applies after the existing transform and along the
    // model's axes.
    s->SetTransform(Translation(d[0], d[1], d[2]) * s->GetTransform());
}

TEST(mVPlanGapSolverTest, SpreadStepEqualsSerialStepOnTheSampleCase)
{
    const std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions());
    // The tree manager is a single shared instance that outlives this test, so the teeth
    // registered here are removed at the end, before the model deletes them.
    for (mVTooth* t : model->GetTeeth())
        mVOBBTreeMgr::GetInstance()->AddItem(t);
    mVPlanStage* stage = model->GetPlanMgr().FindPlan(mVSamplePlans::AlignerPlanId)->GetStage(0);
    int collisions = 0;
    for (int step = 0; step < stage->GetStepCount(); step += 3)
        ExpectStepEqualsSerial(*stage, step, collisions);
    // At the last step the central incisors are pushed into each other and a lower one into
    // the upper: an upper-lower pair that cuts goes from the cut test to the detection.
    const int last = stage->GetStepCount() - 1;
    PushTowards(*stage, last, model->GetTooth(11), model->GetTooth(21), 2.0);
    PushTowards(*stage, last, model->GetTooth(41), model->GetTooth(11), 4.5);
    // Zeroed so that the final check counts collisions of the pushed step alone. The pushes bypass
    // the solver, but the helper resets the step before measuring.
    collisions = 0;
    ExpectStepEqualsSerial(*stage, last, collisions);
    // Makes sure that the pushes really caused a cut; otherwise the comparison would have covered
    // separated pairs only.
    EXPECT_GE(collisions, 1);
    for (mVTooth* t : model->GetTeeth())
        mVOBBTreeMgr::GetInstance()->RemoveItem(t);
}
