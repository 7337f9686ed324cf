// Rebuilding tooth reference features: cusp-tip vertices of the sample crowns against an
// independent script of the rules, centre curve and facial axis on an ellipsoid crown against
// its analytic sections, the canonical orders, the crown's registration, and rebuilt features
// saved and read back with the case.

#include "common/MeshBuilders.h"
#include "common/ParamNames.h"
#include "common/ScratchDir.h"
#include "core/mesh/mVEdgePoint.h"
#include "core/mesh/mVParameterizedMeshMgr.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "core/model/mVToothRef.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "tools/samplecase/mVSampleCase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct mVToothRefPrivateAccess
{
    static bool IsRootPoint(const mVToothRef& r, const mVEdgePoint& p) { return r.IsRootPoint(p); }
    static void RemoveRootPoint(const mVToothRef& r, std::vector<mVEdgePoint>& points)
    {
        r.RemoveRootPoint(points);
    }
    static int SnapToVtx(const mVToothRef& r, const std::vector<mVVertex>& v, const mVEdgePoint& p)
    {
        return r.SnapToVtx(v, p);
    }
};

namespace
{
// ---------------------------------------------------------------- sample crowns and script

// The crowns the script reads, one of each kind and both sides of both jaws.
const int FixtureTeeth[] = {11, 13, 14, 16, 36, 45};

// The sample crowns' data as fixtures/sample_crowns.txt holds it: number, frame (origin and
// three axes), gum-line centre, vertex positions; doubles printed exactly.
std::string CrownData(const mVModel& model)
{
    std::ostringstream out;
    char line[160];
    const auto put = [&](const mVPoint& p)
    {
        std::snprintf(line, sizeof line, " %.17g %.17g %.17g", p[0], p[1], p[2]);
        out << line;
    };
    for (const int fdi : FixtureTeeth)
    {
        const mVTooth& tooth = *model.GetTooth(fdi);
        const mVFrame& frame = tooth.GetFrame();
        out << "tooth " << fdi << "\nframe";
        put(frame.GetOrigin());
        put(mVPoint() + frame.DirX());
        put(mVPoint() + frame.DirY());
        put(mVPoint() + frame.DirZ());
        out << "\ncentre";
        put(tooth.GetGumLine().GetCenterPos());
        out << "\nvertices " << tooth.GetVertexCount() << "\n";
        for (const mVVertex& v : tooth.GetVertices())
        {
            put(v.GetPos());
            out << "\n";
        }
    }
    return out.str();
}

// Cusp-tip vertices by the rules, from fixtures/tooth_features.py over sample_crowns.txt:
// number, then (side, id) pairs in list order.
struct ScriptFeatures
{
    int fdi;
    std::vector<std::pair<int, int>> features;
};
// clang-format off
const ScriptFeatures Expected[] = {
#include "fixtures/tooth_features.inc"
};
// clang-format on

class SampleCrowns : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_model = mVSampleCase::Build(mVSampleCaseOptions()).release(); }
    static void TearDownTestSuite()
    {
        delete s_model;
        s_model = nullptr;
    }
    static mVModel* s_model;
};
mVModel* SampleCrowns::s_model = nullptr;

