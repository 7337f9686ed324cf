// Every page gives its case tab back what it found: a table of pages opened, as a user opens
// them, over each state a user can be in (a plain review, a modification with a moved tooth,
// the two-plan display, the reductions shown, the upper occlusal view, the two-view layout),
// closed with ok, with cancel and by a second click on the button that opened it. Afterwards the
// step, each tool button, the forms and buttons shown, the views with their cameras and jaws, the
// reductions drawn in each plan's view, the gaps beside a moved tooth and its final position are as
// before the page.
#include "AppTestCase.h"
#include "MainWindowFixture.h"
#include "PlanModifyFixture.h"
#include "app/OperationForms.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVCaseImageType.h"
#include "framework/mVImageButton.h"
#include "framework/mVPage.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVReviewPlanForm.h"
#include "kit/mVColor.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "render/mVAstNote.h"
#include "render/mVCacheStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVTransformEntity.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace app_test;

enum class Page
{
    Photo,
    Cephalometric,
    TrackJaw,
    Section,
    Compare,
    ToothMove,
    MultiPlan,
};

// How the page is closed: its operation bar's ok or ✗, or a second click on its tool button.
enum class Close
{
    Ok,
    Cancel,
    SecondClick,
};

enum class Host
{
    Plain,     // a reviewed plan, the reductions not shown
    Modifying, // a tooth's final position moved in a modification
    MultiPlan, // the second plan shown beside the first
    IPR,       // the reductions shown, as a plan opens
    UpperJaw,  // the upper occlusal view: the upper jaw alone, from below
    TwoViews,  // the two-view layout: the upper jaw left, the lower right
};

using Row = std::tuple<Page, Host, Close>;

// The view bar's button that turns to the upper occlusal view.
constexpr int kUpperOcclusalButton = 102;

// A step of the sample's first stage away from both ends, past its reductions: their labels
// are grey here and white at the start, where the second plan stands.
constexpr int kMiddleStep = 12;

// A tooth's matrix as sixteen numbers; empty without one.
std::vector<double> Numbers(const mVMatrix* m)
{
    std::vector<double> numbers;
    if (!m)
        return numbers;
    for (int r = 0; r < m->GetRow(); ++r)
        for (int c = 0; c < m->GetCol(); ++c)
            numbers.push_back((*m)[r][c]);
    return numbers;
}

// What the user sees of the tab and can use.
struct Seen
{
    std::vector<std::tuple<int, int, bool>> buttons; // id, look, enabled
    int stripIndex = -1;
    int stage = -1;
    int step = -1;
    bool stripShown = false;
    bool stripEnabled = false;
    bool secondShown = false;
    bool secondStripShown = false;
    // 方案修改, 保存方案, 操作说明, the tooth form, the bracket form: not hidden.
    std::vector<bool> controls;
    std::string page; // the active page's class, empty when none
    std::vector<std::vector<double>> cameras;
    std::vector<std::pair<bool, bool>> jaws; // each view: upper and lower jaw shown
    int iprLabels = 0;
    // The colours of the reduction labels shown, in the first plan's view and the second's.
    std::vector<std::vector<int>> iprColours[2];
    int gapLabels = 0;
    std::vector<double> target; // the tooth's final position in the stage
    std::vector<double> drawn;  // the tooth as the first view draws it
    bool picked = false;        // the tooth drawn as the one picked for modification
};

Seen Look(const ModelTabView& tab, mVTooth& tooth)
{
    Seen seen;
    for (const mVImageButton* button : tab.GetTabButtons())
        seen.buttons.emplace_back(button->GetId(), button->GetState(), button->isEnabled());
    const mVReviewPlanForm& strip = *tab.GetFirstStrip();
    seen.stripIndex = strip.m_currentIndex;
    if (strip.IsValid())
    {
        seen.stage = strip.GetCurrentStrip().stageId;
        seen.step = strip.GetCurrentStrip().step;
    }
    seen.stripShown = strip.isVisible();
    seen.stripEnabled = strip.isEnabled();
    seen.secondShown = tab.GetSecondView()->isVisible();
    seen.secondStripShown = tab.GetSecondStrip()->isVisible();
    ModelView& view = *tab.GetFirstView();
    const std::vector<const QWidget*> controls = {view.GetModifyButton(), view.GetSavePlanButton(),
                                                  view.GetInstructionsButton(), view.GetToothForm(),
                                                  view.GetBracketForm()};
    for (const QWidget* control : controls)
        seen.controls.push_back(!control->isHidden());
    if (const mVPage* page = view.GetActivePage())
        seen.page = page->metaObject()->className();
    for (const mVView* shown : view.GetRender()->GetViewMgr().GetAllViews())
    {
        const mVXForm& xform = shown->GetXForm();
        std::vector<double> camera = Numbers(&xform.GetRotation());
        for (int i = 0; i < 3; ++i)
            camera.push_back(xform.GetTranslation()[i]);
        camera.push_back(xform.GetScale());
        seen.cameras.push_back(camera);
        seen.jaws.emplace_back(view.IsJawShown(*shown, true), view.IsJawShown(*shown, false));
    }
    for (const auto& note : view.GetRender()->GetCacheStuff().GetIPRNotes())
        seen.iprLabels += note->IsVisible() ? 1 : 0;
    // The second plan's labels while its view shows; a closed display keeps its plan hidden.
    const ModelView* views[2] = {&view, tab.GetSecondView()};
    for (int i = 0; i < (seen.secondShown ? 2 : 1); ++i)
        for (const auto& note : views[i]->GetRender()->GetCacheStuff().GetIPRNotes())
        {
            const mVColor& c = note->GetColor();
            if (note->IsVisible())
                seen.iprColours[i].push_back({c.GetR(), c.GetG(), c.GetB()});
        }
    for (const auto& note : view.GetRender()->GetCacheStuff().GetAdjacentGapNotes())
        seen.gapLabels += note->IsVisible() ? 1 : 0;
    mVPlan* plan = view.GetModel()->GetPlanMgr().GetActivePlan();
    const mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
    const mVToothStep* target = stage ? stage->GetTargetStep(&tooth) : nullptr;
    seen.target = Numbers(target ? &target->GetTransform() : nullptr);
    const mVTransformEntity* drawn =
        view.GetRender()->GetViewMgr().GetView(0)->GetDrawInfos().GetTransform(&tooth, false);
    seen.drawn = Numbers(drawn ? &drawn->GetMatrix() : nullptr);
    seen.picked = tooth.IsSelected();
    return seen;
}

