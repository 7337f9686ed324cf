// Plan manager and plan: naming, active plan and stage, teeth in arch order, extraction,
// synchronising stages, and the plan record with both stage kinds.

#include "core/model/mVPlan.h"

#include "ModelTestUtil.h"
#include "PlanTestUtil.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVArchCurve.h"
#include "core/model/mVAttach.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVToothAttach.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"

#include <gtest/gtest.h>
#include <sstream>

using model_test::Le;
using plan_test::PlanCase;
using test_common::Translation;

namespace
{
// Keeps list order, so comparing the result with an expected vector checks which teeth are present
// and how they are sorted.
std::vector<int> Fdis(const std::vector<mVTooth*>& teeth)
{
    std::vector<int> out;
    for (const mVTooth* t : teeth)
        out.push_back(t->GetFDI());
    return out;
}

std::vector<std::string> Names(const mVPlanMgr& mgr)
{
    std::vector<std::string> out;
    for (const mVPlan* p : mgr.GetPlanList())
        out.push_back(p->GetName());
    return out;
}
} // namespace

// The number continues past what the list holds: after one of three plans is deleted two remain,
// yet the next plan is number 4. Deriving the name from the list size would repeat number 3.
TEST(mVPlanMgrTest, PlansAreNamedByARunningNumber)
{
    mVModel model;
    mVPlanMgr& mgr = model.GetPlanMgr();
    EXPECT_EQ(mgr.GetActivePlan(), nullptr);
    EXPECT_TRUE(model.GetArchCurves().empty());
    // Passing true activates the new plan, so the second call takes the active role from the first
    // plan.
    mVPlan* first = mgr.CreatePlan(true);
    mVPlan* second = mgr.CreatePlan(true);
    EXPECT_EQ(first->GetName(), "方案 1");
    EXPECT_EQ(second->GetName(), "方案 2");
    EXPECT_EQ(first->GetModel(), &model);
    EXPECT_EQ(mgr.GetActivePlan(), second);
    auto read = std::make_unique<mVPlan>();
    read->SetName("from file");
    read->SetId("p-3");
    // The manager takes the released pointer and renames the plan: "from file" becomes number 3,
    // while the id stays as read. With false the active plan is left alone.
    mgr.AddPlan(read.release(), false);
    EXPECT_EQ(Names(mgr), (std::vector<std::string>{"方案 1", "方案 2", "方案 3"}));
    EXPECT_EQ(mgr.FindPlan("p-3"), mgr.GetPlanList()[2]);
    // "p-" is a prefix of the listed id "p-3", so this shows that lookup wants the whole id.
    EXPECT_EQ(mgr.FindPlan("p-"), nullptr);
    EXPECT_EQ(mgr.GetActivePlan(), second);
    mgr.DeletePlan(second);
    EXPECT_EQ(mgr.CreatePlan(false)->GetName(), "方案 4"); // numbers are not reused
}

TEST(mVPlanMgrTest, DeletingAndActivating)
{
    struct Case
    {
        // Indices into the creation order of the three plans, not into the manager's list, whose
        // positions shift after a deletion.
        int active, deleted, expectedActive; // -1: none
    };
    // The active plan is followed as a plan, not as a position: in {2, 0, 2} it moves from place 2
    // to 1 and stays active. Deleting the active plan passes the role to its successor, as in {1,
    // 1, 2}. The last plan has no successor, so {2, 2, -1} ends with none instead of going back to
    // plan 1.
    const Case cases[] = {{2, 0, 2}, {1, 1, 2}, {2, 2, -1}, {0, 2, 0}};
    for (const Case& k : cases)
    {
        mVPlanMgr mgr;
        std::vector<mVPlan*> plans;
        for (int i = 0; i < 3; ++i)
            plans.push_back(mgr.CreatePlan(false));
        mgr.SetActivePlan(plans[static_cast<size_t>(k.active)]);
        mgr.DeletePlan(plans[static_cast<size_t>(k.deleted)]);
        EXPECT_EQ(mgr.GetActivePlan(),
                  k.expectedActive < 0 ? nullptr : plans[static_cast<size_t>(k.expectedActive)])
            << k.active << " " << k.deleted;
    }
    mVPlanMgr mgr, other;
    mgr.CreatePlan(true);
    // A plan listed by another manager can't become active here, and the attempt also clears the
    // previous active plan.
    mgr.SetActivePlan(other.CreatePlan(true));
    EXPECT_EQ(mgr.GetActivePlan(), nullptr);
    // This plan lives on the stack, so DeletePlan has to look it up in the list before freeing
    // anything.
    mVPlan stray;
    mgr.DeletePlan(&stray); // not listed: nothing
    EXPECT_EQ(mgr.GetPlanList().size(), 1u);
}