TEST_F(SampleCrowns, AreTheCrownsTheScriptRead)
{
    const std::string data = CrownData(*s_model);
    // MOLVEX_WRITE_SAMPLE_CROWNS=<file> rewrites the script's input after a change of the
    // sample case; the script then gives the new literals.
    if (const char* path = std::getenv("MOLVEX_WRITE_SAMPLE_CROWNS"))
        std::ofstream(path) << data;
    std::ifstream in(MOLVEX_FIXTURES "/sample_crowns.txt");
    ASSERT_TRUE(in);
    const std::string stored((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_TRUE(stored == data) << "the sample crowns changed: rewrite the fixture and rerun "
                                   "fixtures/tooth_features.py";
}

TEST_F(SampleCrowns, FeatureVerticesFollowTheScript)
{
    for (const ScriptFeatures& expected : Expected)
    {
        mVTooth tooth(*s_model->GetTooth(expected.fdi));
        mVToothRef& ref = tooth.GetToothRef();
        ref.GetFeatureVtx().clear();
        ASSERT_TRUE(tooth.TryFixToothRef()) << expected.fdi;
        std::vector<std::pair<int, int>> got;
        for (const mVFeatureVtx& f : ref.GetFeatureVtx())
            got.emplace_back(static_cast<int>(f.Side()), f.GetVtxId());
        EXPECT_EQ(got, expected.features) << expected.fdi;
    }
}

TEST_F(SampleCrowns, FeaturesAreAppendedAfterThoseListed)
{
    mVTooth tooth(*s_model->GetTooth(16));
    mVToothRef& ref = tooth.GetToothRef();
    ref.SetFeatureVtx({mVFeatureVtx(3, mV::Lingual)});
    ref.SetCenterCurve(nullptr);
    // Only an empty list is rebuilt by Initialize.
    ASSERT_TRUE(ref.Initialize());
    EXPECT_EQ(ref.GetFeatureVtx().size(), 1u);
}

TEST_F(SampleCrowns, RebuiltFeaturesSurviveSaveAndReopen)
{
    mVModel& model = *s_model;
    for (mVTooth* tooth : model.GetTeeth())
    {
        mVToothRef& ref = tooth->GetToothRef();
        ref.GetFeatureVtx().clear();
        ref.SetCenterCurve(nullptr);
        ASSERT_TRUE(tooth->TryFixToothRef()) << tooth->GetFDI();
        ref.Correct();
        ASSERT_TRUE(ref.TryFixFacc()) << tooth->GetFDI();
        ASSERT_NE(ref.GetCenterCurve(), nullptr);
        EXPECT_NE(ref.GetCenterCurve()->GetCurve(), nullptr) << tooth->GetFDI();
        ref.Clean();
    }
    const test_common::ScratchDir dir;
    ASSERT_TRUE(model.SaveModelFile(dir.File("rebuilt.mvd")));
    mVModel back;
    ASSERT_TRUE(back.OpenModelFile(dir.File("rebuilt.mvd")));
    ASSERT_EQ(back.GetTeeth().size(), model.GetTeeth().size());
    for (const mVTooth* tooth : model.GetTeeth())
    {
        const mVToothRef& a = tooth->GetToothRef();
        const mVToothRef& b = back.GetTooth(tooth->GetFDI())->GetToothRef();
        ASSERT_EQ(a.GetFeatureVtx().size(), b.GetFeatureVtx().size());
        for (size_t i = 0; i < a.GetFeatureVtx().size(); ++i)
        {
            EXPECT_EQ(a.GetFeatureVtx()[i].GetVtxId(), b.GetFeatureVtx()[i].GetVtxId());
            EXPECT_EQ(a.GetFeatureVtx()[i].Side(), b.GetFeatureVtx()[i].Side());
        }
        int32_t ia[3], ib[3];
        a.GetCenterCurve()->GetVtxId(ia);
        ASSERT_NE(b.GetCenterCurve(), nullptr);
        b.GetCenterCurve()->GetVtxId(ib);
        EXPECT_TRUE(std::equal(ia, ia + 3, ib)) << tooth->GetFDI();
        ASSERT_NE(b.GetFacc(), nullptr);
        EXPECT_EQ(a.GetFacc()->GetFAPoint(), b.GetFacc()->GetFAPoint());
        EXPECT_NE(b.GetFacc()->GetCurve(), nullptr);
    }
}

// ---------------------------------------------------------------- the ellipsoid crown

// Semi-axes along x (mesial), y (buccal) and z (towards the root); faces whose centroid lies
// beyond z = RootFrom are root faces.
constexpr double kA = 4.0, kB = 2.5, kC = 5.0, RootFrom = 2.0;
// The mesh's chords: its points lie this close to the ellipsoid (implicit value).
constexpr double Chord = 0.03;

double Implicit(const mVPoint& p)
{
    return p[0] * p[0] / (kA * kA) + p[1] * p[1] / (kB * kB) + p[2] * p[2] / (kC * kC);
}

int32_t VertexAt(const mVMesh& mesh, const mVPoint& p)
{
    double d = 0.0;
    const int32_t id = mesh.NearestVxtId(p, d);
    return d < 1e-9 ? id : -1;
}

// An ellipsoid tooth with the world axes as frame (upper left: Direction(2) is +y); the
// gum-line centre is an extra, faceless vertex at (0, 0, -2), above the occlusal tip.
std::unique_ptr<mVTooth> MakeCrown(int fdi)
{
    auto tooth = std::make_unique<mVTooth>();
    tooth->CopyGeometry(*test_common::MakeSphere(1.0, mVPoint(), 4));
    for (mVVertex& v : tooth->GetVertices())
    {
        const mVPoint p = v.GetPos();
        v.GetPos() = mVPoint(p[0] * kA, p[1] * kB, p[2] * kC);
    }
    for (mVFace& face : tooth->GetFaces())
    {
        double z = 0.0;
        for (int k = 0; k < 3; ++k)
            z += tooth->GetVertex(face.VtxId(k)).GetPos()[2] / 3.0;
        if (z > RootFrom)
            face.SetFaceStyle(FACE_STYLE_GUM);
    }
    tooth->CalculateFaceNormal();
    tooth->SetFDI(fdi);
    tooth->SetFrame(mVFrame(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    tooth->GetGumLine().SetOwnerMesh(tooth.get());
    tooth->GetGumLine().SetCenterVtx(tooth->AddVertex(mVPoint(0, 0, -2)));
    return tooth;
}

// The section vertex nearest to the centre is the occlusal tip; the ends are the first
// section points beyond the slab |x| <= a / 2, snapped to a vertex: within an edge of
// x = +-a / 2 on the occlusal half, mesial on +x. Returns the mesial and distal ends.
std::pair<mVPoint, mVPoint> ExpectSpansTheSlabOverTheTip(const mVTooth& tooth,
                                                         const mVCenterCurve& curve)
{
    EXPECT_EQ(curve.GetMiddleVtx(), VertexAt(tooth, mVPoint(0, 0, -kC)));
    const double edge = 1.5 * tooth.CalculateAveEdgeLength();
    const mVPoint mesial = tooth.GetVertex(curve.GetMesialVtx()).GetPos();
    const mVPoint distal = tooth.GetVertex(curve.GetDistalVtx()).GetPos();
    EXPECT_NEAR(mesial[0], kA / 2, edge);
    EXPECT_NEAR(distal[0], -kA / 2, edge);
    EXPECT_LT(mesial[2], 0.0);
    EXPECT_LT(distal[2], 0.0);
    return {mesial, distal};
}

TEST(EllipsoidCrown, CentreCurveSpansTheMiddleHalfOverTheTip)
{
    const auto tooth = MakeCrown(16);
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.Initialize());
    const mVCenterCurve* curve = ref.GetCenterCurve();
    ASSERT_NE(curve, nullptr);
    const auto [mesial, distal] = ExpectSpansTheSlabOverTheTip(*tooth, *curve);
    const double edge = 1.5 * tooth->CalculateAveEdgeLength();
    EXPECT_NEAR(mesial[1], 0.0, edge);
    EXPECT_NEAR(distal[1], 0.0, edge);
    // The curve over the crown runs through the three vertices, mesial to distal.
    const mVSplineCurve* spline = curve->GetCurve();
    ASSERT_NE(spline, nullptr);
    EXPECT_LT((spline->Evaluate(0.0) - mesial).Magnitude(), 1e-6);
    EXPECT_LT((spline->Evaluate(1.0) - distal).Magnitude(), 1e-6);
}

TEST(EllipsoidCrown, AClosedSectionIsOpenedFarthestFromTheCentre)
{
    // Crown faces everywhere but a buccal cap (y > 1.5): the section y = 0 runs round the
    // whole ellipse. It is opened at its point farthest from the centre, the top of the
    // root end, so the walk from the tip reaches both slab borders on the occlusal half.
    // The faces are renumbered from the tip up, so that the section, as cut, starts beside
    // the tip inside the slab.
    const auto tooth = MakeCrown(16);
    std::vector<mVPoint> points;
    for (const mVVertex& v : tooth->GetVertices())
        points.push_back(v.GetPos());
    std::vector<test_common::Triangle> faces;
    for (const mVFace& face : tooth->GetFaces())
        faces.push_back({face.VtxId(0), face.VtxId(1), face.VtxId(2)});
    const auto height = [&points](const test_common::Triangle& t)
    { return points[t[0]][2] + points[t[1]][2] + points[t[2]][2]; };
    std::stable_sort(faces.begin(), faces.end(),
                     [&height](const test_common::Triangle& a, const test_common::Triangle& b)
                     { return height(a) < height(b); });
    tooth->CopyGeometry(*test_common::MakeMesh(points, faces));
    for (mVFace& face : tooth->GetFaces())
    {
        double y = 0.0;
        for (int k = 0; k < 3; ++k)
            y += tooth->GetVertex(face.VtxId(k)).GetPos()[1] / 3.0;
        face.SetFaceStyle(y > 1.5 ? FACE_STYLE_GUM : FACE_STYLE_NORMAL);
    }
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.Initialize());
    const mVCenterCurve* curve = ref.GetCenterCurve();
    ASSERT_NE(curve, nullptr);
    ExpectSpansTheSlabOverTheTip(*tooth, *curve);
}

TEST(EllipsoidCrown, ASectionThroughNoVertexGivesNoCentreCurve)
{
    // The gum-line centre a little off y = 0: the section plane passes between the vertices.
    const auto tooth = MakeCrown(16);
    tooth->GetVertex(tooth->GetGumLine().GetCenterVtx()).GetPos() = mVPoint(0, 0.0123, -2);
    mVToothRef& ref = tooth->GetToothRef();
    EXPECT_FALSE(ref.Initialize());
    EXPECT_EQ(ref.GetCenterCurve(), nullptr);
}

TEST(EllipsoidCrown, FacialAxisMeetsTheBuccalSectionHalfWayUp)
{
    const auto tooth = MakeCrown(21);
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.TryFixFacc());
    const mVFacc* facc = ref.GetFacc();
    ASSERT_NE(facc, nullptr);
    ASSERT_NE(facc->GetCurve(), nullptr);
    const mVPoint fa = facc->GetFAPoint();
    // On the x = 0 section, buccal, on the surface.
    EXPECT_NEAR(fa[0], 0.0, 1e-9);
    EXPECT_GT(fa[1], 0.0);
    EXPECT_NEAR(Implicit(fa), 1.0, Chord);
    // Half way between the curve's ends along the tooth axis, which run from the occlusal
    // tip to the crown's buccal border.
    const mVPoint first = facc->GetCurve()->Evaluate(0.0);
    const mVPoint last = facc->GetCurve()->Evaluate(1.0);
    EXPECT_NEAR(fa[2], 0.5 * (first[2] + last[2]), 1e-9);
    EXPECT_NEAR(first[2], -kC, 0.1);
    EXPECT_NEAR(last[2], RootFrom, 0.5);
    EXPECT_NEAR(fa[1], kB * std::sqrt(1.0 - fa[2] * fa[2] / (kC * kC)), 0.05);
    // The frame keeps the tooth's axes.
    EXPECT_EQ(facc->GetFrame().DirX(), tooth->GetFrame().DirX());
    EXPECT_EQ(facc->GetFrame().DirZ(), tooth->GetFrame().DirZ());
}

TEST(EllipsoidCrown, AShortBuccalRunIsPaddedWithTheWholeSection)
{
    // Root faces cover the buccal side up to near the tip, so few crown points of the
    // section lie buccally before the occlusal-most one; the fit needs five.
    const auto tooth = MakeCrown(21);
    for (mVFace& face : tooth->GetFaces())
    {
        mVPoint centroid;
        for (int k = 0; k < 3; ++k)
            centroid = centroid + (tooth->GetVertex(face.VtxId(k)).GetPos() - mVPoint()) / 3.0;
        face.SetFaceStyle((centroid[1] > 0.0 && centroid[2] > -4.8) || centroid[2] > RootFrom
                              ? FACE_STYLE_GUM
                              : FACE_STYLE_NORMAL);
    }
    std::vector<std::vector<mVEdgePoint>> cuts;
    tooth->Intersect(mVPlane(mVPoint(), mVVector(1, 0, 0)), cuts);
    ASSERT_EQ(cuts.size(), 1u);
    std::vector<mVEdgePoint> chain = cuts.front();
    mVToothRefPrivateAccess::RemoveRootPoint(tooth->GetToothRef(), chain);
    // The chain runs from its buccal end; the fit points are those up to the occlusal-most
    // buccal one.
    if (chain.front().point[1] < 0.0)
        std::reverse(chain.begin(), chain.end());
    size_t f = 0;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].point[1] >= 0.0 && chain[i].point[2] < chain[f].point[2])
            f = i;
    ASSERT_LT(f + 1, 5u);
    ASSERT_GE(f + 1, 2u);
    ASSERT_TRUE(tooth->GetToothRef().TryFixFacc());
    // Padded and reversed: the curve starts at the section's far (lingual) end and ends at
    // its buccal end.
    const mVSplineCurve* curve = tooth->GetToothRef().GetFacc()->GetCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_LT((curve->Evaluate(0.0) - chain.back().point).Magnitude(), 1e-6);
    EXPECT_LT((curve->Evaluate(1.0) - chain.front().point).Magnitude(), 1e-6);
}

