/*
 * Fixed-function OpenGL helpers that set colours, draw spheres and textured quads, and manage
 * textures and mesh buffers. UploadTexture fills the texture name that TexturedQuad draws and
 * DeleteTexture frees, with 0 standing for no texture. DrawMeshBuffers has the render's cache
 * build a mesh's buffers on demand, and ReleaseMeshBuffers drops them. Upload and mesh drawing
 * restore the bindings they change, while the colour and quad helpers leave GL state altered.
 */
#include "AstDrawCommon.h"

#include "core/mesh/mVMesh.h"
#include "kit/mVColor.h"
#include "kit/mVImage.h"
#include "math/mVPoint.h"
#include "render/mVOpenGLRender.h"
#include "render/mVVBOHandle.h"
#include "render/mVVBOHandleMgr.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <memory>

namespace
{
GLubyte Scaled(int channel, double factor)
{
    // The product must stay within 0 to 255 to fit the byte; 255 x 0.3 = 76.5 becomes 76.
    return static_cast<GLubyte>(static_cast<int>(channel * factor));
}
} // namespace

namespace AstDraw
{
void Color3(const mVColor& color, double factor)
{
    glColor3ub(Scaled(color.GetR(), factor), Scaled(color.GetG(), factor),
               Scaled(color.GetB(), factor));
}

void Color4(const mVColor& color, double alphaFactor)
{
    glColor4ub(Scaled(color.GetR(), 1.0), Scaled(color.GetG(), 1.0), Scaled(color.GetB(), 1.0),
               Scaled(color.GetA(), alphaFactor));
}

void PassColor(const mVColor& color, AstDepthMode mode)
{
    if (mode != AstDepthHidden)
    {
        Color3(color);
        return;
    }
    glEnable(GL_BLEND);
    // The destination is multiplied by itself, so white stays white and darker pixels darken
    // before the dimmed colour is added. glColor3ub sets the colour's alpha to 1.
    glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);
    glDepthMask(GL_FALSE);
    Color3(color, 0.3);
}

void Sphere(const mVPoint& centre, double radius)
{
    GLUquadric* quadric = gluNewQuadric();
    if (quadric == nullptr)
        return;
    glPushMatrix();
    glTranslated(centre[0], centre[1], centre[2]);
    gluSphere(quadric, radius, 32, 32);
    glPopMatrix();
    gluDeleteQuadric(quadric);
}

void UploadTexture(const mVImage& image, unsigned int& texture)
{
    // Deleting first means that each early return below leaves 0 rather than a stale name. GL also
    // unbinds a deleted texture, so the binding saved further down cannot be the old one.
    DeleteTexture(texture);
    if (image.IsNull())
        return;
    const std::unique_ptr<unsigned char[]> bytes = image.ToOpenGLBits();
    if (!bytes)
        return;
    // The kit packs rows without padding: 4 bytes a pixel for 32 to 39 bits, else 3.
    const bool rgba = image.GetBPP() >= 32 && image.GetBPP() < 40;
    const GLenum format = rgba ? GL_RGBA : GL_RGB;
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // With the default alignment of 4, GL would expect 16 bytes for a row of five RGB pixels that
    // holds only 15, and the image would be skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only level 0 is uploaded, and GL's default minifying filter needs mipmaps; without this line
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.Width(), image.Height(), 0,
                 format, GL_UNSIGNED_BYTE, bytes.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
}

void DeleteTexture(unsigned int& texture)
{
    if (texture != 0)
        glDeleteTextures(1, &texture);
    texture = 0;
}

void DrawMeshBuffers(mVOpenGLRender* render, mVMesh& mesh)
{
    if (render == nullptr)
        return;
    mVVBOHandleMgr& mgr = render->GetVBOHandleMgr();
    mgr.Add(&mesh);
    const mVVBOHandle* handle = mgr.GetHandle(&mesh);
    if (handle == nullptr || handle->GetPosHandle() == 0 || handle->GetNormalHandle() == 0)
        return;
    GLint binding = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &binding);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, handle->GetPosHandle());
    // The pointer call records the buffer bound at that moment, so each bind must come before its
    // pointer call. The null pointer means offset 0 in that buffer.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, handle->GetNormalHandle());
    glNormalPointer(GL_FLOAT, 0, nullptr);
    // The arrays are not indexed: every face has three vertices of its own, so 12 faces draw 36.
    glDrawArrays(GL_TRIANGLES, 0, 3 * handle->GetFaceCount());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glPopClientAttrib();
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(binding));
}

void ReleaseMeshBuffers(mVOpenGLRender* render, const mVMesh& mesh)
{
    if (render != nullptr)
        render->GetVBOHandleMgr().Remove(&mesh);
}

void TexturedQuad(unsigned int texture, const mVPoint corners[4], bool frontMost)
{
    if (frontMost)
    {
        glDepthMask(GL_TRUE);
        // With the test off, drawing order alone decides what covers what, so a front-most quad
        // has to be drawn after the things it should cover.
        glDisable(GL_DEPTH_TEST);
    }
    else
    {
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
    }
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // In replace mode an RGB texture takes its alpha from this colour, so 255 makes it opaque; an
    // RGBA texture brings its own alpha.
    glColor4ub(255, 255, 255, 255);
    static const double uv[4][2] = {{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i)
    {
        glTexCoord2d(uv[i][0], uv[i][1]);
        glVertex3d(corners[i][0], corners[i][1], corners[i][2]);
    }
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}
} // namespace AstDraw
