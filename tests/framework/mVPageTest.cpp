/*
 * These tests drive a page panel, its button bar and its property form without user input, passing
 * operation ids straight to the page or clicking buttons. The fixture places a 200x300 page in an
 * 800x600 recording view, and results are read from the view's records, the page's counters, an
 * undo log and widget geometry. The bar must be created before a button is looked up or the
 * location is updated. The last tests use a bar or a form alone, with no page.
 */
#include "framework/mVPage.h"

#include "common/fwTestHelpers.h"
#include "framework/mVForm.h"
#include "framework/mVImageButton.h"
#include "framework/mVToolbar.h"
#include "framework/mVUndoData.h"
#include "kit/mVScreenPoint.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace
{
// Counts live records and logs the undone ones.
struct UndoLog
{
    int alive = 0;
    std::vector<int> undone;
};

class CountingUndo : public mVUndoData
{
public:
    CountingUndo(UndoLog& log, int id) : m_log(log), m_id(id) { ++m_log.alive; }
    ~CountingUndo() override { --m_log.alive; }
    void Undo() override { m_log.undone.push_back(m_id); }

private:
    // The log lives in the test body while the page lives in the fixture, so a test must use up
    // its records or delete the page before returning. A record left over would decrement a
    // counter that no longer exists.
    UndoLog& m_log;
    int m_id;
};

// The using declarations open the base's bar and form pointers to the tests. The overrides only
// count or record calls, and applyResult lets a test make Apply refuse.
class TestPage : public mVPage
{
public:
    using mVPage::m_operBar;
    using mVPage::m_propForm;
    using mVPage::mVPage;

    bool Apply() override
    {
        ++applies;
        return applyResult;
    }
    void Cancel() override { ++cancels; }
    void AppendOperBtn() override
    {
        // The bar has to exist by the time this runs. These two ids end up to the left of the
        // standard buttons.
        m_operBar->AddButton(11, "://res/PNG/first_step.png", false, false);
        m_operBar->AddButton(12, "://res/PNG/last_step.png", true, false);
    }
    void ProcessPageOperation(int id) override { pageOperations.push_back(id); }

    bool applyResult = true;
    int applies = 0;
    int cancels = 0;
    std::vector<int> pageOperations;
};

class mVPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(800, 600);
        // The fixture never deletes the page, because some tests delete it themselves and a second
        // delete in teardown would be fatal.
        page = new TestPage(4007, &view);
        page->resize(200, 300);
        // This is called on the finished object, since a virtual call from the base constructor
        // would not reach TestPage's AppendOperBtn.
        page->CreateOperBar();
        view.show();
        page->show();
        page->UpdateLocation();
    }

    mVImageButton* Button(int id) const { return page->m_operBar->GetBtn(id); }

    RecordingTabView view;
    TestPage* page = nullptr;
};

TEST_F(mVPageTest, OperationBarHoldsOwnButtonsThenTheStandardOnes)
{
    EXPECT_EQ(page->GetTabBtnId(), 4007);
    mVToolbar* bar = page->m_operBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &view);
    EXPECT_EQ(bar->size(), QSize(6 * 48, 40));
    // The left-to-right order is not numeric: 1003 stands before 1002. Each button is compared
    // with its predecessor, so the loop starts at 1.
    const int order[] = {11, 12, 1001, 1003, 1002, 1004};
    for (int i = 1; i < 6; ++i)
    {
        ASSERT_NE(Button(order[i]), nullptr);
        EXPECT_EQ(Button(order[i])->x() - Button(order[i - 1])->x(), 48) << order[i];
        // Buttons are siblings of the bar, not its children, so Qt does not hide, move or delete
        // them along with it.
        EXPECT_EQ(Button(order[i])->parentWidget(), &view);
    }
    EXPECT_FALSE(Button(1002)->isEnabled());
    EXPECT_TRUE(Button(1001)->isEnabled());
    EXPECT_EQ(page->GetPropForm(), nullptr);
}

TEST_F(mVPageTest, PlacedTopRightWithTheBarAbove)
{
    // This gives (550, 90): 50 pixels from the right edge, and 50 below the space of a 40 pixel
    // high bar.
    EXPECT_EQ(page->pos(), QPoint(800 - 200 - 50, 40 + 50));
    // Right-aligned with the page, 5 pixels above it.
    const QRect last = Button(1004)->geometry();
    // Both sides are 749, which is QRect::right() of the page and one less than left plus width.
    EXPECT_EQ(last.left() + 48, page->geometry().left() + 200 - 1);
    EXPECT_EQ(Button(11)->y(), page->y() - 40 - 5);
}

