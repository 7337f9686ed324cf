/*
 * Checks spline evaluation, measurement, editing and storage against SciPy values or results
 * derived by hand. Much of it shares one reference cubic whose double knot reaches the cases where
 * smoothness drops. Edits work in place, so those tests take a fresh curve and compare its shape
 * with an untouched one at equal parameters. Storage tests inspect the written bytes, read them
 * back and then feed in broken records, which must leave the target curve as it was.
 */
#include "math/mVSplineCurve.h"

#include "GeometryExpect.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "math/mVStreamIO.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
// A cubic with a simple and a double interior knot; the reference values below come from
// scipy.interpolate.BSpline(knots, points, 3)(u, nu=k), printed with %.17g by
// fixtures/curve_values.py, as are the length and the knot insertions below.
const std::vector<double> RefKnots = {0, 0, 0, 0, 0.2, 0.5, 0.5, 0.8, 1, 1, 1, 1};
// Eight points at degree 3 match the 8 + 3 + 1 = 12 knots above. The knots bound four spans of
// non-zero length, with the double knot at 0.5 between the second and the third.
const std::vector<mVPoint> RefPoints = {{0, 0, 0}, {1, 2, 0},  {2, 3, 1}, {4, 3, 2},
                                        {5, 1, 1}, {6, 0, -1}, {7, 2, 0}, {8, 1, 3}};

mVSplineCurve RefCurve()
{
    return mVSplineCurve(3, RefPoints, RefKnots);
}

struct RefValue
{
    // Parameter at which the row's values were taken.
    double u;
    double d[4][3]; // C, C', C'', C'''
};

// At an interior knot the row holds the values of the span to its right: the third derivative at
// 0.2 equals the one at 0.35, not the one at 0.1. At u = 1 there is no span to the right, so the
// last one is used. At 0.5 the second derivative jumps, in x from about -46.67 on the left to the
// 6.67 listed.
const RefValue RefValues[] = {
    {0, {{0, 0, 0}, {15, 30, 0}, {-90, -240, 60}, {570, 1080, -300}}},
    {0.1, {{1.145, 1.98, 0.25}, {8.85, 11.4, 4.5}, {-33, -132, 30}, {570, 1080, -300}}},
    {0.2,
     {{1.96, 2.64, 0.8},
      {8.4, 3.6, 6},
      {24, -24, 0},
      {-235.55555555555554, -142.22222222222217, -244.44444444444446}}},
    {0.35,
     {{3.3575, 2.83, 1.5625},
      {9.35, -1.6, 3.25},
      {-11.333333333333329, -45.333333333333329, -36.666666666666657},
      {-235.55555555555554, -142.22222222222217, -244.44444444444446}}},
    {0.5,
     {{4.5, 2, 1.5},
      {5, -10, -5},
      {6.6666666666666856, 26.666666666666657, -46.666666666666671},
      {-22.222222222222399, 151.11111111111114, 395.55555555555554}}},
    {0.65,
     {{5.3125, 0.885, 0.4475},
      {5.75, -4.3, -7.55},
      {3.3333333333333286, 49.333333333333329, 12.666666666666666},
      {-22.222222222222399, 151.11111111111114, 395.55555555555554}}},
    {0.9, {{6.875, 1.435, 0.185}, {8.25, 3.45, 13.95}, {45, -99, 231}, {450, -1710, 1590}}},
    {1, {{8, 1, 3}, {15, -15, 45}, {90, -270, 390}, {450, -1710, 1590}}},
};

std::string Bytes(const mVSplineCurve& c)
{
    std::ostringstream out;
    c.Write(out);
    return out.str();
}
} // namespace

