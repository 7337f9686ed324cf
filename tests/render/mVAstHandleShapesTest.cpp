/*
 * Checks the shapes used as drag handles: arcs, straight and curved arrows, and the frame that
 * combines arcs and arrows. Geometry is checked through triangle counts, radii and end points,
 * picking through screen points made by Screen, and drawing through pixels read before and after a
 * paint. The drag tests follow the order HitTest, EnterDrag, Drag, where the hit handle decides
 * between a turn and a shift. Expected rotations are worked out separately with Eigen, from the
 * same screen points that Drag receives.
 */
#include "ShapeTestScene.h"
#include "math/mVMatrix.h"
#include "render/mVAstArc.h"
#include "render/mVAstArrow.h"
#include "render/mVAstCurvedArrow.h"
#include "render/mVAstFrame.h"

#include <Eigen/Geometry>
#include <GL/glew.h>
#include <cmath>
#include <functional>

namespace
{
constexpr double Pi = 3.14159265358979323846;

// Triangles the drawing sends down the pipeline (before clipping).
int Triangles(const std::function<void()>& draw)
{
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return static_cast<int>(count);
}

Eigen::Vector3d E(const mVVector& v)
{
    return {v[0], v[1], v[2]};
}
Eigen::Vector3d E(const mVPoint& p)
{
    return {p[0], p[1], p[2]};
}

// A quarter of the unit circle about the Z axis, from (1, 0, z) to (0, 1, z). With z = 1.5 it
// floats in front of the box, whose front face is at z = 1.
mVCircleArc QuarterArc(double z)
{
    return mVCircleArc(mVPoint(0, 0, z), 1.0, mVVector(1, 0, 0), mVVector(0, 1, 0), 90.0);
}
} // namespace

TEST_F(ShapeTest, ArcIsOneStripPerWholeDegree)
{
    mVAstArc arc;
    mVCircleArc geometry = QuarterArc(1.5);
    geometry.SetAngle(90.0);
    arc.SetInfo(geometry);
    int n = 0;
    InView([&] { n = Triangles([&] { arc.Draw(view); }); });
    // 90 strips of 31 vertex pairs: 60 triangles each.
    EXPECT_EQ(90 * 60, n);
    // The angle is rounded to whole degrees: 0.4 gives no strip, 0.6 gives one strip of 60
    // triangles.
    geometry.SetAngle(0.4);
    arc.SetInfo(geometry);
    InView([&] { n = Triangles([&] { arc.Draw(view); }); });
    EXPECT_EQ(0, n);
    geometry.SetAngle(0.6);
    arc.SetInfo(geometry);
    InView([&] { n = Triangles([&] { arc.Draw(view); }); });
    EXPECT_EQ(60, n);
}

TEST_F(ShapeTest, ArcIsHitOnlyWithinItsSweep)
{
    mVAstArc arc;
    arc.SetInfo(QuarterArc(1.5));
    // The cosine of 45 degrees is 0.707, so (c, c) is the middle of the quarter arc, while (-c,
    // -c) lies on the same circle but outside the sweep. The point (0.4, 0.4) is within the sweep
    // but only 0.57 from the centre.
    const double c = std::cos(Pi / 4);
    EXPECT_TRUE(arc.HitTest(view, Screen(mVPoint(c, c, 1.5))));
    EXPECT_TRUE(arc.HitTest(view, Screen(mVPoint(1.0, 0.02, 1.5))));
    EXPECT_FALSE(arc.HitTest(view, Screen(mVPoint(-c, -c, 1.5)))) << "the missing part";
    EXPECT_FALSE(arc.HitTest(view, Screen(mVPoint(0.4, 0.4, 1.5))));
    arc.SetVisible(false);
    EXPECT_FALSE(arc.HitTest(view, Screen(mVPoint(c, c, 1.5))));
}

