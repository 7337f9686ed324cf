#pragma once
// An image on a graphics scene that hosts a page the way the 3D view does: the page gets
// the presses and moves, the wheel zooms the view.

#include "framework/mVAssemblyExport.h"

#include <QGraphicsView>
#include <QPointer>
#include <memory>

class QGraphicsPixmapItem;
class QGraphicsItem;
class mVPage;

class MV_ASSEMBLY_EXPORT mVImageView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit mVImageView(QWidget* parent = nullptr);
    ~mVImageView() override;

    // Owned by the scene; null before SetImage.
    QGraphicsPixmapItem* GetItem() const { return m_item; }
    // Lent; the view owns it.
    mVPage* GetActivePage() const { return m_page; }

    // Replaces the scene's content by the picture, fitted into the scene and centred along
    // the free axis.
    void SetImage(const QPixmap& pixmap);
    // The image item's rectangle in view coordinates; empty without image.
    QRect GetImageRect() const;
    // The item under the mouse at the last move, never the image item.
    QGraphicsItem* GetHitItem(bool excludeImage) const;
    // Takes the page (null: none) and deletes the one before; the page that is already
    // active stays as it is.
    void SetActivePage(mVPage* page);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<QGraphicsScene> m_scene;
    QGraphicsPixmapItem* m_item = nullptr; // owned by the scene
    QPointer<mVPage> m_page;               // owned (guarded against its Qt parent)
    QGraphicsItem* m_hitItem = nullptr;    // owned by the scene
};
