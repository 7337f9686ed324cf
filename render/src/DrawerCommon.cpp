/*
 * Draws meshes from cached vertex buffers under the placements a view holds, and supplies matching
 * geometry and matrices for picking. DrawPlacedMesh shows the usual path: PrepareBuffers gets the
 * handle, Instances lists the placements, and DrawInstance draws each one, calling back for its
 * look. PickMatrices and DrawSelectMesh form the picking path and must follow the same placement
 * rules, or a pick would miss what is on the screen. Throughout, a matrix that is not 4x4 means no
 * transform.
 */
#include "DrawerCommon.h"

#include "core/mesh/mVMesh.h"
#include "core/model/mVAttach.h"
#include "core/model/mVBracket.h"
#include "kit/mVColor.h"
#include "render/mVMaterial.h"
#include "render/mVOpenGLRender.h"
#include "render/mVRenderStatus.h"
#include "render/mVVBOHandle.h"
#include "render/mVVBOHandleMgr.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <cmath>

namespace DrawerCommon
{
namespace
{
bool Is4x4(const mVMatrix& m)
{
    return m.GetRow() == 4 && m.GetCol() == 4;
}

// The placement a kind is drawn with when the view holds none for it.
mVMatrix FallbackPlacement(const mVEntity* entity)
{
    // The casts rely on the type value matching the real class. Kinds other than brackets and
    // attachments get an empty matrix, which MultMatrix skips.
    switch (entity->GetObjectType())
    {
    case BRACKET_TYPE:
        return static_cast<const mVBracket*>(entity)->GetTransform();
    case ATTACHMENT_TYPE:
        return static_cast<const mVAttach*>(entity)->GetTransform();
    default:
        return mVMatrix();
    }
}

void MultMatrix(const mVMatrix& m)
{
    if (!Is4x4(m))
        return;
    double a[16];
    m.ToArray(a);
    glMultMatrixd(a);
}

// Expects the vertex and normal arrays to be enabled already, as DrawInstance does; here they are
// only pointed at the buffers.
void DrawTriangles(const mVVBOHandle& h)
{
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, h.GetPosHandle());
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, h.GetNormalHandle());
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, 3 * h.GetFaceCount());
}

// Edges in black or vertices in red, unlit.
void DrawUnlit(const mVVBOHandle& h, bool points)
{
    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    // The edge and vertex buffers have counts of their own, so normals left enabled would be read
    // for the wrong vertices, and a colour array would override the fixed colour. glPopAttrib does
    // not bring client arrays back; DrawInstance switches them off at its end anyway.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (points)
    {
        glPointSize(5.0f);
        glColor3f(1.0f, 0.0f, 0.0f);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, h.GetVertexHandle());
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glDrawArrays(GL_POINTS, 0, h.GetVertexCount());
    }
    else
    {
        glColor3ub(0, 0, 0);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, h.GetEdgeHandle());
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glDrawArrays(GL_LINES, 0, 2 * h.GetEdgeCount());
    }
    glPopAttrib();
}

void DrawByMode(const mVVBOHandle& h, Modes modes)
{
    if (modes == Modes::None)
    {
        DrawTriangles(h);
        return;
    }
    const DisplayMode_e mode = mVRenderStatus::GetInstance()->GetDisplayMode();
    // Triangles go first because DrawUnlit turns off the normal array they need.
    if (mode == DisplayShadeAndEdge || mode == DisplayShade)
        DrawTriangles(h);
    if (mode == DisplayShadeAndEdge || mode == DisplayEdge)
        DrawUnlit(h, false);
    // With Modes::NoPoints the point mode matches no branch, so nothing is drawn.
    if (mode == DisplayPoint && modes == Modes::All)
        DrawUnlit(h, true);
}
} // namespace

std::vector<Instance> Instances(mVView* view, mVEntity* entity, const mVMatrix& fallback,
                                bool fallbackSecond)
{
    std::vector<Instance> instances;
    // This lookup adds an empty set to the view when the entity has none, so even drawing can grow
    // the placement map. The fallback covers a new set and one emptied earlier.
    for (const mVTransformEntity& entry : view->GetDrawInfos().GetTransforms(entity))
        instances.push_back({entry.GetMatrix(), entry.IsSecond()});
    if (instances.empty())
        instances.push_back({fallback, fallbackSecond});
    return instances;
}

mVVBOHandle* PrepareBuffers(mVView* view, mVMesh* mesh, mVVBOHandleMgr* mgr)
{
    // The view is consulted only when no cache is passed in, so it may be null otherwise.
    if (mgr == nullptr)
    {
        if (view == nullptr || view->GetRender() == nullptr)
            return nullptr;
        mgr = &view->GetRender()->GetVBOHandleMgr();
    }
    // Add must precede GetHandle, since it is what builds or refreshes the buffers being looked
    // up.
    mgr->Add(mesh);
    return mgr->GetHandle(mesh);
}

