/*
 * A push button drawn from a four-frame icon strip, with an optional popup below it that opens on
 * hover. Its look follows m_state: hovering changes it unless it is Checked, and EndHover brings
 * it back to Normal. Leaving the button or the popup leads to hidePopupDelay, which resets the
 * look at once when no popup is visible and otherwise starts a timer that hides the popup first.
 * EnableArchWirePopup must come before the wire state can be set.
 */
#include "framework/mVImageButton.h"

#include "framework/mVArchWirePopup.h"

#include <QCursor>
#include <QIcon>
#include <QImage>

namespace
{
const int kPopupHideDelayMs = 400;
const int kPopupGap = 12;
} // namespace

mVImageButton::mVImageButton(int id, const QString& iconStrip, bool checkable, QWidget* parent,
                             bool debugOnly)
    : QPushButton(parent), m_id(id), m_debugOnly(debugOnly), m_hideTimer(this)
{
    setCheckable(checkable);
    LoadFrames(iconStrip);
    const QSize frameSize = m_frames[mV::Normal].size();
    resize(frameSize);
    setIconSize(frameSize);
    setStyleSheet(QStringLiteral("QPushButton{background: transparent;border:none;}"));
    SetState(mV::Normal);

    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kPopupHideDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this,
            [this]
            {
                if (m_popup)
                    m_popup->hide();
                EndHover();
            });
}

mVImageButton::mVImageButton(int id, const QString& iconStrip, bool checkable, const QString& title,
                             QWidget* parent, bool debugOnly)
    : mVImageButton(id, iconStrip, checkable, parent, debugOnly)
{
    m_title = title;
}

mVImageButton::~mVImageButton()
{
    if (m_popup)
        m_popup->hide();
}

void mVImageButton::LoadFrames(const QString& iconStrip)
{
    const QPixmap strip(iconStrip);
    // The frames lie side by side and are indexed by mV::ButtonState: a strip 200 pixels wide
    // gives frames of 50, and frame 2 starts at x = 100.
    const int w = strip.width() / 4;
    for (int i = 0; i < 4; ++i)
        m_frames[i] = strip.isNull() ? QPixmap() : strip.copy(i * w, 0, w, strip.height());
}

void mVImageButton::SetState(mV::ButtonState state)
{
    setIcon(QIcon(m_frames[state]));
    m_state = state;
}

void mVImageButton::SwitchState()
{
    if (!isCheckable())
        return;
    // Hover goes to Checked just as Normal does; Qt's own checked flag is neither read nor set.
    SetState(m_state == mV::Checked ? mV::Normal : mV::Checked);
}

// Drops a Checked look; the button keeps the size taken from its first strip.
void mVImageButton::SwitchIcon(const QString& iconStrip)
{
    LoadFrames(iconStrip);
    SetState(mV::Normal);
}

void mVImageButton::EnableArchWirePopup(bool enable)
{
    // Disabling keeps the popup and its selection, so GetArchWireState still answers from it.
    m_popupEnabled = enable;
    if (enable && !m_popup)
        initPopup();
}

bool mVImageButton::GetArchWireState() const
{
    return m_popup && m_popup->GetWireSelected();
}

void mVImageButton::SetArchWireState(bool selected)
{
    if (m_popup)
        m_popup->SetWireSelected(selected);
}

void mVImageButton::EndHover()
{
    if (m_state != mV::Checked)
        SetState(mV::Normal);
}

void mVImageButton::enterEvent(QEvent* event)
{
    QPushButton::enterEvent(event);
    if (m_popupEnabled && m_popup && m_popup->isVisible())
        return;
    m_hideTimer.stop();
    if (m_popupEnabled && m_popup && m_popup->isHidden())
        showPopup();
    if (m_state != mV::Checked)
        SetState(mV::Hover);
}

void mVImageButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (m_popupEnabled && m_popup)
    {
        // Over the popup, its own popupHoverLeave signal takes over the hiding, so no timer starts
        // here.
        const QPoint cursor = QCursor::pos();
        const QRect buttonRect(mapToGlobal(QPoint(0, 0)), size());
        if (buttonRect.contains(cursor) || m_popup->frameGeometry().contains(cursor))
            return;
    }
    hidePopupDelay();
}

void mVImageButton::hidePopupDelay()
{
    if (!m_popup || !m_popup->isVisible())
    {
        EndHover();
        return;
    }
    if (!m_popup->isMouseInsidePopup())
        m_hideTimer.start();
}

void mVImageButton::showPopup()
{
    if (!m_popupEnabled || !m_popup)
        return;
    m_hideTimer.stop();
    m_popup->show();
    m_popup->adjustSize();
    // Placed once the popup's size has settled, centred 12 pixels under the button.
    QTimer::singleShot(0, this,
                       [this]
                       {
                           if (!m_popup)
                               return;
                           const QPoint bottomLeft = mapToGlobal(rect().bottomLeft());
                           // With a 40-pixel button and a 100-pixel popup the offset is -30, so
                           // the popup sticks out 30 pixels on each side.
                           m_popup->move(bottomLeft.x() + (width() - m_popup->width()) / 2,
                                         bottomLeft.y() + kPopupGap);
                       });
}

void mVImageButton::initPopup()
{
    m_popup = std::make_unique<mVArchWirePopup>();
    connect(m_popup.get(), &mVArchWirePopup::wireSelected, this, &mVImageButton::sigWireSelected);
    // Entering the popup within the 400 ms cancels the pending hide, which lets the pointer cross
    // the gap between button and popup.
    connect(m_popup.get(), &mVArchWirePopup::popupHoverEnter, &m_hideTimer, &QTimer::stop);
    connect(m_popup.get(), &mVArchWirePopup::popupHoverLeave, this, &mVImageButton::hidePopupDelay);
}