TEST(mVPlanTest, ActiveStageIndex)
{
    mVPlan plan;
    // With no stages, index 0 is out of range too, and the active stage stays null.
    plan.SetActiveStage(0);
    EXPECT_EQ(plan.GetActiveStage(), nullptr);
    EXPECT_EQ(plan.GetTotalStepCount(), 0);
    plan.AddStage(new mVAlignerStage());
    plan.AddStage(new mVBracketStage());
    // 5 is past the two stages; afterwards stage 0 is the active one and the index reads 0.
    plan.SetActiveStage(5);
    EXPECT_EQ(plan.GetActiveStage(), plan.GetStage(0));
    EXPECT_EQ(plan.GetActiveStageIndex(), 0);
    // Unlike an index that is too large, -1 means no active stage.
    plan.SetActiveStage(-1);
    EXPECT_EQ(plan.GetActiveStage(), nullptr);
    plan.SetActiveStage(1);
    EXPECT_EQ(plan.GetActiveStage()->GetApplianceType(), mVPlanStage::ApplianceBracket);
    EXPECT_EQ(plan.GetStageIndex(plan.GetStage(1)), 1);
    // Index 7 is ignored. Deleting stage 0 then leaves the stored index at 1 although one stage
    // remains, and the active stage is that remaining one, now found at position 0.
    plan.DeleteStage(7);
    plan.DeleteStage(0);
    EXPECT_EQ(plan.GetStages().size(), 1u);
    EXPECT_EQ(plan.GetActiveStageIndex(), 1);
    EXPECT_EQ(plan.GetActiveStage(), plan.GetStage(0));
}

// Teeth are created out of arch order on purpose, so that model order and arch order give
// different results.
TEST(mVPlanTest, ValidTeethInArchOrder)
{
    PlanCase c({21, 11, 18, 28, 31});
    mVPlan plan;
    // Teeth come from the model, so a plan without one gives an empty list.
    EXPECT_TRUE(plan.GetValidTooth().empty());
    plan.SetModel(&c.model);
    // AddTooth marks the tooth as extracted: 11 leaves the valid teeth and appears in the
    // extracted list.
    plan.AddTooth(c[11]);
    EXPECT_EQ(Fdis(plan.GetValidTooth()), (std::vector<int>{21, 18, 28, 31}));
    // The first true keeps the upper teeth, dropping 31. The second asks for arch order; with
    // false the model order 21, 18, 28 is kept.
    EXPECT_EQ(Fdis(plan.GetValidTooth(true, true)), (std::vector<int>{18, 21, 28}));
    EXPECT_EQ(Fdis(plan.GetValidTooth(true, false)), (std::vector<int>{21, 18, 28}));
    EXPECT_EQ(Fdis(plan.GetExtractedTooth2()), (std::vector<int>{11}));
    std::vector<mVTooth*> lower = {c[31]};
    mVPlan::SortArchOrder(lower);
    // Keys run along the arch where FDI numbers don't: 18 maps to 11 and 38 to 31, while 41 keeps
    // its number. Sorting by key therefore puts 18 before 21 and 28.
    EXPECT_EQ(mVPlan::ArchKey(38), 31);
    EXPECT_EQ(mVPlan::ArchKey(41), 41);
    EXPECT_EQ(mVPlan::ArchKey(18), 11);
}