TEST(AstArrow, HandleRadiiAndConeOfAUnitArrow)
{
    // The first argument asks for the bold radius and the second for the thin one; when both are
    // set, bold wins.
    EXPECT_EQ(0.3, mVAstFrame::GetRadius(true, true));
    EXPECT_EQ(0.3, mVAstFrame::GetRadius(true, false));
    EXPECT_EQ(0.02, mVAstFrame::GetRadius(false, true));
    EXPECT_EQ(0.1, mVAstFrame::GetRadius(false, false));
    mVAstArrow arrow;
    arrow.SetInfo(mVPoint(), mVPoint(0, 0, 1), false);
    EXPECT_DOUBLE_EQ(0.3, arrow.ConeRadius());
    // The cone has a half angle of 15 degrees, so its length is 0.3 / tan(15 degrees) = 1.1196. On
    // an arrow of length 1 this leaves 1 - 1.1196 = -0.1196, so the cylinder length can be
    // negative.
    EXPECT_NEAR(0.3 / std::tan(Pi / 12), arrow.ConeLength(), 1e-12);
    EXPECT_NEAR(1.1196, arrow.ConeLength(), 1e-4);
    EXPECT_NEAR(-0.1196, arrow.CylinderLength(), 1e-4);
    arrow.SetInfo(mVPoint(), mVPoint(0, 0, 4), true);
    // With the last argument true, two cone lengths are taken off, and 4 - 2 * 1.1196 = 1.7608 is
    // left for the cylinder.
    EXPECT_NEAR(4 - 2 * 1.1196, arrow.CylinderLength(), 1e-4);
    arrow.EnableThinStyle();
    EXPECT_EQ(0.02, arrow.TubeRadius());
    arrow.EnableBoldStyle();
    EXPECT_EQ(0.3, arrow.TubeRadius());
    arrow.ResetStyle();
    EXPECT_EQ(0.1, arrow.TubeRadius());
}

TEST_F(ShapeTest, ArrowPointsAlongItsDirection)
{
    const mVPoint o(0, 0, 1.5);
    const mVVector directions[] = {mVVector(1, 0, 0),     mVVector(-1, 0, 0),
                                   mVVector(0, 1, 0),     mVVector(0, -1, 0),
                                   mVVector(0.6, 0.8, 0), mVVector(-0.6, -0.8, 0)};
    Paint();
    for (const mVVector& d : directions)
    {
        // Both pixels are read from the plain scene first. The arrow must change the one 0.6 ahead
        // of its start and leave the one 0.6 behind alone, which catches a flipped direction.
        const std::array<int, 4> ahead = At(o + d * 0.6);
        const std::array<int, 4> behind = At(o - d * 0.6);
        mVAstArrow arrow;
        arrow.SetColor(mVColor(255, 0, 0, 255));
        arrow.SetInfo(o, o + d * 1.2, false);
        PaintWith(arrow);
        EXPECT_NE(ahead, At(o + d * 0.6)) << d[0] << " " << d[1];
        EXPECT_EQ(behind, At(o - d * 0.6)) << d[0] << " " << d[1];
        Paint();
    }
}

TEST_F(ShapeTest, ArrowHitTest)
{
    mVAstArrow arrow;
    arrow.SetInfo(mVPoint(-0.5, 0, 1.5), mVPoint(0.5, 0, 1.5), false);
    const mVScreenPoint mid = Screen(mVPoint(0, 0, 1.5));
    EXPECT_TRUE(arrow.HitTest(view, mVScreenPoint(mid.X(), mid.Y() + 9)));
    EXPECT_FALSE(arrow.HitTest(view, mVScreenPoint(mid.X(), mid.Y() + 10)));
    EXPECT_FALSE(arrow.HitTest(view, Screen(mVPoint(0.7, 0, 1.5)))) << "beyond the end";
    // Along the line of sight both ends fall on one screen point.
    arrow.SetInfo(mVPoint(0, 0, 1.0), mVPoint(0, 0, 2.0), false);
    EXPECT_FALSE(arrow.HitTest(view, mid));
}

TEST_F(ShapeTest, CurvedArrowPlacesItsEndArrows)
{
    mVAstCurvedArrow curved;
    curved.SetInfo(QuarterArc(1.5));
    const mVAstArrow& first = *curved.GetFirstArrow();
    const mVAstArrow& second = *curved.GetSecondArrow();
    // Each end arrow leaves its arc end along the tangent, pointing away from the arc, and is 1
    // long here: from (1, 0) to (1, -1), and from (0, 1) to (-1, 1).
    EXPECT_NEAR(0.0, first.GetStart().DistanceToPoint(mVPoint(1, 0, 1.5)), 1e-12);
    EXPECT_NEAR(0.0, first.GetEnd().DistanceToPoint(mVPoint(1, -1, 1.5)), 1e-12);
    EXPECT_NEAR(0.0, second.GetStart().DistanceToPoint(mVPoint(0, 1, 1.5)), 1e-12);
    EXPECT_NEAR(0.0, second.GetEnd().DistanceToPoint(mVPoint(-1, 1, 1.5)), 1e-12);
    EXPECT_NEAR(1.0, curved.Normal()[2], 1e-12);

    curved.SetColor(mVColor(1, 2, 3, 255));
    curved.SetDrawHidden(true);
    curved.SynchronizeStuff();
    EXPECT_EQ(2, curved.GetArc()->GetColor().GetG());
    EXPECT_TRUE(second.IsDrawHidden());
    EXPECT_TRUE(curved.HitTest(view, Screen(mVPoint(1, -0.5, 1.5)))) << "the first arrow";
    curved.SetVisible(false);
    EXPECT_FALSE(curved.HitTest(view, Screen(mVPoint(1, -0.5, 1.5))));
    curved.SetVisible(true);
    curved.EnableBoldStyle();
    EXPECT_EQ(0.3, curved.GetArc()->TubeRadius());
    EXPECT_EQ(0.3, second.TubeRadius());
    EXPECT_TRUE(DrawKeepsState(curved));
}

