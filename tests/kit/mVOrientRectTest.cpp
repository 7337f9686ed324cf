/*
 * Checks mVOrientRect, a rectangle held as four corner points so that it can be turned, against
 * corners worked out by hand. Of builds one from plain edges and ExpectCorners compares all four
 * corners in order, so a transform that only permuted them would fail. The remaining tests cover
 * the mapping between screen points and the unit square, and its result for a rectangle without
 * area.
 */
#include "kit/mVOrientRect.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
mVOrientRect Of(int left, int top, int right, int bottom)
{
    mVOrientRect r;
    r.Set(mVRect(left, top, right, bottom));
    return r;
}

void ExpectCorners(const mVOrientRect& r, const mVOrientRect::Corners& want, int tolerance = 0)
{
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_LE(std::abs(r.GetCornerPoint()[i].X() - want[i].X()), tolerance) << "corner " << i;
        EXPECT_LE(std::abs(r.GetCornerPoint()[i].Y() - want[i].Y()), tolerance) << "corner " << i;
    }
}
} // namespace

TEST(mVOrientRect, SetOrdersCornersFromBottomLeftClockwise)
{
    const mVOrientRect r = Of(0, 0, 100, 50);
    ExpectCorners(r, {{{0, 50}, {0, 0}, {100, 0}, {100, 50}}});
    EXPECT_EQ(r.Center(), mVScreenPoint(50, 25));
    EXPECT_DOUBLE_EQ(Of(0, 0, 30, 40).Diagonal(), 50.0);
    ExpectCorners(mVOrientRect(), {});
}

TEST(mVOrientRect, MapsBetweenScreenAndUnitSquare)
{
    const mVOrientRect r = Of(0, 0, 100, 50);
    const struct
    {
        mVScreenPoint p;
        bool inside;
        double u, v;
    } cases[] = {{{100, 50}, true, 1.0, 1.0},
                 {{50, 25}, true, 0.5, 0.5},
                 {{0, 0}, true, 0.0, 0.0},
                 {{101, 25}, false, 1.01, 0.5},
                 {{50, -5}, false, 0.5, -0.1}};
    for (const auto& c : cases)
    {
        double u = -1.0;
        double v = -1.0;
        EXPECT_EQ(r.MapToRatio(c.p, u, v), c.inside);
        EXPECT_NEAR(u, c.u, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
        EXPECT_EQ(r.IsContain(c.p), c.inside);
    }
    EXPECT_EQ(r.MapToScreenPoint(0.5, 0.5), mVScreenPoint(50, 25));
    EXPECT_EQ(r.MapToScreenPoint(1.0, 0.0), mVScreenPoint(100, 0));
}

TEST(mVOrientRect, DegenerateRectangleContainsNothing)
{
    double u = 5.0;
    double v = 5.0;
    // Both outputs start at 5 to show that a failed mapping still overwrites them with 0.
    EXPECT_FALSE(mVOrientRect().MapToRatio(mVScreenPoint(0, 0), u, v));
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(Of(0, 0, 0, 10).IsContain(mVScreenPoint(0, 5)));
}

TEST(mVOrientRect, RotateTurnsClockwiseOnScreenAboutTheCentre)
{
    mVOrientRect r = Of(0, 0, 100, 50);
    r.Rotate(0.0);
    ExpectCorners(r, Of(0, 0, 100, 50).GetCornerPoint());
    // Exact quarter turn about (50, 25): (x, y) -> (50 - (y - 25), 25 + (x - 50)).
    r.Rotate(90.0);
    // Corner (0, 50) goes to (50 - 25, 25 - 50) = (25, -25). The tolerance of one pixel leaves
    // room for rounding to whole coordinates.
    ExpectCorners(r, {{{25, -25}, {75, -25}, {75, 75}, {25, 75}}}, 1);
    // The rotated rectangle still maps its own unit square.
    EXPECT_TRUE(r.IsContain(r.Center()));
}

TEST(mVOrientRect, ScaleAboutTheCentre)
{
    mVOrientRect r = Of(0, 0, 100, 50);
    r.Scale(1.0);
    ExpectCorners(r, Of(0, 0, 100, 50).GetCornerPoint());
    r.Scale(2.0);
    // Each offset from (50, 25) doubles: corner (0, 50) is (-50, 25) away and lands on (-50, 75).
    ExpectCorners(r, {{{-50, 75}, {-50, -25}, {150, -25}, {150, 75}}});
}

TEST(mVOrientRect, TranslateMovesEveryCorner)
{
    mVOrientRect r = Of(0, 0, 100, 50);
    r.Translate(5, -5);
    ExpectCorners(r, Of(5, -5, 105, 45).GetCornerPoint());
}
