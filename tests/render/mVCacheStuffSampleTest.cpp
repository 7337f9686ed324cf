// The measurement overlays of the sample aligner plan at its first and last steps, as the
// stage display shows them: every kind at once, drawn in a frame.

#include "GLTestContext.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVClinicGuide.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVStepMeasure.h"
#include "core/model/mVTooth.h"
#include "render/mVAstColorFace.h"
#include "render/mVAstNote.h"
#include "render/mVCacheStuff.h"
#include "render/mVMeasureStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVRenderStatus.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int Size = 256;

// Which end of the plan is shown.
struct StepCase
{
    const char* name;
    bool last;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the step's name instead
// of the raw bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleOverlayTest : public testing::TestWithParam<StepCase>
{
protected:
    // The order matters: the context exists before the renderer initializes, the font path is set
    // after the shared status is reset, and the view has its size before ZoomFit fits the model
    // into it.
    void SetUp() override
    {
        context = std::make_unique<GLTestContext>(Size, Size);
        ASSERT_TRUE(context->IsValid());
        mVRenderStatus::GetInstance()->Reset();
        mVRenderStatus::GetInstance()->SetFontPath(MOLVEX_TEST_FONT);
        model = mVSampleCase::Build(mVSampleCaseOptions::Light());
        mVPlan* plan = model->GetPlanMgr().FindPlan(mVSamplePlans::AlignerPlanId);
        ASSERT_NE(nullptr, plan);
        stage = plan->GetStage(0);
        ASSERT_NE(nullptr, stage);
        // The tree manager is a singleton that outlives the test, so each tooth added here is
        // removed again in TearDown.
        for (mVTooth* t : model->GetTeeth())
            mVOBBTreeMgr::GetInstance()->AddItem(t);
        render = std::make_unique<mVOpenGLRender>(model.get());
        ASSERT_TRUE(render->Initialize());
        render->ResizeViewport(Size, Size);
        render->GetViewMgr().SetTotalViewSize(Size, Size);
        render->GetViewMgr().CreateSingleView();
        render->GetViewMgr().ZoomFit();
    }

    void TearDown() override
    {
        // The renderer goes before the model it points to, and the teeth leave the tree manager
        // while they still exist. The model is null if SetUp stopped at the context.
        render.reset();
        if (model)
            for (mVTooth* t : model->GetTeeth())
                mVOBBTreeMgr::GetInstance()->RemoveItem(t);
        model.reset();
        context.reset();
    }

    std::unique_ptr<GLTestContext> context;
    std::unique_ptr<mVModel> model;
    // Borrowed from the plan, so it is valid only as long as the model lives.
    mVPlanStage* stage = nullptr;
    std::unique_ptr<mVOpenGLRender> render;
};
} // namespace

