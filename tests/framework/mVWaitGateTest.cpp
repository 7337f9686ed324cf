// The gate held around every wait that runs the event loop: the windows there when it went up
// take no input (clicks, keys, shortcuts) and their widgets no timer events, but paint and
// close; a window opened meanwhile takes input; gates nest, and the end of the last is told. The
// button that gives the wait up is let through, and Escape in a held window clicks it.
#include "framework/src/mVWaitGate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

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

// A shown window with a button, a line edit that has the focus and a Ctrl+S shortcut.
struct Window
{
    Window()
    {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(button);
        layout->addWidget(edit);
        layout->addWidget(ticking);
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

TEST(WaitGate, HeldWindowsTakeNoInputAndTheirWidgetsNoTimerButTheyClose)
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
        QTest::qWait(100);
        EXPECT_EQ(window.clicks, 0);
        EXPECT_EQ(window.edit->text(), QString());
        EXPECT_EQ(window.shortcuts, 0);
        EXPECT_EQ(window.ticking->ticks, ticksBefore);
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

TEST(WaitGate, AWindowOpenedDuringTheWaitTakesInput)
{
    Window held;
    const mVWaitGate gate;
    Window opened;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened.widget));
    Act(opened);
    Act(held);
    EXPECT_EQ(opened.clicks, 1);
    EXPECT_EQ(opened.edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(held.clicks, 0);
    {
        // A wait inside holds the window opened meanwhile too.
        const mVWaitGate inner;
        Act(opened);
        EXPECT_EQ(opened.clicks, 1);
    }
    Act(opened);
    EXPECT_EQ(opened.clicks, 2);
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
