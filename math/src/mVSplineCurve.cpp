/*
 * Holds a B-spline curve as degree, control points and knots, and evaluates, measures, projects
 * onto, cuts, streams and fits it. Evaluation finds the knot span of a parameter and blends the
 * degree + 1 control points that act there; most other queries build on this or on the same basis
 * tables. Interpolation solves one linear system, while approximation repeats a smoothed
 * least-squares fit with varying numbers of control points. Fit points, their parameters and the
 * closed flag travel with the curve and must be set before a least-squares fit. Knot insertion and
 * reversal work on knots running from 0 to 1, so other curves need NormalizeKnot first.
 */
#include "math/mVSplineCurve.h"

#include "BasisFunctions.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "math/mVNurbsHelper.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace
{
constexpr double ParamTolerance = mVTolerance::Zero;
// Newton stops once the foot is this close to perpendicular: the cosine of 89.5 degrees.
const double PerpendicularCosine = std::cos(1.562069680535028);
// Evaluations per start, not steps: a step computed after the last one is dropped.
constexpr int NewtonEvaluations = 5;
constexpr int NearestSpans = 5;
constexpr int SamplesPerSpan = 6;
// Share of smoothness against closeness to the points in the approximation: 0.2 leaves 0.8 for the
// data.
constexpr double EnergyWeight = 0.2;
constexpr int MinApproxPoints = 5;
constexpr int MaxApproxPoints = 500;

// A negative index would turn into a huge one, so sizes that may go negative are clamped before
// the call.
size_t Idx(int i)
{
    return static_cast<size_t>(i);
}

mVVector AsVector(const mVPoint& p)
{
    return {p[0], p[1], p[2]};
}

// The record's reader returns true whatever it read; the stream carries the refusal.
bool RefuseCurve(std::istream& in, const std::string& expected)
{
    mVStreamIO::Refuse(in, "spline curve", expected);
    return true;
}

// Tells whether at least one pair of neighbours differs; an empty or single-point list has no
// length.
bool HasLength(const std::vector<mVPoint>& points)
{
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i] != points[i - 1])
            return true;
    return false;
}

// Equal neighbours pass, and so does an empty list; an infinite or NaN entry fails.
bool IsAscending(const std::vector<double>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (!std::isfinite(values[i]) || (i > 0 && values[i] < values[i - 1]))
            return false;
    return true;
}

// Solves A x = rhs in place by the pivoted LU decomposition.
bool SolveDense(mVMatrix& A, std::vector<mVPoint>& rhs)
{
    std::vector<int> pivots;
    return A.LUDecompose(pivots) && A.GetSolutionAfterLUDecompose(pivots, rhs);
}

// Adds sign times the derivatives of orders 0 .. p - 1 at the domain end u as row (or, when
// transposed, column) base + d of A.
void AddClosingTerms(mVMatrix& A, int p, const std::vector<double>& U, double u, double sign,
                     int base, bool alsoTransposed)
{
    // Calling this with +1 at the start and -1 at the end makes each row say that a derivative at
    // the start minus the same one at the end is zero. For p = 3 these are position, first and
    // second derivative.
    std::vector<std::vector<double>> ders;
    int span = 0;
    mVNurbsHelper::GetBasisFunctionValue(p, U, u, p - 1, ders, span);
    for (int d = 0; d < p; ++d)
        for (int j = 0; j <= p; ++j)
        {
            const double v = sign * ders[Idx(d)][Idx(j)];
            // Added rather than assigned, because on a short curve the start and end can touch the
            // same columns, and the second call must not wipe out the first.
            A[base + d][span - p + j] += v;
            if (alsoTransposed)
                A[span - p + j][base + d] += v;
        }
}
} // namespace

// Takes the data unchecked; HasValidSpan decides later whether it can be evaluated.
mVSplineCurve::mVSplineCurve(int degree, const std::vector<mVPoint>& points,
                             const std::vector<double>& knots)
    : m_degree(degree), m_points(points), m_knots(knots)
{
}

// Builds a single cubic Bezier segment. Its end derivatives are three times the first and last
// control legs, so a third of each tangent makes the curve leave and arrive with exactly the given
// vectors. A null tangent falls back to the chord; with both null the result is the straight
// segment at constant speed.
std::unique_ptr<mVSplineCurve> mVSplineCurve::CreateByEndPointAndTangent(const mVPoint& a,
                                                                         const mVPoint& b,
                                                                         const mVVector* ta,
                                                                         const mVVector* tb)
{
    const mVVector chord = b - a;
    const mVVector startTangent = ta ? *ta : chord;
    const mVVector endTangent = tb ? *tb : chord;
    return std::make_unique<mVSplineCurve>(
        3, std::vector<mVPoint>{a, a + startTangent / 3.0, b - endTangent / 3.0, b},
        std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1});
}

// Replaces the curve only; fit points, fit parameters and the closed flag stay as they were.
void mVSplineCurve::Set(int degree, const std::vector<mVPoint>& points,
                        const std::vector<double>& knots)
{
    m_degree = degree;
    m_points = points;
    m_knots = knots;
}

// The closed flag set here also decides whether FindNearestPoint wraps its parameter or clamps it.
void mVSplineCurve::SetFitInfo(const std::vector<mVPoint>& points,
                               const std::vector<double>& params, bool closed)
{
    m_fitPoints = points;
    m_fitParams = params;
    m_closed = closed;
}