TEST_P(SampleOverlayTest, EveryOverlayOfTheStep)
{
    // Steps count from 0, so the last one is the step count minus one.
    const int step = GetParam().last ? stage->GetStepCount() - 1 : 0;
    std::vector<mVGapInfo*> adjacent;
    std::vector<mVGapInfo*> occlusal;
    // The flag picks the kind of record: true for neighbours within a jaw, false for contacts
    // between the jaws. Only the first list must have entries; the checks below also hold with no
    // contacts.
    stage->GetGapSolver().GetStepResult(step, true, adjacent);
    stage->GetGapSolver().GetStepResult(step, false, occlusal);
    ASSERT_FALSE(adjacent.empty());

    mVCacheStuff& overlays = render->GetCacheStuff();
    overlays.ShowAdjacentGap(adjacent, true);
    overlays.ShowOcclusalContact(occlusal, true);
    overlays.ShowIPR(stage, step, true);
    overlays.ShowToothFDI(true);
    overlays.ShowToothWidth(true);
    overlays.ShowToothTip(stage, step, true);
    overlays.ShowToothTorque(stage, step, true);
    overlays.ShowArchWidth(true);
    overlays.ShowArchDepth(true);
    overlays.ShowToothFASystem(true);
    overlays.ShowGrid(true);

    // Every neighbour record lies within one jaw; every occlusal one across the jaws.
    EXPECT_EQ(adjacent.size(), overlays.GetAdjacentGapNotes().size());
    EXPECT_EQ(occlusal.size(), overlays.GetOcclusalContactNotes().size());
    EXPECT_EQ(2 * occlusal.size(), overlays.GetOcclusalContactFaces().size());
    EXPECT_EQ(!occlusal.empty(), overlays.IsExistOcclusalContact());

    // The plan's reductions lie at steps 8 and 10: all later than the first step, all
    // earlier than the last.
    size_t reductions = 0;
    // The reductions are grouped by key, so the expected number of notes is the sum of the group
    // sizes.
    for (const auto& entry : stage->GetClinicGuide().GetIPRInfo())
        reductions += entry.second.size();
    ASSERT_EQ(reductions, overlays.GetIPRNotes().size());
    // At the last step the reductions at 8 and 10 are past and their notes grey; at the first they
    // are still to come and white.
    const mVColor expected =
        GetParam().last ? mVColor(192, 192, 192, 255) : mVColor(255, 255, 255, 255);
    for (const auto& note : overlays.GetIPRNotes())
    {
        EXPECT_EQ(expected.GetR(), note->GetColor().GetR());
        EXPECT_EQ(expected.GetG(), note->GetColor().GetG());
        // A reduction lies between two teeth, and its note is attached to both.
        EXPECT_EQ(2u, note->GetAttachedEntity().size());
    }

    // Tip and torque labels exist for teeth without a result too, so index i means the same tooth
    // in the model and in both label lists; an invalid measure shows only as a null note.
    const size_t teeth = model->GetTeeth().size();
    EXPECT_EQ(teeth, overlays.GetToothFDIStuff().size());
    EXPECT_EQ(teeth, overlays.GetToothTipStuff().size());
    // A label holds its shapes exactly when the step measure has a result for its tooth.
    const mVStepMeasure measure(stage, step);
    for (size_t i = 0; i < teeth; ++i)
    {
        mVTooth* tooth = model->GetTeeth()[i];
        EXPECT_EQ(measure.CalculateToothTip(tooth).valid,
                  overlays.GetToothTipStuff()[i]->GetNote() != nullptr);
        EXPECT_EQ(measure.CalculateToothTorque(tooth).valid,
                  overlays.GetToothTorqueStuff()[i]->GetNote() != nullptr);
    }
    // The full arches: 13 to 16 against 23 to 26 and 33 to 36 against 43 to 46.
    EXPECT_EQ(8u, overlays.GetArchWidthStuff().size());
    EXPECT_EQ(4u, overlays.GetArchDepthStuff().size());
    for (const auto& label : overlays.GetArchDepthStuff())
        EXPECT_NE(nullptr, label->GetNote());
    EXPECT_EQ(teeth, overlays.GetToothCross().size());

    // Only these four kinds are registered as assist objects. The tooth labels, arch labels,
    // crosses and grid are switched on as well, yet they must not add to the renderer's list.
    const size_t shapes = overlays.GetAdjacentGapNotes().size() +
                          overlays.GetOcclusalContactNotes().size() +
                          overlays.GetOcclusalContactFaces().size() + overlays.GetIPRNotes().size();
    EXPECT_EQ(shapes, render->GetAssistObjects().size());
    EXPECT_TRUE(render->RenderScene());
    // GL keeps an error until it is read, so this check can also report one raised before the
    // frame was drawn.
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

// The generator turns each case's name into the test's suffix, as in
// EveryOverlayOfTheStep/FirstStep. GoogleTest requires these names to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(AlignerPlan, SampleOverlayTest,
                         testing::Values(StepCase{"FirstStep", false}, StepCase{"LastStep", true}),
                         [](const testing::TestParamInfo<StepCase>& info)
                         { return std::string(info.param.name); });
