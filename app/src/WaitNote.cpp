#include "app/src/WaitNote.h"

#include "framework/mVCallOff.h"
#include "framework/mVEventWait.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace
{
// Light text on a dark ground, apart from the window's edges; the button light on the same.
const char* const kNoteStyle =
    "QFrame#waitNoteFrame, QFrame#waitRefusalFrame { background: rgba(40, 40, 40, 215); "
    "border-radius: 6px; }"
    "QLabel, QPushButton { color: white; font-family: \"Microsoft YaHei\"; font-size: 15px; }"
    "QPushButton { background: rgba(255, 255, 255, 40); border: 1px solid rgba(255, 255, 255, "
    "140); border-radius: 4px; padding: 3px 14px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 90); }"
    "QPushButton:pressed { background: rgba(255, 255, 255, 130); }"
    // The refusal in amber above the white wait: another matter than the wait it names.
    "QLabel#waitRefusal { color: #ffd27a; }";
constexpr int kMargin = 16;
// Between the refusal's box and the wait's below it.
constexpr int kBoxGap = 6;

QFrame* NoteBox(const char* name, QWidget& window)
{
    auto* box = new QFrame(&window);
    box->setObjectName(QLatin1String(name));
    box->setStyleSheet(QString::fromLatin1(kNoteStyle));
    box->hide();
    return box;
}

QLabel* NoteLine(const char* name, QWidget* box)
{
    auto* line = new QLabel(box);
    line->setObjectName(QLatin1String(name));
    line->setAlignment(Qt::AlignCenter);
    return line;
}
} // namespace

WaitNote::WaitNote(QWidget& window) : QObject(&window), m_window(window)
{
    m_note = NoteBox("waitNoteFrame", window);
    m_text = NoteLine("waitNote", m_note);
    m_giveUp = new QPushButton(tr("Cancel"), m_note);
    m_giveUp->setObjectName(QStringLiteral("waitGiveUp"));
    // Escape reaches it through the waits; the keyboard's focus stays where the user left it.
    m_giveUp->setFocusPolicy(Qt::NoFocus);
    // The wait's name with 取消 beside it; the refusal in a box of its own above, so that a
    // refusal coming or going never moves 取消 from under the user's pointer.
    auto* layout = new QHBoxLayout(m_note);
    layout->setContentsMargins(18, 8, 10, 8);
    layout->setSpacing(14);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_giveUp, 0, Qt::AlignVCenter);
    m_refusalBox = NoteBox("waitRefusalFrame", window);
    m_refusal = NoteLine("waitRefusal", m_refusalBox);
    auto* refusalLayout = new QHBoxLayout(m_refusalBox);
    refusalLayout->setContentsMargins(18, 8, 18, 8);
    refusalLayout->addWidget(m_refusal);
    connect(m_giveUp, &QPushButton::clicked, this, [] { mVCallOff::GiveUp(); });
    mVEventWait::LetGiveUpThrough(m_giveUp);
    mVCallOff::OnUserWaitsChanged(this, [this] { Update(); });
    // A refusal told during a wait speaks of it: it goes as the wait ends, before whatever the
    // work shows next (a box of its failure, say).
    mVEventWait::OnLastEnded(this,
                             [this]
                             {
                                 if (!m_refusalFor)
                                     CloseRefusal();
                             });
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
    m_text->setText(text);
    // A firm wait (a submission sent) offers nothing to give up; Escape then clicks nothing.
    m_giveUp->setVisible(!m_closing && mVCallOff::MayGiveUp());
    const int noteTop = Place(*m_note, *m_text, !text.isEmpty(), m_window.height() - kMargin);
    const bool refusing = !m_refusal->text().isEmpty();
    Place(*m_refusalBox, *m_refusal, refusing, text.isEmpty() ? noteTop : noteTop - kBoxGap);
}

int WaitNote::Place(QFrame& box, QLabel& line, bool shown, int bottom) const
{
    if (!shown)
    {
        box.hide();
        return bottom;
    }
    box.ensurePolished();
    // The line whole when it fits the window, else wrapped; centred.
    const int room = std::max(1, m_window.width() - 2 * kMargin);
    const auto wrap = [&box, &line](bool wrapped)
    {
        line.setWordWrap(wrapped);
        box.layout()->invalidate();
    };
    wrap(false);
    QSize size = box.sizeHint();
    if (size.width() > room)
    {
        wrap(true);
        size = QSize(room, std::max(box.heightForWidth(room), size.height()));
    }
    const int top = bottom - size.height();
    box.setGeometry((m_window.width() - size.width()) / 2, top, size.width(), size.height());
    box.raise();
    box.show();
    return top;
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