TEST(mVSplineCurve, EvaluateMatchesReferenceValuesAndDerivatives)
{
    const mVSplineCurve curve = RefCurve();
    for (const RefValue& r : RefValues)
    {
        mVPoint c;
        std::vector<mVVector> ders;
        // Four derivatives are requested from a cubic so that the last, above the degree, must
        // come back as a zero vector rather than be left out.
        ASSERT_TRUE(curve.Evaluate(r.u, 4, c, ders));
        ASSERT_EQ(ders.size(), 4u);
        ExpectPoint(c, mVPoint(r.d[0][0], r.d[0][1], r.d[0][2]), 1e-12);
        // Tolerance 0 demands that the overloads agree exactly, so a caller may mix them without
        // seeing tiny gaps.
        ExpectPoint(curve.Evaluate(r.u), c, 0.0);
        // The tolerance rises from 1e-8 to 1e-6 with the order, since higher derivatives are
        // larger and carry more rounding.
        for (int k = 1; k <= 3; ++k)
            ExpectVector(ders[static_cast<size_t>(k - 1)],
                         mVVector(r.d[k][0], r.d[k][1], r.d[k][2]), 1e-9 * std::pow(10.0, k));
        ExpectVector(ders[3], mVVector(), 0.0);

        mVPoint viaCalc;
        std::vector<mVVector> calcDers;
        ASSERT_TRUE(curve.Calc(r.u, 2, &viaCalc, calcDers));
        ExpectPoint(viaCalc, c, 0.0);
        // The point output is optional; null asks for derivatives alone.
        ASSERT_TRUE(curve.Calc(r.u, 2, nullptr, calcDers));
    }
}

TEST(mVSplineCurve, BezierEndsAndDerivativesAboveTheDegree)
{
    const mVSplineCurve bezier(3, {{1, 1, 0}, {2, 3, 0}, {4, 3, 1}, {5, 0, 2}},
                               {0, 0, 0, 0, 1, 1, 1, 1});
    mVPoint c;
    std::vector<mVVector> ders;
    bezier.Evaluate(0.0, 1, c, ders);
    ExpectPoint(c, mVPoint(1, 1, 0), 0.0);
    // The end derivative of a cubic Bezier is three times its first leg: 3 * (1, 2, 0) = (3, 6,
    // 0).
    ExpectVector(ders[0], mVVector(3, 6, 0), 1e-12);
    ExpectPoint(bezier.Evaluate(1.0), mVPoint(5, 0, 2), 0.0);

    const mVSplineCurve line(1, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {0, 0, 0.5, 1, 1});
    // u = 0.25 is halfway through the span from 0 to 0.5. The leg (2, 0, 0) is covered in 0.5 of
    // the parameter, which gives the derivative (4, 0, 0).
    line.Evaluate(0.25, 2, c, ders);
    ExpectPoint(c, mVPoint(1, 0, 0), 1e-15);
    ExpectVector(ders[0], mVVector(4, 0, 0), 1e-12);
    ExpectVector(ders[1], mVVector(), 0.0);
}

TEST(mVSplineCurve, CurveWithoutAValidSpanEvaluatesToTheOrigin)
{
    // A default curve has degree 3 but no span to evaluate. Evaluation and length fall back to
    // zero values, while the nearest-point search and extraction report failure, so those results
    // need testing.
    const mVSplineCurve empty;
    EXPECT_EQ(empty.Degree(), 3);
    EXPECT_EQ(empty.Evaluate(0.5), mVPoint());
    EXPECT_EQ(empty.Length(), 0.0);
    double u = 0.0;
    mVPoint foot;
    EXPECT_FALSE(empty.FindNearestPoint(mVPoint(1, 2, 3), u, foot));
    EXPECT_EQ(empty.ExtractSubCurve(0.0, 1.0), nullptr);
}

TEST(mVSplineCurve, LengthMatchesQuadrature)
{
    // A straight cubic whose control points lie evenly on a segment: exactly its length.
    const mVSplineCurve straight(3, {{0, 0, 0}, {1, 2, 2}, {2, 4, 4}, {3, 6, 6}},
                                 {0, 0, 0, 0, 1, 1, 1, 1});
    // The derivative is (3, 6, 6) throughout, so the integrand is the constant 9 and quadrature
    // adds no error.
    EXPECT_NEAR(straight.Length(), 9.0, 1e-12);
    // scipy.integrate.quad of |BSpline(...).derivative()| over [0, 1], breakpoints at the
    // knots: 13.837290813277265. Four Gauss points per span come within 1e-4 of it.
    EXPECT_NEAR(RefCurve().Length(), 13.837290813277265, 2e-4);
}

