/*
 * Exercises a polyline of 3D points by building small ones whose results can be worked out by
 * hand. Closing, opening, sorting and smoothing change the line in place, so checks within a test
 * depend on the calls before them. Index sorting and feature detection append to a caller's vector
 * instead, which is why some tests seed that vector or clear it between runs.
 */
#include "math/mVPolyline.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(mVPolyline, ClosingAndOpening)
{
    // The last point lies 1e-8 from the first, so closedness is judged within a tolerance.
    // MakeOpen drops that point, and the remaining ends are 1 apart, which leaves the second call
    // nothing to remove.
    mVPolyline line({mVPoint(0, 0, 0), mVPoint(1, 0, 0), mVPoint(1e-8, 0, 0)});
    EXPECT_TRUE(line.IsClosed());
    line.MakeOpen();
    EXPECT_EQ(line.GetPoint().size(), 2u);
    EXPECT_FALSE(line.IsClosed());
    line.MakeOpen();
    EXPECT_EQ(line.GetPoint().size(), 2u);

    // One point does not count as closed. Closing it appends a copy, and the second call finds the
    // line already closed and adds no third point.
    mVPolyline single({mVPoint(2, 3, 4)});
    EXPECT_FALSE(single.IsClosed());
    single.MakeClosed();
    ASSERT_EQ(single.GetPoint().size(), 2u);
    EXPECT_TRUE(single.IsClosed());
    single.MakeClosed();
    EXPECT_EQ(single.GetPoint().size(), 2u);

    mVPolyline empty;
    empty.MakeClosed();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(mVPolyline, BaryCenterIsTheMean)
{
    // A centre weighted by segment length would have z near 1.79 here, so the expected 2 pins the
    // plain mean of the vertices.
    mVPolyline line;
    line.AddPoint(mVPoint(0, 0, 0));
    line.AddPoint(mVPoint(2, 4, 0));
    line.AddPoint(mVPoint(4, 2, 6));
    EXPECT_EQ(line.GetBaryCenter(), mVPoint(2, 2, 2));
}

TEST(mVPolyline, SortStartsWithTheClosestPairAndGrowsAtTheNearerEnd)
{
    mVPolyline line({mVPoint(0, 0, 0), mVPoint(10, 0, 0), mVPoint(1, 0, 0), mVPoint(2, 0, 0)});
    // The 7 must survive because Sort appends. Points 0 and 2 are the closest pair, tied at
    // distance 1 with 2 and 3, then the tail takes 3 at distance 1 and 1 at distance 8.
    std::vector<int> order{7};
    ASSERT_TRUE(line.Sort(order));
    EXPECT_EQ(order, (std::vector<int>{7, 0, 2, 3, 1}));

    // Growth at the head: the nearest free point lies before the chain's first point.
    mVPolyline head({mVPoint(5, 0, 0), mVPoint(5.5, 0, 0), mVPoint(3, 0, 0), mVPoint(9, 0, 0)});
    order.clear();
    // The chain starts as 0, 1 (x = 5 and 5.5). Point 2 is 2 before the head while point 3 is 3.5
    // past the tail, so 2 goes in front first.
    ASSERT_TRUE(head.Sort(order));
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 3}));
    head.Sort();
    EXPECT_EQ(head.GetPoint()[0], mVPoint(3, 0, 0));
    EXPECT_EQ(head.GetPoint()[3], mVPoint(9, 0, 0));
}

TEST(mVPolyline, SortRefusesWhatCannotBeChained)
{
    std::vector<int> order;
    mVPolyline single({mVPoint(1, 2, 3)});
    EXPECT_FALSE(single.Sort(order));
    EXPECT_TRUE(order.empty());
    single.Sort();
    EXPECT_EQ(single.GetPoint().size(), 1u);

    // Points beyond the search reach, or not numbers at all, must not hang the chaining.
    mVPolyline far({mVPoint(0, 0, 0), mVPoint(1, 0, 0), mVPoint(1e11, 0, 0)});
    // Points 0 and 1 could be paired, yet the failed sort must leave no partial chain in the
    // vector, as the last check shows.
    EXPECT_FALSE(far.Sort(order));
    mVPolyline nan({mVPoint(0, 0, 0), mVPoint(NAN, 0, 0)});
    EXPECT_FALSE(nan.Sort(order));
    EXPECT_TRUE(order.empty());
}

