// The dental arch curve: feature points, frame, beta-form estimate, spline fit, edits and
// its record.

#include "core/model/mVArchCurve.h"

#include "CaseTestUtil.h"
#include "ModelTestUtil.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "math/mVSplineCurve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using case_test::ExpectNear;

namespace
{
constexpr double kD = 30.0;
constexpr double kW = 50.0;
constexpr double kP = 0.8;
// The exponent of the least-squares fit through the origin of ln(v / D) on
// ln(1 - 4 u^2 / W^2) over the twelve perturbed points below, from
// numpy.linalg.lstsq(lnh[:, None], lng) with D = 30, W = 50 (fixtures/model_values.py).
constexpr double kFittedP = 0.7958298048535855;
// Height of the teeth above the base plane z = 0: collected points are projected.
constexpr double kLift = 2.0;

double Beta(double u)
{
    return kD * std::pow(1.0 - (2.0 * u / kW) * (2.0 * u / kW), kP);
}

// A tooth whose mesh holds the given vertices (no faces).
mVTooth* AddTooth(mVModel& model, int32_t fdi, const std::vector<mVPoint>& points)
{
    auto* tooth = new mVTooth;
    tooth->SetFDI(fdi);
    for (const mVPoint& p : points)
        tooth->AddVertex(p);
    model.AddEntity(tooth);
    return tooth;
}

// Centre curve with mesial vertex 0 and middle vertex 1.
void SetCentreCurve(mVTooth& tooth)
{
    auto* curve = new mVCenterCurve;
    curve->SetVtx(0, 0);
    curve->SetVtx(1, 1);
    tooth.GetToothRef().SetCenterCurve(curve);
}

void SetBuccal(mVTooth& tooth, const std::vector<int32_t>& ids)
{
    std::vector<mVFeatureVtx> features{mVFeatureVtx(0, mV::Lingual)};
    for (const int32_t id : ids)
        features.emplace_back(id, mV::Buccal);
    tooth.SetToothRef(nullptr);
    tooth.GetToothRef().SetFeatureVtx(features);
}

// An arch whose feature points lie on y = 30 (1 - (2x/50)^2)^0.8 with small offsets in y,
// front point (0, 30), back point (0, 0) and molars 17/27 at x = -25 and 25. quadrant is 1
// (teeth 1k on the -x side, 2k on +x) or 3 (3k, 4k).
void BuildArch(mVModel& model, int32_t quadrant, bool withMolars = true)
{
    const double us[6] = {3, 7.5, 11, 14.5, 18, 21.5};
    const int32_t right = quadrant * 10;
    const int32_t left = right + 10;
    for (int k = 1; k <= 7; ++k)
    {
        if (k == 7 && !withMolars)
            break;
        for (const int side : {-1, 1})
        {
            const double u = k == 7 ? 25.0 : us[k - 1];
            const double v = k == 7 ? 0.0 : Beta(u) + (side < 0 ? 0.05 * k : -0.03 * k);
            const double x = side * u;
            const int32_t fdi = (side < 0 ? right : left) + k;
            if (k <= 3)
            {
                // Mesial vertex (used by 1 and 2 only: 0.2 off the midline at y = D), middle.
                mVTooth* t = AddTooth(model, fdi, {{side * 0.2, kD, kLift}, {x, v, kLift}});
                SetCentreCurve(*t);
            }
            else if (k <= 5)
            {
                mVTooth* t = AddTooth(model, fdi, {{0, 0, 0}, {x, v, kLift}, {x, v + 9, kLift}});
                SetBuccal(*t, {1, 2});
            }
            else
            {
                mVTooth* t =
                    AddTooth(model, fdi, {{0, 0, 0}, {x - 0.5, v, kLift}, {x + 0.5, v, kLift}});
                SetBuccal(*t, {1, 2});
            }
        }
    }
}

mVJaw* AddJaw(mVModel& model, bool upper, const mVVector& z)
{
    auto* jaw = new mVJaw;
    jaw->SetUpper(upper);
    mVFrame frame;
    frame.Set(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0), z);
    jaw->SetFrame(frame);
    model.AddEntity(jaw);
    return jaw;
}

const mVPlane kBase(mVPoint(0, 0, 0), mVVector(0, 0, 1));
const mVLine kSymLine(mVPoint(0, 10, 0), mVVector(0, 1, 0));
} // namespace

