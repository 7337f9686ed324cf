/*
 * Checks mVCircleArc on arcs whose points can be worked out by hand. An arc is a centre, a radius,
 * two directions and a sweep in degrees; Evaluate and Sample walk along it, and ProjectPoint goes
 * back from a point to the circle. TryCreate builds a full circle through three points, or returns
 * null when it refuses them, so its result must be tested before use.
 */
#include "math/mVCircleArc.h"

#include "GeometryExpect.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
mVCircleArc QuarterArc(const mVPoint& center = mVPoint())
{
    return mVCircleArc(center, 2.0, mVVector(1, 0, 0), mVVector(0, 1, 0), 90.0);
}
} // namespace

TEST(mVCircleArc, ConstructorNormalisesBothDirectionsSeparately)
{
    const mVCircleArc arc(mVPoint(), 1.0, mVVector(3, 0, 0), mVVector(1, 1, 0), 45.0);
    ExpectPoint(mVPoint() + arc.DirX(), 1, 0, 0);
    // Y keeps its own direction: it is not made perpendicular to X.
    ExpectPoint(mVPoint() + arc.DirY(), std::sqrt(0.5), std::sqrt(0.5), 0);
}

TEST(mVCircleArc, QuarterArcEvaluatesMeasuresAndSamplesInDegrees)
{
    const mVCircleArc arc = QuarterArc(mVPoint(1, 1, 1));
    ExpectPoint(arc.Evaluate(90.0), 1, 3, 1);
    // Radius 2 times a quarter turn of pi / 2 gives pi.
    EXPECT_NEAR(arc.Length(), mVPi, 1e-12);
    EXPECT_NEAR(arc.RadAngle(), mVPi / 2.0, 1e-15);

    mVPoint p;
    mVVector tangent;
    arc.Evaluate(0.0, p, tangent);
    ExpectPoint(p, 3, 1, 1);
    ExpectPoint(mVPoint() + tangent, 0, 1, 0);
    ExpectPoint(mVPoint() + arc.Normal(), 0, 0, 1);

    std::vector<mVPoint> points{mVPoint(9, 9, 9)};
    arc.Sample(3, points);
    ASSERT_EQ(points.size(), 4u); // appended, not cleared
    ExpectPoint(points[1], 3, 1, 1);
    // The middle of three samples lies at 45 degrees: 1 + 2 * cos(45) = 1 + sqrt(2) on both axes.
    ExpectPoint(points[2], 1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 1);
    ExpectPoint(points[3], 1, 3, 1);

    std::vector<mVPoint> ends;
    arc.Sample(1, ends);
    ASSERT_EQ(ends.size(), 2u);
    ExpectPoint(ends[0], 3, 1, 1);
    ExpectPoint(ends[1], 1, 3, 1);
}

TEST(mVCircleArc, ProjectPointReportsRadiansOutsideTheSweep)
{
    double angle = 0.0;
    const mVPoint foot = QuarterArc().ProjectPoint(mVPoint(0, -5, 0), &angle);
    ExpectPoint(foot, 0, -2, 0);
    // The foot lies at 270 degrees, beyond the 90 degree sweep, and is not clamped to an end. The
    // angle is in radians, while Evaluate takes degrees.
    EXPECT_NEAR(angle, 3.0 * mVPi / 2.0, 1e-9);
    ExpectPoint(QuarterArc().ProjectPoint(mVPoint(-3, 3, 0)), -std::sqrt(2.0), std::sqrt(2.0), 0);
}

TEST(mVCircleArc, TryCreateFitsTheCircleThroughThreePoints)
{
    const auto arc = mVCircleArc::TryCreate(mVPoint(1, 0, 0), mVPoint(0, 1, 0), mVPoint(-1, 0, 0));
    ASSERT_NE(arc, nullptr);
    ExpectPoint(arc->Center(), 0, 0, 0);
    EXPECT_NEAR(arc->Radius(), 1.0, 1e-12);
    ExpectPoint(mVPoint() + arc->DirX(), 1, 0, 0);
    ExpectPoint(mVPoint() + arc->DirY(), 0, 1, 0);
    EXPECT_EQ(arc->Angle(), 360.0);

    // An off-centre circle: centre (2, -1), radius 5.
    const auto other =
        mVCircleArc::TryCreate(mVPoint(7, -1, 0), mVPoint(2, 4, 0), mVPoint(-1, 3, 0));
    // Seen from (2, -1) the points are (5, 0), (0, 5) and (-3, 4), each at distance 5.
    ASSERT_NE(other, nullptr);
    ExpectPoint(other->Center(), 2, -1, 0);
    EXPECT_NEAR(other->Radius(), 5.0, 1e-12);
}

TEST(mVCircleArc, TryCreateRefusesDegenerateTriples)
{
    EXPECT_EQ(mVCircleArc::TryCreate(mVPoint(0, 0, 0), mVPoint(1, 0, 0), mVPoint(2, 0, 0)),
              nullptr);
    // These points are not in line: they span the plane y = 0, and null is expected there too.
    EXPECT_EQ(mVCircleArc::TryCreate(mVPoint(0, 0, 0), mVPoint(0, 0, 1), mVPoint(2, 0, 0)),
              nullptr);
    EXPECT_EQ(mVCircleArc::TryCreate(mVPoint(0, 0, 0), mVPoint(1, 1, 0), mVPoint(1, 1, 0)),
              nullptr);
}
