// Tip and torque of teeth turned by known angles, checked against values computed with numpy
// (fixtures/step_measure_angles.py), and the cases that give no angle.

#include "core/model/mVStepMeasure.h"

#include "PlanTestUtil.h"
#include "common/ParamNames.h"
#include "common/Transforms.h"
#include "core/model/mVArchCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using plan_test::PlanCase;

namespace
{
// Lean of every facial-axis record about its tooth's X axis. It is why an unturned tooth expects a
// torque of 20 or -20 rather than 0.
constexpr double kLeanDeg = 20.0;
constexpr double kDeg = 3.14159265358979 / 180.0;

// Rotation columns as three vectors: Rz(tip) Rx(torque), angles in degrees.
struct Rotation
{
    // col[j] is the image of world axis j, so component i of it is row i, column j of the matrix.
    mVVector col[3];
};

// The torque about X acts first and the tip then turns the result about the fixed world Z.
// Swapping the factors would give other angles whenever both are non-zero.
Rotation Turn(double tipDeg, double torqueDeg)
{
    const double cz = std::cos(tipDeg * kDeg), sz = std::sin(tipDeg * kDeg);
    const double cx = std::cos(torqueDeg * kDeg), sx = std::sin(torqueDeg * kDeg);
    // Rz * Rx, column by column.
    return {
        {mVVector(cz, sz, 0), mVVector(-sz * cx, cz * cx, sx), mVVector(sz * sx, -cz * sx, cx)}};
}

// Sums the columns weighted by v, with no translation. To turn a point, pass its offset from the
// centre and add the centre back.
mVVector Apply(const Rotation& r, const mVVector& v)
{
    return r.col[0] * v[0] + r.col[1] * v[1] + r.col[2] * v[2];
}

// The step transform turning about centre.
mVMatrix TurnAbout(const Rotation& r, const mVPoint& centre)
{
    mVMatrix m = test_common::Identity();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i][j] = r.col[j][i];
        // The translation is centre minus R * centre, which leaves the centre where it was. It
        // reads the rotation part of row i, so the inner loop must have filled that row first. A
        // quarter turn about Z at (1, 0, 0) gives the translation (1, -1, 0), and the centre maps
        // back to (1, 0, 0).
        m[i][3] = centre[i] - (m[i][0] * centre[0] + m[i][1] * centre[1] + m[i][2] * centre[2]);
    }
    return m;
}

// Gives the tooth the fixture's frames: the tooth frame (world axes, turned half a turn about
// Z for lower teeth) and a facial-axis record leaned by kLeanDeg about the tooth's X axis,
// whose curve is a circular arc bending towards the record's Z axis so that its Frenet frame
// at the FA point is the record's frame.
void GiveFrames(mVTooth* tooth, bool withCurve = true)
{
    const mVPoint centre = tooth->GetFrame().GetOrigin();
    // Negating both X and Y is the half turn for lower teeth; their cross product, Z, stays +Z.
    const double s = tooth->IsUpper() ? 1.0 : -1.0;
    const mVVector x(s, 0, 0), y(0, s, 0), z(0, 0, 1);
    tooth->SetFrame(mVFrame(centre, x, y));
    const double c = std::cos(kLeanDeg * kDeg), sn = std::sin(kLeanDeg * kDeg);
    // Rotates Y and Z together by the lean, so x, fy and fz remain orthonormal and right-handed.
    const mVVector fy = y * c + z * sn, fz = z * c - y * sn;
    // The FA point sits 0.5 off the centre, so a turn about the centre moves it and the origin
    // checks can notice a missing transform.
    const mVPoint fa = centre + fz * 0.5;
    auto facc = std::make_unique<mVFacc>();
    facc->SetFrame(mVFrame(fa, x, fy));
    if (withCurve)
    {
        const double radius = 5.0;
        std::vector<mVPoint> arc;
        // Thirteen points at t from -0.6 to 0.6. At k = 0 the point is exactly fa, with the
        // tangent along fy and the centre of curvature 5 along fz. A straight line would have no
        // curvature to define the normal.
        for (int k = -6; k <= 6; ++k)
        {
            const double t = 0.1 * k;
            arc.push_back(fa + fy * (radius * std::sin(t)) + fz * (radius * (1 - std::cos(t))));
        }
        facc->SetCurve(mVSplineCurve::MakeInterpolateCurve(arc, false).release());
    }
    tooth->GetToothRef().SetFacc(facc.release());
}

