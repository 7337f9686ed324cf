// The sample case's plans: written with the case folder, they reopen identically (but for
// the names the plan manager gives them) and use the sample appliance libraries.

#include "tools/samplecase/mVSamplePlans.h"

#include "common/ScratchDir.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "tools/samplecase/mVSampleAppliances.h"
#include "tools/samplecase/mVSampleCase.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
// Serialises a plan to memory for a byte comparison. Both sides pass the same second argument, so
// a difference can come only from the plans.
std::string PlanBytes(const mVPlan& plan)
{
    std::ostringstream out;
    plan.Write(out, 0x502);
    return out.str();
}
} // namespace

// The plans built in memory are the reference. The case is written out, its model file is opened
// in a fresh model, and each plan file is then opened through that model.
TEST(mVSamplePlans, BothPlansReopenIdentically)
{
    test_common::ScratchDir dir;
    const std::unique_ptr<mVModel> built = mVSampleCase::Build(mVSampleCaseOptions::Light());
    // Refers to the list inside the model, so built has to stay alive through the loop below.
    const std::vector<mVPlan*>& plans = built->GetPlanMgr().GetPlanList();
    ASSERT_EQ(plans.size(), 2u);
    const std::string folder = mVSampleCase::WriteCaseFolder(*built, dir.File("cases"));
    ASSERT_FALSE(folder.empty());

    mVModel model;
    ASSERT_TRUE(model.OpenModelFile(mVSampleCase::ModelPath(folder)));
    for (const mVPlan* source : plans)
    {
        mVPlan* read = model.OpenPlanFile(mVSamplePlans::PlanPath(folder, source->GetId()));
        ASSERT_NE(read, nullptr) << source->GetId();
        // The name is part of the compared bytes, so the source's name is put back first.
        read->SetName(source->GetName());
        // Comparing inside EXPECT_TRUE makes a failure print the plan id rather than two long
        // binary strings.
        EXPECT_TRUE(PlanBytes(*read) == PlanBytes(*source)) << source->GetId();
    }
}

// Follows tooth 12 through the aligner steps: displaced at step 0, part of the way back in the
// middle, and in its scanned position at the last step. The attachments and clinic notes of the
// same stage are checked afterwards.
TEST(mVSamplePlans, AlignerPlanMovesCrowdedTeethIntoTheScan)
{
    const std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions::Light());
    const mVPlan* plan = model->GetPlanMgr().FindPlan(mVSamplePlans::AlignerPlanId);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(model->GetPlanMgr().GetActivePlan(), plan);
    const auto* stage = dynamic_cast<const mVAlignerStage*>(plan->GetStage(0));
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(stage->GetStepCount(), mVSamplePlans::AlignerSteps);
    // Steps count from 0; 11 steps, for example, would make the last index 10 and the middle one
    // 5.
    const int last = mVSamplePlans::AlignerSteps - 1;
    const mVTooth* incisor = model->GetTooth(12);
    const mVToothStep* start = stage->GetToothStep(incisor, 0, false);
    const mVToothStep* middle = stage->GetToothStep(incisor, last / 2, false);
    const mVToothStep* target = stage->GetToothStep(incisor, last, false);
    ASSERT_TRUE(start && middle && target);
    EXPECT_EQ(start->GetType(), mV::StepStart);
    EXPECT_EQ(middle->GetType(), mV::StepInterpolated);
    EXPECT_EQ(target->GetType(), mV::StepTarget);
    // The crowded start rotates the incisor; the steps bring it back to the scan.
    const mVPoint cusp = incisor->GetFrame().GetOrigin() + incisor->GetFrame().DirX() * 3.0;
    // The distance a transform moves this point measures the displacement. The point lies 3 units
    // off the tooth's origin, because a rotation about the origin would leave the origin itself in
    // place.
    const double startMove = (start->GetTransform() * cusp - cusp).Magnitude();
    const double middleMove = (middle->GetTransform() * cusp - cusp).Magnitude();
    EXPECT_GT(startMove, 1.0);
    // The bounds are loose on purpose of the check, not of the path: for a start of 2.0 the middle
    // may be anywhere between 0.4 and 1.6.
    EXPECT_GT(middleMove, 0.2 * startMove);
    EXPECT_LT(middleMove, 0.8 * startMove);
    // The scan is the reference pose, so the target transform must leave the point in place up to
    // rounding.
    EXPECT_LT((target->GetTransform() * cusp - cusp).Magnitude(), 1e-12);

    // Teeth 3 to 6 in four quadrants give 4 x 4 = 16.
    EXPECT_EQ(stage->GetAttaches().size(), 16u); // canines to first molars
    for (const mVAttach* attach : stage->GetAttaches())
    {
        ASSERT_NE(attach->GetAttachGeo(), nullptr);
        // Compares pointers, so the attachment must use the kit's own shape and not an equal copy.
        EXPECT_EQ(attach->GetAttachGeo(),
                  mVAttachGeoKit::GetInstance()->Find(attach->GetAttachId()));
        // Attachments are on the teeth at step 2 and at the step before the last, and gone at the
        // last step.
        EXPECT_TRUE(attach->IsContain(2) && attach->IsContain(last - 1) &&
                    !attach->IsContain(last));
    }
    EXPECT_EQ(stage->GetClinicGuide().GetIPRInfo().size(), 2u);
    EXPECT_FALSE(stage->GetClinicGuide().GetComment().empty());
}

