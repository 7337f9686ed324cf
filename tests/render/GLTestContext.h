#pragma once
// A headless GL context for the renderer tests: an EGL pbuffer on Mesa's surfaceless
// platform with a compatibility-profile context (no X server needed).

#include "kit/mVColor.h"

#include <array>
#include <memory>

class GLTestContext
{
public:
    // Creates and makes current a width x height context with 8-bit colour, 24-bit depth
    // and 8-bit stencil; IsValid() tells whether it worked.
    GLTestContext(int width, int height);
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool IsValid() const;
    void MakeCurrent();
    void ReleaseCurrent();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Pixel readers in GL window coordinates (origin bottom-left).
std::array<int, 4> ReadColor(int x, int y);
int ReadStencil(int x, int y);
float ReadDepth(int x, int y);

// Channels within tol of the expected ones (alpha ignored).
bool ColorNear(const std::array<int, 4>& actual, int r, int g, int b, int tol);

// The GL state that every drawing routine must leave as it found it.
struct GLStateSnapshot
{
    int attribDepth = 0;
    int clientAttribDepth = 0;
    int modelViewDepth = 0;
    int projectionDepth = 0;
    int matrixMode = 0;
    bool lighting = false;
    bool blend = false;
    bool depthTest = false;
    bool colorMaterial = false;
    bool texture2D = false;
    bool vertexArray = false;
    bool normalArray = false;
    bool colorArray = false;
    bool depthMask = true;
    int depthFunc = 0;
    int arrayBuffer = 0;
    double modelView[16] = {};

    static GLStateSnapshot Take();
    bool operator==(const GLStateSnapshot& other) const;
};
