/*
 * Writes a PDF report by drawing each page on an 800 by 1200 pixmap and then scaling that picture
 * onto the A4 page. A page takes NewPage, then any sections, texts and images, then FinishPage,
 * which alone puts the canvas in the file. The draw calls share a vertical cursor that only
 * NewPage, AddSection and MoveY change, so callers step past texts and images themselves.
 */
#include "framework/mVPdfWorker.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPixmap>

namespace
{
constexpr int kCanvasWidth = 800;
constexpr int kCanvasHeight = 1200;
constexpr int kSectionAdvance = 100;
const char* const kHeaderImage = "://res/PNG/report_header.png";
const char* const kSectionBarImage = "://res/PNG/section_bar.png";
} // namespace

mVPdfWorker::mVPdfWorker(const QString& pdfPath) : m_writer(std::make_unique<QPdfWriter>(pdfPath))
{
    m_writer->setResolution(300);
    m_writer->setPageSize(QPageSize(QPageSize::A4));
    // Without a unit: in the unit of the writer's current page layout.
    m_writer->setPageMargins(QMarginsF(30, 30, 30, 30));
    m_pagePainter = std::make_unique<QPainter>(m_writer.get());
}

mVPdfWorker::~mVPdfWorker()
{
    // Ending the page painter completes the file; the writer must outlive it.
    m_pagePainter.reset();
    // The painter goes before the pixmap it draws on.
    m_canvasPainter.reset();
    m_canvas.reset();
    m_writer.reset();
}

void mVPdfWorker::NewPage(bool first)
{
    // The writer already has its first page once the page painter begins; another here would leave
    // a blank one.
    if (!first)
        m_writer->newPage();
    m_canvas = std::make_unique<QPixmap>(kCanvasWidth, kCanvasHeight);
    m_canvas->fill(Qt::white);
    m_canvasPainter = std::make_unique<QPainter>(m_canvas.get());
    m_canvasPainter->setFont(QFont(QStringLiteral("Microsoft YaHei"), 15));

    const QPixmap header(QString::fromLatin1(kHeaderImage));
    m_canvasPainter->drawPixmap(kCanvasWidth - header.width() - 1, 0, header);
    m_canvasPainter->setPen(QPen(Qt::black, 1));
    const int ruleY = header.height() + 3;
    m_canvasPainter->drawLine(0, ruleY, kCanvasWidth - 1, ruleY);
    // A header 80 high puts the rule at 83 and the first content at 103.
    m_cursor = header.height() + 23;
}

void mVPdfWorker::AddSection(const QString& title)
{
    m_canvasPainter->save();
    const QPixmap bar(QString::fromLatin1(kSectionBarImage));
    m_canvasPainter->drawPixmap(0, m_cursor, bar);
    m_canvasPainter->setPen(Qt::white);
    const int ascent = m_canvasPainter->fontMetrics().ascent();
    // The y given is the text's baseline. With a bar 40 high and an ascent of 20 it lies 30 below
    // the cursor, which centres the ascent in the bar.
    m_canvasPainter->drawText(10, m_cursor + (ascent + bar.height()) / 2, title);
    m_canvasPainter->restore();
    m_cursor += kSectionAdvance;
}

void mVPdfWorker::AddText(int x, const QString& text)
{
    // The cursor is the baseline here, so text rises above it, while AddImage hangs its picture
    // below.
    m_canvasPainter->drawText(x, m_cursor, text);
}

void mVPdfWorker::AddText(int x, const QString& text, const QColor& color)
{
    const QPen pen = m_canvasPainter->pen();
    m_canvasPainter->setPen(color);
    m_canvasPainter->drawText(x, m_cursor, text);
    m_canvasPainter->setPen(pen);
}

void mVPdfWorker::AddImage(int x, const QImage& image)
{
    m_canvasPainter->drawImage(x, m_cursor, image);
}

void mVPdfWorker::MoveY(int dy)
{
    m_cursor += dy;
}

void mVPdfWorker::FinishPage()
{
    // Ends drawing on the canvas before it is scaled and freed; adding more needs another NewPage.
    m_canvasPainter.reset();
    const QMarginsF margins = m_writer->pageLayout().margins();
    const QRect viewport = m_pagePainter->viewport();
    // The margins are subtracted as plain numbers, whatever their unit.
    const int width = static_cast<int>(viewport.width() - margins.left() - margins.right());
    const int height = static_cast<int>(viewport.height() - margins.top() - margins.bottom());
    // The tighter side sets the scale: an area of 2000 by 2700 gives min(2.5, 2.25), a picture of
    // 1800 by 2700.
    if (m_pagePainter->isActive())
        m_pagePainter->drawPixmap(
            0, 0, m_canvas->scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_canvas.reset();
}
