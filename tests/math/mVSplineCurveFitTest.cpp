/*
 * Checks fitting spline curves through or near given points, against SciPy values and against
 * geometric properties. Interpolation must reproduce its points at the parameters the curve stores
 * for them, while approximation must stay within a distance bound using as few control points as
 * it finds. Shared helpers generate a test arch, measure the deviation by dense sampling and
 * compare both ends of a closed curve. Input that cannot be fitted yields a null pointer, so
 * successful fits are tested for null before use.
 */
#include "GeometryExpect.h"
#include "math/mVNurbsHelper.h"
#include "math/mVSplineCurve.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// A dental-arch-like parabola with a small ripple, n points, in millimetres.
std::vector<mVPoint> ArchPoints(int n, double ripple)
{
    // x runs evenly from -25 to 25, so 101 points lie 0.5 apart in x. n must be at least 2, since
    // n = 1 would divide zero by zero.
    std::vector<mVPoint> points;
    for (int i = 0; i < n; ++i)
    {
        const double x = -25.0 + 50.0 * i / (n - 1);
        points.emplace_back(x, 0.04 * x * x + ripple * std::sin(1.7 * x), 0.3 * std::cos(x / 9));
    }
    return points;
}

// The largest distance from a point to the curve, against a dense sampling of it.
double SampledDeviation(const mVSplineCurve& curve, const std::vector<mVPoint>& points, int samples)
{
    // Distances go to samples rather than to the curve itself, so the result can come out slightly
    // too large but not too small. Callers therefore add a small allowance to the bound they test.
    // The cost is samples times points, about 4 million distances for 40000 and 101.
    std::vector<mVPoint> dense;
    curve.Sample(samples, dense);
    double worst = 0.0;
    for (const mVPoint& q : points)
    {
        double best = HUGE_VAL;
        for (const mVPoint& s : dense)
            best = std::min(best, s.DistanceToPoint(q));
        worst = std::max(worst, best);
    }
    return worst;
}

// The curve and its first two derivatives agree at both ends of the domain.
void ExpectClosedSmoothly(const mVSplineCurve& curve, double tol)
{
    // Index 0 holds the first derivative and index 1 the second. The tolerance grows tenfold per
    // order because differentiating magnifies rounding errors.
    mVPoint a;
    mVPoint b;
    std::vector<mVVector> da;
    std::vector<mVVector> db;
    curve.Evaluate(0.0, 2, a, da);
    curve.Evaluate(1.0, 2, b, db);
    ExpectPoint(a, b, tol);
    ExpectVector(da[0], db[0], tol * 10);
    ExpectVector(da[1], db[1], tol * 100);
}
} // namespace

TEST(mVSplineCurveFit, OpenInterpolationMatchesScipy)
{
    // fixtures/curve_values.py: scipy.interpolate.make_interp_spline(t, Q, k=3, t=knots) with
    // chord-length t and the averaged knots 0,0,0,0, 0.34205944754669071, 0.54777573071196817,
    // 1,1,1,1.
    const std::vector<mVPoint> Q = {{0, 0, 0}, {1, 1, 0},  {3, 1.5, 0.5},
                                    {4, 0, 1}, {6, -1, 1}, {7, 1, 2}};
    auto curve = mVSplineCurve::MakeInterpolateCurve(Q, false);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->Degree(), 3);
    // Six control points of degree 3 need 6 + 3 + 1 = 10 knots. The chord-length parameters are
    // about 0, 0.1401, 0.3503, 0.5357, 0.7573 and 1; knot 4 is the mean of the second to fourth,
    // 0.3421, and knot 5 the mean of the third to fifth, 0.5478.
    ASSERT_EQ(curve->KnotVec().size(), 10u);
    EXPECT_NEAR(curve->KnotVec()[4], 0.34205944754669071, 1e-15);
    EXPECT_NEAR(curve->KnotVec()[5], 0.54777573071196817, 1e-15);
    const std::vector<mVPoint> expected = {
        {0, 0, 0},
        {0.39362313906835167, 0.74789457800646475, -0.15484474176374555},
        {3.1530020088733699, 2.6447271087879938, 0.27494973848939464},
        {3.985614671043717, -1.3131808337394058, 1.4892960289665924},
        {7.5969160018000244, -1.5334689031264874, 0.49786834405016117},
        {7, 1, 2}};
    ASSERT_EQ(curve->ControlPoint().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ExpectPoint(curve->ControlPoint()[i], expected[i], 1e-12);
    // GetPointParam ties each input point to its place on the curve, so this checks the
    // interpolation itself, independently of the reference control points.
    for (size_t i = 0; i < Q.size(); ++i)
        ExpectPoint(curve->Evaluate(curve->GetPointParam(static_cast<int>(i))), Q[i], 1e-12);
    EXPECT_FALSE(curve->IsClosed());
}