// Sizes the arrays without setting the degree: p = 3 and n = 5 give 5 points and 9 knots. Existing
// entries within the new size are kept.
void mVSplineCurve::AllocateMemory(int p, int n)
{
    m_points.resize(Idx(std::max(n, 0)));
    m_knots.resize(Idx(std::max(n + p + 1, 0)), 0.0);
}

// The precondition for all indexing by span: it guarantees that knots p and n exist, which bound
// the parameter domain. It does not look at the order of the knot values.
bool mVSplineCurve::HasValidSpan() const
{
    const int n = GetCtrlPointNum();
    return m_degree >= 0 && n > m_degree &&
           m_knots.size() == static_cast<size_t>(n) + static_cast<size_t>(m_degree) + 1;
}

mVPoint mVSplineCurve::Evaluate(double u) const
{
    mVPoint point;
    std::vector<mVVector> none;
    Evaluate(u, 0, point, none);
    return point;
}

// Returns true even for a curve without a valid span, which yields a default point and zero
// vectors. In every case ders ends up with exactly d entries, entry k - 1 holding the derivative
// of order k, so callers may index it without checking.
bool mVSplineCurve::Evaluate(double u, int d, mVPoint& point, std::vector<mVVector>& ders) const
{
    d = std::max(d, 0);
    ders.assign(Idx(d), mVVector());
    point = mVPoint();
    if (!HasValidSpan())
        return true;
    const int p = m_degree;
    // Derivatives above the degree vanish, so they are not computed and keep their zero vectors.
    const int dd = std::min(d, p);
    const int span = mVNurbsHelper::FindSpan(p, m_knots, u);
    mVBasis::Scratch scratch;
    const double* N =
        mVBasis::Ders(p, m_knots.data(), span, u, dd, scratch.Get(mVBasis::ScratchSize(p, dd)));
    // Only the control points span - p to span have a nonzero basis function here: p = 3 and span
    // 5 use points 2 to 5.
    const mVPoint* P = m_points.data() + (span - p);
    double x = 0.0, y = 0.0, z = 0.0;
    for (int j = 0; j <= p; ++j)
    {
        x += N[j] * P[j][0];
        y += N[j] * P[j][1];
        z += N[j] * P[j][2];
    }
    point.Set(x, y, z);
    for (int k = 1; k <= dd; ++k)
    {
        // The table holds p + 1 values per order, one order after the other.
        const double* row = N + k * (p + 1);
        mVVector& v = ders[Idx(k - 1)];
        for (int j = 0; j <= p; ++j)
            v += AsVector(P[j]) * row[j];
    }
    return true;
}

// The point may be null when only derivatives are wanted.
bool mVSplineCurve::Calc(double u, int d, mVPoint* point, std::vector<mVVector>& ders) const
{
    mVPoint c;
    Evaluate(u, d, c, ders);
    if (point)
        *point = c;
    return true;
}

// Integrates the speed, the magnitude of the first derivative, by a Gauss rule on each knot span.
// Going span by span matters because the curve is a single polynomial only between neighbouring
// knots. An invalid curve has length 0.
double mVSplineCurve::Length() const
{
    if (!HasValidSpan())
        return 0.0;
    const int p = m_degree;
    std::vector<double> nodes;
    std::vector<double> weights;
    mVNurbsHelper::GetGaussWeightAndKnot(2 * p + 1, nodes, weights);
    // A curve of degree 0 has no first-derivative row to read; d then is 0, the loop below is
    // skipped and the length stays 0.
    const int d = std::min(1, p);
    mVBasis::Scratch scratch;
    double* work = scratch.Get(mVBasis::ScratchSize(p, d));
    double length = 0.0;
    for (int i = p; i < GetCtrlPointNum(); ++i)
    {
        // The nodes lie on -1 to 1 and are mapped by h * node + c: a span from 0.2 to 0.6 has h =
        // 0.2 and c = 0.4. The same h scales the sum afterwards.
        const double h = (m_knots[Idx(i + 1)] - m_knots[Idx(i)]) / 2.0;
        // Repeated knots form spans of zero width, which add nothing.
        if (!(h > 0.0))
            continue;
        const double c = (m_knots[Idx(i + 1)] + m_knots[Idx(i)]) / 2.0;
        double sum = 0.0;
        for (size_t g = 0; g < nodes.size(); ++g)
        {
            const double* N = mVBasis::Ders(p, m_knots.data(), i, h * nodes[g] + c, d, work);
            mVVector t;
            for (int j = 0; j <= p && d > 0; ++j)
                t += AsVector(m_points[Idx(i - p + j)]) * N[p + 1 + j];
            sum += weights[g] * t.Magnitude();
        }
        length += h * sum;
    }
    return length;
}

// Appends count points at equal parameter steps, both domain ends included; the steps are equal in
// parameter, not in length.
void mVSplineCurve::Sample(int count, std::vector<mVPoint>& points) const
{
    if (count <= 0 || !HasValidSpan())
        return;
    const double a = m_knots[Idx(m_degree)];
    const double b = m_knots[Idx(GetCtrlPointNum())];
    // Handled apart because the step formula divides by count - 1.
    if (count == 1)
    {
        points.push_back(Evaluate(a));
        return;
    }
    points.reserve(points.size() + Idx(count));
    for (int i = 0; i < count; ++i)
        points.push_back(Evaluate(a + i * (b - a) / (count - 1)));
}

