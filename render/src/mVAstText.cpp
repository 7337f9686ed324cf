/*
 * Turns a UTF-8 string into an image with FreeType and shows it as a textured quad. SetInfo
 * renders the text in the current colour and records the image size; GetModelSize turns that into
 * model units, and SetPos places the quad from it, so colour comes first, then text, then
 * position. A failed rendering leaves a zero image size, which makes HasImage false and SetPos do
 * nothing. Uploading and drawing happen just for the TextTexture type.
 */
#include "render/mVAstText.h"

#include "kit/mVImage.h"
#include "render/mVAstTexture.h"
#include "render/mVRenderStatus.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace
{
constexpr int PixelSize = 96;

// Code points of UTF-8 text; a byte that starts no well-formed sequence gives U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text)
{
    std::vector<uint32_t> codes;
    size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = lead;
        // The lead byte tells how many bytes follow. 0xC0 and 0xC1 could start only overlong
        // forms, and 0xF5 and above would lie beyond U+10FFFF, so they fall through to the
        // replacement branch.
        if (lead >= 0xC2 && lead < 0xE0)
        {
            extra = 1;
            code = lead & 0x1Fu;
        }
        else if (lead >= 0xE0 && lead < 0xF0)
        {
            extra = 2;
            code = lead & 0x0Fu;
        }
        else if (lead >= 0xF0 && lead < 0xF5)
        {
            extra = 3;
            code = lead & 0x07u;
        }
        else if (lead >= 0x80)
        {
            codes.push_back(0xFFFDu);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool valid = i + extra < text.size();
        for (size_t k = 1; valid && k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0u) == 0x80u;
            // A continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!valid)
        {
            codes.push_back(0xFFFDu);
            // Just the lead byte is consumed, so the byte that broke the sequence is read again as
            // a possible start: E2 41 gives U+FFFD and then A.
            ++i;
            continue;
        }
        codes.push_back(code);
        i += extra + 1;
    }
    return codes;
}

// Metrics are in pixels: left runs from the pen to the first column, top from the baseline up to
// the first row, and advance moves the pen on to the next glyph.
struct Glyph
{
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<unsigned char> coverage; // rows x width, row 0 the top
};

// The FreeType library and face of one rasterisation, released on every path.
class FontFace
{
public:
    explicit FontFace(const std::string& path)
    {
        if (FT_Init_FreeType(&m_library) != 0)
        {
            m_library = nullptr;
            return;
        }
        if (FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0)
            m_face = nullptr;
    }
    ~FontFace()
    {
        // The face belongs to the library, so it has to go first.
        if (m_face != nullptr)
            FT_Done_Face(m_face);
        if (m_library != nullptr)
            FT_Done_FreeType(m_library);
    }
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    FT_Face Get() const { return m_face; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

bool Rasterise(FT_Face face, uint32_t code, Glyph& out)
{
    // A character the font lacks has index 0, the missing-glyph shape, so it is drawn as that
    // instead of failing.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT) != 0)
        return false;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return false;
    // On success the call frees the old glyph and puts the bitmap glyph in its place; on failure
    // the old one remains and has to be freed here.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0)
    {
        FT_Done_Glyph(glyph);
        return false;
    }
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    out.left = bitmapGlyph->left;
    out.top = bitmapGlyph->top;
    // The advance is in 26.6 fixed point: 3456 >> 6 is 54 pixels.
    out.advance = static_cast<int>(face->glyph->advance.x >> 6);
    out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.rows), 0);
    for (int i = 0; i < out.rows; ++i)
    {
        // A negative pitch stores the rows bottom-up.
        const unsigned char* row =
            bitmap.buffer + (bitmap.pitch >= 0 ? i : out.rows - 1 - i) * std::abs(bitmap.pitch);
        std::copy(row, row + out.width,
                  out.coverage.begin() + static_cast<std::ptrdiff_t>(i) * out.width);
    }
    FT_Done_Glyph(glyph);
    return true;
}
} // namespace

mVAstText::mVAstText(TextType type) : m_type(type), m_texture(std::make_unique<mVAstTexture>())
{
    SetColor(mVColor(64, 64, 64, 255));
}

mVAstText::~mVAstText() = default;

