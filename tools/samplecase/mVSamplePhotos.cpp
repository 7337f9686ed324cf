/*
 * Draws eleven pictures and saves them as JPEG files. Write runs through kinds 1 to 11, and Draw
 * takes the kind's row from a table, sizes the image, hands a painter to one of four drawing
 * functions and stamps the colour square last. File names and table rows share the index kind - 1,
 * so the two lists must stay in the same order. Faces and head drawings are laid out in mm through
 * a canvas, the same mapping that places the landmark dots, while the tooth views are laid out as
 * fractions of the image size.
 */
#include "tools/samplecase/mVSamplePhotos.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cmath>

namespace mVSamplePhotos
{
namespace
{
const char* const kFileNames[] = {"FrontalRepose.jpg", "FrontalSmile.jpg", "Profile.jpg",
                                  "ProfileSmile.jpg",  "Upper.jpg",        "Lower.jpg",
                                  "Right.jpg",         "Anterior.jpg",     "Left.jpg",
                                  "Cephalometric.jpg", "Panoramic.jpg"};

enum class Drawing
{
    Frontal,
    Profile,
    Arch,
    Bite,
    Cephalogram,
    Panoramic
};

struct PhotoSpec
{
    Drawing drawing;
    // Also read by Bite, where true means the centred frontal view without a sideways shift. The
    // cephalogram ignores it.
    bool smile;
    bool flip; // the view from the other side
};

// Row kind - 1 describes the photo of that kind. Kinds 7, 8 and 9 are all Bite: Right is shifted
// one way, Anterior sets smile to stay centred, and Left sets flip to shift the other way.
const PhotoSpec kSpecs[] = {{Drawing::Frontal, false, false},  {Drawing::Frontal, true, false},
                            {Drawing::Profile, false, false},  {Drawing::Profile, true, false},
                            {Drawing::Arch, false, false},     {Drawing::Arch, false, true},
                            {Drawing::Bite, false, false},     {Drawing::Bite, true, false},
                            {Drawing::Bite, false, true},      {Drawing::Cephalogram, false, false},
                            {Drawing::Panoramic, false, false}};

// The dots have a fixed radius of 6 pixels whatever the canvas scale. The painter is left without
// a pen and with the dot colour as brush, so callers mark landmarks last, which also keeps the
// dots on top.
void MarkLandmarks(QPainter& painter, const mVSampleCanvas& canvas,
                   const mVSampleLandmarks& landmarks, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const auto& [tag, mm] : landmarks)
        painter.drawEllipse(QPointF(canvas.PixelX(mm.first), canvas.PixelY(mm.second)), 6, 6);
}

void DrawFrontal(QPainter& painter, const mVSampleLandmarks& frontal, bool smile)
{
    const mVSampleCanvas& c = Frontal();
    painter.fillRect(0, 0, c.width, c.height, QColor(70, 90, 120));
    painter.setBrush(QColor(236, 200, 170));
    painter.setPen(QPen(QColor(120, 80, 60), 3));
    painter.drawEllipse(QPointF(c.PixelX(0), c.PixelY(15)), 80 * c.pxPerMm, 110 * c.pxPerMm);
    painter.setBrush(Qt::white);
    for (const double side : {-1.0, 1.0})
        painter.drawEllipse(QPointF(c.PixelX(31.5 * side), c.PixelY(0)), 14 * c.pxPerMm,
                            6 * c.pxPerMm);
    painter.setBrush(smile ? QColor(250, 250, 245) : QColor(190, 90, 90));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Starting
    // at 180 degrees keeps the lower half of the ellipse, a smile with a flat upper edge; starting
    // at 0 keeps the upper half.
    painter.drawChord(QRectF(c.PixelX(-24), c.PixelY(66), 48 * c.pxPerMm, 14 * c.pxPerMm),
                      smile ? 180 * 16 : 0, 180 * 16);
    MarkLandmarks(painter, c, frontal, QColor(20, 20, 20));
}

QPainterPath ProfilePath(const mVSampleCanvas& c, const mVSampleLandmarks& lateral)
{
    // The soft-tissue line through the anterior landmarks, top to bottom.
    QPainterPath path(QPointF(c.PixelX(-40), c.PixelY(-40)));
    // The order of the tags is the order of the outline from top to bottom. A tag missing from the
    // map is skipped, and the line runs straight to the next one found.
    for (const int32_t tag : {43, 44, 45, 46, 47, 48})
    {
        const auto found = lateral.find(tag);
        if (found != lateral.end())
            path.lineTo(c.PixelX(found->second.first), c.PixelY(found->second.second));
    }
    // The outline closes behind the face. At 120 mm the canvas gives 330 + 6 x 120 = 1050 pixels,
    // below the 1000-pixel image, so the lower edge is cut off by the border.
    path.lineTo(c.PixelX(20), c.PixelY(120));
    path.lineTo(c.PixelX(-60), c.PixelY(120));
    path.lineTo(c.PixelX(-60), c.PixelY(-40));
    path.closeSubpath();
    return path;
}

// The same outline serves the profile photos and the cephalogram; xray switches the colours and
// adds the bone lines, and it takes precedence over smile.
void DrawLateral(QPainter& painter, const mVSampleLandmarks& lateral, bool xray, bool smile)
{
    const mVSampleCanvas& c = Lateral();
    painter.fillRect(0, 0, c.width, c.height, xray ? QColor(15, 15, 20) : QColor(80, 110, 90));
    painter.setPen(QPen(xray ? QColor(120, 120, 130) : QColor(120, 80, 60), 3));
    painter.setBrush(xray ? QColor(60, 60, 70) : QColor(236, 200, 170));
    painter.drawPath(ProfilePath(c, lateral));
    if (xray)
    {
        // Skull, sella turcica and mandible outlines.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(220, 220, 225), 4));
        painter.drawArc(QRectF(c.PixelX(-60), c.PixelY(-60), 160 * c.pxPerMm, 120 * c.pxPerMm), 0,
                        180 * 16);
        painter.drawEllipse(QPointF(c.PixelX(0), c.PixelY(0)), 6 * c.pxPerMm, 4 * c.pxPerMm);
        QPainterPath mandible(QPointF(c.PixelX(-10), c.PixelY(22)));
        mandible.quadTo(c.PixelX(-12), c.PixelY(95), c.PixelX(20), c.PixelY(98));
        mandible.lineTo(c.PixelX(66), c.PixelY(110));
        // The path is open, and Qt would still fill it with the current brush. The empty brush set
        // above keeps it a line.
        painter.drawPath(mandible);
    }
    else if (smile)
    {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(c.PixelX(78), c.PixelY(60), 8 * c.pxPerMm, 4 * c.pxPerMm));
    }
    MarkLandmarks(painter, c, lateral, xray ? QColor(250, 220, 40) : QColor(20, 20, 20));
}

