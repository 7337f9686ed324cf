// Geometry value types beside their peers: 4x4 transforms against Eigen, the oriented-box
// separating-axis test against FCL's OBB overlap, on the same inputs in one run.

#include "math/mVBox.h"
#include "math/mVMatrix.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcl/math/bv/OBB.h>
#include <random>
#include <vector>

namespace
{
// Items per data set. Benchmarks on neighbouring pairs have one fewer, 1023, because the last item
// has no successor.
constexpr int kCount = 1024;
// Ours and Eigen may round differently; the transforms move points up to about 100 mm.
constexpr double kAgree = 1e-9;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_math: wrong result: %s\n", what);
    std::abort();
}

// Whether the first rows of ours equal e's entries within kAgree.
bool Agrees(const mVMatrix& ours, const Eigen::MatrixXd& e)
{
    for (int i = 0; i < e.rows(); ++i)
        for (int j = 0; j < e.cols(); ++j)
            if (std::fabs(ours[i][j] - e(i, j)) > kAgree)
                return false;
    return true;
}

// Builds a rigid transform: a rotation in the upper left 3x3 block and an offset in the last
// column. The bottom row stays 0 0 0 1 from SetIdentity, so each result has an inverse.
mVMatrix RandomTransform(std::mt19937& rng)
{
    std::uniform_real_distribution<double> angle(-3.0, 3.0), offset(-10.0, 10.0);
    const mVMatrix r =
        mVMatrix::s_GetRotationMatrix(mVVector(angle(rng), angle(rng), angle(rng)), angle(rng));
    mVMatrix t(4, 4);
    t.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            t[i][j] = r[i][j];
        t[i][3] = offset(rng);
    }
    return t;
}

// Copies entry by row and column, so the two libraries may store their matrices in different
// orders.
Eigen::Matrix4d ToEigen(const mVMatrix& m)
{
    Eigen::Matrix4d e;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            e(i, j) = m[i][j];
    return e;
}

// Four parallel arrays: index i names the same transform, or the same point, in ours and in
// Eigen's form.
struct Transforms
{
    std::vector<mVMatrix> ours;
    std::vector<Eigen::Matrix4d> eigen;
    std::vector<mVPoint> points;
    std::vector<Eigen::Vector4d> eigenPoints;

    Transforms()
    {
        // The fixed seed repeats the data from run to run. Draws made inside one argument list may
        // be ordered differently by another compiler, but both libraries still get equal values,
        // because Eigen's are converted from ours.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> coord(-50.0, 50.0);
        for (int i = 0; i < kCount; ++i)
        {
            ours.push_back(RandomTransform(rng));
            eigen.push_back(ToEigen(ours.back()));
            points.emplace_back(coord(rng), coord(rng), coord(rng));
            // The fourth coordinate 1 makes the product include the translation column; with 0 the
            // point would only be rotated.
            eigenPoints.emplace_back(points.back()[0], points.back()[1], points.back()[2], 1.0);
        }
    }
};

// Built on the first call and then shared read-only, so every benchmark works on identical inputs.
const Transforms& Data()
{
    static const Transforms data;
    return data;
}

// Every product, moved point and inverse of ours against Eigen's, once before timing.
void CheckTransforms()
{
    // The benchmark library may enter a function several times while it settles the number of
    // iterations. Initialising a static from the lambda runs the comparison at the first call
    // only, whichever benchmark comes first.
    static const bool checked = []
    {
        const Transforms& d = Data();
        for (size_t i = 0; i < static_cast<size_t>(kCount); ++i)
        {
            const mVPoint p = d.ours[i] * d.points[i];
            const Eigen::Vector4d e = d.eigen[i] * d.eigenPoints[i];
            for (int k = 0; k < 3; ++k)
                if (std::fabs(p[k] - e(k)) > kAgree)
                    Fail("a moved point differs from Eigen's");
            // The last transform has no neighbour to multiply with, so it is checked for its point
            // and inverse only.
            if (i + 1 < static_cast<size_t>(kCount) &&
                !Agrees(d.ours[i] * d.ours[i + 1], d.eigen[i] * d.eigen[i + 1]))
                Fail("a product differs from Eigen's");
            // Inverse overwrites its own matrix, so it is given a copy and the shared data stays
            // as it was.
            mVMatrix inverse = d.ours[i];
            if (!inverse.Inverse() || !Agrees(inverse, d.eigen[i].inverse()))
                Fail("an inverse differs from Eigen's");
        }
        return true;
    }();
    (void)checked;
}

