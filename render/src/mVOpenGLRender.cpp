/*
 * Owns the GL side of a scene: its views, buffers, background and overlays. Initialize sets the
 * baseline state once a context is current; RenderScene then clears, paints the background, draws
 * the model view by view and frames the views. Picking first narrows the entities with a ray test,
 * then lets GL's selection mode or a nearest-vertex search decide. The eye position set by
 * SetupCamera is shared by drawing, picking and point mapping, so these agree only as long as it
 * is current.
 */
#include "render/mVOpenGLRender.h"

#include "DrawerCommon.h"
#include "core/mesh/mVEntity.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVModel.h"
#include "math/mVBox.h"
#include "math/mVMatrix.h"
#include "render/mVDrawer.h"
#include "render/mVDrawerMgr.h"
#include "render/mVRenderStatus.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>

namespace
{
// Turns logical sizes into device pixels, cutting off the fraction: 101 at a ratio of 1.25 gives
// 126.
int Scaled(int value, double ratio)
{
    return static_cast<int>(value * ratio);
}

// Model-view and projection of a 2D overlay over 0..width x 0..height.
void PushOverlayMatrices(int width, int height)
{
    // Both matrices are saved, so a call needs its PopOverlayMatrices. The origin is at the bottom
    // left with y upwards, and the model-view stack is left current.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, width, 0.0, height);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void PopOverlayMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
} // namespace

mVOpenGLRender::mVOpenGLRender(mVModel* model)
    : m_model(model), m_cacheStuff(std::make_unique<mVCacheStuff>())
{
    // The view manager and the cache get a pointer back to this renderer, which therefore has to
    // outlive them.
    m_viewMgr.SetRender(this);
    m_cacheStuff->SetRender(this);
}

mVOpenGLRender::~mVOpenGLRender()
{
    // Overlays first, while the set they leave and the GL context their texts and the CBCT
    // image release are still there.
    m_cacheStuff.reset();
    // Views first: their replacement gums release their buffers in the cache below.
    m_viewMgr.Clear();
    ReleaseGL();
}

// Needs a current GL context. Zeroing the texture name lets a second call pass harmlessly and
// makes LoadBkTexture create a new one; the destructor calls this even if it ran before.
void mVOpenGLRender::ReleaseGL()
{
    m_vboMgr.Clear();
    // The shared fixture buffers too, while a context is current: other renderers rebuild
    // theirs on their next paint.
    mVVBOHandleMgr::GetInstance()->Clear();
    if (m_bkgTexture != 0)
        glDeleteTextures(1, &m_bkgTexture);
    m_bkgTexture = 0;
}

// Returns false, with no state set, when there is no context or no buffer support. The state set
// here is the baseline that the drawing code saves, changes and restores.
bool mVOpenGLRender::Initialize()
{
    // GLEW reports an error under EGL although the entry points load; what counts is
    // whether a context is current and the buffer entry points exist.
    glewInit();
    if (glGetString(GL_VERSION) == nullptr || glGenBuffersARB == nullptr ||
        glBufferDataARB == nullptr)
        return false;
    SetupLight();
    // Fragments at equal depth pass, so geometry drawn again at the same place still shows.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    // The stencil value is replaced only where both the stencil and the depth test pass.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glDisable(GL_STENCIL_TEST);
    glClearStencil(0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glFrontFace(GL_CCW);
    // The view's scale is part of the model-view matrix and would stretch the normals, making the
    // lighting change with zoom.
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    for (GLenum cap :
         {GL_FOG, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_LINE_STIPPLE})
        glDisable(cap);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Just the amounts; they act where a polygon offset mode is enabled.
    glPolygonOffset(1.0f, 1.0f);
    // The result is ignored: a missing background image does not make initialization fail.
    LoadBkTexture();
    return true;
}

void mVOpenGLRender::SetupLight()
{
    const GLfloat position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat specular[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    // Given under the identity model-view: a headlight at the eye.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    // The setting is read at this moment, so a later change of the status shows after SetupLight
    // runs again.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE,
                  mVRenderStatus::GetInstance()->IsTwoSidesLight() ? 1 : 0);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

// Returns true once the image has been uploaded. On failure the previous texture stays; on success
// its name is used again, so repeated calls do not pile up textures.
bool mVOpenGLRender::LoadBkTexture()
{
    if (m_bkgImage.IsNull())
        return false;
    const std::unique_ptr<unsigned char[]> bytes = m_bkgImage.ToOpenGLBits();
    if (!bytes)
        return false;
    // The kit packs rows without padding: 4 bytes a pixel for 32 to 39 bits, else 3.
    const bool rgba = m_bkgImage.GetBPP() >= 32 && m_bkgImage.GetBPP() < 40;
    const GLenum format = rgba ? GL_RGBA : GL_RGB;
    if (m_bkgTexture == 0)
        glGenTextures(1, &m_bkgTexture);
    glBindTexture(GL_TEXTURE_2D, m_bkgTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint alignment = 4;
    // Rows are tightly packed: five RGB pixels take 15 bytes, and an alignment of 4 would read 16
    // and skew the picture. The former value is put back afterwards.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), m_bkgImage.Width(),
                 m_bkgImage.Height(), 0, format, GL_UNSIGNED_BYTE, bytes.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void mVOpenGLRender::ResizeViewport(int width, int height)
{
    m_width = width;
    m_height = height;
    SetupCamera();
}

// Puts the eye on the z axis, far enough out for the view that needs most room, since the views
// share one eye. A distance of 30, a diagonal of 100 and a scale of 0.5 give 67. Without a model
// or views it stays at -10.
void mVOpenGLRender::SetupCamera()
{
    double z = -10.0;
    if (m_model != nullptr)
    {
        const mVPoint c = m_model->GetBox().Center();
        const double d = m_model->GetBox().Diagonal();
        for (const mVView* view : m_viewMgr.GetAllViews())
        {
            const mVVector& pan = view->GetXForm().GetTranslation();
            const mVVector shifted(pan[0] + c[0], pan[1] + c[1], pan[2] + c[2]);
            z = std::max(z, (shifted.Magnitude() + d) * view->GetXForm().GetScale() + 2.0);
        }
    }
    m_eye.Set(0.0, 0.0, z);
}

void mVOpenGLRender::Prepare()
{
    // Done anew for every frame, because pan, scale and the model's box may have changed since the
    // last one.
    SetupCamera();
    glMatrixMode(GL_MODELVIEW);
    // gluLookAt multiplies onto the current matrix, so it has to start from the identity.
    glLoadIdentity();
    gluLookAt(m_eye[0], m_eye[1], m_eye[2], 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The order matters: the backgrounds are drawn while the depth test is off, so they leave the
// cleared depth alone and the model covers them. The borders go over the finished views.
bool mVOpenGLRender::RenderScene()
{
    Prepare();
    if (mVRenderStatus::GetInstance()->IsDrawBkgByTexture())
        DrawTextureBackgroud();
    else
        DrawGradualBackgroud();
    DrawModel();
    DrawViewBorder();
    return true;
}

void mVOpenGLRender::Flush()
{
    glFlush();
}

void mVOpenGLRender::DrawGradualBackgroud()
{
    glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_VIEWPORT_BIT);
    glDisable(GL_LIGHTING);
    glViewport(0, 0, Scaled(m_width, m_pixelRatio), Scaled(m_height, m_pixelRatio));
    PushOverlayMatrices(m_width, m_height);
    // With a buffer still bound, the two local arrays below would be taken as offsets into it.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    const GLfloat w = static_cast<GLfloat>(m_width);
    const GLfloat h = static_cast<GLfloat>(m_height);
    // Strip order: top left, top right, bottom left, bottom right. The first two corners get the
    // lighter colour, so the gradient darkens downwards.
    const GLfloat vertices[8] = {0.0f, h, w, h, 0.0f, 0.0f, w, 0.0f};
    const GLubyte colors[16] = {49, 95, 132, 255, 49, 95, 132, 255,
                                14, 28, 39,  255, 14, 28, 39,  255};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    PopOverlayMatrices();
    glPopAttrib();
}

void mVOpenGLRender::DrawTextureBackgroud()
{
    glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_VIEWPORT_BIT);
    glDisable(GL_LIGHTING);
    glViewport(0, 0, Scaled(m_width, m_pixelRatio), Scaled(m_height, m_pixelRatio));
    PushOverlayMatrices(m_width, m_height);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_bkgTexture);
    // White leaves the picture's colours unchanged where the texture is multiplied with the
    // current colour.
    glColor3ub(255, 255, 255);
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, 0.0);
    glVertex2d(0.0, 0.0);
    glTexCoord2d(0.0, 1.0);
    glVertex2d(0.0, m_height);
    glTexCoord2d(1.0, 1.0);
    glVertex2d(m_width, m_height);
    glTexCoord2d(1.0, 0.0);
    glVertex2d(m_width, 0.0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    PopOverlayMatrices();
    glPopAttrib();
}

// The pointers are borrowed from the model. Their order counts: ResolveHits takes the first entity
// with a matching ID. Without a model the list is empty.
std::vector<mVEntity*> mVOpenGLRender::CollectEntities() const
{
    std::vector<mVEntity*> entities;
    if (m_model != nullptr)
    {
        m_model->GetEntities(entities);
        m_model->GetProcEntities(entities);
    }
    return entities;
}

bool mVOpenGLRender::DrawModel()
{
    const std::vector<mVEntity*> entities = CollectEntities();
    // Six is the least that GL guarantees, and it stands if the query writes nothing.
    GLint maxPlanes = 6;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &maxPlanes);
    // The depth and stencil groups include their enable flags, so the final pop also turns both
    // tests off again.
    glPushAttrib(GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    for (mVView* view : m_viewMgr.GetAllViews())
    {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // Has to come before the clip planes: glClipPlane transforms an equation by the model-view
        // matrix current at the call.
        view->PrepareRender(m_eye[2]);
        const mVViewDrawInfo& info = view->GetDrawInfos();
        const std::vector<mVPlane>& planes = info.GetClipPlane();
        // Planes beyond GL's limit are dropped; with a limit of 6, a view with 8 uses its first 6.
        const int planeCount =
            std::min(static_cast<int>(planes.size()), static_cast<int>(maxPlanes));
        for (int i = 0; i < planeCount; ++i)
        {
            const double equation[4] = {planes[i].Get(0), planes[i].Get(1), planes[i].Get(2),
                                        planes[i].Get(3)};
            glClipPlane(GL_CLIP_PLANE0 + i, equation);
            glEnable(GL_CLIP_PLANE0 + i);
        }
        for (mVEntity* entity : entities)
        {
            // Visibility belongs to the entity, while hiding and gum replacement belong to this
            // view, so an entity may appear in one view and not in another.
            if (!entity->IsVisible() || info.IsHideEntity(entity) || info.IsReplaceGum(entity))
                continue;
            if (mVDrawer* drawer = mVDrawerMgr::GetInstance()->GetDrawer(entity->GetObjectType()))
                drawer->Draw(view, entity);
        }
        m_cacheStuff->LayOutNotes(view);
        m_cacheStuff->DrawNoteLeaders(view);
        for (mVAstObject* shape : m_astObjects)
        {
            if (shape->IsVisible() && !info.IsHideAstObject(shape))
                shape->Draw(view);
        }
        // Drawn after the ordinary shapes, so the highlight comes on top of the object last hit by
        // SelectAstObject.
        if (m_hitObject != nullptr && !info.IsHideAstObject(m_hitObject))
            m_hitObject->DrawHighlight(view);
        m_cacheStuff->Draw(view);
        // Clip planes are global GL state; left on, they would also cut the notes and the next
        // view.
        for (int i = 0; i < planeCount; ++i)
            glDisable(GL_CLIP_PLANE0 + i);
        // Last, uncut: the notes' values over everything the view drew.
        m_cacheStuff->DrawNotes(view);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    glPopAttrib();
    return true;
}

void mVOpenGLRender::DrawViewBorder()
{
    const std::vector<mVView*> views = m_viewMgr.GetAllViews();
    // A single view fills the window and needs no frame to set it apart.
    if (views.size() < 2)
        return;
    glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_VIEWPORT_BIT);
    glDisable(GL_LIGHTING);
    glViewport(0, 0, Scaled(m_width, m_pixelRatio), Scaled(m_height, m_pixelRatio));
    PushOverlayMatrices(m_width, m_height);
    glColor3ub(192, 192, 192);
    glLineWidth(0.75f);
    for (const mVView* view : views)
    {
        const double x = view->Origin().X();
        const double y = view->Origin().Y();
        const double w = view->Width();
        const double h = view->Height();
        glBegin(GL_LINE_LOOP);
        // The frame lies one unit inside the view, so neighbours do not draw over each other's
        // lines: a view 400 wide starting at 0 gets lines at 1 and 399.
        glVertex2d(x + 1, y + 1);
        glVertex2d(x + w - 1, y + 1);
        glVertex2d(x + w - 1, y + h - 1);
        glVertex2d(x + 1, y + h - 1);
        glEnd();
    }
    PopOverlayMatrices();
    glPopAttrib();
}

// Draws one shape in each view outside the normal scene pass. It uses the eye from the last
// SetupCamera and applies neither visibility nor the view's hide list.
void mVOpenGLRender::DrawObject(mVAstObject* shape) const
{
    if (shape == nullptr)
        return;
    glMatrixMode(GL_MODELVIEW);
    for (mVView* view : m_viewMgr.GetAllViews())
    {
        glPushMatrix();
        view->PrepareRender(m_eye[2]);
        shape->Draw(view);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
}

// Takes device pixels counted from the bottom left and returns a 32-bit image owned by the caller,
// or null for an empty area.
std::unique_ptr<mVImage> mVOpenGLRender::ReadPixels(int x, int y, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Widened before multiplying: 30000 by 30000 pixels at 4 bytes would overflow a 32-bit int.
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound, the pointer given to glReadPixels would be an offset into it.
    glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glPopClientAttrib();
    auto image = std::make_unique<mVImage>();
    image->CreateFromOpenGLFormat(width, height, 32, bytes.data());
    return image;
}

std::unique_ptr<mVImage> mVOpenGLRender::CreateSnapshot(const mVRect& rect) const
{
    const double r = m_pixelRatio;
    // The rectangle counts rows from the top and GL from the bottom. In a window 600 high, a lower
    // edge at 250 starts reading at row 350, or 700 at a pixel ratio of 2.
    return ReadPixels(Scaled(rect.TopLeft().X(), r), Scaled(m_height - rect.BottomRight().Y(), r),
                      Scaled(rect.Width(), r), Scaled(rect.Height(), r));
}

std::unique_ptr<mVImage> mVOpenGLRender::CreateSnapshotOnModelView(const mVRect& rect,
                                                                   int row) const
{
    const double r = m_pixelRatio;
    // The row is passed on unflipped, so it counts from the bottom. The area is 60 rows lower than
    // the rectangle; a height of 60 or less therefore gives null.
    return ReadPixels(Scaled(rect.TopLeft().X(), r), Scaled(row, r), Scaled(rect.Width(), r),
                      Scaled(rect.Height() - 60, r));
}

// Maps a window point and a depth from 0 (near) to 1 (far) back into the model for the active
// view, without reading GL's matrices. Without an active view it returns a default point.
mVPoint mVOpenGLRender::MapScreenPointTemp(const mVScreenPoint& p, double depth)
{
    const mVView* view = m_viewMgr.GetActiveView();
    if (view == nullptr)
        return mVPoint();
    // Look-at from the current eye to the origin, up (0, 1, 0).
    mVVector f(-m_eye[0], -m_eye[1], -m_eye[2]);
    f.Normalize();
    mVVector s = f * mVVector(0.0, 1.0, 0.0);
    s.Normalize();
    mVVector u = s * f;
    u.Normalize();
    const mVVector eye(m_eye[0], m_eye[1], m_eye[2]);
    mVMatrix look(4, 4);
    for (int c = 0; c < 3; ++c)
    {
        look[0][c] = s[c];
        look[1][c] = u[c];
        look[2][c] = -f[c];
    }
    look[0][3] = -s.Dot(eye);
    look[1][3] = -u.Dot(eye);
    look[2][3] = f.Dot(eye);
    look[3][3] = 1.0;
    const mVXForm& xf = view->GetXForm();
    mVMatrix scale(4, 4);
    scale.SetIdentity();
    for (int i = 0; i < 3; ++i)
        scale[i][i] = xf.GetScale();
    mVXForm pan;
    pan.SetTranslation(xf.GetTranslation());
    mVXForm rotation;
    rotation.SetRotation(xf.GetRotation());
    // Read from the right for a point: pan, then rotate, then scale, then look from the eye.
    // Another order would turn the model about a different centre.
    const mVMatrix modelView = look * scale * rotation.ToMatrix() * pan.ToMatrix();
    double mv[16], projection[16];
    modelView.ToArray(mv);
    view->GetProjectMatrix(projection);
    const int viewport[4] = {view->Origin().X(), view->Origin().Y(), view->Width(), view->Height()};
    int totalWidth = 0, totalHeight = 0;
    m_viewMgr.GetTotalViewSize(totalWidth, totalHeight);
    double x = 0.0, y = 0.0, z = 0.0;
    // Screen y runs downwards and GL's upwards, hence the flip against the height of all views
    // together.
    gluUnProject(p.X(), totalHeight - p.Y(), depth, mv, projection, viewport, &x, &y, &z);
    return {x, y, z};
}

// Maps the window to a trackball: x and y run from -1 to 1, with y upwards. Width and height must
// be greater than 1 for the divisions.
mVPoint mVOpenGLRender::MapScreenPointToSphere(const mVScreenPoint& p) const
{
    const double x = 2.0 * p.X() / (m_width - 1) - 1.0;
    const double y = 1.0 - 2.0 * p.Y() / (m_height - 1);
    const double r2 = x * x + y * y;
    // A sphere near the middle, a hyperbola outside, where the sphere's root would fail beyond
    // radius 1. They meet at r2 = 0.5, both giving about 0.707; a corner, with r2 = 2, gives about
    // 0.354.
    const double z = r2 < 0.5 ? std::sqrt(1.0 - r2) : 1.0 / (2.0 * std::sqrt(r2));
    return {x, y, z};
}

// Registers a shape without taking it over: the renderer deletes it only through
// RemoveAssistObject with deleteIt set. Adding the same pointer twice keeps one entry.
void mVOpenGLRender::AddAssistObject(mVAstObject* shape)
{
    if (shape == nullptr)
        return;
    shape->SetRender(this);
    m_astObjects.insert(shape);
}

void mVOpenGLRender::RemoveAssistObject(mVAstObject* shape, bool deleteIt)
{
    if (shape == nullptr)
        return;
    m_astObjects.erase(shape);
    // DrawModel follows m_hitObject in each view, so it must not outlive the shape.
    if (m_hitObject == shape)
        m_hitObject = nullptr;
    if (deleteIt)
        delete shape;
}

void mVOpenGLRender::CheckAssistObjectAttach(mVAstObject* shape, mVMesh* mesh)
{
    // Acts only on a registered shape that has no attachment yet; an existing one is kept.
    if (shape != nullptr && m_astObjects.count(shape) != 0 && shape->GetAttachedEntity().empty())
        shape->SetAttachedEntity(mesh);
}

// --- picking ---

bool mVOpenGLRender::IsSelectable(const mVEntity* entity) const
{
    // The select type is a bit mask over object types. VERTEX_TYPE is the exception: it lets each
    // entity through, and SelectVertex later drops those that are not meshes.
    const int32_t type = m_renderProp.GetSelectType();
    return type == VERTEX_TYPE || (type & entity->GetObjectType()) != 0;
}

// Narrows the scene to the entities the cursor ray hits, using the visibility and hide rules of
// drawing, so that the costlier second stage has less to do.
void mVOpenGLRender::PickCandidates(mVView* view, const mVScreenPoint& p,
                                    std::vector<mVEntity*>& candidates) const
{
    const mVLine ray = view->GetCursorRay(p);
    mVMatrix identity(4, 4);
    identity.SetIdentity();
    for (mVEntity* entity : CollectEntities())
    {
        if (!entity->IsVisible() || view->GetDrawInfos().IsHideEntity(entity) ||
            !IsSelectable(entity))
            continue;
        for (const mVMatrix& m : DrawerCommon::PickMatrices(view, entity))
        {
            if (entity->HitTest(ray, m.GetRow() == 4 ? m : identity))
            {
                candidates.push_back(entity);
                // One hit placement is enough; going on could list the same entity twice.
                break;
            }
        }
    }
}

// Shrinks the projection to an 8 by 8 pixel square around the cursor, so that whatever GL still
// draws counts as hit. It overwrites the projection, which the caller has to restore.
void mVOpenGLRender::PrepareSelect(mVView* view, const mVScreenPoint& p)
{
    const int w = view->Width();
    const int h = view->Height();
    // The view's shorter side spans 2 units. An 800 by 600 view at the origin has its centre at
    // (400, 300); a cursor at (430, 250) lies 30 right and 50 up, so x runs from 26 / 300 to 34 /
    // 300.
    const double unit = 2.0 / std::max(1, std::min(w, h));
    int totalWidth = 0, totalHeight = 0;
    m_viewMgr.GetTotalViewSize(totalWidth, totalHeight);
    const int cx = view->Origin().X() + w / 2;
    const int cy = totalHeight - view->Origin().Y() - h / 2;
    const double x0 = p.X() - cx - 4;
    const double y0 = cy - p.Y() - 4;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0 * unit, (x0 + 8) * unit, y0 * unit, (y0 + 8) * unit, 1.0, 2.0 * m_eye[2] + 1.0);
    glMatrixMode(GL_MODELVIEW);
    glInitNames();
    // glLoadName needs an entry to replace and fails on an empty name stack.
    glPushName(0);
}

void mVOpenGLRender::RenderSelect(mVView* view, const std::vector<mVEntity*>& candidates)
{
    double modelView[16];
    view->GetModelViewMatrix(modelView);
    glMatrixMode(GL_MODELVIEW);
    for (mVEntity* entity : candidates)
    {
        mVDrawer* drawer = mVDrawerMgr::GetInstance()->GetDrawer(entity->GetObjectType());
        if (drawer == nullptr)
            continue;
        // Reloaded for each entity, so matrix changes made for one do not carry over to the next.
        glLoadMatrixd(modelView);
        drawer->DrawSelect(view, entity);
    }
}

mVObject* mVOpenGLRender::ProcessHits(int hitCount, const unsigned int buffer[]) const
{
    return ResolveHits(hitCount, buffer, CollectEntities());
}

// Walks GL's hit records and returns the nearest named entity. A record holds the name count, the
// least and greatest depth, then the names; {1, 100, 200, 42} means entity 42 at depth 100, with
// the next record 4 values on. The buffer must hold SelectBufferSize values.
mVObject* mVOpenGLRender::ResolveHits(int hitCount, const unsigned int buffer[],
                                      const std::vector<mVEntity*>& entities) const
{
    if (buffer == nullptr)
        return nullptr;
    mVEntity* best = nullptr;
    unsigned int bestDepth = 0;
    long index = 0;
    for (int i = 0; i < hitCount; ++i)
    {
        // Both checks stop at a record that would reach past the buffer, first for its head and
        // then for its names.
        if (index + 3 > SelectBufferSize)
            break;
        const long names = buffer[index];
        if (index + 3 + names > SelectBufferSize)
            break;
        if (names > 0)
        {
            const unsigned int depth = buffer[index + 1];
            // The last name in the record is the top of the stack, the innermost one.
            const auto id = static_cast<int32_t>(buffer[index + 2 + names]);
            // A follow-up scan's ids may repeat the case's: the id is looked up among the
            // entities drawn, the case's first.
            const auto named = std::find_if(entities.begin(), entities.end(),
                                            [id](const mVEntity* e) { return e->GetID() == id; });
            mVEntity* entity = named != entities.end() ? *named : nullptr;
            // With equal depths the later record wins. A name that matches no entity is passed
            // over.
            if (entity != nullptr && (best == nullptr || depth <= bestDepth))
            {
                best = entity;
                bestDepth = depth;
            }
        }
        index += 3 + names;
    }
    return best;
}

// Finds the mesh vertex nearest to the model point under the cursor, over each placement of each
// candidate. The result points into the mesh's own vertices, so it lasts only as long as they stay
// in place.
mVVertex* mVOpenGLRender::SelectVertex(mVView* view, const std::vector<mVEntity*>& candidates,
                                       const mVScreenPoint& p) const
{
    const mVPoint surface = view->MapScreenPointToModel(p);
    double best = 1e10;
    mVVertex* result = nullptr;
    for (mVEntity* entity : candidates)
    {
        auto* mesh = dynamic_cast<mVMesh*>(entity);
        if (mesh == nullptr)
            continue;
        for (const mVMatrix& m : DrawerCommon::PickMatrices(view, entity))
        {
            for (mVVertex& vertex : mesh->GetVertices())
            {
                const mVPoint q = m.GetRow() == 4 ? m * vertex.GetPos() : vertex.GetPos();
                const double d = surface.SquareDistanceToPoint(q);
                if (d < best)
                {
                    best = d;
                    result = &vertex;
                }
            }
        }
    }
    // The limit is on the squared distance, so a vertex must lie within about 0.45 units.
    return best < 0.2 ? result : nullptr;
}

mVObject* mVOpenGLRender::SelectModelObject(const mVScreenPoint& p)
{
    mVView* view = m_viewMgr.GetView(p);
    if (view == nullptr)
        return nullptr;
    std::vector<mVEntity*> candidates;
    PickCandidates(view, p, candidates);
    if (m_renderProp.GetSelectType() == VERTEX_TYPE)
        return SelectVertex(view, candidates, p);
    double projection[16];
    // PrepareSelect replaces the projection, so it is saved here and loaded again below, also when
    // nothing is hit.
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    GLuint buffer[SelectBufferSize] = {};
    // GL must be given the buffer before it enters selection mode.
    glSelectBuffer(SelectBufferSize, buffer);
    // Selection mode first: the name stack exists only there.
    glRenderMode(GL_SELECT);
    PrepareSelect(view, p);
    RenderSelect(view, candidates);
    const GLint hits = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    // Leaving selection mode returns the number of hits, or -1 when the buffer overflowed; both
    // that and zero count as nothing picked.
    if (hits <= 0)
        return nullptr;
    return ResolveHits(hits, buffer, candidates);
}

// Returns the first shape in the container's order that is hit, not the nearest, and remembers it
// for DrawModel to highlight. A miss inside a view clears the highlight; a point outside the views
// leaves it as it was.
mVObject* mVOpenGLRender::SelectAstObject(const mVScreenPoint& p)
{
    mVView* view = m_viewMgr.GetView(p);
    if (view == nullptr)
        return nullptr;
    for (mVAstObject* shape : m_astObjects)
    {
        if (shape->IsVisible() && shape->IsHitable() &&
            !view->GetDrawInfos().IsHideAstObject(shape) && shape->HitTest(view, p))
        {
            m_hitObject = shape;
            return shape;
        }
    }
    m_hitObject = nullptr;
    return nullptr;
}
