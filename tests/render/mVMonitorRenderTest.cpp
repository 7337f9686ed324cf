// A follow-up scan in the scene: drawn and picked while its monitor is enabled, also when its
// entity ids repeat the case's.
#include "RenderTestScene.h"
#include "common/ScratchDir.h"
#include "core/model/mVProcMonitor.h"
#include "core/model/mVTooth.h"
#include "render/mVView.h"

#include <vector>

namespace
{
// Writes a follow-up model holding one tooth box with the given id and opens it as the
// model's monitor; returns the monitor's tooth, made visible.
mVTooth* OpenFollowUpTooth(mVModel& model, const std::string& path, const mVPoint& c, int32_t id)
{
    {
        mVModel followUp;
        auto tooth = MakeBox<mVTooth>(c, 1.0);
        tooth->SetID(id);
        tooth->SetFDI(11);
        followUp.AddEntity(tooth.release());
        EXPECT_TRUE(followUp.SaveModelFile(path));
    }
    EXPECT_TRUE(model.OpenMonitorFile(path));
    const std::vector<mVTooth*> teeth = model.GetProcMonitor()->GetTeeth();
    EXPECT_EQ(teeth.size(), 1u);
    if (teeth.empty())
        return nullptr;
    teeth.front()->SetVisible(true);
    return teeth.front();
}
} // namespace

TEST_F(RenderTest, EnabledMonitorIsDrawnAndPickedUnderTheCaseIds)
{
    test_common::ScratchDir dir;
    mVTooth* planned = Add(MakeBox<mVTooth>(mVPoint(-2.0, 0.0, 0.0), 1.0));
    // Widens the case box so the follow-up tooth lies inside the fitted view.
    Add(MakeBox<mVMesh>(mVPoint(4.0, 0.0, 0.0), 0.5));
    mVTooth* scanned = OpenFollowUpTooth(*model, dir.File("followup.mvd"), mVPoint(2.0, 0.0, 0.0),
                                         planned->GetID());
    ASSERT_NE(scanned, nullptr);
    ASSERT_EQ(scanned->GetID(), planned->GetID());
    SingleView();
    Paint();
    mVView* view = render->GetViewMgr().GetActiveView();
    double depth = 0.0;
    const mVScreenPoint onScan = view->MapModelPointToScreen(mVPoint(2.0, 0.0, 1.0), depth);
    const mVScreenPoint onCase = view->MapModelPointToScreen(mVPoint(-2.0, 0.0, 1.0), depth);
    render->GetRenderProp().SetSelectType(TOOTH_TYPE);

    // Disabled: neither drawn nor picked.
    EXPECT_EQ(0, ReadStencil(onScan.X(), Height - onScan.Y()));
    EXPECT_EQ(nullptr, render->SelectModelObject(onScan));

    model->GetProcMonitor()->SetEnabled(true);
    Paint();
    // The follow-up tooth leaves the tooth drawer's stencil mark, as the case tooth does.
    const int caseMark = ReadStencil(onCase.X(), Height - onCase.Y());
    EXPECT_NE(0, caseMark);
    EXPECT_EQ(caseMark, ReadStencil(onScan.X(), Height - onScan.Y()));
    EXPECT_EQ(scanned, render->SelectModelObject(onScan));
    EXPECT_EQ(planned, render->SelectModelObject(onCase));
}

TEST_F(RenderTest, CaseToothWinsOverAFollowUpToothOfTheSameIdAtTheSamePlace)
{
    test_common::ScratchDir dir;
    mVTooth* planned = Add(MakeBox<mVTooth>(mVPoint(), 1.0));
    mVTooth* scanned =
        OpenFollowUpTooth(*model, dir.File("followup.mvd"), mVPoint(), planned->GetID());
    ASSERT_NE(scanned, nullptr);
    model->GetProcMonitor()->SetEnabled(true);
    SingleView();
    Paint();
    render->GetRenderProp().SetSelectType(TOOTH_TYPE);
    const mVScreenPoint centre(Width / 2, Height / 2);
    EXPECT_EQ(planned, render->SelectModelObject(centre));
    // With the case tooth hidden the same id names the follow-up tooth.
    planned->SetVisible(false);
    Paint();
    EXPECT_EQ(scanned, render->SelectModelObject(centre));
}

TEST(ProcessHitsMonitor, IdsResolveAmongTheCaseThenTheMonitor)
{
    test_common::ScratchDir dir;
    mVModel model;
    auto planned = std::make_unique<mVTooth>();
    planned->SetID(300);
    mVTooth* caseTooth = planned.get();
    model.AddEntity(planned.release());
    mVTooth* same = OpenFollowUpTooth(model, dir.File("a.mvd"), mVPoint(), 300);
    ASSERT_NE(same, nullptr);
    mVOpenGLRender render(&model);
    unsigned int buffer[mVOpenGLRender::SelectBufferSize] = {2, 5, 6, 0, 300};
    // Disabled: only the case is looked in.
    EXPECT_EQ(caseTooth, render.ProcessHits(1, buffer));
    model.GetProcMonitor()->SetEnabled(true);
    EXPECT_EQ(caseTooth, render.ProcessHits(1, buffer));

    // An id only the follow-up scan holds names its entity while the monitor is enabled.
    mVTooth* own = OpenFollowUpTooth(model, dir.File("b.mvd"), mVPoint(), 301);
    ASSERT_NE(own, nullptr);
    buffer[4] = 301;
    EXPECT_EQ(nullptr, render.ProcessHits(1, buffer));
    model.GetProcMonitor()->SetEnabled(true);
    EXPECT_EQ(own, render.ProcessHits(1, buffer));
}
