#pragma once
// Records every modal window shown while it lives and closes it once it has been up for a
// while: a test that must see none fails naming what came up, instead of waiting under that
// window's own event loop for ever. It looks every 10 ms from whatever event loop runs, a modal
// window's included.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace test_common
{
class ModalWatch
{
public:
    // Each window is left up for upMs, as a user would leave it before answering.
    explicit ModalWatch(int upMs = 0) : m_upMs(upMs)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start(10);
    }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    // Each modal window seen: its class, title and, for a message box, its text.
    const QStringList& Seen() const { return m_seen; }
    // How many were seen, and each kind once.
    QString Told() const
    {
        if (m_seen.isEmpty())
            return QStringLiteral("no modal window came up");
        QStringList kinds = m_seen;
        kinds.removeDuplicates();
        return QStringLiteral("%1 modal windows: %2").arg(m_seen.size()).arg(kinds.join('|'));
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal != m_shown)
        {
            m_shown = modal;
            m_shownFor.start();
            QString seen =
                QStringLiteral("%1 \"%2\"")
                    .arg(QLatin1String(modal->metaObject()->className()), modal->windowTitle());
            if (const auto* box = qobject_cast<QMessageBox*>(modal))
                seen += QStringLiteral(": ") + box->text();
            m_seen << seen;
        }
        if (modal == m_closing || m_shownFor.elapsed() < m_upMs)
            return;
        m_closing = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    const int m_upMs;
    QTimer m_poll;
    QStringList m_seen;
    QPointer<QWidget> m_shown; // the last one seen, up since m_shownFor started
    QElapsedTimer m_shownFor;
    QPointer<QWidget> m_closing; // closed, though its loop may not have ended yet
};
} // namespace test_common