TEST(EllipsoidCrown, AnEmptyQuarterAddsNoFeatureVertex)
{
    // With the centre far on the mesial side no vertex lies mesially of it.
    const auto tooth = MakeCrown(26);
    tooth->SetVertex(tooth->GetGumLine().GetCenterVtx(), mVPoint(100, 0, -2));
    mVToothRef& ref = tooth->GetToothRef();
    ref.Initialize();
    const std::vector<mVFeatureVtx>& features = ref.GetFeatureVtx();
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[0].Side(), mV::Buccal);
    EXPECT_EQ(features[1].Side(), mV::Lingual);
    for (const mVFeatureVtx& f : features)
        EXPECT_TRUE(tooth->IsValidVtx(f.GetVtxId()));
}

TEST(EllipsoidCrown, AFailedFacialAxisKeepsTheOldOne)
{
    mVTooth empty;
    auto facc = std::make_unique<mVFacc>();
    facc->SetFrame(mVFrame(mVPoint(1, 2, 3), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    const mVFacc* kept = facc.get();
    empty.GetToothRef().SetFacc(facc.release());
    EXPECT_FALSE(empty.GetToothRef().TryFixFacc());
    EXPECT_EQ(empty.GetToothRef().GetFacc(), kept);
}

TEST(EllipsoidCrown, InitializeWithFeaturesOnlyCutsAndRegistersTheCrown)
{
    const auto tooth = MakeCrown(26);
    mVToothRef& ref = tooth->GetToothRef();
    const std::vector<mVFeatureVtx> features = {mVFeatureVtx(5, mV::Buccal)};
    ref.SetFeatureVtx(features);
    auto curve = std::make_unique<mVCenterCurve>();
    for (int i = 0; i < 3; ++i)
        curve->SetVtx(i, 7 + i);
    ref.SetCenterCurve(curve.release());
    ASSERT_TRUE(ref.Initialize());
    EXPECT_EQ(ref.GetFeatureVtx().size(), 1u);
    EXPECT_EQ(ref.GetCenterCurve()->GetMiddleVtx(), 8);
    EXPECT_EQ(ref.GetCenterCurve()->GetCurve(), nullptr);
    ASSERT_NE(ref.GetCrown(), nullptr);
    // Crown faces only: no gum face, every vertex mapped back to the tooth.
    for (const mVFace& f : ref.GetCrown()->GetFaces())
        EXPECT_NE(f.GetFaceStyle(), FACE_STYLE_GUM);
    EXPECT_NE(mVParameterizedMeshMgr::GetInstance()->GetMesh2D(ref.GetCrown()), nullptr);
}

TEST(EllipsoidCrown, TheCrownIsReleasedByCleanASecondInitializeAndTheEnd)
{
    auto tooth = MakeCrown(26);
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.Initialize());
    const mVMesh* first = ref.GetCrown();
    ASSERT_TRUE(ref.Initialize());
    const mVMesh* second = ref.GetCrown();
    mVParameterizedMeshMgr* registry = mVParameterizedMeshMgr::GetInstance();
    if (first != second)
    {
        EXPECT_EQ(registry->GetMesh2D(first), nullptr);
    }
    EXPECT_NE(registry->GetMesh2D(second), nullptr);
    ref.Clean();
    EXPECT_EQ(ref.GetCrown(), nullptr);
    EXPECT_EQ(registry->GetMesh2D(second), nullptr);
    ASSERT_TRUE(ref.Initialize());
    const mVMesh* third = ref.GetCrown();
    tooth.reset();
    EXPECT_EQ(registry->GetMesh2D(third), nullptr);
}

TEST(EllipsoidCrown, InitializeFailsWithoutCrownFaces)
{
    const auto tooth = MakeCrown(11);
    for (mVFace& f : tooth->GetFaces())
        f.SetFaceStyle(FACE_STYLE_GUM);
    EXPECT_FALSE(tooth->TryFixToothRef());
    EXPECT_EQ(tooth->GetToothRef().GetCrown(), nullptr);
    EXPECT_TRUE(tooth->GetToothRef().GetFeatureVtx().empty());
}

TEST(EllipsoidCrown, UpdateCenterCurveVtxRebuildsTheCurveThroughTheNewVertex)
{
    const auto tooth = MakeCrown(16);
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.Initialize());
    mVCenterCurve& curve = *ref.GetCenterCurve();
    int32_t before[3];
    curve.GetVtxId(before);
    const int32_t moved = VertexAt(*tooth, mVPoint(kA, 0, 0));
    ASSERT_GE(moved, 0);
    // Refused: an index outside 0..2 and an id outside the tooth.
    ref.UpdateCenterCurveVtx(3, moved);
    ref.UpdateCenterCurveVtx(0, tooth->GetVertexCount());
    int32_t after[3];
    curve.GetVtxId(after);
    EXPECT_TRUE(std::equal(before, before + 3, after));
    ref.UpdateCenterCurveVtx(0, moved);
    EXPECT_EQ(curve.GetMesialVtx(), moved);
    ASSERT_NE(curve.GetCurve(), nullptr);
    EXPECT_LT((curve.GetCurve()->Evaluate(0.0) - mVPoint(kA, 0, 0)).Magnitude(), 1e-6);
    // Without a crown nothing changes.
    ref.Clean();
    ref.UpdateCenterCurveVtx(0, before[0]);
    EXPECT_EQ(curve.GetMesialVtx(), moved);
}