TEST(mVSplineCurve, SampleSpansTheDomainAndAppends)
{
    // The existing point shows that Sample appends. Five samples sit at u = 0, 0.25, 0.5, 0.75 and
    // 1, so index 3 holds the curve at 0.5 and index 5 its end.
    std::vector<mVPoint> points{mVPoint(9, 9, 9)};
    RefCurve().Sample(5, points);
    ASSERT_EQ(points.size(), 6u);
    ExpectPoint(points[1], RefPoints.front(), 0.0);
    ExpectPoint(points[3], mVPoint(4.5, 2, 1.5), 1e-12);
    ExpectPoint(points[5], RefPoints.back(), 1e-12);
}

TEST(mVSplineCurve, FindNearestPointReturnsPointsOnTheCurve)
{
    const mVSplineCurve curve = RefCurve();
    // Both ends, values close to them and the double knot are included, because an iterative
    // search can step out of the domain or meet a jump in curvature there.
    for (double u0 : {0.0, 0.05, 0.3, 0.5, 0.61, 0.97, 1.0})
    {
        const mVPoint q = curve.Evaluate(u0);
        double u = -1.0;
        mVPoint foot;
        ASSERT_TRUE(curve.FindNearestPoint(q, u, foot));
        // The distance is checked rather than u against u0, since the point found is what matters;
        // the next check ties u to that point.
        EXPECT_LT(foot.DistanceToPoint(q), 1e-7) << u0;
        ExpectPoint(curve.Evaluate(u), foot, 1e-12);
    }
    // Off the curve: the foot's connecting line is perpendicular to the tangent.
    double u = 0.0;
    mVPoint foot;
    ASSERT_TRUE(curve.FindNearestPoint(mVPoint(4, 5, 1), u, foot));
    mVPoint c;
    std::vector<mVVector> ders;
    curve.Evaluate(u, 1, c, ders);
    mVVector t = ders[0];
    t.Normalize();
    mVVector d = mVPoint(4, 5, 1) - foot;
    d.Normalize();
    // The angle in the cosine is 89.5 degrees, so the connecting line may deviate from
    // perpendicular by half a degree.
    EXPECT_LT(std::fabs(t.Dot(d)), std::cos(1.562069680535028));
}

TEST(mVSplineCurve, FindNearestPointWrapsAClosedCurveAndEndsOnDegenerateInput)
{
    // The closed unit-square loop: Newton from u near 1 towards a point just past the seam.
    auto loop =
        mVSplineCurve::MakeInterpolateCurve({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, true);
    ASSERT_NE(loop, nullptr);
    // The target sits just beside the curve at 0.02, slightly off it, while the search is told to
    // start at 0.97. The short way leads across the seam.
    const mVPoint q = loop->Evaluate(0.02) + mVVector(0.01, 0, 0);
    const double start = 0.97;
    double u = -1.0;
    mVPoint foot;
    ASSERT_TRUE(loop->FindNearestPoint(q, u, foot, &start));
    // The result must be wrapped back into the domain: neither a value such as 1.02 nor one stuck
    // at the end near 1 passes.
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 0.1);

    // Starts far outside the domain must end (the wrap is arithmetic, not a loop); whether a
    // foot is found from there does not matter.
    for (double far : {1e300, -1e300, 37.5, HUGE_VAL, double(NAN)})
        loop->FindNearestPoint(q, u, foot, &far);

    // A curve collapsed to one point has a zero tangent: the iteration stops.
    const mVSplineCurve dot(3, std::vector<mVPoint>(4, mVPoint(1, 1, 1)), {0, 0, 0, 0, 1, 1, 1, 1});
    // With no tangent there is no direction to step in, yet the call still succeeds, because any
    // parameter gives the same nearest point.
    ASSERT_TRUE(dot.FindNearestPoint(mVPoint(2, 2, 2), u, foot));
    ExpectPoint(foot, mVPoint(1, 1, 1), 1e-12);
}