// Uses the caller's pen and brush. The height is 1.2 x size but the top lies size / 2 above
// centre, so a tooth of size 60 reaches from 30 pixels above to 42 below.
void DrawTooth(QPainter& painter, const QPointF& centre, double size)
{
    painter.drawRoundedRect(QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size * 1.2),
                            size / 4, size / 4);
}

void DrawIntraOral(QPainter& painter, const QSize& size, Drawing drawing, bool flip, bool smile)
{
    painter.fillRect(0, 0, size.width(), size.height(), QColor(150, 40, 50));
    painter.setBrush(QColor(250, 245, 230));
    painter.setPen(QPen(QColor(160, 150, 130), 2));
    const double w = size.width();
    const double h = size.height();
    if (drawing == Drawing::Arch)
    {
        // An occlusal view: fourteen teeth along a parabola, open towards the bottom
        // (upper) or the top (lower).
        for (int i = 0; i < 14; ++i)
        {
            // Runs from -1 at the first tooth to 1 at the last. With h = 600, y goes from about
            // 122 at the middle teeth to 480 at both ends, and flip mirrors that to 120 at the
            // ends.
            const double t = (i - 6.5) / 6.5;
            const double y = 0.2 * h + 0.6 * h * t * t;
            DrawTooth(painter, QPointF(w / 2 + 0.38 * w * t, flip ? h - y : y),
                      44 + 10 * std::abs(t));
        }
        return;
    }
    // A buccal or frontal view of the bite: two rows of teeth, offset by the view.
    const double shift = drawing == Drawing::Bite && !smile ? (flip ? -0.08 : 0.08) * w : 0.0;
    for (int i = 0; i < 8; ++i)
    {
        // With w = 800 the teeth stand 88 pixels apart, so 60-pixel teeth leave gaps of 28. The
        // side views move the whole row by 64 pixels.
        const double x = 0.12 * w + i * 0.11 * w + shift;
        DrawTooth(painter, QPointF(x, 0.4 * h), 60);
        DrawTooth(painter, QPointF(x + 0.03 * w, 0.62 * h), 54);
    }
}

