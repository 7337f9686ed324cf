/*
 * Builds and frees the OpenGL buffers of one mesh, and its texture if it has one. Faces are
 * expanded to three separate corners without an index buffer, so positions, normals, colours and
 * texture coordinates all follow the same face and corner order and must stay in step. Edges and
 * vertices get position buffers of their own. Create fills the handle, Destroy empties it and
 * Update does both; all of them need a current OpenGL context.
 */
#include "render/mVVBOHandle.h"

#include "core/mesh/mVMesh.h"
#include "core/mesh/mVTextureMesh.h"
#include "kit/mVImage.h"
#include "render/mVRenderStatus.h"

#include <GL/glew.h>
#include <vector>

namespace
{
// Colour of a face corner without an entry in the mesh's colour maps.
constexpr unsigned char DefaultGrey = 164;
// Usage of the colour buffer, which colour overlays rewrite.
constexpr GLenum ColorUsage = 0x88EA; // GL_DYNAMIC_COPY

// Copies the data into a new buffer and returns its name, which the caller must delete. Empty data
// still yields a buffer, of size zero, so a nonzero name does not mean there is something to draw.
template <typename T> unsigned int Upload(const std::vector<T>& data, GLenum usage)
{
    GLuint name = 0;
    glGenBuffersARB(1, &name);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(data.size() * sizeof(T)),
                    data.empty() ? nullptr : data.data(), usage);
    // Unbinding keeps later array pointers from being taken as offsets into this buffer.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return name;
}

// A position as floats; an id outside the mesh (a mesh built without checks) gives the
// origin instead of reading past the array.
void AppendPosition(const mVMesh& mesh, int32_t id, std::vector<float>& out)
{
    const mVPoint p = mesh.IsValidVtx(id) ? mesh.GetVertex(id).GetPos() : mVPoint();
    out.push_back(static_cast<float>(p[0]));
    out.push_back(static_cast<float>(p[1]));
    out.push_back(static_cast<float>(p[2]));
}

void AppendVector(const mVVector& v, std::vector<float>& out)
{
    out.push_back(static_cast<float>(v[0]));
    out.push_back(static_cast<float>(v[1]));
    out.push_back(static_cast<float>(v[2]));
}

// The key is a vertex id or a face index, depending on the map passed. A missing key still adds
// three bytes, since skipping it would shift the colours of all later corners.
void AppendColor(const std::map<int32_t, mVColor>& colors, int32_t key,
                 std::vector<unsigned char>& out)
{
    const auto it = colors.find(key);
    if (it == colors.end())
    {
        out.insert(out.end(), {DefaultGrey, DefaultGrey, DefaultGrey});
        return;
    }
    out.push_back(static_cast<unsigned char>(it->second.GetR()));
    out.push_back(static_cast<unsigned char>(it->second.GetG()));
    out.push_back(static_cast<unsigned char>(it->second.GetB()));
}

// The object type is checked before the cast, so other meshes give null, as do texture meshes
// without texture coordinates.
const mVTextureMesh* TexturedWithUV(const mVMesh& mesh)
{
    if (mesh.GetObjectType() != TEXTURE_MESH_TYPE)
        return nullptr;
    const auto* textured = static_cast<const mVTextureMesh*>(&mesh);
    return textured->HasUV() ? textured : nullptr;
}

void DeleteBuffer(unsigned int& name)
{
    if (name != 0)
        glDeleteBuffersARB(1, &name);
    // Zero marks the buffer as gone, so a repeated Destroy does nothing.
    name = 0;
}
} // namespace

// Overwrites the stored names without freeing them, so a filled handle must go through Update
// instead. Without an owner the handle is left as it is.
void mVVBOHandle::Create()
{
    if (m_owner == nullptr)
        return;
    CreatePositions();
    CreateNormals();
    CreateEdges();
    CreateVertices();
    if (m_owner->IsColored())
        CreateColors();
    if (TexturedWithUV(*m_owner) != nullptr)
        CreateTexture();
}

void mVVBOHandle::Destroy()
{
    DeleteBuffer(m_pos);
    DeleteBuffer(m_normal);
    DeleteBuffer(m_edge);
    DeleteBuffer(m_vertex);
    DeleteBuffer(m_color);
    DeleteBuffer(m_uv);
    if (m_texture != 0)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
}

// Destroying first also drops the colour or texture data that the mesh no longer has, since Create
// builds those only on demand.
void mVVBOHandle::Update()
{
    Destroy();
    Create();
}

// Writes nine floats per face. Corner 2 of face 4, for example, starts at float 4 * 9 + 2 * 3 =
// 42, and its normal starts at the same place in the normal buffer.
void mVVBOHandle::CreatePositions()
{
    const mVMesh& mesh = *m_owner;
    std::vector<float> data;
    data.reserve(static_cast<size_t>(mesh.GetFaceCount()) * 9);
    for (const mVFace& face : mesh.GetFaces())
    {
        for (int k = 0; k < 3; ++k)
            AppendPosition(mesh, face.VtxId(k), data);
    }
    m_faceCount = mesh.GetFaceCount();
    m_pos = Upload(data, GL_STATIC_DRAW_ARB);
}