TEST(mVSplineCurve, FrenetFrameOfAPlanarArcAndAStraightStretch)
{
    const mVSplineCurve bend(2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 0, 0, 1, 1, 1});
    mVFrame frame;
    ASSERT_TRUE(bend.FrenetFrame(0.5, frame));
    ExpectPoint(frame.GetOrigin(), bend.Evaluate(0.5), 0.0);
    // X is the binormal, Y the tangent and Z the normal pointing into the bend, with X cross Y =
    // Z. At 0.5 the derivative runs along (1, 1, 0) and the second derivative along (-1, 1, 0).
    ExpectVector(frame.DirX(), mVVector(0, 0, 1), 1e-12);
    ExpectVector(frame.DirY(), mVVector(std::sqrt(0.5), std::sqrt(0.5), 0), 1e-12);
    ExpectVector(frame.DirZ(), mVVector(-std::sqrt(0.5), std::sqrt(0.5), 0), 1e-12);

    const mVSplineCurve straight(1, {{0, 0, 0}, {0, 3, 0}}, {0, 0, 1, 1});
    // A straight line has no curvature and so no binormal of its own; the frame falls back to a
    // chosen X axis perpendicular to the tangent.
    straight.FrenetFrame(0.5, frame);
    ExpectVector(frame.DirX(), mVVector(1, 0, 0), 0.0);
}

TEST(mVSplineCurve, InsertKnotMatchesScipyInsert)
{
    // scipy.interpolate.insert(u, (knots, coordinate, 3)) per coordinate.
    const struct
    {
        double u;
        std::vector<double> knots;
        std::vector<mVPoint> points;
    } cases[] = {
        {0.3,
         {0, 0, 0, 0, 0.2, 0.3, 0.5, 0.5, 0.8, 1, 1, 1, 1},
         {{0, 0, 0},
          {1, 2, 0},
          {1.6, 2.6, 0.6},
          {3.2, 3, 1.6},
          {4.1666666666666661, 2.6666666666666665, 1.8333333333333333},
          {5, 1, 1},
          {6, 0, -1},
          {7, 2, 0},
          {8, 1, 3}}},
        {0.5,
         {0, 0, 0, 0, 0.2, 0.5, 0.5, 0.5, 0.8, 1, 1, 1, 1},
         {{0, 0, 0},
          {1, 2, 0},
          {2, 3, 1},
          {4, 3, 2},
          {4.5, 2, 1.5},
          {5, 1, 1},
          {6, 0, -1},
          {7, 2, 0},
          {8, 1, 3}}},
    };
    // Inserting 0.3 replaces inner control points by blends of neighbours. The third becomes 0.6 *
    // (2, 3, 1) + 0.4 * (1, 2, 0) = (1.6, 2.6, 0.6), with 0.6 = 0.3 / 0.5 from the knots.
    // Inserting 0.5 makes that knot threefold, so the new point (4.5, 2, 1.5) is the curve's own
    // point at 0.5.
    for (const auto& c : cases)
    {
        mVSplineCurve curve = RefCurve();
        curve.InsertKnot(c.u);
        ASSERT_EQ(curve.KnotVec().size(), c.knots.size());
        for (size_t i = 0; i < c.knots.size(); ++i)
            EXPECT_DOUBLE_EQ(curve.KnotVec()[i], c.knots[i]);
        ASSERT_EQ(curve.ControlPoint().size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i)
            ExpectPoint(curve.ControlPoint()[i], c.points[i], 1e-12);
    }
}

TEST(mVSplineCurve, InsertKnotKeepsTheShapeAndIgnoresEndsAndFullKnots)
{
    mVSplineCurve curve = RefCurve();
    // The end knots already have full multiplicity and the other two values lie outside the
    // domain, so the knots must stay exactly as they were.
    for (double u : {0.0, 1.0, -0.5, 1.5})
    {
        curve.InsertKnot(u);
        EXPECT_EQ(curve.KnotVec(), RefKnots);
    }
    for (int i = 0; i < 5; ++i)
        curve.InsertKnot(0.37);
    EXPECT_EQ(curve.GetCtrlPointNum(), 11); // three insertions, then the knot is full
    // Insertion changes the description of the curve and not its shape, so 21 parameters across
    // the domain must give the original points.
    for (int i = 0; i <= 20; ++i)
        ExpectPoint(curve.Evaluate(i / 20.0), RefCurve().Evaluate(i / 20.0), 1e-12);
}