TEST(EllipsoidCrown, CreateCurveRefusesAnIdWithoutCrownPartner)
{
    const auto tooth = MakeCrown(16);
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.Initialize());
    mVCenterCurve curve(*ref.GetCenterCurve());
    ASSERT_NE(curve.GetCurve(), nullptr);
    // The root pole lies on root faces only.
    curve.SetVtx(1, VertexAt(*tooth, mVPoint(0, 0, kC)));
    EXPECT_FALSE(curve.CreateCurve(ref.GetCrown()));
    EXPECT_EQ(curve.GetCurve(), nullptr);
    EXPECT_FALSE(curve.CreateCurve(nullptr));
}

// ---------------------------------------------------------------- canonical orders

TEST(CenterCurveCorrect, PutsTheMesialEndFirstOnce)
{
    const auto tooth = MakeCrown(16);
    const int32_t plusX = VertexAt(*tooth, mVPoint(kA, 0, 0));
    const int32_t minusX = VertexAt(*tooth, mVPoint(-kA, 0, 0));
    const int32_t tip = VertexAt(*tooth, mVPoint(0, 0, -kC));
    mVCenterCurve curve;
    curve.SetVtx(0, minusX);
    curve.SetVtx(1, tip);
    curve.SetVtx(2, plusX);
    curve.SetCurve(mVSplineCurve::MakeInterpolateCurve(
                       {mVPoint(-kA, 0, 0), mVPoint(0, 0, -kC), mVPoint(kA, 0, 0)}, false)
                       .release());
    curve.Correct(tooth.get());
    EXPECT_EQ(curve.GetMesialVtx(), plusX);
    EXPECT_EQ(curve.GetDistalVtx(), minusX);
    EXPECT_LT((curve.GetCurve()->Evaluate(0.0) - mVPoint(kA, 0, 0)).Magnitude(), 1e-9);
    curve.Correct(tooth.get());
    EXPECT_EQ(curve.GetMesialVtx(), plusX);
    EXPECT_LT((curve.GetCurve()->Evaluate(0.0) - mVPoint(kA, 0, 0)).Magnitude(), 1e-9);
    // Ids outside the tooth are left alone.
    mVCenterCurve unset;
    unset.Correct(tooth.get());
    EXPECT_EQ(unset.GetMesialVtx(), -1);
}

