/*
 * Draws a horizontal track with two handles and lets the mouse drag either one without passing the
 * other. A press picks the handle, moves change its value and emit valueChanged, and the release
 * emits dragFinished; m_dragged (0 none, 1 low, 2 high) carries the choice between these events.
 * Painting and hit-testing place the handles through HandleX, while a move applies the inverse
 * mapping. HasTrack must hold before either mapping is used.
 */
#include "framework/mVRangeSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int kMargin = 10;
constexpr int kGrab = 10;
constexpr int kRadius = 8;
} // namespace

mVRangeSlider::mVRangeSlider(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(30);
}

void mVRangeSlider::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_low = minimum;
    m_high = maximum;
}

bool mVRangeSlider::HasTrack() const
{
    // Rules out a zero divisor in both mappings: HandleX divides by the range, mouseMoveEvent by
    // the track width.
    return m_maximum != m_minimum && width() > 2 * kMargin;
}

int mVRangeSlider::HandleX(int value) const
{
    // 64 bits: (value - minimum) x track may exceed 32 bits for wide ranges.
    const int64_t track = width() - 2 * kMargin;
    // With a range of 0 to 100 and a width of 220 the track is 200, so value 25 lands at 25 * 200
    // / 100 + 10 = 60.
    return static_cast<int>((int64_t(value) - m_minimum) * track /
                            (int64_t(m_maximum) - m_minimum)) +
           kMargin;
}

void mVRangeSlider::mousePressEvent(QMouseEvent* event)
{
    m_dragged = 0;
    if (!HasTrack())
        return;
    const int x = event->pos().x();
    if (std::abs(x - HandleX(m_low)) < kGrab)
        m_dragged = 1;
    else if (std::abs(x - HandleX(m_high)) < kGrab)
        m_dragged = 2;
}

void mVRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragged == 0 || !HasTrack())
        return;
    const int64_t track = width() - 2 * kMargin;
    const int x = std::clamp(event->pos().x(), kMargin, width() - kMargin);
    // The integer division drops the fraction; for a range of 0 to 100 and a width of 220, x = 60
    // gives 0 + 50 * 100 / 200 = 25.
    const int value = static_cast<int>(m_minimum + (int64_t(x) - kMargin) *
                                                       (int64_t(m_maximum) - m_minimum) / track);
    if (m_dragged == 1)
        m_low = std::max(std::min(value, m_high), m_minimum);
    else
        m_high = std::min(std::max(value, m_low), m_maximum);
    emit valueChanged(m_low, m_high);
    update();
}

void mVRangeSlider::mouseReleaseEvent(QMouseEvent*)
{
    if (m_dragged != 0)
        emit dragFinished();
    m_dragged = 0;
}

void mVRangeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int y = (height() - 3) / 2;
    painter.setPen(QPen(Qt::gray, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(kMargin, y, width() - kMargin, y);
    if (!HasTrack())
        return;
    const int low = HandleX(m_low);
    const int high = HandleX(m_high);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(low, y, high, y);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(low, y), kRadius, kRadius);
    painter.drawEllipse(QPoint(high, y), kRadius, kRadius);
}
