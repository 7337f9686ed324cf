/*
 * Drives the transform manipulator as a user would: a pick finds a straight or curved arrow,
 * EnterDrag takes it as the drag handle, and Drag or KeyMove returns a 4x4 matrix and moves the
 * manipulator's own frame by the same motion. Expected motions are built independently with Eigen.
 * Each new frame or view is painted before handles are checked or picked. SetMoveHandle names its
 * handle by index and works without a pick.
 */
#include "render/mVAstTransform.h"

#include "ShapeTestScene.h"
#include "math/mVCircleArc.h"
#include "math/mVMatrix.h"
#include "render/mVAstArc.h"

#include <Eigen/Geometry>
#include <cmath>

namespace
{
constexpr double Pi = 3.14159265358979323846;

// Both overloads lead to the same Eigen type, so points and directions can be mixed in the
// expected values.
Eigen::Vector3d E(const mVVector& v)
{
    return {v[0], v[1], v[2]};
}
Eigen::Vector3d E(const mVPoint& p)
{
    return {p[0], p[1], p[2]};
}

// Compares entry by entry, row index first, with the translation in column 3. A failure prints the
// two indices together: 03 is the x translation. The assertion on the row count leaves only this
// helper, not the calling test.
void ExpectRigidNear(const Eigen::Affine3d& expected, const mVMatrix& m, double tol)
{
    ASSERT_EQ(4, m.GetRow());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(expected.matrix()(i, j), m[i][j], tol) << i << j;
}

class TransformTest : public ShapeTest
{
protected:
    // The base SetUp must run first because it creates the renderer that the manipulator is
    // registered with.
    void SetUp() override
    {
        ShapeTest::SetUp();
        render->AddAssistObject(&manipulator);
        Place(mVVector(1, 0, 0), mVVector(0, 1, 0));
    }
    // The manipulator is a member of the fixture, so it is taken out with false, and before the
    // base tears down the renderer.
    void TearDown() override
    {
        render->RemoveAssistObject(&manipulator, false);
        ShapeTest::TearDown();
    }
    // Puts the manipulator back at the same origin with new axes and size 1. It leaves a current
    // drag handle alone, which lets a test repeat a drag from the same start.
    void Place(const mVVector& x, const mVVector& y)
    {
        manipulator.SetInfo(mVFrame(origin, x, y), 1.0);
        Paint();
    }
    // A screen point on the middle of curved arrow k's arc.
    mVScreenPoint OnCurved(int k, double degrees = 30.0)
    {
        // Evaluate counts degrees from the start of the arc, so 0 to 60 covers it and 30 is its
        // middle.
        return Screen(manipulator.GetCurvedArrow(k).GetArc()->GetInfo().Evaluate(degrees));
    }
    // Hit-tests p through the renderer and starts a drag on what it hit.
    void Grab(const mVScreenPoint& p)
    {
        // The pick also records the hit handle that EnterDrag takes over. If it fails, only this
        // helper returns, so the tests check GetHitHandle themselves afterwards.
        ASSERT_EQ(&manipulator, render->SelectAstObject(p));
        manipulator.EnterDrag();
    }

    // Off the world origin on purpose of the checks: a turn about the world origin would then give
    // a different matrix from a turn about the frame's origin.
    const mVPoint origin{0.2, -0.1, 0.0};
    mVAstTransform manipulator;
};
} // namespace

