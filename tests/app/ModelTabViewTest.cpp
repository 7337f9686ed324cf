// The case tab: its buttons and title, the refusals between functions, the step road of both
// strips, the arch-wire state, the snapshot and the exported video.
#include "app/ModelTabView.h"

#include "AppTestCase.h"
#include "app/ModelView.h"
#include "common/fwTestHelpers.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "framework/mVCaseImageGallery.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVImageButton.h"
#include "framework/mVMainWnd.h"
#include "framework/mVPage.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVTabWidget.h"
#include "framework/mVToolbar.h"
#include "kit/mVImage.h"
#include "render/mVAstThickCurve.h"
#include "render/mVOpenGLRender.h"
#include "render/mVViewMgr.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using app_test::CaseTab;
using app_test::DecodedFrames;
using app_test::Difference;
using app_test::ToolButtonOf;

class DummyPage : public mVPage
{
public:
    explicit DummyPage(int id, QWidget* parent) : mVPage(id, parent) {}
    bool IsDummy() const override { return true; }
};

class ModelTabViewTest : public ::testing::Test
{
protected:
    explicit ModelTabViewTest(bool aligner = true) : tab(aligner) {}
    void SetUp() override { ASSERT_TRUE(tab.exposed); }

    ModelTabView& Tab() { return *tab.tab; }
    mVTabWidget& Tabs() { return *tab.mainWnd->GetTabWidget(); }
    bool Checked(int id) { return Tabs().IsButtonChecked(id); }
    mVImageButton* Button(int id) { return ToolButtonOf(Tab(), id); }
    // A click as the tab widget delivers it: the state toggles, then the tab hears of it.
    void Click(int id)
    {
        Button(id)->SwitchState();
        Tab().OnTabButtonClicked(id);
    }
    size_t ViewCount()
    {
        return Tab().GetFirstView()->GetRender()->GetViewMgr().GetAllViews().size();
    }
    // Shows the second plan with the sample case opened into its view, once that view can draw;
    // the caller serves the plan list.
    void OpenSecondPlan()
    {
        Click(BtnMultiPlan);
        QApplication::processEvents();
        ModelView& second = *Tab().GetSecondView();
        ASSERT_TRUE(app_test::OpenSampleCase(*second.GetModel()));
        Tab().RefreshSecondReviewForm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.IsGLReady(); }, 30000));
    }

    CaseTab tab;
};

class BracketTabTest : public ModelTabViewTest
{
protected:
    BracketTabTest() : ModelTabViewTest(false) {}
};
} // namespace

TEST_F(ModelTabViewTest, TitleAndToolButtons)
{
    EXPECT_EQ(Tab().GetTitle(), QStringLiteral("Sample | 20240917"));
    const QList<mVImageButton*>& buttons = Tab().GetTabButtons();
    // No jaw-motion record in the current case: BtnTrackJaw is gone.
    const int ids[] = {BtnToothFdi,        BtnGrid,      BtnAttaches,  BtnBrackets,
                       BtnOverlap,         BtnCompare,   BtnSection,   BtnIPR,
                       BtnOcclusalContact, BtnToothMove, BtnMultiPlan, BtnMultiView};
    ASSERT_EQ(buttons.size(), 12);
    for (int i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->GetId(), ids[i]);
    EXPECT_EQ(buttons[0]->GetTitle(), QStringLiteral("牙位"));
    EXPECT_EQ(buttons[7]->GetTitle(), QStringLiteral("邻面去釉"));
    // An aligner stage starts with attachments and reductions shown.
    EXPECT_TRUE(Checked(BtnAttaches));
    EXPECT_TRUE(Checked(BtnIPR));
    ASSERT_EQ(Tab().GetSideTabs()->count(), 3);
    EXPECT_EQ(Tab().GetSideTabs()->tabText(1), QStringLiteral("分步信息"));
    EXPECT_EQ(Tab().GetSideTabs()->tabText(2), QStringLiteral("矫治说明"));
}

