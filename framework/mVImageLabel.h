#pragma once
// A label that shows a picture zoomed and panned (wheel, right drag) on black, with one
// chosen image point drawn as a green dot.

#include "framework/mVAssemblyExport.h"

#include <QLabel>
#include <QPixmap>
#include <QPointF>
#include <QVector>

class MV_ASSEMBLY_EXPORT mVImageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit mVImageLabel(QWidget* parent = nullptr);

    // The first picture is fitted; later ones keep the scale and offset. A null pixmap is
    // shown as nothing and changes neither.
    void setImage(const QPixmap& pixmap);
    // Fits the picture into the label, centred; nothing without picture or size.
    void resetView();
    // The point list becomes exactly this point (image pixels).
    void SetImagePoint(const QPointF& point);
    void ClearImagePoint();
    QPoint ConvertImagePosToWidget(const QPointF& point) const;
    // False when the widget point lies outside the picture (edges count as inside).
    bool ConvertWidgetPosToImage(const QPoint& point, QPointF& out) const;

    double GetScale() const { return m_scale; }
    QPointF GetOffset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool HasImage() const { return !m_image.isNull(); }
    void clampOffset();
    QRectF imageRectInWidget() const;

    QPixmap m_image;
    double m_scale = 1.0;
    QPointF m_offset;
    bool m_dragging = false;
    QPoint m_lastPos;
    QVector<QPointF> m_points;
};