// The stage names its system and each bracket has a key; the shapes themselves come from the
// library, which is written, unpacked and loaded here before the lookup.
TEST(mVSamplePlans, BracketPlanUsesTheSampleSystem)
{
    const std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions::Light());
    const mVPlan* plan = model->GetPlanMgr().FindPlan(mVSamplePlans::BracketPlanId);
    ASSERT_NE(plan, nullptr);
    const auto* stage = dynamic_cast<const mVBracketStage*>(plan->GetStage(0));
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->GetStepCount(), mVSamplePlans::BracketSteps);
    EXPECT_EQ(stage->GetBracketId(), mVSampleAppliances::SystemName);
    // Seven teeth in each of four quadrants.
    ASSERT_EQ(stage->GetBrackets().size(), 28u);

    test_common::ScratchDir dir;
    ASSERT_TRUE(mVSampleAppliances::Write(dir.File("install")));
    const std::string zip = dir.File("install") + "/mvb/" + mVSampleAppliances::SystemName;
    ASSERT_EQ(std::system(("unzip -q '" + zip + "' -d '" + dir.File("unpacked") + "'").c_str()), 0);
    mVBracketKit& kit = *mVBracketKit::GetInstance();
    // Emptied first, so that a shape found below must come from this load.
    kit.Clear();
    kit.LoadBracket(mVSampleAppliances::SystemName,
                    dir.File("unpacked") + "/" + mVSampleAppliances::SystemName);
    for (const mVBracket* bracket : stage->GetBrackets())
    {
        // The key combines the stage's system with the bracket's own key. The tooth number is
        // compared as well, since a key could lead to a shape made for another tooth.
        const mVBracketGeo* shape =
            kit.GetBracketGeo(mVBracketKit::FormatKey(stage->GetBracketId(), bracket->GetGeoKey()));
        ASSERT_NE(shape, nullptr) << bracket->GetGeoKey();
        EXPECT_EQ(shape->GetFDI(), bracket->GetFDI());
    }
    kit.Clear();
}

// The generator program writes both plans beside the model file; the review program opens
// every plan file of the folder after the model, with the attachment library loaded.
TEST(mVSamplePlans, ProgramWritesBothPlanFiles)
{
    test_common::ScratchDir dir;
    // Runs the real executable and requires exit status 0; its output is discarded.
    ASSERT_EQ(
        std::system((std::string(MV_SAMPLECASE_EXE) + " --out " + dir.File("out") + " > /dev/null")
                        .c_str()),
        0);
    // The library is loaded before the plans are opened, and the last loop checks that each
    // attachment has its shape.
    mVAttachGeoKit::GetInstance()->Clear();
    mVAttachGeoKit::GetInstance()->Load(dir.File("out") + "/mva");
    const std::string folder = dir.File("out") + "/20240917-Sample/C0001";
    mVModel model;
    ASSERT_TRUE(model.OpenModelFile(mVSampleCase::ModelPath(folder)));
    for (const char* id : {mVSamplePlans::AlignerPlanId, mVSamplePlans::BracketPlanId})
    {
        // Opening a plan also registers it with the model's plan manager, which is how FindPlan
        // can return it below.
        const mVPlan* plan = model.OpenPlanFile(mVSamplePlans::PlanPath(folder, id));
        ASSERT_NE(plan, nullptr) << id;
        EXPECT_EQ(plan->GetId(), id);
    }
    const auto* aligner = dynamic_cast<const mVAlignerStage*>(
        model.GetPlanMgr().FindPlan(mVSamplePlans::AlignerPlanId)->GetStage(0));
    ASSERT_NE(aligner, nullptr);
    for (const mVAttach* attach : aligner->GetAttaches())
        EXPECT_NE(attach->GetAttachGeo(), nullptr);
    mVAttachGeoKit::GetInstance()->Clear();
}