TEST(mVPlanTest, ArchCurvesAndStageTransform)
{
    mVPlan plan;
    mVArchCurve lower;
    plan.SetArchCurve(false, lower);
    // A lower curve alone doesn't count as having an arch curve; the answer turns true once the
    // upper one is set.
    EXPECT_FALSE(plan.HasArchCurve());
    EXPECT_EQ(plan.GetArchCurves().size(), 1u);
    plan.SetArchCurve(true, mVArchCurve());
    EXPECT_TRUE(plan.HasArchCurve());
    // The upper curve comes first in the list although it was set last.
    EXPECT_EQ(plan.GetArchCurves().front(), plan.GetArchCurve(true));
    // With no stage there is no transform. The matrix still reports four rows, so callers have to
    // test the flag or HasValue, not the size.
    const auto [found, m] = plan.GetStageTransform(true);
    EXPECT_FALSE(found);
    EXPECT_EQ(m.GetRow(), 4);
    EXPECT_FALSE(m.HasValue());
}

TEST(mVPlanTest, SynchronizeStartToPreviousTarget)
{
    PlanCase c({11, 12});
    mVPlan plan;
    plan.SetModel(&c.model);
    mVPlanStage* first = plan.GetStage(plan.AddStage(true));
    mVPlanStage* second = plan.GetStage(plan.AddStage(false));
    // Distinct x shifts tell the sources apart: 2 can come just from the first stage's target of
    // 12, and 5 from the second stage's own target.
    first->GetTargetStep(c[11])->SetTransform(Translation(1, 0, 0));
    first->GetTargetStep(c[12])->SetTransform(Translation(2, 0, 0));
    second->GetTargetStep(c[12])->SetTransform(Translation(5, 0, 0));
    // 11 lacks a target in the second stage: skipped.
    std::unique_ptr<mVToothStep>(second->GetTreatStepByIndex(1)->DetachToothStep(c[11]));
    // Stage 0 has no predecessor and 2 is past the last stage, so both calls must leave the start
    // of 12 at identity.
    plan.SynchronizeStartToPrevStageTarget(0);
    plan.SynchronizeStartToPrevStageTarget(2);
    EXPECT_TRUE(second->GetStartStep(c[12])->GetTransform().IsIdentity());
    // Copies the target of 12 in stage 0, x = 2, to its start in stage 1 and leaves the target
    // there at 5. The start of 11 stays at identity although its earlier target is x = 1.
    plan.SynchronizeStartToPrevStageTarget(1);
    EXPECT_DOUBLE_EQ(second->GetStartStep(c[12])->GetTransform()[0][3], 2.0);
    EXPECT_DOUBLE_EQ(second->GetTargetStep(c[12])->GetTransform()[0][3], 5.0);
    EXPECT_TRUE(second->GetStartStep(c[11])->GetTransform().IsIdentity());
    // Two stages with a start and a target step each; detaching one tooth from a step doesn't
    // lower the count.
    EXPECT_EQ(plan.GetTotalStepCount(), 4);
}

TEST(mVPlanTest, CopiesAreDeepAndBound)
{
    PlanCase c({11, 12});
    mVPlan plan;
    plan.SetModel(&c.model);
    plan.SetId("id");
    plan.SetDesigner(7);
    plan.AddStage(true);
    plan.AddStage(false);
    plan.SetArchCurve(true, mVArchCurve());
    plan.AddTooth(c[12]);
    const mVPlan copy(plan);
    ASSERT_EQ(copy.GetStages().size(), 2u);
    EXPECT_NE(copy.GetStages()[0], plan.GetStages()[0]);
    // A copied stage has to point at the new plan; a parent pointer taken over unchanged would
    // refer to the source.
    EXPECT_EQ(copy.GetStages()[0]->GetParentPlan(), &copy);
    EXPECT_NE(copy.GetArchCurve(true), plan.GetArchCurve(true));
    EXPECT_EQ(copy.GetDesigner(), 7);
    mVPlan assigned;
    // Assignment differs from copy construction: id, stages and extracted teeth are taken over,
    // but the target keeps its own designer, here the default 0 instead of 7.
    assigned = plan;
    EXPECT_EQ(assigned.GetId(), "id");
    EXPECT_EQ(assigned.GetDesigner(), 0); // kept
    EXPECT_EQ(assigned.GetStages()[1]->GetApplianceType(), mVPlanStage::ApplianceBracket);
    EXPECT_TRUE(assigned.IsToothExtracted(c[12]));
}

