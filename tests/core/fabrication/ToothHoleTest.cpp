/*
 * Checks how a tooth's gum line becomes a ring with an axis, is split at its contacts and sides
 * into four quarters, and yields a gum axis. The teeth come from an ArchFixture with one gap, so
 * two crowns with borders of 24 points, and the fixture owns them. Tests of a single step fill in
 * by hand the fields that earlier steps would have set; the others set position and joint and let
 * SplitBorder do the work.
 */
#include "core/fabrication/ToothHole.h"

#include "GumTestUtil.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
// The gum lines lie at z = 0 and the crowns reach down to z = -8, so this plane is on the side
// away from the crowns.
const mVPlane kBottom(mVPoint(0, 0, 10), mVVector(0, 0, 1));

// Crosses the spokes to point 0 and to the point a quarter of the ring further on; the result
// points along the axis when the ring turns counter-clockwise about it. The ring needs at least 4
// points, or both spokes are the same.
bool CounterClockwise(const ToothHole& h)
{
    const size_t n = h.ring.size();
    return ((h.ring[0] - h.centroid) * (h.ring[n / 4] - h.centroid)) % h.axis > 0.0;
}

TEST(ToothHole, AClockwiseGumLineIsReversed)
{
    for (const bool clockwise : {false, true})
    {
        gum_test::ArchFixture arch({3.0}, clockwise);
        const mVTooth& tooth = *arch.Teeth()[0];
        const ToothHole hole(&tooth, nullptr);
        std::vector<mVPoint> raw;
        for (const int32_t id : tooth.GetToothBorder())
            raw.push_back(tooth.GetVertex(id).GetPos());
        // The whole list is turned round, so the old last point becomes index 0.
        if (clockwise)
            std::reverse(raw.begin(), raw.end());
        EXPECT_EQ(hole.border, raw);
        EXPECT_EQ(hole.ring, hole.border);
        EXPECT_TRUE(CounterClockwise(hole));
    }
}

TEST(ToothHole, TheMatrixPlacesBorderAndAxis)
{
    gum_test::ArchFixture arch({3.0});
    const mVTooth& tooth = *arch.Teeth()[0];
    mVMatrix turn = mVMatrix::s_GetRotationMatrix(mVVector(1, 0, 0), M_PI);
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = turn[r][c];
    m[1][3] = 5.0;
    const ToothHole hole(&tooth, &m);
    EXPECT_NEAR(hole.axis[2], -1.0, 1e-12);
    const mVPoint expected = m * tooth.GetVertex(tooth.GetToothBorder()[0]).GetPos();
    // Searched for rather than compared at index 0, so the test does not depend on where the
    // border starts.
    EXPECT_TRUE(std::find(hole.border.begin(), hole.border.end(), expected) != hole.border.end());
    EXPECT_TRUE(CounterClockwise(hole));
}

// A record whose ring is set by hand: points along x in the plane z = 0.
ToothHole LineRecord(const mVTooth& tooth, const std::vector<double>& xs)
{
    ToothHole hole(&tooth, nullptr);
    // Only the ring is replaced; border and centroid are still the tooth's.
    hole.ring.clear();
    for (const double x : xs)
        hole.ring.emplace_back(x, 0.0, 0.0);
    return hole;
}

struct HalfwayCase
{
    const char* name;
    std::vector<double> xs;
    int from, to, expected;
};

