/*
 * Checks the integer arithmetic, distance and hit test of mVScreenPoint.
 */
#include "kit/mVScreenPoint.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(mVScreenPoint, Arithmetic)
{
    const mVScreenPoint a(3, -4);
    const mVScreenPoint b(10, 20);
    EXPECT_EQ(a + b, mVScreenPoint(13, 16));
    EXPECT_EQ(b - a, mVScreenPoint(7, 24));
    EXPECT_EQ(mVScreenPoint(7, -7) * 0.5, mVScreenPoint(3, -3)); // towards zero
    mVScreenPoint c;
    EXPECT_EQ(c, mVScreenPoint(0, 0));
    c.Offset(2, 5);
    c.SetPoint(c.X() + 1, c.Y());
    EXPECT_EQ(c, mVScreenPoint(3, 5));
}

TEST(mVScreenPoint, DistanceIsEuclideanAndDoesNotOverflow)
{
    EXPECT_DOUBLE_EQ(mVScreenPoint(0, 0).Distance(mVScreenPoint(3, 4)), 5.0);
    // Each axis differs by 80000, whose square, 6.4e9, does not fit in 32 bits.
    EXPECT_DOUBLE_EQ(mVScreenPoint(-40000, -40000).Distance(mVScreenPoint(40000, 40000)),
                     80000.0 * std::sqrt(2.0));
}

TEST(mVScreenPoint, HitTestIsAManhattanRadiusBelowTen)
{
    // The two axis distances are added and the sum must stay below 10: (5, 4) gives 9 and hits,
    // (5, 5) gives 10 and misses.
    const struct
    {
        mVScreenPoint p;
        bool hit;
    } cases[] = {
        {{5, 4}, true}, {{5, 5}, false}, {{-9, 0}, true}, {{0, -10}, false}, {{0, 0}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(mVScreenPoint(0, 0).HitTest(c.p), c.hit) << c.p.X() << "," << c.p.Y();
}
