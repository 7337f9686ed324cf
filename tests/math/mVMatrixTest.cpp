/*
 * Checks mVMatrix from construction and arithmetic through its text and binary forms to inversion,
 * linear solving, eigenvalues and rotations. Test matrices are written row by row through Make and
 * compared through ExpectNear, where a tolerance of 0 demands equal elements. Inversion,
 * decomposition and the eigenvalue routine overwrite the matrix they are called on, so the shared
 * constants are copied first. A solve depends on an earlier decomposition of the same matrix, and
 * the pivoted form also needs the pivots that decomposition returned. Two parameterized suites
 * feed malformed streams to Read and direction pairs to the from-to rotation.
 */
#include "math/mVMatrix.h"

#include "common/ParamNames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace
{
// Fills the matrix row by row, so with rows 2 and cols 3 the fourth value lands at [1][0]. Set
// receives a bare pointer and cannot see how many values there are, so the list must hold at least
// rows * cols of them.
mVMatrix Make(int rows, int cols, std::initializer_list<double> values)
{
    mVMatrix m;
    m.Set(rows, cols, std::data(values));
    return m;
}

// Shapes are compared first because the loop indexes b by the size of a. An ASSERT in a helper
// leaves only the helper, so after a shape mismatch the calling test is marked failed but still
// runs on.
void ExpectNear(const mVMatrix& a, const mVMatrix& b, double tol)
{
    ASSERT_EQ(a.GetRow(), b.GetRow());
    ASSERT_EQ(a.GetCol(), b.GetCol());
    for (int i = 0; i < a.GetRow(); ++i)
        for (int j = 0; j < a.GetCol(); ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << "at (" << i << ", " << j << ")";
}

// Expands along the first row. The sign is what matters to the callers: a proper rotation gives
// +1, a reflection -1.
double Det3(const mVMatrix& m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Appends the four bytes of each value in the machine's own byte order. Int32s({4, 4}) is
// therefore the eight-byte row and column header that starts a stored 4 by 4 matrix.
std::string Int32s(std::initializer_list<std::int32_t> values)
{
    std::string s;
    for (std::int32_t v : values)
        s.append(reinterpret_cast<const char*>(&v), 4);
    return s;
}

// Reference matrices for the checks against numpy and scipy; fixtures/
// point_and_matrix_values.py prints the expected values of those checks.
const mVMatrix kSymmetric = Make(4, 4, {4, 1, -2, 0.5, 1, 3, 0, 1, -2, 0, 5, -1, 0.5, 1, -1, 2});
// Scaled by the largest entry of each row, column 0 reads 2/3, 1/4, 0 and 5/5. The last row wins,
// so scaled pivoting has to swap rows at the very first step.
const mVMatrix kGeneral = Make(4, 4, {2, -1, 0, 3, 1, 0.5, 4, -2, 0, 3, 1, 1, 5, 1, -1, 0});
} // namespace

// Covers the ways to get a shape: none, zero-filled, from a float vector, and through Set. The
// vector form stays 2 by 2 and all zero when it is given three values instead of four.
TEST(mVMatrix, ConstructionAndShape)
{
    const mVMatrix empty;
    EXPECT_EQ(empty.GetRow(), 0);
    EXPECT_EQ(empty.GetCol(), 0);

    const mVMatrix zeros(2, 3);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(zeros[i][j], 0.0);

    const mVMatrix fromFloats(2, std::vector<float>{1.5f, 2, 3, 4});
    EXPECT_EQ(fromFloats[0][0], 1.5);
    EXPECT_EQ(fromFloats[1][1], 4.0);
    // Any other count takes none of the values.
    ExpectNear(mVMatrix(2, std::vector<float>{1, 2, 3}), mVMatrix(2, 2), 0);

    mVMatrix m;
    // A null source is accepted and leaves zeros in the requested shape.
    m.Set(2, 2, nullptr);
    ExpectNear(m, mVMatrix(2, 2), 0);
}

TEST(mVMatrix, CopiesAreDeep)
{
    mVMatrix a = Make(2, 2, {1, 2, 3, 4});
    mVMatrix b(a);
    mVMatrix c;
    c = a;
    // The source changes only after both copies exist, so storage shared by either the copy
    // constructor or the assignment would show up as a 9 in b or c.
    a[0][0] = 9;
    EXPECT_EQ(b[0][0], 1);
    EXPECT_EQ(c[0][0], 1);
    // Self-assignment has to keep the elements. An assignment that released its storage before
    // copying would lose them here.
    const mVMatrix& self = c;
    c = self;
    EXPECT_EQ(c[1][1], 4);
    // b has given up its contents from here on, so only moved is read.
    mVMatrix moved(std::move(b));
    EXPECT_EQ(moved[1][0], 3);
}

// On a 2 by 3 matrix the identity puts ones where row equals column and leaves the extra column
// zero. Transposing swaps the shape as well as the elements.
TEST(mVMatrix, IdentityAndTranspose)
{
    mVMatrix m(2, 3);
    m.SetIdentity();
    ExpectNear(m, Make(2, 3, {1, 0, 0, 0, 1, 0}), 0);
    mVMatrix t = Make(2, 3, {1, 2, 3, 4, 5, 6});
    t.Transpose();
    ExpectNear(t, Make(3, 2, {1, 4, 2, 5, 3, 6}), 0);
}

TEST(mVMatrix, ProductsWithMatricesPointsAndVectors)
{
    // The first element is 1*7 + 2*9 + 3*11 = 58.
    ExpectNear(Make(2, 3, {1, 2, 3, 4, 5, 6}) * Make(3, 2, {7, 8, 9, 10, 11, 12}),
               Make(2, 2, {58, 64, 139, 154}), 0);

    mVMatrix t(4, 4);
    t.SetIdentity();
    t[0][3] = 10;
    t[1][3] = 20;
    t[2][3] = 30;
    // The last column of a 4 by 4 matrix is a translation. It moves the point (1, 2, 3) to (11,
    // 22, 33) but leaves the vector alone, since a vector is a direction without a place.
    EXPECT_EQ(t * mVPoint(1, 2, 3), mVPoint(11, 22, 33));
    EXPECT_EQ(t * mVVector(1, 2, 3), mVVector(1, 2, 3));
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(mVVector(0, 0, 1), std::acos(0.0));
    // A 3 by 3 matrix works on points too, without a translation. Multiplying the unit x point
    // picks out the first column, and point equality has no tolerance, so the match must be exact.
    EXPECT_EQ(r * mVPoint(1, 0, 0), mVPoint(r[0][0], r[1][0], r[2][0]));
    // A matrix too small for a point yields the origin instead of reading past its elements.
    EXPECT_EQ(Make(2, 2, {1, 2, 3, 4}) * mVPoint(1, 1, 1), mVPoint(0, 0, 0));

    mVMatrix sum = Make(2, 2, {1, 2, 3, 4}) + Make(2, 2, {1, 1, 1, 1});
    ExpectNear(sum, Make(2, 2, {2, 3, 4, 5}), 0);
    sum += Make(2, 2, {-2, -3, -4, -5});
    ExpectNear(sum, mVMatrix(2, 2), 0);
}

// An element may differ from the identity by less than 1e-7, and a difference of 1e-7 itself
// already fails. The empty matrix counts as an identity because it has no element that could
// differ.
TEST(mVMatrix, IdentityTestIsStrictWithinTolerance)
{
    EXPECT_TRUE(mVMatrix().IsIdentity());
    mVMatrix m(3, 3);
    m.SetIdentity();
    m[0][1] = 9e-8;
    m[2][2] = 1 - 9e-8;
    EXPECT_TRUE(m.IsIdentity());
    // The two 9e-8 deviations are still in place, so this single element at the limit is what
    // turns the answer.
    m[1][0] = 1e-7;
    EXPECT_FALSE(m.IsIdentity());
}

// HasValue is not a search for any non-zero element: a 3 by 3 identity reports false in spite of
// its diagonal. A single 1 in the bottom corner of a zero 4 by 4 matrix is enough for true.
TEST(mVMatrix, HasValue)
{
    mVMatrix r(3, 3);
    r.SetIdentity();
    EXPECT_FALSE(r.HasValue());
    mVMatrix t(4, 4);
    EXPECT_FALSE(t.HasValue());
    t[3][3] = 1;
    EXPECT_TRUE(t.HasValue());
    // Smaller matrices are read only as far as they go.
    EXPECT_FALSE(mVMatrix(2, 2).HasValue());
    EXPECT_TRUE(Make(1, 2, {0, 5}).HasValue());
}

// Element [row][col] goes to index col * rows + row. The translation entry [0][3] thus lands at
// 3*4 + 0 = 12, and [1][0] at 1.
TEST(mVMatrix, ColumnMajorArrays)
{
    mVMatrix t(4, 4);
    t.SetIdentity();
    t[0][3] = 10;
    t[1][3] = 20;
    t[2][3] = 30;
    t[1][0] = 7;
    double a[16];
    t.ToArray(a);
    EXPECT_EQ(a[12], 10);
    EXPECT_EQ(a[13], 20);
    EXPECT_EQ(a[14], 30);
    EXPECT_EQ(a[1], 7);
    EXPECT_EQ(a[15], 1);
    // The vector form uses the same order and takes its length from the matrix, so 2 by 2 gives
    // four values.
    EXPECT_EQ(Make(2, 2, {1, 2, 3, 4}).ToArray(), (std::vector<double>{1, 3, 2, 4}));
}

// The whole string is compared, so the uneven spacing after the commas is part of the format.
// Elements run row by row with six decimals: the -0.5 at [0][1] comes second. A 3 by 3 matrix
// prints nine values and a 4 by 4 sixteen.
TEST(mVMatrix, TextForm)
{
    mVMatrix r(3, 3);
    r.SetIdentity();
    r[0][1] = -0.5;
    EXPECT_EQ(r.Get(), "1.000000,-0.500000,0.000000,0.000000, 1.000000,  0.000000,  0.000000,  "
                       "0.000000, 1.000000");
    mVMatrix t(4, 4);
    t.SetIdentity();
    EXPECT_EQ(t.Get(), "1.000000,0.000000,0.000000,0.000000, 0.000000,  1.000000,  0.000000,  "
                       "0.000000, 0.000000,  0.000000,  1.000000,  0.000000,  0.000000,  "
                       "0.000000,  0.000000,  1.000000");
    // A small matrix prints its elements and zeros for the rest, never reading past them.
    EXPECT_EQ(Make(1, 1, {2}).Get().substr(0, 18), "2.000000,0.000000,");
}

// The stored form is two 32-bit counts followed by the elements as doubles, which for 4 by 4 makes
// 8 + 16*8 = 136 bytes.
TEST(mVMatrix, BinaryRoundTripAndLayout)
{
    mVMatrix t = kGeneral;
    std::ostringstream out;
    t.Write(out);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 136u);
    EXPECT_EQ(bytes.substr(0, 8), Int32s({4, 4}));
    double e01;
    // Skips the 8-byte header and one double to reach the second stored element. It equals [0][1],
    // which shows that storage runs by rows, unlike ToArray. The bytes are copied out because a
    // string gives no alignment for a double.
    std::memcpy(&e01, bytes.data() + 8 + 8, 8);
    EXPECT_EQ(e01, -1.0);

    mVMatrix back;
    std::istringstream in(bytes);
    EXPECT_TRUE(back.Read(in));
    EXPECT_FALSE(in.fail());
    ExpectNear(back, t, 0);
}

// A shape of 3 by 0 is valid and replaces the old 1 by 1 matrix. It holds no elements, so the
// stream must stop right after the header, with the next byte still the 't' of the tail.
TEST(mVMatrix, ReadOfEmptyShapeReadsNoElement)
{
    std::istringstream in(Int32s({3, 0}) + "tail");
    mVMatrix m = Make(1, 1, {5});
    m.Read(in);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(m.GetRow(), 3);
    EXPECT_EQ(m.GetCol(), 0);
    // With no columns there is nothing to index, and the query must answer without touching an
    // element.
    EXPECT_FALSE(m.HasValue());
    char c;
    in.get(c);
    EXPECT_EQ(c, 't');
}

// One malformed stream. The name becomes the last part of the test name, so it may hold only
// characters GoogleTest accepts there.
struct HostileMatrix
{
    const char* name;
    std::string bytes;
};

// GoogleTest finds this overload through the argument's type and prints the case name in its
// messages instead of a dump of the struct.
void PrintTo(const HostileMatrix& c, std::ostream* os)
{
    *os << c.name;
}

class mVMatrixHostileRead : public testing::TestWithParam<HostileMatrix>
{
};

// Read must not touch the target until the shape and all elements have arrived. The 2 by 2 start
// value differs in shape from the headers in the cases, so a partly applied read would be noticed.
TEST_P(mVMatrixHostileRead, FailsTheStreamAndKeepsTheMatrix)
{
    std::istringstream in(GetParam().bytes);
    mVMatrix m = Make(2, 2, {1, 2, 3, 4});
    EXPECT_TRUE(m.Read(in)); // the stream, not the result, carries the failure
    EXPECT_TRUE(in.fail());
    ExpectNear(m, Make(2, 2, {1, 2, 3, 4}), 0);
}

// HugeCount asks for about 4.6e18 elements; times 8 bytes that no longer fits in 64 bits, so the
// count must be rejected before any size is computed from it. ShortElements supplies 120 bytes, 15
// of the 16 doubles. ShortShape ends one byte into the column count.
INSTANTIATE_TEST_SUITE_P(
    Cases, mVMatrixHostileRead,
    testing::Values(HostileMatrix{"NegativeRows", Int32s({-1, 4})},
                    HostileMatrix{"NegativeCols", Int32s({4, -4})},
                    HostileMatrix{"HugeCount", Int32s({std::numeric_limits<std::int32_t>::max(),
                                                       std::numeric_limits<std::int32_t>::max()})},
                    HostileMatrix{"ShortElements", Int32s({4, 4}) + std::string(120, '\0')},
                    HostileMatrix{"ShortShape", Int32s({4}) + "\x04"}),
    [](const testing::TestParamInfo<HostileMatrix>& info) { return info.param.name; });

// Inverse replaces the matrix with its inverse, hence the copy of the constant. The product with
// the untouched original is a second check that does not depend on the printed reference values.
TEST(mVMatrix, InverseMatchesNumpy)
{
    mVMatrix m = kGeneral;
    ASSERT_TRUE(m.Inverse());
    // numpy.linalg.inv of kGeneral.
    const mVMatrix expected = Make(
        4, 4,
        {0.05197505197505198, 0.05405405405405404, -0.04781704781704782, 0.1683991683991684,
         -0.1288981288981289, -0.05405405405405405, 0.2785862785862786, 0.06237006237006237,
         0.13097713097713098, 0.2162162162162162, 0.03950103950103949, -0.09563409563409563,
         0.25571725571725573, -0.05405405405405405, 0.12474012474012472, -0.09147609147609148});
    ExpectNear(m, expected, 1e-14);
    mVMatrix identity(4, 4);
    identity.SetIdentity();
    ExpectNear(kGeneral * m, identity, 1e-14);
}

// Failure is reported through the return value. The second row of the first matrix is twice the
// first, so there is no inverse, and the elements must come back as they were.
TEST(mVMatrix, InverseEdgeCases)
{
    mVMatrix singular = Make(2, 2, {1, 2, 2, 4});
    EXPECT_FALSE(singular.Inverse());
    ExpectNear(singular, Make(2, 2, {1, 2, 2, 4}), 0);

    mVMatrix wide(2, 3);
    // Only a square matrix can be inverted.
    EXPECT_FALSE(wide.Inverse());

    mVMatrix diag = Make(2, 2, {2, 0, 0, 4});
    EXPECT_TRUE(diag.Inverse());
    ExpectNear(diag, Make(2, 2, {0.5, 0, 0, 0.25}), 0);

    // The determinant 1e-11 is not zero, yet the matrix is refused: the limit applies to the
    // largest entry of a row.
    mVMatrix tinyRow = Make(2, 2, {1e-11, 0, 0, 1});
    EXPECT_FALSE(tinyRow.Inverse()); // row maximum below 1e-10

    // 2e-10 is just above that limit, so the same layout is accepted and gives 1 / 2e-10 = 5e9.
    mVMatrix smallPivot = Make(2, 2, {2e-10, 0, 0, 1});
    EXPECT_TRUE(smallPivot.Inverse());
    EXPECT_DOUBLE_EQ(smallPivot[0][0], 5e9);

    mVMatrix empty;
    // A matrix without rows has nothing to invert and counts as a success.
    EXPECT_TRUE(empty.Inverse());
}

// LUDecompose replaces the matrix with its factors and records the row swaps in pivots. The solve
// needs both from the same call, since the right-hand side has to be reordered in the same way.
TEST(mVMatrix, PivotedSolveMatchesNumpy)
{
    mVMatrix lu = kGeneral;
    std::vector<int> pivots;
    ASSERT_TRUE(lu.LUDecompose(pivots));
    ASSERT_EQ(pivots.size(), 4u);
    // numpy.linalg.solve(kGeneral, [1, 2, 3, 4]).
    const double expected[4] = {0.6902286902286903, 0.8482328482328483, 0.2993762993762993,
                                0.15592515592515588};
    double b[4] = {1, 2, 3, 4};
    // The solution overwrites b. The factors stay usable, so the solve with points below needs no
    // second decomposition.
    ASSERT_TRUE(lu.GetSolutionAfterLUDecompose(pivots, b));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(b[i], expected[i], 1e-14);

    // Three right-hand sides at once: x gets b, y gets 2b, z gets -b.
    std::vector<mVPoint> points = {{1, 2, -1}, {2, 4, -2}, {3, 6, -3}, {4, 8, -4}};
    ASSERT_TRUE(lu.GetSolutionAfterLUDecompose(pivots, points));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(points[static_cast<size_t>(i)][0], expected[i], 1e-14);
        EXPECT_NEAR(points[static_cast<size_t>(i)][1], 2 * expected[i], 1e-14);
        EXPECT_NEAR(points[static_cast<size_t>(i)][2], -expected[i], 1e-14);
    }

    mVMatrix wide(2, 3);
    // Both steps refuse a matrix that is not square.
    EXPECT_FALSE(wide.LUDecompose(pivots));
    EXPECT_FALSE(wide.GetSolutionAfterLUDecompose(pivots, b));
}

