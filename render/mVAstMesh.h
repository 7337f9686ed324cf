#pragma once
// A free mesh held by value, drawn lit in the shape's colour from the render's vertex
// buffers. Needs the render (SetRender) to draw; its buffers are released on destruction.

#include "core/mesh/mVMesh.h"
#include "render/mVAstObject.h"

class MV_RENDER_EXPORT mVAstMesh : public mVAstObject
{
public:
    mVAstMesh() = default;
    // Removes the mesh's buffers from the render's cache (the GL context current).
    ~mVAstMesh() override;

    // Copies the geometry; the buffers are rebuilt on the next draw.
    void SetInfo(const mVMesh& mesh);
    const mVMesh& GetInfo() const { return m_mesh; }

    void Draw(mVView* view) override;

private:
    mVMesh m_mesh;
};