TEST(mVArchCurve, FeaturePointsByToothType)
{
    mVModel model;
    BuildArch(model, 1);
    ExpectNear(mVArchCurve::GetFeaturePoint(model.GetTooth(13)),
               mVPoint(-11, Beta(11) + 0.15, kLift), 1e-12);
    ExpectNear(mVArchCurve::GetFeaturePoint(model.GetTooth(24)),
               mVPoint(14.5, Beta(14.5) - 0.12, kLift), 1e-12);
    ExpectNear(mVArchCurve::GetFeaturePoint(model.GetTooth(16)),
               mVPoint(-21.5, Beta(21.5) + 0.3, kLift), 1e-12);
    // A tooth without its features, or with a feature id outside its mesh, has none.
    mVTooth* bare = AddTooth(model, 36, {{1, 2, 3}});
    ExpectNear(mVArchCurve::GetFeaturePoint(bare), mVPoint(), 0.0);
    SetBuccal(*bare, {0, 7});
    ExpectNear(mVArchCurve::GetFeaturePoint(bare), mVPoint(), 0.0);
    ExpectNear(mVArchCurve::GetFeaturePoint(nullptr), mVPoint(), 0.0);
}

TEST(mVArchCurve, RecoversTheBetaFormOfItsTeeth)
{
    mVModel model;
    BuildArch(model, 1);
    AddJaw(model, true, mVVector(0, 0, -1));
    mVArchCurve arch(true, &model, kBase);
    ASSERT_TRUE(arch.CreateByDefault(kSymLine));
    EXPECT_NEAR(arch.GetBetaEquation().D, kD, 1e-12);
    EXPECT_NEAR(arch.GetBetaEquation().W, kW, 1e-12);
    EXPECT_NEAR(arch.GetBetaEquation().p, kFittedP, 1e-12);
    ExpectNear(arch.GetFrame().GetOrigin(), mVPoint(0, 0, 0), 1e-12);
    ExpectNear(arch.GetFrame().DirX(), mVVector(1, 0, 0), 1e-12);
    ExpectNear(arch.GetFrame().DirY(), mVVector(0, 1, 0), 1e-12);
    ExpectNear(arch.GetBasePlane().Normal(), mVVector(0, 0, 1), 0.0); // not flipped
    ExpectNear(arch.ApexPoint(), mVPoint(0, kD, 0), 1e-12);

    // The spline runs from one end of the arch over the apex to the other, in the plane.
    const mVSplineCurve* curve = arch.GetCurve();
    ASSERT_NE(curve, nullptr);
    const mVPoint a = curve->Evaluate(0.0);
    const mVPoint b = curve->Evaluate(1.0);
    EXPECT_NEAR(std::fabs(a[0]), kW / 2, 1e-3);
    EXPECT_NEAR(a[1], 0.0, 1e-3);
    EXPECT_NEAR(a[0], -b[0], 1e-3);
    ExpectNear(curve->Evaluate(0.5), mVPoint(0, kD, 0), 1e-3);
    for (double u = 0.0; u <= 1.0; u += 0.125)
        EXPECT_NEAR(curve->Evaluate(u)[2], 0.0, 1e-9);

    // The reversed symmetry line gives the same frame.
    mVArchCurve reversed(true, &model, kBase);
    ASSERT_TRUE(reversed.CreateByDefault(mVLine(mVPoint(0, 3, 0), mVVector(0, -1, 0))));
    ExpectNear(reversed.GetFrame().DirY(), mVVector(0, 1, 0), 1e-12);
    ExpectNear(reversed.GetFrame().GetOrigin(), mVPoint(0, 0, 0), 1e-12);
}

TEST(mVArchCurve, PresetValuesSurviveAndPlanesFlipOnlyForTheUpperArch)
{
    mVModel model;
    BuildArch(model, 1);
    BuildArch(model, 3);
    AddJaw(model, true, mVVector(0, 0, 1));
    mVArchCurve upper(true, &model, kBase);
    BetaEquation preset;
    preset.p = 1.5;
    upper.SetBetaEquation(preset);
    ASSERT_TRUE(upper.CreateByDefault(kSymLine));
    ExpectNear(upper.GetBasePlane().Normal(), mVVector(0, 0, -1), 0.0);
    ExpectNear(upper.GetFrame().DirX(), mVVector(-1, 0, 0), 1e-12);
    EXPECT_DOUBLE_EQ(upper.GetBetaEquation().p, 1.5);
    EXPECT_NEAR(upper.GetBetaEquation().W, kW, 1e-12);

    mVArchCurve lower(false, &model, kBase);
    ASSERT_TRUE(lower.CreateByDefault(kSymLine));
    ExpectNear(lower.GetBasePlane().Normal(), mVVector(0, 0, 1), 0.0);
    EXPECT_NEAR(lower.GetBetaEquation().p, kFittedP, 1e-12);
}