TEST(mVMatrix, PivotedSolveSkipsLeadingZeros)
{
    // A leading right-hand side of zero is skipped; the answer is still exact.
    mVMatrix lu = Make(3, 3, {1, 0, 0, 1, 1, 0, 1, 1, 1});
    std::vector<int> pivots;
    ASSERT_TRUE(lu.LUDecompose(pivots));
    // The matrix is lower triangular with ones, so the answer can be read off: x0 = 0, x1 = 0 - x0
    // = 0, x2 = 5 - x0 - x1 = 5.
    double b[3] = {0, 0, 5};
    ASSERT_TRUE(lu.GetSolutionAfterLUDecompose(pivots, b));
    EXPECT_DOUBLE_EQ(b[0], 0);
    EXPECT_DOUBLE_EQ(b[1], 0);
    EXPECT_DOUBLE_EQ(b[2], 5);
}

// A banded matrix whose small diagonal forces row swaps: the pivots and factors are those
// of the textbook scaled Crout decomposition that sums every term.
TEST(mVMatrix, PivotedDecompositionOfABandedMatrixMatchesTheFullSums)
{
    constexpr int n = 24;
    // The fixed seed repeats the same matrix from run to run, though the distribution may give
    // other numbers under another standard library. The comparison still holds, because both sides
    // factor the same values.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    mVMatrix banded(n, n);
    // Three diagonals on either side are filled. The diagonal is a hundred times smaller than its
    // neighbours, which makes a row below the better pivot.
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - 3); j <= std::min(n - 1, i + 3); ++j)
            banded[i][j] = i == j ? 0.01 * u(rng) : u(rng);
    // This entry lies far outside the band, so a decomposition that skips zeros by band width
    // alone would miss the last row.
    banded[n - 1][0] = 1.0; // one dense corner, as a closing condition makes

    std::vector<std::vector<double>> a(n, std::vector<double>(n));
    std::vector<double> scale(n);
    std::vector<int> expectedPivots(n);
    for (int i = 0; i < n; ++i)
    {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
        {
            a[i][j] = banded[i][j];
            big = std::max(big, std::fabs(a[i][j]));
        }
        // The scales come from the rows as they were before elimination and are not recomputed
        // later, only moved along with their rows.
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j)
    {
        // Entries above the diagonal subtract the products of the k < i factors. Going down the
        // column in order matters, as a[k][j] must already be final when row i uses it.
        for (int i = 0; i < j; ++i)
            for (int k = 0; k < i; ++k)
                a[i][j] -= a[i][k] * a[k][j];
        double big = 0.0;
        int imax = 0;
        // From the diagonal down, the sum runs over the k < j columns finished earlier. The entry
        // with the largest scaled size becomes the pivot.
        for (int i = j; i < n; ++i)
        {
            for (int k = 0; k < j; ++k)
                a[i][j] -= a[i][k] * a[k][j];
            // With >= the later of two equal candidates wins. A strict comparison would choose
            // other pivots on a tie.
            if (scale[i] * std::fabs(a[i][j]) >= big)
            {
                big = scale[i] * std::fabs(a[i][j]);
                imax = i;
            }
        }
        // Whole rows are swapped, including the factors already stored to the left. The scale
        // needs only a one-way copy, because row j is finished and its scale is not read again.
        std::swap(a[imax], a[j]);
        scale[imax] = scale[j];
        // Records which row was swapped in at step j. The list is a sequence of swaps rather than
        // a permutation, so one row number can occur more than once.
        expectedPivots[j] = imax;
        // Multiplying by the reciprocal rounds differently from a plain division, and the element
        // comparison at the end allows no difference.
        for (int i = j + 1; i < n; ++i)
            a[i][j] *= 1.0 / a[j][j];
    }

    mVMatrix lu = banded;
    std::vector<int> pivots;
    ASSERT_TRUE(lu.LUDecompose(pivots));
    EXPECT_EQ(pivots, expectedPivots);
    // Pivots of 0, 1, 2 and so on would mean that no row moved, and then the test would say
    // nothing about swapping.
    EXPECT_NE(pivots,
              []
              {
                  std::vector<int> same(n);
                  for (int i = 0; i < n; ++i)
                      same[i] = i;
                  return same;
              }());
    // Exact equality is possible because leaving out a product with a zero factor does not change
    // a sum. Reordering the remaining terms could change the last bits.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(lu[i][j], a[i][j]) << i << ", " << j;
}

