// OBB trees and gap detection on case-sized data: 28 teeth of 20k faces in two arches.
// Building the trees of a case, tree-against-tree queries between two neighbouring teeth,
// and one full step of gap detection (26 neighbour pairs with clearance, 196 upper-lower
// pairs) beside a brute-force baseline and CGAL's AABB tree in the same run.
#include "core/mesh/mVDetectGapCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTree.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <vector>

namespace
{
constexpr int kPerJaw = 14;

// A bumpy ellipsoid crown of 2 * 100 * 100 = 20000 faces, centred at the origin.
std::unique_ptr<mVMesh> MakeTooth(int seed)
{
    constexpr int rings = 99, slices = 100;
    auto m = std::make_unique<mVMesh>();
    auto at = [&](double theta, double phi)
    {
        const double bump = 1.0 + 0.04 * std::sin(5 * phi + seed) * std::sin(3 * theta);
        return mVPoint(4.2 * bump * std::sin(theta) * std::cos(phi),
                       3.6 * bump * std::sin(theta) * std::sin(phi), 5.0 * bump * std::cos(theta));
    };
    m->AddVertex(mVPoint(0, 0, 5.0));
    for (int r = 1; r <= rings; ++r)
        for (int s = 0; s < slices; ++s)
            m->AddVertex(at(mVPi * r / (rings + 1), 2 * mVPi * s / slices));
    m->AddVertex(mVPoint(0, 0, -5.0));
    const int south = m->GetVertexCount() - 1;
    auto id = [&](int r, int s) { return 1 + (r - 1) * slices + (s % slices); };
    for (int s = 0; s < slices; ++s)
        m->AddFace(0, id(1, s), id(1, s + 1), FACE_STYLE_NORMAL);
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < slices; ++s)
        {
            m->AddFace(id(r, s), id(r + 1, s), id(r + 1, s + 1), FACE_STYLE_NORMAL);
            m->AddFace(id(r, s), id(r + 1, s + 1), id(r, s + 1), FACE_STYLE_NORMAL);
        }
    for (int s = 0; s < slices; ++s)
        m->AddFace(south, id(rings, s + 1), id(rings, s), FACE_STYLE_NORMAL);
    m->CalculateFaceNormal();
    m->CalculateBox();
    return m;
}

// Tooth k's placement: upper teeth 0..13 along an arc at z = 0, lower teeth 14..27 below
// them, 0.2 mm into their antagonists. Neighbours alternate between 0.15 mm of overlap and
// 0.3 mm of clearance.
mVMatrix Placement(int k)
{
    const int i = k % kPerJaw;
    const bool upper = k < kPerJaw;
    double s = 0.0;
    for (int j = 0; j < i; ++j)
        s += 8.4 + (j % 2 == 0 ? -0.15 : 0.3);
    const double angle = (s - 6.5 * 8.5) / 40.0;
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(mVVector(0, 0, 1), angle + 0.01 * i);
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            m[a][b] = r[a][b];
    m[0][3] = 40.0 * std::sin(angle);
    m[1][3] = 40.0 * (1.0 - std::cos(angle));
    m[2][3] = upper ? 0.0 : -9.8;
    return m;
}

struct Case
{
    std::vector<std::unique_ptr<mVMesh>> teeth;
    std::vector<std::unique_ptr<mVOBBTree>> trees;
    std::vector<std::pair<int, int>> neighbours, occlusal;

    Case()
    {
        for (int k = 0; k < 2 * kPerJaw; ++k)
        {
            teeth.push_back(MakeTooth(k));
            trees.push_back(std::make_unique<mVOBBTree>(teeth.back().get()));
            trees.back()->SetTransform(Placement(k));
        }
        for (int jaw = 0; jaw < 2; ++jaw)
            for (int i = 0; i + 1 < kPerJaw; ++i)
                neighbours.emplace_back(jaw * kPerJaw + i, jaw * kPerJaw + i + 1);
        for (int u = 0; u < kPerJaw; ++u)
            for (int l = 0; l < kPerJaw; ++l)
                occlusal.emplace_back(u, kPerJaw + l);
    }
};

const Case& TheCase()
{
    static const Case c;
    return c;
}

void BM_OBBBuild28Teeth(benchmark::State& state)
{
    const Case& c = TheCase();
    for (auto _ : state)
        for (const auto& tooth : c.teeth)
        {
            mVOBBTree tree(tooth.get());
            benchmark::DoNotOptimize(tree.GetRoot());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.teeth.size()));
}
BENCHMARK(BM_OBBBuild28Teeth)->Unit(benchmark::kMillisecond);

void BM_OBBTreeTreeNeighbours(benchmark::State& state)
{
    const Case& c = TheCase();
    size_t cuts = 0;
    for (auto _ : state)
    {
        std::vector<FaceFaceIntersection_s> out;
        c.trees[0]->Intersect(c.trees[1].get(), out);
        cuts = out.size();
    }
    state.counters["cuts"] = static_cast<double>(cuts);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OBBTreeTreeNeighbours)->Unit(benchmark::kMicrosecond);

