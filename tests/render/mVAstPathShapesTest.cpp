/*
 * Checks the shapes made of points and lines: single points, plain and dashed lines, polylines,
 * spline curves and trajectories. Several tests paint a red shape in front of the box and look for
 * red at chosen widget points, while hit tests go through Screen. Polylines keep two lists, points
 * and point types, in step, and the last hit decides which point their highlight marks. The
 * closing test draws the different kinds in several settings and compares the GL state before and
 * after.
 */
#include "ShapeTestScene.h"
#include "render/mVAstCurve.h"
#include "render/mVAstLine.h"
#include "render/mVAstPoint.h"
#include "render/mVAstPolyline.h"
#include "render/mVAstTrajectory.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{
const mVColor Red(255, 0, 0, 255);

bool IsRed(const std::array<int, 4>& c)
{
    return ColorNear(c, 255, 0, 0, 10);
}

// Lengths of the runs of red pixels along widget row y from x0 to x1.
std::vector<int> RedRuns(int y, int x0, int x1)
{
    std::vector<int> runs;
    // Both ends of the range are included. A run is stored when the first other pixel follows it,
    // and one that reaches x1 is stored after the loop.
    int run = 0;
    for (int x = x0; x <= x1; ++x)
    {
        if (IsRed(ShapeTest::At(mVScreenPoint(x, y))))
            ++run;
        else if (run > 0)
        {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}
} // namespace

TEST_F(ShapeTest, DashedLineDrawsRunsOfEightPixels)
{
    mVAstLine line;
    line.SetColor(Red);
    line.SetLineWidth(1);
    line.SetInfo(mVPoint(-1.2, 0.0, 2.0), mVPoint(1.2, 0.0, 2.0));
    // The one-pixel line fills the row next to the one its end points round to.
    const int y = Screen(line.StartPoint()).Y() + 1;
    const int x0 = Screen(line.StartPoint()).X();
    const int x1 = Screen(line.StopPoint()).X();
    PaintWith(line);
    ASSERT_EQ(1u, RedRuns(y, x0, x1).size()) << "solid";

    line.SetType(AstLineDashed);
    PaintWith(line);
    const std::vector<int> runs = RedRuns(y, x0, x1);
    // The line is 2.4 model units long, about 156 pixels at 65 pixels a unit; with a period of 16
    // pixels that makes 9 or 10 runs, so 8 leaves a margin.
    ASSERT_GE(runs.size(), 8u);
    // Pattern 0x00FF with factor 1: eight pixels on, eight off; the end runs may be cut.
    for (size_t i = 1; i + 1 < runs.size(); ++i)
        EXPECT_EQ(8, runs[i]) << i;
}

TEST(AstPoint, RadiusOfEachSize)
{
    // Sizes 0 to 3 have a radius each; 7 and -1 are outside the range and get the 0.5 of size 1.
    const struct
    {
        int size;
        double radius;
    } cases[] = {{0, 0.05}, {1, 0.5}, {2, 1.0}, {3, 1.5}, {7, 0.5}, {-1, 0.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.radius, mVAstPoint(static_cast<AstPointSize>(c.size)).Radius())
            << c.size;
    EXPECT_DOUBLE_EQ(0.5, mVAstPoint().Radius());
}

TEST_F(ShapeTest, PointHitAndHiddenPartColour)
{
    mVAstPoint point;
    point.SetInfo(mVPoint(0.2, 0.3, 0.0));
    const mVScreenPoint s = Screen(point.GetPos());
    // The offsets are about 6.4 and 7.1 pixels long, on either side of the hit limit. The point
    // itself is inside the box, so the hit test does not ask whether it can be seen.
    EXPECT_TRUE(point.HitTest(view, mVScreenPoint(s.X() + 4, s.Y() - 5)));
    EXPECT_FALSE(point.HitTest(view, mVScreenPoint(s.X() + 5, s.Y() - 5)));

    // A round point behind the box shows, with draw hidden, in 0.3 of its colour.
    point.SetType(AstPointRound);
    point.SetColor(mVColor(200, 100, 50, 255));
    point.SetInfo(mVPoint(0.2, 0.3, -2.0));
    const std::array<int, 4> box = At(point.GetPos());
    PaintWith(point);
    EXPECT_EQ(box, At(point.GetPos())) << "hidden by the box";
    point.SetDrawHidden(true);
    PaintWith(point);
    EXPECT_TRUE(ColorNear(At(point.GetPos()), 60, 30, 15, 2));
    point.SetFrontMost();
    PaintWith(point);
    EXPECT_TRUE(ColorNear(At(point.GetPos()), 200, 100, 50, 2)) << "front-most, one pass";
}

TEST_F(ShapeTest, PolylineHitPrefersMarkedPoints)
{
    mVAstPolyline polyline;
    const mVPoint a(0.0, 0.0, 1.0), b(0.01, 0.0, 1.0), far(1.0, 1.0, 1.0);
    polyline.SetInfo({a, b, far}, {mV::BorderPlain, mV::BorderControl2, mV::BorderPlain});
    // b is 0.01 units from a, less than one pixel, so both are within reach. The marked b wins
    // although the click is exactly on a; far shows that a plain point is still found when no
    // marked one is near.
    EXPECT_TRUE(polyline.HitTest(view, Screen(a)));
    EXPECT_EQ(1, polyline.GetHitPointIdx());
    EXPECT_TRUE(polyline.HitTest(view, Screen(far)));
    EXPECT_EQ(2, polyline.GetHitPointIdx());
    EXPECT_FALSE(polyline.HitTest(view, mVScreenPoint(0, 0)));
    EXPECT_EQ(-1, polyline.GetHitPointIdx());
}

TEST_F(ShapeTest, PolylineHighlight)
{
    mVAstPolyline polyline;
    const mVPoint a(-0.5, 0.5, 1.5), b(0.5, 0.5, 1.5);
    polyline.SetInfo({a, b}, {mV::BorderPlain, mV::BorderPlain});
    polyline.SetType(PolylineLine);
    const mVPoint mid(0.0, 0.5, 1.5);
    Paint();
    InView([&] { polyline.DrawHighlight(view); });
    EXPECT_TRUE(IsRed(At(mid))) << "style 1 highlights red without a hit";

    // A hit plain point gets no sphere.
    polyline.SetType(PolylineLineAndPoints);
    // DrawHighlight uses the index stored by this hit; without it the unchanged pixel below would
    // prove nothing.
    ASSERT_TRUE(polyline.HitTest(view, Screen(a)));
    EXPECT_EQ(0, polyline.GetHitPointIdx());
    Paint();
    const std::array<int, 4> plain = At(a);
    InView([&] { polyline.DrawHighlight(view); });
    EXPECT_EQ(plain, At(a));

    polyline.SetInfo({a, b}, {mV::BorderControl1, mV::BorderPlain});
    ASSERT_TRUE(polyline.HitTest(view, Screen(a)));
    Paint();
    const std::array<int, 4> empty = At(a);
    InView([&] { polyline.DrawHighlight(view); });
    EXPECT_NE(empty, At(a)) << "a marked hit point gets the highlight sphere";
}

TEST(AstPolyline, PointListsStayTogether)
{
    mVAstPolyline polyline;
    const mVPoint p(1.0, 2.0, 3.0);
    polyline.SetInfo({p, p}, {mV::BorderControl1, mV::BorderControl2});
    // Without a type list the old types stay, and the list is filled up with plain ones to the new
    // length.
    polyline.SetInfo({p, p, p});
    EXPECT_EQ(
        (std::vector<mV::BorderPointType>{mV::BorderControl1, mV::BorderControl2, mV::BorderPlain}),
        polyline.GetPointTypes());
    // Unequal lists: the types follow the points.
    polyline.SetInfo({p, p}, {mV::BorderControl1});
    EXPECT_EQ(2u, polyline.GetPointTypes().size());
    polyline.SetInfo({p}, {mV::BorderControl1, mV::BorderControl2});
    EXPECT_EQ(1u, polyline.GetPointTypes().size());
    for (const int outside : {-1, 1, 5})
    {
        polyline.RemovePoint(outside);
        EXPECT_EQ(1u, polyline.GetPoints().size()) << outside;
    }
    polyline.RemovePoint(0);
    EXPECT_TRUE(polyline.GetPoints().empty());
    EXPECT_TRUE(polyline.GetPointTypes().empty());
    // Points added through GetPoints count as plain and can be removed.
    polyline.GetPoints().assign(3, p);
    polyline.RemovePoint(2);
    EXPECT_EQ(2u, polyline.GetPoints().size());
}

TEST_F(ShapeTest, CurveDrawsItsSplineAndNothingWhenShort)
{
    // A curve is drawn only if it has at least degree + 1 control points and points + degree + 1
    // knots. The first curve has the needed 2 + 1 + 1 = 4 knots; the degree-3 one has the right 3
    // + 3 + 1 = 7 knots but one point too few; the last has 3 knots where 4 are needed.
    mVAstCurve curve;
    curve.SetColor(Red);
    // A degree-1 spline is the segment between its two control points.
    curve.SetInfo(
        mVSplineCurve(1, {mVPoint(-0.8, 0.4, 2.0), mVPoint(0.8, 0.4, 2.0)}, {0.0, 0.0, 1.0, 1.0}));
    const mVPoint mid(0.0, 0.4, 2.0);
    PaintWith(curve);
    EXPECT_TRUE(IsRed(At(mid)));
    EXPECT_FALSE(curve.HitTest(view, Screen(mid)));

    // Degree 3 needs four control points.
    curve.SetInfo(
        mVSplineCurve(3, {mVPoint(-0.8, 0.4, 2.0), mVPoint(0.0, 0.4, 2.0), mVPoint(0.8, 0.4, 2.0)},
                      {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}));
    PaintWith(curve);
    EXPECT_FALSE(IsRed(At(mid)));
    curve.SetInfo(mVSplineCurve());
    PaintWith(curve);
    EXPECT_FALSE(IsRed(At(mid)));
    // A knot vector that does not fit the control points would make GLU read past them.
    curve.SetInfo(
        mVSplineCurve(1, {mVPoint(-0.8, 0.4, 2.0), mVPoint(0.8, 0.4, 2.0)}, {0.0, 0.0, 1.0}));
    PaintWith(curve);
    EXPECT_FALSE(IsRed(At(mid)));
}

TEST_F(ShapeTest, TrajectoryDrawsUpToItsIndex)
{
    mVAstTrajectory path;
    path.SetColor(Red);
    std::vector<mVPoint> points;
    for (int i = 0; i < 4; ++i)
        points.emplace_back(-0.9 + 0.6 * i, 0.5, 2.0);
    // Counts the segments whose midpoint is red. The points are at x = -0.9, -0.3, 0.3 and 0.9, so
    // the midpoints are at -0.6, 0 and 0.6.
    auto drawnSegments = [&]
    {
        PaintWith(path);
        int n = 0;
        for (int i = 0; i + 1 < 4; ++i)
        {
            const mVPoint mid = points[i] + (points[i + 1] - points[i]) * 0.5;
            n += IsRed(At(mid)) ? 1 : 0;
        }
        return n;
    };
    for (const mVPoint& p : points)
        path.addPoint(p);
    // After four added points the index is 3, the last one. Drawing stops before the point at the
    // index: points 0, 1 and 2 make two segments.
    EXPECT_EQ(3, path.GetIndex());
    EXPECT_EQ(2, drawnSegments()) << "points 0 to n - 2";
    path.SetIndex(10);
    EXPECT_EQ(3, drawnSegments());
    path.SetIndex(0);
    EXPECT_EQ(0, drawnSegments());
    path.setPoints(points);
    EXPECT_EQ(3, path.GetIndex());
    // An empty path has index 0 after clear but -1 after setPoints with an empty list, so
    // emptiness cannot be read from one index value.
    path.clear();
    EXPECT_EQ(0, path.GetIndex());
    EXPECT_EQ(0, drawnSegments());
    path.setPoints({});
    EXPECT_EQ(-1, path.GetIndex());
    EXPECT_EQ(0, drawnSegments());
    EXPECT_EQ(mVColor(255, 128, 128, 255).GetG(), mVAstTrajectory().GetColor().GetG());
}

TEST_F(ShapeTest, PathShapesKeepTheGLState)
{
    const mVPoint a(-0.5, 0.0, 1.5), b(0.5, 0.2, 1.5), c(0.5, 0.5, 1.5);
    std::vector<std::unique_ptr<mVAstObject>> shapes;
    for (const int type : {0, 1})
    {
        auto point = std::make_unique<mVAstPoint>();
        point->SetType(static_cast<AstPointType>(type));
        point->SetInfo(a);
        shapes.push_back(std::move(point));
    }
    auto line = std::make_unique<mVAstLine>();
    line->SetInfo(a, b);
    line->SetType(AstLineDashed);
    shapes.push_back(std::move(line));
    auto polyline = std::make_unique<mVAstPolyline>();
    polyline->SetInfo({a, b, c}, {mV::BorderControl1, mV::BorderControl2, mV::BorderPlain});
    shapes.push_back(std::move(polyline));
    auto curve = std::make_unique<mVAstCurve>();
    curve->SetInfo(mVSplineCurve(1, {a, b}, {0.0, 0.0, 1.0, 1.0}));
    shapes.push_back(std::move(curve));
    auto path = std::make_unique<mVAstTrajectory>();
    path->setPoints({a, b, c});
    shapes.push_back(std::move(path));
    for (const bool alpha : {false, true})
        for (size_t i = 0; i < shapes.size(); ++i)
        {
            // Alpha and selection are switched together, off in the first round and on in the
            // second. DrawKeepsState draws the shape and its highlight each time, so both have to
            // restore what they change.
            shapes[i]->SetDrawHidden(true);
            shapes[i]->SetAlpha(alpha);
            shapes[i]->SetSelected(alpha);
            EXPECT_TRUE(DrawKeepsState(*shapes[i])) << i << " alpha " << alpha;
            shapes[i]->SetFrontMost();
            EXPECT_TRUE(DrawKeepsState(*shapes[i])) << i << " front-most";
        }
}