// Without pivots the rows stay in place, and the solve reads b and writes the solution to a
// separate x.
TEST(mVMatrix, UnpivotedSolve)
{
    mVMatrix lu = Make(3, 3, {4, 3, 0, 3, 4, -1, 0, -1, 4});
    ASSERT_TRUE(lu.LUDecompose());
    // numpy.linalg.solve([[4,3,0],[3,4,-1],[0,-1,4]], [24, 30, -24]) = [3, 4, -5]
    const double b[3] = {24, 30, -24};
    double x[3];
    ASSERT_TRUE(lu.GetSolutionAfterLUDecompose(b, x));
    EXPECT_NEAR(x[0], 3, 1e-13);
    EXPECT_NEAR(x[1], 4, 1e-13);
    EXPECT_NEAR(x[2], -5, 1e-13);

    std::vector<mVPoint> bp = {{24, 48, 0}, {30, 60, 0}, {-24, -48, 0}};
    // Starts empty, so the solve has to size it to match the right-hand sides. The y column holds
    // 2b, which makes the last y value 2 * -5 = -10.
    std::vector<mVPoint> xp;
    ASSERT_TRUE(lu.GetSolutionAfterLUDecompose(bp, xp));
    EXPECT_NEAR(xp[2][1], -10, 1e-13);

    // A zero leading pivot cannot be divided by.
    mVMatrix zeroPivot = Make(2, 2, {0, 1, 1, 0});
    // This matrix is invertible, and swapping its rows would solve it, but the unpivoted form has
    // no swaps.
    EXPECT_FALSE(zeroPivot.LUDecompose());
    // The last pivot is tested only by the substitution.
    mVMatrix lastZero = Make(2, 2, {1, 1, 1, 1});
    // The second pivot is 1 - 1*1 = 0, yet the decomposition reports success. Callers must
    // therefore check the result of the solve as well.
    ASSERT_TRUE(lastZero.LUDecompose());
    EXPECT_FALSE(lastZero.GetSolutionAfterLUDecompose(b, x));
}

