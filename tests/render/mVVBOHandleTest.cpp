/*
 * Adds meshes to the vertex buffer manager and reads the GL buffers back to compare them with the
 * mesh. The mesh's update flag drives an upload and Add clears it, so the tests set or leave it to
 * tell a rebuild from a reuse. Whether normals are smoothed depends on a setting of the render
 * status singleton and on the type of mesh.
 */
#include "RenderTestScene.h"
#include "core/model/mVGum.h"
#include "core/model/mVTooth.h"
#include "render/mVRenderStatus.h"
#include "render/mVVBOHandleMgr.h"

#include <GL/glew.h>
#include <vector>

namespace
{
// Needs a current GL context. The size check is exact, so count must be the full number of T
// elements in the buffer: 18 floats expect 72 bytes.
template <typename T> std::vector<T> ReadBuffer(unsigned int name, size_t count)
{
    std::vector<T> data(count);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    GLint size = 0;
    glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    EXPECT_EQ(static_cast<GLint>(count * sizeof(T)), size);
    // An empty vector may have a null data pointer, so for count 0 the size check alone is made.
    if (count > 0)
        glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(count * sizeof(T)),
                              data.data());
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return data;
}

// Two triangles sharing the edge 1-2 and folded along it, so flat normals differ.
template <typename T> void Fold(T& mesh)
{
    mesh.AddVertex(mVPoint(0, 0, 0));
    mesh.AddVertex(mVPoint(1, 0, 0));
    mesh.AddVertex(mVPoint(0, 1, 0));
    mesh.AddVertex(mVPoint(1, 1, 1));
    mesh.AddFace(0, 1, 2, FACE_STYLE_NORMAL);
    mesh.AddFace(2, 1, 3, FACE_STYLE_NORMAL);
    // Face 0 lies in z = 0 with normal (0, 0, 1). Face 1 has (1,-1,0) x (1,0,1) = (-1,-1,1), about
    // 0.577 in z at unit length.
    mesh.CalculateFaceNormal();
}
} // namespace

