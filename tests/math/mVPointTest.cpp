/*
 * Checks mVPoint and mVVector, the shared zero tolerance, and the ordering that lets points serve
 * as map keys. Much of it pins down edges: which comparisons are exact and which allow about 1e-7,
 * and what happens exactly at the limit. Vectors below the tolerance normalize to the x axis, and
 * the result for parallel vectors follows the same rule. The binary tests write a point to a
 * string stream and read it back, once with the bytes cut short.
 */
#include "math/mVPoint.h"

#include "common/ParamNames.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace
{
// EXPECT_DOUBLE_EQ allows a few units in the last place, much tighter than the tolerance in the
// vectors' own equality.
void ExpectVector(const mVVector& v, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(v[0], x);
    EXPECT_DOUBLE_EQ(v[1], y);
    EXPECT_DOUBLE_EQ(v[2], z);
}
} // namespace

// The limit is 1e-7 unless a second argument replaces it. The sign is ignored, and a value equal
// to the limit is not zero.
TEST(mVTolerance, ZeroIsStrictlyBelowTolerance)
{
    EXPECT_TRUE(mVTolerance::IsZero(9.9e-8));
    EXPECT_TRUE(mVTolerance::IsZero(-9.9e-8));
    EXPECT_FALSE(mVTolerance::IsZero(1e-7));
    EXPECT_FALSE(mVTolerance::IsZero(-1e-7));
    EXPECT_TRUE(mVTolerance::IsZero(0.4, 0.5));
    EXPECT_FALSE(mVTolerance::IsZero(0.5, 0.5));
}

struct NormalizeCase
{
    const char* name;
    mVVector in;
    mVVector expected;
};

void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class mVVectorNormalize : public testing::TestWithParam<NormalizeCase>
{
};

// A vector under the tolerance has no usable direction and dividing by its length would be
// meaningless, so it becomes (1, 0, 0). Callers therefore get a unit vector even from zero input.
TEST_P(mVVectorNormalize, FollowsTheZeroRule)
{
    mVVector v = GetParam().in;
    v.Normalize();
    const mVVector& e = GetParam().expected;
    ExpectVector(v, e[0], e[1], e[2]);
}

// The two negative x cases show the switch: -5e-8 is replaced by +x, while -1e-7 keeps its
// direction and gives -x.
INSTANTIATE_TEST_SUITE_P(
    Cases, mVVectorNormalize,
    testing::Values(NormalizeCase{"Zero", {0, 0, 0}, {1, 0, 0}},
                    NormalizeCase{"BelowTolerance", {1e-8, -1e-8, 0}, {1, 0, 0}},
                    NormalizeCase{"NegativeBelowTolerance", {-5e-8, 0, 0}, {1, 0, 0}},
                    // 1e-7 itself is not below the tolerance.
                    NormalizeCase{"AtTolerance", {-1e-7, 0, 0}, {-1, 0, 0}},
                    NormalizeCase{"ThreeFourFive", {3, 0, 4}, {0.6, 0, 0.8}}),
    test_common::ByName());

// Vectors compare with a tolerance but points exactly: 0.1 + 0.2 differs from 0.3 in the last
// bits, which is enough to make two points unequal. A difference of 1e-7 still counts as equal
// here, although IsZero rejects that same value.
TEST(mVVector, EqualityUsesSinglePrecisionTolerance)
{
    EXPECT_EQ(mVVector(0.1 + 0.2, 0, 0), mVVector(0.3, 0, 0));
    EXPECT_NE(mVPoint(0.1 + 0.2, 0, 0), mVPoint(0.3, 0, 0));
    EXPECT_EQ(mVVector(0, 0, 0), mVVector(1e-7, 0, 0));
    EXPECT_NE(mVVector(0, 0, 0), mVVector(1.1e-7, 0, 0));
}

// NaN differs even from itself, so a point holding one is unequal to itself. Both operators must
// agree on that.
TEST(mVPoint, NaNMakesPointsUnequal)
{
    const mVPoint p(std::nan(""), 0, 0);
    EXPECT_FALSE(p == p);
    EXPECT_TRUE(p != p);
}