// The eigenvalues of this matrix are 2 + 1 and 2 - 1. The eigenvectors are the columns of v: (h,
// h) belongs to 3 and (-h, h) to 1.
TEST(mVMatrix, JacobiEigenTwoByTwo)
{
    mVMatrix a = Make(2, 2, {2, 1, 1, 2});
    mVMatrix v(2, 2);
    double values[2];
    ASSERT_TRUE(a.JacobiEigen(values, v));
    EXPECT_NEAR(values[0], 3, 1e-15);
    EXPECT_NEAR(values[1], 1, 1e-15);
    const double h = std::sqrt(0.5);
    ExpectNear(v, Make(2, 2, {h, -h, h, h}), 1e-15);
    // The matrix itself is left diagonal, with exact zeros off the diagonal.
    EXPECT_EQ(a[0][1], 0.0);
    EXPECT_EQ(a[1][0], 0.0);
}

// The values come back as 3, 1, 2, in diagonal order and not sorted. values[k] belongs to column k
// of v, so a caller that sorts them must move the columns too.
TEST(mVMatrix, JacobiEigenOfDiagonalMakesNoRotation)
{
    mVMatrix a = Make(3, 3, {3, 0, 0, 0, 1, 0, 0, 0, 2});
    mVMatrix v(3, 3);
    double values[3];
    ASSERT_TRUE(a.JacobiEigen(values, v));
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], 2);
    EXPECT_TRUE(v.IsIdentity());
}

