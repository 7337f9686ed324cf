#pragma once
// Chosen faces of a model mesh in per-vertex colours, unlit and smooth-shaded, under the
// view's placement of the mesh. Never hit.

#include "kit/mVColor.h"
#include "render/mVAstObject.h"

#include <map>
#include <vector>

class mVMesh;

class MV_RENDER_EXPORT mVAstColorFace : public mVAstObject
{
public:
    // mesh is borrowed and must outlive the shape; hitable false.
    explicit mVAstColorFace(mVMesh* mesh);

    void SetFaces(const std::vector<int>& faces) { m_faces = faces; }
    // Sets or overwrites the colour of one vertex.
    void AddVtxColor(int vertex, const mVColor& color) { m_colors[vertex] = color; }

    // Nothing for an empty face list; a vertex without a colour takes the shape's colour;
    // face or vertex indices outside the mesh are skipped.
    void Draw(mVView* view) override;

private:
    const mVColor& VertexColor(int vertex) const;

    mVMesh* m_mesh;
    std::vector<int> m_faces;
    std::map<int, mVColor> m_colors;
};
