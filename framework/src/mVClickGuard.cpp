#include "framework/mVClickGuard.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <cstdlib>
#include <optional>

namespace
{
// A press of the user's, as the window system stamped it.
struct Press
{
    ulong timestamp;
    QPoint global;
    Qt::MouseButton button;
};

class ClickGuard : public QObject
{
public:
    // The application's guard, watching every event from its first use on.
    static ClickGuard& Instance()
    {
        static QPointer<ClickGuard> guard;
        if (!guard)
        {
            guard = new ClickGuard(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(guard);
        }
        return *guard;
    }

    void Add(QWidget* widget)
    {
        if (!widget || m_guarded.contains(widget))
            return;
        m_guarded.insert(widget, std::nullopt);
        connect(widget, &QObject::destroyed, this,
                [this](QObject* gone) { m_guarded.remove(gone); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        {
            // Only the window system's presses are the user's.
            if (!event->spontaneous())
                return false;
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            const auto found = m_guarded.constFind(watched);
            const bool eaten =
                found != m_guarded.cend() && found->has_value() && SameDoubleClick(**found, *mouse);
            // The window, the widget and its parents see one press each in turn.
            if (event->type() == QEvent::MouseButtonPress)
                m_lastPress = Press{mouse->timestamp(), mouse->globalPos(), mouse->button()};
            return eaten;
        }
        case QEvent::Show:
        case QEvent::Move:
        {
            const auto found = m_guarded.find(watched);
            if (found != m_guarded.end())
                *found = m_lastPress;
            return false;
        }
        default:
            return false;
        }
    }

private:
    using QObject::QObject;

    // Whether the press is a later one of the earlier press's double-click, as Qt tells them.
    static bool SameDoubleClick(const Press& earlier, const QMouseEvent& press)
    {
        const QStyleHints* hints = QGuiApplication::styleHints();
        const int distance = hints->mouseDoubleClickDistance();
        // Unsigned: a stamp before the earlier one is no part of its double-click, and the
        // press that was going on as the widget appeared is not one of its own.
        const ulong since = press.timestamp() - earlier.timestamp;
        return press.button() == earlier.button && since > 0 &&
               since < static_cast<ulong>(hints->mouseDoubleClickInterval()) &&
               std::abs(press.globalPos().x() - earlier.global.x()) <= distance &&
               std::abs(press.globalPos().y() - earlier.global.y()) <= distance;
    }

    std::optional<Press> m_lastPress;
    // Each guarded widget with the last press before it last appeared or moved.
    QHash<QObject*, std::optional<Press>> m_guarded;
};
} // namespace

void mVClickGuard::Guard(QWidget* widget)
{
    ClickGuard::Instance().Add(widget);
}