// Appends one start per knot span, nearest first and at most NearestSpans of them. Several starts
// are kept because the nearest sample may lead Newton to a merely local minimum, while another
// span holds the true foot point.
void mVSplineCurve::DetermineUInitial(const mVPoint& q, std::vector<double>& starts) const
{
    if (!HasValidSpan())
        return;
    struct SpanBest
    {
        double distance;
        double u;
    };
    const int p = m_degree;
    mVBasis::Scratch scratch;
    double* work = scratch.Get(mVBasis::ScratchSize(p, 0));
    std::vector<SpanBest> spans;
    spans.reserve(m_points.size());
    for (int i = p; i < GetCtrlPointNum(); ++i)
    {
        const double a = m_knots[Idx(i)];
        const double b = m_knots[Idx(i + 1)];
        const mVPoint* P = m_points.data() + (i - p);
        // Squared distances order the samples alike; the span is known, so no search.
        SpanBest best{1e20, 0.0};
        // Samples begin at the left knot and stop one step short of the right one, which the next
        // span covers: a span from 0 to 0.6 is sampled at 0, 0.1 and so on up to 0.5.
        for (int j = 0; j < SamplesPerSpan; ++j)
        {
            const double u = std::min(a + j * (b - a) / SamplesPerSpan, b);
            const double* N = mVBasis::Ders(p, m_knots.data(), i, u, 0, work);
            // Starting from -q makes the sum the vector from q to the curve.
            double c[3] = {-q[0], -q[1], -q[2]};
            for (int k = 0; k <= p; ++k)
                for (int x = 0; x < 3; ++x)
                    c[x] += N[k] * P[k][x];
            const double d = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
            if (d < best.distance)
                best = {d, u};
        }
        spans.push_back(best);
    }
    // A stable sort keeps spans at equal distance in parameter order, so the result is repeatable.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const SpanBest& x, const SpanBest& y) { return x.distance < y.distance; });
    const size_t count = std::min(spans.size(), static_cast<size_t>(NearestSpans));
    for (size_t k = 0; k < count; ++k)
        starts.push_back(spans[k].u);
}

// Finds the foot of q by Newton's method on the condition that the tangent is perpendicular to the
// line from q to the curve. Each start is refined separately and the closest outcome wins. A given
// start replaces the sampling, so the answer is then the one near that start. On false, u and foot
// are left untouched.
bool mVSplineCurve::FindNearestPoint(const mVPoint& q, double& u, mVPoint& foot,
                                     const double* start) const
{
    if (!HasValidSpan())
        return false;
    std::vector<double> starts;
    if (start)
        starts.push_back(*start);
    else
        DetermineUInitial(q, starts);
    const double a = m_knots[Idx(m_degree)];
    const double b = m_knots[Idx(GetCtrlPointNum())];
    const double range = b - a;
    double best = 1e16;
    bool found = false;
    std::vector<mVVector> ders;
    for (double t : starts)
    {
        mVPoint c;
        double dist = 0.0;
        double evaluated = t;
        for (int k = 0; k < NewtonEvaluations; ++k)
        {
            Evaluate(t, 2, c, ders);
            evaluated = t;
            const mVVector D = c - q;
            dist = D.Magnitude();
            // The point lies on the curve. Leaving here also keeps the division by dist below away
            // from zero.
            if (dist <= ParamTolerance)
                break;
            const mVVector& c1 = ders[0];
            const double speed = c1.Magnitude();
            const double along = c1.Dot(D);
            // This ratio is the cosine of the angle between the tangent and the line to q, which
            // makes the test independent of the curve's size and speed.
            if (speed > 0.0 && std::fabs(along) / (speed * dist) <= PerpendicularCosine)
                break;
            // A zero (or undefined) Newton denominator leaves no step to take.
            const double denom = c1.Length2() + ders[1].Dot(D);
            if (denom == 0.0 || !std::isfinite(denom))
                break;
            // On the line (10u, 0, 0) with q = (3, 4, 0) and t = 0, along is -30 and denom is 100,
            // so next is 0.3, the exact foot.
            double next = t - along / denom;
            if (!std::isfinite(next))
                break;
            if (m_closed && range > 0.0)
            {
                // Wrap onto the domain by arithmetic: a far step cannot spin a loop.
                next = a + std::fmod(next - a, range);
                // The remainder keeps the sign of its dividend: on a domain from 0 to 1, -0.25
                // stays -0.25 and is lifted to 0.75, while 1.25 has already become 0.25.
                if (next < a)
                    next += range;
            }
            else
                next = std::clamp(next, a, b);
            // Parameter change times speed estimates the distance moved in space, which is what
            // the tolerance is compared with.
            const double moved = std::fabs(next - t) * speed;
            t = next;
            if (moved <= ParamTolerance)
                break;
        }
        // The parameter reported is the one the foot point was evaluated at.
        if (dist < best)
        {
            best = dist;
            u = evaluated;
            foot = c;
            found = true;
        }
    }
    return found;
}

bool mVSplineCurve::FrenetFrame(double u, mVFrame& frame) const
{
    mVPoint c;
    std::vector<mVVector> ders;
    Evaluate(u, 2, c, ders);
    frame.SetOrigin(c);
    // Evaluate sizes ders to two entries even when the degree is 1 or the curve is invalid, so
    // both can be read; missing derivatives are zero vectors.
    frame.SetFrame(ders[0] * ders[1], ders[0]);
    return true;
}

