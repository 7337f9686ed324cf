#pragma once
// The in-memory raster: every pixel four bytes R, G, B, A, row 0 the top row.

#include "kit/mVKitExport.h"

#include <memory>
#include <vector>

struct mVPixel
{
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
    unsigned char a = 0;
};

// External layouts take 4 bytes a pixel when 32 <= bits per pixel < 40, otherwise 3; their
// rows are packed (width x bytes per pixel, nothing between rows).
class MV_KIT_EXPORT mVImage
{
public:
    mVImage() = default;
    // Every byte 0. A negative size gives the empty image.
    mVImage(int width, int height, int bitsPerPixel);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int GetBPP() const { return m_bpp; }
    // (bits per pixel / 8) x width.
    int GetPitch() const { return m_bpp / 8 * m_width; }
    bool IsNull() const { return m_width == 0 || m_height == 0 || m_bpp == 0; }

    // row 0 is the top row; indices must lie inside the image.
    const mVPixel& GetPixel(int row, int column) const;
    void SetPixel(int row, int column, const mVPixel& pixel);
    void Clear();

    // Replace the image with external bytes: OpenGL read-back (bottom row first, R G B [A])
    // or a 32/24-bit Qt image (top row first, B G R [A]). bytes must hold
    // width x height x bytes-per-pixel bytes; a negative size or null bytes give the empty
    // image. With 3 bytes a pixel the A byte is 0.
    void CreateFromOpenGLFormat(int width, int height, int bitsPerPixel,
                                const unsigned char* bytes);
    void CreateFromQImageFormat(int width, int height, int bitsPerPixel,
                                const unsigned char* bytes);
    // The image in those layouts, width x height x bytes-per-pixel bytes; null when that is 0.
    std::unique_ptr<unsigned char[]> ToOpenGLBits() const;
    std::unique_ptr<unsigned char[]> ToQImageBits() const;

    // Both clamped to [-255, 255]; R, G and B follow a contrast slope through mid-grey
    // shifted by the brightness; A stays. (0, 0) leaves the image unchanged.
    void AdjustBrightnessAndContrast(int brightness, int contrast);
    // Every A byte becomes A x factor, truncated and clamped to [0, 255].
    void AdjustOpacity(double factor);

private:
    // Packed rows of R, G, B (or B, G, R) and, at 32 bits, A; bottomUp for the GL layout.
    void CreateFromBytes(int width, int height, int bitsPerPixel, const unsigned char* bytes,
                         bool bottomUp, bool bgr);
    void Set(int width, int height, int bitsPerPixel);
    int BytesPerPixel() const { return m_bpp >= 32 && m_bpp < 40 ? 4 : 3; }

    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    std::vector<mVPixel> m_pixels; // row-major, top row first
};
