#include "framework/mVTabWidget.h"

#include "framework/mVImageButton.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVTabView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTabBar>

mVTabWidget::mVTabWidget(int slotWidth, int rowHeight, QWidget* parent)
    : QTabWidget(parent), m_slotWidth(slotWidth), m_rowHeight(rowHeight),
      m_captionFont(QStringLiteral("Microsoft YaHei"), 9)
{
    m_captionFontHeight = QFontMetrics(m_captionFont).height();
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
    m_title = title;
}

void mVTabWidget::UpdateButtonPosition()
{
    int start = qMax((width() - m_buttons.size() * m_slotWidth) / 2, tabBar()->width());
    for (mVImageButton* button : m_buttons)
    {
        button->move(start + (m_slotWidth - button->width()) / 2,
                     qMax(0, (m_rowHeight - button->height()) / 2));
        start += m_slotWidth;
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

void mVTabWidget::DrawTitle(QPainter& painter)
{
    if (m_title.isEmpty())
        return;
    const QFont font(QStringLiteral("Microsoft YaHei"), 15);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::darkGray);
    const int textWidth = metrics.boundingRect(m_title).width();
    painter.drawText(width() - textWidth - 100, (tabBar()->height() + metrics.height()) / 2,
                     m_title);
}

void mVTabWidget::resizeEvent(QResizeEvent* event)
{
    UpdateButtonPosition();
    QTabWidget::resizeEvent(event);
}
