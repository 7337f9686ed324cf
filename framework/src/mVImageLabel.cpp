#include "framework/mVImageLabel.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace
{
constexpr double kZoomStep = 1.15;
constexpr double kMinScale = 0.05;
constexpr double kMaxScale = 50.0;

bool SameScale(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}
} // namespace

mVImageLabel::mVImageLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setMouseTracking(true);
    setMinimumSize(100, 100);
}

void mVImageLabel::setImage(const QPixmap& pixmap)
{
    if (pixmap.isNull())
    {
        m_image = QPixmap();
        update();
        return;
    }
    const bool first = !HasImage();
    m_image = pixmap;
    if (first)
        resetView();
    update();
}

void mVImageLabel::resetView()
{
    if (!HasImage() || width() <= 0 || height() <= 0)
        return;
    m_scale = std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
    m_offset = QPointF((width() - m_image.width() * m_scale) / 2,
                       (height() - m_image.height() * m_scale) / 2);
    update();
}

void mVImageLabel::SetImagePoint(const QPointF& point)
{
    m_points = {point};
    update();
}

void mVImageLabel::ClearImagePoint()
{
    m_points.clear();
    update();
}

QPoint mVImageLabel::ConvertImagePosToWidget(const QPointF& point) const
{
    return QPointF(m_scale * point.x() + m_offset.x(), m_scale * point.y() + m_offset.y())
        .toPoint();
}

bool mVImageLabel::ConvertWidgetPosToImage(const QPoint& point, QPointF& out) const
{
    out = QPointF((point.x() - m_offset.x()) / m_scale, (point.y() - m_offset.y()) / m_scale);
    return out.x() >= 0 && out.x() <= m_image.width() && out.y() >= 0 &&
           out.y() <= m_image.height();
}

void mVImageLabel::clampOffset()
{
    if (!HasImage())
        return;
    const auto clamp = [](double offset, double extent, double shown)
    {
        if (shown <= extent)
            return (extent - shown) * 0.5;
        return std::clamp(offset, extent - shown, 0.0);
    };
    m_offset.setX(clamp(m_offset.x(), width(), m_image.width() * m_scale));
    m_offset.setY(clamp(m_offset.y(), height(), m_image.height() * m_scale));
    qDebug() << "image offset" << m_offset;
}

QRectF mVImageLabel::imageRectInWidget() const
{
    return QRectF(m_offset, QSizeF(m_image.width() * m_scale, m_image.height() * m_scale));
}

void mVImageLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (HasImage())
    {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(imageRectInWidget(), m_image, QRectF(m_image.rect()));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::green);
    for (const QPointF& point : m_points)
        painter.drawEllipse(QPointF(ConvertImagePosToWidget(point)), 3, 3);
}

void mVImageLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && HasImage())
    {
        m_dragging = true;
        m_lastPos = event->pos();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void mVImageLabel::mouseMoveEvent(QMouseEvent* event)
{
    // A drag moves only while its button is down: a release that went elsewhere ended it.
    if (!(event->buttons() & Qt::RightButton))
        m_dragging = false;
    if (!m_dragging)
    {
        QLabel::mouseMoveEvent(event);
        return;
    }
    m_offset += event->pos() - m_lastPos;
    m_lastPos = event->pos();
    clampOffset();
    update();
    event->accept();
}

void mVImageLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool endsDrag = m_dragging && event->button() == Qt::RightButton;
    if (!endsDrag)
        QLabel::mouseReleaseEvent(event);
    m_dragging = false;
    event->accept();
}

void mVImageLabel::wheelEvent(QWheelEvent* event)
{
    if (!HasImage())
    {
        event->ignore();
        return;
    }
    const double wanted = event->angleDelta().y() > 0 ? m_scale * kZoomStep : m_scale / kZoomStep;
    const double scale = std::clamp(wanted, kMinScale, kMaxScale);
    if (!SameScale(scale, m_scale))
    {
        const QPointF cursor = event->position();
        m_offset = cursor - (cursor - m_offset) / m_scale * scale;
        m_scale = scale;
        clampOffset();
        update();
    }
    event->accept();
}
