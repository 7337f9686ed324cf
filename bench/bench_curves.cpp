// Spline curves, curve fitting and the sparse solver beside their peers: curve evaluation
// against a plain de Boor evaluation, the sparse solve against Eigen's SparseLU called directly
// on the same matrix.

#include "math/mVMatrix.h"
#include "math/mVSplineCurve.h"
#include "math/mVSystemSolver.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kSpans = 200;
constexpr int kParams = 1024;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_curves: wrong result: %s\n", what);
    std::abort();
}

// A clamped cubic with 200 uniform spans winding through space.
mVSplineCurve WindingCurve()
{
    const int n = kSpans + 3;
    std::vector<mVPoint> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(i * 0.5, 10 * std::sin(i * 0.3), 3 * std::cos(i * 0.17));
    std::vector<double> knots(4, 0.0);
    for (int i = 1; i < kSpans; ++i)
        knots.push_back(static_cast<double>(i) / kSpans);
    knots.insert(knots.end(), 4, 1.0);
    return mVSplineCurve(3, points, knots);
}

std::vector<double> RandomParams()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> params(kParams);
    for (double& p : params)
        p = u(rng);
    return params;
}

// The textbook de Boor recursion on a copy of the p + 1 active points.
mVPoint DeBoor(const mVSplineCurve& c, double u)
{
    const int p = c.Degree();
    const std::vector<double>& U = c.KnotVec();
    const int n = c.GetCtrlPointNum();
    int k = p;
    while (k < n - 1 && u >= U[static_cast<size_t>(k + 1)])
        ++k;
    double d[4][3];
    for (int j = 0; j <= p; ++j)
        for (int a = 0; a < 3; ++a)
            d[j][a] = c.ControlPoint()[static_cast<size_t>(j + k - p)][a];
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j)
        {
            const double lo = U[static_cast<size_t>(j + k - p)];
            const double alpha = (u - lo) / (U[static_cast<size_t>(j + 1 + k - r)] - lo);
            for (int a = 0; a < 3; ++a)
                d[j][a] = (1.0 - alpha) * d[j - 1][a] + alpha * d[j][a];
        }
    return mVPoint(d[p][0], d[p][1], d[p][2]);
}

// Our points against de Boor's, and our first two derivatives against central differences
// of de Boor's points and of our first derivative, at every parameter the benchmarks use.
void CheckEvaluation(const mVSplineCurve& curve, const std::vector<double>& params)
{
    constexpr double step = 1e-5;
    const auto slope = [&curve](double u)
    {
        mVPoint unused;
        std::vector<mVVector> ders;
        curve.Evaluate(u, 1, unused, ders);
        return ders.at(0);
    };
    mVPoint c;
    std::vector<mVVector> ders;
    for (double u : params)
    {
        if (curve.Evaluate(u).DistanceToPoint(DeBoor(curve, u)) > 1e-9)
            Fail("a curve point differs from de Boor's");
        if (u < step || u > 1.0 - step)
            continue;
        curve.Evaluate(u, 2, c, ders);
        if (ders.size() != 2 || c.DistanceToPoint(DeBoor(curve, u)) > 1e-9)
            Fail("no second derivative or a wrong point");
        const mVVector first = (DeBoor(curve, u + step) - DeBoor(curve, u - step)) / (2 * step);
        const mVVector second = (slope(u + step) - slope(u - step)) / (2 * step);
        if ((ders[0] - first).Magnitude() > 1e-4 * (1.0 + first.Magnitude()) ||
            (ders[1] - second).Magnitude() > 1e-3 * (1.0 + second.Magnitude()))
            Fail("a derivative differs from the differences");
    }
}

void BM_CurveEvaluate(benchmark::State& state)
{
    const mVSplineCurve curve = WindingCurve();
    const std::vector<double> params = RandomParams();
    CheckEvaluation(curve, params);
    for (auto _ : state)
        for (double u : params)
            benchmark::DoNotOptimize(curve.Evaluate(u));
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_CurveEvaluate);