TEST(mVPolyline, DetectFeaturePointsFindsOnlyTheCornerOfAnL)
{
    mVPolyline line;
    for (int i = 0; i <= 6; ++i)
        line.AddPoint(mVPoint(i, 0, 0));
    for (int i = 1; i <= 6; ++i)
        line.AddPoint(mVPoint(6, i, 0));
    // The seeded pair must stay in front of the result. The corner is index 6, and its second
    // value is 0, as the cosine of a right angle would be.
    std::vector<std::pair<int, double>> features{{-5, 0.5}};
    line.DetectFeaturePoints(features);
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[1].first, 6);
    EXPECT_NEAR(features[1].second, 0.0, 1e-12);

    mVPolyline straight;
    for (int i = 0; i < 20; ++i)
        straight.AddPoint(mVPoint(0.5 * i, 0, 0));
    features.clear();
    straight.DetectFeaturePoints(features);
    EXPECT_TRUE(features.empty());
}

TEST(mVPolyline, DetectFeaturePointsWrapsOnAClosedChain)
{
    // A closed square sampled at unit steps: its four corners are the sharp points.
    mVPolyline square;
    // Each side stops one step short of its end, so corners fall on multiples of 8 and none is
    // stored twice until MakeClosed appends point 32.
    for (int i = 0; i < 8; ++i)
        square.AddPoint(mVPoint(i, 0, 0));
    for (int i = 0; i < 8; ++i)
        square.AddPoint(mVPoint(8, i, 0));
    for (int i = 0; i < 8; ++i)
        square.AddPoint(mVPoint(8 - i, 8, 0));
    for (int i = 0; i < 8; ++i)
        square.AddPoint(mVPoint(0, 8 - i, 0));
    square.MakeClosed();
    std::vector<std::pair<int, double>> features;
    square.DetectFeaturePoints(features);
    std::vector<int> corners;
    for (const auto& f : features)
        corners.push_back(f.first);
    // The first corner appears twice: at index 0 and as the closing duplicate.
    EXPECT_EQ(corners, (std::vector<int>{0, 8, 16, 24, 32}));
}

TEST(mVPolyline, SmoothKeepsLinesAndEndsAndSmoothsASpike)
{
    // The zigzag would show any averaging, so equality proves that five points are left alone for
    // a width of 3, as they are for zero and negative widths.
    mVPolyline five;
    for (int i = 0; i < 5; ++i)
        five.AddPoint(mVPoint(i, i % 2, 0));
    const std::vector<mVPoint> before = five.GetPoint();
    five.Smooth(3);
    EXPECT_EQ(five.GetPoint(), before);
    five.Smooth(0);
    EXPECT_EQ(five.GetPoint(), before);
    five.Smooth(-2);
    EXPECT_EQ(five.GetPoint(), before);

    mVPolyline straight;
    for (int i = 0; i < 12; ++i)
        straight.AddPoint(mVPoint(i, 2 * i, -i));
    straight.Smooth(3);
    // Points may slide along the line, so the ratio between coordinates is checked rather than the
    // positions; the two ends must stay put.
    for (const mVPoint& p : straight.GetPoint())
    {
        EXPECT_NEAR(p[1], 2 * p[0], 1e-12);
        EXPECT_NEAR(p[2], -p[0], 1e-12);
    }
    EXPECT_EQ(straight.GetPoint().front(), mVPoint(0, 0, 0));
    EXPECT_EQ(straight.GetPoint().back(), mVPoint(11, 22, -11));

    mVPolyline spike;
    for (int i = 0; i < 9; ++i)
        spike.AddPoint(mVPoint(i, i == 4 ? 1.0 : 0.0, 0));
    spike.Smooth(2);
    EXPECT_GT(spike.GetPoint()[4][1], 0.0);
    EXPECT_LT(spike.GetPoint()[4][1], 0.5);
}

TEST(mVPolyline, SmoothOverCoincidentPointsStaysFinite)
{
    // The second loop starts at i = 0 and adds a seventh copy of (1, 1, 1). Distances between
    // these points are zero, so dividing by one would give values that are not finite.
    mVPolyline line;
    for (int i = 0; i < 6; ++i)
        line.AddPoint(mVPoint(1, 1, 1));
    for (int i = 0; i < 6; ++i)
        line.AddPoint(mVPoint(1 + i, 1, 1));
    line.Smooth(2);
    for (const mVPoint& p : line.GetPoint())
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(std::isfinite(p[c]));
    EXPECT_EQ(line.GetPoint()[2], mVPoint(1, 1, 1));
}
