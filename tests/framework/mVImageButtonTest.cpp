/*
 * Checks an image button whose looks are frames cut from one picture strip, and the popup that
 * opens beneath it on hover. Each strip is painted so that a frame's grey encodes its index, which
 * lets a test read back from the icon which frame is on show. Enter and leave events are sent
 * straight to the widgets, so hover logic runs without a real mouse. The popup tests share a
 * fixture that shows a window, enables the popup and looks it up; they move the cursor as well,
 * because sent events leave it where it was.
 */
#include "framework/mVImageButton.h"

#include "framework/mVArchWirePopup.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// A strip whose frame i is filled with a grey of 10 + 50 i, so frames are told apart by colour.
QString WriteStrip(const QTemporaryDir& folder, int width, int height)
{
    QImage strip(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
        {
            // Columns left over by the integer division get index 4: at width 130 a frame is 32
            // wide, so columns 128 and 129 turn grey 210, a shade no state uses. The width must be
            // at least 4, or this divides by zero.
            const int frame = std::min(x / (width / 4), 4);
            strip.setPixel(x, y, qRgb(10 + 50 * frame, 10 + 50 * frame, 10 + 50 * frame));
        }
    // The size is part of the name, so two strips of different sizes can share a folder without
    // overwriting each other.
    const QString path = folder.path() + QString("/strip%1x%2.png").arg(width).arg(height);
    strip.save(path);
    return path;
}

// The grey of the frame the button shows.
int ShownGrey(const mVImageButton& button)
{
    // Each frame is one flat colour, so the centre pixel identifies it even if the icon was
    // scaled. The icon must not be empty, since a null image has no pixel to read.
    const QImage shown = button.icon().pixmap(button.iconSize()).toImage();
    return qRed(shown.pixel(shown.width() / 2, shown.height() / 2));
}

// Relies on the numeric value of a state being the index of its frame in the strip.
int FrameGrey(int state)
{
    return 10 + 50 * state;
}

void Enter(QWidget* widget)
{
    // sendEvent delivers before it returns and takes no ownership, so the event can live on the
    // stack.
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(widget, &event);
}

void Leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

TEST(mVImageButtonTest, FramesAreCutFromTheStrip)
{
    QTemporaryDir folder;
    mVImageButton button(7, WriteStrip(folder, 160, 40), false, "Grid");
    EXPECT_EQ(button.size(), QSize(40, 40));
    EXPECT_EQ(button.iconSize(), QSize(40, 40));
    EXPECT_EQ(button.GetId(), 7);
    EXPECT_EQ(button.GetTitle(), "Grid");
    EXPECT_FALSE(button.IsDebugMode());
    EXPECT_EQ(button.GetState(), mV::Normal);
    EXPECT_EQ(ShownGrey(button), FrameGrey(mV::Normal));
    for (mV::ButtonState state : {mV::Disabled, mV::Normal, mV::Hover, mV::Checked})
    {
        button.SetState(state);
        EXPECT_EQ(button.GetState(), state);
        EXPECT_EQ(ShownGrey(button), FrameGrey(state));
    }
    button.SetState(mV::Disabled);
    EXPECT_TRUE(button.isEnabled()); // the look only
}

TEST(mVImageButtonTest, NarrowStripsUseIntegerDivision)
{
    QTemporaryDir folder;
    // 130 / 4 gives 32. The last frame starts at 96 and its centre, column 112, has grey 160; a
    // cut that drifted into the spare columns would meet 210.
    mVImageButton button(1, WriteStrip(folder, 130, 32), false, nullptr, true);
    EXPECT_EQ(button.size(), QSize(32, 32));
    EXPECT_TRUE(button.IsDebugMode());
    button.SetState(mV::Checked);
    EXPECT_EQ(ShownGrey(button), FrameGrey(mV::Checked));
}

TEST(mVImageButtonTest, MissingStripGivesAnEmptyButton)
{
    mVImageButton button(1, ":/no/such/strip.png", true);
    EXPECT_EQ(button.size(), QSize(0, 0));
    // State changes must work even with no frames to show.
    button.SwitchState();
    EXPECT_EQ(button.GetState(), mV::Checked);
}

TEST(mVImageButtonTest, SwitchStateOnlyForCheckableButtons)
{
    QTemporaryDir folder;
    const QString strip = WriteStrip(folder, 128, 32);
    mVImageButton plain(1, strip, false);
    plain.SwitchState();
    EXPECT_EQ(plain.GetState(), mV::Normal);

    mVImageButton checkable(2, strip, true);
    checkable.SwitchState();
    EXPECT_EQ(checkable.GetState(), mV::Checked);
    EXPECT_EQ(ShownGrey(checkable), FrameGrey(mV::Checked));
    checkable.SwitchState();
    EXPECT_EQ(checkable.GetState(), mV::Normal);
    // Switching from the hover look checks the button, just as switching from normal does.
    checkable.SetState(mV::Hover);
    checkable.SwitchState();
    EXPECT_EQ(checkable.GetState(), mV::Checked);
}

TEST(mVImageButtonTest, SwitchIconKeepsTheSize)
{
    QTemporaryDir folder;
    mVImageButton button(1, WriteStrip(folder, 128, 32), true);
    button.SwitchState();
    // The new strip has 40 px frames, yet the button stays at 32 and drops its checked state.
    button.SwitchIcon(WriteStrip(folder, 160, 40));
    EXPECT_EQ(button.size(), QSize(32, 32));
    EXPECT_EQ(button.GetState(), mV::Normal);
    EXPECT_EQ(ShownGrey(button), FrameGrey(mV::Normal));
}

TEST(mVImageButtonTest, HoverLookFollowsEnterAndLeave)
{
    QTemporaryDir folder;
    mVImageButton button(1, WriteStrip(folder, 128, 32), true);
    button.show();
    Enter(&button);
    EXPECT_EQ(button.GetState(), mV::Hover);
    EXPECT_EQ(ShownGrey(button), FrameGrey(mV::Hover));
    Leave(&button);
    EXPECT_EQ(button.GetState(), mV::Normal);

    button.SwitchState();
    // Checked outranks hover: neither entering nor leaving may change it.
    Enter(&button);
    EXPECT_EQ(button.GetState(), mV::Checked);
    EXPECT_EQ(ShownGrey(button), FrameGrey(mV::Checked));
    Leave(&button);
    EXPECT_EQ(button.GetState(), mV::Checked);
}

TEST(mVImageButtonTest, ArchWireStateWithoutPopupIsFalse)
{
    QTemporaryDir folder;
    mVImageButton button(1, WriteStrip(folder, 128, 32), false);
    EXPECT_FALSE(button.GetArchWireState());
    // With no popup enabled there is nothing to hold the state, so setting it has no effect.
    button.SetArchWireState(true);
    EXPECT_FALSE(button.GetArchWireState());
}

class mVImageButtonPopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        button = new mVImageButton(1, WriteStrip(folder, 128, 32), false, &window);
        button->move(100, 20);
        window.show();
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use popup
        // without checking it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        button->EnableArchWirePopup(true);
        popup = window.findChild<mVArchWirePopup*>();
        // The popup may be a top-level widget outside the window's object tree, so those are
        // searched too.
        if (!popup)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<mVArchWirePopup*>(w))
                    popup = p;
        ASSERT_NE(popup, nullptr);
    }

    void ShowPopup()
    {
        QCursor::setPos(button->mapToGlobal(QPoint(5, 5)));
        Enter(button);
        // Runs the event loop briefly, so that a show which is not immediate can still happen.
        QTest::qWait(20);
    }

    QTemporaryDir folder;
    QWidget window;
    mVImageButton* button = nullptr;
    mVArchWirePopup* popup = nullptr;
};

