/*
 * Checks the size, centre, edge and movement rules of mVRect on small integer rectangles.
 */
#include "kit/mVRect.h"

#include <gtest/gtest.h>

TEST(mVRect, Measures)
{
    const mVRect r(0, 0, 10, 20);
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_EQ(r.Center(), mVScreenPoint(5, 10));
    EXPECT_DOUBLE_EQ(mVRect(0, 0, 3, 4).Diagonal(), 5.0);
    EXPECT_EQ(mVRect(-3, -3, 0, 0).Center(), mVScreenPoint(-1, -1)); // truncation to zero
    // A default rectangle does not count as null.
    EXPECT_FALSE(mVRect().IsNull());
    EXPECT_FALSE(r.IsNull());
}

TEST(mVRect, ContainsItsEdges)
{
    const mVRect r(0, 0, 10, 20);
    EXPECT_TRUE(r.IsContain(mVScreenPoint(10, 20)));
    EXPECT_TRUE(r.IsContain(mVScreenPoint(0, 0)));
    EXPECT_FALSE(r.IsContain(mVScreenPoint(11, 20)));
    EXPECT_FALSE(r.IsContain(mVScreenPoint(5, -1)));
}

TEST(mVRect, InflateShrinksAndTranslateMoves)
{
    mVRect r(0, 0, 10, 20);
    // Positive amounts move every edge inwards: left 0 becomes 1 and right 10 becomes 9.
    r.Inflate(1, 1);
    EXPECT_EQ(r.TopLeft(), mVScreenPoint(1, 1));
    EXPECT_EQ(r.BottomRight(), mVScreenPoint(9, 19));
    r.Translate(-1, 5);
    EXPECT_EQ(r.TopLeft(), mVScreenPoint(0, 6));
    EXPECT_EQ(r.BottomRight(), mVScreenPoint(8, 24));
}

TEST(mVRect, CornerAndSizeConstructor)
{
    mVRect r(mVScreenPoint(4, 5), 6, 7);
    // The size is added to the corner without subtracting one: 4 + 6 = 10 and 5 + 7 = 12.
    EXPECT_EQ(r.BottomRight(), mVScreenPoint(10, 12));
    r.SetRect(1, 2, 3, 4);
    EXPECT_EQ(r.TopLeft(), mVScreenPoint(1, 2));
    EXPECT_EQ(r.BottomRight(), mVScreenPoint(3, 4));
}