TEST_F(ModelTabViewTest, FiveViewsAreRefusedWhileAPageIsOpen)
{
    Click(BtnMultiView);
    EXPECT_EQ(ViewCount(), 5u);
    Click(BtnMultiView);
    EXPECT_EQ(ViewCount(), 1u);

    Tab().GetFirstView()->SetActivePage(new DummyPage(BtnSection, Tab().GetFirstView()));
    Click(BtnMultiView);
    EXPECT_EQ(ViewCount(), 1u);
    EXPECT_FALSE(Checked(BtnMultiView));
}

TEST_F(ModelTabViewTest, CompareLeavesFiveViewsAndIsRefusedWithMultiPlan)
{
    Click(BtnMultiView);
    ASSERT_EQ(ViewCount(), 5u);
    Click(BtnCompare);
    // The five views are gone; the compare page shows its two.
    EXPECT_EQ(ViewCount(), 2u);
    EXPECT_FALSE(Checked(BtnMultiView));

    Tabs().CheckToolBtn(BtnCompare, false);
    Tabs().CheckToolBtn(BtnMultiPlan, true);
    Click(BtnCompare);
    EXPECT_FALSE(Checked(BtnCompare));
}

// A second click on 多方案 ends the display as the page's ✗ does, also while another page
// is open over it: that page closes first.
TEST_F(ModelTabViewTest, MultiPlanIsTurnedOffFromItsButton)
{
    const app_test::EmptyPlanListServer plans; // 多方案 opens over a plan list
    Click(BtnMultiPlan);
    QApplication::processEvents();
    EXPECT_TRUE(Tab().GetSecondView()->isVisible());
    EXPECT_TRUE(Tab().GetSecondStrip()->isVisible());
    EXPECT_FALSE(Tab().GetFirstView()->GetSwitchViewButton()->isVisible());
    Click(BtnMultiPlan);
    EXPECT_FALSE(Checked(BtnMultiPlan));
    EXPECT_EQ(Tab().GetFirstView()->GetActivePage(), nullptr);
    EXPECT_FALSE(Tab().GetSecondView()->isVisible());
    EXPECT_FALSE(Tab().GetSecondStrip()->isVisible());
    EXPECT_TRUE(Tab().GetFirstView()->GetSwitchViewButton()->isVisible());

    Click(BtnMultiPlan);
    QApplication::processEvents();
    Click(BtnToothMove);
    ASSERT_NE(Tab().GetFirstView()->GetActivePage(), nullptr);
    ASSERT_EQ(Tab().GetFirstView()->GetActivePage()->GetTabBtnId(), BtnToothMove);
    Click(BtnMultiPlan);
    EXPECT_EQ(Tab().GetFirstView()->GetActivePage(), nullptr);
    EXPECT_FALSE(Checked(BtnMultiPlan));
    EXPECT_FALSE(Checked(BtnToothMove));
    EXPECT_FALSE(Tab().GetSecondView()->isVisible());
    EXPECT_TRUE(Tab().GetFirstView()->GetSwitchViewButton()->isVisible());
}

struct GreyedCase
{
    const char* name;
    int page;    // the tool button that opens the page
    int greyed;  // the tool button it greys while open
    int closing; // 0: the page's OK or Cancel; else the tool button of the page opened over it
    // The page waits under the one opened over it, its greyed button with it, and comes back
    // when that one closes.
    bool waitsUnder = false;
};

void PrintTo(const GreyedCase& c, std::ostream* os)
{
    *os << c.name;
}

class GreyedButtonTest : public ModelTabViewTest, public ::testing::WithParamInterface<GreyedCase>
{
};