void mVVBOHandle::CreateNormals()
{
    const mVMesh& mesh = *m_owner;
    std::vector<float> data;
    data.reserve(static_cast<size_t>(mesh.GetFaceCount()) * 9);
    // Smooth shading applies to teeth only. The setting is read while the buffer is built, so a
    // change shows only after a rebuild.
    const bool smooth =
        mVRenderStatus::GetInstance()->IsSmoothVertex() && mesh.GetObjectType() == TOOTH_TYPE;
    if (smooth)
    {
        // Each vertex normal is computed once here and then reused by all the corners that share
        // the vertex.
        std::vector<mVVector> vertexNormals;
        vertexNormals.reserve(static_cast<size_t>(mesh.GetVertexCount()));
        for (int32_t v = 0; v < mesh.GetVertexCount(); ++v)
            vertexNormals.push_back(mesh.GetVertexNormal(v));
        for (const mVFace& face : mesh.GetFaces())
        {
            for (int k = 0; k < 3; ++k)
            {
                const int32_t id = face.VtxId(k);
                // A corner with an invalid vertex id falls back to the face normal, which keeps
                // the array at three normals per face.
                AppendVector(mesh.IsValidVtx(id) ? vertexNormals[static_cast<size_t>(id)]
                                                 : face.GetNormal(),
                             data);
            }
        }
    }
    else
    {
        for (const mVFace& face : mesh.GetFaces())
        {
            // Repeating the face normal on all three corners gives flat shading.
            for (int k = 0; k < 3; ++k)
                AppendVector(face.GetNormal(), data);
        }
    }
    m_normal = Upload(data, GL_STATIC_DRAW_ARB);
}

void mVVBOHandle::CreateEdges()
{
    const mVMesh& mesh = *m_owner;
    std::vector<float> data;
    data.reserve(static_cast<size_t>(mesh.GetEdgeCount()) * 6);
    for (const mVEdge& edge : mesh.GetEdges())
    {
        // An edge end that is not filled in stays at -1.
        int32_t a = -1, b = -1;
        edge.Get2VtxId(a, b);
        AppendPosition(mesh, a, data);
        AppendPosition(mesh, b, data);
    }
    m_edgeCount = mesh.GetEdgeCount();
    m_edge = Upload(data, GL_STATIC_DRAW_ARB);
}

void mVVBOHandle::CreateVertices()
{
    const mVMesh& mesh = *m_owner;
    std::vector<float> data;
    data.reserve(static_cast<size_t>(mesh.GetVertexCount()) * 3);
    for (int32_t v = 0; v < mesh.GetVertexCount(); ++v)
        AppendPosition(mesh, v, data);
    m_vertexCount = mesh.GetVertexCount();
    m_vertex = Upload(data, GL_STATIC_DRAW_ARB);
}

void mVVBOHandle::CreateColors()
{
    const mVMesh& mesh = *m_owner;
    std::vector<unsigned char> data;
    data.reserve(static_cast<size_t>(mesh.GetFaceCount()) * 9);
    // Colours come from the vertex map for a colour mesh, so they can vary within a face;
    // otherwise the face map gives all three corners one colour.
    if (mesh.IsColorMesh())
    {
        for (const mVFace& face : mesh.GetFaces())
        {
            for (int k = 0; k < 3; ++k)
                AppendColor(mesh.GetVtxColor(), face.VtxId(k), data);
        }
    }
    else
    {
        for (int32_t f = 0; f < mesh.GetFaceCount(); ++f)
        {
            for (int k = 0; k < 3; ++k)
                AppendColor(mesh.GetFaceColor(), f, data);
        }
    }
    m_color = Upload(data, ColorUsage);
}

void mVVBOHandle::CreateTexture()
{
    // Dereferenced without a check: Create calls this only after the same test has returned a
    // mesh.
    const mVTextureMesh& mesh = *TexturedWithUV(*m_owner);
    std::vector<float> uv;
    uv.reserve(static_cast<size_t>(mesh.GetFaceCount()) * 6);
    for (const mVFace& face : mesh.GetFaces())
    {
        for (int k = 0; k < 3; ++k)
        {
            const int32_t id = face.VtxId(k);
            const bool valid = mesh.IsValidVtx(id);
            uv.push_back(valid ? mesh.GetVertex(id).GetU() : 0.0f);
            // Two floats per corner make six per face, so corner 2 of face 4 starts at float 4 * 6
            // + 2 * 2 = 28.
            uv.push_back(valid ? mesh.GetVertex(id).GetV() : 0.0f);
        }
    }
    m_uv = Upload(uv, GL_STATIC_DRAW_ARB);

    const mVImage* image = mesh.GetImage();
    // Without usable image data the texture name stays zero, though the coordinates are already
    // uploaded.
    if (image == nullptr || image->IsNull())
        return;
    const std::unique_ptr<unsigned char[]> bytes = image->ToOpenGLBits();
    if (!bytes)
        return;
    // The kit packs rows without padding: 4 bytes a pixel for 32 to 39 bits, else 3.
    const bool rgba = image->GetBPP() >= 32 && image->GetBPP() < 40;
    const GLenum format = rgba ? GL_RGBA : GL_RGB;
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // Rows are tightly packed, so the unpack alignment must be 1 during the upload. A 5 pixel RGB
    // row takes 15 bytes, but an alignment of 4 would step 16 and skew the picture. The previous
    // value is put back afterwards.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only level 0 is uploaded, and the default minifying filter needs mipmaps, without which the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image->Width(), image->Height(), 0,
                 format, GL_UNSIGNED_BYTE, bytes.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}
