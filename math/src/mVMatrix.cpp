/*
 * Implements a dense matrix of doubles: shaping, arithmetic, transforms of points and vectors,
 * linear solving, inversion and binary streaming. The shape and m_data must agree, with rows times
 * columns values stored, and Reshape sets both together. Solving takes two steps: an LUDecompose
 * overwrites the matrix with its factors, then GetSolutionAfterLUDecompose reads them. The pair
 * that passes a pivot list and the pair that does not store different factorizations and must not
 * be mixed. Inverse factors a copy and solves for one unit column at a time.
 */
#include "math/mVMatrix.h"

#include "Jacobi.h"
#include "Perpendicular.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

namespace
{
// An absolute bound, not relative to the size of the matrix. It rejects rows and pivots in the
// pivoted factorization and also decides where a right-hand side starts to count in the forward
// pass.
constexpr double PivotTolerance = 1e-10;
// Used by both the unpivoted factorization and its solver, so a pivot accepted by one is judged
// the same way by the other.
constexpr double UnpivotedTolerance = 1e-9;
} // namespace

mVMatrix::mVMatrix(int rows, int cols)
{
    Reshape(rows, cols);
}

// A list that does not hold exactly n * n values is ignored, which leaves the zero matrix made by
// Reshape.
mVMatrix::mVMatrix(int n, const std::vector<float>& values)
{
    Reshape(n, n);
    if (values.size() == m_data.size())
        std::copy(values.begin(), values.end(), m_data.begin());
}

// The source ends as an empty 0 x 0 matrix, so its shape still matches its storage and it can be
// reused.
mVMatrix::mVMatrix(mVMatrix&& other) noexcept
    : m_rows(std::exchange(other.m_rows, 0)), m_cols(std::exchange(other.m_cols, 0)),
      m_data(std::move(other.m_data))
{
    other.m_data.clear();
}

mVMatrix& mVMatrix::operator=(mVMatrix&& other) noexcept
{
    // Without this test a self-move would zero the shape and clear the data being kept.
    if (this != &other)
    {
        m_rows = std::exchange(other.m_rows, 0);
        m_cols = std::exchange(other.m_cols, 0);
        m_data = std::move(other.m_data);
        other.m_data.clear();
    }
    return *this;
}

// Old contents are not carried over: every element becomes 0, even when the shape stays the same.
// The product and the constructors rely on this.
void mVMatrix::Reshape(int rows, int cols)
{
    assert(rows >= 0 && cols >= 0);
    m_rows = rows;
    m_cols = cols;
    // The factors are widened before multiplying, so the element count is not computed in int.
    m_data.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0.0);
}

// A null pointer gives a zero matrix of the new shape. Otherwise values must hold rows * cols
// numbers and must not point into this matrix, since Reshape overwrites the storage before the
// copy.
void mVMatrix::Set(int rows, int cols, const double* values)
{
    Reshape(rows, cols);
    if (values)
        std::copy(values, values + m_data.size(), m_data.begin());
}

// On a matrix that is not square, the ones stop at the shorter side and the rest stays 0.
void mVMatrix::SetIdentity()
{
    std::fill(m_data.begin(), m_data.end(), 0.0);
    for (int i = 0; i < std::min(m_rows, m_cols); ++i)
        At(i, i) = 1.0;
}

void mVMatrix::Transpose()
{
    // Built in a second matrix because the shape changes when rows and columns differ, and because
    // writing in place would overwrite elements still to be read.
    mVMatrix t(m_cols, m_rows);
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < m_cols; ++j)
            t.At(j, i) = At(i, j);
    *this = std::move(t);
}

mVMatrix mVMatrix::operator*(const mVMatrix& b) const
{
    assert(m_cols == b.m_rows);
    // The new matrix starts at zero, which the += in the inner loop needs.
    mVMatrix r(m_rows, b.m_cols);
    for (int i = 0; i < m_rows; ++i)
        for (int k = 0; k < m_cols; ++k)
        {
            const double aik = At(i, k);
            for (int j = 0; j < b.m_cols; ++j)
                r.At(i, j) += aik * b.At(k, j);
        }
    return r;
}

