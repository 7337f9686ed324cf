/*
 * Sets up an off-screen OpenGL context through EGL and gives the renderer tests ways to look at
 * the result. The constructor goes from display to config, surface and context, and stops at the
 * first step that rules out the rest; IsValid() then tells whether both surface and context exist.
 * The pixel readers and GLStateSnapshot::Take() query whichever context is current, so they need a
 * valid one made current first. Comparing a snapshot taken before drawing with one taken after
 * shows state that a routine failed to restore.
 */
#include "GLTestContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>
#include <cmath>
#include <cstdlib>

// Keeps the EGL types out of the header. The EGL_NO_ values mark what was never created, and both
// IsValid() and the destructor rely on them.
struct GLTestContext::Impl
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

GLTestContext::GLTestContext(int width, int height) : m_impl(std::make_unique<Impl>())
{
    // An extension function, so it is looked up at run time; null means this EGL library does not
    // offer it.
    const auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr)
        return;
    m_impl->display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (m_impl->display == EGL_NO_DISPLAY || !eglInitialize(m_impl->display, &major, &minor))
        return;
    // The sizes are minimums, so the chosen config may have more bits. EGL_OPENGL_BIT asks for
    // desktop GL, not OpenGL ES.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    24,
                                    EGL_STENCIL_SIZE,
                                    8,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed with a count of 0 when no config matches, so both results are checked.
    if (!eglChooseConfig(m_impl->display, configAttribs, &config, 1, &count) || count < 1)
        return;
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    m_impl->surface = eglCreatePbufferSurface(m_impl->display, config, surfaceAttribs);
    // Must come before eglCreateContext: EGL starts out with OpenGL ES as the bound API, and a
    // context is created for the API bound on the calling thread.
    eglBindAPI(EGL_OPENGL_API);
    // The compatibility profile keeps the matrix stacks, lighting and client arrays that
    // GLStateSnapshot queries and a core profile lacks.
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    m_impl->context = eglCreateContext(m_impl->display, config, EGL_NO_CONTEXT, contextAttribs);
    MakeCurrent();
}

GLTestContext::~GLTestContext()
{
    if (m_impl->display == EGL_NO_DISPLAY)
        return;
    // Released first, because EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_impl->context != EGL_NO_CONTEXT)
        eglDestroyContext(m_impl->display, m_impl->context);
    if (m_impl->surface != EGL_NO_SURFACE)
        eglDestroySurface(m_impl->display, m_impl->surface);
    // The display is not terminated: that unloads Mesa's driver, and the leak checker could
    // no longer tell the driver's own allocations (suppressed by library) from ours.
}

bool GLTestContext::IsValid() const
{
    return m_impl->surface != EGL_NO_SURFACE && m_impl->context != EGL_NO_CONTEXT;
}

// Does nothing unless both surface and context exist, so the constructor can call it whatever came
// of creating them.
void GLTestContext::MakeCurrent()
{
    if (IsValid())
        eglMakeCurrent(m_impl->display, m_impl->surface, m_impl->surface, m_impl->context);
}

void GLTestContext::ReleaseCurrent()
{
    eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// The pack alignment stays at 1 afterwards, and GLStateSnapshot does not compare it. If GL reports
// an error instead of reading, the result is the initial zeros.
std::array<int, 4> ReadColor(int x, int y)
{
    unsigned char px[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2], px[3]};
}

int ReadStencil(int x, int y)
{
    GLubyte s = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    return s;
}

float ReadDepth(int x, int y)
{
    GLfloat d = 0.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

// The bounds are inclusive: with tol 2, an expected 128 accepts 126 to 130.
bool ColorNear(const std::array<int, 4>& actual, int r, int g, int b, int tol)
{
    return std::abs(actual[0] - r) <= tol && std::abs(actual[1] - g) <= tol &&
           std::abs(actual[2] - b) <= tol;
}

GLStateSnapshot GLStateSnapshot::Take()
{
    GLStateSnapshot s;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attribDepth);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &s.clientAttribDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelViewDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.colorMaterial = glIsEnabled(GL_COLOR_MATERIAL);
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    s.normalArray = glIsEnabled(GL_NORMAL_ARRAY);
    s.colorArray = glIsEnabled(GL_COLOR_ARRAY);
    // glGetBooleanv writes a GLboolean, so the value passes through a local instead of going
    // straight into the bool field.
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    s.depthMask = mask != 0;
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    // Reads the top of the modelview stack whatever the current matrix mode is.
    glGetDoublev(GL_MODELVIEW_MATRIX, s.modelView);
    return s;
}

// The matrix is compared exactly: push and pop bring back the same values, while undoing a
// transform with its inverse can leave rounding that counts as a change. A field added to the
// snapshot must be filled in Take() and compared here.
bool GLStateSnapshot::operator==(const GLStateSnapshot& o) const
{
    for (int i = 0; i < 16; ++i)
    {
        if (modelView[i] != o.modelView[i])
            return false;
    }
    return attribDepth == o.attribDepth && clientAttribDepth == o.clientAttribDepth &&
           modelViewDepth == o.modelViewDepth && projectionDepth == o.projectionDepth &&
           matrixMode == o.matrixMode && lighting == o.lighting && blend == o.blend &&
           depthTest == o.depthTest && colorMaterial == o.colorMaterial &&
           texture2D == o.texture2D && vertexArray == o.vertexArray &&
           normalArray == o.normalArray && colorArray == o.colorArray && depthMask == o.depthMask &&
           depthFunc == o.depthFunc && arrayBuffer == o.arrayBuffer;
}
