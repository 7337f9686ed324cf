#pragma once
// A textured quad with four model-space corners; texture coordinates (0, 0), (0, 1),
// (1, 1), (1, 0) at corners 0 to 3. Owns its GL texture. Never hit.

#include "math/mVPoint.h"
#include "render/mVAstObject.h"

#include <array>

class mVImage;

class MV_RENDER_EXPORT mVAstTexture : public mVAstObject
{
public:
    // Hit priority 0.
    mVAstTexture();
    // Deletes the texture (the GL context current).
    ~mVAstTexture() override;

    // Uploads the image as the texture, replacing the old one; an empty image leaves none.
    // Needs the GL context.
    void SetInfo(const mVImage& image);
    void SetCornerPoint(const mVPoint corners[4]);
    const std::array<mVPoint, 4>& GetCornerPoint() const { return m_corners; }
    bool HasTexture() const { return m_texture != 0; }

    // Nothing without a texture. Front-most: depth writes on and depth test off; otherwise
    // depth writes off and depth test on.
    void Draw(mVView* view) override;
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    unsigned int m_texture = 0;
    std::array<mVPoint, 4> m_corners;
};