// Four cusp-like vertices of the ellipsoid, one per quarter, named by side and end.
struct Quarters
{
    int32_t buccalMesial, buccalDistal, lingualMesial, lingualDistal;
};

Quarters FindQuarters(const mVMesh& mesh)
{
    const double s = std::sqrt(0.5);
    const auto at = [&](double x, double y)
    {
        double d = 0.0;
        return mesh.NearestVxtId(mVPoint(kA * x * s, kB * y * s, -1.0), d);
    };
    return {at(1, 1), at(-1, 1), at(1, -1), at(-1, -1)};
}

class MolarOrder : public ::testing::TestWithParam<std::vector<int>>
{
};

TEST_P(MolarOrder, EndsBuccalFirstEachPairMesialFirst)
{
    const auto tooth = MakeCrown(26);
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.Initialize());
    const Quarters q = FindQuarters(*tooth);
    const int32_t ids[4] = {q.buccalMesial, q.buccalDistal, q.lingualMesial, q.lingualDistal};
    std::vector<mVFeatureVtx> shuffled;
    for (const int i : GetParam())
        shuffled.emplace_back(ids[i], i % 2 ? mV::Lingual : mV::Buccal);
    ref.SetFeatureVtx(shuffled);
    ref.Correct();
    const std::vector<mVFeatureVtx>& out = ref.GetFeatureVtx();
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(out[static_cast<size_t>(i)].GetVtxId(), ids[i]) << i;
        EXPECT_EQ(out[static_cast<size_t>(i)].Side(), i < 2 ? mV::Buccal : mV::Lingual) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Permutations, MolarOrder,
                         ::testing::Values(std::vector<int>{0, 1, 2, 3},
                                           std::vector<int>{3, 2, 1, 0},
                                           std::vector<int>{2, 0, 3, 1},
                                           std::vector<int>{1, 3, 0, 2}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& info)
                         {
                             std::string name = "Order";
                             for (const int i : info.param)
                                 name += std::to_string(i);
                             return name;
                         });

