/*
 * Builds jaw-motion records in memory as bytes, reads them back through mVTrackJaw or mVModel, and
 * checks the geometry that comes out. The small builders feed each other: Node and Moved make
 * five-point samples, Rest repeats the resting one, and Encode turns named lists of samples into
 * the bytes that Read takes. Other tests call the static helpers for circle fitting, path thinning
 * and partitioning directly, with inputs small enough to work out by hand. The last groups damage
 * a valid byte string at fixed offsets and check that a refused read leaves the model holding no
 * record. Those offsets hold only while Encode keeps its layout, so a change there has to be
 * carried into the patches too.
 */
#include "core/model/mVTrackJaw.h"

#include "CondyleAxisFixture.h"
#include "ModelTestUtil.h"
#include "common/CerrCapture.h"
#include "common/ParamNames.h"
#include "common/Transforms.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "math/mVCircleArc.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>

namespace
{
using model_test::Le;

// The record's reference points: a lower jaw at rest on them needs no registration.
const mVPoint kReference[5] = {{-14.612, -117.915, -27.785},
                               {3.385, -118.384, -27.412},
                               {-4.956, -111.43, -27.33},
                               {-15.268, -103.87, -27.269},
                               {6.723, -104.554, -26.817}};

// Reads the array as five x, y, z triples: point 1 takes values 3, 4 and 5, point 4 takes 12, 13
// and 14. The parameter decays to a pointer, so the compiler does not check that 15 values are
// there.
stJawNode Node(const double values[15])
{
    stJawNode node;
    for (int i = 0; i < 5; ++i)
        node.points[i] = mVPoint(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
    return node;
}

// Shifts the five reference points together, so the sample is a pure translation of the resting
// jaw, and a zero vector gives rest itself.
stJawNode Moved(const mVVector& by)
{
    stJawNode node;
    for (int i = 0; i < 5; ++i)
        node.points[i] = kReference[i] + by;
    return node;
}

mVMatrix Identity()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

// The shift sits in the last column, which is what matrix * point needs; in the last row it would
// not move a point.
mVMatrix Translation(double x, double y, double z)
{
    mVMatrix m = Identity();
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

using Motion = std::pair<std::string, std::vector<stJawNode>>;

// A jaw-motion file as the format lays it out (lead word 7, flag set).
std::string Encode(const std::vector<Motion>& motions, const mVMatrix& move = Identity(),
                   const std::vector<std::string>& texts = {"", "", "", "", "", ""})
{
    // Neither the number of texts nor the size of a sample is written, so the reader has to know
    // both: six texts, and five points of three doubles, 120 bytes a sample. A caller that passes
    // its own texts must therefore pass exactly six to get a well-formed file.
    std::ostringstream out;
    out << Le<int32_t>(7) << Le<int32_t>(static_cast<int32_t>(motions.size()));
    for (const Motion& motion : motions)
    {
        out << Le<int32_t>(static_cast<int32_t>(motion.first.size())) << motion.first;
        out << Le<int32_t>(static_cast<int32_t>(motion.second.size()));
        for (const stJawNode& node : motion.second)
            for (const mVPoint& p : node.points)
                p.Write(out);
    }
    // The flag is a single byte, so everything after it is no longer aligned to four bytes
    // relative to the motions.
    out << '\x01';
    for (const std::string& text : texts)
        out << Le<int32_t>(static_cast<int32_t>(text.size())) << text;
    move.Write(out);
    return out.str();
}

// The count must not be negative, since the cast to size_t would turn -1 into an enormous length.
std::vector<stJawNode> Rest(int copies)
{
    return std::vector<stJawNode>(static_cast<size_t>(copies), Moved(mVVector(0, 0, 0)));
}

// The tolerance bounds the straight-line distance between the points, not each coordinate on its
// own. The coordinates are printed because the distance alone would not show which way a point is
// off.
void ExpectNear(const mVPoint& a, const mVPoint& b, double tolerance)
{
    EXPECT_NEAR(a.DistanceToPoint(b), 0.0, tolerance)
        << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") vs (" << b[0] << ", " << b[1] << ", "
        << b[2] << ")";
}

// --- condyle axis from chewing arcs ---

struct ArcCase
{
    // The case holds bare pointers without lengths. The test reads kChewSamples rows of 15 values
    // from chew and two rows of 3 from condyles, so an array with fewer rows would be read past
    // its end.
    const char* name;
    const double (*chew)[15];
    const double (*condyles)[3];
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ArcCase. Failure messages then show the case's name instead of a dump of its bytes.
void PrintTo(const ArcCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChewArcs : public ::testing::TestWithParam<ArcCase>
{
};

// The lower jaw turns about an axis parallel to the registered frame's X axis, or tilted from
// it; the arcs are recorded in coordinates of their own. numpy gives the condyle points.
TEST_P(ChewArcs, GiveTheCondylePointsOfTheirAxis)
{
    std::vector<stJawNode> chew;
    for (int i = 0; i < condyle_fixture::kChewSamples; ++i)
        chew.push_back(Node(GetParam().chew[i]));
    // "Lower" gives the resting position that the registration is worked out from, and "Chew"
    // gives the arcs that the axis is fitted to. The three resting samples are identical, so
    // averaging or picking one of them leads to the same registration.
    const std::vector<Motion> motions = {
        {"Lower", std::vector<stJawNode>(3, Node(condyle_fixture::kLowerRest))}, {"Chew", chew}};
    std::istringstream in(Encode(motions));
    mVTrackJaw record;
    ASSERT_TRUE(record.Read(in, 0));
    const std::vector<mVPoint> condyles = record.GetCondylePts();
    ASSERT_EQ(condyles.size(), 2u);
    // The order matters as well: condyle 0 is compared with row 0 and condyle 1 with row 1, so
    // swapped sides fail.
    for (int i = 0; i < 2; ++i)
        ExpectNear(condyles[i],
                   mVPoint(GetParam().condyles[i][0], GetParam().condyles[i][1],
                           GetParam().condyles[i][2]),
                   1e-6);
    // The registration undid the recording's coordinates: the lower jaw rests on the
    // reference points.
    mVPoint mid = kReference[0];
    // The incisal point is expected halfway between reference points 0 and 1, for x (-14.612 +
    // 3.385) / 2 = -5.6135.
    mid += kReference[1];
    ExpectNear(record.GetIncisalPoint(), mid * 0.5, 1e-9);
}

// The names end up in the test names through ByName, and GoogleTest requires those to be unique
// within a suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    mVTrackJaw, ChewArcs,
    ::testing::Values(ArcCase{"NearAxisTaken", condyle_fixture::kNearAxisTakenChew,
                              condyle_fixture::kNearAxisTakenCondyles},
                      ArcCase{"FarAxisLeft", condyle_fixture::kFarAxisLeftChew,
                              condyle_fixture::kFarAxisLeftCondyles},
                      ArcCase{"InsideQuarterRadiusTaken",
                              condyle_fixture::kInsideQuarterRadiusTakenChew,
                              condyle_fixture::kInsideQuarterRadiusTakenCondyles},
                      ArcCase{"OutsideQuarterRadiusLeft",
                              condyle_fixture::kOutsideQuarterRadiusLeftChew,
                              condyle_fixture::kOutsideQuarterRadiusLeftCondyles},
                      ArcCase{"TiltedAxisTaken", condyle_fixture::kTiltedAxisTakenChew,
                              condyle_fixture::kTiltedAxisTakenCondyles},
                      ArcCase{"SteepAxisLeft", condyle_fixture::kSteepAxisLeftChew,
                              condyle_fixture::kSteepAxisLeftCondyles}),
    test_common::ByName());

// --- Kasa circle fit ---

struct CircleCase
{
    // The directions x and y need not have unit length, as the test normalizes them, but they must
    // be perpendicular or the sampled points would not lie on a circle. The count must be at least
    // 3 for the fit, and a count of 1 would divide by zero in the sampling.
    const char* name;
    mVPoint centre;
    double radius;
    mVVector x, y;
    double fromDegrees, toDegrees;
    int count;
};

void PrintTo(const CircleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExactCircles : public ::testing::TestWithParam<CircleCase>
{
};

TEST_P(ExactCircles, AreFittedExactly)
{
    // Points are sampled from a known circle, so the fit can be compared with the truth itself.
    // The samples include both end angles: ShortArcOffset steps by 30 / 8 = 3.75 degrees from 10
    // to 40. For UnitInXy the first and last sample coincide at 0 and 360 degrees, which leaves 11
    // distinct points out of 12.
    const CircleCase& c = GetParam();
    mVVector x = c.x, y = c.y;
    x.Normalize();
    y.Normalize();
    const mVCircleArc truth(c.centre, c.radius, x, y, 360.0);
    std::vector<mVPoint> points;
    for (int i = 0; i < c.count; ++i)
        points.push_back(
            truth.Evaluate(c.fromDegrees + (c.toDegrees - c.fromDegrees) * i / (c.count - 1)));
    // A fitting plane through the first point, in the circle's plane but turned within it.
    const mVFrame plane(points[0], x + y * 0.3, y - x * 0.3);
    // One unrelated point is put into the output list beforehand, to show that the fit appends to
    // the list and does not clear it. That is why the projections are looked up at i + 1 below.
    mVCircleArc fitted;
    std::vector<mVPoint> projected = {mVPoint(9, 9, 9)};
    ASSERT_TRUE(mVTrackJaw::Circle_ALG2(points, fitted, projected, plane));
    // The tolerances grow with the radius, so that circles of size 1 and 120 are held to the same
    // relative accuracy.
    ExpectNear(fitted.Center(), c.centre, 1e-8 * c.radius);
    EXPECT_NEAR(fitted.Radius(), c.radius, 1e-8 * c.radius);
    // The fit returns a full circle even when the samples cover only a short arc of it.
    EXPECT_DOUBLE_EQ(fitted.Angle(), 360.0);
    // The projections are appended, and lie where the points were (they are in the plane).
    ASSERT_EQ(projected.size(), points.size() + 1);
    for (size_t i = 0; i < points.size(); ++i)
        ExpectNear(projected[i + 1], points[i], 1e-9 * c.radius);
}

// LargeJawArc is the most sensitive case: 14 degrees of a circle of radius 120 rise only about 120
// * (1 - cos 7°) = 0.9 above their chord, so small errors in the points move the centre a long
// way.
INSTANTIATE_TEST_SUITE_P(
    mVTrackJaw, ExactCircles,
    ::testing::Values(
        CircleCase{"UnitInXy", {0, 0, 0}, 1.0, {1, 0, 0}, {0, 1, 0}, 0, 360, 12},
        CircleCase{"ShortArcOffset", {12, -7, 3}, 50.0, {0, 1, 0}, {0, 0, 1}, 10, 40, 9},
        CircleCase{"TiltedThreePoints", {-3, 4, 100}, 7.5, {1, 1, 0}, {-1, 1, 1.0}, 0, 200, 3},
        CircleCase{"LargeJawArc", {-5, 3, -20}, 120.0, {0, 0.6, 0.8}, {0, -0.8, 0.6}, 0, 14, 8}),
    test_common::ByName());

TEST(mVTrackJaw, CircleFitNeedsThreePointsNotOnALine)
{
    const mVFrame plane = mVFrame::World();
    const mVCircleArc before(mVPoint(1, 2, 3), 4.0, mVVector(1, 0, 0), mVVector(0, 1, 0), 90.0);
    // The fit works on a copy, so that a refused call can be shown to leave the centre and radius
    // it was given untouched.
    mVCircleArc circle = before;
    std::vector<mVPoint> projected;
    EXPECT_FALSE(
        mVTrackJaw::Circle_ALG2({mVPoint(0, 0, 5), mVPoint(1, 0, 5)}, circle, projected, plane));
    EXPECT_EQ(circle.Center(), before.Center());
    EXPECT_EQ(circle.Radius(), 4.0);
    // The projections are written even when the fit is refused. Both points lie 5 above the world
    // XY plane, so (1, 0, 5) lands on (1, 0, 0).
    EXPECT_EQ(projected.size(), 2u);
    EXPECT_EQ(projected[1], mVPoint(1, 0, 0));

    // The return value reflects the number of points, not their arrangement: three points on a
    // line still give true. The caller recognises them by a centre whose x or y is not finite.
    ASSERT_TRUE(mVTrackJaw::Circle_ALG2({mVPoint(0, 0, 0), mVPoint(1, 1, 0), mVPoint(2, 2, 0)},
                                        circle, projected, plane));
    EXPECT_FALSE(std::isfinite(circle.Center()[0]) && std::isfinite(circle.Center()[1]));
}

// --- path thinning and partitions ---

TEST(mVTrackJaw, RemovePointKeepsPointsFartherThanTheDistanceFromEveryKeptOne)
{
    // With distance 1.0, (1, 0, 0) lies exactly 1.0 from the kept origin and is dropped, because a
    // point has to be strictly farther away to stay. (2.5, 0, 0) and (0, 1.5, 0) are far enough
    // from every kept point, and (0, 0.4, 0) is again too close to the origin.
    const std::vector<mVPoint> path = {{0, 0, 0},   {0.5, 0, 0}, {1, 0, 0},   {1, 0, 0},
                                       {2.5, 0, 0}, {0, 0, 0},   {0, 1.5, 0}, {0, 0.4, 0}};
    EXPECT_EQ(mVTrackJaw::RemovePoint(path, 1.0),
              (std::vector<mVPoint>{{0, 0, 0}, {2.5, 0, 0}, {0, 1.5, 0}}));
    // Distance 0 drops exact repeats only.
    EXPECT_EQ(mVTrackJaw::RemovePoint(path, 0.0),
              (std::vector<mVPoint>{
                  {0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {2.5, 0, 0}, {0, 1.5, 0}, {0, 0.4, 0}}));
    EXPECT_TRUE(mVTrackJaw::RemovePoint({}, 1.0).empty());
}

// The grid that finds near points must agree with comparing against every kept point.
TEST(mVTrackJaw, RemovePointAgreesWithAFullComparison)
{
    // The fixed seed makes runs repeatable with one toolchain. The cloud may still differ between
    // standard libraries and compilers, which does no harm because the expected result is computed
    // from the same cloud.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    std::vector<mVPoint> cloud(400);
    for (mVPoint& p : cloud)
        p = mVPoint(coordinate(random), coordinate(random), coordinate(random) * 0.1);
    // The cloud is a slab of about 20 x 20 x 2, so the distances range from well below its
    // thickness to above it.
    for (const double distance : {0.3, 1.0, 2.7})
    {
        // This is the rule in its plainest form: walk the points in order and keep one only if no
        // point kept so far is within the distance. The result depends on the input order, and the
        // comparison below covers the order of the kept points too.
        std::vector<mVPoint> expected;
        for (const mVPoint& p : cloud)
        {
            bool near = false;
            for (const mVPoint& k : expected)
                near = near || k.DistanceToPoint(p) <= distance;
            if (!near)
                expected.push_back(p);
        }
        EXPECT_EQ(mVTrackJaw::RemovePoint(cloud, distance), expected) << distance;
    }
}

// Out to distance 10 and back, three times, 4 samples per pass beyond 6 and below 4.
std::vector<mVPoint> ThreeStrokes()
{
    // A pass has 13 samples, so pass k fills indices 13k to 13k + 12 and reaches its farthest
    // sample, 10, at 13k + 6. Three passes make 39 samples, the last at index 38.
    const double there[] = {0, 2, 4.5, 7, 8, 9, 10, 8.5, 5, 3, 2, 1, 0.5};
    std::vector<mVPoint> path;
    for (int pass = 0; pass < 3; ++pass)
        for (const double d : there)
            path.emplace_back(d, 0, 0);
    return path;
}

TEST(mVTrackJaw, PartitionCutsOutwardAndReturnStrokes)
{
    std::vector<std::vector<int>> a, b;
    mVTrackJaw::Parttition(ThreeStrokes(), a, b);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // Alternating A, B, A, ... over every index in order, the last stroke ending at the end.
    std::vector<int> all;
    for (size_t i = 0; i < 3; ++i)
    {
        all.insert(all.end(), a[i].begin(), a[i].end());
        all.insert(all.end(), b[i].begin(), b[i].end());
    }
    // Together with the check that the last index is 38, this shows that the strokes cover the
    // path with no index missing, repeated or out of order.
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], static_cast<int>(i));
    EXPECT_EQ(b.back().back(), 38);
    // The outward strokes end before the farthest sample of their pass; the return strokes
    // start there.
    EXPECT_EQ(a[0], (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(b[0].front(), 6);

    // A single point has no stroke in either direction, so both lists stay empty.
    std::vector<std::vector<int>> none, noneB;
    mVTrackJaw::Parttition(std::vector<mVPoint>{mVPoint(1, 2, 3)}, none, noneB);
    EXPECT_TRUE(none.empty() && noneB.empty());
}

TEST(mVTrackJaw, PartitionPicksAStrokeOfTheSamples)
{
    // The second point of a sample is the first one raised by 1. Both trace the same shape, so the
    // expected strokes do not depend on which of them the partition measures.
    std::vector<std::vector<mVPoint>> samples;
    for (const mVPoint& p : ThreeStrokes())
        samples.push_back({p, p + mVVector(0, 0, 1)});
    const auto longest = mVTrackJaw::Parttition(samples, true);
    ASSERT_FALSE(longest.empty());
    EXPECT_EQ(longest.front().front(), samples.front().front());
    // The six samples match the first outward stroke, indices 0 to 5 in the test above.
    EXPECT_EQ(longest.size(), 6u);
    // A straight path: no stroke bulges, so the first outward stroke is taken.
    const auto bulging = mVTrackJaw::Parttition(samples, false);
    EXPECT_EQ(bulging.size(), 6u);
    EXPECT_TRUE(mVTrackJaw::Parttition(std::vector<std::vector<mVPoint>>{}, false).empty());
}

TEST(mVTrackJaw, PartitionTakesTheMostBulgingStrokeAndTurnsAReturnStroke)
{
    // The second return stroke bows 2 off its chord, the third outward stroke 1: the return
    // stroke wins and comes back in outward order.
    std::vector<mVPoint> path = ThreeStrokes();
    // The strokes are cut once on the straight path, to learn which indices to bend.
    std::vector<std::vector<int>> a, b;
    mVTrackJaw::Parttition(path, a, b);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    const auto bow = [&path](const std::vector<int>& stroke, double height)
    {
        // The end samples of the stroke stay on the x axis, so the chord stays there too and the
        // bulge equals the given height. Writing the bound as i + 1 < size also avoids the
        // unsigned wrap of size - 1 on an empty stroke.
        for (size_t i = 1; i + 1 < stroke.size(); ++i)
            path[static_cast<size_t>(stroke[i])][1] = height;
    };
    bow(b[1], 2.0);
    bow(a[2], 1.0);
    std::vector<std::vector<int>> bowedA, bowedB;
    mVTrackJaw::Parttition(path, bowedA, bowedB);
    // Bending must not move the cuts, or the expected stroke below would be built from the wrong
    // indices. It does not move the farthest sample either: 8.5 bowed by 2 is only about 8.73 from
    // the origin, still short of 10.
    ASSERT_EQ(bowedB, b);
    std::vector<std::vector<mVPoint>> samples;
    for (const mVPoint& p : path)
        samples.push_back({p, p + mVVector(0, 0, 1)});
    std::vector<std::vector<mVPoint>> expected;
    // A return stroke runs from far to near, so reading its indices backwards gives the outward
    // order in which the result is expected.
    for (auto it = b[1].rbegin(); it != b[1].rend(); ++it)
        expected.push_back(samples[static_cast<size_t>(*it)]);
    EXPECT_EQ(mVTrackJaw::Parttition(samples, false), expected);
}

TEST(mVTrackJaw, PartitionIntoDistanceBands)
{
    // The distances run from 0 to 10, so four bands are 10 / 4 = 2.5 wide. The band {3, 4} has its
    // centroid at 3.5, as far from 3 as from 4, and index 3 wins as the first; {5, 6, 7} is
    // represented by 6 and {8, 9, 10} by 9.
    std::vector<mVPoint> points;
    for (int d = 0; d <= 10; ++d)
        points.emplace_back(d, 0, 0);
    // Bands of width 2.5: {1, 2}, {3, 4}, {5, 6, 7}, {8, 9, 10} with 10 in the last band; the
    // first of two points equally near a centroid represents its band.
    EXPECT_EQ(mVTrackJaw::Parttition(points, 4), (std::vector<int>{1, 3, 6, 9}));
    // Asking for no bands, or giving no points, yields an empty list. The result can also be
    // shorter than the number of bands asked for, as the coinciding points below show: three
    // bands, one index.
    EXPECT_TRUE(mVTrackJaw::Parttition(points, 0).empty());
    EXPECT_TRUE(mVTrackJaw::Parttition(std::vector<mVPoint>{}, 4).empty());
    // All points at the first one share band 0; none is strictly nearer than distance 0.
    EXPECT_EQ(mVTrackJaw::Parttition(std::vector<mVPoint>(3, mVPoint(1, 1, 1)), 3),
              (std::vector<int>{0}));
}

// --- the record ---

TEST(mVTrackJaw, Defaults)
{
    const mVTrackJaw record;
    EXPECT_TRUE(record.GetRecords().empty());
    EXPECT_FALSE(record.GetFlag());
    EXPECT_TRUE(record.GetMoveMatrix().IsIdentity());
    EXPECT_EQ(record.GetMoveMatrix().GetRow(), 4);
    // Two condyle points exist before anything has been read, both at the origin, so a caller can
    // index them on a fresh record.
    EXPECT_EQ(record.GetCondylePts(), (std::vector<mVPoint>{mVPoint(), mVPoint()}));
}

TEST(mVTrackJaw, FileWithoutMotionsGivesEightEmptyMovementsAndNoCondyles)
{
    std::istringstream in(Encode({}, Translation(1, 2, 3), {"a", "b", "", "d", "e", "f"}));
    mVTrackJaw record;
    ASSERT_TRUE(record.Read(in, 0));
    // The movements exist by name even though the file holds none, and they are empty. Both jaw
    // frames fall back to the world axes, while the flag, texts and matrix are still taken from
    // the file.
    EXPECT_EQ(record.GetRecords().size(), 8u);
    for (const char* name : {"Left", "Right", "Front", "Retraction", "Open"})
        EXPECT_TRUE(record.GetTrack(name).empty()) << name;
    EXPECT_EQ(record.GetCondylePts(), (std::vector<mVPoint>{mVPoint(), mVPoint()}));
    EXPECT_EQ(record.GetLowerJawFrame().GetOrigin(), mVPoint());
    EXPECT_EQ(record.GetLowerJawFrame().DirX(), mVVector(1, 0, 0));
    EXPECT_EQ(record.GetUpperJawFrame().DirZ(), mVVector(0, 0, 1));
    EXPECT_TRUE(record.GetFlag());
    EXPECT_EQ(record.GetTexts()[3], "d");
    EXPECT_DOUBLE_EQ(record.GetMoveMatrix()[1][3], 2.0);
}

// The movements come back in the reference points' coordinates: as recorded when the lower
// samples rest on the reference points, undone by the registration when the whole recording
// was turned and shifted.
TEST(mVTrackJaw, TracksOfTheOfferedMovements)
{
    // The first pass is recorded in the reference coordinates, where the registration must change
    // nothing; the second is rotated and shifted, and the registration has to undo that.
    for (const mVMatrix& recording : {Identity(), test_common::SkewRigidMotion({12, -40, 7})})
    {
        // The node is taken by value, so the transform alters a copy and the unmoved samples in
        // open stay available as the expected result.
        const auto recorded = [&recording](stJawNode node)
        {
            for (mVPoint& p : node.points)
                p = recording * p;
            return node;
        };
        const std::vector<stJawNode> open = {Moved({0, 0, 0}), Moved({0, 0, -3}),
                                             Moved({0, 1, -6})};
        std::vector<stJawNode> openRecorded;
        for (const stJawNode& node : open)
            openRecorded.push_back(recorded(node));
        // The first "Open" has one sample and the second has three, so the track's length alone
        // tells which of them survived.
        const std::vector<Motion> motions = {
            {"Lower", {recorded(Moved({0, 0, 0})), recorded(Moved({0, 0, 0}))}},
            {"Open", {recorded(Moved({5, 5, 5}))}},
            {"left", {recorded(Moved({1, 0, 0}))}},
            {"Upper", {recorded(Moved({0, 0, 9}))}},
            {"Open", openRecorded}};
        std::istringstream in(Encode(motions));
        mVTrackJaw record;
        ASSERT_TRUE(record.Read(in, 0));
        // The later "Open" replaced the earlier one.
        const auto track = record.GetTrack("Open");
        ASSERT_EQ(track.size(), 3u);
        for (size_t s = 0; s < 3; ++s)
        {
            ASSERT_EQ(track[s].size(), 5u);
            for (int i = 0; i < 5; ++i)
                ExpectNear(track[s][i], open[s].points[i], 1e-9);
        }
        // Names are exact; "Upper" is recorded but not offered.
        EXPECT_TRUE(record.GetTrack("left").empty());
        EXPECT_TRUE(record.GetTrack("Left").empty());
        EXPECT_TRUE(record.GetTrack("Upper").empty());
        // A name that is not offered is still stored in the records; it just cannot be reached
        // through GetTrack.
        EXPECT_EQ(record.GetRecords().count("left"), 1u);
        ExpectNear(record.GetUpperJawFrame().GetOrigin(),
                   record.GetLowerJawFrame().GetOrigin() + mVVector(0, 0, 9), 1e-9);

        // The display transform places tracks and condyles; the registered points stay.
        const std::vector<mVPoint> condyles = record.GetCondylePts();
        // The condyles were copied before this call, so they serve as the untransformed reference.
        record.SetTransform(Translation(1, 2, 3));
        ExpectNear(record.GetTrack("Open")[2][4], open[2].points[4] + mVVector(1, 2, 3), 1e-9);
        ExpectNear(record.GetCondylePts()[1], condyles[1] + mVVector(1, 2, 3), 1e-9);
        // Setting the identity brings the original track back, so a new transform replaces the
        // previous one and does not add to it.
        record.SetTransform(Identity());
        ExpectNear(record.GetTrack("Open")[2][4], open[2].points[4], 1e-9);
        // Without "Chew" samples the condyle points stay at the origin.
        EXPECT_EQ(condyles, (std::vector<mVPoint>{mVPoint(), mVPoint()}));
    }
}

// --- refused files ---

std::string SmallFile()
{
    // Only the first and last texts are filled, so a reader that loses count among the empty ones
    // between them would not find "yz" at index 5. The matrix carries 6 in row 2 of its last
    // column, which the model test checks.
    return Encode(
        {{"Lower", Rest(2)}, {"Chew", {Moved({0, 0, -1}), Moved({0, 0.5, -2}), Moved({0, 1, -3})}}},
        Translation(4, 5, 6), {"x", "", "", "", "", "yz"});
}

TEST(mVTrackJaw, EveryCutIsRefused)
{
    // A fresh record is built for each read, so no attempt can lean on what an earlier one left
    // behind.
    model_test::SweepHostile(SmallFile(),
                             [](std::istream& in) { return mVTrackJaw().Read(in, 0); });
}

// Overwrites four bytes in place and keeps the length, so later fields stay where they were. The
// offset must leave four bytes before the end: beyond the end replace throws, and closer to it the
// string would grow.
void PatchInt(std::string& bytes, size_t at, int32_t value)
{
    bytes.replace(at, 4, Le(value));
}

struct HostileCase
{
    const char* name;
    // The patch edits its own copy of the valid bytes and may change their length as well as their
    // content.
    std::function<void(std::string&)> patch;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileJawFile : public ::testing::TestWithParam<HostileCase>
{
};

// One "Lower" motion of two samples, empty texts and a 4x4 matrix: the first name's length at
// 8, its sample count at 17; from the end the matrix (136 bytes) and before it the six texts.
std::string HostileBase()
{
    return Encode({{"Lower", Rest(2)}});
}

TEST_P(HostileJawFile, IsRefusedAndLeavesNoRecord)
{
    std::string bytes = HostileBase();
    GetParam().patch(bytes);
    mVModel model;
    // A good record is loaded first; otherwise the null check after the refusal would pass even if
    // the refusal left an old record in place.
    ASSERT_TRUE(model.ReadTrackJawString(HostileBase()));
    // Capturing starts after the good read, so the text holds only what the refused read printed.
    test_common::CerrCapture cerr;
    EXPECT_FALSE(model.ReadTrackJawString(bytes));
    EXPECT_EQ(model.GetTrackJaw(), nullptr);
    EXPECT_NE(cerr.Text().find("refused"), std::string::npos) << cerr.Text();

    // The same bytes go through a file as well, because opening a path and reading a string are
    // separate entry points of the model and both must drop the old record.
    const model_test::ScratchDir dir;
    model_test::WriteAll(dir.File("hostile.mvj"), bytes);
    ASSERT_TRUE(model.ReadTrackJawString(HostileBase()));
    EXPECT_FALSE(model.OpenTrackJaw(dir.File("hostile.mvj")));
    EXPECT_EQ(model.GetTrackJaw(), nullptr);
}

// Two 4-byte shape words and sixteen doubles: 8 + 128 = 136 bytes.
const size_t kMatrixFromEnd = 8 + 16 * 8;
// Each empty text takes only its 4-byte length, giving 136 + 24 = 160. This holds only while the
// base file's texts are empty.
const size_t kTextsFromEnd = kMatrixFromEnd + 6 * 4;

// The base file is 422 bytes long: the motions end at 261, where the flag sits, the texts start at
// 262 and the matrix at 286. The sample count 0x7fffffff matters because times 120 it wraps to
// -120 in 32 bits, which a plain "too many bytes" comparison would let through. CutBeforeTheFlag
// keeps 422 - 161 = 261 bytes, ending right after the last sample.
INSTANTIATE_TEST_SUITE_P(
    mVTrackJaw, HostileJawFile,
    ::testing::Values(
        HostileCase{"NegativeMotionCount", [](std::string& b) { PatchInt(b, 4, -1); }},
        HostileCase{"MotionCountBeyondTheBytes", [](std::string& b) { PatchInt(b, 4, 100); }},
        HostileCase{"HugeMotionCount", [](std::string& b) { PatchInt(b, 4, 0x7fffffff); }},
        HostileCase{"NegativeNameLength", [](std::string& b) { PatchInt(b, 8, -3); }},
        HostileCase{"NameLengthBeyondTheBytes", [](std::string& b) { PatchInt(b, 8, 1 << 20); }},
        HostileCase{"NegativeSampleCount", [](std::string& b) { PatchInt(b, 17, -1); }},
        HostileCase{"OneSampleMoreThanStored", [](std::string& b) { PatchInt(b, 17, 3); }},
        // 0x7fffffff x 120 bytes overflows 32 bits.
        HostileCase{"SampleCountOverflowingInt32Bytes",
                    [](std::string& b) { PatchInt(b, 17, 0x7fffffff); }},
        HostileCase{"NegativeTextLength",
                    [](std::string& b) { PatchInt(b, b.size() - kTextsFromEnd, -1); }},
        HostileCase{"TextLengthBeyondTheBytes",
                    [](std::string& b) { PatchInt(b, b.size() - kTextsFromEnd, 0x7fffffff); }},
        HostileCase{"MatrixOf3x3",
                    [](std::string& b)
                    {
                        // Both shape words change while all sixteen doubles stay. A 3x3 matrix
                        // needs only nine of them, so the refusal has to come from the shape and
                        // not from a lack of bytes.
                        PatchInt(b, b.size() - kMatrixFromEnd, 3);
                        PatchInt(b, b.size() - kMatrixFromEnd + 4, 3);
                    }},
        HostileCase{"MatrixOf4x3",
                    [](std::string& b) { PatchInt(b, b.size() - kMatrixFromEnd + 4, 3); }},
        HostileCase{"NegativeMatrixShape",
                    [](std::string& b) { PatchInt(b, b.size() - kMatrixFromEnd, -4); }},
        HostileCase{"MatrixWithNaN", [](std::string& b)
                    { b.replace(b.size() - 8, 8, Le(std::numeric_limits<double>::quiet_NaN())); }},
        HostileCase{"MatrixWithInfinity", [](std::string& b)
                    { b.replace(b.size() - 64, 8, Le(std::numeric_limits<double>::infinity())); }},
        HostileCase{"CutBeforeTheFlag",
                    [](std::string& b) { b.resize(b.size() - kTextsFromEnd - 1); }}),
    test_common::ByName());

// --- the model's jaw-motion record ---

TEST(mVTrackJaw, ModelOpensClearsAndReplacesItsRecord)
{
    const model_test::ScratchDir dir;
    const std::string path = dir.File("case.mvj");
    model_test::WriteAll(path, SmallFile());
    mVModel model;
    EXPECT_EQ(model.GetTrackJaw(), nullptr);
    ASSERT_TRUE(model.OpenTrackJaw(path));
    ASSERT_NE(model.GetTrackJaw(), nullptr);
    EXPECT_DOUBLE_EQ(model.GetTrackJaw()->GetMoveMatrix()[2][3], 6.0);
    EXPECT_EQ(model.GetTrackJaw()->GetTexts()[5], "yz");

    // A missing file removes the record the model had.
    EXPECT_FALSE(model.OpenTrackJaw(dir.File("missing.mvj")));
    EXPECT_EQ(model.GetTrackJaw(), nullptr);

    ASSERT_TRUE(model.ReadTrackJawString(SmallFile()));
    // Clear drops the jaw-motion record along with the rest of the model, so a pointer obtained
    // from GetTrackJaw must not be used after it.
    model.Clear();
    EXPECT_EQ(model.GetTrackJaw(), nullptr);
    // The destructor deletes a record still held (the sanitizer build sees a leak otherwise).
    ASSERT_TRUE(model.ReadTrackJawString(SmallFile()));
}
} // namespace
