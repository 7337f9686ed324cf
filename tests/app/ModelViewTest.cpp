// The case stage display: the transforms of a step, the appliances, the gums, the
// superimposition, the photo overlay and saving the active plan.
#include "app/ModelView.h"

#include "AppTestCase.h"
#include "app/ModelTabView.h"
#include "common/ParamNames.h"
#include "common/ScratchDir.h"
#include "common/fwTestHelpers.h"
#include "core/mesh/mVGapInfo.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVGum.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVImageButton.h"
#include "framework/mVMainWnd.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVTabWidget.h"
#include "kit/mVImage.h"
#include "kit/mVScreenPoint.h"
#include "math/mVMatrix.h"
#include "render/mVAstImage.h"
#include "render/mVAstText.h"
#include "render/mVAstTexture.h"
#include "render/mVAstThickCurve.h"
#include "render/mVCacheStuff.h"
#include "render/mVMeasureStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVTransformEntity.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using app_test::CaseTab;
using app_test::ToolButtonOf;

bool SameMatrix(const mVMatrix& a, const mVMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::abs(a[i][j] - b[i][j]) > 1e-12)
                return false;
    return true;
}

class ModelViewTest : public ::testing::Test
{
protected:
    explicit ModelViewTest(bool aligner = true, QSize windowSize = QSize(1200, 800))
        : tab(aligner, true, windowSize)
    {
    }
    void SetUp() override { ASSERT_TRUE(tab.exposed); }

    ModelView& View() { return *tab.tab->GetFirstView(); }
    mVModel& Model() { return *View().GetModel(); }
    mVPlan& Plan() { return *Model().GetPlanMgr().GetActivePlan(); }
    mVView& ActiveView() { return *View().GetRender()->GetViewMgr().GetActiveView(); }
    const mVMatrix* Shown(mVEntity* entity, bool second = false)
    {
        const mVTransformEntity* t = ActiveView().GetDrawInfos().GetTransform(entity, second);
        return t ? &t->GetMatrix() : nullptr;
    }
    void Check(int id, bool on) { tab.mainWnd->GetTabWidget()->CheckToolBtn(id, on); }
    // The vertices of both gums as the view draws them.
    std::vector<mVPoint> GumPositions()
    {
        std::vector<mVPoint> positions;
        for (const bool upper : {true, false})
            for (const auto& vertex : Model().GetGum(upper)->GetVertices())
                positions.push_back(vertex.GetPos());
        return positions;
    }
    static bool SamePositions(const std::vector<mVPoint>& a, const std::vector<mVPoint>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if ((a[i] - b[i]).Magnitude() > 1e-9)
                return false;
        return true;
    }

    CaseTab tab;
};

class BracketPlanTest : public ModelViewTest
{
protected:
    BracketPlanTest() : ModelViewTest(false) {}
};
} // namespace

// Every valid tooth's matrix in the view is its tooth step at the shown step.
TEST_F(ModelViewTest, StepTransformsAreTheStagesToothSteps)
{
    for (const int step : {0, 7, mVSamplePlans::AlignerSteps - 1})
    {
        View().SetStageStep(0, step);
        const mVPlanStage& stage = *Plan().GetActiveStage();
        for (mVTooth* tooth : Plan().GetValidTooth())
        {
            const mVMatrix* shown = Shown(tooth);
            ASSERT_NE(shown, nullptr) << tooth->GetFDI();
            const mVToothStep* expected = stage.GetToothStep(tooth, step, true);
            ASSERT_NE(expected, nullptr);
            EXPECT_TRUE(SameMatrix(*shown, expected->GetTransform())) << tooth->GetFDI();
        }
    }
}

TEST_F(ModelViewTest, StageIndexOutOfRangeIsIgnored)
{
    View().SetStageStep(0, 4);
    const mVMatrix before = *Shown(Model().GetTooth(11));
    for (const int stage : {-1, static_cast<int>(Plan().GetStages().size())})
    {
        View().SetStageStep(stage, 30);
        EXPECT_EQ(Plan().GetActiveStageIndex(), 0);
        EXPECT_TRUE(SameMatrix(*Shown(Model().GetTooth(11)), before));
    }
}

// Stage 0 step 0 shows the scanned gums; any other step deforms them.
TEST_F(ModelViewTest, GumsAreRawAtTheStartOnly)
{
    mVGum* gum = Model().GetGum(true);
    ASSERT_NE(gum, nullptr);
    View().SetStageStep(0, 0);
    const size_t raw = gum->GetVertices().size();
    const mVPoint rawFirst = gum->GetVertices().front().GetPos();
    View().SetStageStep(0, 12);
    const bool changed =
        gum->GetVertices().size() != raw || !(gum->GetVertices().front().GetPos() == rawFirst);
    EXPECT_TRUE(changed);
    View().SetStageStep(0, 0);
    EXPECT_EQ(gum->GetVertices().size(), raw);
    EXPECT_TRUE(gum->GetVertices().front().GetPos() == rawFirst);
}

