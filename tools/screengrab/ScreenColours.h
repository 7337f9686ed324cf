#pragma once
// Tells screenshots of the case view by colour: the renderer lights teeth in a warm ivory
// (red, green and blue a few steps apart) and gums in a dull pink (green and blue alike, red
// well above). Skin and lips of the case photos fall outside both.
#include <QImage>

namespace screen_colours
{
inline bool IsToothColour(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return r >= 150 && r - g >= 4 && r - g <= 16 && g - b >= 4 && g - b <= 16;
}

inline bool IsGumColour(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return r >= 100 && r - g >= 35 && r - g <= 70 && g - b >= -6 && g - b <= 8;
}

// At least 0.1 % of the pixels in each colour.
inline bool ShowsTeethAndGums(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    long teeth = 0, gums = 0;
    for (int y = 0; y < rgb.height(); ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
        {
            teeth += IsToothColour(line[x]);
            gums += IsGumColour(line[x]);
        }
    }
    const long least = static_cast<long>(rgb.width()) * rgb.height() / 1000;
    return least > 0 && teeth >= least && gums >= least;
}
} // namespace screen_colours
