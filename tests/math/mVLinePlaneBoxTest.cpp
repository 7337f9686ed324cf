// Lines, segments, planes, axis-aligned and oriented boxes.

#include "GeometryExpect.h"
#include "common/ParamNames.h"
#include "math/mVBox.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVMatrix.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Absolute tolerance for results that went through arithmetic; values that are only stored, copied
// or left alone are compared with 0 or EXPECT_EQ instead.
constexpr double kTol = 1e-12;
const double kS = std::sqrt(0.5);

// Copies the doubles' memory image, so the string has the host's byte order. The binary tests
// compare it with little-endian output, which therefore needs a little-endian host.
std::string Bytes(const std::vector<double>& values)
{
    std::string s(values.size() * sizeof(double), '\0');
    std::memcpy(&s[0], values.data(), s.size());
    return s;
}

// Goes through Set with the four coefficients, which keeps them unscaled, unlike the
// point-and-normal constructor. The tests of planes with a non-unit normal depend on this.
mVPlane PlaneFrom(double a, double b, double c, double d)
{
    const double k[4] = {a, b, c, d};
    mVPlane p;
    p.Set(k);
    return p;
}

// Values are row-major, so a translation sits at indices 3, 7 and 11. Only the pointer reaches
// Set, so the caller must supply 16 values.
mVMatrix Matrix4(const std::vector<double>& values)
{
    mVMatrix m(4, 4);
    m.Set(4, 4, values.data());
    return m;
}

// The axes are passed on unchanged and need not be unit vectors; the split direction test uses
// lengths 1, 2 and 3 to tell them apart.
mVFrame MakeFrame(const mVPoint& o, const mVVector& x, const mVVector& y, const mVVector& z)
{
    mVFrame f;
    f.Set(o, x, y, z);
    return f;
}

// Takes half sizes, not edge lengths: 3, 2, 1 describes a box measuring 6 by 4 by 2 in its own
// frame.
mVOrientBox MakeOBB(const mVFrame& f, double hx, double hy, double hz)
{
    const double h[3] = {hx, hy, hz};
    return mVOrientBox(f, h);
}

// Frame at c whose axes are the world axes turned by angle about z.
mVFrame TurnedZ(const mVPoint& c, double angle)
{
    // Y is X turned a further quarter turn, which keeps the frame right-handed with Z up for any
    // angle.
    const double co = std::cos(angle), si = std::sin(angle);
    return MakeFrame(c, mVVector(co, si, 0), mVVector(-si, co, 0), mVVector(0, 0, 1));
}

// Gap between the projections of two corner sets on axis (positive: separated).
double ProjectedGap(const mVPoint a[8], const mVPoint b[8], const mVVector& axis)
{
    // The limits start inverted so that the first corner replaces both of them.
    double aMin = 1e300, aMax = -1e300, bMin = 1e300, bMax = -1e300;
    for (int i = 0; i < 8; ++i)
    {
        // Subtracting the origin turns the corner into a vector, which Dot needs.
        const double pa = axis.Dot(a[i] - mVPoint());
        const double pb = axis.Dot(b[i] - mVPoint());
        aMin = std::min(aMin, pa);
        aMax = std::max(aMax, pa);
        bMin = std::min(bMin, pb);
        bMax = std::max(bMax, pb);
    }
    // At most one difference can be positive; when the ranges overlap both are negative or zero
    // and the larger gives the overlap depth. Ranges [-1, 1] and [2, 4] give max(1, -5) = 1, while
    // [-1, 1] and [0, 2] give max(-1, -3) = -1. The result is a true distance only for a unit
    // axis, since it scales with the axis length.
    return std::max(bMin - aMax, aMin - bMax);
}
} // namespace

// ================================================================ mVLine

TEST(mVLine, ConstructorsNormaliseTheDirection)
{
    // A default line keeps a zero direction; the (1, 0, 0) fallback applies only when a direction
    // is supplied.
    const mVLine none;
    ExpectPnt(none.Point(), 0, 0, 0, 0);
    ExpectVec(none.Direction(), 0, 0, 0, 0);

    const mVLine pd(mVPoint(1, 2, 3), mVVector(0, 3, 4));
    ExpectPnt(pd.Point(), 1, 2, 3, 0);
    ExpectVec(pd.Direction(), 0, 0.6, 0.8);

    // The direction runs from the first point to the second: (0, 0, -5) becomes (0, 0, -1).
    const mVLine pp(mVPoint(1, 1, 1), mVPoint(1, 1, -4));
    ExpectPnt(pp.Point(), 1, 1, 1, 0);
    ExpectVec(pp.Direction(), 0, 0, -1);

    // Degenerate directions become (1, 0, 0).
    ExpectVec(mVLine(mVPoint(2, 2, 2), mVPoint(2, 2, 2)).Direction(), 1, 0, 0, 0);
    mVLine set;
    // A vector of length 5e-8 is not exactly zero but is still treated as having no direction, so
    // Set replaces it rather than scaling it up.
    set.Set(mVPoint(5, 0, 0), mVVector(0, 0, 5e-8));
    ExpectVec(set.Direction(), 1, 0, 0, 0);

    mVLine copy(pd);
    mVLine assigned;
    assigned = pp;
    ExpectVec(copy.Direction(), 0, 0.6, 0.8);
    ExpectPnt(assigned.get().Point(), 1, 1, 1, 0);
}

TEST(mVLine, DistanceAndProjection)
{
    const mVLine line(mVPoint(1, 1, 1), mVVector(0, 2, 0));
    // The offset from the line's point is (3, 4, 4). Dropping the part along y leaves (3, 0, 4),
    // whose length is 5.
    EXPECT_NEAR(line.DistanceToPoint(mVPoint(4, 5, 5)), 5.0, kTol);
    EXPECT_NEAR(line.DistanceToPoint(mVPoint(1, -7, 1)), 0.0, kTol);

    double t = 0;
    ExpectPnt(line.ProjectPoint(mVPoint(4, 5, 6), &t), 1, 5, 1);
    // The parameter is a length along the normalised direction: 5 - 1 = 4, not the 2 that the
    // given vector (0, 2, 0) would yield.
    EXPECT_NEAR(t, 4.0, kTol);
    ExpectPnt(line.ProjectPoint(mVPoint(0, -2, 0)), 1, -2, 1);

    t = 0;
    // The vector is treated like a position, so the line's own point takes part: t = -5 - 1 = -6
    // and the result lies on the line. mVPlane::ProjectVector differs, as it only removes the
    // normal component.
    ExpectVec(line.ProjectVector(mVVector(4, -5, 6), &t), 1, -5, 1);
    EXPECT_NEAR(t, -6.0, kTol);
}

// One line to intersect with the x axis. The member out is read only when ok is true, so failing
// cases leave it empty.
struct LineCrossCase
{
    const char* name;
    mVPoint p2;
    mVVector d2;
    bool ok;
    mVPoint out;
};

