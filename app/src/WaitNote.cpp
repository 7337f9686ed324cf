#include "app/src/WaitNote.h"

#include "framework/mVCallOff.h"
#include "framework/mVEventWait.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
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
    "QPushButton:pressed { background: rgba(255, 255, 255, 130); }"
    // The refusal in amber under the white wait: another matter than the wait it names.
    "QLabel#waitRefusal { color: #ffd27a; }";
constexpr int kMargin = 16;

QLabel* NoteLine(const char* name, QWidget* note)
{
    auto* line = new QLabel(note);
    line->setObjectName(QLatin1String(name));
    line->setAlignment(Qt::AlignCenter);
    return line;
}
} // namespace

WaitNote::WaitNote(QWidget& window) : QObject(&window), m_window(window)
{
    m_note = new QFrame(&window);
    m_note->setObjectName(QStringLiteral("waitNoteFrame"));
    m_note->setStyleSheet(QString::fromLatin1(kNoteStyle));
    m_text = NoteLine("waitNote", m_note);
    m_refusal = NoteLine("waitRefusal", m_note);
    m_refusal->hide();
    m_giveUp = new QPushButton(tr("Cancel"), m_note);
    m_giveUp->setObjectName(QStringLiteral("waitGiveUp"));
    // Escape reaches it through the waits; the keyboard's focus stays where the user left it.
    m_giveUp->setFocusPolicy(Qt::NoFocus);
    // The refusal under the wait's name, 取消 beside both. One layout: the note's size is asked
    // of it afresh after each change.
    auto* layout = new QGridLayout(m_note);
    layout->setContentsMargins(18, 8, 10, 8);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(4);
    layout->addWidget(m_text, 0, 0);
    layout->addWidget(m_refusal, 1, 0);
    layout->addWidget(m_giveUp, 0, 1, 2, 1, Qt::AlignVCenter);
    layout->setColumnStretch(0, 1);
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
    const bool refusing = !m_refusal->text().isEmpty();
    if (text.isEmpty() && !refusing)
        return m_note->hide();
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    m_refusal->setVisible(refusing);
    // A firm wait (a submission sent) offers nothing to give up; Escape then clicks nothing.
    m_giveUp->setVisible(!m_closing && mVCallOff::MayGiveUp());
    m_note->ensurePolished();
    // Each line whole when it fits the window, else wrapped; centred at the window's foot.
    const int room = std::max(1, m_window.width() - 2 * kMargin);
    const auto wrap = [this](bool wrapped)
    {
        m_text->setWordWrap(wrapped);
        m_refusal->setWordWrap(wrapped);
        m_note->layout()->invalidate();
    };
    wrap(false);
    QSize size = m_note->sizeHint();
    if (size.width() > room)
    {
        wrap(true);
        size = QSize(room, std::max(m_note->heightForWidth(room), size.height()));
    }
    m_note->setGeometry((m_window.width() - size.width()) / 2,
                        m_window.height() - kMargin - size.height(), size.width(), size.height());
    m_note->raise();
    m_note->show();
}

void WaitNote::Refuse(const QString& text, QWidget* closesWith)
{
    if (m_refusalFor)
        m_refusalFor->removeEventFilter(this);
    m_refusalFor = closesWith;
    if (closesWith)
        closesWith->installEventFilter(this);
    m_refusal->setText(text);
    Update();
}

void WaitNote::CloseRefusal()
{
    if (m_refusalFor)
        m_refusalFor->removeEventFilter(this);
    m_refusalFor = nullptr;
    m_refusal->clear();
    Update();
}

bool WaitNote::eventFilter(QObject* watched, QEvent* event)
{
    // A dialog hidden is answered; one deleted is hidden first.
    if (watched == m_refusalFor && event->type() == QEvent::Hide)
        CloseRefusal();
    return false;
}

QAbstractButton* WaitNote::GetGiveUpButton() const
{
    return m_giveUp;
}
