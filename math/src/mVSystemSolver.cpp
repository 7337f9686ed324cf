/*
 * Solves the sparse square system A X = B by LU factorisation, with one solution column per column
 * of B. The caller must size X like B beforehand; X is written only after every check has passed.
 */
#include "math/mVSystemSolver.h"

#include "math/mVMatrix.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <new>

bool mVSystemSolver::Solve(const std::vector<mVTriplet>& triplets, const mVMatrix& B, mVMatrix& X)
{
    const int n = B.GetRow();
    const int m = B.GetCol();
    if (n <= 0 || m <= 0 || X.GetRow() != n || X.GetCol() != m)
        return false;
    // Eigen does not check triplet indices in release builds, and a bad one would write out of
    // bounds.
    for (const mVTriplet& t : triplets)
        if (t.row() < 0 || t.row() >= n || t.col() < 0 || t.col() >= n)
            return false;
    try
    {
        Eigen::SparseMatrix<double> A(n, n);
        // Triplets naming the same cell are summed, so callers may add contributions piecemeal.
        A.setFromTriplets(triplets.begin(), triplets.end());
        A.makeCompressed();
        Eigen::MatrixXd rhs(n, m);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j)
                rhs(i, j) = B[i][j];
        Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
        // The column ordering found here must precede factorize, which relies on it.
        lu.analyzePattern(A);
        lu.factorize(A);
        if (lu.info() != Eigen::Success)
            return false;
        const Eigen::MatrixXd solution = lu.solve(rhs);
        // Only exact zero pivots fail the factorisation; a near-singular one shows here.
        if (lu.info() != Eigen::Success || !solution.allFinite())
            return false;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j)
                X[i][j] = solution(i, j);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