TEST(FeatureOrder, PremolarSwapsIdsAndKeepsSides)
{
    const auto tooth = MakeCrown(24);
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.Initialize());
    const Quarters q = FindQuarters(*tooth);
    ref.SetFeatureVtx(
        {mVFeatureVtx(q.lingualMesial, mV::Buccal), mVFeatureVtx(q.buccalMesial, mV::Lingual)});
    ref.Correct();
    EXPECT_EQ(ref.GetFeatureVtx()[0].GetVtxId(), q.buccalMesial);
    EXPECT_EQ(ref.GetFeatureVtx()[0].Side(), mV::Buccal);
    EXPECT_EQ(ref.GetFeatureVtx()[1].GetVtxId(), q.lingualMesial);
    EXPECT_EQ(ref.GetFeatureVtx()[1].Side(), mV::Lingual);
}

struct UnsettledList
{
    const char* name;
    int fdi;
    std::vector<int32_t> ids;
};

void PrintTo(const UnsettledList& c, std::ostream* os)
{
    *os << c.name;
}

class FeatureOrderLeaves : public ::testing::TestWithParam<UnsettledList>
{
};

TEST_P(FeatureOrderLeaves, ListsOfOtherShapesAlone)
{
    const auto tooth = MakeCrown(GetParam().fdi);
    mVToothRef& ref = tooth->GetToothRef();
    ASSERT_TRUE(ref.Initialize());
    std::vector<mVFeatureVtx> list;
    for (const int32_t id : GetParam().ids)
        list.emplace_back(id, mV::Lingual);
    ref.SetFeatureVtx(list);
    ref.Correct();
    ASSERT_EQ(ref.GetFeatureVtx().size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(ref.GetFeatureVtx()[i].GetVtxId(), list[i].GetVtxId());
        EXPECT_EQ(ref.GetFeatureVtx()[i].Side(), mV::Lingual);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FeatureOrderLeaves,
    ::testing::Values(UnsettledList{"MolarOfThree", 16, {40, 10, 20}},
                      UnsettledList{"MolarWithInvalidId", 16, {40, 10, -1, 20}},
                      UnsettledList{"PremolarOfThree", 14, {40, 10, 20}},
                      UnsettledList{"PremolarWithIdBeyondMesh", 14, {40, 100000}},
                      UnsettledList{"Incisor", 11, {40, 10}}),
    test_common::ByName());

// ---------------------------------------------------------------- section points

// Two triangles sharing the edge 1-2: face 0 (0, 1, 2) is a crown face, face 1 (1, 3, 2) a
// root face; vertex 3 is on root faces only.
class SectionPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_common::BuildMesh(m_tooth, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                               {{0, 1, 2}, {1, 3, 2}});
        m_tooth.GetFace(1).SetFaceStyle(FACE_STYLE_GUM);
    }
    mVEdgePoint OnVertex(int32_t id) const
    {
        return {&m_tooth.GetVertex(id), m_tooth.GetVertex(id).GetPos()};
    }
    mVEdgePoint OnEdge(int32_t a, int32_t b, double t) const
    {
        const mVPoint pa = m_tooth.GetVertex(a).GetPos(), pb = m_tooth.GetVertex(b).GetPos();
        return {&m_tooth.GetEdge(m_tooth.GetEdgeIdFromVertex(a, b)), pa + (pb - pa) * t};
    }
    const mVToothRef& Ref() const { return m_tooth.GetToothRef(); }

    mVTooth m_tooth;
};