// A plan with one stage over four incisors, one per quadrant, all with known frames. The teeth are
// declared before the plan, so the plan is destroyed while the model it points to still exists.
struct MeasureCase
{
    explicit MeasureCase(bool withArch = true) : teeth({11, 21, 31, 41})
    {
        plan.SetModel(&teeth.model);
        for (const auto& entry : teeth.teeth)
            GiveFrames(entry.second);
        // Only the upper arch is ever set, for the lower-tooth cases too. Without it the
        // measurement has to come out invalid.
        if (withArch)
            plan.SetArchCurve(true, mVArchCurve(true, &teeth.model,
                                                mVPlane(mVPoint(0, 3, 0), mVVector(0, 1, 0))));
        stage = plan.GetStage(plan.AddStage(true));
    }
    // Turns the tooth at the target step (step 1).
    void Turn(int fdi, double tipDeg, double torqueDeg)
    {
        mVTooth* tooth = teeth[fdi];
        // The member hides the free function of the same name, hence ::Turn. Turning about the
        // tooth frame's origin leaves that origin in place, which the expected FA point in the
        // angle test relies on.
        stage->GetToothStep(tooth, 1, false)
            ->SetTransform(TurnAbout(::Turn(tipDeg, torqueDeg), tooth->GetFrame().GetOrigin()));
    }
    PlanCase teeth;
    mVPlan plan;
    mVPlanStage* stage = nullptr;
};

// Applied turns and expected results, all in degrees. The turn adds to the 20 degree lean for
// upper teeth and subtracts for lower ones: a torque turn of -12 leaves 8 on 11 but 32 on 31. The
// tip is atan(tan(tipTurn) / cos(that lean)), so 10 becomes 10.6276 at a lean of 20.
struct AngleRow
{
    int fdi;
    double tipTurn;
    double torqueTurn;
    double tip;
    double torque;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const AngleRow& c, std::ostream* os)
{
    *os << "FDI " << c.fdi << " tip turn " << c.tipTurn << " torque turn " << c.torqueTurn;
}

// Printed by fixtures/step_measure_angles.py.
const AngleRow kAngles[] = {
    {11, 0.0, 0.0, 0.0000000000, -20.0000000000},
    {11, 10.0, 0.0, 10.6275841383, -20.0000000000},
    {11, 0.0, 10.0, 0.0000000000, -30.0000000000},
    {11, 7.0, -12.0, 7.0681005283, -8.0000000000},
    {11, -15.0, 5.0, -16.4702729203, -25.0000000000},
    {21, 0.0, 0.0, 0.0000000000, 20.0000000000},
    {21, 10.0, 0.0, 10.6275841383, 20.0000000000},
    {21, 0.0, 10.0, 0.0000000000, 30.0000000000},
    {21, 7.0, -12.0, 7.0681005283, 8.0000000000},
    {21, -15.0, 5.0, -16.4702729203, 25.0000000000},
    {31, 0.0, 0.0, -0.0000000000, -20.0000000000},
    {31, 10.0, 0.0, 10.6275841383, -20.0000000000},
    {31, 0.0, 10.0, -0.0000000000, -10.0000000000},
    {31, 7.0, -12.0, 8.2383164606, -32.0000000000},
    {31, -15.0, 5.0, -15.5040898337, -15.0000000000},
    {41, 0.0, 0.0, -0.0000000000, 20.0000000000},
    {41, 10.0, 0.0, 10.6275841383, 20.0000000000},
    {41, 0.0, 10.0, -0.0000000000, 10.0000000000},
    {41, 7.0, -12.0, 8.2383164606, 32.0000000000},
    {41, -15.0, 5.0, -15.5040898337, 15.0000000000},
};

// Test names may hold only letters, digits and underscores and must be unique. Plain to_string
// would put a sign and a point into a turn of -15, so the turns go through NumberName; tooth and
// both turns together tell the rows apart.
std::string AngleRowName(const ::testing::TestParamInfo<AngleRow>& info)
{
    return "fdi" + std::to_string(info.param.fdi) + "_tip" +
           test_common::NumberName(info.param.tipTurn) + "_torque" +
           test_common::NumberName(info.param.torqueTurn);
}

