/*
 * Paints chosen faces of a mesh with a colour per vertex, blended across the triangles, without
 * lighting. Faces come from m_faces and colours from m_colors, with the object's own colour for
 * vertices that have no entry. The mesh is read afresh on each Draw, and the constructor turns hit
 * testing off.
 */
#include "render/mVAstColorFace.h"

#include "AstDrawCommon.h"
#include "core/mesh/mVMesh.h"
#include "render/mVTransformEntity.h"
#include "render/mVView.h"

#include <GL/glew.h>

mVAstColorFace::mVAstColorFace(mVMesh* mesh) : m_mesh(mesh)
{
    SetHitable(false);
}

const mVColor& mVAstColorFace::VertexColor(int vertex) const
{
    const auto found = m_colors.find(vertex);
    return found != m_colors.end() ? found->second : GetColor();
}

void mVAstColorFace::Draw(mVView* view)
{
    if (!IsVisible() || m_faces.empty() || m_mesh == nullptr || view == nullptr)
        return;
    // A transform the view holds for this mesh is applied, so that the colours follow the mesh to
    // where the view places it.
    const mVTransformEntity* placed = view->GetDrawInfos().GetTransform(m_mesh, false);
    if (placed != nullptr)
    {
        double m[16];
        placed->GetMatrix().ToArray(m);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixd(m);
    }
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT |
                 GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    for (const int f : m_faces)
    {
        // Indices are checked against the mesh as it is now; a bad face is skipped and the rest
        // are still drawn.
        if (!m_mesh->IsValidFace(f))
            continue;
        int32_t ids[3];
        m_mesh->GetFace(f).Get3VtxId(ids[0], ids[1], ids[2]);
        if (!m_mesh->IsValidVtx(ids[0]) || !m_mesh->IsValidVtx(ids[1]) ||
            !m_mesh->IsValidVtx(ids[2]))
            continue;
        for (const int32_t id : ids)
        {
            AstDraw::Color3(VertexColor(id));
            const mVPoint& p = m_mesh->GetVertex(id).GetPos();
            glVertex3d(p[0], p[1], p[2]);
        }
    }
    glEnd();
    glPopAttrib();
    if (placed != nullptr)
        glPopMatrix();
}
