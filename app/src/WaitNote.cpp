#include "app/src/WaitNote.h"

#include "framework/mVCallOff.h"
#include "framework/mVEventWait.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace
{
// Light text on a dark ground, apart from the window's edges; the button light on the same.
const char* const kNoteStyle =
    "QFrame#waitNoteFrame { background: rgba(40, 40, 40, 215); border-radius: 6px; }"
    "QLabel, QPushButton { color: white; font-family: \"Microsoft YaHei\"; font-size: 15px; }"
    "QPushButton { background: rgba(255, 255, 255, 40); border: 1px solid rgba(255, 255, 255, "
    "140); border-radius: 4px; padding: 3px 14px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 90); }"
    "QPushButton:pressed { background: rgba(255, 255, 255, 130); }";
constexpr int kMargin = 16;
} // namespace

WaitNote::WaitNote(QWidget& window) : QObject(&window), m_window(window)
{
    m_note = new QFrame(&window);
    m_note->setObjectName(QStringLiteral("waitNoteFrame"));
    m_note->setStyleSheet(QString::fromLatin1(kNoteStyle));
    m_text = new QLabel(m_note);
    m_text->setObjectName(QStringLiteral("waitNote"));
    m_text->setAlignment(Qt::AlignCenter);
    m_giveUp = new QPushButton(tr("Cancel"), m_note);
    m_giveUp->setObjectName(QStringLiteral("waitGiveUp"));
    // Escape reaches it through the waits; the keyboard's focus stays where the user left it.
    m_giveUp->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(m_note);
    layout->setContentsMargins(18, 8, 10, 8);
    layout->setSpacing(14);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_giveUp, 0, Qt::AlignVCenter);
    m_note->hide();
    connect(m_giveUp, &QPushButton::clicked, this, [] { mVCallOff::GiveUp(); });
    mVEventWait::LetGiveUpThrough(m_giveUp);
    mVCallOff::OnUserWaitsChanged(this, [this] { Update(); });
}

WaitNote::~WaitNote() = default;

void WaitNote::SetClosing()
{
    m_closing = true;
    Update();
}

void WaitNote::Update()
{
    const QString text = m_closing ? tr("Closing the window...") : mVCallOff::LatestWait();
    if (text.isEmpty())
        return m_note->hide();
    m_text->setText(text);
    // A firm wait (a submission sent) offers nothing to give up; Escape then clicks nothing.
    m_giveUp->setVisible(!m_closing && mVCallOff::MayGiveUp());
    m_note->ensurePolished();
    // One line when it fits the window, else as many as it needs; centred at the window's foot.
    const int room = std::max(1, m_window.width() - 2 * kMargin);
    m_text->setWordWrap(false);
    m_note->layout()->invalidate();
    QSize size = m_note->sizeHint();
    if (size.width() > room)
    {
        m_text->setWordWrap(true);
        m_note->layout()->invalidate();
        size = QSize(room, std::max(m_note->heightForWidth(room), size.height()));
    }
    m_note->setGeometry((m_window.width() - size.width()) / 2,
                        m_window.height() - kMargin - size.height(), size.width(), size.height());
    m_note->raise();
    m_note->show();
}

void WaitNote::Refuse(const QString& text, QObject* closesWith)
{
    if (!m_refusal)
    {
        m_refusal =
            new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, &m_window);
        m_refusal->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_refusal->setText(text);
    if (closesWith)
        connect(closesWith, &QObject::destroyed, m_refusal, &QWidget::close, Qt::UniqueConnection);
    m_refusal->open();
}

void WaitNote::CloseRefusal()
{
    if (m_refusal)
        m_refusal->close();
}

bool WaitNote::IsRefusing() const
{
    return m_refusal && m_refusal->isVisible();
}

bool WaitNote::IsRefusal(const QWidget* widget) const
{
    return widget && widget == m_refusal;
}

QAbstractButton* WaitNote::GetGiveUpButton() const
{
    return m_giveUp;
}
