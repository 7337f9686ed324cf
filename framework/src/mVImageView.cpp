#include "framework/mVImageView.h"

#include "framework/mVForm.h"
#include "framework/mVMainWnd.h"
#include "framework/mVPage.h"
#include "framework/mVTabWidget.h"
#include "framework/mVToolbar.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVWaitCursor.h"
#include "kit/mVScreenPoint.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QWheelEvent>

mVImageView::mVImageView(QWidget* parent)
    : QGraphicsView(parent), m_scene(std::make_unique<QGraphicsScene>())
{
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_scene->setBackgroundBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    setScene(m_scene.get());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::Antialiasing);
}

mVImageView::~mVImageView()
{
    delete m_page.data();
    setScene(nullptr);
}

void mVImageView::SetImage(const QPixmap& pixmap)
{
    m_scene->clear();
    m_hitItem = nullptr;
    resetTransform();
    m_item = new QGraphicsPixmapItem(pixmap);
    m_item->setFlag(QGraphicsItem::ItemIsMovable);
    m_scene->addItem(m_item);
    const QRectF scene = m_scene->sceneRect();
    const QRectF image = m_item->boundingRect();
    if (image.width() <= 0 || image.height() <= 0)
        return;
    const double s = scene.height() / image.height();
    if (scene.width() > image.width() * s)
    {
        m_item->setScale(s);
        m_item->setPos((scene.width() - image.width() * s) / 2, 0);
    }
    else
    {
        const double t = scene.width() / image.width();
        m_item->setScale(t);
        m_item->setPos(0, (scene.height() - image.height() * t) / 2);
    }
}

QRect mVImageView::GetImageRect() const
{
    if (m_item == nullptr)
        return {};
    return mapFromScene(m_item->sceneBoundingRect()).boundingRect();
}

QGraphicsItem* mVImageView::GetHitItem(bool) const
{
    return m_hitItem;
}

void mVImageView::SetActivePage(mVPage* page)
{
    if (page != nullptr && page == m_page)
        return;
    mVWaitCursor wait;
    delete m_page.data();
    m_page = page;
    if (page != nullptr)
    {
        page->Initialize();
        page->CreateOperBar();
        if (!page->IsDummy())
            page->show();
        page->UpdateLocation();
    }
    if (mVMainWnd* window = mVUtilityTool::GetMainWnd())
        window->GetTabWidget()->CheckToolBtn(page != nullptr ? page->GetTabBtnId() : -1, true);
    viewport()->update();
}

void mVImageView::mousePressEvent(QMouseEvent* event)
{
    if (m_page != nullptr)
        m_page->MousePressCallback(mVScreenPoint(event->pos().x(), event->pos().y()),
                                   event->button());
    QGraphicsView::mousePressEvent(event);
}

void mVImageView::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsItem* hit = itemAt(event->pos());
    m_hitItem = hit == m_item ? nullptr : hit;
    if (m_page != nullptr)
        m_page->MouseMoveCallback(mVScreenPoint(event->pos().x(), event->pos().y()),
                                  event->buttons(), event->modifiers() == Qt::ShiftModifier);
    QGraphicsView::mouseMoveEvent(event);
}

void mVImageView::wheelEvent(QWheelEvent* event)
{
    const double factor = event->angleDelta().y() > 0 ? 1.1 : 1.0 / 1.1;
    scale(factor, factor);
    if (m_item != nullptr)
        m_item->update();
    event->accept();
}

void mVImageView::resizeEvent(QResizeEvent* event)
{
    m_scene->setSceneRect(0, 0, width(), height());
    QGraphicsView::resizeEvent(event);
}