// Cuts out the piece between u0 and u1 as a new curve with knots from 0 to 1, leaving this one
// unchanged. Both ends are raised to multiplicity p in a copy, after which the piece's control
// points stand side by side and can be lifted out. Returns null for an invalid curve, a range no
// longer than the tolerance, or ends that could not be inserted.
std::unique_ptr<mVSplineCurve> mVSplineCurve::ExtractSubCurve(double u0, double u1) const
{
    if (!HasValidSpan())
        return nullptr;
    const int p = m_degree;
    const int m = static_cast<int>(m_knots.size());
    u0 = std::max(u0, m_knots.front());
    u1 = std::min(u1, m_knots.back());
    if (!(u1 - u0 > ParamTolerance))
        return nullptr;
    const int s = mVNurbsHelper::FindSpan(p, m_knots, u0);
    // Leaves out the outermost knot on either side, so a clamped end counts p instead of p + 1 and
    // needs no insertion: with p = 3, four knots at 0 count as 3.
    const auto multiplicity = [&](double u)
    {
        int r = 0;
        for (int i = 1; i <= m - 2; ++i)
            r += mVTolerance::IsZero(m_knots[Idx(i)] - u) ? 1 : 0;
        return r;
    };
    const int r0 = multiplicity(u0);
    const int r1 = multiplicity(u1);
    mVSplineCurve copy(p, m_points, m_knots);
    for (int i = 0; i < p - r0; ++i)
        copy.InsertKnot(u0);
    for (int i = 0; i < p - r1; ++i)
        copy.InsertKnot(u1);
    const std::vector<double>& V = copy.m_knots;
    const int mc = static_cast<int>(V.size());
    // The first knot at u0 and the last at u1 bracket the piece; the outermost knots are skipped
    // again because one extra copy of each end is added by hand below.
    int k0 = -1;
    for (int i = 1; i < mc && k0 < 0; ++i)
        if (mVTolerance::IsZero(V[Idx(i)] - u0))
            k0 = i;
    int k1 = -1;
    for (int i = mc - 2; i >= 0 && k1 < 0; --i)
        if (mVTolerance::IsZero(V[Idx(i)] - u1))
            k1 = i;
    // Knots outside (0, 1) are not inserted, so the ends may be missing: no piece to cut.
    if (k0 < 0 || k1 < k0)
        return nullptr;
    std::vector<double> knots{u0};
    knots.insert(knots.end(), V.begin() + k0, V.begin() + k1 + 1);
    knots.push_back(u1);
    const int count = static_cast<int>(knots.size()) - (p + 1);
    // Uses the span and multiplicity from before the insertion. Cutting a one-span cubic from 0.5
    // to 1 gives s = 3 and r0 = 0; the copy then has 7 points, and the piece takes points 3 to 6.
    const int first = s - r0;
    if (static_cast<int>(knots.size()) < 2 * (p + 1) || first < 0 ||
        first + count > copy.GetCtrlPointNum())
        return nullptr;
    // Knots matched within the tolerance may differ slightly from the ends; overwriting them gives
    // p + 1 identical values on each side.
    std::fill(knots.begin(), knots.begin() + (p + 1), u0);
    std::fill(knots.end() - (p + 1), knots.end(), u1);
    auto sub = std::make_unique<mVSplineCurve>(
        p,
        std::vector<mVPoint>(copy.m_points.begin() + first, copy.m_points.begin() + first + count),
        knots);
    sub->NormalizeKnot();
    return sub;
}

// Adds one knot and one control point without changing the curve's shape. Does nothing for u
// outside the open interval from 0 to 1, for an invalid curve, or once u already occurs p times,
// so callers may ask without checking.
void mVSplineCurve::InsertKnot(double u)
{
    if (!(u > 0.0 && u < 1.0) || !HasValidSpan())
        return;
    const int p = m_degree;
    const int n = GetCtrlPointNum();
    const int k = mVNurbsHelper::FindSpan(p, m_knots, u);
    int s = 0;
    for (int i = k - p; i <= k; ++i)
        s += mVTolerance::IsZero(m_knots[Idx(i)] - u) ? 1 : 0;
    if (s >= p)
        return;
    std::vector<mVPoint> Q(Idx(n + 1));
    // Points up to k - p keep their place and those from k - s on move up by one; only the points
    // between are blended anew.
    for (int i = 0; i <= k - p; ++i)
        Q[Idx(i)] = m_points[Idx(i)];
    for (int i = k - s; i < n; ++i)
        Q[Idx(i + 1)] = m_points[Idx(i)];
    for (int i = k - p + 1; i <= k - s; ++i)
    {
        // With u in span k, knot i is at most u and knot i + p lies beyond it, so the divisor is
        // positive. Inserting 0.5 into a one-span cubic gives alpha = 0.5 throughout, so the new
        // point 1 is midway between old points 0 and 1.
        const double alpha = (u - m_knots[Idx(i)]) / (m_knots[Idx(i + p)] - m_knots[Idx(i)]);
        const mVPoint& a = m_points[Idx(i)];
        const mVPoint& b = m_points[Idx(i - 1)];
        Q[Idx(i)] =
            mVPoint(alpha * a[0] + (1.0 - alpha) * b[0], alpha * a[1] + (1.0 - alpha) * b[1],
                    alpha * a[2] + (1.0 - alpha) * b[2]);
    }
    m_points = std::move(Q);
    // Placed right after the span's left knot, u keeps the knots in order.
    m_knots.insert(m_knots.begin() + k + 1, u);
}