void PrintTo(const HalfwayCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindHalfwayIndexTable : public ::testing::TestWithParam<HalfwayCase>
{
};

TEST_P(FindHalfwayIndexTable, ChoosesTheNeighbourFartherFromTheHalf)
{
    gum_test::ArchFixture arch({3.0});
    const HalfwayCase& c = GetParam();
    const ToothHole hole = LineRecord(*arch.Teeth()[0], c.xs);
    EXPECT_EQ(hole.FindHalfwayIndex(c.from, c.to, kBottom), c.expected);
}

// The half is measured along the ring. For 0, 1, 2.5, 6 it is 3, between 2.5 and 6; 6 is farther
// from it, so index 3. For 0, 2, 2.5, 3.2 it is 1.6, and 0 is farther than 2, so index 0. The
// wrapping case walks those same points from index 4 on through index 0.
INSTANTIATE_TEST_SUITE_P(
    Halves, FindHalfwayIndexTable,
    ::testing::Values(HalfwayCase{"ExactHalfTakesTheNextPoint", {0, 1, 2, 3, 6}, 0, 4, 4},
                      HalfwayCase{"LaterNeighbourFarther", {0, 1, 2.5, 6}, 0, 3, 3},
                      HalfwayCase{"EarlierNeighbourFarther", {0, 2, 2.5, 3.2}, 0, 3, 0},
                      HalfwayCase{"WrapsAroundTheRing", {2, 2.5, 3.2, 9, 0}, 4, 2, 4},
                      HalfwayCase{"FromAnIndexToItself", {0, 1, 2}, 1, 1, -1}),
    [](const ::testing::TestParamInfo<HalfwayCase>& info) { return std::string(info.param.name); });

TEST(ToothHole, AQuarterOfTwoPointsSpansBoth)
{
    gum_test::ArchFixture arch({3.0});
    ToothHole hole(arch.Teeth()[0], nullptr);
    hole.nextContact = 0;
    hole.prevContact = 12;
    for (BorderPiece& q : hole.quarters)
        q.points = {mVPoint(0, 0, 0), mVPoint(1, 0, 0)};
    hole.joint[0] = 2; // a joint index beyond the quarter is cut back to its length
    EXPECT_TRUE(hole.FindQuarterSpans());
    for (const BorderPiece& q : hole.quarters)
    {
        EXPECT_EQ(q.spanStart, 0);
        EXPECT_EQ(q.spanEnd, 1);
    }
}

TEST(ToothHole, AOnePointContactIsTheContactAndClearsItsRange)
{
    gum_test::ArchFixture arch({3.0});
    ToothHole hole(arch.Teeth()[0], nullptr);
    hole.position = POSITION_FIRST;
    // Joints 0 and 3 bound the next contact, joints 1 and 2 the previous one; equal values make a
    // range of one point.
    hole.joint[0] = hole.joint[3] = 5;
    ASSERT_TRUE(hole.FindContactMidpoints());
    EXPECT_EQ(hole.nextContact, 5);
    EXPECT_EQ(hole.joint[0], -1);
    EXPECT_EQ(hole.joint[3], -1);
    // The first tooth's other contact faces it across the centroid: on an ellipse of 24
    // points, the point opposite.
    EXPECT_EQ(hole.prevContact, 17);
}

TEST(ToothHole, SplitGivesFourQuartersWithSpansInside)
{
    gum_test::ArchFixture arch({3.0});
    ToothHole hole(arch.Teeth()[0], nullptr);
    hole.position = POSITION_LAST;
    // The last tooth has only its previous contact given, at 0; the next one is taken opposite, at
    // 0 + 12.
    hole.joint[1] = hole.joint[2] = 0;
    ASSERT_TRUE(hole.SplitBorder(kBottom));
    EXPECT_EQ(hole.prevContact, 0);
    EXPECT_EQ(hole.nextContact, 12);
    for (const BorderPiece& q : hole.quarters)
    {
        ASSERT_GE(q.points.size(), 2u);
        EXPECT_GE(q.spanStart, 0);
        EXPECT_LT(q.spanStart, q.spanEnd);
        EXPECT_LT(q.spanEnd, static_cast<int>(q.points.size()));
    }
    // Quarters 0 and 1 end at the first side midpoint, 2 and 3 at the second.
    EXPECT_EQ(hole.quarters[0].points.back(), hole.ring[static_cast<size_t>(hole.side1)]);
    EXPECT_EQ(hole.quarters[1].points.back(), hole.ring[static_cast<size_t>(hole.side1)]);
    EXPECT_EQ(hole.quarters[2].points.back(), hole.ring[static_cast<size_t>(hole.side2)]);
    EXPECT_EQ(hole.quarters[3].points.back(), hole.ring[static_cast<size_t>(hole.side2)]);
}

TEST(ToothHole, CoincidingContactsCannotBeSplit)
{
    gum_test::ArchFixture arch({3.0});
    ToothHole hole(arch.Teeth()[0], nullptr);
    hole.position = POSITION_MIDDLE;
    // A middle tooth takes both contacts from its joints. Both land on index 4, which leaves no
    // stretch between them to halve.
    hole.joint[1] = hole.joint[2] = 4;
    hole.joint[3] = hole.joint[0] = 4;
    EXPECT_FALSE(hole.SplitBorder(kBottom));
}

TEST(ToothHole, GumAxisLeansOnlyAcrossTheArchAndWithinReach)
{
    gum_test::ArchFixture arch({3.0});
    ToothHole hole(arch.Teeth()[0], nullptr);
    hole.position = POSITION_LAST;
    hole.joint[1] = hole.joint[2] = 0;
    ASSERT_TRUE(hole.SplitBorder(kBottom));
    // Tilt the ring about the arch direction and along it.
    for (mVPoint& p : hole.ring)
        p = p + mVVector(0, 0, 0.3 * (p - hole.centroid)[0] + 0.2 * (p - hole.centroid)[1]);
    // The contacts and sides were found on the flat ring; the tilt changes only z, so their
    // indices still hold.
    ASSERT_TRUE(hole.CalcGumAxis(mVVector(0, 0, 1), kBottom));
    EXPECT_NEAR(hole.axis.Magnitude(), 1.0, 1e-12);
    EXPECT_LT(hole.axis[2], 0.0); // from the foot on the bottom plane up to the gum line
    const mVVector side = hole.GetFeatureDirection(kBottom, FEATURE_SIDE_2);
    // The cross product of the upright and the side direction runs along the arch; a zero dot
    // product with it shows that the lean in that direction is gone.
    const mVVector along = mVVector(0, 0, 1) * side;
    EXPECT_NEAR(hole.axis % along, 0.0, 1e-9);
}

TEST(ToothHole, AGumLineUprightToTheBottomGivesNoAxis)
{
    gum_test::ArchFixture arch({3.0});
    ToothHole hole(arch.Teeth()[0], nullptr);
    hole.ring.clear();
    // A circle in the plane y = 0 stands at right angles to the bottom plane. Its normal runs
    // along y, parallel to that plane, so a line along it never meets the plane.
    for (int i = 0; i < 12; ++i)
        hole.ring.emplace_back(std::cos(i * M_PI / 6), 0.0, std::sin(i * M_PI / 6));
    // The stored centroid still belongs to the tooth's own ring and has to follow the new one.
    hole.centroid = mVPoint();
    EXPECT_FALSE(hole.CalcGumAxis(mVVector(0, 0, 1), kBottom));
}
} // namespace