namespace
{
// A plan with an aligner stage holding an attachment on 11 and a bracket stage holding a
// bracket on 12, 12 extracted, a lower arch curve.
struct RecordCase
{
    RecordCase() : teeth({11, 12, 21})
    {
        plan.SetModel(&teeth.model);
        plan.SetId("plan-id");
        plan.SetName("name");
        plan.SetDesigner(9);
        plan.SetArchCurve(false, mVArchCurve());
        // AddStage returns the new index, and true creates an aligner stage, which is what makes
        // the static cast valid; false gives the bracket stage below.
        auto* aligner = static_cast<mVAlignerStage*>(plan.GetStage(plan.AddStage(true)));
        auto* attach = new mVAttach();
        attach->SetTooth(teeth[11]);
        attach->SetStartStep(0);
        attach->SetStopStep(1);
        auto* record = new mVToothAttach();
        record->SetTooth(teeth[11]);
        // Ownership moves up with each call: the attachment goes to the record and the record to
        // the stage, so nothing here deletes them.
        record->InsertAttach(attach);
        aligner->AddToothAttach(record);
        auto* brackets = static_cast<mVBracketStage*>(plan.GetStage(plan.AddStage(false)));
        brackets->SetBracketId("system");
        auto* bracket = new mVBracket();
        bracket->SetTooth(teeth[12]);
        bracket->SetGeoKey("12-0");
        bracket->SetTransform(Translation(0, 1, 0));
        EXPECT_TRUE(brackets->AddBracket(bracket));
        auto* second = new mVBracket(*bracket);
        // A tooth holds one bracket per stage. The copy names 12 as well and is refused, which
        // leaves it with the caller, who has to delete it.
        EXPECT_FALSE(brackets->AddBracket(second));
        delete second;
        plan.AddTooth(teeth[12]);
        plan.SetActiveStage(1);
    }
    // Declared before the plan so that it is destroyed after it: the plan refers to this model and
    // its teeth.
    PlanCase teeth;
    mVPlan plan;
};

std::string Bytes(const mVPlan& plan, int32_t tag)
{
    std::ostringstream out;
    plan.Write(out, tag);
    return out.str();
}
} // namespace

TEST(mVPlanTest, RecordRoundTripsBothStageKinds)
{
    RecordCase c;
    const std::string bytes = Bytes(c.plan, 0x502);
    mVPlan back;
    // The record stores teeth as FDI numbers, so the model must be set before reading for them to
    // be resolved.
    back.SetModel(&c.teeth.model);
    std::istringstream in(bytes);
    ASSERT_TRUE(back.Read(in, 0x502));
    // The stream is still good, so nothing was read past the end, and the peek then shows that no
    // byte was left over.
    ASSERT_TRUE(in.good());
    EXPECT_EQ(in.peek(), EOF);
    EXPECT_EQ(back.GetId(), "plan-id");
    EXPECT_EQ(back.GetName(), "name");
    EXPECT_EQ(back.GetDesigner(), 9);
    EXPECT_EQ(back.GetActiveStageIndex(), 1);
    EXPECT_EQ(back.GetArchCurve(true), nullptr);
    EXPECT_NE(back.GetArchCurve(false), nullptr);
    EXPECT_TRUE(back.IsToothExtracted(c.teeth[12]));
    ASSERT_EQ(back.GetStages().size(), 2u);
    const auto* aligner = dynamic_cast<const mVAlignerStage*>(back.GetStage(0));
    ASSERT_NE(aligner, nullptr);
    EXPECT_EQ(aligner->GetParentPlan(), &back);
    ASSERT_EQ(aligner->GetAttaches().size(), 1u);
    EXPECT_EQ(aligner->GetAttaches()[0]->GetTooth(), c.teeth[11]);
    EXPECT_EQ(aligner->GetAttaches()[0]->GetStopStep(), 1);
    const auto* brackets = dynamic_cast<const mVBracketStage*>(back.GetStage(1));
    ASSERT_NE(brackets, nullptr);
    EXPECT_EQ(brackets->GetBracketId(), "system");
    ASSERT_EQ(brackets->GetBrackets().size(), 1u);
    EXPECT_EQ(brackets->GetBrackets()[0]->GetGeoKey(), "12-0");
    // Writing the plan again also covers stored fields that have no check of their own above, such
    // as the bracket's matrix.
    EXPECT_EQ(Bytes(back, 0x502), bytes);

    // Tries each proper prefix, from no bytes up to one byte short. Read returns true even then,
    // and the loss shows in the stream's fail state, so callers must check the stream and not just
    // the result.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        mVPlan partial;
        partial.SetModel(&c.teeth.model);
        std::istringstream cutIn(bytes.substr(0, cut));
        EXPECT_TRUE(partial.Read(cutIn, 0x502));
        EXPECT_TRUE(cutIn.fail()) << cut;
    }
}

