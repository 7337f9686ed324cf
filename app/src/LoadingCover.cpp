/*
 * Lays a text panel over each given widget for as long as the cover lives. The constructor also
 * installs the cover as event filter, which keeps each panel as large as its widget; the
 * destructor removes both.
 */
#include "app/src/LoadingCover.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace
{
// The ground of the 3D views, so that a covered view reads as empty rather than as a hole.
const char* const kPanelStyle = "QLabel { background: rgb(49, 95, 132); color: white; "
                                "font-family: \"Microsoft YaHei\"; font-size: 15px; }";
} // namespace

LoadingCover::LoadingCover(std::initializer_list<QWidget*> widgets, const QString& text)
{
    for (QWidget* widget : widgets)
    {
        auto* panel = new QLabel(text, widget);
        panel->setObjectName(QStringLiteral("loadingCover"));
        panel->setStyleSheet(QString::fromLatin1(kPanelStyle));
        panel->setAlignment(Qt::AlignCenter);
        panel->setWordWrap(true);
        panel->setGeometry(widget->rect());
        panel->raise();
        panel->show();
        widget->installEventFilter(this);
        m_panels.emplace_back(panel);
    }
}

LoadingCover::~LoadingCover()
{
    for (const QPointer<QLabel>& panel : m_panels)
    {
        if (!panel)
            continue;
        // The panel is a child of its widget, so a panel still alive means there is a widget to
        // take the filter from.
        panel->parentWidget()->removeEventFilter(this);
        delete panel.data();
    }
}

bool LoadingCover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        for (const QPointer<QLabel>& panel : m_panels)
            if (panel && panel->parent() == watched)
                panel->setGeometry(panel->parentWidget()->rect());
    // The base returns false, so the widget still handles its own resize.
    return QObject::eventFilter(watched, event);
}
