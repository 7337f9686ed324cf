// Geometry value types beside their peers: 4x4 transforms against Eigen, the oriented-box
// separating-axis test against FCL's OBB overlap, on the same inputs in one run.

#include "math/mVBox.h"
#include "math/mVMatrix.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <fcl/math/bv/OBB.h>
#include <random>
#include <vector>

namespace
{
constexpr int kCount = 1024;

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

Eigen::Matrix4d ToEigen(const mVMatrix& m)
{
    Eigen::Matrix4d e;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            e(i, j) = m[i][j];
    return e;
}

struct Transforms
{
    std::vector<mVMatrix> ours;
    std::vector<Eigen::Matrix4d> eigen;
    std::vector<mVPoint> points;
    std::vector<Eigen::Vector4d> eigenPoints;

    Transforms()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> coord(-50.0, 50.0);
        for (int i = 0; i < kCount; ++i)
        {
            ours.push_back(RandomTransform(rng));
            eigen.push_back(ToEigen(ours.back()));
            points.emplace_back(coord(rng), coord(rng), coord(rng));
            eigenPoints.emplace_back(points.back()[0], points.back()[1], points.back()[2], 1.0);
        }
    }
};

const Transforms& Data()
{
    static const Transforms data;
    return data;
}

void MatrixTimesPoint(benchmark::State& state)
{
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
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            Eigen::Vector4d r =
                d.eigen[static_cast<size_t>(i)] * d.eigenPoints[static_cast<size_t>(i)];
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(EigenMatrixTimesPoint);

void MatrixProduct(benchmark::State& state)
{
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
            benchmark::DoNotOptimize(d.ours[static_cast<size_t>(i)] *
                                     d.ours[static_cast<size_t>(i) + 1]);
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(MatrixProduct);

void EigenMatrixProduct(benchmark::State& state)
{
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
        {
            Eigen::Matrix4d r =
                d.eigen[static_cast<size_t>(i)] * d.eigen[static_cast<size_t>(i) + 1];
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(EigenMatrixProduct);

void MatrixInverse(benchmark::State& state)
{
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            mVMatrix m = d.ours[static_cast<size_t>(i)];
            benchmark::DoNotOptimize(m.Inverse());
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(MatrixInverse);

void EigenMatrixInverse(benchmark::State& state)
{
    const Transforms& d = Data();
    for (auto _ : state)
        for (int i = 0; i < kCount; ++i)
        {
            Eigen::Matrix4d r = d.eigen[static_cast<size_t>(i)].inverse();
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(EigenMatrixInverse);

struct Boxes
{
    std::vector<mVOrientBox> ours;
    std::vector<fcl::OBB<double>> fcl;

    Boxes()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> centre(-4.0, 4.0), half(0.5, 2.0);
        const Transforms& d = Data();
        for (int i = 0; i < kCount; ++i)
        {
            const mVMatrix& t = d.ours[static_cast<size_t>(i)];
            const double h[3] = {half(rng), half(rng), half(rng)};
            const mVPoint c(centre(rng), centre(rng), centre(rng));
            mVVector axes[3];
            for (int k = 0; k < 3; ++k)
                axes[k].Set(t[0][k], t[1][k], t[2][k]);
            mVFrame frame;
            frame.Set(c, axes[0], axes[1], axes[2]);
            ours.emplace_back(frame, h);

            fcl::OBB<double> box;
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

void OrientBoxDisjoint(benchmark::State& state)
{
    const Boxes& b = BoxData();
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
            benchmark::DoNotOptimize(
                b.ours[static_cast<size_t>(i)].IsDisjoint(b.ours[static_cast<size_t>(i) + 1]));
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(OrientBoxDisjoint);

void FclObbOverlap(benchmark::State& state)
{
    const Boxes& b = BoxData();
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
            benchmark::DoNotOptimize(
                b.fcl[static_cast<size_t>(i)].overlap(b.fcl[static_cast<size_t>(i) + 1]));
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}
BENCHMARK(FclObbOverlap);
} // namespace