TEST_F(mVPageTest, UndoRunsNewestFirstAndTogglesTheButton)
{
    UndoLog log;
    page->UndoOneStep(); // empty: nothing, still disabled
    EXPECT_FALSE(Button(1002)->isEnabled());
    page->PushUndoData(std::make_unique<CountingUndo>(log, 1));
    page->PushUndoData(std::make_unique<CountingUndo>(log, 2));
    EXPECT_TRUE(Button(1002)->isEnabled());
    // The operation id and a direct UndoOneStep call work on the same list.
    page->ProcessOperation(mVPage::OperUndo);
    EXPECT_EQ(log.undone, std::vector<int>{2});
    EXPECT_EQ(log.alive, 1);
    EXPECT_TRUE(Button(1002)->isEnabled());
    page->UndoOneStep();
    // The extra parentheses stop the comma inside the braces from splitting the macro argument.
    EXPECT_EQ(log.undone, (std::vector<int>{2, 1}));
    EXPECT_EQ(log.alive, 0);
    EXPECT_FALSE(Button(1002)->isEnabled());
}

TEST_F(mVPageTest, UndoListKeeps31Records)
{
    UndoLog log;
    for (int i = 1; i <= 31; ++i)
        page->PushUndoData(std::make_unique<CountingUndo>(log, i));
    EXPECT_EQ(log.alive, 31);
    page->PushUndoData(std::make_unique<CountingUndo>(log, 32));
    // Record 32 pushes out record 1, which is destroyed without being undone.
    EXPECT_EQ(log.alive, 31);
    // There are more steps than records, so the last 9 run on an empty list and must do nothing.
    for (int i = 0; i < 40; ++i)
        page->UndoOneStep();
    ASSERT_EQ(log.undone.size(), 31u);
    EXPECT_EQ(log.undone.front(), 32);
    EXPECT_EQ(log.undone.back(), 2); // record 1 was dropped
}

TEST_F(mVPageTest, RecordsAreReleasedWithThePage)
{
    UndoLog log;
    page->PushUndoData(std::make_unique<CountingUndo>(log, 1));
    page->PushUndoData(std::make_unique<CountingUndo>(log, 2));
    // The view, parent of the bar and buttons, stays alive here, so these pointers can become null
    // only through the page's own cleanup.
    QPointer<mVToolbar> bar = page->m_operBar.data();
    QPointer<mVImageButton> ok = Button(1001);
    delete page;
    EXPECT_EQ(log.alive, 0);
    EXPECT_TRUE(log.undone.empty());
    EXPECT_TRUE(bar.isNull());
    EXPECT_TRUE(ok.isNull());
}

TEST_F(mVPageTest, OkEndsThePageOnlyWhenApplied)
{
    page->applyResult = false;
    page->ProcessOperation(mVPage::OperOk);
    EXPECT_EQ(page->applies, 1);
    EXPECT_EQ(view.exits, 0);
    page->applyResult = true;
    page->ProcessOperation(mVPage::OperOk);
    EXPECT_EQ(view.exits, 1);
    page->ProcessOperation(mVPage::OperCancel);
    EXPECT_EQ(page->cancels, 1);
    EXPECT_EQ(view.exits, 2);
    // Ids that are not standard operations go to ProcessPageOperation, whether or not a button
    // such as 4242 exists.
    page->ProcessOperation(11);
    page->ProcessOperation(4242);
    EXPECT_EQ(page->pageOperations, (std::vector<int>{11, 4242}));
}

TEST(mVPageAloneTest, WithoutTabViewOkAndCancelOnlyApplyOrCancel)
{
    QWidget host;
    // Declared after its host, the page is destroyed first and leaves the host's child list. In
    // the other order the host would try to delete a stack object.
    TestPage page(1, &host);
    page.CreateOperBar();
    page.ProcessOperation(mVPage::OperOk);
    page.ProcessOperation(mVPage::OperCancel);
    EXPECT_EQ(page.applies, 1);
    EXPECT_EQ(page.cancels, 1);
}

TEST_F(mVPageTest, CollapseLeavesOnlyTheCollapseButton)
{
    const int pageTop = page->y();
    page->ProcessOperation(mVPage::OperCollapse);
    EXPECT_FALSE(page->isVisible());
    for (int id : {11, 12, 1001, 1003, 1002})
        EXPECT_FALSE(Button(id)->isVisible()) << id;
    EXPECT_TRUE(Button(1004)->isVisible());
    EXPECT_EQ(Button(1004)->GetState(), mV::Normal);
    // The bar's row now ends at the parent's right edge, 5 pixels above the page's top.
    EXPECT_EQ(Button(11)->x(), 800 - 6 * 48);
    EXPECT_EQ(Button(1004)->geometry().right() + 1, 800);
    EXPECT_EQ(Button(1004)->y(), pageTop - 40 - 5);

    // The same operation toggles back, and the bar returns to its place above the page.
    page->ProcessOperation(mVPage::OperCollapse);
    EXPECT_TRUE(page->isVisible());
    for (int id : {11, 12, 1001, 1003, 1002, 1004})
        EXPECT_TRUE(Button(id)->isVisible()) << id;
    EXPECT_EQ(Button(1004)->geometry().left() + 48, page->geometry().left() + 200 - 1);
}

