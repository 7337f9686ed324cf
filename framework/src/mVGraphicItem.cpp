#include "framework/mVGraphicItem.h"

#include <QPainter>

namespace
{
void DrawLine(QPainter* painter, const QPointF& end, const QColor& color)
{
    painter->setPen(QPen(color, 1));
    painter->drawLine(QPointF(0, 0), end);
}

void DrawCircle(QPainter* painter, int radius, const QColor& color)
{
    painter->setPen(QPen(color, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPointF(0, 0), radius, radius);
}
} // namespace

mVGraphicItem::mVGraphicItem(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    setAcceptHoverEvents(true);
    // Hovering selects, and position changes pass LimitPositionChange.
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges);
}

void mVGraphicItem::DrawNormal(QPainter*) {}

void mVGraphicItem::DrawHighlight(QPainter*) {}

QPointF mVGraphicItem::LimitPositionChange(const QPointF& position) const
{
    return position;
}

QRectF mVGraphicItem::boundingRect() const
{
    return GetBoundingRect();
}

void mVGraphicItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (isSelected())
        DrawHighlight(painter);
    else
        DrawNormal(painter);
}

void mVGraphicItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    setSelected(true);
    update();
}

void mVGraphicItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    setSelected(false);
    update();
}

QVariant mVGraphicItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange || change == ItemPositionHasChanged)
        return LimitPositionChange(value.toPointF());
    return QGraphicsItem::itemChange(change, value);
}

void mVGraphicLine::SetInfo(const QPointF& start, const QPointF& end)
{
    prepareGeometryChange();
    setPos(start);
    m_end = end - start;
}

QRectF mVGraphicLine::GetBoundingRect() const
{
    return QRectF(QPointF(0, 0), m_end).normalized();
}

void mVGraphicLine::DrawNormal(QPainter* painter)
{
    DrawLine(painter, m_end, Qt::blue);
}

void mVGraphicLine::DrawHighlight(QPainter* painter)
{
    DrawLine(painter, m_end, Qt::red);
}

void mVGraphicPoint::SetInfo(const QPointF& centre)
{
    setPos(centre);
}

QRectF mVGraphicPoint::GetBoundingRect() const
{
    return QRectF(-m_radius, -m_radius, 2 * m_radius, 2 * m_radius);
}

void mVGraphicPoint::DrawNormal(QPainter* painter)
{
    DrawCircle(painter, m_radius, Qt::blue);
}

void mVGraphicPoint::DrawHighlight(QPainter* painter)
{
    DrawCircle(painter, m_radius, Qt::red);
}
