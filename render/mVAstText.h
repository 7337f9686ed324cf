#pragma once
// A text label: the UTF-8 text rasterised with FreeType from the font of
// mVRenderStatus::GetFontPath at 96 pixels per em, shown upright on an owned textured quad.
// Never hit.

#include "math/mVPoint.h"
#include "render/mVAstObject.h"

#include <memory>
#include <string>

class mVAstTexture;
class mVImage;

class MV_RENDER_EXPORT mVAstText : public mVAstObject
{
public:
    // Colour (64, 64, 64, 255), the colour of the glyphs. Type 1 draws a textured quad;
    // other types draw nothing and make no texture.
    explicit mVAstText(TextType type);
    ~mVAstText() override;

    // Rasterises the text (needs the GL context for type 1) and keeps the image's size; an
    // empty text, a missing font or a failing FreeType call leaves a 0 x 0 image and no
    // texture.
    void SetInfo(const std::string& text);
    // The text last given to SetInfo.
    const std::string& GetInfo() const { return m_info; }
    // Height 1, 2 or 3 model units for size 0, 1, 2; other values count as 1.
    void SetSize(TextSize size) { m_size = size; }
    // Pixels of the last rasterised text.
    int GetImageWidth() const { return m_imageWidth; }
    int GetImageHeight() const { return m_imageHeight; }
    // True when the last SetInfo gave an image, and type 1 a texture to show it: only then
    // can the text be read.
    bool HasImage() const;
    // Places the quad centred at centre, reading along xDir with yDir up; nothing for a
    // 0 x 0 text.
    void SetPos(const mVPoint& centre, const mVVector& xDir, const mVVector& yDir);
    // Model height by the size, width in the image's proportion; both 0 for a 0 x 0 text.
    void GetModelSize(double& width, double& height) const;
    // Also the texture's front-most flag.
    void SetFrontMost() override;
    // Lent.
    mVAstTexture* GetTexture() const { return m_texture.get(); }

    void Draw(mVView* view) override;

    // The text in the colour: one glyph per code point, row 0 the top; coverage above 0 is
    // opaque, the rest transparent black. Null for an empty text or on a font failure.
    static std::unique_ptr<mVImage> CreateTextImage(const std::string& text, const mVColor& color);

private:
    TextType m_type;
    std::string m_info;
    TextSize m_size = TextMedium;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    std::unique_ptr<mVAstTexture> m_texture;
};