// With four rows the point is treated as (x, y, z, 1): the fourth column is added as a
// translation, and the last row is neither read nor divided by. With three rows only the linear
// part applies. Other row counts yield a default point.
mVPoint mVMatrix::operator*(const mVPoint& p) const
{
    if (m_rows == 4)
    {
        assert(m_cols >= 4);
        mVPoint r;
        for (int i = 0; i < 3; ++i)
            r[i] = At(i, 0) * p[0] + At(i, 1) * p[1] + At(i, 2) * p[2] + At(i, 3);
        return r;
    }
    if (m_rows == 3)
    {
        assert(m_cols >= 3);
        mVPoint r;
        for (int i = 0; i < 3; ++i)
            r[i] = At(i, 0) * p[0] + At(i, 1) * p[1] + At(i, 2) * p[2];
        return r;
    }
    return {};
}

// Directions have no position, so a fourth column is left out and a translation does not change
// them.
mVVector mVMatrix::operator*(const mVVector& v) const
{
    assert(m_rows >= 3 && m_cols >= 3);
    mVVector r;
    for (int i = 0; i < 3; ++i)
        r[i] = At(i, 0) * v[0] + At(i, 1) * v[1] + At(i, 2) * v[2];
    return r;
}

mVMatrix mVMatrix::operator+(const mVMatrix& b) const
{
    mVMatrix r(*this);
    r += b;
    return r;
}

// The right operand may be larger than this matrix; its surplus rows and columns are ignored.
mVMatrix& mVMatrix::operator+=(const mVMatrix& b)
{
    assert(b.m_rows >= m_rows && b.m_cols >= m_cols);
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < m_cols; ++j)
            At(i, j) += b.At(i, j);
    return *this;
}

// Also accepts shapes that are not square, and is true for an empty matrix because no element
// contradicts it.
bool mVMatrix::IsIdentity() const
{
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < m_cols; ++j)
            if (!mVTolerance::IsZero(At(i, j) - (i == j ? 1.0 : 0.0)))
                return false;
    return true;
}

// Reports whether one of the first 16 stored numbers differs from exactly 0, with no tolerance.
// Three-row matrices answer false whatever they hold.
bool mVMatrix::HasValue() const
{
    if (m_rows == 3)
        return false;
    const size_t count = std::min<size_t>(16, m_data.size());
    return std::any_of(m_data.begin(), m_data.begin() + static_cast<std::ptrdiff_t>(count),
                       [](double v) { return v != 0.0; });
}

// Writes the upper left 4 x 4 block column by column, so the translation lands in out[12] to
// out[14]: element (0, 3) goes to 4 * 3 + 0 = 12.
void mVMatrix::ToArray(double out[16]) const
{
    assert(m_rows >= 4 && m_cols >= 4);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = At(r, c);
}

// Uses the same column by column order as the fixed-size form, for a square matrix of any size.
std::vector<double> mVMatrix::ToArray() const
{
    assert(m_rows == m_cols);
    std::vector<double> out;
    out.reserve(m_data.size());
    for (int c = 0; c < m_cols; ++c)
        for (int r = 0; r < m_rows; ++r)
            out.push_back(At(r, c));
    return out;
}

std::string mVMatrix::Get() const
{
    // Missing elements of a small matrix print as 0 rather than being read out of bounds.
    double e[16] = {};
    std::copy_n(m_data.begin(), std::min<size_t>(16, m_data.size()), e);
    char text[1024];
    if (m_rows == 3)
        std::snprintf(text, sizeof text, "%f,%f,%f,%f,% f, % f, % f, % f,% f", e[0], e[1], e[2],
                      e[3], e[4], e[5], e[6], e[7], e[8]);
    else
        std::snprintf(text, sizeof text,
                      "%f,%f,%f,%f,% f, % f, % f, % f,% f, % f, % f, % f, % f, % f, % f, % f", e[0],
                      e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12],
                      e[13], e[14], e[15]);
    return text;
}