void DrawInstance(const mVVBOHandle& handle, const mVMatrix& matrix, unsigned int attribs,
                  int stencil, Modes modes, Blend blend, const std::function<void()>& look)
{
    glPushAttrib(attribs | GL_STENCIL_BUFFER_BIT);
    if (blend != Blend::Opaque)
    {
        // A second level saves the blend and depth state, which the caller's attribs need not
        // include. The two pops at the end must mirror these pushes.
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (blend == Blend::TranslucentNoDepthWrite)
        {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_FALSE);
        }
    }
    // The test passes for every fragment; the reference reaches the stencil buffer only if the
    // caller has enabled the test and a replacing operation.
    glStencilFunc(GL_ALWAYS, stencil, 0xFF);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glPushMatrix();
    MultMatrix(matrix);
    // Runs inside the pushed state and before any drawing. Server state it changes is undone only
    // if attribs or the blend level covers it, while extra colour or texture arrays are switched
    // off below.
    look();
    DrawByMode(handle, modes);
    glPopMatrix();
    // Leaving a buffer bound would make later client-memory pointers be taken as offsets into it.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (blend != Blend::Opaque)
    {
        glDepthMask(GL_TRUE);
        glPopAttrib();
    }
    glPopAttrib();
}

void LimitedColor(int alpha)
{
    const mVColor& c = mVColor::GetLimitedColor();
    glEnable(GL_COLOR_MATERIAL);
    glColor4ub(static_cast<GLubyte>(c.GetR()), static_cast<GLubyte>(c.GetG()),
               static_cast<GLubyte>(c.GetB()), static_cast<GLubyte>(alpha));
}

void PushBackInDepth(double distance)
{
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // The model's units in the eye's: the length of the first column (rotation times zoom).
    const double scale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // Loading the shift first and the old matrix after it applies the shift in eye space, along
    // the line of sight, whatever the model's rotation. At zoom 2 a distance of 0.5 moves 1 eye
    // unit back. The changed matrix stays current, so the caller has to push and pop around this
    // call.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.0, 0.0, -distance * scale);
    glMultMatrixd(m);
}

void DrawSelectMesh(const mVMesh& mesh, int id, const std::vector<mVMatrix>& matrices)
{
    // The name is pushed once outside the loop, so a hit on any placement reports the same id; GL
    // does not allow name changes between glBegin and glEnd.
    glPushName(static_cast<GLuint>(id));
    for (const mVMatrix& matrix : matrices)
    {
        glPushMatrix();
        MultMatrix(matrix);
        glBegin(GL_TRIANGLES);
        for (const mVFace& face : mesh.GetFaces())
        {
            for (int k = 0; k < 3; ++k)
            {
                const int32_t v = face.VtxId(k);
                // A bad index still emits a vertex, which keeps the following triangles grouped in
                // threes.
                const mVPoint p = mesh.IsValidVtx(v) ? mesh.GetVertex(v).GetPos() : mVPoint();
                glVertex3d(p[0], p[1], p[2]);
            }
        }
        glEnd();
        glPopMatrix();
    }
    glPopName();
}

std::vector<mVMatrix> PickMatrices(mVView* view, mVEntity* entity)
{
    std::vector<mVMatrix> matrices;
    const ObjectType type = entity->GetObjectType();
    // Plain meshes and jaw bones are drawn without placements.
    if (type == MESH_TYPE || type == JAW_BONE_TYPE)
        return {mVMatrix()};
    const auto& entries = view->GetDrawInfos().GetTransforms(entity);
    for (const mVTransformEntity& entry : entries)
    {
        // A jaw draws every entry as a main instance.
        if (!entry.IsSecond() || type == JAW_TYPE)
            matrices.push_back(entry.GetMatrix());
    }
    // Tests the view's entries, not the result: an entity with only second entries gets no
    // fallback and returns empty, so it cannot be picked.
    if (entries.empty())
        matrices.push_back(FallbackPlacement(entity));
    // A translucent jaw is drawn with its mesh's own matrix on top.
    const auto* mesh = dynamic_cast<const mVMesh*>(entity);
    // The product applies the mesh's own matrix first and the placement after it; an unplaced jaw,
    // whose fallback is empty, gets the mesh's matrix alone. A selected jaw skips this step.
    if (type == JAW_TYPE && entity->IsAlpha() && !entity->IsSelected() && mesh != nullptr &&
        Is4x4(mesh->GetMatrix()))
    {
        for (mVMatrix& m : matrices)
            m = Is4x4(m) ? m * mesh->GetMatrix() : mesh->GetMatrix();
    }
    return matrices;
}
void DrawPlacedMesh(mVView* view, mVMesh* mesh, bool secondWhenUnplaced, const mVMaterial& material)
{
    const mVVBOHandle* handle = PrepareBuffers(view, mesh);
    if (handle == nullptr)
        return;
    // The empty fallback draws an unplaced mesh untransformed.
    for (const Instance& instance : Instances(view, mesh, mVMatrix(), secondWhenUnplaced))
    {
        const bool second = instance.second;
        // Capturing material by reference works because DrawInstance calls the look before it
        // returns. The lighting and current bits undo the material or colour after each instance,
        // so one look does not leak into the next.
        DrawInstance(*handle, instance.matrix, GL_LIGHTING_BIT | GL_CURRENT_BIT, 7, Modes::All,
                     second ? Blend::Translucent : Blend::Opaque,
                     [mesh, second, &material]
                     {
                         if (second)
                             LimitedColor(100);
                         else
                             (mesh->IsSelected() ? mVMaterial::SelectionGold() : material).Apply();
                     });
    }
}
} // namespace DrawerCommon
