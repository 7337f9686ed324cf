#pragma once
// The sample case's photos carry their kind as a colour code: a square of hue
// (kind - 1) x 32 degrees at the top-left corner (tools/samplecase), 64 pixels on a side.

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace test_framework
{
// The side of the code square in a photo's own pixels.
constexpr int kPhotoCodeSide = 64;

// The kind whose code the colour is; 0 when it is none.
inline int PhotoKindOfCode(const QColor& code)
{
    if (code.saturation() < 200)
        return 0;
    const int kind = (code.hue() + 16) / 32 + 1;
    return std::abs(code.hue() - (kind - 1) * 32) <= 6 && kind <= 11 ? kind : 0;
}

// The kind whose code the image's corner shows; 0 when it shows none. scale is the image's
// size over the photo's (a thumbnail, a photo decoded at half size), at most 1.
inline int PhotoKindOf(const QImage& image, double scale = 1.0)
{
    const int side = static_cast<int>(kPhotoCodeSide * scale);
    if (image.width() < side || image.height() < side)
        return 0;
    return PhotoKindOfCode(QColor(image.pixel(side / 2, side / 2)));
}
} // namespace test_framework