// Maps the knots linearly onto 0 to 1, so 2, 2, 4, 4 becomes 0, 0, 1, 1. Empty or all-equal knots
// are left alone, and the fit parameters are not rescaled.
void mVSplineCurve::NormalizeKnot()
{
    if (m_knots.empty())
        return;
    const double first = m_knots.front();
    const double span = m_knots.back() - first;
    if (!(span != 0.0))
        return;
    for (double& k : m_knots)
        k = (k - first) / span;
}

// Runs the curve backwards by reversing the points and mirroring the inner knots as 1 - u. The p +
// 1 knots at each end are not touched, which relies on them being 0 and 1.
void mVSplineCurve::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
    const int p = m_degree;
    if (p < 0)
        return;
    const int m = static_cast<int>(m_knots.size());
    // Swaps mirrored pairs: with p = 3 and inner knots 0.2 and 0.5, they become 0.5 and 0.8.
    for (int i = 1; p + i < m - 1 - p - i; ++i)
    {
        const double a = m_knots[Idx(p + i)];
        m_knots[Idx(p + i)] = 1.0 - m_knots[Idx(m - 1 - p - i)];
        m_knots[Idx(m - 1 - p - i)] = 1.0 - a;
    }
    // An odd count leaves a middle knot without a partner, which is mirrored by itself: 0.3
    // becomes 0.7.
    if (m % 2 == 1)
        m_knots[Idx(m / 2)] = 1.0 - m_knots[Idx(m / 2)];
}

// Moving the control points by an affine map moves the whole curve alike, so knots stay as they
// are. The fit points move too and keep matching the curve.
void mVSplineCurve::Transform(const mVMatrix& m)
{
    for (mVPoint& p : m_points)
        p = m * p;
    for (mVPoint& p : m_fitPoints)
        p = m * p;
}

// Gives the curves the same distinct knot values by inserting what each one lacks. Multiplicities
// are not compared, and each missing value goes in once. Null entries are skipped. The curves
// should share the range 0 to 1, since InsertKnot ignores values outside it.
void mVSplineCurve::UnifyKnotVec(const std::vector<mVSplineCurve*>& curves)
{
    // Every distinct value of the group; of values closer than the tolerance the first met stays.
    std::vector<double> all;
    for (const mVSplineCurve* c : curves)
    {
        if (!c)
            continue;
        for (double k : c->m_knots)
        {
            const auto it = std::lower_bound(all.begin(), all.end(), k);
            // Both neighbours are tested because a match within the tolerance can lie just below k
            // as well as just above it.
            const bool near = (it != all.end() && mVTolerance::IsZero(*it - k)) ||
                              (it != all.begin() && mVTolerance::IsZero(*(it - 1) - k));
            if (!near)
                all.insert(it, k);
        }
    }
    for (mVSplineCurve* c : curves)
    {
        if (!c)
            continue;
        std::vector<double> missing;
        for (double v : all)
        {
            const auto it = std::lower_bound(c->m_knots.begin(), c->m_knots.end(), v);
            const bool has = (it != c->m_knots.end() && mVTolerance::IsZero(*it - v)) ||
                             (it != c->m_knots.begin() && mVTolerance::IsZero(*(it - 1) - v));
            if (!has)
                missing.push_back(v);
        }
        for (double v : missing)
            c->InsertKnot(v);
    }
}

// The record is degree, point count, coordinates, knot count, knots. Members are assigned only
// after everything has passed, so a refused record leaves the curve as it was. Fit data is not
// part of the record and is not reset.
bool mVSplineCurve::Read(std::istream& in)
{
    std::int32_t degree = 0;
    std::int32_t n = 0;
    if (!mVStreamIO::Read(in, degree) || !mVStreamIO::Read(in, n))
        return RefuseCurve(in, "a degree and a point count");
    // Curves are evaluated as soon as they are read: refuse what cannot be one.
    if (n < 2 || degree < 1 || degree > n - 1)
        return RefuseCurve(in, "2 or more points and a degree from 1 to points - 1, got " +
                                   std::to_string(n) + " points of degree " +
                                   std::to_string(degree));
    std::vector<double> coords;
    // The count is widened first because three times a large 32-bit n would overflow.
    if (!mVStreamIO::ReadValues(in, 3 * static_cast<std::int64_t>(n), coords, "spline points"))
        return true;
    std::int32_t m = 0;
    if (!mVStreamIO::Read(in, m))
        return RefuseCurve(in, "a knot count");
    if (static_cast<std::int64_t>(m) != static_cast<std::int64_t>(n) + degree + 1)
        return RefuseCurve(in, "points + degree + 1 = " +
                                   std::to_string(static_cast<std::int64_t>(n) + degree + 1) +
                                   " knots, got " + std::to_string(m));
    std::vector<double> knots;
    if (!mVStreamIO::ReadValues(in, m, knots, "spline knots"))
        return true;
    // Written as a negation so that a NaN, for which every comparison is false, is refused as
    // well.
    for (size_t i = 1; i < knots.size(); ++i)
        if (!(knots[i] >= knots[i - 1]))
            return RefuseCurve(in, "knots that never decrease");
    std::vector<mVPoint> points(Idx(n));
    for (size_t i = 0; i < points.size(); ++i)
        points[i].Set(coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]);
    m_degree = degree;
    m_points = std::move(points);
    m_knots = std::move(knots);
    return true;
}

