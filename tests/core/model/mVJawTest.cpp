#include "core/model/mVJaw.h"

#include "ModelTestUtil.h"
#include "core/model/mVJawFrameHelper.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// A horseshoe-shaped ridge like a lower-jaw scan: centreline of two legs of three points at
// x = -25 and x = 25 (y = -15, -10, -5) joined by a half circle of radius 25 in 23 steps
// through (0, 25); an inverted-U profile (normal offset, z) of (-4, 0), (-4, 8), (0, 9),
// (4, 8), (4, 0) along it, open at z = 0 (the cut edge) and at both ends. The whole is turned
// by 30 degrees about z and moved by (3, -2, 5): its front points to (-0.5, 0.866, 0).
void BuildHorseshoe(mVMesh& mesh)
{
    const double R = 25.0, w = 4.0, h = 8.0, pi = std::acos(-1.0);
    std::vector<std::pair<mVPoint, mVVector>> centre;
    for (const double y : {-15.0, -10.0, -5.0})
        centre.push_back({mVPoint(-R, y, 0), mVVector(-1, 0, 0)});
    for (int k = 0; k <= 23; ++k)
    {
        const double t = pi - k * pi / 23;
        centre.push_back(
            {mVPoint(R * std::cos(t), R * std::sin(t), 0), mVVector(std::cos(t), std::sin(t), 0)});
    }
    for (const double y : {-5.0, -10.0, -15.0})
        centre.push_back({mVPoint(R, y, 0), mVVector(1, 0, 0)});
    const double profile[5][2] = {{-w, 0}, {-w, h}, {0, h + 1}, {w, h}, {w, 0}};
    const double c = std::cos(pi / 6), s = std::sin(pi / 6);
    std::vector<mVPoint> points;
    for (const auto& [p, n] : centre)
        for (const auto& [off, z] : profile)
        {
            const double x = p[0] + n[0] * off, y = p[1] + n[1] * off;
            points.emplace_back(c * x - s * y + 3.0, s * x + c * y - 2.0, z + 5.0);
        }
    std::vector<test_common::Triangle> triangles;
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(centre.size()); ++i)
        for (int32_t j = 0; j < 4; ++j)
        {
            const int32_t a = 5 * i + j, b = 5 * i + j + 1, d = a + 5, e = b + 5;
            triangles.push_back({a, d, e});
            triangles.push_back({a, e, b});
        }
    test_common::BuildMesh(mesh, points, triangles);
}

void ExpectNear(const mVVector& v, double x, double y, double z)
{
    EXPECT_NEAR(v[0], x, 1e-9);
    EXPECT_NEAR(v[1], y, 1e-9);
    EXPECT_NEAR(v[2], z, 1e-9);
}

void ExpectNear(const mVPoint& p, double x, double y, double z)
{
    EXPECT_NEAR(p[0], x, 1e-9);
    EXPECT_NEAR(p[1], y, 1e-9);
    EXPECT_NEAR(p[2], z, 1e-9);
}

// Centroid and principal axes from fixtures/model_values.py (np.linalg.eigh of the vertex
// covariance of the shape above; eigenvalues 393.31, 164.13, 16.8): the first axis is the
// turned x axis, the second the front (-0.5, 0.8660254, 0), the third z. The frame puts the
// front first, the cut edge (down) third and the arch's width second.
TEST(mVJaw, CalculateFrameOnHorseshoe)
{
    mVJaw jaw;
    BuildHorseshoe(jaw);
    jaw.CalculateFrame();
    const mVFrame& f = jaw.GetFrame();
    ExpectNear(f.GetOrigin(), -2.091451049286, 6.818651901614, 10.0);
    ExpectNear(f.DirX(), -0.5, 0.866025403784, 0.0);
    ExpectNear(f.DirY(), 0.866025403784, 0.5, 0.0);
    ExpectNear(f.DirZ(), 0.0, 0.0, -1.0);
}

