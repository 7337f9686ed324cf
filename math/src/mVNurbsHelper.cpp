/*
 * Evaluates B-spline basis functions and prepares the numbers needed for fitting and integrating
 * splines. Parameterize turns points into parameters that end at 1, and the two knot builders turn
 * such parameters into clamped knot vectors over 0 to 1. Evaluation first locates the knot span
 * with FindSpan and then computes the basis functions and derivatives that belong to it. The Gauss
 * rules come from a table for small sizes and from an iteration for larger ones. The functions
 * keep no state between calls.
 */
#include "math/mVNurbsHelper.h"

#include "BasisFunctions.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
// Gauss-Legendre rules of 2 .. 11 points (nodes ascending, then weights), rounded to 12
// significant digits as stored lengths were computed with them.
const std::vector<std::vector<double>> GaussTable = {
    {-0.57735026919, 0.57735026919},
    {1.0, 1.0},
    {-0.774596669241, 0.0, 0.774596669241},
    {0.555555555556, 0.888888888889, 0.555555555556},
    {-0.861136311594, -0.339981043585, 0.339981043585, 0.861136311594},
    {0.347854845137, 0.652145154863, 0.652145154863, 0.347854845137},
    {-0.906179845939, -0.538469310106, 0.0, 0.538469310106, 0.906179845939},
    {0.236926885056, 0.478628670499, 0.568888888889, 0.478628670499, 0.236926885056},
    {-0.932469514203, -0.661209386466, -0.238619186083, 0.238619186083, 0.661209386466,
     0.932469514203},
    {0.171324492379, 0.360761573048, 0.467913934573, 0.467913934573, 0.360761573048,
     0.171324492379},
    {-0.949107912343, -0.741531185599, -0.405845151377, 0.0, 0.405845151377, 0.741531185599,
     0.949107912343},
    {0.129484966169, 0.279705391489, 0.381830050505, 0.417959183673, 0.381830050505, 0.279705391489,
     0.129484966169},
    {-0.960289856498, -0.796666477414, -0.525532409916, -0.183434642496, 0.183434642496,
     0.525532409916, 0.796666477414, 0.960289856498},
    {0.10122853629, 0.222381034453, 0.313706645878, 0.362683783378, 0.362683783378, 0.313706645878,
     0.222381034453, 0.10122853629},
    {-0.968160239508, -0.836031107327, -0.613371432701, -0.324253423404, 0.0, 0.324253423404,
     0.613371432701, 0.836031107327, 0.968160239508},
    {0.0812743883616, 0.180648160695, 0.260610696403, 0.31234707704, 0.330239355001, 0.31234707704,
     0.260610696403, 0.180648160695, 0.0812743883616},
    {-0.973906528517, -0.865063366689, -0.679409568299, -0.433395394129, -0.148874338982,
     0.148874338982, 0.433395394129, 0.679409568299, 0.865063366689, 0.973906528517},
    {0.0666713443087, 0.149451349151, 0.219086362516, 0.26926671931, 0.295524224715, 0.295524224715,
     0.26926671931, 0.219086362516, 0.149451349151, 0.0666713443087},
    {-0.978228658146, -0.887062599768, -0.730152005574, -0.519096129207, -0.269543155952, 0.0,
     0.269543155952, 0.519096129207, 0.730152005574, 0.887062599768, 0.978228658146},
    {0.0556685671162, 0.125580369465, 0.186290210928, 0.233193764592, 0.26280454451, 0.272925086778,
     0.26280454451, 0.233193764592, 0.186290210928, 0.125580369465, 0.0556685671162},
};
// Must agree with the table: each size from 2 up takes two rows, so 11 points use rows 18 and 19,
// the last ones.
constexpr int MaxTabledPoints = 11;

// The k-point rule by Newton iteration on the Legendre polynomial P_k.
void ComputeGaussRule(int k, std::vector<double>& nodes, std::vector<double>& weights)
{
    for (int i = 0; i < (k + 1) / 2; ++i)
    {
        // A close starting guess for root i, counted from the largest down, so that the iteration
        // converges to that root and not to a neighbour.
        double x = std::cos(std::acos(-1.0) * (i + 0.75) / (k + 0.5));
        double dp = 1.0;
        for (int iter = 0; iter < 100; ++iter)
        {
            double p0 = 1.0;
            double p1 = x;
            // Three-term recurrence: after the loop p1 is P_k(x) and p0 is P_(k-1)(x), the two
            // values needed for the derivative.
            for (int j = 2; j <= k; ++j)
            {
                const double p2 = ((2.0 * j - 1.0) * x * p1 - (j - 1.0) * p0) / j;
                p0 = p1;
                p1 = p2;
            }
            // The divisor is not zero because the roots lie strictly between -1 and 1.
            dp = k * (x * p1 - p0) / (x * x - 1.0);
            const double dx = p1 / dp;
            x -= dx;
            if (std::fabs(dx) < 1e-15)
                break;
        }
        const double w = 2.0 / ((1.0 - x * x) * dp * dp);
        const auto lo = static_cast<size_t>(i);
        const auto hi = static_cast<size_t>(k - 1 - i);
        // The largest root comes first, so its negative goes to the front and the nodes come out
        // ascending.
        nodes[lo] = -x;
        nodes[hi] = x;
        weights[lo] = weights[hi] = w;
    }
    // The middle root of an odd rule is 0, but the iteration may leave a tiny remainder.
    if (k % 2 == 1)
        nodes[static_cast<size_t>(k / 2)] = 0.0;
}
} // namespace

