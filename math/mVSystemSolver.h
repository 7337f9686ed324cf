#pragma once
// Sparse square linear systems with several right-hand sides (sparse LU, COLAMD ordering).

#include "math/mVMathExport.h"

#include <vector>

class mVMatrix;

// One entry (row, column, value) of a sparse matrix; entries on the same position add up.
// Mirrors the accessors of the usual triplet types so both read alike.
struct mVTriplet
{
    mVTriplet() = default;
    mVTriplet(int r, int c, double v) : m_row(r), m_col(c), m_value(v) {}
    int row() const { return m_row; }
    int col() const { return m_col; }
    double value() const { return m_value; }

    int m_row = 0;
    int m_col = 0;
    double m_value = 0.0;
};

class MV_MATH_EXPORT mVSystemSolver
{
public:
    mVSystemSolver& operator=(const mVSystemSolver&) { return *this; }

    // Solves A X = B for the n x n matrix A of the triplets (n = rows of B) and every column of
    // B. False, X unchanged, when B is empty, X does not have B's size, a triplet lies outside
    // n x n, or A is singular (an exactly zero pivot) or the solution is not finite.
    static bool Solve(const std::vector<mVTriplet>& triplets, const mVMatrix& B, mVMatrix& X);
};