TEST_F(SectionPoints, RootPointsLieOnRootFacesOnly)
{
    // A boundary edge whose only face is a root face.
    EXPECT_TRUE(mVToothRefPrivateAccess::IsRootPoint(Ref(), OnEdge(1, 3, 0.5)));
    EXPECT_TRUE(mVToothRefPrivateAccess::IsRootPoint(Ref(), OnVertex(3)));
    // Between a root face and a crown face.
    EXPECT_FALSE(mVToothRefPrivateAccess::IsRootPoint(Ref(), OnVertex(1)));
    EXPECT_FALSE(mVToothRefPrivateAccess::IsRootPoint(Ref(), OnEdge(1, 2, 0.5)));
    EXPECT_FALSE(mVToothRefPrivateAccess::IsRootPoint(Ref(), OnEdge(0, 1, 0.5)));
    // No element: no face.
    EXPECT_TRUE(mVToothRefPrivateAccess::IsRootPoint(Ref(), mVEdgePoint{}));
}

TEST_F(SectionPoints, RemoveRootPointOpensAClosedSectionAtTheRoot)
{
    const mVEdgePoint c1 = OnVertex(0), c2 = OnEdge(0, 1, 0.5), c3 = OnVertex(1);
    const mVEdgePoint r1 = OnVertex(3), r2 = OnEdge(1, 3, 0.5);
    std::vector<mVEdgePoint> points = {c1, r1, r2, c2, c3};
    mVToothRefPrivateAccess::RemoveRootPoint(Ref(), points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].point, c2.point);
    EXPECT_EQ(points[1].point, c3.point);
    EXPECT_EQ(points[2].point, c1.point);
}

TEST_F(SectionPoints, SnapToVtxTakesTheNearerEnd)
{
    const std::vector<mVVertex>& v = m_tooth.GetVertices();
    EXPECT_EQ(mVToothRefPrivateAccess::SnapToVtx(Ref(), v, OnVertex(2)), 2);
    EXPECT_EQ(mVToothRefPrivateAccess::SnapToVtx(Ref(), v, OnEdge(0, 1, 0.25)), 0);
    EXPECT_EQ(mVToothRefPrivateAccess::SnapToVtx(Ref(), v, OnEdge(0, 1, 0.75)), 1);
    // Half way: the second end.
    int32_t a = -1, b = -1;
    m_tooth.GetEdge(m_tooth.GetEdgeIdFromVertex(0, 1)).Get2VtxId(a, b);
    EXPECT_EQ(mVToothRefPrivateAccess::SnapToVtx(Ref(), v, OnEdge(0, 1, 0.5)), b);
}
} // namespace
