#include "framework/src/mVWaitGate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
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

bool Contains(const Windows& windows, const QObject* object)
{
    return std::any_of(windows.begin(), windows.end(),
                       [object](const QPointer<QWidget>& window) { return window == object; });
}

void Remove(Windows& windows, const QObject* object)
{
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [object](const QPointer<QWidget>& window)
                                 { return !window || window == object; }),
                  windows.end());
}

// The windows shown while a gate was up: a wait's own (a refusal, a question). Each takes input
// in the later waits too, until the program hides it.
class ShownInWait : public QObject
{
public:
    void Add(QWidget* window)
    {
        if (Contains(m_windows, window))
            return;
        Remove(m_windows, nullptr);
        m_windows.emplace_back(window);
        window->installEventFilter(this);
    }
    bool Has(const QWidget* window) const { return Contains(m_windows, window); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Minimising hides a window too, spontaneously: it is still the same one when restored.
        if (event->type() == QEvent::Hide && !event->spontaneous())
        {
            Remove(m_windows, watched);
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    Windows m_windows;
};

struct Gates
{
    std::vector<Windows> held; // per gate up, the windows that were shown when it went up
    std::unique_ptr<QObject> filter;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> onLastEnded;
    ShownInWait shownInWait;
    Windows pausedTimers; // widgets whose own timers pause while their window is held
};

Gates& State()
{
    static Gates gates;
    return gates;
}

bool IsHeld(const QWidget* window)
{
    const std::vector<Windows>& held = State().held;
    return std::any_of(held.begin(), held.end(),
                       [window](const Windows& windows) { return Contains(windows, window); });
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

bool PausesTimers(QObject* receiver)
{
    if (!receiver->isWidgetType() || !Contains(State().pausedTimers, receiver))
        return false;
    return IsHeld(static_cast<QWidget*>(receiver)->window());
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
        if (type == QEvent::Show)
        {
            // Shown by the program while it waits, not restored by the user.
            if (!event->spontaneous() && receiver->isWidgetType() &&
                static_cast<QWidget*>(receiver)->isWindow())
                State().shownInWait.Add(static_cast<QWidget*>(receiver));
            return false;
        }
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
        if (type == QEvent::Timer)
            return PausesTimers(receiver);
        return IsUserInput(type) && HeldWindowOf(receiver);
    }
};

// What the user was doing in the windows a wait holds ends as it begins, or it would go on
// after the wait over whatever the wait returned to: an open menu would take its click, a drag
// would follow the bare mouse once the button's release had been held back, a hover tint
// would stay.
void ClosePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget())
    {
        popup->close();
        // One that will not close stays open rather than holding the wait here.
        if (QApplication::activePopupWidget() == popup)
            return;
    }
}

// Far off every widget of every window.
constexpr qreal kOffEveryWidget = -1.0e6;

// Lets go the buttons held down, as when the pointer leaves the window before they are let go:
// through a held window, which hands the release to the widget that took the press.
void LetGoButtons(const Windows& held)
{
    int down = static_cast<int>(QGuiApplication::mouseButtons());
    const auto shown = std::find_if(held.begin(), held.end(),
                                    [](const QPointer<QWidget>& window)
                                    { return window && window->windowHandle(); });
    if (down == 0 || shown == held.end())
        return;
    QWindow* window = (*shown)->windowHandle();
    const QPointF off(kOffEveryWidget, kOffEveryWidget);
    const QPointF global = window->mapToGlobal(off.toPoint());
    while (down != 0)
    {
        const int button = down & -down;
        down &= ~button;
        QMouseEvent release(QEvent::MouseButtonRelease, off, off, global,
                            static_cast<Qt::MouseButton>(button), Qt::MouseButtons(down),
                            QGuiApplication::keyboardModifiers());
        QCoreApplication::sendEvent(window, &release);
    }
}

// Clears hover states as a modal window coming over them does: the window under the pointer
// is told the pointer has left. The next move after the wait enters again.
void LeaveHover(const Windows& held)
{
    for (const QPointer<QWidget>& window : held)
    {
        if (!window || !window->underMouse() || !window->windowHandle())
            continue;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window->windowHandle(), &leave);
    }
}
} // namespace

mVWaitGate::mVWaitGate() : m_up(OnGuiThread())
{
    if (!m_up)
        return;
    Gates& gates = State();
    Windows windows;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    {
        // A gate inside another holds no window the outer one did not: what was under way in
        // them ended when the outer one went up.
        const bool first = gates.held.empty();
        if (first)
            ClosePopups();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !gates.shownInWait.Has(window))
                windows.emplace_back(window);
        if (first)
        {
            LetGoButtons(windows);
            LeaveHover(windows);
        }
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

void mVWaitGate::PauseTimersOf(QWidget* widget)
{
    Windows& paused = State().pausedTimers;
    Remove(paused, nullptr);
    if (!Contains(paused, widget))
        paused.emplace_back(widget);
}

void mVWaitGate::LetThrough(QAbstractButton* giveUp)
{
    GiveUpButton() = giveUp;
}