// Attachments alive at the step enter the model at their tooth's step matrix.
TEST_F(ModelViewTest, AttachmentsOfTheStepAreShown)
{
    ASSERT_TRUE(tab.mainWnd->IsShow(BtnAttaches));
    const int step = 5;
    View().SetStageStep(0, step);
    const auto& stage = dynamic_cast<mVAlignerStage&>(*Plan().GetActiveStage());
    const std::vector<mVAttach*> alive = stage.GetAttaches(step);
    ASSERT_FALSE(alive.empty());
    EXPECT_EQ(Model().GetAttaches().size(), alive.size());
    for (mVAttach* attach : alive)
    {
        const mVMatrix expected =
            stage.GetToothStep(attach->GetTooth(), step, true)->GetTransform() *
            attach->GetTransform();
        ASSERT_NE(Shown(attach), nullptr);
        EXPECT_TRUE(SameMatrix(*Shown(attach), expected));
    }
    Check(BtnAttaches, false);
    View().ShowAttaches(step);
    EXPECT_TRUE(Model().GetAttaches().empty());
    EXPECT_EQ(Shown(alive.front()), nullptr);
}

TEST_F(BracketPlanTest, BracketsAndWiresFollowTheButton)
{
    Check(BtnBrackets, true);
    View().SetStageStep(0, 3);
    const auto& stage = dynamic_cast<mVBracketStage&>(*Plan().GetActiveStage());
    EXPECT_EQ(Model().GetBrackets().size(), stage.GetBrackets().size());
    EXPECT_TRUE(View().GetWire(true)->IsVisible());
    EXPECT_TRUE(View().GetWire(false)->IsVisible());
    const mVBracket* bracket = stage.GetBrackets().front();
    EXPECT_EQ(View()
                  .GetWire(bracket->IsUpper())
                  ->GetAttachedEntity()
                  .count(const_cast<mVBracket*>(bracket)),
              1u);

    Check(BtnBrackets, false);
    View().ShowBrackets(3);
    EXPECT_TRUE(Model().GetBrackets().empty());
    EXPECT_FALSE(View().GetWire(true)->IsVisible());
}

// A bracket of an extracted tooth is neither added nor attached to a wire.
TEST_F(BracketPlanTest, ExtractedToothKeepsNoBracket)
{
    Check(BtnBrackets, true);
    mVTooth* tooth = Model().GetTooth(14);
    Plan().SetToothExtracted(tooth, true);
    View().SetStageStep(0, 2);
    for (const mVBracket* bracket : Model().GetBrackets())
        EXPECT_NE(bracket->GetTooth(), tooth);
    EXPECT_FALSE(tooth->IsVisible());
    for (mVEntity* entity : View().GetWire(true)->GetAttachedEntity())
        EXPECT_NE(static_cast<mVBracket*>(entity)->GetTooth(), tooth);
}

// Brackets on an aligner stage: the shown ones leave, nothing is placed.
TEST_F(ModelViewTest, BracketsOnAnAlignerStageOnlyLeave)
{
    Check(BtnBrackets, true);
    View().ShowBrackets(3);
    EXPECT_TRUE(Model().GetBrackets().empty());
    EXPECT_FALSE(View().GetWire(true)->IsVisible());
}