// Keeps the layout and the 32-bit counts that Read expects.
void mVSplineCurve::Write(std::ostream& out) const
{
    mVStreamIO::Write(out, static_cast<std::int32_t>(m_degree));
    mVStreamIO::Write(out, static_cast<std::int32_t>(m_points.size()));
    for (const mVPoint& p : m_points)
        p.Write(out);
    mVStreamIO::Write(out, static_cast<std::int32_t>(m_knots.size()));
    for (double k : m_knots)
        mVStreamIO::Write(out, k);
}

// ---- Fitting ----

std::unique_ptr<mVSplineCurve>
mVSplineCurve::MakeInterpolateCurve(const std::vector<mVPoint>& points, bool closed)
{
    // Repeated points are accepted as long as some neighbours differ; fewer than two points, or
    // all of them equal, give null.
    if (points.size() < 2 || !HasLength(points))
        return nullptr;
    std::vector<double> params;
    mVNurbsHelper::Parameterize(points, closed, params);
    return MakeInterpolateCurve(points, params, closed);
}

std::unique_ptr<mVSplineCurve>
mVSplineCurve::MakeInterpolateCurve(const std::vector<mVPoint>& points,
                                    const std::vector<double>& params, bool closed)
{
    // The degree follows the number of points: two give a line, three a quadratic, four or more a
    // cubic. A closed curve needs one more parameter than it has points. The result passes through
    // every point at its parameter, or is null when the input does not fit or the system cannot be
    // solved.
    const int N = static_cast<int>(points.size());
    const int p = N < 4 ? N - 1 : 3;
    if (p <= 0 || params.size() != Idx(closed ? N + 1 : N) || !IsAscending(params))
        return nullptr;
    std::vector<double> knots;
    mVNurbsHelper::FixInterpolateKnotVec(p, closed, params, knots);
    // The system must be square: an open curve has N equations, a closed one N + p. Six points on
    // a closed cubic need 9 control points, and the knot vector has to provide for them.
    const int n = static_cast<int>(knots.size()) - p - 1;
    mVMatrix A(n, n);
    std::vector<std::vector<double>> ders;
    for (int k = 0; k < N; ++k)
    {
        int span = 0;
        mVNurbsHelper::GetBasisFunctionValue(p, knots, params[Idx(k)], 0, ders, span);
        // Row k states that the curve at parameter k equals point k.
        for (int j = 0; j <= p; ++j)
            A[k][span - p + j] = ders[0][Idx(j)];
    }
    if (closed)
    {
        // The curve and its first p - 1 derivatives agree at both ends.
        AddClosingTerms(A, p, knots, 0.0, 1.0, N, false);
        AddClosingTerms(A, p, knots, 1.0, -1.0, N, false);
    }
    // The entries after the given points stay at their default and serve as the right side of the
    // closing equations.
    std::vector<mVPoint> X(Idx(n));
    std::copy(points.begin(), points.end(), X.begin());
    if (!SolveDense(A, X))
        return nullptr;
    auto curve = std::make_unique<mVSplineCurve>(p, X, knots);
    curve->SetFitInfo(points, params, closed);
    return curve;
}

std::unique_ptr<mVSplineCurve>
mVSplineCurve::MakeApproximateCurve(const std::vector<mVPoint>& points,
                                    const std::vector<int>& fixed, bool closed, double maxDeviation)
{
    // Looks for a curve with few control points that stays within maxDeviation of all points, by
    // bisecting on the number of control points. If no candidate comes within the limit the
    // closest is returned, and null only if the input is refused or no fit could be solved.
    const int N = static_cast<int>(points.size());
    if (N < MinApproxPoints || !HasLength(points))
        return nullptr;
    // These indices later address both the points and their parameters, so they are checked once
    // here.
    for (int f : fixed)
        if (f < 0 || f >= N)
            return nullptr;
    std::vector<double> params;
    mVNurbsHelper::Parameterize(points, closed, params);

    // The largest distance of the points from the curve; with a limit, the measure stops at
    // the first point at least that far (the value then reaches the limit but may be short of
    // the largest distance).
    const auto deviationOf = [&](const mVSplineCurve& curve, double limit)
    {
        double deviation = 0.0;
        for (int i = 0; i < N && deviation < limit; ++i)
        {
            double u = 0.0;
            mVPoint foot;
            // Each point's own parameter is the Newton start, which spares sampling the whole
            // curve for every point.
            if (curve.FindNearestPoint(points[Idx(i)], u, foot, &params[Idx(i)]))
                deviation = std::max(deviation, foot.DistanceToPoint(points[Idx(i)]));
        }
        return deviation;
    };
    struct Kept
    {
        std::unique_ptr<mVSplineCurve> curve;
        double deviation;
    };
    std::vector<Kept> kept;
    int lo = MinApproxPoints;
    int hi = std::max(MinApproxPoints, std::min(N, MaxApproxPoints));
    // With 100 points the range is 5 to 100 and the first try is 52. Within the limit the next is
    // (52 + 5) / 2 = 28, otherwise (100 + 52) / 2 = 76.
    int m = (hi + MinApproxPoints) / 2;
    for (;;)
    {
        auto curve = std::make_unique<mVSplineCurve>();
        curve->SetFitInfo(points, params, closed);
        const bool solved = closed ? curve->LeastSquareFitClosed(m, fixed, EnergyWeight)
                                   : curve->LeastSquareFitOpen(m, fixed, EnergyWeight);
        // A system that cannot be solved is treated as having too many control points, so the
        // search goes lower.
        if (!solved)
            hi = m;
        else
        {
            // Only whether the curve comes within the limit steers the search.
            const double deviation = deviationOf(*curve, maxDeviation);
            kept.push_back({std::move(curve), deviation});
            (deviation < maxDeviation ? hi : lo) = m;
        }
        const int next = (hi + lo) / 2;
        // The midpoint repeats once the range can shrink no further, which ends the loop.
        if (next == m)
            break;
        m = next;
    }

    // Points into kept, which must not grow from here on.
    Kept* best = nullptr;
    for (Kept& k : kept)
        if (k.deviation < maxDeviation &&
            (!best || k.curve->GetCtrlPointNum() < best->curve->GetCtrlPointNum()))
            best = &k;
    // The stored deviations may have stopped at the limit and so cannot be ranked against each
    // other; an infinite limit makes the measure run through all points.
    if (!best)
        for (Kept& k : kept)
        {
            // None within the limit: the closest one, by its whole measure.
            k.deviation = deviationOf(*k.curve, HUGE_VAL);
            if (!best || k.deviation < best->deviation)
                best = &k;
        }
    return best ? std::move(best->curve) : nullptr;
}