// One iteration moves all 1024 points, so the items per second, not the iteration time, describe a
// single product.
void MatrixTimesPoint(benchmark::State& state)
{
    CheckTransforms();
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(d.ours[static_cast<size_t>(i)] *
                                     d.points[static_cast<size_t>(i)]);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(MatrixTimesPoint);

void EigenMatrixTimesPoint(benchmark::State& state)
{
    CheckTransforms();
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            // Eigen's operator* returns an unevaluated expression. Storing it in a concrete vector
            // forces the arithmetic to happen; with auto the loop could time almost nothing.
            Eigen::Vector4d r =
                d.eigen[static_cast<size_t>(i)] * d.eigenPoints[static_cast<size_t>(i)];
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(EigenMatrixTimesPoint);

void MatrixProduct(benchmark::State& state)
{
    CheckTransforms();
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
            benchmark::DoNotOptimize(d.ours[static_cast<size_t>(i)] *
                                     d.ours[static_cast<size_t>(i) + 1]);
    // The loop makes 1023 products, one for each neighbouring pair, so the item count is kCount -
    // 1.
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(MatrixProduct);

void EigenMatrixProduct(benchmark::State& state)
{
    CheckTransforms();
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
        {
            // The typed result forces evaluation here too.
            Eigen::Matrix4d r =
                d.eigen[static_cast<size_t>(i)] * d.eigen[static_cast<size_t>(i) + 1];
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(EigenMatrixProduct);

void MatrixInverse(benchmark::State& state)
{
    CheckTransforms();
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            // The copy lies inside the timed loop because Inverse works in place, so its cost is
            // part of the result.
            mVMatrix m = d.ours[static_cast<size_t>(i)];
            benchmark::DoNotOptimize(m.Inverse());
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(MatrixInverse);

void EigenMatrixInverse(benchmark::State& state)
{
    CheckTransforms();
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            // Eigen returns the inverse as a new value and leaves its source alone, so no copy is
            // needed first.
            Eigen::Matrix4d r = d.eigen[static_cast<size_t>(i)].inverse();
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(EigenMatrixInverse);

// The same boxes in both libraries' forms, paired by index. Their axes are taken from the
// rotations of the shared transforms, whose offsets are not used.
struct Boxes
{
    std::vector<mVOrientBox> ours;
    std::vector<fcl::OBB<double>> fcl;

    Boxes()
    {
        std::mt19937 rng(11);
        // The ranges are chosen to mix outcomes. Two aligned boxes with half sizes 0.5 part once
        // their centres are more than 1 apart along an axis, while with half sizes 2 they touch up
        // to a distance of 4.
        std::uniform_real_distribution<double> centre(-4.0, 4.0), half(0.5, 2.0);
        const Transforms& d = Data();
        for (int i = 0; i < kCount; ++i)
        {
            const mVMatrix& t = d.ours[static_cast<size_t>(i)];
            const double h[3] = {half(rng), half(rng), half(rng)};
            const mVPoint c(centre(rng), centre(rng), centre(rng));
            mVVector axes[3];
            // Axis k is column k of the rotation, so the three axes are perpendicular unit
            // vectors.
            for (int k = 0; k < 3; ++k)
                axes[k].Set(t[0][k], t[1][k], t[2][k]);
            mVFrame frame;
            frame.Set(c, axes[0], axes[1], axes[2]);
            ours.emplace_back(frame, h);

            fcl::OBB<double> box;
            // FCL keeps the axes as matrix columns and half sizes in extent, so h carries over
            // without a factor of two.
            for (int k = 0; k < 3; ++k)
            {
                box.axis.col(k) << axes[k][0], axes[k][1], axes[k][2];
                box.extent[k] = h[k];
            }
            box.To << c[0], c[1], c[2];
            fcl.push_back(box);
        }
    }
};

const Boxes& BoxData()
{
    static const Boxes data;
    return data;
}

// Every neighbouring pair is disjoint for ours exactly when FCL finds no overlap, and the
// data holds both kinds.
void CheckBoxes()
{
    static const bool checked = []
    {
        const Boxes& b = BoxData();
        int disjoint = 0;
        for (size_t i = 0; i + 1 < static_cast<size_t>(kCount); ++i)
        {
            const bool ours = b.ours[i].IsDisjoint(b.ours[i + 1]);
            // The two calls answer opposite questions, so equal answers mean disagreement: true
            // from both would call the pair disjoint and overlapping at once.
            if (ours == b.fcl[i].overlap(b.fcl[i + 1]))
                Fail("a box pair disagrees with FCL's overlap");
            disjoint += ours ? 1 : 0;
        }
        // There are 1023 pairs. If all were disjoint, or none, a test that gives one constant
        // answer would pass the comparison above.
        if (disjoint == 0 || disjoint == kCount - 1)
            Fail("the box pairs do not cover both cases");
        return true;
    }();
    (void)checked;
}

// Tests each box against its successor, the very pairs CheckBoxes has compared.
void OrientBoxDisjoint(benchmark::State& state)
{
    CheckBoxes();
    const Boxes& b = BoxData();
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
            benchmark::DoNotOptimize(
                b.ours[static_cast<size_t>(i)].IsDisjoint(b.ours[static_cast<size_t>(i) + 1]));
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(OrientBoxDisjoint);

// FCL stops at the first separating axis it finds, so disjoint pairs can cost less than
// overlapping ones. The time therefore depends on the mix in the data, and changing the ranges in
// Boxes shifts it.
void FclObbOverlap(benchmark::State& state)
{
    CheckBoxes();
    const Boxes& b = BoxData();
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
            benchmark::DoNotOptimize(
                b.fcl[static_cast<size_t>(i)].overlap(b.fcl[static_cast<size_t>(i) + 1]));
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(FclObbOverlap);
} // namespace