// The counts and values go to locals first, so input that is refused leaves the current matrix as
// it was.
bool mVMatrix::Read(std::istream& in)
{
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    if (!mVStreamIO::Read(in, rows) || !mVStreamIO::Read(in, cols))
    {
        mVStreamIO::Refuse(in, "matrix", "a row and a column count");
        return true;
    }
    if (rows < 0 || cols < 0)
    {
        mVStreamIO::Refuse(in, "matrix",
                           "a shape of 0 or more rows and columns, got " + std::to_string(rows) +
                               " x " + std::to_string(cols));
        return true;
    }
    std::vector<double> values;
    // The row count is widened before multiplying: 100000 x 100000 is 10^10 elements, too many for
    // a 32-bit product.
    if (!mVStreamIO::ReadValues(in, static_cast<int64_t>(rows) * cols, values, "matrix"))
        return true;
    m_rows = rows;
    m_cols = cols;
    m_data = std::move(values);
    return true;
}

// The order and widths must match Read: two 32-bit counts, then the raw doubles in storage order
// and in the machine's own representation.
void mVMatrix::Write(std::ostream& out) const
{
    mVStreamIO::Write(out, static_cast<std::int32_t>(m_rows));
    mVStreamIO::Write(out, static_cast<std::int32_t>(m_cols));
    out.write(reinterpret_cast<const char*>(m_data.data()),
              static_cast<std::streamsize>(m_data.size() * sizeof(double)));
}

// Factors column by column with row exchanges. Afterwards U fills the diagonal and above, and L
// lies below with its diagonal of ones implied. For rows (0, 2) and (3, 1) the first column picks
// row 1, so the rows are swapped and pivots becomes {1, 1}. A false result can leave the matrix
// partly factored.
bool mVMatrix::LUDecompose(std::vector<int>& pivots)
{
    if (m_rows != m_cols)
        return false;
    const int n = m_rows;
    std::vector<double> scale(static_cast<size_t>(n));
    // The first column of each row that is not zero. The factors keep the zeros before it,
    // so the sums below start there: the terms left out are zero and the values the same.
    // Banded systems (the spline fits) thus cost about n^2 times the band width, not n^3.
    std::vector<int> lead(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
    {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(At(i, j)));
        // A row of near zeros makes the matrix singular. Refusing it here also keeps the
        // reciprocal below finite and guarantees that the search for the first nonzero entry ends
        // inside the row.
        if (big < PivotTolerance)
            return false;
        scale[static_cast<size_t>(i)] = 1.0 / big;
        int& first = lead[static_cast<size_t>(i)];
        while (At(i, first) == 0.0)
            ++first;
    }
    pivots.assign(static_cast<size_t>(n), 0);
    for (int j = 0; j < n; ++j)
    {
        // Entries above the diagonal become part of U. They must be finished first, because the
        // rows from j down subtract products with them.
        for (int i = 0; i < j; ++i)
        {
            double sum = At(i, j);
            for (int k = lead[static_cast<size_t>(i)]; k < i; ++k)
                sum -= At(i, k) * At(k, j);
            At(i, j) = sum;
        }
        double big = 0.0;
        int imax = 0;
        for (int i = j; i < n; ++i)
        {
            double sum = At(i, j);
            for (int k = lead[static_cast<size_t>(i)]; k < j; ++k)
                sum -= At(i, k) * At(k, j);
            At(i, j) = sum;
            // Candidates are weighed by the largest original entry of their row, so a row
            // multiplied by a big factor does not win the pivot for that reason alone.
            const double merit = scale[static_cast<size_t>(i)] * std::fabs(sum);
            if (merit >= big)
            {
                big = merit;
                imax = i;
            }
        }
        if (imax != j)
        {
            for (int k = 0; k < n; ++k)
                std::swap(At(imax, k), At(j, k));
            // Row j is now finished and its scale is not needed again, so only the row moved down
            // takes one over. The lead entries are exchanged in full because later columns still
            // read both.
            scale[static_cast<size_t>(imax)] = scale[static_cast<size_t>(j)];
            std::swap(lead[static_cast<size_t>(imax)], lead[static_cast<size_t>(j)]);
        }
        // Records the exchange made at step j, not a final permutation. The solver has to replay
        // the exchanges in the same order.
        pivots[static_cast<size_t>(j)] = imax;
        if (std::fabs(At(j, j)) < PivotTolerance)
            return false;
        const double inv = 1.0 / At(j, j);
        for (int i = j + 1; i < n; ++i)
            At(i, j) *= inv;
    }
    return true;
}