TEST_F(TransformTest, ShowsTheHandlesAcrossTheLineOfSight)
{
    // The view looks along -Z: arrows 0 and 1, curved arrows 4 and 5.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i != 2, manipulator.GetArrow(i).IsVisible()) << i;
    // Curved arrows come in pairs by axis, k / 2: 0 and 1 turn about X, 2 and 3 about Y, 4 and 5
    // about Z.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(k / 2 == 2, manipulator.GetCurvedArrow(k).IsVisible()) << k;
    // The hidden curved arrows lie edge-on, over the visible arrows: those answer instead.
    for (int k = 0; k < 4; ++k)
    {
        // The result is not checked, since a visible handle in front may well be hit; what matters
        // is which handle it was.
        manipulator.HitTest(view, OnCurved(k, 5.0));
        EXPECT_NE(&manipulator.GetCurvedArrow(k), manipulator.GetHitHandle()) << k;
        EXPECT_NE(&manipulator.GetArrow(2), manipulator.GetHitHandle()) << k;
    }

    ASSERT_TRUE(manipulator.HitTest(view, Screen(origin + mVVector(0.6, 0, 0))));
    EXPECT_TRUE(manipulator.IsTranslate());
    EXPECT_FALSE(manipulator.IsTranslateZ());
    ASSERT_TRUE(manipulator.HitTest(view, OnCurved(5, 5.0)));
    EXPECT_EQ(&manipulator.GetCurvedArrow(5), manipulator.GetHitHandle());
    EXPECT_FALSE(manipulator.IsTranslate());

    // Frame Y along the line of sight: Y's handles face the viewer, unless fixed to Z.
    Place(mVVector(1, 0, 0), mVVector(0, 0, 1));
    EXPECT_FALSE(manipulator.GetArrow(1).IsVisible());
    EXPECT_TRUE(manipulator.GetArrow(2).IsVisible());
    EXPECT_TRUE(manipulator.GetCurvedArrow(3).IsVisible());
    ASSERT_TRUE(manipulator.HitTest(view, Screen(origin + mVVector(0, 0.6, 0))));
    EXPECT_TRUE(manipulator.IsTranslateZ()) << "frame Z lies along world Y";

    // With true the choice ignores the line of sight: in the same tilted frame arrow 2 stays
    // hidden and the curved arrows about frame Z stay shown.
    mVAstTransform fixed(true);
    fixed.SetInfo(mVFrame(origin, mVVector(1, 0, 0), mVVector(0, 0, 1)), 1.0);
    render->AddAssistObject(&fixed);
    Paint();
    EXPECT_TRUE(fixed.GetArrow(0).IsVisible());
    EXPECT_TRUE(fixed.GetArrow(1).IsVisible());
    EXPECT_FALSE(fixed.GetArrow(2).IsVisible());
    EXPECT_TRUE(fixed.GetCurvedArrow(4).IsVisible());
    EXPECT_FALSE(fixed.GetCurvedArrow(2).IsVisible());
    render->RemoveAssistObject(&fixed, false);
}

TEST_F(TransformTest, CurvedArrowsSpanTheirSixtyDegrees)
{
    // About X, measured from Y towards Z: 60 to 120 and 240 to 300 degrees.
    const mVCircleArc& a0 = manipulator.GetCurvedArrow(0).GetArc()->GetInfo();
    const mVCircleArc& a1 = manipulator.GetCurvedArrow(1).GetArc()->GetInfo();
    // With radius 1 the arc starts at 60 degrees, (cos 60, sin 60) = (0.5, sqrt(0.75)) in y and z.
    // Its end at 120 degrees has y = -0.5, and the second arc starts at 240 degrees, where both
    // are negative.
    EXPECT_NEAR(0.0, a0.Evaluate(0).DistanceToPoint(origin + mVVector(0, 0.5, std::sqrt(0.75))),
                1e-12);
    EXPECT_NEAR(0.0, a0.Evaluate(60).DistanceToPoint(origin + mVVector(0, -0.5, std::sqrt(0.75))),
                1e-12);
    EXPECT_NEAR(0.0, a1.Evaluate(0).DistanceToPoint(origin + mVVector(0, -0.5, -std::sqrt(0.75))),
                1e-12);
    // The absolute value accepts a normal along either direction of the axis; the sign is pinned
    // below for curved arrow 3 only.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(1.0, std::abs(manipulator.GetCurvedArrow(k).Normal()[k / 2]), 1e-12) << k;
    EXPECT_NEAR(1.0, manipulator.GetCurvedArrow(3).Normal()[1], 1e-12) << "normal +A";
    EXPECT_TRUE(manipulator.GetArrow(1).IsTwoHeaded());
    EXPECT_EQ(128, manipulator.GetCurvedArrow(2).GetArc()->GetColor().GetG());
    EXPECT_TRUE(manipulator.GetCurvedArrow(2).GetFirstArrow()->IsDrawHidden());
}