TEST(mVSplineCurveFit, FewPointsLowerTheDegree)
{
    // A degree p needs p + 1 points, so two points give a straight line and three a parabola
    // instead of the usual cubic.
    auto line = mVSplineCurve::MakeInterpolateCurve({{0, 0, 0}, {2, 4, 6}}, false);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Degree(), 1);
    EXPECT_EQ(line->ControlPoint(), (std::vector<mVPoint>{{0, 0, 0}, {2, 4, 6}}));

    // make_interp_spline(t, Q, k=2, t=[0,0,0,1,1,1]) with t = 0, 0.47722557505166119, 1.
    auto quadratic = mVSplineCurve::MakeInterpolateCurve({{0, 0, 0}, {1, 2, 0}, {3, 1, 1}}, false);
    ASSERT_NE(quadratic, nullptr);
    EXPECT_EQ(quadratic->Degree(), 2);
    ExpectPoint(quadratic->ControlPoint()[1],
                mVPoint(0.63485162832988895, 3.5518805795979702, -0.45643546458763851), 1e-12);
}

TEST(mVSplineCurveFit, InterpolationRefusesWhatItCannotFit)
{
    // No point or a single point defines no curve, and three coincident points have total chord
    // length 0, which cannot be scaled to the range 0 to 1.
    EXPECT_EQ(mVSplineCurve::MakeInterpolateCurve({}, false), nullptr);
    EXPECT_EQ(mVSplineCurve::MakeInterpolateCurve({{1, 2, 3}}, false), nullptr);
    EXPECT_EQ(mVSplineCurve::MakeInterpolateCurve({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, true),
              nullptr);
    const std::vector<mVPoint> Q = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // An open fit needs one parameter per point, so three for four points fail. A closed fit needs
    // a fifth for the return to the start, so the four that suit an open curve fail there.
    // Decreasing values and NaN are refused as well.
    EXPECT_EQ(mVSplineCurve::MakeInterpolateCurve(Q, {0, 0.3, 0.6}, false), nullptr);
    EXPECT_EQ(mVSplineCurve::MakeInterpolateCurve(Q, {0, 0.3, 0.6, 1}, true), nullptr);
    EXPECT_EQ(mVSplineCurve::MakeInterpolateCurve(Q, {0, 0.6, 0.3, 1}, false), nullptr);
    EXPECT_EQ(mVSplineCurve::MakeInterpolateCurve(Q, {0, NAN, 0.6, 1}, false), nullptr);
    // Repeated parameters make the system singular.
    EXPECT_EQ(mVSplineCurve::MakeInterpolateCurve(Q, {0, 0.5, 0.5, 1}, false), nullptr);
}

TEST(mVSplineCurveFit, ClosedInterpolationReturnsSmoothlyToItsStart)
{
    const std::vector<mVPoint> Q = {{1, 0, 0}, {0, 2, 0}, {-1, 0, 1}, {0, -1, 0}};
    auto curve = mVSplineCurve::MakeInterpolateCurve(Q, true);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->Degree(), 3);
    // Four points plus the return to the start give five positions, and matching first and second
    // derivatives at the seam add two conditions, hence seven control points.
    EXPECT_EQ(curve->GetCtrlPointNum(), 7);
    EXPECT_TRUE(curve->IsClosed());
    // Index 4 is one past the last input point and stands for the return to the start, at the end
    // of the domain.
    EXPECT_EQ(curve->GetPointParam(4), 1.0);
    ExpectPoint(curve->ControlPoint().front(), curve->ControlPoint().back(), 1e-12);
    ExpectClosedSmoothly(*curve, 1e-10);
    for (int i = 0; i < 4; ++i)
        ExpectPoint(curve->Evaluate(curve->GetPointParam(i)), Q[static_cast<size_t>(i)], 1e-12);

    auto triangle = mVSplineCurve::MakeInterpolateCurve({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true);
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(triangle->Degree(), 2);
    // The same count at degree 2: three points, the return, and one matched derivative make five.
    EXPECT_EQ(triangle->GetCtrlPointNum(), 5);
    ExpectPoint(triangle->Evaluate(0.0), triangle->Evaluate(1.0), 1e-12);
}

TEST(mVSplineCurveFit, ApproximationKeepsItsDeviationBound)
{
    const std::vector<mVPoint> points = ArchPoints(101, 0.15);
    for (double bound : {0.05, 0.2, 1.0})
    {
        // The empty list means that no point is fixed. The bound then applies to the input points,
        // not to the ripple between them.
        auto curve = mVSplineCurve::MakeApproximateCurve(points, {}, false, bound);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->Degree(), 3);
        EXPECT_GE(curve->GetCtrlPointNum(), 5);
        EXPECT_LE(curve->GetCtrlPointNum(), 101);
        // Curve length about 95 mm: 40000 samples are 2.5 micrometres apart.
        EXPECT_LT(SampledDeviation(*curve, points, 40000), bound + 2e-3) << bound;
        // Exact equality matters here, because evaluation at 0 and 1 should land on the ends of
        // the domain and not just beside them.
        EXPECT_EQ(curve->KnotVec().front(), 0.0);
        EXPECT_EQ(curve->KnotVec().back(), 1.0);
    }
    // A tighter bound needs at least as many control points.
    auto loose = mVSplineCurve::MakeApproximateCurve(points, {}, false, 1.0);
    auto tight = mVSplineCurve::MakeApproximateCurve(points, {}, false, 0.05);
    EXPECT_LE(loose->GetCtrlPointNum(), tight->GetCtrlPointNum());
}