void BM_GapStepOBB(benchmark::State& state)
{
    const Case& c = TheCase();
    int results = 0;
    for (auto _ : state)
    {
        results = 0;
        for (const auto& [a, b] : c.neighbours)
        {
            mVDetectGapCommand cmd(c.trees[a].get(), c.trees[b].get(), true);
            results += cmd.Execute() ? 1 : 0;
        }
        for (const auto& [a, b] : c.occlusal)
        {
            mVDetectGapCommand cmd(c.trees[a].get(), c.trees[b].get(), false);
            results += cmd.Execute() ? 1 : 0;
        }
    }
    state.counters["results"] = results;
}
BENCHMARK(BM_GapStepOBB)->Unit(benchmark::kMillisecond);

// The naive step: every neighbour pair and every upper-lower pair whose boxes overlap is
// measured by its smallest vertex-to-vertex distance over all vertex pairs.
void BM_GapStepBruteForce(benchmark::State& state)
{
    const Case& c = TheCase();
    std::vector<std::vector<mVPoint>> placed;
    std::vector<mVBox> boxes;
    for (const auto& t : c.trees)
    {
        placed.push_back(t->GetTransformPoint());
        boxes.emplace_back();
        boxes.back().CalculateFromPoints(placed.back());
    }
    int measured = 0;
    for (auto _ : state)
    {
        measured = 0;
        auto measure = [&](int a, int b)
        {
            double best = std::numeric_limits<double>::max();
            for (const mVPoint& p : placed[static_cast<size_t>(a)])
                for (const mVPoint& q : placed[static_cast<size_t>(b)])
                    best = std::min(best, p.SquareDistanceToPoint(q));
            benchmark::DoNotOptimize(best);
            ++measured;
        };
        for (const auto& [a, b] : c.neighbours)
            measure(a, b);
        for (const auto& [a, b] : c.occlusal)
            if (!boxes[static_cast<size_t>(a)].IsDisjoint(boxes[static_cast<size_t>(b)]))
                measure(a, b);
    }
    state.counters["pairs"] = measured;
}
BENCHMARK(BM_GapStepBruteForce)->Unit(benchmark::kMillisecond)->Iterations(1);

// CGAL's AABB tree per tooth (built outside the timing, as the OBB trees are): a pair
// collides when a triangle of the second tooth meets the first tooth's tree; otherwise a
// neighbour pair gets the smallest distance from the second tooth's vertices to the first.
void BM_GapStepCgalAabb(benchmark::State& state)
{
    using K = CGAL::Simple_cartesian<double>;
    using Triangles = std::list<K::Triangle_3>;
    using Primitive = CGAL::AABB_triangle_primitive<K, Triangles::const_iterator>;
    using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;
    const Case& c = TheCase();
    std::vector<Triangles> triangles(c.trees.size());
    std::vector<std::vector<K::Point_3>> points(c.trees.size());
    std::vector<std::unique_ptr<Tree>> trees;
    for (size_t k = 0; k < c.trees.size(); ++k)
    {
        const std::vector<mVPoint> placed = c.trees[k]->GetTransformPoint();
        for (const mVPoint& p : placed)
            points[k].emplace_back(p[0], p[1], p[2]);
        for (const mVFace& f : c.teeth[k]->GetFaces())
            triangles[k].emplace_back(points[k][static_cast<size_t>(f.VtxId(0))],
                                      points[k][static_cast<size_t>(f.VtxId(1))],
                                      points[k][static_cast<size_t>(f.VtxId(2))]);
        trees.push_back(std::make_unique<Tree>(triangles[k].begin(), triangles[k].end()));
        trees.back()->accelerate_distance_queries();
    }
    int collisions = 0;
    for (auto _ : state)
    {
        collisions = 0;
        auto collide = [&](int a, int b)
        {
            for (const K::Triangle_3& t : triangles[static_cast<size_t>(b)])
                if (trees[static_cast<size_t>(a)]->do_intersect(t))
                    return true;
            return false;
        };
        for (const auto& [a, b] : c.neighbours)
        {
            if (collide(a, b))
            {
                ++collisions;
                continue;
            }
            double best = std::numeric_limits<double>::max();
            for (const K::Point_3& p : points[static_cast<size_t>(b)])
                best = std::min(best, trees[static_cast<size_t>(a)]->squared_distance(p));
            benchmark::DoNotOptimize(best);
        }
        for (const auto& [a, b] : c.occlusal)
            collisions += collide(a, b) ? 1 : 0;
    }
    state.counters["collisions"] = collisions;
}
BENCHMARK(BM_GapStepCgalAabb)->Unit(benchmark::kMillisecond);
} // namespace
