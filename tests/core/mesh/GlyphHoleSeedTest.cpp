// Hole seeds of glyph counters whose mean point does not lie in the counter's open region.

#include "core/mesh/src/GlyphHoleSeed.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
const std::vector<mVPoint> kOuter = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

TEST(GlyphHoleSeed, MeanInsideTheCounterIsTaken)
{
    const std::vector<std::vector<mVPoint>> contours = {
        kOuter, {{2, 2, 0}, {2, 8, 0}, {8, 8, 0}, {8, 2, 0}}};
    EXPECT_EQ(GlyphHoleSeed(contours, 1), mVPoint(5, 5, 0));
}

TEST(GlyphHoleSeed, CounterWhoseMeanFallsInItsNotch)
{
    // A C-shaped counter: its mean (5.5, 5) lies in the notch, outside the counter.
    const std::vector<std::vector<mVPoint>> contours = {
        kOuter,
        {{2, 2, 0}, {8, 2, 0}, {8, 4, 0}, {4, 4, 0}, {4, 6, 0}, {8, 6, 0}, {8, 8, 0}, {2, 8, 0}}};
    EXPECT_EQ(GlyphHoleSeed(contours, 1), mVPoint(3, 5, 0));
}

TEST(GlyphHoleSeed, CounterWhoseMeanFallsOnAnIsland)
{
    const std::vector<std::vector<mVPoint>> contours = {
        kOuter,
        {{2, 2, 0}, {2, 8, 0}, {8, 8, 0}, {8, 2, 0}},
        {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}}};
    EXPECT_EQ(GlyphHoleSeed(contours, 1), mVPoint(3, 5, 0));
}
} // namespace