// The compare and multi-plan pages grey each other's button; it works all the same, and looks
// enabled again once the page has closed, however it closed.
TEST_P(GreyedButtonTest, LooksEnabledAgainWhenThePageCloses)
{
    const GreyedCase& c = GetParam();
    const app_test::EmptyPlanListServer plans; // 多方案 opens over a plan list
    Click(c.page);
    ASSERT_NE(Tab().GetFirstView()->GetActivePage(), nullptr);
    ASSERT_EQ(Button(c.greyed)->GetState(), mV::Disabled);
    if (c.closing == 0)
        Tab().ExitFunction();
    else
        Click(c.closing);
    if (c.waitsUnder)
    {
        EXPECT_EQ(Button(c.greyed)->GetState(), mV::Disabled);
        Tab().ExitFunction();
        const mVPage* back = Tab().GetFirstView()->GetActivePage();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetTabBtnId(), c.page);
        EXPECT_EQ(Button(c.greyed)->GetState(), mV::Disabled);
        Tab().ExitFunction();
    }
    EXPECT_EQ(Button(c.greyed)->GetState(), mV::Normal);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, GreyedButtonTest,
    ::testing::Values(
        GreyedCase{"CompareClosed", BtnCompare, BtnMultiPlan, 0},
        GreyedCase{"CompareLeftForToothMovement", BtnCompare, BtnMultiPlan, BtnToothMove},
        GreyedCase{"MultiPlanClosed", BtnMultiPlan, BtnCompare, 0},
        GreyedCase{"MultiPlanUnderToothMovement", BtnMultiPlan, BtnCompare, BtnToothMove, true}),
    [](const ::testing::TestParamInfo<GreyedCase>& info) { return std::string(info.param.name); });

// The window sizes a tab is shown at in turn, from the one it opens at to the one it is shown
// at last.
struct SizeRoad
{
    const char* name;
    std::vector<QSize> sizes;
};

void PrintTo(const SizeRoad& c, std::ostream* os)
{
    *os << c.name;
}

// The widths of the first view and of the side panes of a tab opened at the first size and
// then shown at each of the others in turn.
std::pair<int, int> WidthsAfter(const std::vector<QSize>& sizes)
{
    CaseTab tab(true, true, sizes.front());
    EXPECT_TRUE(tab.exposed);
    for (size_t i = 1; i < sizes.size(); ++i)
    {
        tab.mainWnd->resize(sizes[i]);
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab.mainWnd->size() == sizes[i]; }))
            << "the window did not take " << sizes[i].width() << "x" << sizes[i].height();
        QApplication::processEvents();
    }
    return {tab.tab->GetFirstView()->width(), tab.tab->GetSideTabs()->width()};
}

class TabSizeRoadTest : public ::testing::TestWithParam<SizeRoad>
{
};

// However the window came to its size, the tab is laid out as one opened at that size: the
// side panes keep the gallery's width whole, the views take the rest.
TEST_P(TabSizeRoadTest, LayoutDependsOnTheSizeShownOnly)
{
    const std::vector<QSize>& road = GetParam().sizes;
    const std::pair<int, int> opened = WidthsAfter({road.back()});
    const std::pair<int, int> shown = WidthsAfter(road);
    EXPECT_EQ(shown.first, opened.first) << "the first view's width";
    EXPECT_EQ(shown.second, opened.second) << "the side panes' width";
    mVCaseImageGallery gallery;
    EXPECT_GE(shown.second, gallery.GetDefaultWidth());
}

INSTANTIATE_TEST_SUITE_P(
    Roads, TabSizeRoadTest,
    ::testing::Values(SizeRoad{"OpenedSmallThenGrown", {QSize(1000, 650), QSize(1600, 1000)}},
                      SizeRoad{"OpenedLargeThenAtTheSmallestSupported",
                               {QSize(1600, 1000), QSize(1280, 720)}},
                      SizeRoad{"OpenedLargeShrunkAndGrownBack",
                               {QSize(1600, 1000), QSize(1000, 650), QSize(1600, 1000)}},
                      SizeRoad{"OpenedSmallestThenLaptop", {QSize(1280, 720), QSize(1366, 768)}}),
    [](const ::testing::TestParamInfo<SizeRoad>& info) { return std::string(info.param.name); });

TEST_F(ModelTabViewTest, PhotoLeavesTheFiveViewLayout)
{
    Click(BtnMultiView);
    ASSERT_EQ(ViewCount(), 5u);
    // No photos are loaded here: the photo page warns.
    ModalAnswerer answer({PressButton(QMessageBox::Ok)});
    Tab().OnImageSelected(mV::CaseImageType(3));
    EXPECT_EQ(ViewCount(), 1u);
    EXPECT_FALSE(Checked(BtnMultiView));
}