TEST(mVPlanTest, VersionTagsChooseTheFields)
{
    RecordCase c;
    const std::string v1 = Bytes(c.plan, 0x501);
    // Tag 0x502 appends one 32-bit value, the designer, to the 0x501 record. Reading the older
    // form leaves the designer at 0.
    EXPECT_EQ(Bytes(c.plan, 0x502), v1 + Le<int32_t>(9));
    mVPlan back;
    back.SetModel(&c.teeth.model);
    std::istringstream in(v1);
    back.Read(in, 0x501);
    EXPECT_EQ(back.GetDesigner(), 0);
    EXPECT_EQ(Bytes(back, 0x502), v1 + Le<int32_t>(0));

    const std::string bare = Bytes(c.plan, 0);
    // Tag 0 stores just the two length-prefixed strings: 4 + 7 + 4 + 4 = 19 bytes.
    EXPECT_EQ(bare, Le<int32_t>(7) + "plan-id" + Le<int32_t>(4) + "name");
    mVPlan idOnly;
    // The longer record starts with the same two strings, so reading it with tag 0 stops after the
    // name and yields no stages.
    std::istringstream bareIn(v1);
    EXPECT_TRUE(idOnly.Read(bareIn, 0));
    EXPECT_EQ(idOnly.GetName(), "name");
    EXPECT_TRUE(idOnly.GetStages().empty());
}

// Hand-built version-2 body: no arch curves, extracted 47 (absent) and 11, one bracket stage
// whose bracket names the absent tooth 47.
TEST(mVPlanTest, AbsentTeethAreDroppedWhenRead)
{
    PlanCase c({11, 21});
    const mVMatrix identity = test_common::Identity();
    std::ostringstream matrix;
    identity.Write(matrix);
    // Strings are stored as a 32-bit byte count followed by the bytes, without a terminator:
    // "47-0" takes 8 bytes.
    auto str = [](const std::string& s) { return Le<int32_t>(int32_t(s.size())) + s; };
    const std::string bracket = Le<int32_t>(47) + str("47-0") + matrix.str();
    const std::string stage = Le<int32_t>(2) + Le<int32_t>(0) + std::string(16, '\0') + str("sys") +
                              Le<int32_t>(1) + bracket;
    // The two zero bytes stand for the absent arch curves, and the counts 2 and 1 precede the
    // extracted teeth and the stage. The closing 3 is the designer, checked below.
    const std::string body = str("id") + str("n") + std::string(2, '\0') + Le<int32_t>(2) +
                             Le<int32_t>(47) + Le<int32_t>(11) + Le<int32_t>(1) + Le<int32_t>(2) +
                             stage + Le<int32_t>(0) + Le<int32_t>(3);
    mVPlan plan;
    plan.SetModel(&c.model);
    std::istringstream in(body);
    plan.Read(in, 0x502);
    // The bracket of 47 must be read in full before it is dropped; otherwise the fields after it
    // would shift and the designer would not come out as 3.
    ASSERT_TRUE(in.good());
    EXPECT_EQ(Fdis(plan.GetExtractedTooth2()), (std::vector<int>{11}));
    const auto* stageRead = dynamic_cast<const mVBracketStage*>(plan.GetStage(0));
    ASSERT_NE(stageRead, nullptr);
    EXPECT_TRUE(stageRead->GetBrackets().empty());
    EXPECT_EQ(stageRead->GetBracketId(), "sys");
    // The stage had no steps: attaching gave it start and target steps for tooth 21.
    EXPECT_EQ(stageRead->GetStepCount(), 2);
    EXPECT_EQ(plan.GetDesigner(), 3);
    // 11 is in the model but extracted, so it gets no tooth step, while 21 has one in the target
    // step.
    EXPECT_EQ(stageRead->GetToothStep(c[11], 1, true), nullptr);
    EXPECT_NE(stageRead->GetToothStep(c[21], 1, true), nullptr);
}