TEST_F(mVPageTest, WheelStopsAtThePanel)
{
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A new event starts out accepted, so the flag is cleared to keep the final check from passing
    // on its initial value.
    wheel.ignore();
    QApplication::sendEvent(page, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
}

TEST_F(mVPageTest, PropertyFormIsOwnedByThePage)
{
    // The form is a child of the view, yet it must go when the page does, because m_propForm
    // decides ownership.
    QPointer<mVForm> form = new mVForm(&view);
    page->m_propForm = form.data();
    EXPECT_EQ(page->GetPropForm(), form.data());
    delete page;
    EXPECT_TRUE(form.isNull());
}

TEST(mVToolbarTest, VerticalBarStacksButtons)
{
    RecordingTabView view;
    mVToolbar bar(40, 32, true, &view);
    bar.AddButton(1, "://res/PNG/play.png", true, false);
    bar.AddButton(2, "://res/PNG/stop.png", false, false);
    // A duplicate id is accepted and takes its own slot, while GetBtn finds the first one.
    bar.AddButton(2, "://res/PNG/stop.png", false, false);
    EXPECT_EQ(bar.size(), QSize(40, 3 * 32));
    bar.SetPositionAndGap(mVScreenPoint(10, 20), 4);
    EXPECT_EQ(bar.GetBtn(1)->geometry(), QRect(10, 20, 40, 32));
    // 56 is 20 plus a 32 pixel button plus the gap of 4.
    EXPECT_EQ(bar.GetBtn(2)->geometry(), QRect(10, 56, 40, 32)); // the first with id 2
    bar.SetPosition(mVScreenPoint(0, 0));
    // SetPosition packs the buttons without the earlier gap, so the second one starts at 32.
    EXPECT_EQ(bar.GetBtn(2)->geometry(), QRect(0, 32, 40, 32));
    EXPECT_EQ(bar.GetBtn(3), nullptr);
    bar.EnableButton(3, false); // no such button: nothing

    bar.EnableButton(1, false);
    EXPECT_FALSE(bar.GetBtn(1)->isEnabled());
    EXPECT_EQ(bar.GetBtn(1)->GetState(), mV::Normal);
    // Qt ignores click() on a disabled button, so it is enabled again first.
    bar.EnableButton(1, true);

    // A click checks a checkable button and enters the function of the owning view.
    bar.GetBtn(1)->click();
    EXPECT_EQ(bar.GetBtn(1)->GetState(), mV::Checked);
    bar.GetBtn(2)->click();
    EXPECT_EQ(bar.GetBtn(2)->GetState(), mV::Normal);
    EXPECT_EQ(view.entered, (std::vector<int>{1, 2}));
    // An unknown id still returns true but enters nothing.
    EXPECT_TRUE(bar.Process(99));
    EXPECT_EQ(view.entered.size(), 2u);

    // isVisible() is true only when the ancestors are shown too.
    view.show();
    bar.setVisible(false);
    EXPECT_FALSE(bar.GetBtn(1)->isVisible());
    bar.setVisible(true);
    EXPECT_TRUE(bar.GetBtn(1)->isVisible());

    QPointer<mVImageButton> first = bar.GetBtn(1);
    bar.Clear();
    EXPECT_EQ(bar.GetBtn(1), nullptr);
    // Clear drops the buttons from lookup at once, but their deletion may be deferred. No event
    // loop runs here, so pending deletions are flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST(mVToolbarTest, HorizontalBarWithoutViewDoesNothingOnClick)
{
    QWidget host;
    mVToolbar bar(48, 40, false, &host);
    bar.AddButton(5, "://res/PNG/ok.png", true, false);
    bar.AddButton(6, "://res/PNG/ok.png", true, false);
    EXPECT_EQ(bar.size(), QSize(2 * 48, 40));
    EXPECT_TRUE(bar.Process(5));
    // Process alone does not check the button, even though it is checkable.
    EXPECT_EQ(bar.GetBtn(5)->GetState(), mV::Normal);
}

TEST(mVFormTest, ShowUnifiesTheLookOfChildren)
{
    mVForm form;
    auto* plain = new QLabel("plain", &form);
    auto* styled = new QLabel("styled", &form);
    styled->setStyleSheet("QLabel{color:red;}");
    auto* kept = new QLabel("kept", &form);
    kept->setProperty("KeepStyle", true);
    auto* keptChild = new QLabel("inside", kept);
    auto* box = new QCheckBox("box", &form);
    // Taken before show(), which is when the look is applied.
    const QFont original = kept->font();
    form.show();
    EXPECT_EQ(plain->font().family(), "Microsoft YaHei");
    EXPECT_EQ(plain->font().pointSize(), 12);
    // A label with its own style sheet does not get the common font.
    EXPECT_NE(styled->font().pointSize(), 12);
    EXPECT_EQ(kept->font(), original);
    EXPECT_EQ(keptChild->font().pointSize(), 12); // only the flagged widget itself is kept
    EXPECT_EQ(box->styleSheet(), "QCheckBox::indicator{width: 28px; height: 28px;}");
    EXPECT_EQ(box->font().pointSize(), 12);

    form.UpdateLocation();
    EXPECT_EQ(form.pos(), QPoint(50, 50));
}
} // namespace