// A tab with the sample case's photos read.
class PhotoTabTest : public ModelTabViewTest
{
protected:
    void SetUp() override
    {
        ModelTabViewTest::SetUp();
        mVCurrentCase* current = mVCurrentCase::GetInstance();
        current->SetCaseRoot(QString::fromStdString(app_test::SampleCaseFolder()));
        ASSERT_TRUE(current->LoadCasePhoto());
    }
    void TearDown() override { mVCurrentCase::GetInstance()->Reset(); }
};

// A page that keeps the first view to itself: a photo of its kind, or (kind 0) the multi-plan
// page; and what 多视口 clicked over it says.
struct OverPageCase
{
    const char* name;
    int photo;
    const char* why;
};

void PrintTo(const OverPageCase& c, std::ostream* os)
{
    *os << c.name;
}

class FiveViewsOverAPageTest : public PhotoTabTest,
                               public ::testing::WithParamInterface<OverPageCase>
{
};

// 多视口 over a photo, measured or plain, or over the second plan, leaves the page and its
// single view as they were and says why.
TEST_P(FiveViewsOverAPageTest, SaysWhyNot)
{
    const OverPageCase& c = GetParam();
    const app_test::EmptyPlanListServer plans; // 多方案 opens over a plan list
    if (c.photo == 0)
        Click(BtnMultiPlan);
    else
        Tab().OnImageSelected(mV::CaseImageType(c.photo));
    const mVPage* page = Tab().GetFirstView()->GetActivePage();
    ASSERT_NE(page, nullptr);
    {
        const ModalAnswerer answer({PressButton(QMessageBox::Ok)});
        Click(BtnMultiView);
        EXPECT_EQ(answer.Texts().join('|').toStdString(), c.why);
    }
    EXPECT_EQ(ViewCount(), 1u);
    EXPECT_FALSE(Checked(BtnMultiView));
    EXPECT_EQ(Tab().GetFirstView()->GetActivePage(), page);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FiveViewsOverAPageTest,
    ::testing::Values(
        OverPageCase{"MeasuredPhoto", mV::Cephalometric,
                     "Close the photo first to show the five views."},
        OverPageCase{"PlainPhoto", mV::Upper, "Close the photo first to show the five views."},
        OverPageCase{"MultiPlan", 0, "Close the multi-plan view first to show the five views."}),
    [](const ::testing::TestParamInfo<OverPageCase>& info)
    { return std::string(info.param.name); });

// Reason 1 shows the step in the first view and moves the panes; out-of-range stages do not.
TEST_F(ModelTabViewTest, FirstStripStepsTheFirstView)
{
    mVPlan* plan = Tab().GetFirstView()->GetModel()->GetPlanMgr().GetActivePlan();
    Tab().GetFirstStrip()->SetCurrentStrip(7, 1);
    EXPECT_EQ(Tab().GetFirstView()->GetCurrentStep(), 7);
    EXPECT_EQ(plan->GetActiveStageIndex(), 0);
}

// With two plans side by side on a laptop's window, each view's direction bar lies whole in
// its own view: the two bars never run into each other.
class TwoPlanBarsTest : public ::testing::TestWithParam<QSize>
{
};

TEST_P(TwoPlanBarsTest, EachBarStaysInItsView)
{
    CaseTab tab(true, true, GetParam());
    ASSERT_TRUE(tab.exposed);
    {
        const app_test::EmptyPlanListServer plans; // 多方案 opens over a plan list
        ToolButtonOf(*tab.tab, BtnMultiPlan)->click();
        QApplication::processEvents();
    }
    ModelView* views[] = {tab.tab->GetFirstView(), tab.tab->GetSecondView()};
    ASSERT_TRUE(views[1]->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return views[1]->IsGLReady(); }, 30000));
    QApplication::processEvents();
    std::vector<QRect> bars[2];
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const QRect view(views[i]->mapTo(tab.tab, QPoint(0, 0)), views[i]->size());
        for (int id = 101; id <= 109; ++id)
        {
            const mVImageButton* button = views[i]->GetViewOpBar()->GetBtn(id);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << id;
            bars[i].emplace_back(button->mapTo(tab.tab, QPoint(0, 0)), button->size());
            EXPECT_TRUE(view.contains(bars[i].back())) << id;
        }
    }
    for (const QRect& first : bars[0])
        for (const QRect& second : bars[1])
            EXPECT_FALSE(first.intersects(second));
}

