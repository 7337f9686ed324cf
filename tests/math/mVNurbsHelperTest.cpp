/*
 * Checks the B-spline helpers: finding the knot span of a parameter, evaluating basis functions
 * and their derivatives, building knot vectors, Gauss quadrature rules, and parameters from chord
 * lengths. The span and basis tests share one cubic knot vector with a repeated inner knot.
 * Results come back through output arguments, and several tests pass the same vector again to show
 * that old contents are replaced. The expected numbers are worked out by hand or taken from numpy.
 */
#include "math/mVNurbsHelper.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
// Twelve knots for degree 3 mean 12 - 3 - 1 = 8 control points. The ends are repeated four times,
// so the curve starts and ends at its outer control points.
const std::vector<double> Knots = {0, 0, 0, 0, 0.2, 0.5, 0.5, 0.8, 1, 1, 1, 1};
} // namespace

TEST(mVNurbsHelper, FindSpanPlacesParametersAndClampsOutsideTheDomain)
{
    // n = 8 control points, p = 3: spans 3 .. 7, span 5 empty (the double knot 0.5).
    const struct
    {
        // A span s covers knots[s] <= u < knots[s + 1]. At u = 0.5 that is span 6, from 0.5 to
        // 0.8, since span 5 has no width. The end u = 1 would fall in an empty span by this rule
        // and is assigned to 7, the last one with width. Values outside the domain go to the
        // nearest end, and NaN to the first span.
        double u;
        int span;
    } cases[] = {{0.0, 3},
                 {0.1, 3},
                 {0.2, 4},
                 {0.49, 4},
                 {0.5, 6},
                 {0.79, 6},
                 {0.8, 7},
                 {1.0, 7},
                 {1.0 + 1e-16, 7},
                 {1.5, 7},
                 {-1e-16, 3},
                 {-3.0, 3},
                 {std::numeric_limits<double>::quiet_NaN(), 3}};
    for (const auto& c : cases)
        EXPECT_EQ(mVNurbsHelper::FindSpan(3, Knots, c.u), c.span) << c.u;
    // Rounding past the end, the case that must not hang.
    EXPECT_EQ(mVNurbsHelper::FindSpan(3, Knots, std::nextafter(1.0, 2.0)), 7);
}

// The basis functions sum to 1 at any parameter in the domain, so the derivatives of that sum are
// 0. The parameters include both ends, a simple knot and the double knot, where the choice of span
// matters.
TEST(mVNurbsHelper, BasisFunctionsPartitionUnityAndDerivativesSumToZero)
{
    for (double u : {0.0, 0.13, 0.2, 0.5, 0.77, 1.0})
    {
        std::vector<std::vector<double>> ders;
        int span = -1;
        // Asks for derivatives up to order 5 of a cubic. Only orders 0 to 3 come back, as four
        // rows.
        mVNurbsHelper::GetBasisFunctionValue(3, Knots, u, 5, ders, span);
        ASSERT_EQ(ders.size(), 4u); // derivatives above the degree are not rows
        EXPECT_EQ(span, mVNurbsHelper::FindSpan(3, Knots, u));
        for (size_t k = 0; k < ders.size(); ++k)
        {
            // On one span only degree + 1 = 4 basis functions can be non-zero, and only those are
            // returned.
            ASSERT_EQ(ders[k].size(), 4u);
            double sum = 0.0;
            for (double v : ders[k])
                sum += v;
            EXPECT_NEAR(sum, k == 0 ? 1.0 : 0.0, 1e-9) << u << " order " << k;
        }
    }
    std::vector<std::vector<double>> ders;
    // A caller that does not need the span may pass null. Order 1 gives two rows, the values and
    // the first derivatives.
    mVNurbsHelper::GetBasisFunctionValue2(3, Knots, 0.3, 1, ders, nullptr);
    EXPECT_EQ(ders.size(), 2u);
    int span = 0;
    mVNurbsHelper::GetBasisFunctionValue2(3, Knots, 0.3, 0, ders, &span);
    // 0.3 lies between knots[4] = 0.2 and knots[5] = 0.5.
    EXPECT_EQ(span, 4);
}