void ExpectNear(const std::vector<double>& after, const std::vector<double>& before,
                const char* what)
{
    ASSERT_EQ(after.size(), before.size()) << what;
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-9) << what << " " << i;
}

void ExpectSame(const Seen& after, const Seen& before)
{
    EXPECT_EQ(after.buttons, before.buttons) << "tool buttons (id, look, enabled)";
    EXPECT_EQ(after.stripIndex, before.stripIndex) << "step strip";
    EXPECT_EQ(after.stage, before.stage) << "stage shown";
    EXPECT_EQ(after.step, before.step) << "step shown";
    EXPECT_EQ(after.stripShown, before.stripShown) << "strip shown";
    EXPECT_EQ(after.stripEnabled, before.stripEnabled) << "strip usable";
    EXPECT_EQ(after.secondShown, before.secondShown) << "second view";
    EXPECT_EQ(after.secondStripShown, before.secondStripShown) << "second strip";
    EXPECT_EQ(after.controls, before.controls) << "modification buttons and forms";
    EXPECT_EQ(after.page, before.page) << "page";
    ASSERT_EQ(after.cameras.size(), before.cameras.size()) << "views";
    for (size_t i = 0; i < after.cameras.size(); ++i)
        ExpectNear(after.cameras[i], before.cameras[i], "camera");
    EXPECT_EQ(after.jaws, before.jaws) << "jaws shown (upper, lower) in each view";
    EXPECT_EQ(after.iprLabels, before.iprLabels) << "reduction labels";
    EXPECT_EQ(after.iprColours[0], before.iprColours[0]) << "reduction labels' colours";
    EXPECT_EQ(after.iprColours[1], before.iprColours[1]) << "second plan's reduction labels";
    EXPECT_EQ(after.gapLabels, before.gapLabels) << "gap labels";
    ExpectNear(after.target, before.target, "final position");
    ExpectNear(after.drawn, before.drawn, "tooth as drawn");
    EXPECT_EQ(after.picked, before.picked) << "tooth picked";
}

class PageHostTest : public PlanModifyTest, public ::testing::WithParamInterface<Row>
{
protected:
    // Asks for the page as a user does: a photo of the gallery, or a click on the tool
    // button, which may be locked or greyed now.
    static void Open(ModelTabView& tab, Page page)
    {
        static const std::map<Page, int> buttons = {{Page::TrackJaw, BtnTrackJaw},
                                                    {Page::Section, BtnSection},
                                                    {Page::Compare, BtnCompare},
                                                    {Page::ToothMove, BtnToothMove},
                                                    {Page::MultiPlan, BtnMultiPlan}};
        if (page == Page::Photo)
            tab.OnImageSelected(mV::Upper);
        else if (page == Page::Cephalometric)
            tab.OnImageSelected(mV::Cephalometric);
        else if (mVImageButton* button = ToolButtonOf(tab, buttons.at(page)))
            button->click();
    }
};