TEST(mVSplineCurve, ExtractSubCurve)
{
    const mVSplineCurve curve = RefCurve();
    auto whole = curve.ExtractSubCurve(0.0, 1.0);
    ASSERT_NE(whole, nullptr);
    // Extracting the full domain must not disturb the data, so knots and points are compared for
    // equality.
    EXPECT_EQ(whole->KnotVec(), RefKnots);
    EXPECT_EQ(whole->ControlPoint(), RefPoints);

    const mVSplineCurve bezier(3, {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}},
                               {0, 0, 0, 0, 1, 1, 1, 1});
    auto middle = bezier.ExtractSubCurve(0.25, 0.75);
    ASSERT_NE(middle, nullptr);
    // The piece gets its own domain from 0 to 1, so its parameter i / 10 corresponds to 0.25 +
    // 0.05 * i on the source curve.
    EXPECT_EQ(middle->KnotVec(), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    for (int i = 0; i <= 10; ++i)
        ExpectPoint(middle->Evaluate(i / 10.0), bezier.Evaluate(0.25 + 0.05 * i), 1e-12);

    // Across interior knots, starting at the double knot.
    auto piece = curve.ExtractSubCurve(0.5, 0.93);
    ASSERT_NE(piece, nullptr);
    // The piece covers 0.43 of the source domain, which makes the step 0.043 per tenth.
    for (int i = 0; i <= 10; ++i)
        ExpectPoint(piece->Evaluate(i / 10.0), curve.Evaluate(0.5 + 0.043 * i), 1e-12);
    piece = curve.ExtractSubCurve(0.1, 0.6);
    ASSERT_NE(piece, nullptr);
    for (int i = 0; i <= 10; ++i)
        ExpectPoint(piece->Evaluate(i / 10.0), curve.Evaluate(0.1 + 0.05 * i), 1e-12);

    // An empty or backwards interval yields null instead of a reversed curve.
    EXPECT_EQ(curve.ExtractSubCurve(0.6, 0.6), nullptr);
    EXPECT_EQ(curve.ExtractSubCurve(0.7, 0.2), nullptr);
}

TEST(mVSplineCurve, ReverseRunsBackwardsAndTwiceRestores)
{
    mVSplineCurve curve = RefCurve();
    curve.Reverse();
    // Each knot u becomes 1 - u in reverse order. The expectation spells out 1 - 0.8 because that
    // differs from 0.2 in its last bits and the vectors are compared exactly.
    EXPECT_EQ(curve.KnotVec(),
              (std::vector<double>{0, 0, 0, 0, 1 - 0.8, 0.5, 0.5, 0.8, 1, 1, 1, 1}));
    for (int i = 0; i <= 20; ++i)
        ExpectPoint(curve.Evaluate(i / 20.0), RefCurve().Evaluate(1.0 - i / 20.0), 1e-12);
    curve.Reverse();
    // Points are merely reordered and come back exactly, whereas the knots went through two
    // subtractions and need a tolerance.
    EXPECT_EQ(curve.ControlPoint(), RefPoints);
    for (size_t i = 0; i < RefKnots.size(); ++i)
        EXPECT_NEAR(curve.KnotVec()[i], RefKnots[i], 1e-15);

    // Odd knot count: the middle knot is mirrored too.
    mVSplineCurve odd(3, std::vector<mVPoint>(5), {0, 0, 0, 0, 0.3, 1, 1, 1, 1});
    // Nine knots leave index 4 without a partner, so a loop that swaps pairs would miss it; 0.3
    // has to become 0.7.
    odd.Reverse();
    EXPECT_DOUBLE_EQ(odd.KnotVec()[4], 0.7);
}

