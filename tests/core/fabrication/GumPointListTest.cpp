/*
 * Checks the point-list helpers on inputs small enough to work out by hand. Line turns bare
 * numbers into points on the x axis, so that distances are plain differences. Lists come back
 * through a vector the caller passes, and whether a helper replaces or extends its old contents is
 * part of what is checked. The covering arcs run from a table of cases through one parameterised
 * test.
 */
#include "core/fabrication/GumPointList.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
std::vector<mVPoint> Line(std::initializer_list<double> xs)
{
    std::vector<mVPoint> out;
    for (const double x : xs)
        out.emplace_back(x, 0.0, 0.0);
    return out;
}

TEST(ChordLengthParams, AreCumulativeLengthsEndingAtExactlyOne)
{
    std::vector<double> t;
    // The gaps 1, 2 and 1 add up to 4, so the running sums 0, 1, 3, 4 become 0, 0.25, 0.75, 1.
    ChordLengthParams(Line({0, 1, 3, 4}), t);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_DOUBLE_EQ(t[0], 0.0);
    EXPECT_DOUBLE_EQ(t[1], 0.25);
    EXPECT_DOUBLE_EQ(t[2], 0.75);
    // Compared exactly: the last parameter must be 1 itself, not a rounded sum close to it.
    EXPECT_EQ(t[3], 1.0);
}

TEST(ChordLengthParams, DegenerateInputsGiveNoNaN)
{
    std::vector<double> t;
    // The total length is 0 here, so a plain division by it would be 0 / 0.
    ChordLengthParams(Line({2, 2, 2, 2}), t);
    ASSERT_EQ(t.size(), 4u);
    for (const double v : t)
        EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(t.back(), 1.0);
    ChordLengthParams(Line({5}), t);
    EXPECT_EQ(t, std::vector<double>{1.0});
    // t still holds the 1.0 of the call before, so an empty line has to clear it.
    ChordLengthParams({}, t);
    EXPECT_TRUE(t.empty());
}

TEST(ResamplePolyline, KeepsTheEndsAndSpacesEvenlyByLength)
{
    std::vector<mVPoint> out;
    // Five points make four steps of 1 over the length 4; those at 2 and 3 fall inside the second
    // segment.
    ResamplePolyline(Line({0, 1, 4}), 5, out);
    ASSERT_EQ(out.size(), 5u);
    const double expected[] = {0, 1, 2, 3, 4};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i][0], expected[i], 1e-12) << i;
}

TEST(ResamplePolyline, AZeroLengthLineRepeatsItsPoint)
{
    std::vector<mVPoint> out;
    ResamplePolyline(Line({3, 3, 3}), 4, out);
    ASSERT_EQ(out.size(), 4u);
    for (const mVPoint& p : out)
        EXPECT_EQ(p, mVPoint(3, 0, 0));
}

TEST(InterpolateSegment, RunsFromAToBBothIncluded)
{
    std::vector<mVPoint> out;
    InterpolateSegment(mVPoint(0, 0, 0), mVPoint(0, 6, 0), 4, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1], mVPoint(0, 2, 0));
    EXPECT_EQ(out[3], mVPoint(0, 6, 0));
}

TEST(LinSpace, AppendsAndNeverOvershoots)
{
    std::vector<double> v = {9.0};
    LinSpace(0.0, 1.0, 3, v);
    EXPECT_EQ(v, (std::vector<double>{9.0, 0.0, 0.5, 1.0}));
    v.clear();
    // A count of 1 leaves no gap to divide by and gives the start alone.
    LinSpace(2.0, 5.0, 1, v);
    EXPECT_EQ(v, std::vector<double>{2.0});
}

TEST(FindNearestPointIndex, FirstOfEqualsAndMinusOneWhenEmpty)
{
    // 1 is as far from 0 as from 2, so the lower index wins.
    EXPECT_EQ(FindNearestPointIndex(mVPoint(1, 0, 0), Line({0, 2, 5})), 0);
    EXPECT_EQ(FindNearestPointIndex(mVPoint(4, 0, 0), Line({0, 2, 5})), 2);
    EXPECT_EQ(FindNearestPointIndex(mVPoint(0, 0, 0), {}), -1);
}

TEST(FindOppositePointIndex, PicksThePointMostInTheDirectionAndSkips)
{
    const std::vector<mVPoint> pts = {mVPoint(1, 0, 0), mVPoint(0, 1, 0), mVPoint(-1, 0, 0),
                                      mVPoint(0, -1, 0)};
    EXPECT_EQ(FindOppositePointIndex(mVPoint(), mVPoint(0, 5, 0), pts, -1), 1);
    EXPECT_EQ(FindOppositePointIndex(mVPoint(1, 0, 0), mVPoint(), pts, 0), 2);
    EXPECT_EQ(FindOppositePointIndex(mVPoint(), mVPoint(1, 0, 0), {}, -1), -1);
}

struct ArcCase
{
    const char* name;
    std::vector<int> indices;
    int n;
    int first, last;
};

class FindCoveringArcTable : public ::testing::TestWithParam<ArcCase>
{
};

TEST_P(FindCoveringArcTable, GivesTheEndsOfTheCoveringRun)
{
    const ArcCase& c = GetParam();
    int first = -1, last = -1;
    FindCoveringArc(c.indices, c.n, first, last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
}

void PrintTo(const ArcCase& c, std::ostream* os)
{
    *os << c.name;
}

// Indices lie on a closed ring of n, so first may exceed last: 0, 1, 18, 19 of 20 leave their
// widest gap between 1 and 18, and the run goes 18, 19, 0, 1.
INSTANTIATE_TEST_SUITE_P(Arcs, FindCoveringArcTable,
                         ::testing::Values(ArcCase{"Inside", {3, 4, 5, 6}, 20, 3, 6},
                                           ArcCase{"WrapsPastTheEnd", {0, 1, 18, 19}, 20, 18, 1},
                                           ArcCase{"TwoPoints", {7, 9}, 20, 7, 9}),
                         [](const ::testing::TestParamInfo<ArcCase>& info)
                         { return std::string(info.param.name); });

TEST(CalcJointLine, IsTheMidlineInTheDirectionOfRunY)
{
    // X runs along y = 0 from x = 0 to 4, Y along y = 2 from x = 4 to 0.
    const std::vector<mVPoint> x = {mVPoint(0, 0, 0), mVPoint(2, 0, 0), mVPoint(4, 0, 0)};
    const std::vector<mVPoint> y = {mVPoint(4, 2, 0), mVPoint(3, 2, 0), mVPoint(2, 2, 0),
                                    mVPoint(0, 2, 0)};
    std::vector<mVPoint> out;
    // X is walked backwards to match Y. Y's second point is a quarter along, where reversed X is
    // at x = 3, hence the midpoint (3, 1, 0).
    CalcJointLine(x, {0, 1, 2}, y, {0, 1, 2, 3}, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[0].DistanceToPoint(mVPoint(4, 1, 0)), 0.0, 1e-12);
    EXPECT_NEAR(out[1].DistanceToPoint(mVPoint(3, 1, 0)), 0.0, 1e-12);
    EXPECT_NEAR(out[3].DistanceToPoint(mVPoint(0, 1, 0)), 0.0, 1e-12);
}
} // namespace
