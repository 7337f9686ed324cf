#include "../../common/MeshInvariants.h"
#include "core/mesh/mVParameterizedMeshMgr.h"
#include "core/model/mVAttachGeoFree.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "math/mVStreamIO.h"
#include "tools/samplecase/mVSampleCase.h"

#include <algorithm>
#include <cfloat>
#include <gtest/gtest.h>
#include <sstream>

struct mVAttachGeoFreePrivateAccess
{
    static const mVToothCrown* Crown(const mVAttachGeoFree& shape) { return shape.m_crown.get(); }
};

namespace
{
using Access = mVAttachGeoFreePrivateAccess;

// Sample crowns: a cusp vertex, then 10 rings of 24 vertices from the cusp to the cervix.
int32_t RingVertex(int ring, int j)
{
    return 1 + (ring - 1) * 24 + j;
}

// Closest point on triangle abc to p (the usual region walk).
mVPoint ClosestOnTriangle(const mVPoint& p, const mVPoint& a, const mVPoint& b, const mVPoint& c)
{
    const mVVector ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const mVVector bp = p - b;
    const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const mVVector cp = p - c;
    const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

double DistanceToSurface(const mVMesh& mesh, const mVPoint& p)
{
    double best = DBL_MAX;
    for (const mVFace& f : mesh.GetFaces())
        best = std::min(best,
                        p.DistanceToPoint(ClosestOnTriangle(p, mesh.GetVertex(f.VtxId(0)).GetPos(),
                                                            mesh.GetVertex(f.VtxId(1)).GetPos(),
                                                            mesh.GetVertex(f.VtxId(2)).GetPos())));
    return best;
}

class FreeAttachOnSampleCrown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = mVSampleCase::Build(mVSampleCaseOptions{});
        tooth = model->GetTooth(11);
        ASSERT_NE(tooth, nullptr);
        // The strip next to the cervix is gum, so the crown is a proper part of the tooth.
        for (int32_t f = 0; f < tooth->GetFaceCount(); ++f)
            for (int k = 0; k < 3; ++k)
                if (tooth->GetFace(f).VtxId(k) >= RingVertex(10, 0))
                    tooth->GetFace(f).SetFaceStyle(FACE_STYLE_GUM);
    }

    // A free shape on tooth 11 with the given path, read from its record.
    void Load(mVAttachGeoFree& shape, const std::vector<int32_t>& path, bool closed,
              double radius) const
    {
        std::ostringstream out;
        mVAttachGeo("free", AttachCutIndication).Write(out, 0);
        mVStreamIO::Write(out, static_cast<int32_t>(path.size()));
        for (const int32_t id : path)
            mVStreamIO::Write(out, id);
        out.put(closed ? '\1' : '\0');
        mVStreamIO::Write(out, radius);
        mVStreamIO::Write(out, int32_t{11});
        std::istringstream in(out.str());
        ASSERT_TRUE(shape.Read(in, 0, model.get()));
        ASSERT_EQ(shape.GetTooth(), tooth);
    }

    std::unique_ptr<mVModel> model;
    mVTooth* tooth = nullptr;
};

TEST_F(FreeAttachOnSampleCrown, TubeFollowsTheCrownThroughThePickedVertices)
{
    const std::vector<int32_t> path = {RingVertex(3, 2), RingVertex(5, 5), RingVertex(7, 7),
                                       RingVertex(8, 4)};
    const double radius = 0.25;
    mVAttachGeoFree shape;
    Load(shape, path, false, radius);
    shape.StartEdit();
    const mVToothCrown* crown = Access::Crown(shape);
    ASSERT_NE(crown, nullptr);
    EXPECT_LT(crown->GetFaceCount(), tooth->GetFaceCount());
    EXPECT_NE(mVParameterizedMeshMgr::GetInstance()->GetMesh2D(crown), nullptr);

    shape.CalculateGeo();
    ASSERT_GT(shape.GetFaceCount(), 0);
    EXPECT_TRUE(test_common::MeshInvariantsHold(shape));
    EXPECT_TRUE(shape.IsUpdateVBO());
    // Every tube vertex stays within the radius (and the fit's slack) of the crown surface.
    for (const mVVertex& v : shape.GetVertices())
        ASSERT_LT(DistanceToSurface(*tooth, v.GetPos()), radius + 0.1);
    // The tube's axis runs through every picked vertex: a ring of the radius around the inner
    // ones, the centre of an end cap at the two ends.
    for (size_t k = 0; k < path.size(); ++k)
    {
        double nearest = DBL_MAX;
        for (const mVVertex& v : shape.GetVertices())
            nearest =
                std::min(nearest, v.GetPos().DistanceToPoint(tooth->GetVertex(path[k]).GetPos()));
        const bool end = k == 0 || k + 1 == path.size();
        EXPECT_NEAR(nearest, end ? 0.0 : radius, 0.02) << path[k];
    }

    shape.FinishEdit();
    EXPECT_EQ(Access::Crown(shape), nullptr);
    EXPECT_EQ(mVParameterizedMeshMgr::GetInstance()->GetMesh2D(crown), nullptr);
}

