// Stage meshes and jaw discrepancies: the two jaw-shaped mesh kinds a case model can hold.
#include "core/model/mVStageMesh.h"

#include "CaseTestUtil.h"
#include "core/model/mVJawDiscrepancy.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// A flat U-shaped arch strip in z = 0: a half ring (radii 15 and 25) around the origin whose
// front is at +y, with straight legs running back to y = -25. Symmetric about the y axis.
void BuildArch(mVMesh& mesh)
{
    std::vector<mVPoint> centre;
    for (int i = 0; i <= 5; ++i)
        centre.emplace_back(20, -25 + 5.0 * i, 0);
    // An odd number of ring steps keeps every vertex off the symmetry plane x = 0.
    for (int i = 1; i < 25; ++i)
    {
        const double a = mVPi * i / 25;
        centre.emplace_back(20 * std::cos(a), 20 * std::sin(a), 0);
    }
    for (int i = 5; i >= 0; --i)
        centre.emplace_back(-20, -25 + 5.0 * i, 0);
    std::vector<mVPoint> points;
    std::vector<test_common::Triangle> faces;
    for (size_t i = 0; i < centre.size(); ++i)
    {
        // Across the strip: outward from the y axis on the legs, radial on the ring.
        mVVector across(centre[i][0], centre[i][1] > 0 ? centre[i][1] : 0, 0);
        across.Normalize();
        points.push_back(centre[i] + across * 5);
        points.push_back(centre[i] - across * 5);
        if (i > 0)
        {
            const auto k = static_cast<int32_t>(2 * i);
            faces.push_back({k - 2, k - 1, k});
            faces.push_back({k - 1, k + 1, k});
        }
    }
    test_common::BuildMesh(mesh, points, faces);
}

template <typename T> class JawShapedMesh : public ::testing::Test
{
};

using Kinds = ::testing::Types<mVStageMesh, mVJawDiscrepancy>;
TYPED_TEST_SUITE(JawShapedMesh, Kinds);

TYPED_TEST(JawShapedMesh, FrameFollowsTheArch)
{
    TypeParam mesh;
    BuildArch(mesh);
    mesh.CalculateFrame();
    const mVFrame frame = mesh.GetFrame();
    ASSERT_TRUE(frame.IsValid());
    EXPECT_NEAR(frame.GetOrigin()[0], 0.0, 1e-9);
    case_test::ExpectNear(frame.DirX(), mVVector(0, 1, 0), 1e-6);
    EXPECT_NEAR(std::abs(frame.DirY()[0]), 1.0, 1e-6);
    EXPECT_NEAR(std::abs(frame.DirZ()[2]), 1.0, 1e-6);
}

// Without a boundary loop the cut-edge step is skipped; the frame is still built.
TYPED_TEST(JawShapedMesh, ClosedMeshGetsAFrame)
{
    TypeParam mesh;
    test_common::BuildTetrahedron(mesh);
    mesh.CalculateFrame();
    const mVFrame frame = mesh.GetFrame();
    EXPECT_TRUE(frame.IsValid());
    case_test::ExpectNear(frame.GetOrigin(), mVPoint(0.25, 0.25, 0.25), 1e-12);
}

TYPED_TEST(JawShapedMesh, FewerThanThreeVerticesKeepZeroFrame)
{
    TypeParam mesh;
    mesh.AddVertex(mVPoint(1, 0, 0));
    mesh.AddVertex(mVPoint(0, 1, 0));
    mesh.CalculateFrame();
    EXPECT_FALSE(mesh.GetFrame().IsValid());
    EXPECT_EQ(mesh.GetFrame().GetOrigin(), mVPoint());
}

TYPED_TEST(JawShapedMesh, CopiesCarryTransformAndFrame)
{
    TypeParam mesh;
    BuildArch(mesh);
    mesh.CalculateFrame();
    mVMatrix m(4, 4);
    m.SetIdentity();
    m[1][3] = 2;
    mesh.SetTransform(m);
    TypeParam copy(mesh);
    TypeParam assigned;
    assigned = mesh;
    for (const TypeParam* t : {&copy, &assigned})
    {
        EXPECT_EQ(t->GetTransform()[1][3], 2.0);
        EXPECT_EQ(t->GetFrame().DirX(), mesh.GetFrame().DirX());
        EXPECT_EQ(t->GetVertexCount(), mesh.GetVertexCount());
    }
}

TEST(mVStageMesh, Defaults)
{
    mVStageMesh mesh;
    EXPECT_EQ(mesh.GetObjectType(), STAGE_MESH_TYPE);
    EXPECT_FALSE(mesh.IsUpper());
    EXPECT_TRUE(mesh.GetTransform().IsIdentity());
    EXPECT_EQ(mesh.GetTransform().GetRow(), 4);
    mesh.SetUpper(true);
    EXPECT_TRUE(mesh.IsUpper());
}

TEST(mVJawDiscrepancy, Defaults)
{
    mVJawDiscrepancy mesh;
    EXPECT_EQ(mesh.GetObjectType(), JAW_DISCREPANCY_TYPE);
    EXPECT_EQ(mesh.GetMode(), 1);
    EXPECT_TRUE(mesh.GetTransform().IsIdentity());
    mesh.SetMode(3);
    EXPECT_EQ(mesh.GetMode(), 3);
}
} // namespace
