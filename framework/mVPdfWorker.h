#pragma once
// Composes a PDF report page by page: each page is drawn on an 800 x 1200 pixel canvas
// (a header image and rule, section bars, texts and images at a running vertical cursor)
// and then scaled onto the A4 page (300 dpi, margins 30).
//
// Per page: NewPage, any Add... and MoveY, then FinishPage; the first page NewPage(true),
// later ones NewPage(false). The PDF is complete once the worker is destroyed. Add..., MoveY
// and FinishPage need an open page. A path that cannot be written leaves every call without
// effect.

#include "framework/mVAssemblyExport.h"

#include <QString>
#include <memory>

class QColor;
class QImage;
class QPainter;
class QPdfWriter;
class QPixmap;

class MV_ASSEMBLY_EXPORT mVPdfWorker
{
public:
    explicit mVPdfWorker(const QString& pdfPath);
    ~mVPdfWorker();
    mVPdfWorker(const mVPdfWorker&) = delete;
    mVPdfWorker& operator=(const mVPdfWorker&) = delete;

    // A white canvas with the report header top right and a black rule 3 pixels under it;
    // the cursor goes 23 pixels below the header.
    void NewPage(bool first);
    // The section bar at the cursor with title in white on it; the cursor moves down 100.
    void AddSection(const QString& title);
    // text with its baseline at (x, cursor), black or in color; the cursor stays.
    void AddText(int x, const QString& text);
    void AddText(int x, const QString& text, const QColor& color);
    // image unscaled with its top-left corner at (x, cursor); the cursor stays.
    void AddImage(int x, const QImage& image);
    void MoveY(int dy);
    // Scales the canvas (keeping its aspect) onto the page and drops it.
    void FinishPage();

private:
    friend class mVPdfWorkerTestAccess;

    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_pagePainter;   // on the writer for the worker's whole life
    std::unique_ptr<QPainter> m_canvasPainter; // on m_canvas while a page is open
    int m_cursor = 0;                          // canvas pixels from the top
    std::unique_ptr<QPixmap> m_canvas;
};
