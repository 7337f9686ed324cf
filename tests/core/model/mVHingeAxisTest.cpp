/*
 * Checks that a hinge axis is valid once its two condyle points differ, that its box spans them
 * per coordinate, and that a transform moves both.
 */
#include "core/model/mVHingeAxis.h"

#include <gtest/gtest.h>

namespace
{
TEST(mVHingeAxis, ValidityAndBox)
{
    mVHingeAxis axis;
    EXPECT_FALSE(axis.IsValid());
    const mVPoint same[2] = {{1, 2, 3}, {1, 2, 3}};
    axis.SetCondylePoint(same);
    EXPECT_FALSE(axis.IsValid());
    axis.CalculateBox();
    EXPECT_EQ(axis.GetBox().GetMinPnt(), mVPoint(1, 2, 3));
    EXPECT_EQ(axis.GetBox().GetMaxPnt(), mVPoint(1, 2, 3));

    const mVPoint apart[2] = {{50, -1, 4}, {-50, 2, 3}};
    axis.SetCondylePoint(apart);
    EXPECT_TRUE(axis.IsValid());
    axis.CalculateBox();
    EXPECT_EQ(axis.GetBox().GetMinPnt(), mVPoint(-50, -1, 3));
    EXPECT_EQ(axis.GetBox().GetMaxPnt(), mVPoint(50, 2, 4));
    EXPECT_EQ(axis.GetObjectType(), HINGE_AXIS_TYPE);
}

TEST(mVHingeAxis, TransformMovesBothPoints)
{
    mVHingeAxis axis;
    const mVPoint points[2] = {{1, 0, 0}, {0, 1, 0}};
    axis.SetCondylePoint(points);
    mVMatrix m(4, 4);
    m.SetIdentity();
    // With the two lines below this is a quarter turn about z followed by a shift of 5 along x:
    // (1, 0, 0) turns to (0, 1, 0) and lands on (5, 1, 0), while (0, 1, 0) turns to (-1, 0, 0) and
    // lands on (4, 0, 0).
    m[0][0] = m[1][1] = 0.0;
    m[0][1] = -1.0;
    m[1][0] = 1.0;
    m[0][3] = 5.0;
    axis.Transform(m);
    mVPoint out[2];
    axis.GetCondylePoint(out);
    EXPECT_EQ(out[0], mVPoint(5, 1, 0));
    EXPECT_EQ(out[1], mVPoint(4, 0, 0));
}
} // namespace