TEST_F(ShapeTest, FrameHandlesByType)
{
    mVAstFrame positive(FramePositive, false);
    positive.SetInfo(mVFrame(mVPoint(0, 0, 0.5), mVVector(1, 0, 0), mVVector(0, 1, 0)), 1.0);
    // Arrows come in pairs per axis with the positive direction first, so a FramePositive frame
    // shows 0, 2 and 4 and hides 1, 3 and 5.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i % 2 == 0, positive.GetArrow(i)->IsVisible()) << i;
    EXPECT_EQ(90.0, positive.GetArc(2)->GetInfo().Angle());
    EXPECT_TRUE(positive.GetArc(1)->IsDrawHidden());
    EXPECT_EQ(255, positive.GetArrow(4)->GetColor().GetB());
    // Not translatable: a click on arrow 0 misses.
    EXPECT_FALSE(positive.HitTest(view, Screen(mVPoint(0.8, 0, 0.5))));
    EXPECT_EQ(nullptr, positive.GetHitHandle());

    mVAstFrame full(FrameFull, true);
    full.SetInfo(mVFrame(mVPoint(0, 0, 0.5), mVVector(1, 0, 0), mVVector(0, 1, 0)), 1.0);
    EXPECT_EQ(360.0, full.GetArc(0)->GetInfo().Angle());
    EXPECT_TRUE(full.GetArrow(5)->IsVisible());
    ASSERT_TRUE(full.HitTest(view, Screen(mVPoint(-0.8, 0, 0.5))));
    EXPECT_EQ(full.GetArrow(1), full.GetHitHandle());
    full.SetCustomStyle(false, true);
    EXPECT_EQ(0.02, full.GetArc(0)->TubeRadius());
    full.SetCustomStyle(true, false);
    EXPECT_EQ(0.3, full.GetArrow(3)->TubeRadius());
    full.SetDrawHidden(true);
    ASSERT_TRUE(full.HitTest(view, Screen(mVPoint(0.8, 0, 0.5))));
    EXPECT_TRUE(DrawKeepsState(full));
    EXPECT_TRUE(DrawKeepsState(positive));
}

class FrameDragTest : public ShapeTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it prepares the renderer that the frame is given;
        // Drag itself receives only screen points and no view.
        ShapeTest::SetUp();
        frame.SetRender(render.get());
        frame.SetInfo(mVFrame(origin, mVVector(1, 0, 0), mVVector(0, 1, 0)), 1.0);
    }
    // The screen point of the arc of radius 0.6 about Z at the angle (degrees).
    mVScreenPoint OnArc(double degrees) const
    {
        const double a = degrees * Pi / 180.0;
        return Screen(origin + mVVector(std::cos(a), std::sin(a), 0.0) * 0.6);
    }
    // Where the line of sight through p meets the plane z = 0, from the origin.
    Eigen::Vector3d InPlane(const mVScreenPoint& p) const
    {
        // In the starting view the line of sight runs along Z, so the depth of 0.5 does not
        // matter: it only changes z, which is cleared next.
        Eigen::Vector3d q = E(view->MapScreenPointToModel(p, 0.5)) - E(origin);
        q.z() = 0.0;
        return q.normalized();
    }

    // The origin lies off the model's zero point, so a turn about the wrong centre would show in
    // the matrix's translation column.
    const mVPoint origin{0.3, 0.2, 0.0};
    mVAstFrame frame{FrameFull, false};
};

