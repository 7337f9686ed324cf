#pragma once
// Graphics items for image pages that highlight while hovered (selection stands for
// hovering): the base with its drawing hooks, a line and a point.

#include "framework/mVAssemblyExport.h"

#include <QGraphicsItem>

class MV_ASSEMBLY_EXPORT mVGraphicItem : public QGraphicsItem
{
public:
    explicit mVGraphicItem(QGraphicsItem* parent = nullptr);

    virtual QRectF GetBoundingRect() const = 0;
    virtual void DrawNormal(QPainter* painter);
    virtual void DrawHighlight(QPainter* painter);
    // Where the item may go when asked to move to position.
    virtual QPointF LimitPositionChange(const QPointF& position) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};

// A line from the item's position to its end point (relative to the position).
class MV_ASSEMBLY_EXPORT mVGraphicLine : public mVGraphicItem
{
public:
    using mVGraphicItem::mVGraphicItem;
    void SetInfo(const QPointF& start, const QPointF& end);
    QRectF GetBoundingRect() const override;
    void DrawNormal(QPainter* painter) override;
    void DrawHighlight(QPainter* painter) override;

private:
    QPointF m_end;
};

// A circle of radius 5 around the item's position.
class MV_ASSEMBLY_EXPORT mVGraphicPoint : public mVGraphicItem
{
public:
    using mVGraphicItem::mVGraphicItem;
    void SetInfo(const QPointF& centre);
    QRectF GetBoundingRect() const override;
    void DrawNormal(QPainter* painter) override;
    void DrawHighlight(QPainter* painter) override;

private:
    int m_radius = 5;
};
