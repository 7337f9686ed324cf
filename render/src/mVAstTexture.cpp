/*
 * Holds one OpenGL texture, deleted in the destructor, and draws it on a quad given by four
 * corners. The name 0 stands for no texture, in which case nothing is drawn, and the cursor never
 * hits the quad.
 */
#include "render/mVAstTexture.h"

#include "AstDrawCommon.h"

#include <GL/glew.h>

mVAstTexture::mVAstTexture()
{
    SetHitPriority(AstHitPriorityTexture);
}

mVAstTexture::~mVAstTexture()
{
    AstDraw::DeleteTexture(m_texture);
}

void mVAstTexture::SetInfo(const mVImage& image)
{
    AstDraw::UploadTexture(image, m_texture);
}

void mVAstTexture::SetCornerPoint(const mVPoint corners[4])
{
    for (size_t i = 0; i < m_corners.size(); ++i)
        m_corners[i] = corners[i];
}

void mVAstTexture::Draw(mVView*)
{
    if (!IsVisible() || m_texture == 0)
        return;
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
                 GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    AstDraw::TexturedQuad(m_texture, m_corners.data(), IsFrontMost());
    glPopAttrib();
}

bool mVAstTexture::HitTest(mVView*, const mVScreenPoint&)
{
    return false;
}