TEST_P(PageHostTest, ClosingGivesBackTheStepToolsFormsCameraAndModification)
{
    const auto [page, host, close] = GetParam();
    const ModalAnswerer answers(Ok(4));
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    mVTooth* tooth = view.GetModel()->GetTooth(11);
    ASSERT_NE(tooth, nullptr);
    switch (host)
    {
    case Host::Plain:
        ASSERT_NE(ToolButtonOf(*tab, BtnIPR), nullptr);
        ToolButtonOf(*tab, BtnIPR)->click();
        ASSERT_FALSE(window->IsShow(BtnIPR));
        break;
    case Host::Modifying:
        tooth = MovePickedTooth(view, 3);
        ASSERT_NE(tooth, nullptr);
        break;
    case Host::MultiPlan:
        ASSERT_NE(ToolButtonOf(*tab, BtnMultiPlan), nullptr);
        ToolButtonOf(*tab, BtnMultiPlan)->click();
        ASSERT_NE(view.GetActivePage(), nullptr);
        ASSERT_TRUE(tab->GetSecondView()->isVisible());
        break;
    case Host::IPR:
        ASSERT_TRUE(window->IsShow(BtnIPR));
        break;
    case Host::UpperJaw:
        view.GetViewOpBar()->GetBtn(kUpperOcclusalButton)->click();
        break;
    case Host::TwoViews:
        view.GetSwitchViewButton()->click();
        ASSERT_EQ(view.GetRender()->GetViewMgr().GetAllViews().size(), 2u);
        break;
    }
    // A step and a camera of the user's own, not ones a page would fall back to; a
    // modification shows its final step.
    if (host != Host::Modifying)
    {
        tab->GetFirstStrip()->SetCurrentStrip(kMiddleStep, 1);
        ASSERT_EQ(tab->GetFirstStrip()->GetCurrentStrip().step, kMiddleStep);
    }
    mVView* first = view.GetRender()->GetViewMgr().GetView(0);
    if (host != Host::UpperJaw && host != Host::TwoViews)
        view.SetViewOrient(first, mV::RightView);
    view.GetRender()->GetViewMgr().ScaleView(first, 1.3);
    QTest::qWait(50);
    const Seen before = Look(*tab, *tooth);
    if (host == Host::IPR)
    {
        ASSERT_GT(before.iprLabels, 0);
    }
    if (host == Host::Modifying)
    {
        ASSERT_GT(before.gapLabels, 0);
    }
    if (host == Host::MultiPlan)
    {
        // The second plan at its start: its labels' colours differ from the first plan's.
        ASSERT_FALSE(before.iprColours[1].empty());
        ASSERT_NE(before.iprColours[1], before.iprColours[0]);
    }

    const mVPage* under = view.GetActivePage();
    Open(*tab, page);
    const mVPage* opened = view.GetActivePage();
    if (!opened || opened == under)
    {
        // Locked or greyed here (a modification, the two-plan display): nothing may change.
        ExpectSame(Look(*tab, *tooth), before);
        return;
    }
    // Nothing of the modification shows over the page, and none can be started from it.
    const QPushButton* modify = view.GetModifyButton();
    EXPECT_FALSE(modify->isVisible() && modify->isEnabled());
    EXPECT_FALSE(view.GetSavePlanButton()->isVisible());
    EXPECT_FALSE(view.GetInstructionsButton()->isVisible());
    EXPECT_FALSE(view.GetToothForm()->isVisible());
    // The page has the whole view to itself, but for the second plan's; a photo shows once,
    // in one view.
    EXPECT_EQ(tab->GetSecondView()->isVisible(), page == Page::MultiPlan);
    if (page == Page::Photo || page == Page::Cephalometric)
    {
        EXPECT_EQ(view.GetRender()->GetViewMgr().GetAllViews().size(), 1u);
    }

    if (close == Close::SecondClick)
    {
        // The page's button, checked while the page is open, is clicked once more.
        ASSERT_EQ(ToolButtonOf(*tab, opened->GetTabBtnId())->GetState(), mV::Checked);
        Open(*tab, page);
    }
    else
        tab->EnterFunction(close == Close::Ok ? mVPage::OperOk : mVPage::OperCancel);
    // What a user sees once the window has laid itself out and painted again.
    QTest::qWait(50);
    ExpectSame(Look(*tab, *tooth), before);
    if (host == Host::Modifying)
    {
        EXPECT_TRUE(modify->isChecked());
    }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    static const char* const pages[] = {"Photo",   "Cephalometric", "TrackJaw", "Section",
                                        "Compare", "ToothMove",     "MultiPlan"};
    static const char* const hosts[] = {"Plain", "Modifying", "MultiPlan",
                                        "IPR",   "UpperJaw",  "TwoViews"};
    const auto [page, host, close] = info.param;
    static const char* const closes[] = {"Ok", "Cancel", "SecondClick"};
    return std::string(pages[static_cast<int>(page)]) + "Over" + hosts[static_cast<int>(host)] +
           closes[static_cast<int>(close)];
}

// Every page over every host, closed each way; photos have no tool button to click again,
// and the multi-plan page is not opened over itself.
std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (const Page page : {Page::Photo, Page::Cephalometric, Page::TrackJaw, Page::Section,
                            Page::Compare, Page::ToothMove, Page::MultiPlan})
        for (const Host host : {Host::Plain, Host::Modifying, Host::MultiPlan, Host::IPR,
                                Host::UpperJaw, Host::TwoViews})
            for (const Close close : {Close::Ok, Close::Cancel, Close::SecondClick})
            {
                const bool photo = page == Page::Photo || page == Page::Cephalometric;
                if ((photo && close == Close::SecondClick) ||
                    (page == Page::MultiPlan && host == Host::MultiPlan))
                    continue;
                rows.emplace_back(page, host, close);
            }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Pages, PageHostTest, ::testing::ValuesIn(Rows()), RowName);
} // namespace