INSTANTIATE_TEST_SUITE_P(Windows, TwoPlanBarsTest,
                         ::testing::Values(QSize(1280, 720), QSize(1000, 650)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

// 多方案 opened from the five views on a laptop's window shows both plans alike, one view
// each; the page and its bar stand over no tooth of either; 多视口 is unchecked meanwhile, and
// the five views come back checked when the page closes.
class MultiPlanFromFiveViewsTest : public ::testing::TestWithParam<QSize>
{
};

TEST_P(MultiPlanFromFiveViewsTest, BothPlansInOneLayoutWithThePageClearOfTheTeeth)
{
    CaseTab tab(true, true, GetParam());
    ASSERT_TRUE(tab.exposed);
    mVTabWidget& tabs = *tab.mainWnd->GetTabWidget();
    ModelView* views[] = {tab.tab->GetFirstView(), tab.tab->GetSecondView()};
    const auto countOf = [](const ModelView* view)
    { return view->GetRender()->GetViewMgr().GetAllViews().size(); };
    // Each plan faces the user as the main window shows it.
    const auto turnToFront = [](ModelView* view)
    { view->SetViewOrient(view->GetRender()->GetViewMgr().GetActiveView(), mV::FrontView); };
    turnToFront(views[0]);
    ToolButtonOf(*tab.tab, BtnMultiView)->click();
    ASSERT_EQ(countOf(views[0]), 5u);
    {
        const app_test::EmptyPlanListServer plans; // 多方案 opens over a plan list
        ToolButtonOf(*tab.tab, BtnMultiPlan)->click();
        QApplication::processEvents();
    }
    mVPage* page = views[0]->GetActivePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(views[1]->isVisible());
    ASSERT_TRUE(app_test::OpenSampleCase(*views[1]->GetModel()));
    tab.tab->RefreshSecondReviewForm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return views[1]->IsGLReady(); }, 30000));
    turnToFront(views[1]);
    QApplication::processEvents();

    EXPECT_EQ(countOf(views[0]), 1u);
    EXPECT_EQ(countOf(views[1]), countOf(views[0]));
    EXPECT_FALSE(tabs.IsButtonChecked(BtnMultiView));
    // What the page shows over the views: itself and its bar's buttons, children of the
    // views' container.
    std::vector<const QWidget*> over;
    for (const QWidget* child :
         page->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !qobject_cast<const mVToolbar*>(child) &&
            !child->isAncestorOf(views[0]))
            over.push_back(child);
    ASSERT_GE(over.size(), 2u);
    for (ModelView* view : views)
    {
        SCOPED_TRACE(view == views[0] ? "first plan" : "second plan");
        const std::vector<QPointF> teeth = app_test::WhereTeethDrawn(*view);
        EXPECT_FALSE(teeth.empty());
        for (const QWidget* widget : over)
        {
            const QRectF shown(view->mapFromGlobal(widget->mapToGlobal(QPoint())), widget->size());
            EXPECT_EQ(std::count_if(teeth.begin(), teeth.end(),
                                    [&](const QPointF& p) { return shown.contains(p); }),
                      0)
                << widget->metaObject()->className() << " covers teeth";
        }
    }

    page->ProcessOperation(mVPage::OperCancel);
    QApplication::processEvents();
    EXPECT_EQ(views[0]->GetActivePage(), nullptr);
    EXPECT_FALSE(views[1]->isVisible());
    EXPECT_EQ(countOf(views[0]), 5u);
    EXPECT_TRUE(tabs.IsButtonChecked(BtnMultiView));
}