namespace
{
// Forward and back substitution of the pivoted decomposition for one right-hand side,
// reached through an accessor so the point-list form can reuse it per coordinate.
template <typename Access>
void PivotedSubstitute(const mVMatrix& a, const std::vector<int>& pivots, int n, Access b)
{
    // Index of the first right-hand side entry above the tolerance, or -1 while none has been
    // found. The forward sums start there, which skips the leading zeros of the unit columns used
    // by Inverse.
    int first = -1;
    for (int i = 0; i < n; ++i)
    {
        const int ip = pivots[static_cast<size_t>(i)];
        assert(ip >= 0 && ip < n);
        // Replays exchange i on the right-hand side while eliminating, so b ends up in the row
        // order of the factors. There is no division in this pass since the diagonal of L is 1.
        double s = b(ip);
        b(ip) = b(i);
        if (first >= 0)
            for (int k = first; k < i; ++k)
                s -= a[i][k] * b(k);
        else if (std::fabs(s) > PivotTolerance)
            first = i;
        b(i) = s;
    }
    // Works upward because row i needs the unknowns after it, which by then have replaced their
    // entries in b.
    for (int i = n - 1; i >= 0; --i)
    {
        double s = b(i);
        for (int k = i + 1; k < n; ++k)
            s -= a[i][k] * b(k);
        b(i) = s / a[i][i];
    }
}

template <typename In, typename Out> bool UnpivotedSubstitute(const mVMatrix& a, int n, In b, Out x)
{
    // The forward result is kept apart from x, so b is read in full before x is written and the
    // two may share storage.
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        double s = b(i);
        for (int k = 0; k < i; ++k)
            s -= a[i][k] * y[static_cast<size_t>(k)];
        y[static_cast<size_t>(i)] = s;
    }
    for (int i = n - 1; i >= 0; --i)
    {
        // The factorization does not test the last pivot of a square matrix, so it has to be
        // tested here before dividing. On failure x may already hold some values.
        if (std::fabs(a[i][i]) < UnpivotedTolerance)
            return false;
        double s = y[static_cast<size_t>(i)];
        for (int k = i + 1; k < n; ++k)
            s -= a[i][k] * x(k);
        x(i) = s / a[i][i];
    }
    return true;
}
} // namespace

// Solves in place: b holds the right-hand side on entry and the solution on return. The matrix
// must already hold pivoted factors.
bool mVMatrix::GetSolutionAfterLUDecompose(const std::vector<int>& pivots, double* b) const
{
    if (m_rows != m_cols)
        return false;
    PivotedSubstitute(*this, pivots, m_rows, [b](int i) -> double& { return b[i]; });
    return true;
}

bool mVMatrix::GetSolutionAfterLUDecompose(const std::vector<int>& pivots,
                                           std::vector<mVPoint>& b) const
{
    if (m_rows != m_cols)
        return false;
    assert(b.size() >= static_cast<size_t>(m_rows));
    // Each coordinate is a separate right-hand side, so one factorization serves all three.
    for (int c = 0; c < 3; ++c)
        PivotedSubstitute(*this, pivots, m_rows,
                          [&b, c](int i) -> double& { return b[static_cast<size_t>(i)][c]; });
    return true;
}

// Factors without row exchanges, completing row i of U and then column i of L. Rows (4, 2) and (2,
// 3) give the multiplier 2 / 4 = 0.5 and the pivot 3 - 0.5 * 2 = 2. A regular matrix can still be
// refused if a pivot met on the way is near zero.
bool mVMatrix::LUDecompose()
{
    const int inner = std::min(m_rows, m_cols);
    for (int i = 0; i < m_rows; ++i)
    {
        for (int k = i; k < m_cols; ++k)
        {
            double sum = At(i, k);
            for (int l = 0; l < i; ++l)
                sum -= At(i, l) * At(l, k);
            At(i, k) = sum;
        }
        for (int l = i + 1; l < inner; ++l)
        {
            if (std::fabs(At(i, i)) < UnpivotedTolerance)
                return false;
            double sum = At(l, i);
            for (int m = 0; m < i; ++m)
                sum -= At(l, m) * At(m, i);
            At(l, i) = sum / At(i, i);
        }
    }
    return true;
}