TEST_F(FrameDragTest, RotationMatchesAngleAxis)
{
    const mVScreenPoint from = OnArc(20.0);
    const mVScreenPoint to = OnArc(65.0);
    // Drag does nothing until EnterDrag has been called: it returns the identity and leaves the
    // frame's axes as they were.
    EXPECT_TRUE(frame.Drag(from, to).IsIdentity()) << "no EnterDrag";
    EXPECT_TRUE(E(frame.GetFrame().DirX()).isApprox(Eigen::Vector3d::UnitX()));

    ASSERT_TRUE(frame.HitTest(view, from));
    ASSERT_EQ(frame.GetArc(2), frame.GetHitHandle());
    frame.EnterDrag();
    EXPECT_TRUE(frame.IsDragging());
    const mVMatrix m = frame.Drag(from, to);

    // The expected turn is computed from the rounded pixels rather than from 20 and 65 degrees, so
    // it matches the matrix to 1e-9, while the nominal 45 degrees is only met within 0.05 radians.
    const Eigen::Vector3d w1 = InPlane(from), w2 = InPlane(to);
    const Eigen::AngleAxisd expected(std::acos(w1.dot(w2)), w1.cross(w2).normalized());
    EXPECT_NEAR(45.0 * Pi / 180.0, expected.angle(), 0.05);
    // Read from right to left: move the origin to zero, turn, move it back.
    const Eigen::Affine3d about =
        Eigen::Translation3d(E(origin)) * expected * Eigen::Translation3d(-E(origin));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(about.matrix()(i, j), m[i][j], 1e-9) << i << j;
    EXPECT_TRUE(E(frame.GetFrame().DirX()).isApprox(expected * Eigen::Vector3d::UnitX(), 1e-9));
    EXPECT_NEAR(0.0, frame.GetFrame().GetOrigin().DistanceToPoint(origin), 1e-12);

    // The same direction twice: no turn.
    EXPECT_TRUE(frame.Drag(to, to).IsIdentity());
    frame.ExitDrag();
    EXPECT_TRUE(frame.Drag(from, to).IsIdentity());
}

TEST_F(FrameDragTest, RayParallelToTheArcLeavesTheFrame)
{
    ASSERT_TRUE(frame.HitTest(view, OnArc(30.0)));
    frame.EnterDrag();
    // Turn the view a quarter about X: the lines of sight now lie in planes z = const.
    mVMatrix quarter = mVMatrix::s_GetRotationMatrix(mVVector(1, 0, 0), Pi / 2);
    view->GetXForm().SetRotation(quarter);
    Paint();
    const mVFrame before = frame.GetFrame();
    // Such a line of sight does not cross the arc's plane in a single point, so there is no angle
    // to measure.
    EXPECT_TRUE(frame.Drag(mVScreenPoint(90, 100), mVScreenPoint(120, 130)).IsIdentity());
    EXPECT_TRUE(E(frame.GetFrame().DirX()).isApprox(E(before.DirX())));
    EXPECT_TRUE(E(frame.GetFrame().DirY()).isApprox(E(before.DirY())));
}

TEST_F(FrameDragTest, TranslationAlongTheDraggedArrow)
{
    mVAstFrame movable(FrameFull, true);
    movable.SetRender(render.get());
    movable.SetInfo(mVFrame(origin, mVVector(1, 0, 0), mVVector(0, 1, 0)), 1.0);
    const mVScreenPoint from = Screen(origin + mVVector(0.5, 0, 0));
    const mVScreenPoint to = Screen(origin + mVVector(0.8, 0.3, 0));
    ASSERT_TRUE(movable.HitTest(view, from));
    ASSERT_EQ(movable.GetArrow(0), movable.GetHitHandle());
    movable.EnterDrag();
    // The screen movement is (0.3, 0.3) in model units, but arrow 0 only lets the part along X
    // through, so the shift is about 0.3 in X and exactly 0 in Y and Z.
    const mVMatrix m = movable.Drag(from, to);
    // One pixel is about 1/65 model units.
    EXPECT_NEAR(0.3, m[0][3], 0.02);
    EXPECT_EQ(0.0, m[1][3]);
    EXPECT_EQ(0.0, m[2][3]);
    EXPECT_EQ(1.0, m[0][0]);
    EXPECT_NEAR(0.0,
                movable.GetFrame().GetOrigin().DistanceToPoint(origin + mVVector(m[0][3], 0, 0)),
                1e-12);
    EXPECT_NEAR(
        0.0, movable.GetArrow(0)->GetStart().DistanceToPoint(movable.GetFrame().GetOrigin()), 1e-12)
        << "the handles follow";
}