INSTANTIATE_TEST_SUITE_P(Windows, MultiPlanFromFiveViewsTest,
                         ::testing::Values(QSize(1280, 720), QSize(1366, 768)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

// During playback of the first strip the second strip follows only when its view holds a
// plan.
TEST_F(ModelTabViewTest, PlaybackMovesTheSecondStripWithAPlanOnly)
{
    mVReviewPlanForm& first = *Tab().GetFirstStrip();
    mVReviewPlanForm& second = *Tab().GetSecondStrip();
    const app_test::EmptyPlanListServer plans; // 多方案 opens over a plan list
    Click(BtnMultiPlan);
    first.m_timerId = 1; // playing
    first.SetCurrentStrip(4, mVReviewPlanForm::kReasonPlayback);
    EXPECT_EQ(second.m_currentIndex, -1);

    ASSERT_TRUE(app_test::OpenSampleCase(*Tab().GetSecondView()->GetModel()));
    Tab().RefreshSecondReviewForm();
    first.SetCurrentStrip(6, mVReviewPlanForm::kReasonPlayback);
    EXPECT_EQ(second.m_currentIndex, 6);
    first.m_timerId = -1;
}

// With the popup's wire state off, each step change hides the wires ShowBrackets placed.
TEST_F(BracketTabTest, WireStateOffHidesWiresOnEveryStep)
{
    Click(BtnBrackets);
    ASSERT_TRUE(Checked(BtnBrackets));
    ModelView& view = *Tab().GetFirstView();
    Button(BtnBrackets)->SetArchWireState(false);
    Tab().SwitchStepCallback(0, 3, 1);
    EXPECT_FALSE(view.GetWire(true)->IsVisible());
    EXPECT_FALSE(view.GetModel()->GetBrackets().empty());
    Button(BtnBrackets)->SetArchWireState(true);
    Tab().SwitchStepCallback(0, 4, 1);
    EXPECT_TRUE(view.GetWire(true)->IsVisible());
}

TEST_F(ModelTabViewTest, JawMotionPageDisablesTheToolButtons)
{
    Tab().SetToolButtonsEnabled(false);
    EXPECT_FALSE(Tab().GetFirstStrip()->isEnabled());
    EXPECT_FALSE(Checked(BtnIPR));
    EXPECT_FALSE(Button(BtnOverlap)->isEnabled());
    EXPECT_TRUE(Button(BtnToothFdi)->isEnabled());
    Tab().SetToolButtonsEnabled(true);
    EXPECT_TRUE(Button(BtnMultiView)->isEnabled());
}

// The video frame is the view whole, both its sizes even.
TEST_F(ModelTabViewTest, SnapshotHasEvenSizes)
{
    const std::unique_ptr<mVImage> image = Tab().GetViewSnapshot();
    ASSERT_NE(image, nullptr);
    const int w = Tab().GetFirstView()->width();
    const int h = Tab().GetFirstView()->height();
    EXPECT_EQ(image->Width(), w - w % 2);
    EXPECT_EQ(image->Height(), h - h % 2);
}

// With the second plan shown the frame holds both plans' views side by side, the second as
// its own view draws it (not read past the first view's picture).
TEST_F(ModelTabViewTest, SnapshotHoldsTheSecondPlansView)
{
    const app_test::EmptyPlanListServer plans; // 多方案 opens over a plan list
    ASSERT_NO_FATAL_FAILURE(OpenSecondPlan());
    ModelView& second = *Tab().GetSecondView();

    const std::unique_ptr<mVImage> image = Tab().GetViewSnapshot();
    ASSERT_NE(image, nullptr);
    const QImage drawn = second.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.devicePixelRatio(), 1.0);
    // The frame holds both views whole; an odd row is left out at the top.
    const int left = second.x() - Tab().GetFirstView()->x();
    const int top = second.height() - image->Height();
    ASSERT_GT(left, 0);
    ASSERT_LT(left, image->Width());
    ASSERT_GE(top, 0);
    int differing = 0;
    for (int row = 0; row < image->Height(); row += 5)
        for (int column = left; column < image->Width(); column += 5)
        {
            const mVPixel& p = image->GetPixel(row, column);
            if (qRgb(p.r, p.g, p.b) != drawn.pixel(column - left, row + top))
                ++differing;
        }
    EXPECT_EQ(differing, 0);
}

namespace
{
// Exports the strip's video into file through its export button, sending playback ticks
// until it stops (at most maxTicks); afterTick runs after each. The message boxes' texts.
QStringList ExportThroughStrip(mVReviewPlanForm& strip, const QString& file, int maxTicks,
                               const std::function<void()>& afterTick = {})
{
    mVImageButton* exportButton = nullptr;
    for (mVImageButton* button : strip.findChildren<mVImageButton*>())
        if (button->GetId() == 5)
            exportButton = button;
    if (!exportButton)
        return {};
    const ModalAnswerer answer({ChooseFile(file), PressButton(QMessageBox::Ok)});
    exportButton->click();
    for (int i = 0; i < maxTicks && strip.IsPlaying(); ++i)
    {
        QTimerEvent tick(strip.m_timerId);
        QApplication::sendEvent(&strip, &tick);
        if (afterTick)
            afterTick();
    }
    return answer.Texts();
}
} // namespace

// The exported video holds one frame per shown step of the aligner plan.
TEST_F(ModelTabViewTest, ExportedVideoHasAFramePerStep)
{
    mVReviewPlanForm& strip = *Tab().GetFirstStrip();
    strip.SetCurrentStrip(mVSamplePlans::AlignerSteps - 4, 1);
    QTemporaryDir folder;
    const QString file = folder.path() + "/plan.mp4";
    EXPECT_EQ(ExportThroughStrip(strip, file, 10), QStringList{"AninimationExportFinish"});
    EXPECT_EQ(app_test::VideoFrameCount(file), 4); // the current step, then the three after it
}

namespace
{
// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// A picture of the view as packed RGB rows, the layout of the decoded frames.
QImage Rgb(const mVImage& view)
{
    const std::unique_ptr<unsigned char[]> bytes = view.ToQImageBits();
    return QImage(bytes.get(), view.Width(), view.Height(), view.Width() * 4, QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_RGB888);
}

struct ExportStart
{
    const char* name;
    int cell; // the strip's cell selected when the export starts
};

void PrintTo(const ExportStart& c, std::ostream* os)
{
    *os << c.name;
}

class ExportedVideoTest : public ModelTabViewTest, public ::testing::WithParamInterface<ExportStart>
{
};
} // namespace

// Each frame of the video is the view as drawn at its own step, in playback order: the start
// step, then each step after it (from the final step playback starts over), ending on the
// plan's final step. The view paints between the steps as it does with the playback's
// second between them.
TEST_P(ExportedVideoTest, EachFrameShowsItsOwnStep)
{
    constexpr int kLast = mVSamplePlans::AlignerSteps - 1;
    mVReviewPlanForm& strip = *Tab().GetFirstStrip();
    PaintCounter counter(*Tab().GetFirstView());
    const auto waitForPaint = [&counter](int before)
    { ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > before; }, 30000)); };

    // The view at each step, read once it has painted that step through the event loop.
    std::vector<QImage> drawn;
    for (int cell = 0; cell <= kLast; ++cell)
    {
        const int before = counter.paints;
        strip.SetCurrentStrip(cell, 1);
        waitForPaint(before);
        const std::unique_ptr<mVImage> view = Tab().GetViewSnapshot();
        ASSERT_NE(view, nullptr);
        drawn.push_back(Rgb(*view));
    }
    // The final step looks apart from the one before: a frame cannot match both.
    ASSERT_GT(Difference(drawn[kLast], drawn[kLast - 1]), 1.0);

    const int start = GetParam().cell;
    std::vector<int> expected{start};
    for (int cell = start == kLast ? 0 : start + 1; cell <= kLast; ++cell)
        expected.push_back(cell);

    int before = counter.paints;
    strip.SetCurrentStrip(start, 1);
    waitForPaint(before);
    before = counter.paints;
    QTemporaryDir folder;
    const QString file = folder.path() + "/plan.mp4";
    const auto painted = [&]
    {
        waitForPaint(before);
        before = counter.paints;
    };
    ASSERT_EQ(ExportThroughStrip(strip, file, kLast + 2, painted),
              QStringList{"AninimationExportFinish"});

    const std::vector<QImage> frames = DecodedFrames(file, drawn[0].width(), drawn[0].height());
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t k = 0; k < frames.size(); ++k)
    {
        std::vector<double> differences;
        for (const QImage& view : drawn)
            differences.push_back(Difference(frames[k], view));
        const auto nearest = std::min_element(differences.begin(), differences.end());
        EXPECT_LE(differences[expected[k]], *nearest)
            << "frame " << k + 1 << " shows step " << nearest - differences.begin() << ", not step "
            << expected[k];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ExportedVideoTest,
    ::testing::Values(ExportStart{"FromTheFirstStep", 0},
                      ExportStart{"FromAMiddleStep", mVSamplePlans::AlignerSteps - 4},
                      ExportStart{"FromTheFinalStep", mVSamplePlans::AlignerSteps - 1}),
    [](const ::testing::TestParamInfo<ExportStart>& info) { return std::string(info.param.name); });