// Six parameters and degree 3 need 6 + 3 + 1 = 10 knots: four at each end and two inside. An inner
// knot is the mean of three consecutive inner parameters, so the first is (0.1 + 0.3 + 0.6) / 3.
TEST(mVNurbsHelper, InterpolationKnotsAverageTheParameters)
{
    std::vector<double> knots;
    mVNurbsHelper::FixInterpolateKnotVec(3, false, {0, 0.1, 0.3, 0.6, 0.8, 1}, knots);
    const std::vector<double> open = {0, 0, 0, 0, (0.1 + 0.3 + 0.6) / 3, (0.3 + 0.6 + 0.8) / 3,
                                      1, 1, 1, 1};
    ASSERT_EQ(knots.size(), open.size());
    for (size_t i = 0; i < open.size(); ++i)
        EXPECT_DOUBLE_EQ(knots[i], open[i]);

    // In the closed case the inner parameters become knots unchanged, giving 4 + 3 + 4 = 11. The
    // vector still holds the ten knots of the first call and must be replaced, not extended.
    mVNurbsHelper::FixInterpolateKnotVec(3, true, {0, 0.25, 0.5, 0.75, 1}, knots);
    EXPECT_EQ(knots, (std::vector<double>{0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1}));
}

TEST(mVNurbsHelper, ApproximationKnotsAverageGroupMeans)
{
    // Ten parameters in five groups of two; group means 0.05, 0.25, 0.45, 0.65, 0.85.
    std::vector<double> t;
    for (int i = 0; i < 10; ++i)
        t.push_back(i / 10.0);
    std::vector<double> knots;
    // Five control points of degree 3 need 5 + 3 + 1 = 9 knots, which leaves one inside. It
    // averages the means of the three middle groups: (0.25 + 0.45 + 0.65) / 3 = 0.45.
    mVNurbsHelper::FixApproximateKnotVec(3, 5, t, knots);
    ASSERT_EQ(knots.size(), 9u);
    EXPECT_NEAR(knots[4], (0.25 + 0.45 + 0.65) / 3.0, 1e-15);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(knots[static_cast<size_t>(i)], 0.0);
        EXPECT_EQ(knots[static_cast<size_t>(i + 5)], 1.0);
    }
}