TEST(mVSplineCurve, NormalizeTransformAndSetters)
{
    mVSplineCurve curve(1, {{0, 0, 0}, {1, 0, 0}}, {2, 2, 6, 6});
    // Subtracting the first knot and dividing by the range 4 maps 2 to 0 and 6 to 1. In the next
    // curve the range is 0, so the knots are left unscaled to avoid dividing by zero.
    curve.NormalizeKnot();
    EXPECT_EQ(curve.KnotVec(), (std::vector<double>{0, 0, 1, 1}));
    mVSplineCurve flat(1, {{0, 0, 0}, {1, 0, 0}}, {2, 2, 2, 2});
    flat.NormalizeKnot();
    EXPECT_EQ(flat.KnotVec(), (std::vector<double>{2, 2, 2, 2}));

    curve.SetFitInfo({{0, 0, 0}, {1, 0, 0}}, {0, 1}, true);
    mVMatrix m(4, 4);
    m.SetIdentity();
    // The fourth column holds the translation, so the point (1, 0, 0) moves to (6, 0, 0). The
    // closed flag and the fit parameters must survive the transform.
    m[0][3] = 5.0;
    curve.Transform(m);
    EXPECT_EQ(curve.ControlPoint()[1], mVPoint(6, 0, 0));
    EXPECT_TRUE(curve.IsClosed());
    EXPECT_EQ(curve.GetPointParam(1), 1.0);

    // Room is made for 4 points and 4 + 2 + 1 = 7 knots, but the curve still reports its former
    // degree of 1, so the first argument counts towards the storage alone.
    curve.AllocateMemory(2, 4);
    EXPECT_EQ(curve.GetCtrlPointNum(), 4);
    EXPECT_EQ(curve.KnotVec().size(), 7u);
    EXPECT_EQ(curve.Degree(), 1);

    // Without tangents the inner control points divide the chord into thirds, which gives a
    // straight line run at constant speed.
    auto cubic = mVSplineCurve::CreateByEndPointAndTangent(mVPoint(0, 0, 0), mVPoint(3, 0, 0),
                                                           nullptr, nullptr);
    ASSERT_NE(cubic, nullptr);
    EXPECT_EQ(cubic->ControlPoint(),
              (std::vector<mVPoint>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    const mVVector ta(0, 3, 0);
    const mVVector tb(0, -6, 0);
    // The end derivatives are three times the outer legs, so ta puts the first inner point at (0,
    // 1, 0) and tb puts the second at (3, 2, 0).
    cubic = mVSplineCurve::CreateByEndPointAndTangent(mVPoint(0, 0, 0), mVPoint(3, 0, 0), &ta, &tb);
    mVPoint c;
    std::vector<mVVector> ders;
    cubic->Evaluate(0.0, 1, c, ders);
    ExpectVector(ders[0], ta, 1e-12);
    cubic->Evaluate(1.0, 1, c, ders);
    ExpectVector(ders[0], tb, 1e-12);
}

TEST(mVSplineCurve, UnifyKnotVecGivesEveryCurveEveryValue)
{
    mVSplineCurve a(3, std::vector<mVPoint>(5, mVPoint(1, 0, 0)), {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
    mVSplineCurve b(3, std::vector<mVPoint>(6, mVPoint(0, 1, 0)),
                    {0, 0, 0, 0, 0.25, 0.5, 1, 1, 1, 1});
    const mVSplineCurve b0 = b;
    // The first curve lacks 0.25 and must gain it, while the second already holds both values and
    // must not change. A null entry in the list is skipped.
    mVSplineCurve::UnifyKnotVec({&a, nullptr, &b});
    EXPECT_EQ(a.KnotVec(), b0.KnotVec());
    EXPECT_EQ(b.KnotVec(), b0.KnotVec());
    EXPECT_EQ(b.ControlPoint(), b0.ControlPoint());

    // With one curve there is nothing to merge; its double knot must not be reduced or raised.
    mVSplineCurve alone = RefCurve();
    mVSplineCurve::UnifyKnotVec({&alone});
    EXPECT_EQ(alone.KnotVec(), RefKnots);
}

TEST(mVSplineCurve, RecordByteLayoutAndRoundTrip)
{
    const mVSplineCurve curve(1, {{1, 2, 3}, {4, 5, 6}}, {0, 0, 1, 1});
    const std::string bytes = Bytes(curve);
    // The parts are the degree, the point count, two points of three doubles, the knot count and
    // four knots, 92 bytes without padding.
    ASSERT_EQ(bytes.size(), 4u + 4u + 48u + 4u + 32u);
    std::int32_t word = 0;
    std::memcpy(&word, bytes.data(), 4);
    EXPECT_EQ(word, 1);
    std::memcpy(&word, bytes.data() + 4, 4);
    EXPECT_EQ(word, 2);
    double value = 0.0;
    // Skipping the 8 header bytes, the first point (24) and x and y of the second (16) leads to
    // its z, which is 6.
    std::memcpy(&value, bytes.data() + 8 + 24 + 16, 8);
    EXPECT_EQ(value, 6.0);
    // The knot count follows the 8 + 48 bytes of header and points, and the third knot, the first
    // one equal to 1, starts 16 bytes after it. Copying the bytes avoids reading values at
    // unaligned addresses.
    std::memcpy(&word, bytes.data() + 56, 4);
    EXPECT_EQ(word, 4);
    std::memcpy(&value, bytes.data() + 60 + 16, 8);
    EXPECT_EQ(value, 1.0);

    mVSplineCurve read;
    // Fit data set beforehand lets the checks below tell data kept by Read from data that it
    // replaced.
    read.SetFitInfo({{7, 7, 7}}, {0.5}, true);
    std::istringstream in(Bytes(RefCurve()));
    EXPECT_TRUE(read.Read(in));
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(read.Degree(), 3);
    EXPECT_EQ(read.ControlPoint(), RefPoints);
    EXPECT_EQ(read.KnotVec(), RefKnots);
    EXPECT_TRUE(read.IsClosed()); // fit data are not part of the record
    EXPECT_EQ(read.GetPointParam(0), 0.5);
}

namespace
{
// Builds a record by hand. The counts are written as given and not taken from the vectors, so a
// record can claim more or fewer entries than it contains.
std::string Record(std::int32_t degree, std::int32_t n, const std::vector<double>& coords,
                   std::int32_t m, const std::vector<double>& knots)
{
    std::ostringstream out;
    mVStreamIO::Write(out, degree);
    mVStreamIO::Write(out, n);
    for (double c : coords)
        mVStreamIO::Write(out, c);
    mVStreamIO::Write(out, m);
    for (double k : knots)
        mVStreamIO::Write(out, k);
    return out.str();
}
} // namespace

TEST(mVSplineCurve, ReadRefusesRecordsThatCannotBeACurve)
{
    const std::vector<double> two = {0, 0, 0, 1, 1, 1};
    const std::string good = Record(1, 2, two, 4, {0, 0, 1, 1});
    // Several records are consistent apart from one defect, so no other check can catch them by
    // chance. Degree -3 with 2 points calls for 2 - 3 + 1 = 0 knots, exactly what it supplies, and
    // degrees 0 and 2 come with their matching 3 and 5 knots. The record claiming 0x7fffffff
    // points would need about 51 GB, so a reader that allocated before checking the count would
    // fail there.
    const std::string cases[] = {
        good.substr(0, 6),                           // truncated header
        good.substr(0, good.size() - 3),             // truncated knots
        Record(1, -2, {}, 0, {}),                    // negative point count
        Record(1, 0x7fffffff, two, 4, {0, 0, 1, 1}), // more points than bytes
        Record(1, 2, two, -4, {}),                   // negative knot count
        Record(1, 2, two, 0x7fffffff, {0, 0, 1, 1}), // knot count not n + p + 1
        Record(1, 2, two, 5, {0, 0, 1, 1, 1}),       // knot count not n + p + 1
        Record(1, 2, two, 4, {0, 1, 0.5, 1}),        // decreasing knots
        Record(1, 2, two, 4, {0, NAN, 1, 1}),        // knots that do not ascend
        Record(0, 2, two, 3, {0, 0.5, 1}),           // degree below 1
        Record(2, 2, two, 5, {0, 0, 0, 1, 1}),       // degree above n - 1
        Record(-3, 2, two, 0, {}),                   // negative degree
    };
    for (const std::string& bytes : cases)
    {
        mVSplineCurve curve = RefCurve();
        std::istringstream in(bytes);
        // Read returns true even for a refused record. The failure shows in the stream state,
        // which callers must test, and the curve keeps its former degree, points and knots.
        EXPECT_TRUE(curve.Read(in));
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(curve.ControlPoint(), RefPoints);
        EXPECT_EQ(curve.KnotVec(), RefKnots);
        EXPECT_EQ(curve.Degree(), 3);
    }
    mVSplineCurve curve;
    // Reading the undamaged record confirms that the refusals come from the defects and not from
    // the way the records are built.
    std::istringstream in(good);
    curve.Read(in);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(curve.Degree(), 1);
}