TEST_F(RenderTest, BuffersHoldDeindexedFacesAndUploadOnce)
{
    mVMesh mesh;
    Fold(mesh);
    mVVBOHandleMgr& mgr = render->GetVBOHandleMgr();
    mgr.Add(&mesh);
    EXPECT_FALSE(mesh.IsUpdateVBO());
    const mVVBOHandle* h = mgr.GetHandle(&mesh);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(2, h->GetFaceCount());
    const std::vector<float> pos = ReadBuffer<float>(h->GetPosHandle(), 18);
    // Two faces of three corners with three floats each. Vertices 1 and 2 appear twice, because
    // face 1 runs 2, 1, 3.
    const float expected[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(expected[i], pos[i]) << i;
    EXPECT_EQ(2u * 3 * mesh.GetEdgeCount(),
              ReadBuffer<float>(h->GetEdgeHandle(), 6 * mesh.GetEdgeCount()).size());
    // No face has a colour, so there is no colour buffer; GL never hands out 0 as a buffer name.
    EXPECT_EQ(0u, h->GetColorHandle());

    // Unflagged changes keep the old buffers; flagged ones rebuild all of them.
    const unsigned int oldName = h->GetPosHandle();
    mesh.SetVertex(0, mVPoint(-1, 0, 0));
    mgr.Add(&mesh);
    EXPECT_EQ(oldName, h->GetPosHandle());
    // Vertex 0 is the first corner of face 0, so its x is float 0: still 0 here, and -1 once the
    // flag forces a rebuild.
    EXPECT_EQ(0.0f, ReadBuffer<float>(h->GetPosHandle(), 18)[0]);
    mesh.SetUpdateVBO(true);
    mgr.Add(&mesh);
    EXPECT_FALSE(mesh.IsUpdateVBO());
    // The handle is looked up again, so the check holds whether or not the rebuild replaced the
    // object behind h.
    EXPECT_EQ(-1.0f, ReadBuffer<float>(mgr.GetHandle(&mesh)->GetPosHandle(), 18)[0]);

    mgr.Remove(&mesh);
    EXPECT_EQ(nullptr, mgr.GetHandle(&mesh));
    // Removing a mesh that no longer has a handle must do no harm.
    mgr.Remove(&mesh);
}

TEST_F(RenderTest, RepeatedPaintUploadsNothing)
{
    mVTooth* tooth = Add(MakeBox<mVTooth>(mVPoint(), 1.0));
    SingleView();
    Paint();
    const mVVBOHandle* h = render->GetVBOHandleMgr().GetHandle(tooth);
    ASSERT_NE(nullptr, h);
    const unsigned int names[3] = {h->GetPosHandle(), h->GetNormalHandle(), h->GetEdgeHandle()};
    Paint();
    EXPECT_EQ(h, render->GetVBOHandleMgr().GetHandle(tooth));
    EXPECT_EQ(names[0], h->GetPosHandle());
    EXPECT_EQ(names[1], h->GetNormalHandle());
    EXPECT_EQ(names[2], h->GetEdgeHandle());
}

TEST_F(RenderTest, EmptyMeshAndFaceColours)
{
    mVMesh empty;
    render->GetVBOHandleMgr().Add(&empty);
    const mVVBOHandle* h = render->GetVBOHandleMgr().GetHandle(&empty);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, h->GetFaceCount());
    // An empty mesh still gets a handle, and its buffers must hold zero bytes.
    ReadBuffer<float>(h->GetPosHandle(), 0);
    ReadBuffer<float>(h->GetNormalHandle(), 0);

    mVMesh coloured;
    Fold(coloured);
    coloured.AddVertex(mVPoint(2, 0, 0));
    coloured.AddFace(1, 4, 3, FACE_STYLE_NORMAL);
    coloured.AddVertex(mVPoint(2, 1, 0));
    coloured.AddFace(4, 5, 3, FACE_STYLE_NORMAL);
    coloured.AddFaceColor(0, mVColor(10, 20, 30, 255));
    coloured.AddFaceColor(1, mVColor(40, 50, 60, 255));
    coloured.AddFaceColor(2, mVColor(70, 80, 90, 255));
    render->GetVBOHandleMgr().Add(&coloured);
    // Four faces of three corners with three bytes each make 36; alpha is not stored. Face f
    // starts at byte 9f, so the last blue of face 2 is byte 26 and face 3 fills 27 to 35 with the
    // fallback grey.
    const std::vector<unsigned char> c = ReadBuffer<unsigned char>(
        render->GetVBOHandleMgr().GetHandle(&coloured)->GetColorHandle(), 36);
    EXPECT_EQ(10, c[0]);
    EXPECT_EQ(90, c[26]);
    for (int i = 27; i < 36; ++i)
        EXPECT_EQ(164, c[i]) << "face 3 has no colour";
}

TEST_F(RenderTest, SmoothNormalsForTeethOnly)
{
    // Set before either Add, because the normals are fixed in the buffers at upload. It is on for
    // both meshes, so the difference below comes from their type.
    mVRenderStatus::GetInstance()->SetSmoothVertex(true);
    mVTooth tooth;
    Fold(tooth);
    mVGum gum;
    Fold(gum);
    render->GetVBOHandleMgr().Add(&tooth);
    render->GetVBOHandleMgr().Add(&gum);
    const auto t =
        ReadBuffer<float>(render->GetVBOHandleMgr().GetHandle(&tooth)->GetNormalHandle(), 18);
    const auto g =
        ReadBuffer<float>(render->GetVBOHandleMgr().GetHandle(&gum)->GetNormalHandle(), 18);
    // Vertex 1 is corner 1 of face 0 and corner 1 of face 1.
    for (int k = 0; k < 3; ++k)
    {
        // Corner 1 of face f starts at float 9f + 3, giving 3 and 12. The tooth shares one normal
        // there, while the gum repeats its face normal at corners 0 and 1.
        EXPECT_FLOAT_EQ(t[3 + k], t[12 + k]);
        EXPECT_FLOAT_EQ(g[3 + k], g[0 + k]);
    }
    EXPECT_NE(g[3 + 2], g[12 + 2]);
}