TEST(mVArchCurve, RefusesMissingModelJawOrTeeth)
{
    mVArchCurve noModel(true, nullptr, kBase);
    EXPECT_FALSE(noModel.CreateByDefault(kSymLine));

    mVModel model;
    BuildArch(model, 1, false);
    mVArchCurve noJaw(true, &model, kBase);
    EXPECT_FALSE(noJaw.CreateByDefault(kSymLine));

    // The lower jaw has no teeth: no front or back point.
    mVArchCurve empty(false, &model, kBase);
    EXPECT_FALSE(empty.CreateByDefault(kSymLine));
    EXPECT_EQ(empty.GetCurve(), nullptr);

    // Teeth of one point only: W from the single point, p cannot be fitted (every point
    // has v = 0 or is the apex).
    mVModel flat;
    AddTooth(flat, 31, {{0.2, 10, 0}, {0.2, 10, 0}});
    SetCentreCurve(*flat.GetTooth(31));
    mVArchCurve single(false, &flat, kBase);
    EXPECT_FALSE(single.CreateByDefault(kSymLine));
    EXPECT_EQ(single.GetCurve(), nullptr);
}

TEST(mVArchCurve, EditsRefitOrLeaveTheCurveUnchanged)
{
    mVArchCurve arch(false, nullptr, kBase);
    // Without a spline the waist and bottom edits do nothing.
    BetaEquation beta{kD, kW, kP};
    arch.SetBetaEquation(beta);
    arch.SetFrame(mVFrame(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    arch.UpdateWaistPoint(mVPoint(10, 20, 0));
    arch.UpdateBottomPoint(mVPoint(20, 0, 0));
    EXPECT_DOUBLE_EQ(arch.GetBetaEquation().p, kP);
    EXPECT_EQ(arch.GetCurve(), nullptr);

    arch.UpdateApexPoint(mVPoint(3, 28, 0));
    EXPECT_DOUBLE_EQ(arch.GetBetaEquation().D, 28.0);
    ASSERT_NE(arch.GetCurve(), nullptr);
    ExpectNear(arch.GetCurve()->Evaluate(0.5), mVPoint(0, 28, 0), 1e-3);

    // A waist point on the form of exponent 1.2 gives p = 1.2.
    const double u = 10.0;
    const double v = 28.0 * std::pow(1.0 - 4.0 * u * u / (kW * kW), 1.2);
    arch.UpdateWaistPoint(mVPoint(u, v, 0));
    EXPECT_NEAR(arch.GetBetaEquation().p, 1.2, 1e-12);
    const mVSplineCurve* before = arch.GetCurve();
    // Outside the arch, on the midline or below the origin: nothing changes.
    for (const mVPoint& w : {mVPoint(30, 5, 0), mVPoint(0, 20, 0), mVPoint(5, -3, 0)})
    {
        arch.UpdateWaistPoint(w);
        EXPECT_NEAR(arch.GetBetaEquation().p, 1.2, 1e-12);
        EXPECT_EQ(arch.GetCurve(), before);
    }
    arch.UpdateApexPoint(mVPoint(4, 0, 0));
    EXPECT_DOUBLE_EQ(arch.GetBetaEquation().D, 28.0);

    // Bottom: new origin on the symmetry line, W from the point, D to the curve's middle.
    arch.UpdateBottomPoint(mVPoint(22, -2, 0));
    ExpectNear(arch.GetFrame().GetOrigin(), mVPoint(0, -2, 0), 1e-12);
    EXPECT_DOUBLE_EQ(arch.GetBetaEquation().W, 44.0);
    EXPECT_NEAR(arch.GetBetaEquation().D, 30.0, 1e-3);
    arch.UpdateBottomPoint(mVPoint(0, 5, 0)); // on the symmetry line: W would be 0
    EXPECT_DOUBLE_EQ(arch.GetBetaEquation().W, 44.0);

    // Symmetry line: a parallel line moves the origin; its direction is turned forwards.
    arch.UpdateSymLine(mVLine(mVPoint(2, 0, 0), mVVector(0, -1, 0)));
    ExpectNear(arch.GetFrame().GetOrigin(), mVPoint(2, -2, 0), 1e-12);
    ExpectNear(arch.GetFrame().DirY(), mVVector(0, 1, 0), 1e-12);
    ExpectNear(arch.GetFrame().DirX(), mVVector(1, 0, 0), 1e-12);
    ExpectNear(arch.GetCurve()->Evaluate(0.5), arch.ApexPoint(), 1e-3);

    // Setting the held spline again keeps it; another one replaces it.
    arch.SetSplineCurve(arch.GetCurve());
    ASSERT_NE(arch.GetCurve(), nullptr);
    arch.SetSplineCurve(new mVSplineCurve);
    EXPECT_EQ(arch.GetCurve()->GetCtrlPointNum(), 0);
}

TEST(mVArchCurve, SymmetryLineFromTheTeeth)
{
    mVModel model;
    BuildArch(model, 1);
    BuildArch(model, 3);
    // 17 and 47 complete the 7s: the back point is their mean, at y = 0.
    mVLine line = mVArchCurve::EvaluateSymLine(&model, kBase);
    ExpectNear(line.Point(), mVPoint(0, kD, 0), 1e-12);
    ExpectNear(line.Direction(), mVVector(0, -1, 0), 1e-12);

    // Without 27 the 6s give the back point; 26 moved 4 outwards shifts their mean by 1.
    model.DeleteEntity(model.GetTooth(27));
    model.DeleteEntity(model.GetTooth(26));
    const double v26 = Beta(21.5) - 0.18;
    SetBuccal(*AddTooth(model, 26, {{0, 0, 0}, {25, v26, kLift}, {26, v26, kLift}}), {1, 2});
    line = mVArchCurve::EvaluateSymLine(&model, kBase);
    ExpectNear(line.Point(), mVPoint(0, kD, 0), 1e-12);
    mVVector towardsBack(1.0, Beta(21.5) + (0.3 - 0.18) / 2.0 - kD, 0.0);
    towardsBack.Normalize();
    ExpectNear(line.Direction(), towardsBack, 1e-12);

    // Without central incisors the front point is the origin.
    mVModel bare;
    AddTooth(bare, 16, {{0, 0, 0}});
    line = mVArchCurve::EvaluateSymLine(&bare, kBase);
    ExpectNear(line.Point(), mVPoint(0, 0, 0), 0.0);
}

TEST(mVArchCurve, RecordRoundTripAndHostileBytes)
{
    mVModel model;
    BuildArch(model, 3);
    mVArchCurve arch(false, &model, kBase);
    ASSERT_TRUE(arch.CreateByDefault(kSymLine));
    std::ostringstream out;
    arch.Write(out, 0x502);

    mVArchCurve back;
    std::istringstream in(out.str());
    ASSERT_TRUE(back.Read(in, 0));
    EXPECT_FALSE(back.IsUpper());
    EXPECT_EQ(back.GetBetaEquation().D, arch.GetBetaEquation().D);
    EXPECT_EQ(back.GetBetaEquation().W, arch.GetBetaEquation().W);
    EXPECT_EQ(back.GetBetaEquation().p, arch.GetBetaEquation().p);
    ExpectNear(back.GetFrame().DirX(), arch.GetFrame().DirX(), 0.0);
    EXPECT_EQ(back.GetBasePlane().GetCoefD(), arch.GetBasePlane().GetCoefD());
    ASSERT_NE(back.GetCurve(), nullptr);
    EXPECT_EQ(back.GetCurve()->ControlPoint(), arch.GetCurve()->ControlPoint());
    EXPECT_EQ(back.GetCurve()->KnotVec(), arch.GetCurve()->KnotVec());
    std::ostringstream again;
    back.Write(again, 0);
    EXPECT_EQ(again.str(), out.str());

    // Copies own their spline.
    const mVArchCurve copy(arch);
    EXPECT_NE(copy.GetCurve(), arch.GetCurve());
    mVArchCurve assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetCurve()->ControlPoint(), arch.GetCurve()->ControlPoint());

    // Without a spline an empty record is written and read back as none.
    mVArchCurve none(true, nullptr, kBase);
    std::ostringstream empty;
    none.Write(empty, 0);
    std::istringstream emptyIn(empty.str());
    ASSERT_TRUE(back.Read(emptyIn, 0));
    EXPECT_EQ(back.GetCurve(), nullptr);
    EXPECT_TRUE(back.IsUpper());

    model_test::SweepHostile(out.str(),
                             [](std::istream& s)
                             {
                                 mVArchCurve a;
                                 return a.Read(s, 0);
                             });
}
