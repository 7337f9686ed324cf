/*
 * Draws a pixmap with text to its right in a label fixed to the size both need; paintEvent
 * replaces QLabel's drawing and relies on the width FixSize reserved.
 */
#include "framework/mVIconLabel.h"

#include <QFontMetrics>
#include <QPainter>

mVIconLabel::mVIconLabel(const QPixmap& icon, const QString& text, QWidget* parent)
    : QLabel(parent), m_icon(icon)
{
    setText(text);
    FixSize();
}

void mVIconLabel::FixSize()
{
    const QFontMetrics metrics(font());
    // Measured from the present text and font, so changing either calls for another run.
    setFixedSize(m_icon.width() + m_gap + metrics.boundingRect(text()).width(),
                 qMax(m_icon.height(), metrics.height()));
}

void mVIconLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.drawPixmap(0, (height() - m_icon.height()) / 2, m_icon);
    const QRect textRect = rect().adjusted(m_icon.width() + m_gap, 0, 0, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}
