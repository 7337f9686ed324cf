#pragma once
// The static B-spline machinery: span search, basis functions and their derivatives, knot
// vectors for fitting, Gauss-Legendre rules and chord-length parameters.

#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <vector>

class MV_MATH_EXPORT mVNurbsHelper
{
public:
    mVNurbsHelper& operator=(const mVNurbsHelper&) { return *this; }

    // The span index i in [p, n - 1] (n = U.size() - p - 1) with U[i] <= u < U[i + 1]; u at or
    // past either end of the domain [U[p], U[n]] gives the first or the last span.
    // Needs U.size() >= 2p + 2.
    static int FindSpan(int p, const std::vector<double>& U, double u);
    // Row k (k = 0 .. min(p, d)) holds the k-th derivatives of the p + 1 basis functions that
    // are non-zero at u (N[span-p] .. N[span]); the span is returned through span.
    static void GetBasisFunctionValue(int p, const std::vector<double>& U, double u, int d,
                                      std::vector<std::vector<double>>& ders, int& span);
    // The same; span is stored only when not null.
    static void GetBasisFunctionValue2(int p, const std::vector<double>& U, double u, int d,
                                       std::vector<std::vector<double>>& ders, int* span);
    // Clamped knots on [0, 1] for interpolating at the parameters t (averaging technique;
    // a closed list takes its parameters t[1] .. t[N-2] as interior knots).
    static void FixInterpolateKnotVec(int p, bool closed, const std::vector<double>& t,
                                      std::vector<double>& knots);
    // Clamped knots on [0, 1] for approximating at the ascending parameters t with n control
    // points; t needs at least n entries.
    static void FixApproximateKnotVec(int p, int n, const std::vector<double>& t,
                                      std::vector<double>& knots);
    // The order / 2 + 1 point Gauss-Legendre rule on [-1, 1] (at least two points), exact for
    // polynomials of degree order; nodes ascending. Up to 11 points the tabled values rounded
    // to 12 significant digits, beyond that computed to full precision.
    static void GetGaussWeightAndKnot(int order, std::vector<double>& nodes,
                                      std::vector<double>& weights);
    // Chord-length parameters from 0 to exactly 1; a closed list gets one more for the return
    // to its first point. Coincident points (no length) give 0 up to the last, which is 1.
    static void Parameterize(const std::vector<mVPoint>& points, bool closed,
                             std::vector<double>& params);
};