// Returns an index from p to n - 1, where n is the number of basis functions. For p = 2 and knots
// 0, 0, 0, 0.5, 1, 1, 1, n is 4: u = 0.5 moves low to 3 and returns 3, while u = 0.2 returns 2.
int mVNurbsHelper::FindSpan(int p, const std::vector<double>& U, double u)
{
    const int n = static_cast<int>(U.size()) - p - 1;
    assert(p >= 0 && n > p);
    // The spans are half open, so the end of the range would belong to none. It is assigned to the
    // last one, along with larger values.
    if (u >= U[static_cast<size_t>(n)])
        return n - 1;
    // Also catches NaN, which no comparison below could place.
    if (!(u >= U[static_cast<size_t>(p)]))
        return p;
    // Bisection on U[low] <= u < U[high]; the gap halves every turn, so it ends even for
    // knot vectors that are not ascending.
    int low = p;
    int high = n;
    while (high - low > 1)
    {
        const int mid = (low + high) / 2;
        if (u < U[static_cast<size_t>(mid)])
            high = mid;
        else
            low = mid;
    }
    return low;
}

// Row k of ders receives the p + 1 values of derivative order k at u. The order is limited to 0
// through p, so ders can have fewer rows than d asks for, and callers should go by its size.
void mVNurbsHelper::GetBasisFunctionValue(int p, const std::vector<double>& U, double u, int d,
                                          std::vector<std::vector<double>>& ders, int& span)
{
    span = FindSpan(p, U, u);
    d = std::clamp(d, 0, p);
    mVBasis::Scratch scratch;
    const double* values =
        mVBasis::Ders(p, U.data(), span, u, d, scratch.Get(mVBasis::ScratchSize(p, d)));
    ders.resize(static_cast<size_t>(d + 1));
    // Ders returns one flat block with p + 1 numbers per order; the rows are copied out before
    // scratch goes out of scope.
    for (int k = 0; k <= d; ++k)
        ders[static_cast<size_t>(k)].assign(values + k * (p + 1), values + (k + 1) * (p + 1));
}

// Same evaluation for callers that may not need the span: a null pointer skips it.
void mVNurbsHelper::GetBasisFunctionValue2(int p, const std::vector<double>& U, double u, int d,
                                           std::vector<std::vector<double>>& ders, int* span)
{
    int s = 0;
    GetBasisFunctionValue(p, U, u, d, ders, s);
    if (span)
        *span = s;
}

void mVNurbsHelper::FixInterpolateKnotVec(int p, bool closed, const std::vector<double>& t,
                                          std::vector<double>& knots)
{
    assert(p >= 0);
    const int N = static_cast<int>(t.size());
    // In the closed case the interior parameters become the inner knots directly. With p + 1 knots
    // at each end and N - 2 between them, the length is N + 2 * p.
    if (closed)
    {
        knots.assign(static_cast<size_t>(std::max(N + 2 * p, 0)), 0.0);
        for (int j = 1; j <= N - 2; ++j)
            knots[static_cast<size_t>(p + j)] = t[static_cast<size_t>(j)];
        // The limit matters when N and p are both 0: the vector is then empty and a fill of p + 1
        // would start before it.
        std::fill(knots.end() - std::min(p + 1, static_cast<int>(knots.size())), knots.end(), 1.0);
        return;
    }
    knots.assign(static_cast<size_t>(N + p + 1), 0.0);
    // Each inner knot is the mean of p consecutive parameters, which keeps the knots in step with
    // the data. For p = 2 and t = 0, 0.2, 0.5, 0.8, 1 the inner knots are 0.35 and 0.65, between
    // three zeros and three ones.
    for (int j = 1; j <= N - p - 1; ++j)
    {
        double sum = 0.0;
        for (int i = j; i <= j + p - 1; ++i)
            sum += t[static_cast<size_t>(i)];
        knots[static_cast<size_t>(p + j)] = sum / p;
    }
    std::fill(knots.end() - (p + 1), knots.end(), 1.0);
}

