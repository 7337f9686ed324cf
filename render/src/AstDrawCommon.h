#pragma once
// What the annotation shapes share: colours as unsigned bytes, lit spheres, textures and
// meshes drawn from the render's vertex buffers.

#include "render/mVAstObject.h"

class mVColor;
class mVImage;
class mVMesh;
class mVOpenGLRender;
class mVPoint;

namespace AstDraw
{
// (r, g, b) x factor, each product truncated toward zero.
void Color3(const mVColor& color, double factor = 1.0);
// (r, g, b) and alpha x alphaFactor, truncated.
void Color4(const mVColor& color, double alphaFactor = 1.0);
// The colour of one pass of the depth protocol: the hidden pass blends a dimmed colour
// (0.3) over what is drawn without writing depth; the other passes take the colour as it is.
// The caller pushes the state.
void PassColor(const mVColor& color, AstDepthMode mode);
// A GLU sphere of 32 slices and 32 stacks at centre (model-view restored).
void Sphere(const mVPoint& centre, double radius);

// Replaces texture (deleted first when not 0) by the image: clamped, linear, level 0, RGBA
// for 4-byte pixels and RGB otherwise, rows packed (unpack alignment 1, restored). Leaves
// texture 0 for an empty image.
void UploadTexture(const mVImage& image, unsigned int& texture);
// Deletes the texture when not 0 and sets it to 0.
void DeleteTexture(unsigned int& texture);
// Front-most: depth writes on and depth test off; otherwise depth writes off and the depth
// test on. Then the texture replacing white, alpha-blended, on the quad of four corners with
// texture coordinates (0, 0), (0, 1), (1, 1), (1, 0); texturing and blending off after.
// The caller pushes the state.
void TexturedQuad(unsigned int texture, const mVPoint corners[4], bool frontMost);

// The mesh's triangles from the render's vertex-buffer cache (rebuilt first when the mesh's
// update flag is set), positions and normals as arrays; client state and the array buffer
// binding restored. Nothing without a render or buffers.
void DrawMeshBuffers(mVOpenGLRender* render, mVMesh& mesh);
// Drops the mesh's buffers from the render's cache; nothing without a render.
void ReleaseMeshBuffers(mVOpenGLRender* render, const mVMesh& mesh);
} // namespace AstDraw