TEST(mVMatrix, JacobiEigenMatchesNumpy)
{
    mVMatrix a = kSymmetric;
    mVMatrix v(4, 4);
    double values[4];
    ASSERT_TRUE(a.JacobiEigen(values, v));
    // numpy.linalg.eigh(kSymmetric): ascending eigenvalues and unit eigenvectors (columns).
    const double expectedValues[4] = {1.0471386409290873, 2.3609454269745442, 3.6025744003397624,
                                      6.9893415317566046};
    const double expectedVectors[4][4] = {
        {-0.2695752192603049, 0.518794749223733, -0.3245014994934472, -0.7435589997876071},
        {-0.7174994986878307, 0.23482246109287208, -0.3287404039181096, 0.5674351310773387},
        {0.22717960250456729, 0.7939353884583271, 0.5049175736331961, 0.2512255381042264},
        {-0.6007604337415513, -0.21301882287181984, 0.7291685453272294, -0.24904440338690387}};
    for (int k = 0; k < 4; ++k)
    {
        // Match each reference eigenvalue to the computed column; eigenvectors up to sign.
        int col = -1;
        // Looks the eigenvalue up by value because the routine does not sort. The references lie
        // more than 1 apart, so at most one column can be within 1e-9.
        for (int c = 0; c < 4; ++c)
            if (std::fabs(values[c] - expectedValues[k]) < 1e-9)
                col = c;
        ASSERT_GE(col, 0) << "eigenvalue " << expectedValues[k];
        // An eigenvector times -1 is still an eigenvector. The first components of the references
        // are all well away from zero, the smallest being about 0.27, so their sign is a reliable
        // guide.
        const double sign = v[0][col] * expectedVectors[k][0] < 0 ? -1.0 : 1.0;
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(sign * v[r][col], expectedVectors[k][r], 1e-6);
    }
}

