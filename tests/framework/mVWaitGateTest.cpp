// The gate held around every wait that runs the event loop: the windows there when it went up
// take no input (clicks, keys, shortcuts), but paint and close, and only the timers that ask to
// pause do; what was under way in them (a popup, a press, a hover) ends as it goes up; a window
// opened meanwhile takes input, in the later waits too; gates nest, and the end of the last is
// told. The button that gives the wait up is let through, and Escape in a held window clicks it.
#include "framework/src/mVWaitGate.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <qpa/qwindowsysteminterface.h>
#include <thread>
#include <vector>

namespace
{
// Counts its own timer's events.
class Ticking : public QWidget
{
public:
    Ticking() { startTimer(5); }
    int ticks = 0;

protected:
    void timerEvent(QTimerEvent*) override { ++ticks; }
};

// Counts its presses and keeps where its releases came.
class Pressable : public QWidget
{
public:
    Pressable() { setMinimumSize(60, 30); }
    int presses = 0;
    std::vector<QPoint> releases;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent* event) override { releases.push_back(event->pos()); }
};

// A shown window with a button, a line edit that has the focus, a Ctrl+S shortcut, a widget
// whose timers pause in a wait (the playback) and one whose timers do not (the web view's).
struct Window
{
    Window()
    {
        mVWaitGate::PauseTimersOf(ticking);
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(button);
        layout->addWidget(edit);
        layout->addWidget(ticking);
        layout->addWidget(drawing);
        layout->addWidget(pressable);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        widget.show();
        widget.activateWindow();
        edit->setFocus();
    }

    QWidget widget;
    QPushButton* button = new QPushButton(QStringLiteral("go"), &widget);
    QLineEdit* edit = new QLineEdit(&widget);
    Ticking* ticking = new Ticking;
    Ticking* drawing = new Ticking;
    Pressable* pressable = new Pressable;
    QShortcut* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), &widget, nullptr,
                                        nullptr, Qt::ApplicationShortcut);
    int clicks = 0;
    int shortcuts = 0;
};

void Act(Window& window)
{
    QTest::mouseClick(window.button, Qt::LeftButton);
    QTest::keyClicks(window.edit, QStringLiteral("ab"));
    QTest::keyClick(window.edit, Qt::Key_S, Qt::ControlModifier);
}

// The centre of a widget in its window, where a user's press comes through the window.
QPoint InWindow(const QWidget& widget)
{
    return widget.mapTo(widget.window(), widget.rect().center());
}

TEST(WaitGate, HeldWindowsTakeNoInputAndOnlyTheTimersThatAskPauseButTheyClose)
{
    Window window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    int loopTimers = 0;
    QTimer loopTimer;
    QObject::connect(&loopTimer, &QTimer::timeout, [&loopTimers] { ++loopTimers; });
    loopTimer.start(5);
    {
        const mVWaitGate gate;
        EXPECT_TRUE(mVWaitGate::IsWaiting());
        Act(window);
        const int ticksBefore = window.ticking->ticks;
        const int drawnBefore = window.drawing->ticks;
        QTest::qWait(100);
        EXPECT_EQ(window.clicks, 0);
        EXPECT_EQ(window.edit->text(), QString());
        EXPECT_EQ(window.shortcuts, 0);
        EXPECT_EQ(window.ticking->ticks, ticksBefore);
        EXPECT_GT(window.drawing->ticks, drawnBefore);
        EXPECT_GT(loopTimers, 0);
    }
    EXPECT_FALSE(mVWaitGate::IsWaiting());
    Act(window);
    const int ticksAfter = window.ticking->ticks;
    QTest::qWait(100);
    EXPECT_EQ(window.clicks, 1);
    EXPECT_EQ(window.edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(window.shortcuts, 1);
    EXPECT_GT(window.ticking->ticks, ticksAfter);

    const mVWaitGate gate;
    EXPECT_TRUE(window.widget.close());
    EXPECT_FALSE(window.widget.isVisible());
}

// A window a wait opens (a refusal, a question) takes input in that wait and in the waits after
// it, one inside it or the next, until it is hidden; shown again outside a wait, it is held as
// any other.
TEST(WaitGate, AWindowOpenedDuringAWaitTakesInputInTheWaitsThatFollow)
{
    Window held;
    auto outer = std::make_unique<mVWaitGate>();
    Window opened;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened.widget));
    Act(opened);
    Act(held);
    EXPECT_EQ(opened.clicks, 1);
    EXPECT_EQ(opened.edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(held.clicks, 0);
    // A press on it goes on through a wait inside: nothing it was doing is ended.
    QWindow* window = opened.widget.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, InWindow(*opened.button));
    {
        const mVWaitGate inner;
        EXPECT_TRUE(opened.button->isDown());
        QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(*opened.button));
        EXPECT_EQ(opened.clicks, 2);
        Act(held);
        EXPECT_EQ(held.clicks, 0);
    }
    outer.reset();
    {
        const mVWaitGate next;
        Act(opened);
        EXPECT_EQ(opened.clicks, 3);
        Act(held);
        EXPECT_EQ(held.clicks, 0);
    }
    opened.widget.hide();
    opened.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened.widget));
    const mVWaitGate again;
    Act(opened);
    EXPECT_EQ(opened.clicks, 3);
}

