/*
 * Checks the sparse solver for A X = B, where A is a list of (row, column, value) triplets and B
 * and X are dense, with one column per right-hand side. The caller sizes X beforehand; Solve fills
 * it and returns true, or returns false and leaves it as it was. Expected values come from small
 * systems solved by hand and from a SciPy reference.
 */
#include "math/mVSystemSolver.h"

#include "math/mVMatrix.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// Entries count up row by row from start, so each is distinct and a swapped row or column shows:
// Filled(4, 3, 1.0) has 4, 5, 6 in row 1.
mVMatrix Filled(int rows, int cols, double start)
{
    mVMatrix m(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            m[i][j] = start + i * cols + j;
    return m;
}

// A size mismatch ends the helper before any indexing, but a failed ASSERT returns only from here
// and the calling test goes on.
void ExpectSame(const mVMatrix& a, const mVMatrix& b, double tol)
{
    ASSERT_EQ(a.GetRow(), b.GetRow());
    ASSERT_EQ(a.GetCol(), b.GetCol());
    for (int i = 0; i < a.GetRow(); ++i)
        for (int j = 0; j < a.GetCol(); ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}
} // namespace

TEST(mVSystemSolver, IdentityReturnsTheRightHandSide)
{
    std::vector<mVTriplet> t;
    for (int i = 0; i < 4; ++i)
        t.emplace_back(i, i, 1.0);
    const mVMatrix B = Filled(4, 3, 1.0);
    mVMatrix X(4, 3);
    ASSERT_TRUE(mVSystemSolver::Solve(t, B, X));
    ExpectSame(X, B, 1e-15);
}

TEST(mVSystemSolver, RepeatedEntriesAddUp)
{
    // The two (0, 0) entries form one coefficient of 4. Keeping only the second would give X[0][0]
    // = 4 / 2.5 = 1.6.
    const std::vector<mVTriplet> t = {{0, 0, 1.5}, {0, 0, 2.5}, {1, 1, 2.0}, {0, 1, 1.0}};
    mVMatrix B(2, 1);
    B[0][0] = 6.0;
    B[1][0] = 4.0;
    mVMatrix X(2, 1);
    ASSERT_TRUE(mVSystemSolver::Solve(t, B, X));
    EXPECT_NEAR(X[1][0], 2.0, 1e-15);
    EXPECT_NEAR(X[0][0], 1.0, 1e-15); // (6 - 1 * 2) / (1.5 + 2.5)
}

TEST(mVSystemSolver, MatchesScipySpsolve)
{
    // scipy.sparse.linalg.spsolve(coo_matrix((vals, (rows, cols)), shape=(5, 5)).tocsc(), B),
    // the (2, 2) entry given twice (3 + 1.5); printed with %.17g by fixtures/curve_values.py.
    const int rows[] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 2};
    const int cols[] = {0, 1, 0, 1, 2, 2, 4, 1, 3, 0, 3, 4, 2};
    const double vals[] = {4, -1, -1, 4, -1, 3, 1, 2, 5, 1, -1, 6, 1.5};
    std::vector<mVTriplet> t;
    for (int k = 0; k < 13; ++k)
        t.emplace_back(rows[k], cols[k], vals[k]);
    const double b[5][2] = {{1, 0}, {2, 1}, {3, 0}, {4, -1}, {5, 2}};
    // The matrix is not symmetric ((3, 1) is 2, (1, 3) has no entry), so exchanging rows and
    // columns would miss these values. Row 2 shows the summed entry at work: 4.5 * 0.4786 + 0.8462
    // is about 3.
    const double x[5][2] = {{0.43190854870775341, 0.062624254473161028},
                            {0.72763419483101377, 0.25049701789264411},
                            {0.47862823061630216, -0.060636182902584497},
                            {0.50894632206759449, -0.30019880715705766},
                            {0.84617296222664029, 0.27286282306163023}};
    mVMatrix B(5, 2);
    mVMatrix expected(5, 2);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j)
        {
            B[i][j] = b[i][j];
            expected[i][j] = x[i][j];
        }
    mVMatrix X(5, 2);
    ASSERT_TRUE(mVSystemSolver::Solve(t, B, X));
    ExpectSame(X, expected, 1e-14);
}

TEST(mVSystemSolver, RefusesAndLeavesXUnchanged)
{
    // Column 1 has no entry, which makes the matrix singular.
    const std::vector<mVTriplet> emptyColumn = {{0, 0, 1.0}, {1, 0, 2.0}, {2, 2, 1.0}};
    const std::vector<mVTriplet> good = {{0, 0, 1.0}, {1, 1, 1.0}, {2, 2, 1.0}};
    const std::vector<mVTriplet> outside = {{0, 0, 1.0}, {1, 1, 1.0}, {2, 3, 1.0}};
    const std::vector<mVTriplet> negative = {{0, 0, 1.0}, {-1, 1, 1.0}, {2, 2, 1.0}};
    const std::vector<mVTriplet> notANumber = {{0, 0, 1.0}, {1, 1, NAN}, {2, 2, 1.0}};
    const mVMatrix B = Filled(3, 2, 1.0);
    // The last two cases pair good triplets with unfit matrices: an X one column narrower than B,
    // then default-constructed B and X. The others fill X with -7, -6 and so on, so that even
    // writing zeros would be noticed.
    const struct
    {
        const std::vector<mVTriplet>* triplets;
        mVMatrix b;
        mVMatrix x;
    } cases[] = {
        {&emptyColumn, B, Filled(3, 2, -7.0)}, {&outside, B, Filled(3, 2, -7.0)},
        {&negative, B, Filled(3, 2, -7.0)},    {&notANumber, B, Filled(3, 2, -7.0)},
        {&good, B, Filled(3, 1, -7.0)},        {&good, mVMatrix(), mVMatrix()},
    };
    for (const auto& c : cases)
    {
        mVMatrix X = c.x;
        EXPECT_FALSE(mVSystemSolver::Solve(*c.triplets, c.b, X));
        ExpectSame(X, c.x, 0.0);
    }
}
