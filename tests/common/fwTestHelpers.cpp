#include "common/fwTestHelpers.h"

#include "kit/mVImage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>
#include <random>

ModalAnswerer::ModalAnswerer(std::vector<Handler> handlers)
    : m_handlers(std::move(handlers)), m_timerOwner(std::make_unique<QObject>())
{
    auto* timer = new QTimer(m_timerOwner.get());
    QObject::connect(timer, &QTimer::timeout, [this] { Poll(); });
    timer->start(10);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    CloseWhenStuck(modal);
    if (modal == m_lastModal)
    {
        m_handlers[static_cast<size_t>(m_answered - 1)](modal);
        return;
    }
    if (m_answered >= static_cast<int>(m_handlers.size()))
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        m_texts << box->text();
    m_lastModal = modal;
    m_handlers[static_cast<size_t>(m_answered++)](modal);
}

void ModalAnswerer::CloseWhenStuck(QWidget* modal)
{
    if (modal != m_waiting)
    {
        m_waiting = modal;
        m_waitingSince.start();
        return;
    }
    if (m_waitingSince.elapsed() < kStuckMs)
        return;
    const auto* box = qobject_cast<QMessageBox*>(modal);
    ADD_FAILURE() << "a dialog waited " << kStuckMs << " ms unanswered: "
                  << (box ? box->text()
                          : QLatin1String(modal->metaObject()->className()) + QLatin1Char(' ') +
                                modal->windowTitle())
                         .toStdString()
                  << " (" << m_answered << " of " << m_handlers.size() << " answers given)";
    m_waiting = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

ModalAnswerer::Handler PressButton(int standardButton)
{
    return [standardButton](QWidget* modal)
    {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->button(static_cast<QMessageBox::StandardButton>(standardButton)))
            box->button(static_cast<QMessageBox::StandardButton>(standardButton))->click();
        else
            modal->close();
    };
}

ModalAnswerer::Handler ChooseFile(const QString& path)
{
    return [path](QWidget* modal)
    {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
        {
            modal->close();
            return;
        }
        if (path.isEmpty())
        {
            dialog->reject();
            return;
        }
        // selectFile leaves the name edit alone while it has the focus, which it may get
        // at any moment under load: type the path into the edit instead.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        else
            dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

std::unique_ptr<mVImage> RecordingTabView::GetViewSnapshot() const
{
    if (snapshotSize.isEmpty())
        return nullptr;
    ++snapshots;
    auto image = std::make_unique<mVImage>(snapshotSize.width(), snapshotSize.height(), 32);
    // A different flat colour per snapshot so that frames differ.
    const unsigned char shade = static_cast<unsigned char>(40 * snapshots);
    const int side = image->Height() / 2;
    const QRect square((image->Width() - side) / 2, (image->Height() - side) / 2, side, side);
    std::minstd_rand random(static_cast<unsigned>(snapshots));
    for (int row = 0; row < image->Height(); ++row)
        for (int column = 0; column < image->Width(); ++column)
        {
            mVPixel p{shade, 128, static_cast<unsigned char>(255 - shade), 255};
            if (picture == Picture::Square && square.contains(column, row))
                p = mVPixel{255, 255, 255, 255};
            else if (picture == Picture::Noise)
                p.r = p.g = static_cast<unsigned char>(random());
            image->SetPixel(row, column, p);
        }
    return image;
}

QString ToolTipOver(QTableView& table, const QModelIndex& index)
{
    // A tooltip shown earlier lingers a moment after it was hidden.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
        return QStringLiteral("(an earlier tooltip stayed)");
    const QPoint at = table.visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
    QApplication::sendEvent(table.viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