// The mid-section crosses the front between the two half-circle samples around (0, 25): the
// foremost section point is the outer wall at 29 cos(pi / 46), the lowest along the third
// axis the ridge top at z = 9 (14 after the move); turned and moved as the mesh.
TEST(mVJaw, CalculateIncisorFrameOnHorseshoe)
{
    mVJaw jaw;
    BuildHorseshoe(jaw);
    const mVFrame before = jaw.GetFrame();
    const mVFrame f = jaw.CalculateIncisorFrame();
    ExpectNear(f.GetOrigin(), -11.466197153263, 23.056188461759, 14.0);
    ExpectNear(f.DirX(), -0.5, 0.866025403784, 0.0);
    ExpectNear(f.DirZ(), 0.0, 0.0, -1.0);
    EXPECT_EQ(jaw.GetFrame().GetOrigin(), before.GetOrigin());
}

// Mirrored upside down, the same scan gets its third axis flipped to the new cut side.
TEST(mVJaw, FrameFollowsTheCutEdge)
{
    mVJaw jaw;
    BuildHorseshoe(jaw);
    mVMatrix flip(4, 4);
    flip.SetIdentity();
    flip[1][1] = -1.0;
    flip[2][2] = -1.0;
    jaw.Transform(flip);
    jaw.CalculateFrame();
    ExpectNear(jaw.GetFrame().DirZ(), 0.0, 0.0, 1.0);
    ExpectNear(jaw.GetFrame().DirX(), -0.5, -0.866025403784, 0.0);
}

TEST(mVJaw, FewerThanThreeVerticesKeepTheFrame)
{
    mVJaw jaw;
    const mVFrame frame(mVPoint(1, 2, 3), mVVector(0, 0, 1), mVVector(1, 0, 0));
    jaw.SetFrame(frame);
    jaw.AddVertex(mVPoint(0, 0, 0));
    jaw.AddVertex(mVPoint(1, 0, 0));
    jaw.CalculateFrame();
    EXPECT_EQ(jaw.GetFrame().GetOrigin(), frame.GetOrigin());
    EXPECT_EQ(jaw.GetFrame().DirX(), frame.DirX());
    const mVFrame incisor = jaw.CalculateIncisorFrame();
    EXPECT_EQ(incisor.GetOrigin(), mVPoint());
    EXPECT_TRUE(incisor.DirX().IsZero() && incisor.DirZ().IsZero());
}

// A closed mesh has no cut edge: the step that needs it is skipped.
TEST(mVJaw, ClosedMeshStillGetsAFrame)
{
    const double extents[3] = {30.0, 10.0, 4.0};
    const auto box = mVMesh::CreateBoxMesh(mVFrame::World(), extents);
    mVFrame frame;
    ASSERT_TRUE(mVJawFrameHelper::CalculateFrame(*box, frame));
    EXPECT_TRUE(frame.IsValid());
    EXPECT_NEAR(std::abs(frame.DirX()[0]) + std::abs(frame.DirY()[0]), 1.0, 1e-9);
}

TEST(mVJaw, TransformMovesMeshAndFrame)
{
    mVJaw jaw;
    test_common::BuildSquare(jaw);
    jaw.SetFrame(mVFrame(mVPoint(0, 0, 0), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    mVMatrix m(4, 4);
    m.SetIdentity();
    m[0][0] = m[1][1] = 0.0;
    m[0][1] = -1.0;
    m[1][0] = 1.0;
    m[2][3] = 7.0;
    jaw.Transform(m);
    EXPECT_EQ(jaw.GetVertex(1).GetPos(), mVPoint(0, 1, 7));
    EXPECT_TRUE(test_common::MeshInvariantsHold(jaw));
    ExpectNear(jaw.GetFrame().GetOrigin(), 0, 0, 7);
    ExpectNear(jaw.GetFrame().DirX(), 0, 1, 0);
    EXPECT_EQ(jaw.GetJawVertices().size(), 4u);
    EXPECT_EQ(jaw.GetJawFaces().size(), 2u);
    EXPECT_EQ(jaw.GetObjectType(), JAW_TYPE);
}
} // namespace