// The nearest distance from p to a vertex of the shape.
double NearestShapeVertex(const mVMesh& shape, const mVPoint& p)
{
    double nearest = DBL_MAX;
    for (const mVVertex& v : shape.GetVertices())
        nearest = std::min(nearest, v.GetPos().DistanceToPoint(p));
    return nearest;
}

TEST_F(FreeAttachOnSampleCrown, ClosedPathGivesAClosedTube)
{
    const std::vector<int32_t> path = {RingVertex(4, 0), RingVertex(4, 6), RingVertex(6, 5),
                                       RingVertex(6, 1)};
    const double radius = 0.2;
    mVAttachGeoFree shape;
    Load(shape, path, true, radius);
    shape.StartEdit();
    shape.CalculateGeo();
    ASSERT_GT(shape.GetFaceCount(), 0);
    EXPECT_TRUE(shape.IsClosure());
    // No end caps: a ring of the radius around every picked vertex, the first included, and
    // the tube runs on from the last picked vertex back to the first.
    for (const int32_t id : path)
        EXPECT_NEAR(NearestShapeVertex(shape, tooth->GetVertex(id).GetPos()), radius, 0.02) << id;
    mVPoint closing = tooth->GetVertex(path.back()).GetPos();
    closing += tooth->GetVertex(path.front()).GetPos();
    EXPECT_LT(NearestShapeVertex(shape, closing * 0.5), radius + 0.15);
    shape.FinishEdit();
}

TEST_F(FreeAttachOnSampleCrown, AFailedCurveKeepsTheOldTube)
{
    mVAttachGeoFree shape;
    Load(shape, {RingVertex(3, 2), RingVertex(7, 7)}, false, 0.25);
    shape.StartEdit();
    shape.CalculateGeo();
    ASSERT_GT(shape.GetFaceCount(), 0);
    const mVMesh before(shape);
    // Without its parameter mesh the crown takes no curve.
    const mVToothCrown* crown = Access::Crown(shape);
    ASSERT_NE(crown, nullptr);
    mVParameterizedMeshMgr::GetInstance()->RemoveItem(crown);
    shape.SetRadius(0.5);
    shape.CalculateGeo();
    ASSERT_EQ(shape.GetFaceCount(), before.GetFaceCount());
    ASSERT_EQ(shape.GetVertexCount(), before.GetVertexCount());
    for (int32_t v = 0; v < shape.GetVertexCount(); ++v)
        EXPECT_EQ(shape.GetVertex(v).GetPos(), before.GetVertex(v).GetPos()) << v;
    shape.FinishEdit();
}

TEST_F(FreeAttachOnSampleCrown, OneVertexPathOrNoEditLeavesTheGeometry)
{
    mVAttachGeoFree shape;
    Load(shape, {RingVertex(4, 3)}, false, 0.25);
    shape.CalculateGeo(); // no edit open
    EXPECT_EQ(shape.GetFaceCount(), 0);
    shape.StartEdit();
    shape.CalculateGeo();
    EXPECT_EQ(shape.GetFaceCount(), 0);
    shape.FinishEdit();
    shape.FinishEdit();
}

TEST_F(FreeAttachOnSampleCrown, CopiesHoldNoCrownAndOpenEditsAreFinished)
{
    auto shape = std::make_unique<mVAttachGeoFree>();
    Load(*shape, {RingVertex(3, 2), RingVertex(7, 7)}, false, 0.25);
    shape->StartEdit();
    const mVAttachGeoFree copy(*shape);
    EXPECT_EQ(Access::Crown(copy), nullptr);
    EXPECT_EQ(copy.GetPathVtx(), shape->GetPathVtx());
    // A second start replaces the crown; destroying the shape finishes the open edit (the
    // sanitizer build would report a leaked crown).
    shape->StartEdit();
    const mVToothCrown* crown = Access::Crown(*shape);
    ASSERT_NE(crown, nullptr);
    mVAttachGeoFree assigned;
    Load(assigned, {RingVertex(3, 2)}, false, 0.25);
    assigned.StartEdit();
    assigned = *shape;
    EXPECT_EQ(Access::Crown(assigned), nullptr);
    shape.reset();
    EXPECT_EQ(mVParameterizedMeshMgr::GetInstance()->GetMesh2D(crown), nullptr);
}

TEST(mVAttachGeoFreeEdit, WithoutToothNoEditOpens)
{
    mVAttachGeoFree shape;
    shape.StartEdit();
    EXPECT_EQ(Access::Crown(shape), nullptr);
    shape.CalculateGeo();
    EXPECT_EQ(shape.GetFaceCount(), 0);
}
} // namespace