namespace
{
// Both plans' views side by side as they are drawn, the gap between them black.
QImage DrawnViews(ModelTabView& tab)
{
    ModelView& first = *tab.GetFirstView();
    ModelView& second = *tab.GetSecondView();
    const int secondLeft = second.x() - first.x();
    QImage views(secondLeft + second.width(), first.height(), QImage::Format_RGB32);
    views.fill(Qt::black);
    QPainter painter(&views);
    painter.drawImage(QPoint(0, 0), first.grabFramebuffer());
    painter.drawImage(QPoint(secondLeft, 0), second.grabFramebuffer());
    painter.end();
    return views.convertToFormat(QImage::Format_RGB888);
}

// The rows that frame, cut from the views' left edge, matches best there: (top, mean squared
// difference).
std::pair<int, double> PlaceInViews(const QImage& frame, const QImage& views)
{
    std::pair<int, double> best{-1, std::numeric_limits<double>::max()};
    for (int top = 0; top + frame.height() <= views.height(); ++top)
    {
        const double d = Difference(frame, views.copy(QRect(QPoint(0, top), frame.size())));
        if (d < best.second)
            best = {top, d};
    }
    return best;
}
} // namespace

// A two-plan video's frames hold the views and nothing else: its first and last rows and
// columns are the views' own pixels (their background), not a band of black above them.
TEST_F(ModelTabViewTest, TwoPlanVideoFramesHoldOnlyTheViews)
{
    const app_test::EmptyPlanListServer plans; // 多方案 opens over a plan list
    ASSERT_NO_FATAL_FAILURE(OpenSecondPlan());
    mVReviewPlanForm& strip = *Tab().GetFirstStrip();
    strip.SetCurrentStrip(mVSamplePlans::AlignerSteps - 2, 1);
    const QImage views = DrawnViews(Tab());
    ASSERT_EQ(views.devicePixelRatio(), 1.0);

    QTemporaryDir folder;
    const QString file = folder.path() + "/plans.mp4";
    ASSERT_EQ(ExportThroughStrip(strip, file, 3), QStringList{"AninimationExportFinish"});
    const int width = views.width() - views.width() % 2;
    const std::unique_ptr<mVImage> size = Tab().GetViewSnapshot();
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->Width(), width);
    const std::vector<QImage> frames = DecodedFrames(file, width, size->Height());
    ASSERT_EQ(frames.size(), 2u);

    // The first frame shows the step the views showed when the export started.
    const QImage& frame = frames.front();
    const auto [top, difference] = PlaceInViews(frame, views);
    ASSERT_GE(top, 0);
    const int w = frame.width();
    const int h = frame.height();
    const struct
    {
        const char* edge;
        QRect rect;
    } edges[] = {{"first rows", QRect(0, 0, w, 4)},
                 {"last rows", QRect(0, h - 4, w, 4)},
                 {"first columns", QRect(0, 0, 4, h)},
                 {"last columns", QRect(w - 4, 0, 4, h)}};
    for (const auto& edge : edges)
    {
        const QImage inViews = views.copy(edge.rect.translated(0, top));
        EXPECT_LT(Difference(frame.copy(edge.rect), inViews), 100.0) << edge.edge;
    }
    EXPECT_LT(difference, 100.0);
}
