#include "framework/mVTabWidget.h"

#include "framework/mVImageButton.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVTabView.h"
#include "framework/mVUtilityTool.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

namespace
{
// The title keeps this far from the widget's right edge when there is room, and at least
// this far from the buttons and from the edge when there is not.
constexpr int kTitleRightRoom = 100;
constexpr int kTitleMargin = 10;
constexpr int kOverflowWidth = 24;
constexpr QChar kEllipsis(0x2026);
} // namespace

mVTabWidget::mVTabWidget(int slotWidth, int rowHeight, QWidget* parent)
    : QTabWidget(parent), m_slotWidth(slotWidth), m_rowHeight(rowHeight),
      m_captionFont(QStringLiteral("Microsoft YaHei"), 9),
      m_titleFont(QStringLiteral("Microsoft YaHei"), 15)
{
    m_captionFontHeight = QFontMetrics(m_captionFont).height();
    m_overflowButton = new QToolButton(this);
    m_overflowButton->setText(QStringLiteral("»"));
    m_overflowButton->setAutoRaise(true);
    m_overflowButton->setPopupMode(QToolButton::InstantPopup);
    m_overflowMenu = new QMenu(m_overflowButton);
    m_overflowButton->setMenu(m_overflowMenu);
    m_overflowButton->hide();
    connect(m_overflowMenu, &QMenu::aboutToShow, this, &mVTabWidget::FillOverflowMenu);
    setStyleSheet(
        QStringLiteral("QTabBar::tab { height: %1px; width: 100px; font: 10pt 'Microsoft YaHei';}")
            .arg(m_captionFontHeight + m_rowHeight));
    setMouseTracking(true);
}

void mVTabWidget::AddToolBtn(const QList<mVImageButton*>& buttons)
{
    const bool showDebug = mVSystemConfig::GetInstance()->ShowDebugTool();
    for (mVImageButton* button : buttons)
    {
        button->setParent(this);
        if (showDebug || !button->IsDebugMode())
        {
            button->setVisible(true);
            connect(button, &mVImageButton::clicked, this, &mVTabWidget::slotButtonClicked,
                    Qt::UniqueConnection);
            m_buttons.append(button);
        }
        else
        {
            button->setVisible(false);
        }
    }
}

void mVTabWidget::Reset()
{
    for (mVImageButton* button : m_buttons)
        button->hide();
    m_buttons.clear();
    m_overflowButton->hide();
    m_rowEnd = 0;
}

mVImageButton* mVTabWidget::FindButton(int id) const
{
    for (mVImageButton* button : m_buttons)
    {
        if (button->GetId() == id)
            return button;
    }
    return nullptr;
}

void mVTabWidget::CheckToolBtn(int id, bool checked)
{
    if (mVImageButton* button = FindButton(id))
        button->SetState(checked ? mV::Checked : mV::Normal);
    update();
}

void mVTabWidget::EnableButton(int id, bool enable)
{
    for (mVImageButton* button : m_buttons)
    {
        if (button->GetId() == id)
            button->SetState(enable ? mV::Normal : mV::Disabled);
    }
    update();
}

bool mVTabWidget::IsButtonChecked(int id) const
{
    const mVImageButton* button = FindButton(id);
    return button && button->GetState() == mV::Checked;
}

void mVTabWidget::SetTitle(const QString& title)
{
    // A name from a case file may be any length; laying out more than a person writes would
    // cost seconds on every paint.
    m_title = mVUtilityTool::ShortText(title, kTitleLength);
}

void mVTabWidget::UpdateButtonPosition()
{
    const int tabsEnd = tabBar()->geometry().right() + 1;
    const int count = m_buttons.size();
    const bool allFit = count == 0 || tabsEnd + count * m_slotWidth <= width();
    const int shown =
        allFit ? count : qBound(0, (width() - tabsEnd - kOverflowWidth) / m_slotWidth, count);
    int start = allFit ? qMax((width() - count * m_slotWidth) / 2, tabsEnd) : tabsEnd;
    for (int i = 0; i < count; ++i)
    {
        mVImageButton* button = m_buttons[i];
        button->setVisible(i < shown);
        if (i >= shown)
            continue;
        button->move(start + (m_slotWidth - button->width()) / 2,
                     qMax(0, (m_rowHeight - button->height()) / 2));
        start += m_slotWidth;
    }
    m_overflowButton->setVisible(!allFit);
    if (!allFit)
    {
        m_overflowButton->setGeometry(start, 0, kOverflowWidth, m_rowHeight);
        m_overflowButton->raise();
        start += kOverflowWidth;
    }
    m_rowEnd = start;
    update();
}