TEST_F(TransformTest, KeyStepsOfAnArrowAndOfACurvedArrow)
{
    EXPECT_TRUE(manipulator.KeyMove(true).IsIdentity()) << "no drag handle";
    Grab(Screen(origin + mVVector(0, 0.6, 0)));
    ASSERT_EQ(&manipulator.GetArrow(1), manipulator.GetHitHandle());
    // One key step is 0.1 along the arrow. The same step is returned as a matrix and applied to
    // the frame, and the opposite key undoes it.
    ExpectRigidNear(Eigen::Affine3d(Eigen::Translation3d(0, 0.1, 0)), manipulator.KeyMove(true),
                    1e-12);
    EXPECT_NEAR(0.0,
                manipulator.GetFrame().GetOrigin().DistanceToPoint(origin + mVVector(0, 0.1, 0)),
                1e-12);
    manipulator.KeyMove(false);
    EXPECT_NEAR(0.0, manipulator.GetFrame().GetOrigin().DistanceToPoint(origin), 1e-12);
    // Lets go of arrow 1 before the frame is placed anew and another handle is grabbed.
    manipulator.ExitDrag();

    // Frame Y along world Z faces the viewer; curved arrow 3 turns about +Y.
    Place(mVVector(1, 0, 0), mVVector(0, 0, 1));
    Grab(OnCurved(3, 5.0));
    ASSERT_EQ(&manipulator.GetCurvedArrow(3), manipulator.GetHitHandle());
    const mVMatrix m = manipulator.KeyMove(true);
    // A key step turns by half a degree. The turn is about world Z because the frame's Y now
    // points there.
    const Eigen::AngleAxisd turn(0.5 * 3.14159265359 / 180.0, Eigen::Vector3d::UnitZ());
    // Read from the right: move the frame's origin to zero, turn, move back. For the origin (0.2,
    // -0.1) this leaves a translation of about (-0.00087, -0.00175), which a turn about the world
    // origin would not have.
    ExpectRigidNear(Eigen::Translation3d(E(origin)) * turn * Eigen::Translation3d(-E(origin)), m,
                    1e-12);
    EXPECT_TRUE(E(manipulator.GetFrame().DirY()).isApprox(Eigen::Vector3d::UnitZ(), 1e-12));
    EXPECT_TRUE(E(manipulator.GetFrame().DirX()).isApprox(turn * Eigen::Vector3d::UnitX(), 1e-12));
    EXPECT_NEAR(0.0, manipulator.GetFrame().GetOrigin().DistanceToPoint(origin), 1e-12);
}

TEST_F(TransformTest, FormStepsMoveTheFrame)
{
    // The arguments are the handle index, translate or turn, forward or back, and the amount: here
    // a turn of -1 degree about Z.
    manipulator.SetMoveHandle(4, false, false, 1.0);
    const Eigen::AngleAxisd turn(-1.0 * 3.14159265359 / 180.0, Eigen::Vector3d::UnitZ());
    EXPECT_TRUE(E(manipulator.GetFrame().DirX()).isApprox(turn * Eigen::Vector3d::UnitX(), 1e-12));
    EXPECT_TRUE(E(manipulator.GetFrame().DirY()).isApprox(turn * Eigen::Vector3d::UnitY(), 1e-12));
    EXPECT_NEAR(0.0, manipulator.GetFrame().GetOrigin().DistanceToPoint(origin), 1e-12);

    // The move follows the frame's own X, already turned by -1 degree, so the origin shifts by
    // about (1.9997, -0.0349) and not by (2, 0).
    manipulator.SetMoveHandle(0, true, true, 2.0);
    EXPECT_TRUE(E(manipulator.GetFrame().GetOrigin())
                    .isApprox(E(origin) + turn * Eigen::Vector3d(2, 0, 0), 1e-12));
    const mVFrame before = manipulator.GetFrame();
    // Index 3 is tried as a translation, which has handles 0 to 2 only; -1 and 6 are tried as
    // turns, which have 0 to 5. None of them may move the frame.
    for (const int index : {-1, 3, 6})
        manipulator.SetMoveHandle(index, index == 3, true, 1.0);
    EXPECT_EQ(before.GetOrigin(), manipulator.GetFrame().GetOrigin());
    EXPECT_TRUE(E(manipulator.GetFrame().DirX()).isApprox(E(before.DirX())));
}