TEST(mVNurbsHelper, GaussRulesMatchLegendreGauss)
{
    // Nodes and weights from numpy.polynomial.legendre.leggauss(k), printed with %.17g by
    // fixtures/curve_values.py.
    const struct
    {
        // The polynomial degree to integrate exactly, not the number of points. A rule with k
        // points is exact up to degree 2k - 1, so 7 needs 4 points, 12 needs 7 and 21 needs 11.
        // Order 0 still gets two points.
        int order;
        std::vector<double> nodes;
        std::vector<double> weights;
        // The stored rules carry twelve decimals, so they can only match the reference to about
        // that precision. The computed rule is held to 1e-14.
        double tol;
    } cases[] = {
        {0, {-0.57735026918962573, 0.57735026918962573}, {1, 1}, 1e-11},
        {3, {-0.57735026918962573, 0.57735026918962573}, {1, 1}, 1e-11},
        {7,
         {-0.86113631159405257, -0.33998104358485626, 0.33998104358485626, 0.86113631159405257},
         {0.34785484513745368, 0.65214515486254621, 0.65214515486254621, 0.34785484513745368},
         1e-11},
        {12,
         {-0.94910791234275849, -0.74153118559939446, -0.40584515137739718, 0, 0.40584515137739718,
          0.74153118559939446, 0.94910791234275849},
         {0.12948496616887065, 0.27970539148927659, 0.38183005050511831, 0.41795918367346896,
          0.38183005050511831, 0.27970539148927659, 0.12948496616887065},
         1e-11},
        {21,
         {-0.97822865814605697, -0.88706259976809532, -0.73015200557404936, -0.51909612920681181,
          -0.26954315595234496, 0, 0.26954315595234496, 0.51909612920681181, 0.73015200557404936,
          0.88706259976809532, 0.97822865814605697},
         {0.055668567116173164, 0.1255803694649047, 0.18629021092773443, 0.23319376459199068,
          0.26280454451024676, 0.27292508677790089, 0.26280454451024676, 0.23319376459199068,
          0.18629021092773443, 0.1255803694649047, 0.055668567116173164},
         1e-11},
        // Beyond the table the rule is computed, to full precision.
        {22,
         {-0.98156063424671924, -0.9041172563704748, -0.76990267419430469, -0.58731795428661748,
          -0.36783149899818018, -0.12523340851146891, 0.12523340851146891, 0.36783149899818018,
          0.58731795428661748, 0.76990267419430469, 0.9041172563704748, 0.98156063424671924},
         {0.047175336386512022, 0.10693932599531888, 0.16007832854334611, 0.20316742672306565,
          0.23349253653835464, 0.24914704581340269, 0.24914704581340269, 0.23349253653835464,
          0.20316742672306565, 0.16007832854334611, 0.10693932599531888, 0.047175336386512022},
         1e-14},
    };
    for (const auto& c : cases)
    {
        std::vector<double> nodes;
        std::vector<double> weights;
        mVNurbsHelper::GetGaussWeightAndKnot(c.order, nodes, weights);
        // The sizes are checked first because the loop below indexes the expected values by the
        // length of the result.
        ASSERT_EQ(nodes.size(), c.nodes.size()) << c.order;
        ASSERT_EQ(weights.size(), c.weights.size()) << c.order;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            EXPECT_NEAR(nodes[i], c.nodes[i], c.tol) << c.order << " node " << i;
            EXPECT_NEAR(weights[i], c.weights[i], c.tol) << c.order << " weight " << i;
        }
    }
    // The stored three-point rule, exactly as tabled.
    std::vector<double> nodes;
    std::vector<double> weights;
    mVNurbsHelper::GetGaussWeightAndKnot(5, nodes, weights);
    // Compared without tolerance, so replacing the tabled digits with more precise ones would fail
    // here.
    EXPECT_EQ(nodes, (std::vector<double>{-0.774596669241, 0.0, 0.774596669241}));
    EXPECT_EQ(weights, (std::vector<double>{0.555555555556, 0.888888888889, 0.555555555556}));
}

// A parameter is the distance travelled along the chords divided by their total. For chords of 1
// and 3 that gives 0, 1/4 and 1.
TEST(mVNurbsHelper, ParameterizeByChordLength)
{
    std::vector<double> t;
    mVNurbsHelper::Parameterize({mVPoint(0, 0, 0), mVPoint(3, 4, 0)}, false, t);
    EXPECT_EQ(t, (std::vector<double>{0, 1}));

    mVNurbsHelper::Parameterize({mVPoint(0, 0, 0), mVPoint(1, 0, 0), mVPoint(1, 3, 0)}, false, t);
    EXPECT_EQ(t, (std::vector<double>{0, 0.25, 1}));

    // Closed: the chord back to the first point adds a parameter (3 + 4 + 5 = 12).
    mVNurbsHelper::Parameterize({mVPoint(0, 0, 0), mVPoint(3, 0, 0), mVPoint(3, 4, 0)}, true, t);
    ASSERT_EQ(t.size(), 4u);
    // The chords are 3, 4 and the closing 5, so the parameters are 3/12, 7/12 and 1. Three points
    // produce four parameters.
    EXPECT_DOUBLE_EQ(t[1], 0.25);
    EXPECT_DOUBLE_EQ(t[2], 7.0 / 12.0);
    EXPECT_EQ(t[3], 1.0);

    // The last parameter is 1 even when there is only one point.
    mVNurbsHelper::Parameterize({mVPoint(5, 5, 5)}, false, t);
    EXPECT_EQ(t, (std::vector<double>{1}));
    // Coinciding points have a total length of zero, which cannot be divided by. The result has to
    // stay finite: zeros, with 1 at the end.
    mVNurbsHelper::Parameterize({mVPoint(1, 1, 1), mVPoint(1, 1, 1), mVPoint(1, 1, 1)}, false, t);
    EXPECT_EQ(t, (std::vector<double>{0, 0, 1}));
    // Without points the three parameters left from the call above must be cleared.
    mVNurbsHelper::Parameterize({}, false, t);
    EXPECT_TRUE(t.empty());
}
