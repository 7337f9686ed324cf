#include "framework/src/mVWaitGate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{
bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// What a user does to a window, as opposed to what it is told to do (paint, resize, close).
bool IsUserInput(QEvent::Type type)
{
    switch (type)
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::InputMethod:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
        return true;
    default:
        return false;
    }
}

using Windows = std::vector<QPointer<QWidget>>;

struct Gates
{
    std::vector<Windows> held; // per gate up, the windows that were there when it went up
    std::unique_ptr<QObject> filter;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> onLastEnded;
};

Gates& State()
{
    static Gates gates;
    return gates;
}

bool IsHeld(const QWidget* window)
{
    for (const Windows& windows : State().held)
        for (const QPointer<QWidget>& held : windows)
            if (held == window)
                return true;
    return false;
}

// The held window an input event is meant for: a widget's window, or the window whose
// platform window receives it before its widgets do; null for anything else.
QWidget* HeldWindowOf(QObject* receiver)
{
    if (receiver->isWidgetType())
    {
        QWidget* window = static_cast<QWidget*>(receiver)->window();
        return IsHeld(window) ? window : nullptr;
    }
    if (!receiver->isWindowType())
        return nullptr;
    for (const Windows& windows : State().held)
        for (const QPointer<QWidget>& held : windows)
            if (held && held->windowHandle() == receiver)
                return held;
    return nullptr;
}

// A shortcut belongs to the widget it is made on (a QShortcut's parent, a button's mnemonic).
QWidget* OwnerWidget(QObject* receiver)
{
    for (QObject* object = receiver; object; object = object->parent())
        if (object->isWidgetType())
            return static_cast<QWidget*>(object);
    return nullptr;
}

QPointer<QAbstractButton>& GiveUpButton()
{
    static QPointer<QAbstractButton> button;
    return button;
}

bool IsMouse(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// The give-up button's own input goes through (false), and Escape pressed in a held window
// clicks it (true: taken); nothing for any other event, which the gate judges as it does.
std::optional<bool> GiveUpInput(QObject* receiver, QEvent* event)
{
    QAbstractButton* button = GiveUpButton();
    if (!button)
        return std::nullopt;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress)
    {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || !HeldWindowOf(receiver) || !button->isVisible() ||
            !button->isEnabled())
            return std::nullopt;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
    if (receiver == button && (IsMouse(type) || type == QEvent::Enter ||
                               type == QEvent::HoverEnter || type == QEvent::HoverMove))
        return false;
    // A platform window gets the mouse before its widgets: through when the event falls on
    // the button, or ends a press on it.
    QWidget* window = button->window();
    if (!IsMouse(type) || receiver != window->windowHandle())
        return std::nullopt;
    const QWidget* under = window->childAt(static_cast<const QMouseEvent*>(event)->pos());
    if (button->isDown() || under == button || (under && button->isAncestorOf(under)))
        return false;
    return std::nullopt;
}

class InputFilter : public QObject
{
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (const std::optional<bool> giveUp = GiveUpInput(receiver, event))
            return *giveUp;
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride)
        {
            // Taken by the focus widget of a held window, so that no shortcut fires from it.
            if (!HeldWindowOf(receiver))
                return false;
            event->accept();
            return true;
        }
        if (type == QEvent::Shortcut)
        {
            const QWidget* owner = OwnerWidget(receiver);
            return owner && IsHeld(owner->window());
        }
        // Only the widgets' own timers: the event loop's timers (the wait's own, the web
        // bridge's, the network's) go on.
        if (type == QEvent::Timer)
            return receiver->isWidgetType() && IsHeld(static_cast<QWidget*>(receiver)->window());
        return IsUserInput(type) && HeldWindowOf(receiver);
    }
};
} // namespace

mVWaitGate::mVWaitGate() : m_up(OnGuiThread())
{
    if (!m_up)
        return;
    Gates& gates = State();
    Windows windows;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            windows.emplace_back(window);
        if (!gates.filter)
        {
            gates.filter = std::make_unique<InputFilter>();
            QCoreApplication::instance()->installEventFilter(gates.filter.get());
        }
    }
    gates.held.push_back(std::move(windows));
}

mVWaitGate::~mVWaitGate()
{
    if (!m_up)
        return;
    Gates& gates = State();
    gates.held.pop_back();
    if (!gates.held.empty())
        return;
    gates.filter.reset();
    // A call may add or drop calls of its own.
    const auto calls = gates.onLastEnded;
    for (const auto& [context, call] : calls)
        if (context)
            call();
}

bool mVWaitGate::IsWaiting()
{
    return OnGuiThread() && !State().held.empty();
}

void mVWaitGate::OnLastEnded(QObject* context, std::function<void()> call)
{
    auto& calls = State().onLastEnded;
    // Calls of contexts that are gone go first.
    calls.erase(
        std::remove_if(calls.begin(), calls.end(), [](const auto& entry) { return !entry.first; }),
        calls.end());
    calls.emplace_back(context, std::move(call));
}

void mVWaitGate::LetThrough(QAbstractButton* giveUp)
{
    GiveUpButton() = giveUp;
}