// Peer: de Boor with a linear span search, as a plain implementation writes it.
void BM_CurveEvaluateDeBoorPeer(benchmark::State& state)
{
    const mVSplineCurve curve = WindingCurve();
    const std::vector<double> params = RandomParams();
    CheckEvaluation(curve, params);
    for (auto _ : state)
        for (double u : params)
            benchmark::DoNotOptimize(DeBoor(curve, u));
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_CurveEvaluateDeBoorPeer);

void BM_CurveEvaluateTwoDerivatives(benchmark::State& state)
{
    const mVSplineCurve curve = WindingCurve();
    const std::vector<double> params = RandomParams();
    CheckEvaluation(curve, params);
    mVPoint c;
    std::vector<mVVector> ders;
    for (auto _ : state)
        for (double u : params)
        {
            curve.Evaluate(u, 2, c, ders);
            benchmark::DoNotOptimize(ders.data());
        }
    state.SetItemsProcessed(state.iterations() * kParams);
}
BENCHMARK(BM_CurveEvaluateTwoDerivatives);

void BM_FindNearestPoint(benchmark::State& state)
{
    const mVSplineCurve curve = WindingCurve();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0.0, 100.0), y(-12.0, 12.0), z(-4.0, 4.0);
    std::vector<mVPoint> queries;
    for (int i = 0; i < 64; ++i)
        queries.emplace_back(x(rng), y(rng), z(rng));
    // Each foot lies on the curve as near as the nearest point of a dense sampling, within
    // what the iteration's stop (about half a degree from perpendicular) leaves.
    std::vector<mVPoint> dense;
    curve.Sample(100 * kSpans + 1, dense);
    for (const mVPoint& q : queries)
    {
        double u = 0.0;
        mVPoint foot;
        if (!curve.FindNearestPoint(q, u, foot) || foot.DistanceToPoint(curve.Evaluate(u)) > 1e-9)
            Fail("no nearest point on the curve");
        double nearest = std::numeric_limits<double>::max();
        for (const mVPoint& p : dense)
            nearest = std::min(nearest, q.DistanceToPoint(p));
        if (std::fabs(q.DistanceToPoint(foot) - nearest) > 1e-3)
            Fail("the nearest point is not the nearest of the samples");
    }
    for (auto _ : state)
        for (const mVPoint& q : queries)
        {
            double u = 0.0;
            mVPoint foot;
            benchmark::DoNotOptimize(curve.FindNearestPoint(q, u, foot));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}
BENCHMARK(BM_FindNearestPoint);

// An upper arch of n points in millimetres with a little scanning noise.
std::vector<mVPoint> ArchPoints(int n)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<mVPoint> points;
    for (int i = 0; i < n; ++i)
    {
        const double a = mVPi * i / (n - 1);
        points.emplace_back(25 * std::cos(a) + noise(rng), 22 * std::sin(a) + noise(rng),
                            noise(rng));
    }
    return points;
}

// The fit keeps within the deviation at every point's parameter and passes through the
// fixed points.
void CheckFit(const std::vector<mVPoint>& points, const std::vector<int>& fixed)
{
    constexpr double deviation = 0.1;
    const std::unique_ptr<mVSplineCurve> fit =
        mVSplineCurve::MakeApproximateCurve(points, fixed, false, deviation);
    if (!fit)
        Fail("no fitted curve");
    for (size_t i = 0; i < points.size(); ++i)
        if (fit->Evaluate(fit->GetPointParam(static_cast<int>(i))).DistanceToPoint(points[i]) >=
            deviation)
            Fail("the fit strays from a point");
    for (int i : fixed)
        if (fit->Evaluate(fit->GetPointParam(i)).DistanceToPoint(points[static_cast<size_t>(i)]) >
            1e-9)
            Fail("the fit misses a fixed point");
}