// The superimposition at the last step shows the stage's start over its target in that step's
// gums; turned off, the step the strip shows comes back: its teeth in its own gums.
TEST_F(ModelViewTest, OverlapOnAndOffAtTheLastStepDrawThatStepsGums)
{
    mVReviewPlanForm& strip = *tab.tab->GetFirstStrip();
    strip.SetCurrentStrip(0, 1);
    const std::vector<mVPoint> raw = GumPositions();
    const int last = mVSamplePlans::AlignerSteps - 1;
    strip.SetCurrentStrip(last, 1);
    ASSERT_EQ(strip.GetCurrentStrip().step, last);
    const std::vector<mVPoint> stepGums = GumPositions();
    ASSERT_FALSE(SamePositions(stepGums, raw));
    const mVPlanStage& stage = *Plan().GetActiveStage();
    mVTooth* tooth = Model().GetTooth(12);
    const mVMatrix atStep = stage.GetToothStep(tooth, last, true)->GetTransform();
    mVImageButton* overlap = ToolButtonOf(*tab.tab, BtnOverlap);
    ASSERT_NE(overlap, nullptr);

    overlap->click();
    ASSERT_TRUE(tab.mainWnd->IsShow(BtnOverlap));
    EXPECT_TRUE(SameMatrix(*Shown(tooth), stage.GetTargetStep(tooth)->GetTransform()));
    ASSERT_NE(Shown(tooth, true), nullptr);
    EXPECT_TRUE(SameMatrix(*Shown(tooth, true), stage.GetStartStep(tooth)->GetTransform()));
    EXPECT_TRUE(SamePositions(GumPositions(), stepGums)) << "gums with the overlay";

    overlap->click();
    ASSERT_FALSE(tab.mainWnd->IsShow(BtnOverlap));
    ASSERT_NE(Shown(tooth), nullptr);
    EXPECT_TRUE(SameMatrix(*Shown(tooth), atStep));
    EXPECT_EQ(Shown(tooth, true), nullptr);
    EXPECT_TRUE(SamePositions(GumPositions(), stepGums)) << "gums after the overlay";
    EXPECT_EQ(strip.GetCurrentStrip().step, last);
}

// A photo keeps its aspect ratio: centred across a view wider than the photo at the height
// of view plus strip, centred vertically otherwise.
TEST_F(ModelViewTest, PhotoOverlayKeepsItsAspectRatio)
{
    const mVView& view = ActiveView();
    const double w = view.Width();
    const double h = view.Height() + tab.tab->GetFirstStrip()->height();
    const int x0 = view.Origin().X();
    const int y0 = view.Origin().Y();
    struct Case
    {
        int iw;
        int ih;
    };
    for (const Case c : {Case{300, 1200}, Case{1600, 300}})
    {
        const std::unique_ptr<mVAstImage> overlay(
            View().CreateImageOverlay(mVImage(c.iw, c.ih, 32), nullptr));
        ASSERT_NE(overlay, nullptr);
        const auto& corners = overlay->GetScreenRect().GetCornerPoint();
        const double fw = h / c.ih * c.iw;
        if (w > fw)
        {
            const int left = static_cast<int>((w - fw) * 0.5);
            EXPECT_EQ(corners[1].X(), left + x0); // (left, top)
            EXPECT_EQ(corners[1].Y(), y0);
            EXPECT_EQ(corners[3].X(), static_cast<int>(left + fw) + x0); // (right, bottom)
            EXPECT_EQ(corners[3].Y(), static_cast<int>(h) + y0);
        }
        else
        {
            const double fh = w / c.iw * c.ih;
            const int top = static_cast<int>((h - fh) * 0.5);
            EXPECT_EQ(corners[1].X(), x0);
            EXPECT_EQ(corners[1].Y(), top + y0);
            EXPECT_EQ(corners[3].X(), static_cast<int>(w) + x0);
            EXPECT_EQ(corners[3].Y(), static_cast<int>(top + fh) + y0);
        }
    }
}

