#pragma once
// The sample case's photos carry their kind as a colour code: a square of hue
// (kind - 1) x 32 degrees at the top-left corner (tools/samplecase).

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace test_framework
{
// The kind whose code the image's corner shows; 0 when it shows none.
inline int PhotoKindOf(const QImage& image)
{
    if (image.width() < 64 || image.height() < 64)
        return 0;
    const QColor code(image.pixel(32, 32));
    if (code.saturation() < 200)
        return 0;
    const int kind = (code.hue() + 16) / 32 + 1;
    return std::abs(code.hue() - (kind - 1) * 32) <= 6 && kind <= 11 ? kind : 0;
}
} // namespace test_framework