void BM_ArchFit101(benchmark::State& state)
{
    const std::vector<mVPoint> points = ArchPoints(101);
    CheckFit(points, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(mVSplineCurve::MakeApproximateCurve(points, {}, false, 0.1));
}
BENCHMARK(BM_ArchFit101)->Unit(benchmark::kMillisecond);

void BM_WireFit70(benchmark::State& state)
{
    const std::vector<mVPoint> points = ArchPoints(70);
    CheckFit(points, {0, 69});
    for (auto _ : state)
        benchmark::DoNotOptimize(mVSplineCurve::MakeApproximateCurve(points, {0, 69}, false, 0.1));
}
BENCHMARK(BM_WireFit70)->Unit(benchmark::kMillisecond);

// The uniform Laplacian of a triangulated side x side grid (about 50k vertices), its border
// rows replaced by identity rows so the system is regular; two right-hand sides (u and v of
// a parameterisation with the border on a circle).
struct LaplaceSystem
{
    int n = 0;
    std::vector<mVTriplet> triplets;
    mVMatrix B;
};

LaplaceSystem MakeLaplaceSystem()
{
    constexpr int side = 224;
    LaplaceSystem s;
    s.n = side * side;
    s.B = mVMatrix(s.n, 2);
    const auto id = [](int r, int c) { return r * side + c; };
    // The six neighbours of a vertex in a grid cut along one diagonal.
    const int dr[6] = {-1, -1, 0, 0, 1, 1};
    const int dc[6] = {-1, 0, -1, 1, 0, 1};
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
        {
            const int i = id(r, c);
            if (r == 0 || c == 0 || r == side - 1 || c == side - 1)
            {
                s.triplets.emplace_back(i, i, 1.0);
                const double a = std::atan2(r - side / 2.0, c - side / 2.0);
                s.B[i][0] = std::cos(a);
                s.B[i][1] = std::sin(a);
                continue;
            }
            for (int k = 0; k < 6; ++k)
                s.triplets.emplace_back(i, id(r + dr[k], c + dc[k]), -1.0);
            s.triplets.emplace_back(i, i, 6.0);
        }
    return s;
}

// Eigen's SparseLU with COLAMD on the system's triplets and right-hand sides.
Eigen::MatrixXd EigenSolve(const LaplaceSystem& s, const std::vector<Eigen::Triplet<double>>& t,
                           const Eigen::MatrixXd& rhs)
{
    Eigen::SparseMatrix<double> A(s.n, s.n);
    A.setFromTriplets(t.begin(), t.end());
    A.makeCompressed();
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
    lu.compute(A);
    return lu.solve(rhs);
}

std::vector<Eigen::Triplet<double>> EigenTriplets(const LaplaceSystem& s)
{
    std::vector<Eigen::Triplet<double>> triplets;
    for (const mVTriplet& t : s.triplets)
        triplets.emplace_back(t.row(), t.col(), t.value());
    return triplets;
}

Eigen::MatrixXd EigenRhs(const LaplaceSystem& s)
{
    Eigen::MatrixXd rhs(s.n, 2);
    for (int i = 0; i < s.n; ++i)
        for (int j = 0; j < 2; ++j)
            rhs(i, j) = s.B[i][j];
    return rhs;
}

// Our solution is Eigen's.
void CheckSolve(const LaplaceSystem& s)
{
    mVMatrix X(s.n, 2);
    if (!mVSystemSolver::Solve(s.triplets, s.B, X))
        Fail("the sparse solve failed");
    const Eigen::MatrixXd x = EigenSolve(s, EigenTriplets(s), EigenRhs(s));
    for (int i = 0; i < s.n; ++i)
        for (int j = 0; j < 2; ++j)
            if (std::fabs(X[i][j] - x(i, j)) > 1e-9)
                Fail("the sparse solution differs from Eigen's");
}

void BM_SolveLaplacian50k(benchmark::State& state)
{
    const LaplaceSystem s = MakeLaplaceSystem();
    CheckSolve(s);
    mVMatrix X(s.n, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(mVSystemSolver::Solve(s.triplets, s.B, X));
}
BENCHMARK(BM_SolveLaplacian50k)->Unit(benchmark::kMillisecond);

// Peer: Eigen's SparseLU with COLAMD on the same triplets and right-hand sides.
void BM_SolveLaplacian50kEigenPeer(benchmark::State& state)
{
    const LaplaceSystem s = MakeLaplaceSystem();
    CheckSolve(s);
    const std::vector<Eigen::Triplet<double>> triplets = EigenTriplets(s);
    const Eigen::MatrixXd rhs = EigenRhs(s);
    for (auto _ : state)
    {
        Eigen::MatrixXd x = EigenSolve(s, triplets, rhs);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_SolveLaplacian50kEigenPeer)->Unit(benchmark::kMillisecond);
} // namespace