bool mVMatrix::GetSolutionAfterLUDecompose(const double* b, double* x) const
{
    return UnpivotedSubstitute(
        *this, m_rows, [b](int i) { return b[i]; }, [x](int i) -> double& { return x[i]; });
}

bool mVMatrix::GetSolutionAfterLUDecompose(const std::vector<mVPoint>& b,
                                           std::vector<mVPoint>& x) const
{
    assert(b.size() >= static_cast<size_t>(m_rows));
    // Grows x when it is too short but does not shrink it, so entries beyond the row count keep
    // their values.
    x.resize(std::max(x.size(), static_cast<size_t>(m_rows)));
    for (int c = 0; c < 3; ++c)
        if (!UnpivotedSubstitute(
                *this, m_rows, [&b, c](int i) { return b[static_cast<size_t>(i)][c]; },
                [&x, c](int i) -> double& { return x[static_cast<size_t>(i)][c]; }))
            return false;
    return true;
}

bool mVMatrix::Inverse()
{
    if (m_rows != m_cols)
        return false;
    // The factors go into a copy, so a singular matrix is left unchanged and the results can be
    // written straight into this one.
    mVMatrix lu(*this);
    std::vector<int> pivots;
    if (!lu.LUDecompose(pivots))
        return false;
    const int n = m_rows;
    std::vector<double> column(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        std::fill(column.begin(), column.end(), 0.0);
        column[static_cast<size_t>(i)] = 1.0;
        lu.GetSolutionAfterLUDecompose(pivots, column.data());
        for (int r = 0; r < n; ++r)
            At(r, i) = column[static_cast<size_t>(r)];
    }
    return true;
}

// Works on the leading n x n block, n being the column count. The matrix v must already be that
// large, because nothing is reshaped here.
bool mVMatrix::JacobiEigen(double* values, mVMatrix& v) const
{
    const int n = m_cols;
    assert(m_rows >= n && v.m_rows >= n && v.m_cols >= n);
    return mVDetail::JacobiEigen(
        n, [this](int i, int j) -> double& { return At(i, j); },
        [&v](int i, int j) -> double& { return v.At(i, j); }, values);
}

mVMatrix mVMatrix::s_GetRotationMatrix(const mVVector& from, const mVVector& to)
{
    mVVector axis = from * to;
    // A zero cross product means that the directions are parallel or opposed, and the sign of the
    // dot product tells which. Opposed directions have no unique axis, so a perpendicular one is
    // chosen for the half turn.
    if (axis.IsZero())
    {
        if (from.Dot(to) < 0.0)
            return s_GetRotationMatrix(mVDetail::PerpendicularAxis(from), from.AngleWith(to));
        mVMatrix identity(3, 3);
        identity.SetIdentity();
        return identity;
    }
    axis.Normalize();
    return s_GetRotationMatrix(axis, from.AngleWith(to));
}

// A zero axis gives the identity; other axes need not have unit length.
mVMatrix mVMatrix::s_GetRotationMatrix(const mVVector& axis, double angle)
{
    mVMatrix r(3, 3);
    if (axis.IsZero())
    {
        r.SetIdentity();
        return r;
    }
    mVVector u = axis;
    u.Normalize();
    const double x = u[0], y = u[1], z = u[2];
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    // The axis-angle formula, listed row by row. A quarter turn about z has c = 0, s = 1, t = 1
    // and gives rows (0, -1, 0), (1, 0, 0), (0, 0, 1), which takes x to y.
    const double values[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                              t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                              t * x * z - s * y, t * y * z + s * x, t * z * z + c};
    r.Set(3, 3, values);
    return r;
}