// The active plan is written with designer 2 under a folder with a non-ASCII name and reads
// back the same.
TEST_F(ModelViewTest, SavedPlanReopens)
{
    test_common::ScratchDir dir;
    const QString folder = QString::fromStdString(dir.File("病例 ü"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/saved.mvp";
    ASSERT_TRUE(View().SavePlan(path));
    EXPECT_EQ(Plan().GetDesigner(), 2);

    mVModel other;
    ASSERT_TRUE(app_test::OpenSampleCase(other));
    const mVPlan* reopened = other.OpenPlanFile(path.toLocal8Bit().toStdString());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetDesigner(), 2);
    EXPECT_EQ(reopened->GetStages().size(), Plan().GetStages().size());
    EXPECT_EQ(reopened->GetStages().front()->GetStepCount(),
              Plan().GetStages().front()->GetStepCount());
}

TEST_F(ModelViewTest, SaveFailuresAreReported)
{
    ModalAnswerer answer({PressButton(QMessageBox::Ok)});
    EXPECT_FALSE(View().SavePlan("/nonexistent-folder/x/plan.mvp"));
    EXPECT_EQ(answer.Texts(), QStringList{"Scheme saving failure\nThe folder cannot be written"});

    ModelView empty;
    ModalAnswerer none({PressButton(QMessageBox::Ok)});
    EXPECT_FALSE(empty.SavePlan("/tmp/never.mvp"));
    EXPECT_EQ(none.Texts(), QStringList{"Select a solution to save"});
}

// A tab in the background (another in front, with other tool states: the main window's tab
// widget holds that tab's buttons) draws its steps with its own buttons' states: its
// attachments and reductions, and none of those only the tab in front asks for.
TEST_F(ModelViewTest, TabInTheBackgroundDrawsWithItsOwnToolStates)
{
    ASSERT_TRUE(tab.mainWnd->IsShow(BtnAttaches));
    ASSERT_TRUE(tab.mainWnd->IsShow(BtnIPR));
    mVTabWidget& tabs = *tab.mainWnd->GetTabWidget();
    const std::unique_ptr<ModelTabView> other = std::make_unique<ModelTabView>(&tabs);
    tabs.addTab(other.get(), QStringLiteral("other"));
    tabs.setCurrentWidget(other.get());
    ASSERT_FALSE(tab.mainWnd->IsShow(BtnAttaches));
    ASSERT_FALSE(tab.mainWnd->IsShow(BtnIPR));

    const mVCacheStuff& overlays = View().GetRender()->GetCacheStuff();
    const int step = 8;
    View().SetStageStep(0, step);
    const auto& stage = dynamic_cast<mVAlignerStage&>(*Plan().GetActiveStage());
    ASSERT_FALSE(stage.GetAttaches(step).empty());
    EXPECT_EQ(Model().GetAttaches().size(), stage.GetAttaches(step).size());
    EXPECT_EQ(overlays.GetIPRNotes().size(), 6u);

    for (const int id : {BtnAttaches, BtnIPR})
    {
        ToolButtonOf(*tab.tab, id)->SetState(mV::Normal);
        ToolButtonOf(*other, id)->SetState(mV::Checked);
        ASSERT_TRUE(tab.mainWnd->IsShow(id));
    }
    View().SetStageStep(0, step - 1);
    EXPECT_TRUE(Model().GetAttaches().empty());
    EXPECT_TRUE(overlays.GetIPRNotes().empty());
}

// The overlays of a step follow the tool buttons: the six reductions of the sample plan
// while BtnIPR is on, the gaps measured at the shown step while BtnAdjacentGaps is on, tooth
// numbers and grid on request.
TEST_F(ModelViewTest, OverlaysOfAStep)
{
    const mVCacheStuff& overlays = View().GetRender()->GetCacheStuff();
    ASSERT_TRUE(tab.mainWnd->IsShow(BtnIPR));
    View().SetStageStep(0, 8);
    EXPECT_EQ(overlays.GetIPRNotes().size(), 6u);
    Check(BtnIPR, false);
    View().SetStageStep(0, 10);
    EXPECT_TRUE(overlays.GetIPRNotes().empty());

    // Adjacent gaps (BtnAdjacentGaps has no button: a modified step asks for them) and occlusal
    // contacts (BtnOcclusalContact) of the shown step.
    const int step = 1;
    std::vector<mVGapInfo*> gaps;
    std::vector<mVGapInfo*> contacts;
    Plan().GetActiveStage()->GetGapSolver().GetStepResult(step, true, gaps);
    Plan().GetActiveStage()->GetGapSolver().GetStepResult(step, false, contacts);
    const auto count = [](const std::vector<mVGapInfo*>& records, bool sameJaw)
    {
        size_t n = 0;
        for (const mVGapInfo* gap : records)
            n += (static_cast<const mVTooth*>(gap->GetMesh(0))->IsUpper() ==
                  static_cast<const mVTooth*>(gap->GetMesh(1))->IsUpper()) == sameJaw;
        return n;
    };
    ASSERT_GT(count(gaps, true), 0u);
    View().SetStageStep(0, step);
    View().OnStepModified(step);
    EXPECT_EQ(overlays.GetAdjacentGapNotes().size(), count(gaps, true));
    View().ShowGapResult(step, true, false);
    EXPECT_TRUE(overlays.GetAdjacentGapNotes().empty());

    Check(BtnOcclusalContact, true);
    View().SetStageStep(0, step);
    EXPECT_EQ(overlays.GetOcclusalContactNotes().size(), count(contacts, false));
    EXPECT_EQ(overlays.IsExistOcclusalContact(), count(contacts, false) > 0);
    Check(BtnOcclusalContact, false);
    View().SetStageStep(0, step + 1);
    EXPECT_FALSE(overlays.IsExistOcclusalContact());

    View().ShowToothFDI(true);
    EXPECT_EQ(overlays.GetToothFDIStuff().size(), Model().GetTeeth().size());
    View().ShowToothFDI(false);
    EXPECT_TRUE(overlays.GetToothFDIStuff().empty());
    View().ShowGrid(true);
    EXPECT_NE(overlays.GetGrid(), nullptr);
    View().ShowGrid(false);
    EXPECT_EQ(overlays.GetGrid(), nullptr);
}

// In the front view every tooth number stands upright and reads left to right, upper and
// lower jaw alike: the text's up runs up the screen, its reading direction to the right.
TEST_F(ModelViewTest, ToothNumbersReadUprightInTheFrontView)
{
    mVView& view = ActiveView();
    View().SetViewOrient(&view, mV::FrontView);
    View().ShowToothFDI(true);
    View().grabFramebuffer(); // paints, so the view's matrices are the front view's
    const mVCacheStuff& overlays = View().GetRender()->GetCacheStuff();
    ASSERT_EQ(overlays.GetToothFDIStuff().size(), Model().GetTeeth().size());
    for (const auto& label : overlays.GetToothFDIStuff())
    {
        ASSERT_NE(label->GetText(), nullptr);
        SCOPED_TRACE(label->GetText()->GetInfo());
        // Corners: bottom left, top left, top right, bottom right of the text.
        std::array<mVPoint, 4> corners = label->GetText()->GetTexture()->GetCornerPoint();
        if (const mVMatrix* placed = Shown(label->GetOwner()))
            for (mVPoint& corner : corners)
                corner = *placed * corner;
        double depth = 0.0;
        const mVScreenPoint bottomLeft = view.MapModelPointToScreen(corners[0], depth);
        const mVScreenPoint topLeft = view.MapModelPointToScreen(corners[1], depth);
        const mVScreenPoint bottomRight = view.MapModelPointToScreen(corners[3], depth);
        // Screen rows grow downwards.
        EXPECT_LT(topLeft.Y(), bottomLeft.Y());
        EXPECT_LT(std::abs(topLeft.X() - bottomLeft.X()), bottomLeft.Y() - topLeft.Y());
        EXPECT_GT(bottomRight.X(), bottomLeft.X());
    }
}

namespace
{
int DifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

enum class Detour
{
    None,
    Overlap, // the superimposition on and off
    Compare, // the compare page opened and closed
};

// A step drawn after the one shown before it, with a detour once there; the picture of that
// road is compared with the step drawn from its neighbour (▶ from the step before, ◀ from the
// step after).
struct RoadCase
{
    const char* name;
    int before; // -1: the last step
    int step;
    Detour detour;
    int neighbour;
};

void PrintTo(const RoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class StepRoadTest : public ModelViewTest, public testing::WithParamInterface<RoadCase>
{
protected:
    // Wide, as a reviewer's screen: the notes cover more pixels.
    StepRoadTest() : ModelViewTest(true, QSize(1920, 1080)) {}
    QImage Drawn(int before, int step, Detour detour)
    {
        mVReviewPlanForm& strip = *tab.tab->GetFirstStrip();
        strip.SetCurrentStrip(before, 1);
        strip.SetCurrentStrip(step, 1);
        if (detour != Detour::None)
        {
            mVImageButton* button =
                ToolButtonOf(*tab.tab, detour == Detour::Overlap ? BtnOverlap : BtnCompare);
            EXPECT_NE(button, nullptr);
            if (button)
            {
                button->click();
                View().grabFramebuffer();
                button->click();
            }
        }
        EXPECT_EQ(strip.GetCurrentStrip().step, step);
        return View().grabFramebuffer();
    }
};
} // namespace

// The reductions' notes lie beside the teeth of the step shown, wherever the road came from.
TEST_P(StepRoadTest, StepIsDrawnTheSameWhicheverRoadLedToIt)
{
    ASSERT_TRUE(tab.mainWnd->IsShow(BtnIPR));
    const int last = mVSamplePlans::AlignerSteps - 1;
    const auto resolve = [last](int step) { return step < 0 ? last : step; };
    const RoadCase& road = GetParam();
    const int step = resolve(road.step);
    const QImage reference = Drawn(resolve(road.neighbour), step, Detour::None);
    ASSERT_FALSE(View().GetRender()->GetCacheStuff().GetIPRNotes().empty());
    const QImage other = Drawn(resolve(road.before), step, road.detour);
    EXPECT_EQ(DifferingPixels(reference, other), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, StepRoadTest,
    testing::Values(RoadCase{"LastJumpedToFromTheStart", 0, -1, Detour::None, -2},
                    RoadCase{"StartJumpedToFromTheLast", -1, 0, Detour::None, 1},
                    RoadCase{"LastAfterTheSuperimposition", -2, -1, Detour::Overlap, -2},
                    RoadCase{"LastAfterTheComparePage", -2, -1, Detour::Compare, -2}),
    test_common::ByName());