// GoogleTest finds this overload through the type's namespace and prints the case name instead of
// a raw byte dump. The other PrintTo overloads serve the same purpose.
void PrintTo(const LineCrossCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineIntersectTest : public ::testing::TestWithParam<LineCrossCase>
{
};

// This line is always the x axis.
TEST_P(LineIntersectTest, NearestPointOnThisLine)
{
    const LineCrossCase& c = GetParam();
    const mVLine xAxis(mVPoint(0, 0, 0), mVVector(1, 0, 0));
    // An arbitrary marker value: a refused intersection must leave the output argument exactly as
    // the caller set it.
    mVPoint out(7, 7, 7);
    ASSERT_EQ(xAxis.Intersect(mVLine(c.p2, c.d2), out), c.ok);
    const mVPoint want = c.ok ? c.out : mVPoint(7, 7, 7);
    ExpectPnt(out, want[0], want[1], want[2]);
}

// Both lines are unbounded, so the meeting point may lie behind the given point: "Crossing" starts
// at (1, 2, 0) along (1, 1, 0) and reaches y = 0 only by going back 2 in x, at -1. For skew lines
// the call still succeeds and returns the closest point on this line, not on the other one.
INSTANTIATE_TEST_SUITE_P(
    mVLine, LineIntersectTest,
    ::testing::Values(LineCrossCase{"Parallel", {0, 1, 0}, {2, 0, 0}, false, {}},
                      LineCrossCase{"Antiparallel", {0, 0, 3}, {-1, 0, 0}, false, {}},
                      LineCrossCase{"Skew", {0, 1, 1}, {0, 0, 1}, true, {0, 0, 0}},
                      LineCrossCase{"SkewElsewhere", {2, 1, 5}, {0, 1, 0}, true, {2, 0, 0}},
                      LineCrossCase{"Crossing", {1, 2, 0}, {1, 1, 0}, true, {-1, 0, 0}},
                      LineCrossCase{"Oblique", {3, 0, 4}, {0, 0.6, -0.8}, true, {3, 0, 0}}),
    [](const ::testing::TestParamInfo<LineCrossCase>& i) { return std::string(i.param.name); });

TEST(mVLine, LeastSquareFit)
{
    const std::unique_ptr<mVLine> l = mVLine::LeastSquareFit({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}});
    ASSERT_TRUE(l);
    ExpectPnt(l->Point(), 1, 1, 0);
    ExpectParallel(l->Direction(), mVVector(kS, kS, 0), kTol);

    // Points on both sides of the centroid are folded onto one side before averaging.
    const std::unique_ptr<mVLine> m =
        mVLine::LeastSquareFit({{0, 0, 4}, {0, 0, -2}, {0, 0, 1}, {0, 0, -3}});
    ASSERT_TRUE(m);
    // The z values 4, -2, 1 and -3 sum to 0, so the centroid is the origin and the plain offsets
    // would cancel out. Folded to one side they add up to 10 along a single direction.
    ExpectPnt(m->Point(), 0, 0, 0);
    ExpectParallel(m->Direction(), mVVector(0, 0, 1), kTol);

    // Coincident points still count as a fit and take the fallback direction; only too few points
    // return null.
    const std::unique_ptr<mVLine> same = mVLine::LeastSquareFit({{3, 3, 3}, {3, 3, 3}});
    ASSERT_TRUE(same);
    ExpectPnt(same->Point(), 3, 3, 3);
    ExpectVec(same->Direction(), 1, 0, 0, 0);

    // One point or none gives a null pointer, so callers must test the result before using it.
    EXPECT_FALSE(mVLine::LeastSquareFit({{1, 2, 3}}));
    EXPECT_FALSE(mVLine::LeastSquareFit({}));
}

// ================================================================ mVLineSegment

TEST(mVLineSegment, Basics)
{
    mVLineSegment s;
    ExpectPnt(s.GetStartPoint(), 0, 0, 0, 0);
    ExpectPnt(s.GetEndPoint(), 0, 0, 0, 0);
    s.SetStartPoint(mVPoint(1, 1, 1));
    s.SetEndPoint(mVPoint(4, 5, 1));
    EXPECT_NEAR(s.GetLength(), 5.0, kTol);
    // The offset (3, 4, 0) is divided by its length 5; Direction is a unit vector even though the
    // segment stores two end points.
    ExpectVec(s.Direction(), 0.6, 0.8, 0);
    mVLineSegment t;
    t = s;
    ExpectPnt(t.GetEndPoint(), 4, 5, 1, 0);
}

TEST(mVLineSegment, DistanceToPoint)
{
    const mVLineSegment s(mVPoint(0, 0, 0), mVPoint(2, 0, 0));
    EXPECT_NEAR(s.DistanceToPoint(mVPoint(1, 3, 4)), 5.0, kTol);  // foot inside
    // The unbounded line would be only 4 away. The foot is held at the end (2, 0, 0), so the
    // offset is (3, 4, 0) and the distance 5.
    EXPECT_NEAR(s.DistanceToPoint(mVPoint(5, 4, 0)), 5.0, kTol);  // beyond the end
    EXPECT_NEAR(s.DistanceToPoint(mVPoint(-3, 0, 4)), 5.0, kTol); // before the start
    EXPECT_NEAR(s.DistanceToPoint(mVPoint(2, 0, 0)), 0.0, kTol);
}

// The parameter is a fraction of the segment's length, unlike the length that mVLine reports. For
// (3, 1, 0) it is 3 / 2 = 1.5 while the returned foot stays at (2, 0, 0), so a caller can tell
// from t that the point lay outside.
TEST(mVLineSegment, ProjectPointClampsButReportsTheRawFraction)
{
    const mVLineSegment s(mVPoint(0, 0, 0), mVPoint(2, 0, 0));
    struct
    {
        mVPoint q;
        double t;
        mVPoint foot;
    } cases[] = {{{1, 5, 0}, 0.5, {1, 0, 0}},
                 {{3, 1, 0}, 1.5, {2, 0, 0}},
                 {{-1, 0, 7}, -0.5, {0, 0, 0}},
                 {{2, 9, 9}, 1.0, {2, 0, 0}}};
    for (const auto& c : cases)
    {
        // Starts at a value that no case expects, so a call that failed to write t would be
        // noticed.
        double t = 99;
        ExpectPnt(s.ProjectPoint(c.q, &t), c.foot[0], c.foot[1], c.foot[2]);
        EXPECT_NEAR(t, c.t, kTol);
        // The parameter is optional, and leaving it out must not change the foot.
        ExpectPnt(s.ProjectPoint(c.q), c.foot[0], c.foot[1], c.foot[2]);
    }
}

// Segment from a to b and a query point q.
struct ContainCase
{
    const char* name;
    mVPoint a, b, q;
    bool in;
};

void PrintTo(const ContainCase& c, std::ostream* os)
{
    *os << c.name;
}

class SegmentContainTest : public ::testing::TestWithParam<ContainCase>
{
};

TEST_P(SegmentContainTest, IsContain)
{
    const ContainCase& c = GetParam();
    EXPECT_EQ(mVLineSegment(c.a, c.b).IsContain(c.q), c.in);
}