// Builds n + p + 1 knots for n control points, where the number of parameters can differ from n.
// The parameters are first condensed to n group means, which are then averaged as in the open
// interpolation case.
void mVNurbsHelper::FixApproximateKnotVec(int p, int n, const std::vector<double>& t,
                                          std::vector<double>& knots)
{
    assert(p >= 0 && n >= 0);
    const int N = static_cast<int>(t.size());
    knots.assign(static_cast<size_t>(n + p + 1), 0.0);
    std::fill(knots.end() - (p + 1), knots.end(), 1.0);
    // Without parameters the clamped ends are set and the inner knots stay 0. Leaving here also
    // keeps t.front() from being called on an empty vector.
    if (N == 0)
        return;
    // Mean parameter of n consecutive groups of nearly equal size.
    std::vector<double> means(static_cast<size_t>(n), 0.0);
    double a = -1.0;
    int start = 0;
    for (int i = 0; i < n; ++i)
    {
        // The running bound advances by the exact group size and is rounded only when used, so the
        // rounding does not pile up. For N = 10 and n = 4 it ends the groups at 2, 4, 7 and 9,
        // giving sizes 3, 2, 3 and 2.
        a += static_cast<double>(N) / n;
        const int end = std::min(static_cast<int>(a + 0.5), N - 1);
        // When there are more groups than parameters some are empty, and these repeat the mean
        // before them, so the means do not fall back to 0.
        double mean = i > 0 ? means[static_cast<size_t>(i - 1)] : t.front();
        if (end >= start)
        {
            double sum = 0.0;
            for (int k = start; k <= end; ++k)
                sum += t[static_cast<size_t>(k)];
            mean = sum / (end - start + 1);
            start = end + 1;
        }
        means[static_cast<size_t>(i)] = mean;
    }
    for (int j = 1; j <= n - p - 1; ++j)
    {
        double sum = 0.0;
        for (int i = j; i <= j + p - 1; ++i)
            sum += means[static_cast<size_t>(i)];
        knots[static_cast<size_t>(p + j)] = sum / p;
    }
}

void mVNurbsHelper::GetGaussWeightAndKnot(int order, std::vector<double>& nodes,
                                          std::vector<double>& weights)
{
    // A rule of k points is exact up to degree 2k - 1, so this choice covers degree order. Order 5
    // gives 3 points, exact to degree 5, and order 22 gives 12, the first size that is computed.
    const int k = std::max(2, order / 2 + 1);
    nodes.assign(static_cast<size_t>(k), 0.0);
    weights.assign(static_cast<size_t>(k), 0.0);
    if (k > MaxTabledPoints)
    {
        ComputeGaussRule(k, nodes, weights);
        return;
    }
    // Nodes and weights alternate in the table, so k = 3 reads rows 2 and 3. They apply to the
    // interval from -1 to 1, and callers have to scale them to their own.
    const auto row = static_cast<size_t>(2 * (k - 2));
    nodes = GaussTable[row];
    weights = GaussTable[row + 1];
}

// Spaces the parameters in proportion to the distances between neighbouring points. Points at 0, 3
// and 4 on a line give 0, 0.75 and 1. A closed run adds the chord back to the first point and so
// returns one parameter more than there are points.
void mVNurbsHelper::Parameterize(const std::vector<mVPoint>& points, bool closed,
                                 std::vector<double>& params)
{
    params.clear();
    const int N = static_cast<int>(points.size());
    if (N == 0)
        return;
    const int c = closed ? N : N - 1;
    std::vector<double> chords(static_cast<size_t>(c));
    double length = 0.0;
    for (int i = 0; i < c; ++i)
    {
        const mVPoint& next = points[static_cast<size_t>((i + 1) % N)];
        chords[static_cast<size_t>(i)] = points[static_cast<size_t>(i)].DistanceToPoint(next);
        length += chords[static_cast<size_t>(i)];
    }
    params.assign(static_cast<size_t>(c + 1), 0.0);
    // If all points coincide there is no length to divide by; the parameters stay 0 except for the
    // last.
    if (length > 0.0)
        for (int i = 0; i < c; ++i)
            params[static_cast<size_t>(i + 1)] =
                params[static_cast<size_t>(i)] + chords[static_cast<size_t>(i)] / length;
    // Set outright because the summed fractions can miss 1 by rounding, and the knot vectors end
    // at exactly 1. A single open point therefore gets the parameter 1.
    params.back() = 1.0;
}
