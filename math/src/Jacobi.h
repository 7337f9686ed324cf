#pragma once
// Internal: the cyclic-by-largest Jacobi eigen solver of mVMatrix, over any storage, so that
// the principal-axis fits can run it on a 3x3 array on the stack with the same arithmetic.

#include <cmath>

namespace mVDetail
{
constexpr double JacobiConvergence = 1e-6;
constexpr int JacobiMaxRotations = 60;

// a(i, j) and v(i, j) give references to the entries of the symmetric n x n matrix (which is
// destroyed) and of the eigenvector matrix (eigenvectors in its columns). False when the
// rotations do not converge.
template <typename A, typename V> bool JacobiEigen(int n, A a, V v, double* values)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            v(i, j) = i == j ? 1.0 : 0.0;

    for (int pass = 1;; ++pass)
    {
        int p = 0;
        int q = 0;
        double best = 0.0;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (std::fabs(a(i, j)) > best)
                {
                    best = std::fabs(a(i, j));
                    p = i;
                    q = j;
                }
        if (best < JacobiConvergence)
            break;
        if (pass > JacobiMaxRotations)
            return false;

        const double app = a(p, p);
        const double aqq = a(q, q);
        const double apq = a(p, q);
        const double x = -apq;
        const double y = (aqq - app) / 2.0;
        double w = x / std::sqrt(x * x + y * y);
        if (y < 0.0)
            w = -w;
        const double s = w / std::sqrt(2.0 * (1.0 + std::sqrt(1.0 - w * w)));
        const double s2 = s * s;
        const double c2 = 1.0 - s2;
        const double c = std::sqrt(c2);
        a(p, p) = aqq * s2 + app * c2 + apq * w;
        a(q, q) = aqq * c2 + app * s2 - apq * w;
        a(p, q) = 0.0;
        a(q, p) = 0.0;
        for (int k = 0; k < n; ++k)
        {
            if (k == p || k == q)
                continue;
            double t = a(p, k);
            a(p, k) = s * a(q, k) + c * t;
            a(q, k) = c * a(q, k) - s * t;
            t = a(k, p);
            a(k, p) = s * a(k, q) + c * t;
            a(k, q) = c * a(k, q) - s * t;
        }
        for (int k = 0; k < n; ++k)
        {
            const double t = v(k, p);
            v(k, p) = c * t + s * v(k, q);
            v(k, q) = c * v(k, q) - s * t;
        }
    }
    for (int i = 0; i < n; ++i)
        values[i] = a(i, i);
    return true;
}
} // namespace mVDetail