void DrawPanoramic(QPainter& painter, const QSize& size)
{
    painter.fillRect(0, 0, size.width(), size.height(), QColor(20, 20, 25));
    painter.setBrush(QColor(210, 210, 215));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 16; ++i)
    {
        const double x = 0.08 * size.width() + i * 0.056 * size.width();
        // Bends the rows towards each other at the ends: 40 pixels at the outer teeth, about 0.2
        // at the middle. With a height of 700 the gap between the rows shrinks from about 88
        // pixels to 8.
        const double curve = std::pow((i - 7.5) / 7.5, 2) * 40;
        painter.drawRoundedRect(QRectF(x, 0.18 * size.height() + curve, 40, 150), 12, 12);
        painter.drawRoundedRect(QRectF(x, 0.52 * size.height() - curve, 40, 150), 12, 12);
    }
}

// The kind counts from 1 and must lie in 1 to 11, because it indexes the table unchecked.
QImage Draw(int kind, const mVSampleLandmarks& lateral, const mVSampleLandmarks& frontal)
{
    const PhotoSpec& spec = kSpecs[kind - 1];
    // Arch and Bite keep this size; the other drawings replace it below. Frontal and lateral
    // images must match their canvas, or landmarks would miss their place.
    QSize size(800, 600);
    if (spec.drawing == Drawing::Frontal)
        size = QSize(Frontal().width, Frontal().height);
    else if (spec.drawing == Drawing::Profile || spec.drawing == Drawing::Cephalogram)
        size = QSize(Lateral().width, Lateral().height);
    else if (spec.drawing == Drawing::Panoramic)
        size = QSize(1400, 700);
    // A new QImage holds undefined pixels. The drawing functions therefore begin by filling the
    // whole area, which the output needs to be the same each time.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (spec.drawing)
    {
    case Drawing::Frontal:
        DrawFrontal(painter, frontal, spec.smile);
        break;
    case Drawing::Profile:
    case Drawing::Cephalogram:
        DrawLateral(painter, lateral, spec.drawing == Drawing::Cephalogram, spec.smile);
        break;
    case Drawing::Arch:
    case Drawing::Bite:
        DrawIntraOral(painter, size, spec.drawing, spec.flip, spec.smile);
        break;
    case Drawing::Panoramic:
        DrawPanoramic(painter, size);
        break;
    }
    // Stamped after the drawing so that nothing covers the code.
    painter.fillRect(0, 0, kCodeSide, kCodeSide, QColor(PhotoCodeColor(kind)));
    // Ends painting before the image is handed back, so no painter is still active on it.
    painter.end();
    return image;
}
} // namespace

// The mm origin sits at pixel (420, 330) with 6 pixels per mm, so a landmark at (10, 20) mm lands
// on (480, 450).
const mVSampleCanvas& Lateral()
{
    static const mVSampleCanvas canvas{1200, 1000, 420.0, 330.0, 6.0};
    return canvas;
}

const mVSampleCanvas& Frontal()
{
    static const mVSampleCanvas canvas{1000, 1200, 500.0, 450.0, 5.0};
    return canvas;
}

uint32_t PhotoCodeColor(int kind)
{
    // Kind 1 has hue 0 and gives 0xe60000; kind 11 has hue 320, still below the 360 where hues
    // would repeat. The mask drops the alpha byte that rgb() sets.
    return QColor::fromHsv((kind - 1) * 32, 255, 230).rgb() & 0xffffffu;
}

// Stops at the first file that fails and leaves those already written in place. The folder must
// exist, since saving an image does not create it.
bool Write(const std::string& folder, const mVSampleLandmarks& lateral,
           const mVSampleLandmarks& frontal)
{
    for (int kind = 1; kind <= 11; ++kind)
    {
        const QString path = QString::fromStdString(folder) + '/' + kFileNames[kind - 1];
        // JPEG is lossy even at quality 90, so colours read back, the code square included, can
        // differ slightly from those drawn.
        if (!Draw(kind, lateral, frontal).save(path, "JPG", 90))
            return false;
    }
    return true;
}
} // namespace mVSamplePhotos