TEST_F(TransformTest, DragsAndTheirFineTenth)
{
    // Nothing has been grabbed yet, so the drag has no handle to act on.
    EXPECT_TRUE(
        manipulator.Drag(mVScreenPoint(90, 90), mVScreenPoint(120, 100), false).IsIdentity());

    // Arrow 0 along X.
    const mVScreenPoint from = Screen(origin + mVVector(0.5, 0, 0));
    const mVScreenPoint to = Screen(origin + mVVector(0.9, 0.2, 0));
    Grab(from);
    const mVMatrix coarse = manipulator.Drag(from, to, false);
    // The cursor moves by (0.4, 0.2), but only the part along the arrow counts; the y entry is
    // exactly zero.
    EXPECT_NEAR(0.4, coarse[0][3], 0.02);
    EXPECT_EQ(0.0, coarse[1][3]);
    // The coarse drag has moved the frame, so it is put back before the same drag is repeated;
    // arrow 0 is still held. The fine drag then gives about 0.04.
    Place(mVVector(1, 0, 0), mVVector(0, 1, 0));
    const mVMatrix fine = manipulator.Drag(from, to, true);
    EXPECT_NEAR(coarse[0][3] / 10, fine[0][3], 1e-12);
    EXPECT_NEAR(
        0.0,
        manipulator.GetFrame().GetOrigin().DistanceToPoint(origin + mVVector(fine[0][3], 0, 0)),
        1e-12);
    manipulator.ExitDrag();
    EXPECT_TRUE(manipulator.Drag(from, to, false).IsIdentity()) << "after ExitDrag";

    // Curved arrow 4 about Z: the turn between the two cursor directions, as Eigen has it.
    Place(mVVector(1, 0, 0), mVVector(0, 1, 0));
    const mVScreenPoint a = OnCurved(4, 10.0);
    const mVScreenPoint b = OnCurved(4, 50.0);
    Grab(a);
    ASSERT_EQ(&manipulator.GetCurvedArrow(4), manipulator.GetHitHandle());
    // Gives the unit direction from the frame's origin to the cursor within the plane of the turn.
    // Dropping z removes the depth that the mapping had to assume.
    auto inPlane = [&](const mVScreenPoint& p)
    {
        Eigen::Vector3d q = E(view->MapScreenPointToModel(p, 0.5)) - E(origin);
        q.z() = 0.0;
        return Eigen::Vector3d(q.normalized());
    };
    // FromTwoVectors yields the shortest turn from one direction to the other: 50 - 10 = 40
    // degrees here, so the fine drag should turn by about 4.
    const Eigen::Quaterniond turn = Eigen::Quaterniond::FromTwoVectors(inPlane(a), inPlane(b));
    const Eigen::AngleAxisd full(turn);
    EXPECT_NEAR(40.0 * Pi / 180.0, full.angle(), 0.05);
    const Eigen::AngleAxisd tenth(full.angle() / 10, full.axis());
    const mVMatrix m = manipulator.Drag(a, b, true);
    ExpectRigidNear(Eigen::Translation3d(E(origin)) * tenth * Eigen::Translation3d(-E(origin)), m,
                    1e-9);
    EXPECT_TRUE(E(manipulator.GetFrame().DirX()).isApprox(tenth * Eigen::Vector3d::UnitX(), 1e-9));
}

TEST_F(TransformTest, RayParallelToTheCurvedArrowLeavesTheFrame)
{
    Grab(OnCurved(4, 10.0));
    ASSERT_EQ(&manipulator.GetCurvedArrow(4), manipulator.GetHitHandle());
    // A quarter turn of the view about X: the lines of sight lie in planes z = const.
    view->GetXForm().SetRotation(mVMatrix::s_GetRotationMatrix(mVVector(1, 0, 0), Pi / 2));
    Paint();
    EXPECT_TRUE(
        manipulator.Drag(mVScreenPoint(90, 100), mVScreenPoint(120, 130), false).IsIdentity());
    EXPECT_TRUE(E(manipulator.GetFrame().DirX()).isApprox(Eigen::Vector3d::UnitX()));
    // The handle was grabbed before the view turned and is still held, so a key step has something
    // to act on.
    EXPECT_FALSE(manipulator.KeyMove(true).IsIdentity()) << "key steps need no ray";
}

TEST_F(TransformTest, StyleAndGLState)
{
    manipulator.SetCustomStyle(true, false);
    // Checks a straight arrow, an arc and the head of a curved arrow, so a style that fails to
    // reach the nested parts is noticed.
    EXPECT_EQ(0.3, manipulator.GetArrow(0).TubeRadius());
    EXPECT_EQ(0.3, manipulator.GetCurvedArrow(5).GetArc()->TubeRadius());
    manipulator.ResetCunstomStyle();
    EXPECT_EQ(0.1, manipulator.GetCurvedArrow(5).GetSecondArrow()->TubeRadius());
    // Picks first, so that the state check runs with a hit handle set.
    ASSERT_TRUE(manipulator.HitTest(view, OnCurved(4)));
    EXPECT_TRUE(DrawKeepsState(manipulator));
}