void mVTabWidget::FillOverflowMenu()
{
    m_overflowMenu->clear();
    for (mVImageButton* button : m_buttons)
    {
        if (!button->isHidden())
            continue;
        QAction* action = m_overflowMenu->addAction(button->icon(), button->GetTitle());
        action->setCheckable(button->isCheckable());
        action->setChecked(button->GetState() == mV::Checked);
        // A view greys a button by its state or by Qt's enabled flag (which a disabled
        // parent also clears): either greys the row's button, so either greys the action.
        action->setEnabled(button->isEnabled() && button->GetState() != mV::Disabled);
        // Through the button's own click, so the view hears of it as from the row.
        connect(action, &QAction::triggered, button, &QAbstractButton::click);
    }
}

mVTabView* mVTabWidget::GetCurrentView() const
{
    return dynamic_cast<mVTabView*>(currentWidget());
}

void mVTabWidget::slotButtonClicked()
{
    auto* button = qobject_cast<mVImageButton*>(sender());
    mVTabView* view = GetCurrentView();
    // A greyed button does nothing, as it looks.
    if (!button || !view || button->GetState() == mV::Disabled)
        return;
    button->SwitchState();
    view->OnTabButtonClicked(button->GetId());
}

void mVTabWidget::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setFont(m_captionFont);
        painter.setPen(Qt::darkGray);
        const QFontMetrics metrics(m_captionFont);
        for (const mVImageButton* button : m_buttons)
        {
            if (button->isHidden())
                continue;
            const QString& caption = button->GetTitle();
            const int textWidth = metrics.boundingRect(caption).width();
            const QRect geometry = button->geometry();
            painter.drawText(geometry.left() + (geometry.width() - textWidth) / 2,
                             geometry.bottom() + metrics.overlinePos(), caption);
        }
        DrawTitle(painter);
    }
    QTabWidget::paintEvent(event);
}

mVTabWidget::TitlePlace mVTabWidget::PlaceTitle() const
{
    if (m_title.isEmpty())
        return {};
    const QFontMetrics metrics(m_titleFont);
    const int roomLeft = qMax(m_rowEnd, tabBar()->geometry().right() + 1) + kTitleMargin;
    const int textWidth = metrics.boundingRect(m_title).width();
    // 100 pixels from the right edge when that leaves the buttons clear, else further right,
    // and elided when the room is still too narrow.
    int right = width() - kTitleRightRoom;
    if (right - textWidth < roomLeft)
        right = qMin(width() - kTitleMargin, roomLeft + textWidth);
    const QString text = metrics.elidedText(m_title, Qt::ElideRight, right - roomLeft);
    if (text.isEmpty() || text == QString(kEllipsis))
        return {};
    // The rectangle is the text's ink, placed as the text is drawn: its baseline starting
    // its width left of right.
    const QRect ink = metrics.boundingRect(text);
    const int baseline = (tabBar()->height() + metrics.height()) / 2;
    return {ink.translated(right - ink.width(), baseline), text};
}

QRect mVTabWidget::GetTitleRect() const
{
    return PlaceTitle().rect;
}

void mVTabWidget::DrawTitle(QPainter& painter)
{
    const TitlePlace place = PlaceTitle();
    if (place.text.isEmpty())
        return;
    painter.setFont(m_titleFont);
    painter.setPen(Qt::darkGray);
    const QRect ink = QFontMetrics(m_titleFont).boundingRect(place.text);
    painter.drawText(place.rect.topLeft() - ink.topLeft(), place.text);
}

void mVTabWidget::resizeEvent(QResizeEvent* event)
{
    UpdateButtonPosition();
    QTabWidget::resizeEvent(event);
}

void mVTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    UpdateButtonPosition();
}

void mVTabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    UpdateButtonPosition();
}