// Compares each coordinate on its own, so tol bounds the error per axis and not the distance. A
// tol of 0 demands equality.
void ExpectPointNear(const mVPoint& a, const mVPoint& b, double tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

void ExpectVectorNear(const mVVector& a, const mVVector& b, double tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

class StepMeasureAngles : public ::testing::TestWithParam<AngleRow>
{
};
} // namespace

// Turns one tooth at step 1, measures it there, then rebuilds the expected origin and direction
// from the unturned record with the same rotation.
TEST_P(StepMeasureAngles, MatchesNumpy)
{
    const AngleRow& row = GetParam();
    MeasureCase c;
    c.Turn(row.fdi, row.tipTurn, row.torqueTurn);
    const mVStepMeasure measure(c.stage, 1);
    const AngleInfo tip = measure.CalculateToothTip(c.teeth[row.fdi]);
    const AngleInfo torque = measure.CalculateToothTorque(c.teeth[row.fdi]);
    ASSERT_TRUE(tip.valid);
    ASSERT_TRUE(torque.valid);
    // The Frenet frame of the fitted arc is the record's frame up to the fit's error.
    EXPECT_NEAR(tip.angle, row.tip, 1e-4);
    EXPECT_NEAR(torque.angle, row.torque, 1e-4);

    // Same origin (the turned FA point) and reference direction for both angles.
    const mVPoint centre = c.teeth[row.fdi]->GetFrame().GetOrigin();
    const Rotation r = Turn(row.tipTurn, row.torqueTurn);
    const mVFacc* facc = c.teeth[row.fdi]->GetToothRef().GetFacc();
    // Only the offset from the centre is rotated, matching what TurnAbout does to the whole point.
    const mVPoint fa = centre + Apply(r, facc->GetFAPoint() - centre);
    ExpectPointNear(tip.origin, fa, 1e-6);
    ExpectPointNear(torque.origin, fa, 1e-6);
    // The reference direction is the turned record's Y axis reversed: for an unturned 11 about (0,
    // -0.94, -0.34).
    mVVector w = Apply(r, facc->GetFrame().DirY());
    w.Flip();
    ExpectVectorNear(tip.direction2, w, 1e-5);
    ExpectVectorNear(torque.direction2, w, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Teeth, StepMeasureAngles, ::testing::ValuesIn(kAngles), AngleRowName);

TEST(mVStepMeasureTest, StepWithoutToothStepUsesNearestEarlierOne)
{
    MeasureCase c;
    c.Turn(11, 10.0, 0.0);
    // Becomes step 2 and holds no tooth steps, so the turn made at step 1 is the nearest one to
    // fall back on. Ignoring it would give a tip of 0 instead of 10.63.
    c.stage->AddTreatStep(new mVTreatStep());
    const AngleInfo later = mVStepMeasure(c.stage, 2).CalculateToothTip(c.teeth[11]);
    ASSERT_TRUE(later.valid);
    EXPECT_NEAR(later.angle, 10.6275841383, 1e-4);
}

TEST(mVStepMeasureTest, ToothWithoutToothStepIsMeasuredWhereItStands)
{
    MeasureCase c;
    // A stage holding one empty treat step gets no default tooth steps.
    auto* bare = new mVPlanStage();
    // The empty step goes in before the stage joins the plan, so the stage is not empty when it is
    // added.
    bare->AddTreatStep(new mVTreatStep());
    c.plan.AddStage(bare);
    bare->SetParentPlan(&c.plan);
    // Confirms the precondition; with a tooth step present the test would pass without reaching
    // the fallback.
    ASSERT_EQ(bare->GetToothStep(c.teeth[21], 0, true), nullptr);
    const AngleInfo torque = mVStepMeasure(bare, 0).CalculateToothTorque(c.teeth[21]);
    ASSERT_TRUE(torque.valid);
    // The same value as the unturned row for 21: the lean alone.
    EXPECT_NEAR(torque.angle, 20.0, 1e-4);
}

TEST(mVStepMeasureTest, MissingInputsGiveTheInvalidResult)
{
    MeasureCase c;
    MeasureCase noArch(false);
    mVPlanStage orphan;
    // 31 loses its record and 41 gets one without a curve, while 11 stays complete. Each row then
    // lacks just the input it names.
    c.teeth[31]->GetToothRef().SetFacc(nullptr);
    GiveFrames(c.teeth[41], false);

    struct Row
    {
        const char* what;
        mVStepMeasure measure;
        mVTooth* tooth;
    } rows[] = {
        {"default constructed", mVStepMeasure(), c.teeth[11]},
        {"null stage", mVStepMeasure(nullptr, 1), c.teeth[11]},
        {"stage without plan", mVStepMeasure(&orphan, 0), c.teeth[11]},
        {"null tooth", mVStepMeasure(c.stage, 1), nullptr},
        {"no facial axis", mVStepMeasure(c.stage, 1), c.teeth[31]},
        {"facial axis without curve", mVStepMeasure(c.stage, 1), c.teeth[41]},
        {"no upper arch", mVStepMeasure(noArch.stage, 1), noArch.teeth[11]},
    };
    for (const Row& row : rows)
    {
        // Tip and torque must both reject the same inputs.
        for (const AngleInfo& info : {row.measure.CalculateToothTip(row.tooth),
                                      row.measure.CalculateToothTorque(row.tooth)})
        {
            EXPECT_FALSE(info.valid) << row.what;
            // An invalid result is also fully zeroed, so the angle, both directions and the origin
            // are checked exactly and not just the flag.
            EXPECT_EQ(info.angle, 0.0) << row.what;
            EXPECT_TRUE(info.direction1.IsZero()) << row.what;
            EXPECT_TRUE(info.direction2.IsZero()) << row.what;
            ExpectPointNear(info.origin, mVPoint(), 0.0);
        }
    }
}
