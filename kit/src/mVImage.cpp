/*
 * Holds an image as one array of pixels, row after row from the top, and converts it to and from
 * packed byte buffers in OpenGL order (bottom row first, RGB) or QImage order (top row first,
 * BGR). Set changes the size and the array together, so the array has width times height elements,
 * which the converters and pixel access rely on. The adjustments work in place.
 */
#include "kit/mVImage.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265359;

unsigned char ClampToByte(double v)
{
    // Truncation towards zero, then the byte range; NaN counts as 0.
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<unsigned char>(v);
}
} // namespace

mVImage::mVImage(int width, int height, int bitsPerPixel)
{
    Set(width, height, bitsPerPixel);
}

// Old pixels are discarded even when the size stays the same. One negative argument makes the
// image empty, with all three values 0.
void mVImage::Set(int width, int height, int bitsPerPixel)
{
    m_pixels.clear();
    if (width < 0 || height < 0 || bitsPerPixel < 0)
        width = height = bitsPerPixel = 0;
    m_width = width;
    m_height = height;
    m_bpp = bitsPerPixel;
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), mVPixel{});
}

const mVPixel& mVImage::GetPixel(int row, int column) const
{
    assert(row >= 0 && row < m_height && column >= 0 && column < m_width);
    return m_pixels[static_cast<std::size_t>(row) * m_width + column];
}

void mVImage::SetPixel(int row, int column, const mVPixel& pixel)
{
    assert(row >= 0 && row < m_height && column >= 0 && column < m_width);
    m_pixels[static_cast<std::size_t>(row) * m_width + column] = pixel;
}

void mVImage::Clear()
{
    Set(0, 0, 0);
}

// bytes must hold width * height pixels with no padding between rows. Alpha is read from four-byte
// pixels and is 0 otherwise.
void mVImage::CreateFromBytes(int width, int height, int bitsPerPixel, const unsigned char* bytes,
                              bool bottomUp, bool bgr)
{
    Set(width, height, bitsPerPixel);
    if (bytes == nullptr)
    {
        Clear();
        return;
    }
    const int b = BytesPerPixel();
    const unsigned char* in = bytes;
    for (int i = 0; i < m_height; ++i)
    {
        const int row = bottomUp ? m_height - 1 - i : i;
        for (int col = 0; col < m_width; ++col, in += b)
            SetPixel(row, col,
                     {in[bgr ? 2 : 0], in[1], in[bgr ? 0 : 2],
                      b == 4 ? in[3] : static_cast<unsigned char>(0)});
    }
}

void mVImage::CreateFromOpenGLFormat(int width, int height, int bitsPerPixel,
                                     const unsigned char* bytes)
{
    CreateFromBytes(width, height, bitsPerPixel, bytes, true, false);
}

void mVImage::CreateFromQImageFormat(int width, int height, int bitsPerPixel,
                                     const unsigned char* bytes)
{
    CreateFromBytes(width, height, bitsPerPixel, bytes, false, true);
}

// Mirrors CreateFromOpenGLFormat. An image without pixels or with depth 0 gives null, so the
// caller must check the result.
std::unique_ptr<unsigned char[]> mVImage::ToOpenGLBits() const
{
    const int b = BytesPerPixel();
    const std::size_t size = m_pixels.size() * b;
    if (size == 0 || m_bpp == 0)
        return nullptr;
    auto out = std::make_unique<unsigned char[]>(size);
    unsigned char* o = out.get();
    for (int row = m_height - 1; row >= 0; --row)
        for (int col = 0; col < m_width; ++col, o += b)
        {
            const mVPixel& p = GetPixel(row, col);
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
            if (b == 4)
                o[3] = p.a;
        }
    return out;
}

std::unique_ptr<unsigned char[]> mVImage::ToQImageBits() const
{
    const int b = BytesPerPixel();
    const std::size_t size = m_pixels.size() * b;
    if (size == 0 || m_bpp == 0)
        return nullptr;
    auto out = std::make_unique<unsigned char[]>(size);
    unsigned char* o = out.get();
    // The stored order is already top row first, so a plain walk over the array suffices.
    for (const mVPixel& p : m_pixels)
    {
        o[0] = p.b;
        o[1] = p.g;
        o[2] = p.r;
        if (b == 4)
            o[3] = p.a;
        o += b;
    }
    return out;
}

void mVImage::AdjustBrightnessAndContrast(int brightness, int contrast)
{
    brightness = std::clamp(brightness, -255, 255);
    contrast = std::clamp(contrast, -255, 255);
    // The slope at contrast 0 is tan(45 degrees) computed with a rounded pi, a hair above 1,
    // which would darken mid-tones by one step at the neutral setting.
    if (brightness == 0 && contrast == 0)
        return;
    // Contrast sets the angle of the line: -255 gives 1 degree (nearly flat), 0 gives 45 and 255
    // gives 89, so the tangent stays finite and positive.
    const double slope = std::tan((contrast / 255.0 * 44.0 + 45.0) * kPi / 180.0);
    const double d = brightness / 255.0;
    // The line passes through (low, high) at any contrast. Brightness 51 gives d = 0.2, low = 102
    // and high = 153, so an input of 102 becomes 153.
    const double low = (1.0 - d) * 127.5;
    const double high = (1.0 + d) * 127.5;
    auto map = [&](unsigned char v) { return ClampToByte((v - low) * slope + high); };
    for (mVPixel& p : m_pixels)
    {
        p.r = map(p.r);
        p.g = map(p.g);
        p.b = map(p.b);
    }
}

// Results are truncated and kept within 0 to 255: alpha 255 with factor 0.5 becomes 127, and a
// negative factor gives 0.
void mVImage::AdjustOpacity(double factor)
{
    for (mVPixel& p : m_pixels)
        p.a = ClampToByte(p.a * factor);
}