// Containment is half-open: the end point is refused, and the start is accepted only for a segment
// along +x. A zero-length segment does not contain even its own point. "Oblique" uses the midpoint
// of its segment, and "Aside" shows that a sideways offset of 1e-3 is already too much.
INSTANTIATE_TEST_SUITE_P(
    mVLineSegment, SegmentContainTest,
    ::testing::Values(ContainCase{"EndExcluded", {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, false},
                      ContainCase{"StartOffX", {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, false},
                      ContainCase{"Middle", {0, 0, 0}, {0, 0, 1}, {0, 0, 0.5}, true},
                      ContainCase{"StartAlongX", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, true},
                      ContainCase{"Beyond", {0, 0, 0}, {0, 0, 1}, {0, 0, 1.5}, false},
                      ContainCase{"Behind", {0, 0, 0}, {0, 0, 1}, {0, 0, -0.5}, false},
                      ContainCase{"Aside", {0, 0, 0}, {0, 0, 1}, {0, 1e-3, 0.5}, false},
                      ContainCase{"ZeroLength", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, false},
                      ContainCase{"Oblique", {1, 1, 1}, {3, 5, 7}, {2, 3, 4}, true}),
    [](const ::testing::TestParamInfo<ContainCase>& i) { return std::string(i.param.name); });

// Two segments, a to b and c to d. Both the Intersect and the IsIntersectWithLineSeg suites use
// it; the latter call yields only a bool, so its cases leave out empty.
struct SegCrossCase
{
    const char* name;
    mVPoint a, b, c, d;
    bool ok;
    mVPoint out;
};

void PrintTo(const SegCrossCase& c, std::ostream* os)
{
    *os << c.name;
}

class SegmentIntersectTest : public ::testing::TestWithParam<SegCrossCase>
{
};

// The roles are not symmetric: the returned point belongs to the a to b segment when the two are
// skew.
TEST_P(SegmentIntersectTest, Intersect)
{
    const SegCrossCase& c = GetParam();
    mVPoint out(7, 7, 7);
    ASSERT_EQ(mVLineSegment(c.a, c.b).Intersect(mVLineSegment(c.c, c.d), out), c.ok);
    const mVPoint want = c.ok ? c.out : mVPoint(7, 7, 7);
    ExpectPnt(out, want[0], want[1], want[2]);
}

INSTANTIATE_TEST_SUITE_P(
    mVLineSegment, SegmentIntersectTest,
    ::testing::Values(
        SegCrossCase{
            "Crossing", {0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, {0.5, 1, 0}, true, {0.5, 0, 0}},
        SegCrossCase{"PastTheEnd", {0, 0, 0}, {1, 0, 0}, {1.5, -1, 0}, {1.5, 1, 0}, false, {}},
        SegCrossCase{"OtherTooShort", {0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 3, 0}, false, {}},
        SegCrossCase{"TouchAtEnd", {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, {1, 1, 0}, true, {1, 0, 0}},
        // Skew segments: the point of closest approach on this one.
        SegCrossCase{"Skew", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, true, {1, 0, 0}},
        SegCrossCase{
            "ThisIsAPoint", {0.5, 0, 0}, {0.5, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, {0.5, 0, 0}},
        SegCrossCase{"ThisIsAPointOff", {0.5, 1, 0}, {0.5, 1, 0}, {0, 0, 0}, {1, 0, 0}, false, {}},
        SegCrossCase{"OtherIsAPoint", {0, 0, 0}, {0, 2, 0}, {0, 1, 0}, {0, 1, 0}, true, {0, 1, 0}},
        SegCrossCase{
            "CollinearOverlap", {0, 0, 0}, {0, 0, 2}, {0, 0, 1}, {0, 0, 3}, true, {0, 0, 1}},
        // other.start and other.end are outside, this start is inside the other.
        SegCrossCase{
            "CollinearCovering", {0, 1, 1}, {0, 1, 2}, {0, 1, 0}, {0, 1, 5}, true, {0, 1, 1}},
        SegCrossCase{"CollinearApart", {0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, false, {}},
        SegCrossCase{"ParallelApart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, false, {}}),
    [](const ::testing::TestParamInfo<SegCrossCase>& i) { return std::string(i.param.name); });

// Separate fixture because a parameterised suite is tied to its fixture, and these cases must not
// run through Intersect.
class SegmentSideTest : public ::testing::TestWithParam<SegCrossCase>
{
};

TEST_P(SegmentSideTest, IsIntersectWithLineSeg)
{
    const SegCrossCase& c = GetParam();
    EXPECT_EQ(mVLineSegment(c.a, c.b).IsIntersectWithLineSeg(mVLineSegment(c.c, c.d)), c.ok);
}

// The cases lie in the plane z = 0. "OnLineBeyond" has an end on the line of the first segment but
// at x = 3, past its end at 2, so being on the line is not enough. Collinear segments are decided
// by their ranges: [0, 2] and [1, 3] overlap, [0, 1] and [2, 3] do not.
INSTANTIATE_TEST_SUITE_P(
    mVLineSegment, SegmentSideTest,
    ::testing::Values(
        SegCrossCase{"Crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, true, {}},
        SegCrossCase{"Apart", {0, 0, 0}, {2, 0, 0}, {3, -1, 0}, {3, 1, 0}, false, {}},
        SegCrossCase{"SameSide", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 2, 0}, false, {}},
        SegCrossCase{"TouchingT", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}, true, {}},
        SegCrossCase{"OnLineBeyond", {0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, false, {}},
        SegCrossCase{"CollinearOverlap", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, true, {}},
        SegCrossCase{"CollinearInside", {0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {2, 0, 0}, true, {}},
        SegCrossCase{"CollinearApart", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, false, {}}),
    [](const ::testing::TestParamInfo<SegCrossCase>& i) { return std::string(i.param.name); });

// ================================================================ mVPlane

TEST(mVPlane, FromThreePoints)
{
    // The order of the points fixes the side the normal faces: counter-clockwise seen from +z
    // gives +z.
    const mVPlane p(mVPoint(0, 0, 0), mVPoint(1, 0, 0), mVPoint(1, 1, 0));
    ExpectVec(p.Normal(), 0, 0, 1);
    EXPECT_NEAR(p.GetCoefD(), 0.0, kTol);

    const mVPlane q(mVPoint(0, 0, 5), mVPoint(0, 1, 5), mVPoint(1, 1, 5));
    ExpectVec(q.Normal(), 0, 0, -1);
    // Clockwise order gives the normal (0, 0, -1), and the coefficient is minus the normal dotted
    // with a point on the plane: -(-1 * 5) = 5.
    EXPECT_NEAR(q.GetCoefD(), 5.0, kTol);

    // Collinear points: the zero normal becomes (1, 0, 0), through p1.
    const mVPlane r(mVPoint(2, 0, 0), mVPoint(3, 0, 0), mVPoint(5, 0, 0));
    ExpectVec(r.Normal(), 1, 0, 0, 0);
    // With normal (1, 0, 0) and p1 at x = 2 the coefficient is -2, so degenerate input still gives
    // a usable plane through its first point.
    EXPECT_NEAR(r.GetCoefD(), -2.0, kTol);
}

TEST(mVPlane, CoefficientsAndSimpleOperations)
{
    // This constructor normalises (0, 0, 2), so the stored plane is z - 5 = 0. Points on a plane
    // satisfy normal dot point + D = 0.
    mVPlane p(mVPoint(0, 0, 5), mVVector(0, 0, 2));
    ExpectVec(p.Normal(), 0, 0, 1);
    EXPECT_EQ(p.Get(3), -5.0);
    EXPECT_EQ(p.Get(2), 1.0);

    const mVPlane raw = PlaneFrom(0, 0, 2, -4); // stored as given, not normalised
    EXPECT_EQ(raw.Get(2), 2.0);
    EXPECT_EQ(raw.GetCoefD(), -4.0);

    // The signed distance is 3 - 5 = -2, negative on the side away from the normal; passing false
    // gives its magnitude.
    EXPECT_NEAR(p.DistanceToPoint(mVPoint(1, 2, 3), true), -2.0, kTol);
    EXPECT_NEAR(p.DistanceToPoint(mVPoint(1, 2, 3), false), 2.0, kTol);
    ExpectPnt(p.ProjectPoint(mVPoint(1, 2, 3)), 1, 2, 5);
    ExpectVec(p.ProjectVector(mVVector(1, 2, 3)), 1, 2, 0);

    p.Offset(1.5); // moves along +z
    EXPECT_NEAR(p.DistanceToPoint(mVPoint(0, 0, 6.5), true), 0.0, kTol);
    // Only D changes, so the plane stays parallel to itself: z = -1 with normal +z means D = 1.
    p.MovePlanePassPoint(mVPoint(9, 9, -1));
    EXPECT_NEAR(p.GetCoefD(), 1.0, kTol);
    // The normal and D change sign together, which keeps the same set of points and swaps only the
    // positive side.
    p.Flip();
    ExpectVec(p.Normal(), 0, 0, -1, 0);
    EXPECT_EQ(p.GetCoefD(), -1.0);

    mVPlane q;
    q = p;
    ExpectVec(q.get().Normal(), 0, 0, -1, 0);
    // A default plane has a zero normal and so describes no plane until it is set.
    mVPlane zero;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(zero.Get(i), 0.0);
}

TEST(mVPlane, ArbitraryPoint)
{
    // The point lies on a coordinate axis, the first of x, y and z whose coefficient is not
    // negligible, at minus D over that coefficient. Here z = 4 / 2 = 2; for (0.5, 1, 0, 3) x is
    // taken although y has the larger coefficient, giving -3 / 0.5 = -6. With a zero normal the
    // origin is returned, although it does not satisfy the equation.
    ExpectPnt(PlaneFrom(0, 0, 2, -4).GetArbitraryPoint(), 0, 0, 2, 0);
    ExpectPnt(PlaneFrom(0, 0, 0, 7).GetArbitraryPoint(), 0, 0, 0, 0);
    ExpectPnt(PlaneFrom(0.5, 1, 0, 3).GetArbitraryPoint(), -6, 0, 0, 0);
    // A component below 1e-7 counts as zero.
    ExpectPnt(PlaneFrom(5e-8, 4, 0, 2).GetArbitraryPoint(), 0, -0.5, 0, 0);
}

TEST(mVPlane, IntersectPlanes)
{
    const mVPlane z2(mVPoint(0, 0, 2), mVVector(0, 0, 1));
    const mVPlane diag(mVPoint(1, 1, 0), mVVector(1, 1, 0));
    mVLine line;
    ASSERT_TRUE(z2.Intersect(diag, line));
    ExpectVec(line.Direction(), -kS, kS, 0); // normalised nA x nB
    // Testing three positions along the line checks its direction as well as its point, without
    // fixing which point Intersect picks.
    for (double t : {0.0, 3.0, -2.5})
    {
        const mVPoint p = line.Point() + line.Direction() * t;
        EXPECT_NEAR(z2.DistanceToPoint(p, true), 0.0, kTol);
        EXPECT_NEAR(diag.DistanceToPoint(p, true), 0.0, kTol);
    }

    // These two planes are not perpendicular, so the common point cannot be found by treating each
    // plane's offset separately.
    const mVPlane tilted(mVPoint(1, 2, 3), mVVector(1, -2, 0.5));
    ASSERT_TRUE(diag.Intersect(tilted, line));
    EXPECT_NEAR(diag.DistanceToPoint(line.Point(), true), 0.0, kTol);
    EXPECT_NEAR(tilted.DistanceToPoint(line.Point(), true), 0.0, kTol);

    mVLine untouched(mVPoint(7, 7, 7), mVVector(0, 1, 0));
    // The normals are opposite rather than equal, which must also count as parallel. The caller's
    // line is then left unchanged.
    EXPECT_FALSE(z2.Intersect(mVPlane(mVPoint(0, 0, 9), mVVector(0, 0, -3)), untouched));
    ExpectPnt(untouched.Point(), 7, 7, 7, 0);
}

TEST(mVPlane, IntersectLine)
{
    const mVPlane z0(mVPoint(), mVVector(0, 0, 1));
    mVPoint out(7, 7, 7);
    ASSERT_TRUE(z0.Intersect(mVLine(mVPoint(1, 2, 3), mVVector(0, 0, -1)), out));
    ExpectPnt(out, 1, 2, 0);
    // The line drops 4 in z to reach the plane and moves 4 in x meanwhile, so the hit is (4, 0,
    // 0).
    ASSERT_TRUE(z0.Intersect(mVLine(mVPoint(0, 0, 4), mVVector(1, 0, -1)), out));
    ExpectPnt(out, 4, 0, 0);
    // The marker is restored because the successful calls above have overwritten it.
    out.Set(7, 7, 7);
    EXPECT_FALSE(z0.Intersect(mVLine(mVPoint(0, 0, 1), mVVector(1, 1, 0)), out));
    ExpectPnt(out, 7, 7, 7, 0);
}

// Segment from a to b tested against the plane z = 0; out is meaningful only when ok is true.
struct PlaneSegCase
{
    const char* name;
    mVPoint a, b;
    bool ok;
    mVPoint out;
};

void PrintTo(const PlaneSegCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlaneSegmentTest : public ::testing::TestWithParam<PlaneSegCase>
{
};

TEST_P(PlaneSegmentTest, IntersectSegment)
{
    const PlaneSegCase& c = GetParam();
    const mVPlane z0(mVPoint(), mVVector(0, 0, 1));
    mVPoint out(7, 7, 7);
    ASSERT_EQ(z0.Intersect(mVLineSegment(c.a, c.b), out), c.ok);
    const mVPoint want = c.ok ? c.out : mVPoint(7, 7, 7);
    ExpectPnt(out, want[0], want[1], want[2]);
}

// A crossing must also be contained by the segment, so the half-open rule of IsContain carries
// over and a segment ending on the plane is refused, unlike the touching ends in segment against
// segment. A segment lying in the plane has no single crossing and reports its start.
INSTANTIATE_TEST_SUITE_P(
    mVPlane, PlaneSegmentTest,
    ::testing::Values(PlaneSegCase{"Through", {0, 0, -1}, {0, 0, 1}, true, {0, 0, 0}},
                      PlaneSegCase{"Oblique", {1, 1, -1}, {3, 1, 1}, true, {2, 1, 0}},
                      // The crossing is the end point, which the segment does not contain.
                      PlaneSegCase{"EndOnPlane", {0, 0, -1}, {0, 0, 0}, false, {}},
                      // A start on the plane is contained only for segments along +x.
                      PlaneSegCase{"StartOnPlane", {0, 0, 0}, {0, 0, 1}, false, {}},
                      PlaneSegCase{"Short", {0, 0, 1}, {0, 0, 2}, false, {}},
                      PlaneSegCase{"InPlane", {1, 2, 0}, {3, 4, 0}, true, {1, 2, 0}},
                      PlaneSegCase{"ParallelAbove", {1, 2, 1}, {3, 4, 1}, false, {}}),
    [](const ::testing::TestParamInfo<PlaneSegCase>& i) { return std::string(i.param.name); });

TEST(mVPlane, SegmentCrossingSnapsToTheStart)
{
    // The crossing lies 5e-8 from the start, which the segment along +x contains.
    const mVPlane x(mVPoint(5e-8, 0, 0), mVVector(1, 0, 0));
    mVPoint out(7, 7, 7);
    ASSERT_TRUE(x.Intersect(mVLineSegment(mVPoint(0, 0, 0), mVPoint(1, 0, 0)), out));
    // Compared with tolerance 0: the result must be the start itself, not the computed crossing at
    // x = 5e-8.
    ExpectPnt(out, 0, 0, 0, 0);
}

TEST(mVPlane, TransformCarriesThePlane)
{
    // Quarter turn about x, then up by 3.
    const mVMatrix m = Matrix4({1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 3, 0, 0, 0, 1});
    const mVPlane before(mVPoint(0, 0, 1), mVVector(0, 0, 1));
    mVPlane p = before;
    // Transform changes the plane in place, so the original is kept in before. The matrix maps (x,
    // y, z) to (x, -z, y + 3), which takes z = 1 to y = -1.
    p.Transform(m);
    ExpectVec(p.Normal(), 0, -1, 0);
    EXPECT_NEAR(p.GetCoefD(), -1.0, kTol); // the plane y = -1
    // Points of the old plane moved by the same matrix must lie on the new one; this would show a
    // normal and D that no longer belong together.
    for (const mVPoint& q : {mVPoint(0, 0, 1), mVPoint(4, -2, 1), mVPoint(-1, 7, 1)})
        EXPECT_NEAR(p.DistanceToPoint(m * q, true), 0.0, kTol);
}

TEST(mVPlane, LeastSquareFit)
{
    const std::unique_ptr<mVPlane> p =
        mVPlane::LeastSquareFit({{0, 0, 2}, {4, 0, 2}, {0, 3, 2}, {5, 5, 2}});
    ASSERT_TRUE(p);
    ExpectParallel(p->Normal(), mVVector(0, 0, 1), 1e-9);
    // The point (2.25, 2, 2) is the centroid of the four input points, through which the fitted
    // plane must pass.
    EXPECT_NEAR(p->DistanceToPoint(mVPoint(2.25, 2, 2), true), 0.0, 1e-9);

    // Normal and centroid from fixtures/frame_and_box_values.py: the eigenvector of the
    // smallest eigenvalue of numpy.linalg.eigh of the population covariance of these points.
    const std::vector<mVPoint> pts = {
        {0.672, 2.457, 2.756},   {-2.338, -0.951, 4.024}, {-0.185, 4.291, 2.172},
        {-2.083, 1.45, 3.898},   {2.41, 0.689, 3.184},    {5.28, 1.284, 2.269},
        {-5.771, -4.788, 5.437}, {1.358, -0.605, 3.955},  {1.652, 1.654, 1.661},
        {-1.199, 0.703, 3.867},  {-4.994, -2.452, 4.984}, {-3.561, 1.786, 3.414}};
    const std::unique_ptr<mVPlane> q = mVPlane::LeastSquareFit(pts);
    ASSERT_TRUE(q);
    const mVVector n(0.14311269402019955, 0.28187476591298183, 0.9487177521011095);
    ExpectParallel(q->Normal(), n, 1e-6); // the eigen solution converges to 1e-6
    const mVPoint c(-0.7299166666666667, 0.45983333333333337, 3.4684166666666667);
    // Checked more tightly than the normal, because the centroid is a plain average and does not
    // depend on how far the eigen solution has converged.
    EXPECT_NEAR(q->DistanceToPoint(c, true), 0.0, 1e-9);

    // Two points do not determine a plane, so the result is null.
    EXPECT_FALSE(mVPlane::LeastSquareFit({{0, 0, 0}, {1, 0, 0}}));
}

TEST(mVPlane, BinaryFormIs32LittleEndianBytes)
{
    // The value 1e-310 is subnormal; it would be lost if the writer rounded or flushed small
    // numbers instead of copying bits.
    const mVPlane p = PlaneFrom(0.25, -0.5, 1e-310, -123.456);
    std::ostringstream out;
    p.Write(out);
    const std::string expected = Bytes({0.25, -0.5, 1e-310, -123.456});
    ASSERT_EQ(out.str().size(), 32u);
    EXPECT_EQ(out.str(), expected);

    std::istringstream in(expected);
    mVPlane q;
    EXPECT_TRUE(q.Read(in));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(q.Get(i), p.Get(i));

    // Twenty bytes hold two whole doubles and half of the third.
    std::istringstream shortIn(expected.substr(0, 20));
    mVPlane r = PlaneFrom(9, 9, 9, 9);
    // Read returns true even though the stream ran out, so a caller must check the stream state to
    // detect truncation. Coefficients already read are replaced, while the last one keeps its old
    // value, leaving a mixture of both planes.
    EXPECT_TRUE(r.Read(shortIn));
    EXPECT_TRUE(shortIn.fail());
    EXPECT_EQ(r.Get(1), -0.5);
    EXPECT_EQ(r.Get(3), 9.0);
}

// ================================================================ mVBox

TEST(mVBox, Basics)
{
    mVBox b;
    ExpectPnt(b.GetMinPnt(), 0, 0, 0, 0);
    ExpectPnt(b.GetMaxPnt(), 0, 0, 0, 0);
    // A box whose corners coincide has no diagonal and is not valid.
    EXPECT_FALSE(b.IsValid());
    b.Set(mVPoint(1, 2, 3), mVPoint(3, 5, 9));
    ExpectPnt(b.Center(), 2, 3.5, 6);
    // The extents are 2, 3 and 6, so the diagonal is sqrt(4 + 9 + 36) = 7.
    EXPECT_NEAR(b.Diagonal(), 7.0, kTol);
    EXPECT_TRUE(b.IsValid());
    mVBox c;
    c = b;
    b.Clear();
    ExpectPnt(b.GetMaxPnt(), 0, 0, 0, 0);
    ExpectPnt(c.GetMaxPnt(), 3, 5, 9, 0);
    // Set does not order the corners.
    b.Set(mVPoint(1, 1, 1), mVPoint(0, 0, 0));
    ExpectPnt(b.GetMinPnt(), 1, 1, 1, 0);
}

TEST(mVBox, DistanceToPointIsSquared)
{
    const mVBox unit(mVPoint(0, 0, 0), mVPoint(1, 1, 1));
    // The point is 1 outside in x, within the range in y and 2 outside in z: 1 + 4 = 5. Callers
    // comparing with a length must square it first.
    EXPECT_NEAR(unit.DistanceToPoint(mVPoint(2, 0.5, 3)), 5.0, kTol);
    EXPECT_NEAR(unit.DistanceToPoint(mVPoint(-1, -2, -2)), 9.0, kTol);
    EXPECT_EQ(unit.DistanceToPoint(mVPoint(0.5, 0.2, 1)), 0.0);
}

TEST(mVBox, CalculateFromPoints)
{
    mVBox b;
    b.CalculateFromPoints({});
    // With no points the starting limits remain, minimum above maximum, so an empty input does not
    // give the zero box of the default constructor.
    ExpectPnt(b.GetMinPnt(), 1e10, 1e10, 1e10, 0);
    ExpectPnt(b.GetMaxPnt(), -1e10, -1e10, -1e10, 0);
    EXPECT_TRUE(b.IsValid()); // the inverted box has a long diagonal

    b.CalculateFromPoints({{1, -2, 3}, {-4, 5, 0}, {2, 2, 2}});
    // Each axis is handled on its own, so the corner (-4, -2, 0) need not be one of the points.
    ExpectPnt(b.GetMinPnt(), -4, -2, 0, 0);
    ExpectPnt(b.GetMaxPnt(), 2, 5, 3, 0);
}

TEST(mVBox, DisjointBoxes)
{
    const mVBox unit(mVPoint(0, 0, 0), mVPoint(1, 1, 1));
    struct
    {
        mVPoint min, max;
        bool disjoint;
    } cases[] = {{{1, 1, 1}, {2, 2, 2}, false}, // touching corner
                 {{1, 0, 0}, {2, 1, 1}, false}, // touching face
                 {{0.5, 0.5, 0.5}, {3, 3, 3}, false}, {{0, 0, 1.01}, {1, 1, 2}, true},
                 {{-2, 0, 0}, {-0.5, 1, 1}, true},    {{0.2, 1.5, 0.2}, {0.8, 2, 0.8}, true}};
    // Bounds are closed, so touching boxes are not disjoint, and a gap along one axis is enough to
    // separate them. Swapping the boxes must give the same answer.
    for (const auto& c : cases)
    {
        const mVBox other(c.min, c.max);
        EXPECT_EQ(unit.IsDisjoint(other), c.disjoint);
        EXPECT_EQ(other.IsDisjoint(unit), c.disjoint);
    }
}

TEST(mVBox, DisjointLine)
{
    const mVBox unit(mVPoint(0, 0, 0), mVPoint(1, 1, 1));
    struct
    {
        mVPoint p;
        mVVector d;
        bool disjoint;
    } cases[] = {{{-5, 0.5, 0.5}, {1, 0, 0}, false}, // along x through the middle
                 {{-5, 1.5, 0.5}, {1, 0, 0}, true},  // parallel, outside the y slab
                 {{0.5, 0.5, 9}, {0, 0, -1}, false},
                 {{-1, -1, 0.5}, {1, 1, 0}, false}, // diagonal through the box
                 {{-1, 0, 0.5}, {1, 1, 0}, false},  // touching the edge x = 0, y = 1
                 {{-1.5, 0, 0.5}, {1, 1, 0}, true}, // just past that edge
                 {{3, 3, 3}, {1, -1, 0.2}, true}};
    // The line is unbounded and its start may lie anywhere. From (-1, 0) along (1, 1) it passes x
    // = 0 at y = 1, touching the edge; from (-1.5, 0) it is already at y = 1.5 there and misses.
    // For the last case x + y stays 6, while the box reaches only 2.
    for (const auto& c : cases)
        EXPECT_EQ(unit.IsDisjoint(mVLine(c.p, c.d)), c.disjoint) << c.p[0] << "," << c.p[1];
}

TEST(mVBox, PointWithinIncludesBounds)
{
    const mVBox unit(mVPoint(0, 0, 0), mVPoint(1, 1, 1));
    EXPECT_TRUE(unit.IsPointWithinBBox(mVPoint(0, 0, 0)));
    EXPECT_TRUE(unit.IsPointWithinBBox(mVPoint(1, 1, 1)));
    EXPECT_TRUE(unit.IsPointWithinBBox(mVPoint(0.5, 1, 0)));
    EXPECT_FALSE(unit.IsPointWithinBBox(mVPoint(0.5, 1.0000001, 0)));
    // No tolerance is applied: a point 1e-12 outside is refused.
    EXPECT_FALSE(unit.IsPointWithinBBox(mVPoint(-1e-12, 0.5, 0.5)));
}

TEST(mVBox, Unite)
{
    const mVBox unit(mVPoint(0, 0, 0), mVPoint(1, 1, 1));
    // A default box is empty, so the union is simply the other box.
    mVBox a;
    a.Unite(unit);
    ExpectPnt(a.GetMinPnt(), 0, 0, 0, 0);
    ExpectPnt(a.GetMaxPnt(), 1, 1, 1, 0);

    mVBox b = unit;
    b.Unite(mVBox());
    ExpectPnt(b.GetMaxPnt(), 1, 1, 1, 0);

    // A degenerate box away from the origin is also empty.
    mVBox c = unit;
    c.Unite(mVBox(mVPoint(5, 5, 5), mVPoint(5, 5, 5)));
    ExpectPnt(c.GetMaxPnt(), 1, 1, 1, 0);

    mVBox d = unit;
    d.Unite(mVBox(mVPoint(-1, 0.5, 0.2), mVPoint(0.5, 3, 0.4)));
    // Minimum and maximum are taken axis by axis, so the result also covers space that belongs to
    // neither box, such as (-1, 3, 1).
    ExpectPnt(d.GetMinPnt(), -1, 0, 0, 0);
    ExpectPnt(d.GetMaxPnt(), 1, 3, 1, 0);

    // An empty box takes the other's corners instead of growing from its own point.
    mVBox point(mVPoint(5, 5, 5), mVPoint(5, 5, 5));
    point.Unite(unit);
    // Growing from the point would have left the maximum at (5, 5, 5).
    ExpectPnt(point.GetMinPnt(), 0, 0, 0, 0);
    ExpectPnt(point.GetMaxPnt(), 1, 1, 1, 0);

    mVBox e;
    e.Unite(mVBox());
    ExpectPnt(e.GetMaxPnt(), 0, 0, 0, 0);
}

TEST(mVBox, Split)
{
    const mVBox box(mVPoint(0, 0, 0), mVPoint(2, 2, 2));
    mVBox low, high;
    // A position on a bound or outside it is refused on each axis, so a successful split cannot
    // produce a flat half.
    for (int axis = 0; axis < 3; ++axis)
        for (double v : {0.0, 2.0, -1.0, 3.0})
            EXPECT_FALSE(box.Split(v, axis, low, high)) << axis << " " << v;
    // An axis that does not exist is refused.
    EXPECT_FALSE(box.Split(1.0, 3, low, high));
    EXPECT_FALSE(box.Split(1.0, -1, low, high));

    // The halves share the cut: y = 1 becomes the maximum of low and the minimum of high, and the
    // other coordinates are kept.
    ASSERT_TRUE(box.Split(1.0, 1, low, high));
    ExpectPnt(low.GetMinPnt(), 0, 0, 0, 0);
    ExpectPnt(low.GetMaxPnt(), 2, 1, 2, 0);
    ExpectPnt(high.GetMinPnt(), 0, 1, 0, 0);
    ExpectPnt(high.GetMaxPnt(), 2, 2, 2, 0);
}

// On equal extents the later axis wins: (1, 1, 1) gives z, (3, 3, 1) gives y and (3, 1, 3) gives
// z. The length is optional and does not affect the choice.
TEST(mVBox, LongestDirection)
{
    struct
    {
        mVPoint max;
        int axis;
        double length;
    } cases[] = {{{1, 1, 1}, 2, 1}, {{3, 3, 1}, 1, 3}, {{3, 1, 1}, 0, 3}, {{1, 1, 3}, 2, 3},
                 {{3, 1, 3}, 2, 3}, {{1, 4, 2}, 1, 4}, {{1, 2, 2}, 2, 2}};
    for (const auto& c : cases)
    {
        const mVBox b(mVPoint(0, 0, 0), c.max);
        double length = 0;
        EXPECT_EQ(b.GetLongestDirection(&length), c.axis);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(b.GetLongestDirection(), c.axis);
    }
}

TEST(mVBox, EightCorners)
{
    const mVBox b(mVPoint(1, 2, 3), mVPoint(4, 5, 6));
    mVPoint c[8];
    b.Get8Corners(c);
    // The last two corners are not in the order of the first four: index 2 has the larger z and
    // index 3 the smaller, while 6 has the smaller and 7 the larger. mVOrientBox::Get8Corners has
    // these two the other way round, so index tables for edges or faces cannot be shared between
    // the classes.
    const double expected[8][3] = {{1, 2, 3}, {1, 2, 6}, {4, 2, 6}, {4, 2, 3},
                                   {1, 5, 3}, {1, 5, 6}, {4, 5, 3}, {4, 5, 6}};
    for (int i = 0; i < 8; ++i)
        ExpectPnt(c[i], expected[i][0], expected[i][1], expected[i][2], 0);
}

TEST(mVBox, BinaryFormIs48LittleEndianBytes)
{
    const mVBox b(mVPoint(-1.5, 2.25, -1e-300), mVPoint(7e100, 0.1, -0.0));
    std::ostringstream out;
    b.Write(out);
    const std::string expected = Bytes({-1.5, 2.25, -1e-300, 7e100, 0.1, -0.0});
    ASSERT_EQ(out.str().size(), 48u);
    EXPECT_EQ(out.str(), expected);

    std::istringstream in(expected);
    mVBox c;
    EXPECT_TRUE(c.Read(in));
    EXPECT_EQ(c.GetMinPnt(), b.GetMinPnt());
    EXPECT_EQ(c.GetMaxPnt(), b.GetMaxPnt());
    // Equality treats -0.0 and 0.0 as the same, so the sign bit is checked separately to show that
    // the bits survived.
    EXPECT_TRUE(std::signbit(c.GetMaxPnt()[2]));

    // Thirty bytes hold the three doubles of the minimum corner and 6 bytes of the next.
    std::istringstream shortIn(expected.substr(0, 30));
    mVBox d(mVPoint(9, 9, 9), mVPoint(8, 8, 8));
    EXPECT_TRUE(d.Read(shortIn));
    EXPECT_TRUE(shortIn.fail());
    EXPECT_EQ(d.GetMinPnt(), b.GetMinPnt());
    // The partly read value is not stored: the maximum corner keeps its old coordinates, while the
    // minimum is already replaced.
    EXPECT_EQ(d.GetMaxPnt(), mVPoint(8, 8, 8));
}

// ================================================================ mVOrientBox

TEST(mVOrientBox, Constructors)
{
    const mVOrientBox none;
    ExpectPnt(none.Centre(), 0, 0, 0, 0);
    // The default frame has zero axes; it is not the world frame, so a default box has no
    // orientation.
    ExpectVec(none.GetFrame().DirZ(), 0, 0, 0, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(none.HalfSizes()[k], 0.0);

    const mVOrientBox a = MakeOBB(TurnedZ(mVPoint(1, 2, 3), 0.3), 3, 2, 1);
    ExpectPnt(a.Centre(), 1, 2, 3, 0);
    EXPECT_EQ(a.HalfSizes()[0], 3.0);

    // Moved by a quarter turn about z and a translation; sizes kept.
    const mVMatrix m = Matrix4({0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const mVOrientBox b(a, m);
    // The matrix maps (x, y, z) to (10 - y, x, z), which takes (1, 2, 3) to (8, 1, 3).
    ExpectPnt(b.Centre(), 8, 1, 3);
    ExpectVec(b.GetFrame().DirX(), -std::sin(0.3), std::cos(0.3), 0);
    EXPECT_EQ(b.HalfSizes()[1], 2.0);

    mVOrientBox c = a;
    // Transform changes this box in place, whereas the constructor above builds a moved copy; both
    // must give the same result.
    c.Transform(m);
    ExpectPnt(c.Centre(), 8, 1, 3);
    ExpectVec(c.GetFrame().DirY(), -std::cos(0.3), -std::sin(0.3), 0);
    EXPECT_EQ(c.HalfSizes()[2], 1.0);
}

TEST(mVOrientBox, CreateRecoversABox)
{
    // The corners of a box with half sizes (3, 2, 1) turned about z and x: its principal
    // axes are the box axes, ordered by size.
    const double c = std::cos(0.4), s = std::sin(0.4), c2 = std::cos(1.1), s2 = std::sin(1.1);
    const mVVector x(c, s, 0), y(-s * c2, c * c2, s2);
    // The product of two vectors is their cross product, so z completes a right-handed set from
    // the perpendicular unit vectors x and y.
    const mVVector z = x * y;
    const mVPoint centre(5, -3, 2);
    const mVOrientBox truth = MakeOBB(MakeFrame(centre, x, y, z), 3, 2, 1);
    mVPoint corners[8];
    truth.Get8Corners(corners);
    std::vector<mVPoint> pts(corners, corners + 8);
    // The pair is symmetric about the centre and leaves the centroid alone. The variances along
    // the axes go from 9, 4 and 1 to 7.25, 3.2 and 0.8, so their order stays the same.
    pts.push_back(centre + x * 0.5); // interior points change neither axes nor extent much
    pts.push_back(centre - x * 0.5);

    const std::unique_ptr<mVOrientBox> box = mVOrientBox::Create(pts);
    ASSERT_TRUE(box);
    ExpectPnt(box->Centre(), 5, -3, 2, 1e-9);
    EXPECT_NEAR(box->HalfSizes()[0], 3.0, 1e-9);
    EXPECT_NEAR(box->HalfSizes()[1], 2.0, 1e-9);
    EXPECT_NEAR(box->HalfSizes()[2], 1.0, 1e-9);
    // An axis found from the spread of the points has no preferred sign, so only parallelism is
    // required.
    ExpectParallel(box->GetFrame().DirX(), x, 1e-9);
    ExpectParallel(box->GetFrame().DirY(), y, 1e-9);
    ExpectParallel(box->GetFrame().DirZ(), z, 1e-9);

    // An off-centre point cloud: the centre is the middle of the extents, not the centroid.
    const std::unique_ptr<mVOrientBox> line = mVOrientBox::Create(
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {10, 0, 0}, {5, 0.5, 0}, {5, -0.5, 0}});
    ASSERT_TRUE(line);
    // The x values run from 0 to 10, so the middle is 5, whereas their mean is 23 / 6, about 3.83.
    // Centring on the mean would need a larger box.
    ExpectPnt(line->Centre(), 5, 0, 0, 1e-9);
    EXPECT_NEAR(line->HalfSizes()[0], 5.0, 1e-9);
    EXPECT_NEAR(line->HalfSizes()[1], 0.5, 1e-9);

    // Two points are too few to build a box, and the result is null.
    EXPECT_FALSE(mVOrientBox::Create({{0, 0, 0}, {1, 1, 1}}));
}

TEST(mVOrientBox, EightCornersOrder)
{
    const mVOrientBox b = MakeOBB(mVFrame::World(), 1, 2, 3);
    // The translated copy gives each axis its own offset and size, so a mixed-up axis or sign
    // would change the corner values.
    mVOrientBox moved(b, Matrix4({1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1}));
    mVPoint c[8];
    moved.Get8Corners(c);
    const int signs[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                             {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
    for (int i = 0; i < 8; ++i)
        ExpectPnt(c[i], 10 + signs[i][0], 20 + 2 * signs[i][1], 30 + 3 * signs[i][2], 0);
}

// Half sizes along x, y and z with the axes expected for ranks 1, 2 and 3.
struct SplitCase
{
    double h[3];
    char k1, k2, k3; // 'X', 'Y' or 'Z'
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << "half sizes " << c.h[0] << ", " << c.h[1] << ", " << c.h[2];
}

class SplitDirectionTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitDirectionTest, OrderOfHalfSizes)
{
    const SplitCase& c = GetParam();
    // Distinct axes so that the returned vector names the axis.
    const mVFrame f = MakeFrame(mVPoint(), mVVector(1, 0, 0), mVVector(0, 2, 0), mVVector(0, 0, 3));
    const mVOrientBox box = MakeOBB(f, c.h[0], c.h[1], c.h[2]);
    // Names an axis by its length of 1, 2 or 3, which works only because the box returns frame
    // axes unscaled; anything else, such as a zero vector, becomes '0'.
    auto name = [](const mVVector& v) {
        return v[0] == 1 ? 'X' : v[1] == 2 ? 'Y' : v[2] == 3 ? 'Z' : '0';
    };
    EXPECT_EQ(name(box.GetSplitDirection(1)), c.k1);
    EXPECT_EQ(name(box.GetSplitDirection(2)), c.k2);
    EXPECT_EQ(name(box.GetSplitDirection(3)), c.k3);
    // Ranks run from 1 to 3; outside that range none of the box axes is returned.
    EXPECT_EQ(name(box.GetSplitDirection(0)), '0');
    EXPECT_EQ(name(box.GetSplitDirection(4)), '0');
}

// Rank 1 is the longest axis, with the later axis preferred on a tie. The three ranks need not
// give three different axes: (3, 1, 1) yields X, Z, Z and X is the only one found for rank 3 of
// (1, 2, 2), where Z appears twice. Code that tries the ranks in turn may therefore meet the same
// direction again.
INSTANTIATE_TEST_SUITE_P(
    mVOrientBox, SplitDirectionTest,
    ::testing::Values(SplitCase{{1, 1, 1}, 'Z', 'Z', 'X'}, SplitCase{{3, 2, 1}, 'X', 'Y', 'Z'},
                      SplitCase{{3, 1, 2}, 'X', 'Z', 'Y'}, SplitCase{{3, 1, 1}, 'X', 'Z', 'Z'},
                      SplitCase{{2, 1, 3}, 'Z', 'X', 'Y'}, SplitCase{{2, 1, 2}, 'Z', 'X', 'Y'},
                      SplitCase{{2, 3, 1}, 'Y', 'X', 'Z'}, SplitCase{{2, 2, 1}, 'Y', 'X', 'Z'},
                      SplitCase{{1, 3, 2}, 'Y', 'Z', 'X'}, SplitCase{{1, 2, 3}, 'Z', 'Y', 'X'},
                      SplitCase{{1, 2, 2}, 'Z', 'Z', 'X'}),
    [](const ::testing::TestParamInfo<SplitCase>& info)
    {
        using test_common::NumberName;
        const double* h = info.param.h;
        // GoogleTest needs unique names made of letters, digits and underscores, so the numbers
        // pass through NumberName instead of being printed directly.
        return "Halves" + NumberName(h[0]) + "x" + NumberName(h[1]) + "x" + NumberName(h[2]);
    });

TEST(mVOrientBox, DisjointByFaceAxes)
{
    const mVOrientBox a = MakeOBB(mVFrame::World(), 1, 1, 1);
    struct
    {
        mVFrame frame;
        bool disjoint;
    } cases[] = {{TurnedZ(mVPoint(3, 0, 0), 0), true},
                 {TurnedZ(mVPoint(1.5, 0, 0), mVPi / 4), false},
                 {TurnedZ(mVPoint(2, 0, 0), 0), false}, // touching faces
                 {TurnedZ(mVPoint(0, 0, 2.01), 0.3), true},
                 // The turned box's near corner lies at x = 2.45 - sqrt2 > 1.
                 {TurnedZ(mVPoint(2.45, 0, 0), mVPi / 4), true},
                 {TurnedZ(mVPoint(0.5, 0.5, 0.5), 1.0), false}};
    // Turning about z by 45 degrees makes the cube reach sqrt2, about 1.414, along x: centred at
    // 1.5 it begins near 0.09 and overlaps, at 2.45 it begins near 1.04 and is clear. The turn
    // does not change the z extent, so a centre at z = 2.01 leaves a gap of 0.01 at any angle.
    for (const auto& c : cases)
    {
        const mVOrientBox b = MakeOBB(c.frame, 1, 1, 1);
        EXPECT_EQ(a.IsDisjoint(b), c.disjoint) << c.frame.GetOrigin()[0];
        EXPECT_EQ(b.IsDisjoint(a), c.disjoint) << c.frame.GetOrigin()[0];
    }
}

// A unit-half-size cube at the origin and another one turned so that only the cross axis
// A0 x B1 separates them. fixtures/frame_and_box_values.py checks the configuration (scipy
// Rotation.from_euler('ZYX', [-2.33, 2.43, -1.97]) gives B's axes as the columns of its
// matrix); a dense random-direction search over 200000 directions found no separation larger
// than the 0.268 along that axis, and scipy.optimize.linprog found the common point of the
// moved-closer case.
TEST(mVOrientBox, DisjointByEdgeCrossAxisOnly)
{
    const mVVector bx(0.521298599707907, 0.5493501130686212, -0.6530407515722649);
    const mVVector by(0.13222570924145774, 0.7040073046456711, 0.6977750904275181);
    const mVVector bz(0.8430682841609978, -0.4500979540911407, 0.29435981377355275);
    const mVOrientBox a = MakeOBB(mVFrame::World(), 1, 1, 1);
    const mVOrientBox b = MakeOBB(MakeFrame(mVPoint(0.392, -2.128, 2.198), bx, by, bz), 1, 1, 1);

    // Independent check: every face axis overlaps, the cross axis separates.
    mVPoint ca[8], cb[8];
    a.Get8Corners(ca);
    b.Get8Corners(cb);
    const mVVector faces[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, bx, by, bz};
    // A gap below -0.3 means an overlap deeper than 0.3, so a test that tried only the six face
    // axes would wrongly report an intersection, and by a wide margin.
    for (const mVVector& axis : faces)
        EXPECT_LT(ProjectedGap(ca, cb, axis), -0.3);
    mVVector cross = mVVector(1, 0, 0) * by;
    // Without unit length the projected gap would be scaled and could not be compared with the
    // expected distance.
    cross.Normalize();
    EXPECT_NEAR(ProjectedGap(ca, cb, cross), 0.2684815353807213, 1e-9);

    EXPECT_TRUE(a.IsDisjoint(b));
    EXPECT_TRUE(b.IsDisjoint(a));

    // Moved 15% closer they share the point p.
    const mVOrientBox closer =
        MakeOBB(MakeFrame(mVPoint(0.3332, -1.8088, 1.8683), bx, by, bz), 1, 1, 1);
    const mVPoint p(-0.0145123568110575, -0.95, 0.95);
    const mVPoint local = closer.GetFrame().GlobalToLocal(p);
    // The point lies in the first cube because its coordinates are within 1, and in the second if
    // its local coordinates are too. An assertion is used because the checks below mean nothing
    // unless the point is shared.
    for (int k = 0; k < 3; ++k)
        ASSERT_LE(std::fabs(local[k]), 1.0);
    EXPECT_FALSE(a.IsDisjoint(closer));
    EXPECT_FALSE(closer.IsDisjoint(a));
}

TEST(mVOrientBox, DisjointLine)
{
    // A unit-half-size cube turned 45 degrees about z: its corners reach sqrt2 along y.
    const mVOrientBox box = MakeOBB(TurnedZ(mVPoint(0, 0, 0), mVPi / 4), 1, 1, 1);
    // Each case is an unbounded line given by a point and a direction that need not be unit
    // length. At y = 1.3 the line still cuts the corner reaching 1.414, and at 1.5 it passes by.
    // The offsets 0.9 and 1.1 are measured along the box's own Y, (-kS, kS, 0), on either side of
    // the half size 1.
    struct
    {
        mVPoint p;
        mVVector d;
        bool disjoint;
    } cases[] = {{{-5, 1.3, 0}, {1, 0, 0}, false},
                 {{-5, 1.5, 0}, {1, 0, 0}, true},
                 {{-5, 0, 0.99}, {1, 0, 0}, false},
                 {{-5, 0, 1.01}, {1, 0, 0}, true},
                 // Parallel to the box's own X, offset along its Y.
                 {{0.9 * -kS, 0.9 * kS, 0}, {1, 1, 0}, false},
                 {{1.1 * -kS, 1.1 * kS, 0}, {1, 1, 0}, true},
                 {{0, 0, 5}, {0, 0, -2}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(box.IsDisjoint(mVLine(c.p, c.d)), c.disjoint) << c.p[0] << "," << c.p[1];
}
