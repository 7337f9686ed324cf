/*
 * Draws its own copy of a mesh with lighting and one colour; SetInfo copies the geometry and flags
 * the buffers for update, and the destructor releases them.
 */
#include "render/mVAstMesh.h"

#include "AstDrawCommon.h"

#include <GL/glew.h>

mVAstMesh::~mVAstMesh()
{
    AstDraw::ReleaseMeshBuffers(GetRender(), m_mesh);
}

void mVAstMesh::SetInfo(const mVMesh& mesh)
{
    m_mesh.CopyGeometry(mesh);
    m_mesh.SetUpdateVBO(true);
}

void mVAstMesh::Draw(mVView*)
{
    if (!IsVisible())
        return;
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    AstDraw::Color3(GetColor());
    AstDraw::DrawMeshBuffers(GetRender(), m_mesh);
    glPopAttrib();
}