// The operator * between vectors is the cross product and % the dot product: -4 + 10 + 1.5 = 7.5.
// Length2 is the squared length, 1 + 4 + 9 = 14.
TEST(mVVector, CrossAndDotProducts)
{
    const mVVector a(1, 2, 3);
    const mVVector b(-4, 5, 0.5);
    // numpy.cross([1,2,3],[-4,5,0.5]) = [-14, -12.5, 13] (fixtures/point_and_matrix_values.py)
    ExpectVector(a * b, -14, -12.5, 13);
    EXPECT_DOUBLE_EQ(a % b, 7.5);
    EXPECT_DOUBLE_EQ(a.Dot(b), 7.5);
    EXPECT_DOUBLE_EQ(a.Length2(), 14);
    EXPECT_DOUBLE_EQ(mVVector(3, 4, 0).Magnitude(), 5);
}

TEST(mVVector, InPlaceDivisionMultipliesByTheReciprocal)
{
    // Search a value whose two quotients differ, showing the two forms are not the same.
    bool differs = false;
    for (int i = 1; i < 1000 && !differs; ++i)
    {
        mVVector v(i * 0.1, 0, 0);
        const mVVector q = v / 3.0;
        // Rounds twice, once for 1/3 and once for the product, where the plain quotient rounds
        // once. Changing either form would shift last bits in its callers.
        v /= 3.0;
        EXPECT_DOUBLE_EQ(v[0], i * 0.1 * (1.0 / 3.0));
        // The loop stops at the first difference, so the flag keeps that result for the check
        // after it.
        differs = v[0] != q[0];
    }
    EXPECT_TRUE(differs);
}

// Opposite directions count as parallel. The zero vector is treated as the x axis, the direction
// it normalizes to, so it is parallel to (3, 0, 0) but not to (0, 1, 0).
TEST(mVVector, Parallel)
{
    EXPECT_TRUE(mVVector(1, 0, 0).IsParallelTo(mVVector(-2, 0, 0)));
    EXPECT_TRUE(mVVector(0, 0, 0).IsParallelTo(mVVector(3, 0, 0)));
    EXPECT_FALSE(mVVector(0, 0, 0).IsParallelTo(mVVector(0, 1, 0)));
    EXPECT_FALSE(mVVector(1, 1, 0).IsParallelTo(mVVector(1, 0, 0)));
}

TEST(mVVector, Angles)
{
    const double halfPi = std::acos(0.0);
    const mVVector x(1, 0, 0), y(0, 1, 0);
    EXPECT_DOUBLE_EQ(x.AngleWith(y), halfPi);
    EXPECT_DOUBLE_EQ(x.AngleWith(y, mVVector(0, 0, 1)), halfPi);
    // Seen from -z the turn from x to y runs the other way, so the angle is a full circle minus a
    // quarter. The literal must stay as written: it differs from the exact 2 pi by about 4e-13,
    // more than this comparison accepts.
    EXPECT_DOUBLE_EQ(x.AngleWith(y, mVVector(0, 0, -1)), 6.28318530718 - halfPi);
    EXPECT_DOUBLE_EQ(x.AngleWith(mVVector()), 0.0);
    EXPECT_DOUBLE_EQ(x.AngleWith(mVVector(-1, 0, 0)), 2 * halfPi);
}

// Flip changes the vector in place, while unary minus returns a new one.
TEST(mVVector, IsZeroAndFlip)
{
    EXPECT_TRUE(mVVector(9e-8, -9e-8, 0).IsZero());
    EXPECT_FALSE(mVVector(0, 0, 1e-7).IsZero());
    mVVector v(1, -2, 3);
    v.Flip();
    ExpectVector(v, -1, 2, -3);
    ExpectVector(-v, 1, -2, 3);
}

TEST(mVPoint, ArithmeticAndDistances)
{
    mVPoint p(1, 2, 3);
    const mVPoint q(4, 6, 3);
    // Subtracting two points gives a vector. Here it is (3, 4, 0), so the distance is 5 and its
    // square 25.
    ExpectVector(q - p, 3, 4, 0);
    EXPECT_EQ(p + mVVector(1, 1, 1), mVPoint(2, 3, 4));
    EXPECT_EQ(p - mVVector(1, 1, 1), mVPoint(0, 1, 2));
    EXPECT_EQ(p * 2, mVPoint(2, 4, 6));
    EXPECT_EQ(p / 2, mVPoint(0.5, 1, 1.5));
    EXPECT_DOUBLE_EQ(p.DistanceToPoint(q), 5);
    EXPECT_DOUBLE_EQ(p.SquareDistanceToPoint(q), 25);
    p += q;
    EXPECT_EQ(p, mVPoint(5, 8, 6));
    // Undoes the additions and then scales up and down by 3, so p must return to its starting
    // value exactly, as point equality has no tolerance.
    p -= q;
    p *= 3;
    p /= 3;
    EXPECT_EQ(p, mVPoint(1, 2, 3));
}