TEST(mVSplineCurveFit, ApproximationCountsAtTheEndsOfTheBisection)
{
    const std::vector<mVPoint> five = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};
    // Five is both the smallest control point count and the number of points, so the search has a
    // single candidate whatever the bound.
    auto single = mVSplineCurve::MakeApproximateCurve(five, {}, false, 1e-9);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetCtrlPointNum(), 5);

    const std::vector<mVPoint> points = ArchPoints(40, 0.3);
    // The huge bound accepts the smallest count straight away, so the search must end at its lower
    // limit.
    auto loose = mVSplineCurve::MakeApproximateCurve(points, {}, false, 1e6);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetCtrlPointNum(), 5);

    // Nothing passes a zero bound: the best failing fit comes back.
    auto exact = mVSplineCurve::MakeApproximateCurve(points, {}, false, 0.0);
    ASSERT_NE(exact, nullptr);
    // The count lies strictly between both limits, so callers cannot take a non-null result as
    // proof that the bound was met.
    EXPECT_GT(exact->GetCtrlPointNum(), 5);
    EXPECT_LT(exact->GetCtrlPointNum(), 40);
}

TEST(mVSplineCurveFit, FixedPointsAreHitExactly)
{
    // A zigzag far from any smooth curve.
    std::vector<mVPoint> points;
    for (int i = 0; i < 30; ++i)
        points.emplace_back(i, (i % 2) * 4.0, 0);
    const std::vector<int> fixed = {0, 7, 29};
    // A least-squares fit would flatten the peaks, so meeting point 7 at (7, 4, 0) within 1e-9
    // shows that fixed points act as constraints rather than as heavily weighted data.
    auto curve = mVSplineCurve::MakeApproximateCurve(points, fixed, false, 0.01);
    ASSERT_NE(curve, nullptr);
    for (int f : fixed)
        ExpectPoint(curve->Evaluate(curve->GetPointParam(f)), points[static_cast<size_t>(f)], 1e-9);
}

TEST(mVSplineCurveFit, ClosedApproximationClosesSmoothly)
{
    // Six and seven points leave hardly any room above the smallest fit, where closing conditions
    // and the fixed point compete for few control points; 40 is the ordinary case.
    for (int n : {6, 7, 40})
    {
        std::vector<mVPoint> points;
        for (int i = 0; i < n; ++i)
        {
            // The angle stops one step before a full turn, so the start is not repeated. The fit
            // adds the return itself and files its parameter under index n.
            const double a = 2.0 * mVPi * i / n;
            points.emplace_back(10 * std::cos(a), 6 * std::sin(a), 0.5 * std::sin(3 * a));
        }
        auto curve = mVSplineCurve::MakeApproximateCurve(points, {2}, true, 0.1);
        ASSERT_NE(curve, nullptr) << n;
        EXPECT_TRUE(curve->IsClosed());
        EXPECT_EQ(curve->GetPointParam(n), 1.0);
        ExpectClosedSmoothly(*curve, 1e-8);
        ExpectPoint(curve->Evaluate(curve->GetPointParam(2)), points[2], 1e-9);
    }
}

TEST(mVSplineCurveFit, ApproximationRefusesWhatItCannotFit)
{
    // Approximation needs five points when open, and three are too few when closed. Eight
    // coincident points have no length to derive parameters from.
    const std::vector<mVPoint> four = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    EXPECT_EQ(mVSplineCurve::MakeApproximateCurve(four, {}, false, 0.1), nullptr);
    EXPECT_EQ(mVSplineCurve::MakeApproximateCurve({four[0], four[1], four[2]}, {}, true, 0.1),
              nullptr);
    EXPECT_EQ(mVSplineCurve::MakeApproximateCurve(std::vector<mVPoint>(8, mVPoint(1, 1, 1)), {},
                                                  false, 0.1),
              nullptr);
    const std::vector<mVPoint> points = ArchPoints(12, 0.0);
    // Twelve points have indices 0 to 11, so 12 is just past the end and -1 just before the start.
    EXPECT_EQ(mVSplineCurve::MakeApproximateCurve(points, {12}, false, 0.1), nullptr);
    EXPECT_EQ(mVSplineCurve::MakeApproximateCurve(points, {-1}, false, 0.1), nullptr);
    // The same point fixed twice leaves no solvable system.
    EXPECT_EQ(mVSplineCurve::MakeApproximateCurve(points, {3, 3}, false, 0.1), nullptr);
}
