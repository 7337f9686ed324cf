#pragma once
// The dense matrix of doubles: 3x3 rotations, 4x4 rigid transforms (translation in column 3,
// acting on column vectors) and the small linear systems of curve fitting.

#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <iosfwd>
#include <string>
#include <vector>

// Row-major rows x cols doubles. Binary form: int32 rows, int32 cols, rows*cols doubles.
class MV_MATH_EXPORT mVMatrix
{
public:
    mVMatrix() = default;
    // rows x cols zeros.
    mVMatrix(int rows, int cols);
    // n x n from exactly n*n floats in row-major order; any other count gives zeros.
    mVMatrix(int n, const std::vector<float>& values);
    mVMatrix(const mVMatrix& other) = default;
    mVMatrix& operator=(const mVMatrix& other) = default;
    mVMatrix(mVMatrix&& other) noexcept;
    mVMatrix& operator=(mVMatrix&& other) noexcept;
    ~mVMatrix() = default;

    // Reshapes to rows x cols and copies rows*cols doubles from values (zeros when null).
    void Set(int rows, int cols, const double* values);
    void SetIdentity();
    void Transpose();
    int GetRow() const { return m_rows; }
    int GetCol() const { return m_cols; }
    // Row i, writable through the pointer; i is not checked.
    double* operator[](int i) const { return m_data.data() + static_cast<size_t>(i) * m_cols; }

    // Shapes are the caller's: cols of this equal rows of b.
    mVMatrix operator*(const mVMatrix& b) const;
    // 4 rows: affine transform; 3 rows: linear part; otherwise (0, 0, 0).
    mVPoint operator*(const mVPoint& p) const;
    // Upper-left 3x3 times v; the matrix is at least 3x3.
    mVVector operator*(const mVVector& v) const;
    mVMatrix operator+(const mVMatrix& b) const;
    mVMatrix& operator+=(const mVMatrix& b);

    // Every element within 1e-7 (strictly) of the identity; an empty matrix is one.
    bool IsIdentity() const;
    // False for 3-row matrices; otherwise whether any of the first 16 elements is non-zero.
    bool HasValue() const;
    // A 4x4 (at least) matrix as 16 doubles in column-major order for the graphics interface.
    void ToArray(double out[16]) const;
    // A square matrix's elements in column-major order.
    std::vector<double> ToArray() const;
    // Text of the first 9 (3-row matrices) or 16 elements.
    std::string Get() const;
    // Reads the binary form. A negative or overflowing shape, or more elements than the
    // stream holds, leaves the matrix unchanged and the stream failed (mVStreamIO::Refuse).
    // Returns true.
    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

    // Pivoted LU decomposition in place (Crout, implicit row scaling); pivots gets n entries.
    // False for a non-square or singular matrix (left partly decomposed).
    bool LUDecompose(std::vector<int>& pivots);
    // Solves A x = b in place after the pivoted decomposition; false when not square.
    bool GetSolutionAfterLUDecompose(const std::vector<int>& pivots, double* b) const;
    // The same for the x, y and z coordinates of n points.
    bool GetSolutionAfterLUDecompose(const std::vector<int>& pivots, std::vector<mVPoint>& b) const;
    // LU decomposition without pivoting; false on a pivot below 1e-9.
    bool LUDecompose();
    // Solves with the unpivoted decomposition: b is read, x written.
    bool GetSolutionAfterLUDecompose(const double* b, double* x) const;
    bool GetSolutionAfterLUDecompose(const std::vector<mVPoint>& b, std::vector<mVPoint>& x) const;
    // Replaces the matrix by its inverse; false (unchanged) when not square or singular.
    bool Inverse();
    // Eigenvalues (unsorted) and eigenvectors (columns of v, which must be at least n x n)
    // of a symmetric n x n matrix by Jacobi rotations; false after 60 rotations without
    // convergence. Overwrites this matrix's elements although declared const.
    bool JacobiEigen(double* values, mVMatrix& v) const;

    // 3x3 rotation turning from onto to (half turn about a perpendicular axis when opposite).
    static mVMatrix s_GetRotationMatrix(const mVVector& from, const mVVector& to);
    // 3x3 right-handed rotation about axis by angle radians; identity for a zero axis.
    static mVMatrix s_GetRotationMatrix(const mVVector& axis, double angle);

private:
    double& At(int i, int j) const { return (*this)[i][j]; }
    void Reshape(int rows, int cols);

    int m_rows = 0;
    int m_cols = 0;
    // One row-major block; rows are addressed by offset, so copies and moves stay trivial.
    // Mutable because rows are writable through the const operator[] and JacobiEigen.
    mutable std::vector<double> m_data;
};