// The quarter turn about z takes x to y. The axis length does not matter: (0, 0, 2) must give the
// very same matrix as (0, 0, 1). A default-built axis gives the identity even with an angle of 1.
TEST(mVMatrix, RotationAboutAxis)
{
    const double halfPi = std::acos(0.0);
    const mVMatrix z = mVMatrix::s_GetRotationMatrix(mVVector(0, 0, 1), halfPi);
    ExpectNear(z, Make(3, 3, {0, -1, 0, 1, 0, 0, 0, 0, 1}), 1e-15);
    ExpectNear(mVMatrix::s_GetRotationMatrix(mVVector(0, 0, 2), halfPi), z, 0);
    EXPECT_TRUE(mVMatrix::s_GetRotationMatrix(mVVector(), 1.0).IsIdentity());

    // Rodrigues against scipy: Rotation.from_rotvec(0.7 * normalize([1, 2, 2])).as_matrix()
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(mVVector(1, 2, 2), 0.7);
    // The axis (1, 2, 2) has length 3, so the unit axis is (1/3, 2/3, 2/3). The diagonal sums to 1
    // + 2 cos 0.7, about 2.5297.
    const mVMatrix expected = Make(3, 3,
                                   {0.7909708331417675, -0.3772211664439025, 0.48173574987301876,
                                    0.48173574987301876, 0.8693567707136046, -0.11022464565011408,
                                    -0.3772211664439025, 0.31925381250834656, 0.8693567707136046});
    ExpectNear(r, expected, 1e-12);
}

