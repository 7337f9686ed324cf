#pragma once
// The GL vertex buffers of one mesh: de-indexed positions, normals and colours per face
// corner, edge end points, vertex positions and, for textured meshes, texture coordinates
// and the texture. Needs the owning GL context current.

#include "render/mVRenderExport.h"

class mVMesh;

class MV_RENDER_EXPORT mVVBOHandle
{
public:
    // Names all 0; nothing is built yet.
    explicit mVVBOHandle(mVMesh* owner = nullptr) : m_owner(owner) {}
    // Releases nothing: Destroy does.
    ~mVVBOHandle() = default;

    // Builds every buffer from the owner's current geometry (the mesh matrix not applied).
    void Create();
    // Deletes every buffer and the texture; names become 0.
    void Destroy();
    void Update();

    mVMesh* GetOwner() const { return m_owner; }
    unsigned int GetPosHandle() const { return m_pos; }
    unsigned int GetNormalHandle() const { return m_normal; }
    unsigned int GetEdgeHandle() const { return m_edge; }
    unsigned int GetVertexHandle() const { return m_vertex; }
    unsigned int GetColorHandle() const { return m_color; }
    unsigned int GetUVHandle() const { return m_uv; }
    unsigned int GetTextureHandle() const { return m_texture; }
    // Faces, edges and vertices as last uploaded.
    int GetFaceCount() const { return m_faceCount; }
    int GetEdgeCount() const { return m_edgeCount; }
    int GetVertexCount() const { return m_vertexCount; }

private:
    void CreatePositions();
    void CreateNormals();
    void CreateEdges();
    void CreateVertices();
    void CreateColors();
    void CreateTexture();

    mVMesh* m_owner;
    unsigned int m_pos = 0;
    unsigned int m_normal = 0;
    unsigned int m_edge = 0;
    unsigned int m_vertex = 0;
    unsigned int m_color = 0;
    unsigned int m_uv = 0;
    unsigned int m_texture = 0;
    int m_faceCount = 0;
    int m_edgeCount = 0;
    int m_vertexCount = 0;
};