// This is the default stream format. 1e7 has eight digits before the point, more than six, so it
// switches to exponent form. The line break belongs to the result.
TEST(mVPoint, PrintUsesSixSignificantDigits)
{
    EXPECT_EQ(mVPoint(1.5, 2, -0.25).Print(), "1.5,2,-0.25\n");
    EXPECT_EQ(mVPoint(1.0 / 3.0, 1e7, 0).Print(), "0.333333,1e+07,0\n");
}

TEST(mVPoint, BinaryFormIsThreeLittleEndianDoubles)
{
    std::ostringstream out;
    mVPoint(1.5, -2, 1e-300).Write(out);
    const std::string bytes = out.str();
    // Three doubles of 8 bytes without any header. With the low byte first, the sign and exponent
    // of x sit in bytes 7 and 6, and those of y start at byte 15.
    ASSERT_EQ(bytes.size(), 24u);
    // 1.5 = 0x3FF8000000000000, -2 = 0xC000000000000000, stored low byte first.
    EXPECT_EQ(static_cast<unsigned char>(bytes[7]), 0x3F);
    EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 0xF8);
    EXPECT_EQ(static_cast<unsigned char>(bytes[15]), 0xC0);
    double z;
    std::memcpy(&z, bytes.data() + 16, 8);
    EXPECT_EQ(z, 1e-300);

    mVVector v;
    std::istringstream in(bytes);
    // A vector reads what a point wrote, so the two share one binary form.
    EXPECT_TRUE(v.Read(in));
    ExpectVector(v, 1.5, -2, 1e-300);
}

// Sixteen bytes hold x and y only, so z keeps its old 3. The return value is still true and only
// the stream shows the failure. Unlike a matrix, a point can be left partly updated.
TEST(mVPoint, ShortReadKeepsUnreadCoordinatesAndFailsTheStream)
{
    std::ostringstream out;
    mVPoint(7, 8, 9).Write(out);
    std::istringstream in(out.str().substr(0, 16));
    mVPoint p(1, 2, 3);
    EXPECT_TRUE(p.Read(in));
    EXPECT_EQ(p, mVPoint(7, 8, 3));
    EXPECT_TRUE(in.fail());
}

TEST(PointCompare, OrdersByCoordinatesBeyondTolerance)
{
    const PointCompare less;
    // x within tolerance, y decides.
    EXPECT_TRUE(less(mVPoint(5e-8, 1, 0), mVPoint(0, 5, 0)));
    EXPECT_FALSE(less(mVPoint(0, 5, 0), mVPoint(5e-8, 1, 0)));
    // The differences of 5e-8 are ignored, and z differs by just the tolerance, which still counts
    // as equal. Neither point is less than the other.
    const mVPoint a(0, 0, 0), b(5e-8, -5e-8, 1e-7);
    EXPECT_FALSE(less(a, b));
    EXPECT_FALSE(less(b, a));
    EXPECT_TRUE(less(mVPoint(-1, 9, 9), mVPoint(0, 0, 0)));
    // With a tolerance of 0.5 the 0.4 steps in x and y are skipped and the 0.6 in z decides. At
    // exactly 0.5 no coordinate decides.
    EXPECT_TRUE(PointCompare(0.5)(mVPoint(0, 0, 0), mVPoint(0.4, 0.4, 0.6)));
    EXPECT_FALSE(PointCompare(0.5)(mVPoint(0, 0, 0), mVPoint(0.4, 0.4, 0.5)));
}

TEST(PointCompare, MapMergesNearPointsIntoTheFirstKey)
{
    std::map<mVPoint, int, PointCompare> ids;
    ids.emplace(mVPoint(1, 1, 1), 0);
    ids.emplace(mVPoint(1 + 5e-8, 1 - 5e-8, 1), 1);
    ids.emplace(mVPoint(1, 1, 1.001), 2);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids.begin()->first, mVPoint(1, 1, 1));
    EXPECT_EQ(ids.begin()->second, 0);
}