// A pair of directions. They need not have unit length, nor the same length as each other.
struct FromToCase
{
    const char* name;
    mVVector from;
    mVVector to;
};

void PrintTo(const FromToCase& c, std::ostream* os)
{
    *os << c.name;
}

class mVMatrixFromTo : public testing::TestWithParam<FromToCase>
{
};

// A determinant of +1 rules out a reflection, which could also carry one direction onto the other.
// Both vectors are normalized before the comparison because a rotation keeps the length of from,
// which may differ from that of to.
TEST_P(mVMatrixFromTo, IsAProperRotationTurningFromOntoTo)
{
    const mVVector& from = GetParam().from;
    mVVector to = GetParam().to;
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(from, to);
    EXPECT_NEAR(Det3(r), 1.0, 1e-12);
    mVVector turned = r * from;
    turned.Normalize();
    to.Normalize();
    EXPECT_NEAR((turned - to).Magnitude(), 0, 1e-12);
}

// For opposite directions the cross product is zero and gives no rotation axis, so another
// perpendicular axis has to be found. Four cases cover this with different zero components.
// SameDirection has a zero cross product as well, but needs no turn.
INSTANTIATE_TEST_SUITE_P(Cases, mVMatrixFromTo,
                         testing::Values(FromToCase{"XToY", {1, 0, 0}, {0, 1, 0}},
                                         FromToCase{"Skew", {1, 2, 3}, {-2, 0.5, 1}},
                                         FromToCase{"ZToMinusZ", {0, 0, 1}, {0, 0, -1}},
                                         FromToCase{"XToMinusX", {1, 0, 0}, {-3, 0, 0}},
                                         FromToCase{"DiagonalOpposite", {1, 1, 0}, {-1, -1, 0}},
                                         FromToCase{
                                             "SkewOpposite", {0.3, -0.2, 0.9}, {-0.3, 0.2, -0.9}},
                                         FromToCase{"SameDirection", {2, 2, 2}, {1, 1, 1}}),
                         test_common::ByName());

// Many rotations carry one direction onto another; these values pin which one is chosen. For
// opposite z the result is diag(1, -1, -1), whose determinant is +1.
TEST(mVMatrix, RotationFromToExactValues)
{
    ExpectNear(mVMatrix::s_GetRotationMatrix(mVVector(1, 0, 0), mVVector(0, 1, 0)),
               Make(3, 3, {0, -1, 0, 1, 0, 0, 0, 0, 1}), 1e-15);
    EXPECT_TRUE(mVMatrix::s_GetRotationMatrix(mVVector(0, 1, 0), mVVector(0, 1, 0)).IsIdentity());
    // Opposite z: a half turn about x (a proper rotation, not a reflection).
    ExpectNear(mVMatrix::s_GetRotationMatrix(mVVector(0, 0, 1), mVVector(0, 0, -1)),
               Make(3, 3, {1, 0, 0, 0, -1, 0, 0, 0, -1}), 1e-15);
}