bool mVSplineCurve::LeastSquareFitOpen(int n, const std::vector<int>& fixed, double w)
{
    return LeastSquareFit(n, fixed, w, false);
}

bool mVSplineCurve::LeastSquareFitClosed(int n, const std::vector<int>& fixed, double w)
{
    return LeastSquareFit(n, fixed, w, true);
}

// Fits n control points to the stored fit points, trading closeness against smoothness with weight
// w, while the points listed in fixed are met exactly. Degree and fit data must be set beforehand.
// The knots are replaced before the system is solved, so after a failure the curve should be
// discarded.
bool mVSplineCurve::LeastSquareFit(int n, const std::vector<int>& fixed, double w, bool closed)
{
    const int p = m_degree;
    const int M = static_cast<int>(m_fitPoints.size());
    const int f = static_cast<int>(fixed.size());
    // The smoothness term uses second derivatives, which vanish below degree 2.
    if (p < 2 || n <= p || M == 0 || m_fitParams.size() < Idx(M) || m_fitParams.size() < Idx(n))
        return false;
    // Must come first: all the matrices below are built from these knots.
    mVNurbsHelper::FixApproximateKnotVec(p, n, m_fitParams, m_knots);

    std::vector<std::vector<double>> B;
    std::vector<int> first;
    std::vector<int> last;
    CalucalteErrorMatrix(B, first, last, n);
    std::vector<std::vector<double>> Nm;
    double maxN = 0.0;
    GetNormalMatrix(B, first, last, Nm, maxN);
    std::vector<std::vector<double>> E;
    double maxE = 0.0;
    CalculateEnergyMatrix(2, E, maxE);
    if (!(maxN > 0.0) || !(maxE > 0.0))
        return false;
    // Scales the smoothness term to the size of the data term whatever the units. With w = 0.2,
    // maxN = 4 and maxE = 1000, lambda is 0.0008 and the largest smoothness entry 0.8, which is w
    // * maxN.
    const double lambda = w * maxN / maxE;

    // Each fixed point and each closing condition adds a Lagrange multiplier as a further unknown:
    // n = 20 with two fixed points on a closed cubic gives 20 + 2 + 3 = 25.
    const int K = n + f + (closed ? p : 0);
    mVMatrix A(K, K);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            A[i][j] = (1.0 - w) * Nm[Idx(i)][Idx(j)] + lambda * E[Idx(i)][Idx(j)];
    std::vector<std::vector<double>> ders;
    for (int q = 0; q < f; ++q)
    {
        int span = 0;
        const double t = m_fitParams[Idx(fixed[Idx(q)])];
        mVNurbsHelper::GetBasisFunctionValue(p, m_knots, t, 0, ders, span);
        for (int j = 0; j <= p; ++j)
        {
            // The column lets the multiplier act on the control points and the row states the
            // condition itself; both are needed, and they keep A symmetric.
            A[span - p + j][n + q] = ders[0][Idx(j)];
            A[n + q][span - p + j] = ders[0][Idx(j)];
        }
    }
    if (closed)
    {
        const double a = m_knots[Idx(p)];
        const double b = m_knots[Idx(n)];
        AddClosingTerms(A, p, m_knots, a, 1.0, K - p, true);
        AddClosingTerms(A, p, m_knots, b, -1.0, K - p, true);
    }

    // Holds the weighted data sums, then the fixed points; the closing entries keep their default,
    // as the two ends must not differ.
    std::vector<mVPoint> rhs(Idx(K));
    for (int c = 0; c < n; ++c)
    {
        double x = 0.0, y = 0.0, z = 0.0;
        for (int k = first[Idx(c)]; k <= last[Idx(c)]; ++k)
        {
            const double b = B[Idx(k)][Idx(c)];
            const mVPoint& Q = m_fitPoints[Idx(k)];
            x += b * Q[0];
            y += b * Q[1];
            z += b * Q[2];
        }
        rhs[Idx(c)].Set((1.0 - w) * x, (1.0 - w) * y, (1.0 - w) * z);
    }
    for (int q = 0; q < f; ++q)
        rhs[Idx(n + q)] = m_fitPoints[Idx(fixed[Idx(q)])];
    if (!SolveDense(A, rhs))
        return false;
    // Drops the multipliers, which have no meaning outside the system.
    rhs.resize(Idx(n));
    m_points = std::move(rhs);
    return true;
}