std::unique_ptr<mVImage> mVAstText::CreateTextImage(const std::string& text, const mVColor& color)
{
    if (text.empty())
        return nullptr;
    const std::string& path = mVRenderStatus::GetInstance()->GetFontPath();
    const FontFace font(path);
    FT_Face face = font.Get();
    if (face == nullptr || FT_Set_Pixel_Sizes(face, PixelSize, PixelSize) != 0 ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
    {
        std::cerr << "mVAstText: cannot use the font \"" << path << "\"\n";
        return nullptr;
    }
    std::vector<Glyph> glyphs;
    int ascent = 0;
    int descent = 0;
    int width = 0;
    for (const uint32_t code : DecodeUtf8(text))
    {
        Glyph glyph;
        if (!Rasterise(face, code, glyph))
        {
            std::cerr << "mVAstText: cannot rasterise U+" << std::hex << code << std::dec
                      << " from \"" << path << "\"\n";
            return nullptr;
        }
        // Extents above and below the baseline are kept apart, since glyphs sit at different
        // heights: 70 rows with top 50 need 20 below.
        ascent = std::max(ascent, glyph.top);
        descent = std::max(descent, glyph.rows - glyph.top);
        width += glyph.advance;
        glyphs.push_back(std::move(glyph));
    }
    const int height = ascent + descent;
    // Text made of spaces has a width but no rows, so it ends here without an image.
    if (width <= 0 || height <= 0)
        return nullptr;
    auto image = std::make_unique<mVImage>(width, height, 32);
    const mVPixel ink{static_cast<unsigned char>(color.GetR()),
                      static_cast<unsigned char>(color.GetG()),
                      static_cast<unsigned char>(color.GetB()), 255};
    int pen = 0;
    for (const Glyph& glyph : glyphs)
    {
        for (int i = 0; i < glyph.rows; ++i)
        {
            // Lines up the baselines: with an ascent of 70, a glyph with top 50 starts at row 20.
            const int row = ascent - glyph.top + i;
            for (int j = 0; j < glyph.width; ++j)
            {
                const int column = pen + glyph.left + j;
                // A negative bearing or a glyph wider than its advance reaches past the
                // image's edges.
                if (row < 0 || row >= height || column < 0 || column >= width)
                    continue;
                // Coverage counts as yes or no: a partly covered pixel gets full ink, without a
                // soft edge.
                if (glyph.coverage[static_cast<size_t>(i * glyph.width + j)] > 0)
                    image->SetPixel(row, column, ink);
            }
        }
        pen += glyph.advance;
    }
    return image;
}

void mVAstText::SetInfo(const std::string& text)
{
    m_info = text;
    const std::unique_ptr<mVImage> image = CreateTextImage(text, GetColor());
    m_imageWidth = image ? image->Width() : 0;
    m_imageHeight = image ? image->Height() : 0;
    // An empty image is passed on failure, because skipping the call would leave the former text
    // in the texture.
    if (m_type == TextTexture)
        m_texture->SetInfo(image ? *image : mVImage());
}

bool mVAstText::HasImage() const
{
    return m_imageWidth > 0 && m_imageHeight > 0 &&
           (m_type != TextTexture || m_texture->HasTexture());
}

// The size setting fixes the height and the width follows the image's proportions: 300 by 100
// pixels at the default height of 2 gives a width of 6. The early return also avoids a division by
// zero.
void mVAstText::GetModelSize(double& width, double& height) const
{
    if (m_imageWidth <= 0 || m_imageHeight <= 0)
    {
        width = 0.0;
        height = 0.0;
        return;
    }
    switch (m_size)
    {
    case TextSmall:
        height = 1.0;
        break;
    case TextLarge:
        height = 3.0;
        break;
    default:
        height = 2.0;
        break;
    }
    width = static_cast<double>(m_imageWidth) / m_imageHeight * height;
}

// xDir and yDir need unit length for the quad to get the size from GetModelSize. With xDir to the
// right and yDir up, the corners go lower left, upper left, upper right, lower right. Without an
// image the old corners stay.
void mVAstText::SetPos(const mVPoint& centre, const mVVector& xDir, const mVVector& yDir)
{
    double w = 0.0;
    double h = 0.0;
    GetModelSize(w, h);
    if (w <= 0.0 || h <= 0.0)
        return;
    const mVVector hx = xDir * (w / 2.0);
    const mVVector hy = yDir * (h / 2.0);
    const mVPoint corners[4] = {centre - hx - hy, centre - hx + hy, centre + hx + hy,
                                centre + hx - hy};
    m_texture->SetCornerPoint(corners);
}

void mVAstText::SetFrontMost()
{
    // The texture draws by its own flag, so it needs the setting too.
    mVAstObject::SetFrontMost();
    m_texture->SetFrontMost();
}

void mVAstText::Draw(mVView* view)
{
    if (m_type == TextTexture)
        m_texture->Draw(view);
}