// The buttons held down when a wait begins are let go off every widget: the widget that took
// the press has its release (a drag ends where it stood) and a pressed button is not clicked,
// nor is it by the user's release held back during the wait.
TEST(WaitGate, ButtonsHeldDownAreLetGoOffEveryWidget)
{
    Window window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    QWindow* handle = window.widget.windowHandle();
    struct Press
    {
        const char* name;
        QWidget* widget;
    };
    for (const Press& press : {Press{"drag", window.pressable}, Press{"button", window.button}})
    {
        SCOPED_TRACE(press.name);
        QTest::mousePress(handle, Qt::LeftButton, {}, InWindow(*press.widget));
        {
            const mVWaitGate gate;
            QTest::mouseRelease(handle, Qt::LeftButton, {}, InWindow(*press.widget));
        }
        EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    }
    EXPECT_EQ(window.pressable->presses, 1);
    ASSERT_EQ(window.pressable->releases.size(), 1U);
    EXPECT_FALSE(window.pressable->rect().contains(window.pressable->releases.front()));
    EXPECT_FALSE(window.button->isDown());
    EXPECT_EQ(window.clicks, 0);
}

// Menus and popups open when a wait begins close, one whose own loop runs below the wait too:
// it returns with no choice.
TEST(WaitGate, PopupsOpenWhenAWaitBeginsClose)
{
    Window window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    QMenu menu(&window.widget);
    menu.addAction(QStringLiteral("item"));
    bool closedByTheWait = false;
    QTimer::singleShot(0, &menu,
                       [&]
                       {
                           {
                               const mVWaitGate gate;
                               closedByTheWait = !menu.isVisible();
                           }
                           // Not left open for ever when the wait did not close it.
                           menu.close();
                       });
    EXPECT_EQ(menu.exec(window.widget.mapToGlobal(QPoint(10, 10))), nullptr);
    EXPECT_TRUE(closedByTheWait);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Hover states clear as a wait begins, and no new one starts during it.
TEST(WaitGate, HoverStatesClear)
{
    Window window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    QWindow* handle = window.widget.windowHandle();
    const QPoint at = InWindow(*window.button);
    QWindowSystemInterface::handleEnterEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, at, handle->mapToGlobal(at));
    ASSERT_TRUE(window.button->underMouse());
    const mVWaitGate gate;
    EXPECT_FALSE(window.button->underMouse());
    EXPECT_FALSE(window.widget.underMouse());
    QTest::mouseMove(handle, InWindow(*window.edit));
    QWindowSystemInterface::handleEnterEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, at, handle->mapToGlobal(at));
    EXPECT_FALSE(window.button->underMouse());
}

TEST(WaitGate, TheEndOfTheLastGateIsToldWhileItsContextLives)
{
    int told = 0;
    auto context = std::make_unique<QObject>();
    mVWaitGate::OnLastEnded(context.get(), [&told] { ++told; });
    {
        const mVWaitGate outer;
        {
            const mVWaitGate inner;
        }
        EXPECT_EQ(told, 0);
    }
    EXPECT_EQ(told, 1);
    context.reset();
    {
        const mVWaitGate again;
    }
    EXPECT_EQ(told, 1);
}

TEST(WaitGate, TheGiveUpButtonTakesItsClicksAndEscapeButNothingElse)
{
    Window window;
    auto* giveUp = new QPushButton(QStringLiteral("cancel"), &window.widget);
    window.widget.layout()->addWidget(giveUp);
    int givenUp = 0;
    QObject::connect(giveUp, &QPushButton::clicked, [&givenUp] { ++givenUp; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
    QWindow* handle = window.widget.windowHandle();
    const QPoint onButton = giveUp->mapTo(&window.widget, giveUp->rect().center());
    const QPoint offButton = window.button->mapTo(&window.widget, window.button->rect().center());
    mVWaitGate::LetThrough(giveUp);
    {
        const mVWaitGate gate;
        Act(window);
        QTest::keyClick(window.edit, Qt::Key_Escape);
        EXPECT_EQ(givenUp, 1);
        // As the window system delivers it, through the platform window.
        QTest::mouseClick(handle, Qt::LeftButton, {}, onButton);
        QTest::keyClick(handle, Qt::Key_Escape);
        EXPECT_EQ(givenUp, 3);
        // A press on it released elsewhere leaves it up, unclicked; a click elsewhere is held.
        QTest::mousePress(handle, Qt::LeftButton, {}, onButton);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, offButton);
        QTest::mouseClick(handle, Qt::LeftButton, {}, offButton);
        EXPECT_FALSE(giveUp->isDown());
        EXPECT_EQ(givenUp, 3);
        // Hidden, it is not clicked.
        giveUp->hide();
        QTest::keyClick(window.edit, Qt::Key_Escape);
        EXPECT_EQ(givenUp, 3);
        EXPECT_EQ(window.clicks, 0);
        EXPECT_EQ(window.edit->text(), QString());
    }
    mVWaitGate::LetThrough(nullptr);
}

TEST(WaitGate, AGateOffTheGuiThreadHoldsNothing)
{
    Window window;
    std::thread(
        []
        {
            const mVWaitGate gate;
            EXPECT_FALSE(mVWaitGate::IsWaiting());
        })
        .join();
    EXPECT_FALSE(mVWaitGate::IsWaiting());
    QTest::mouseClick(window.button, Qt::LeftButton);
    EXPECT_EQ(window.clicks, 1);
}
} // namespace