// Fills B with one row per fit point and one column per control point, each entry being that basis
// function at the point's parameter. first and last give the range of rows in which a column can
// be nonzero, so later sums skip the rest. The knots must already match n.
void mVSplineCurve::CalucalteErrorMatrix(std::vector<std::vector<double>>& B,
                                         std::vector<int>& first, std::vector<int>& last,
                                         int n) const
{
    const int p = m_degree;
    const int M = static_cast<int>(m_fitPoints.size());
    B.assign(Idx(M), std::vector<double>(Idx(n), 0.0));
    // Columns no row reaches keep the whole range: their entries are all zero.
    first.assign(Idx(n), M);
    last.assign(Idx(n), -1);
    std::vector<std::vector<double>> ders;
    for (int k = 0; k < M; ++k)
    {
        int span = 0;
        mVNurbsHelper::GetBasisFunctionValue(p, m_knots, m_fitParams[Idx(k)], 0, ders, span);
        for (int j = 0; j <= p; ++j)
        {
            const int c = span - p + j;
            B[Idx(k)][Idx(c)] = ders[0][Idx(j)];
            first[Idx(c)] = std::min(first[Idx(c)], k);
            last[Idx(c)] = std::max(last[Idx(c)], k);
        }
    }
    for (int c = 0; c < n; ++c)
        if (last[Idx(c)] < 0)
        {
            first[Idx(c)] = 0;
            last[Idx(c)] = M - 1;
        }
}

// Forms the product of B transposed with B, summing only over rows where both columns can be
// nonzero; ranges that do not overlap give 0. maxValue is the largest magnitude, used to balance
// the two terms of the fit.
void mVSplineCurve::GetNormalMatrix(const std::vector<std::vector<double>>& B,
                                    const std::vector<int>& first, const std::vector<int>& last,
                                    std::vector<std::vector<double>>& N, double& maxValue) const
{
    const int n = static_cast<int>(first.size());
    const int p = m_degree;
    N.assign(Idx(n), std::vector<double>(Idx(n), 0.0));
    maxValue = 0.0;
    for (int i = 0; i < n; ++i)
        // Basis functions more than p apart never share a row.
        for (int j = std::max(0, i - p); j <= std::min(n - 1, i + p); ++j)
        {
            double sum = 0.0;
            const int k1 = std::min(last[Idx(i)], last[Idx(j)]);
            for (int k = std::max(first[Idx(i)], first[Idx(j)]); k <= k1; ++k)
                sum += B[Idx(k)][Idx(i)] * B[Idx(k)][Idx(j)];
            N[Idx(i)][Idx(j)] = sum;
            maxValue = std::max(maxValue, std::fabs(sum));
        }
}

// Entry (i, j) is the integral of the product of the r-th derivatives of basis functions i and j,
// so the quadratic form measures how strongly the curve bends for r = 2. When r exceeds the
// degree, everything stays zero and so does maxValue, which makes the fit give up.
void mVSplineCurve::CalculateEnergyMatrix(int r, std::vector<std::vector<double>>& E,
                                          double& maxValue) const
{
    const int p = m_degree;
    // Sized by the knots: a fit sets them before it has control points.
    const int n = std::max(static_cast<int>(m_knots.size()) - p - 1, 0);
    E.assign(Idx(n), std::vector<double>(Idx(n), 0.0));
    maxValue = 0.0;
    if (r > p)
        return;
    std::vector<double> nodes;
    std::vector<double> weights;
    // On one span the integrand is a polynomial of degree 2 * (p - r), for a cubic and r = 2 that
    // is 2. A Gauss rule with p nodes is exact up to degree 2 * p - 1, here 5.
    mVNurbsHelper::GetGaussWeightAndKnot(p, nodes, weights);
    mVBasis::Scratch scratch;
    double* work = scratch.Get(mVBasis::ScratchSize(p, r));
    // Span by span: on span k the functions k - p .. k overlap.
    for (int k = p; k < n; ++k)
    {
        const double h = (m_knots[Idx(k + 1)] - m_knots[Idx(k)]) / 2.0;
        if (!(h > 0.0))
            continue;
        const double c = (m_knots[Idx(k + 1)] + m_knots[Idx(k)]) / 2.0;
        for (size_t g = 0; g < nodes.size(); ++g)
        {
            // The offset skips the rows of lower order and lands on the r-th derivatives.
            const double* D =
                mVBasis::Ders(p, m_knots.data(), k, h * nodes[g] + c, r, work) + r * (p + 1);
            // The factor h carries the weight from the interval -1 to 1 over to the span.
            const double hg = h * weights[g];
            for (int a = 0; a <= p; ++a)
                for (int b = 0; b <= p; ++b)
                    E[Idx(k - p + a)][Idx(k - p + b)] += hg * D[a] * D[b];
        }
    }
    for (const auto& row : E)
        for (double v : row)
            maxValue = std::max(maxValue, std::fabs(v));
}