TEST_F(mVImageButtonPopupTest, OpensCentredUnderTheButton)
{
    ShowPopup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(button->GetState(), mV::Hover);
    // QRect's bottom is top + height - 1, so for this 32 px button the popup starts at 31 + 12 =
    // 43 px below the button's top.
    const QPoint bottomLeft = button->mapToGlobal(button->rect().bottomLeft());
    EXPECT_EQ(popup->pos(),
              QPoint(bottomLeft.x() + (button->width() - popup->width()) / 2, bottomLeft.y() + 12));
    EXPECT_EQ(popup->findChild<QCheckBox*>()->text(), QString::fromUtf8("弓丝"));
}

TEST_F(mVImageButtonPopupTest, MovingIntoThePopupKeepsItOpen)
{
    ShowPopup();
    QCursor::setPos(popup->mapToGlobal(QPoint(2, 2)));
    Leave(button);
    Enter(popup);
    // The timer is found as a child of the button, so the test depends on that ownership.
    QTimer* hideTimer = button->findChild<QTimer*>();
    ASSERT_NE(hideTimer, nullptr);
    EXPECT_FALSE(hideTimer->isActive());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->isMouseInsidePopup());

    // Leaving the popup hides it 400 ms later unless the mouse comes back.
    QCursor::setPos(QPoint(0, 0));
    Leave(popup);
    EXPECT_TRUE(hideTimer->isActive());
    EXPECT_EQ(hideTimer->interval(), 400);
    EXPECT_TRUE(hideTimer->isSingleShot());
    Enter(popup);
    EXPECT_FALSE(hideTimer->isActive());
    EXPECT_TRUE(popup->isVisible());
    Leave(popup);
    // Polls while running events, so it ends soon after the timer fires; 5000 ms is just the
    // ceiling for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 5000);
    EXPECT_EQ(button->GetState(), mV::Normal);
}

TEST_F(mVImageButtonPopupTest, TogglingHidesAndSignals)
{
    QSignalSpy spy(button, &mVImageButton::sigWireSelected);
    ShowPopup();
    ASSERT_TRUE(popup->isVisible());
    popup->findChild<QCheckBox*>()->click();
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(button->GetArchWireState());

    button->SetArchWireState(false);
    // Setting the state from code signals just like a click on the box.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    button->SetArchWireState(false); // no change, no signal
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(mVImageButtonPopupTest, DisabledPopupDoesNotShow)
{
    // Disabling must leave the popup object alive, as the fixture's pointer to it is used below.
    button->EnableArchWirePopup(false);
    ShowPopup();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(button->GetState(), mV::Hover);
}
} // namespace
