// OBB trees on the crowns of the heavy sample case (20k faces each): building them, and
// tree-against-tree queries between two neighbouring crowns, beside CGAL's AABB tree (with a
// k-d tree of vertices for the clearance) and FCL's OBB tree (the cuts alone) in the same run.
//
// One placement is what the gap detection asks of two trees: move both, find every pair of
// faces that cut each other, and when none does, the clearance, the nearest pair of vertices.
// FCL's distance between triangles is more work than that; it only bounds our clearance in
// the checks. Two sets of placements:
// "neighbours" nudges the second crown by a few hundredths of a millimetre and a fraction of
// a degree around a place 0.1 mm from the first; "random" turns it any way and puts its
// centre 5 to 11 mm from the first one's, so that about half the placements cut.
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTree.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "tools/samplecase/mVSampleCase.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Fuzzy_sphere.h>
#include <CGAL/Orthogonal_k_neighbor_search.h>
#include <CGAL/Search_traits_3.h>
#include <CGAL/Simple_cartesian.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
constexpr int kPlacements = 64;
// The two neighbouring crowns.
constexpr int kToothA = 14;
constexpr int kToothB = 15;
constexpr double kClearance = 0.1;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_search: wrong result: %s\n", what);
    std::abort();
}

mVMatrix Identity()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

// Rotation by angle about the unit axis through centre, then a shift.
mVMatrix Rigid(const mVVector& axis, double angle, const mVPoint& centre, const mVVector& shift)
{
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(axis, angle);
    mVMatrix m = Identity();
    for (int i = 0; i < 3; ++i)
    {
        double moved = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            m[i][j] = r[i][j];
            moved += r[i][j] * centre[j];
        }
        m[i][3] = centre[i] - moved + shift[i];
    }
    return m;
}

mVVector RandomAxis(std::mt19937& rng)
{
    std::normal_distribution<double> n;
    mVVector v(n(rng), n(rng), n(rng));
    v.Normalize();
    return v;
}

mVPoint Centroid(const mVMesh& m)
{
    mVPoint c;
    for (const mVVertex& v : m.GetVertices())
        c += v.GetPos();
    return c / static_cast<double>(m.GetVertexCount());
}

// The two crowns, their trees and the placements of the second one (the first stays put).
struct Pair
{
    std::unique_ptr<mVModel> model;
    mVTooth* a = nullptr;
    mVTooth* b = nullptr;
    std::unique_ptr<mVOBBTree> treeA, treeB;
    std::vector<mVMatrix> neighbours, random;

    Pair() : model(mVSampleCase::Build(mVSampleCaseOptions::Heavy()))
    {
        a = model->GetTooth(kToothA);
        b = model->GetTooth(kToothB);
        if (!a || !b)
            Fail("the sample case lacks the crowns");
        treeA = std::make_unique<mVOBBTree>(a);
        treeB = std::make_unique<mVOBBTree>(b);
        // Move the second crown along the line of the nearest vertices until it stands
        // kClearance from the first.
        mVMatrix base = Identity();
        for (int pass = 0; pass < 4; ++pass)
        {
            treeB->SetTransform(base);
            mVPoint pa, pb;
            treeA->GetNearestVertices(treeB.get(), pa, pb);
            mVVector along = pb - pa;
            const double d = along.Magnitude();
            along.Normalize();
            const mVVector shift = along * (kClearance - d);
            for (int i = 0; i < 3; ++i)
                base[i][3] += shift[i];
        }
        const mVPoint centreA = Centroid(*a), centreB = Centroid(*b);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int k = 0; k < kPlacements; ++k)
        {
            const mVMatrix nudge = Rigid(RandomAxis(rng), u(rng) * 0.2 * mVPi / 180.0,
                                         base * centreB, mVVector(u(rng), u(rng), u(rng)) * 0.02);
            neighbours.push_back(nudge * base);
            const mVVector towards = RandomAxis(rng) * (8.0 + 3.0 * u(rng));
            random.push_back(
                Rigid(RandomAxis(rng), u(rng) * mVPi, centreB, (centreA + towards) - centreB));
        }
    }
    const std::vector<mVMatrix>& Placements(bool neighbourSet) const
    {
        return neighbourSet ? neighbours : random;
    }
};

Pair& ThePair()
{
    static Pair p;
    return p;
}

// What one placement gives: the cutting face pairs, or else the clearance.
struct Answer
{
    std::set<std::pair<int, int>> cuts;
    double clearance = -1.0;
};

Answer Ours(Pair& p, const mVMatrix& placeB, bool clearance = true)
{
    Answer out;
    p.treeA->SetTransform(Identity());
    p.treeB->SetTransform(placeB);
    std::vector<FaceFaceIntersection_s> cuts;
    p.treeA->Intersect(p.treeB.get(), cuts);
    for (const FaceFaceIntersection_s& c : cuts)
        out.cuts.emplace(c.facetA->index, c.facetB->index);
    if (cuts.empty() && clearance)
    {
        mVPoint pa, pb;
        p.treeA->GetNearestVertices(p.treeB.get(), pa, pb);
        out.clearance = pa.DistanceToPoint(pb);
    }
    return out;
}

// FCL: one model per crown and box kind, the same triangles in the same order.
template <typename BV> std::shared_ptr<fcl::BVHModel<BV>> FclModel(const mVMesh& m)
{
    std::vector<fcl::Vector3d> points;
    for (const mVVertex& v : m.GetVertices())
        points.emplace_back(v.GetPos()[0], v.GetPos()[1], v.GetPos()[2]);
    std::vector<fcl::Triangle> triangles;
    for (const mVFace& f : m.GetFaces())
        triangles.emplace_back(f.VtxId(0), f.VtxId(1), f.VtxId(2));
    auto model = std::make_shared<fcl::BVHModel<BV>>();
    model->beginModel();
    model->addSubModel(points, triangles);
    model->endModel();
    return model;
}

fcl::Transform3d FclTransform(const mVMatrix& m)
{
    fcl::Transform3d t = fcl::Transform3d::Identity();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            t.linear()(i, j) = m[i][j];
        t.translation()(i) = m[i][3];
    }
    return t;
}

struct Fcl
{
    std::shared_ptr<fcl::BVHModel<fcl::OBBd>> obbA, obbB;
    std::shared_ptr<fcl::BVHModel<fcl::RSSd>> rssA, rssB;

    explicit Fcl(const Pair& p)
        : obbA(FclModel<fcl::OBBd>(*p.a)), obbB(FclModel<fcl::OBBd>(*p.b)),
          rssA(FclModel<fcl::RSSd>(*p.a)), rssB(FclModel<fcl::RSSd>(*p.b))
    {
    }

    // With distance false, only the cuts: FCL measures the distance between triangles, more
    // than the nearest pair of vertices that ours finds, so it is not timed beside it.
    Answer Query(const mVMatrix& placeB, bool distance) const
    {
        Answer out;
        const fcl::Transform3d ta = fcl::Transform3d::Identity(), tb = FclTransform(placeB);
        // Every pair of cutting triangles, as the gap detection needs them all.
        const fcl::CollisionRequestd request(1000000, false);
        fcl::CollisionResultd result;
        fcl::collide(obbA.get(), ta, obbB.get(), tb, request, result);
        for (size_t i = 0; i < result.numContacts(); ++i)
            out.cuts.emplace(result.getContact(i).b1, result.getContact(i).b2);
        if (out.cuts.empty() && distance)
        {
            fcl::DistanceRequestd drequest(true);
            fcl::DistanceResultd dresult;
            fcl::distance(rssA.get(), ta, rssB.get(), tb, drequest, dresult);
            out.clearance = dresult.min_distance;
        }
        return out;
    }
};

const Fcl& TheFcl()
{
    static const Fcl f(ThePair());
    return f;
}

// CGAL: the first crown's AABB tree of triangles and k-d tree of vertices in its own frame;
// the second crown's triangles and vertices moved into it for every placement. The clearance
// is the nearest pair of vertices, as ours.
struct Cgal
{
    using K = CGAL::Simple_cartesian<double>;
    using Triangles = std::vector<K::Triangle_3>;
    using Primitive = CGAL::AABB_triangle_primitive<K, Triangles::const_iterator>;
    using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;
    using NeighbourSearch = CGAL::Orthogonal_k_neighbor_search<CGAL::Search_traits_3<K>>;
    using Sphere = CGAL::Fuzzy_sphere<CGAL::Search_traits_3<K>>;

    Triangles trianglesA;
    std::unique_ptr<Tree> tree;
    std::unique_ptr<NeighbourSearch::Tree> verticesA;
    const mVMesh* b;

    explicit Cgal(const Pair& p) : trianglesA(Soup(*p.a)), b(p.b)
    {
        tree = std::make_unique<Tree>(trianglesA.begin(), trianglesA.end());
        tree->build();
        std::vector<K::Point_3> points;
        for (const mVVertex& v : p.a->GetVertices())
            points.push_back(Point(v.GetPos()));
        verticesA = std::make_unique<NeighbourSearch::Tree>(points.begin(), points.end());
        verticesA->build();
    }
    static K::Point_3 Point(const mVPoint& p) { return {p[0], p[1], p[2]}; }
    static Triangles Soup(const mVMesh& m)
    {
        Triangles out;
        out.reserve(static_cast<size_t>(m.GetFaceCount()));
        for (const mVFace& f : m.GetFaces())
            out.emplace_back(Point(m.GetVertex(f.VtxId(0)).GetPos()),
                             Point(m.GetVertex(f.VtxId(1)).GetPos()),
                             Point(m.GetVertex(f.VtxId(2)).GetPos()));
        return out;
    }

    Answer Query(const mVMatrix& placeB) const
    {
        Answer out;
        std::vector<K::Point_3> moved;
        moved.reserve(static_cast<size_t>(b->GetVertexCount()));
        for (const mVVertex& v : b->GetVertices())
            moved.push_back(Point(placeB * v.GetPos()));
        std::vector<Tree::Primitive_id> hit;
        for (int32_t f = 0; f < b->GetFaceCount(); ++f)
        {
            const mVFace& face = b->GetFace(f);
            const K::Triangle_3 t(moved[static_cast<size_t>(face.VtxId(0))],
                                  moved[static_cast<size_t>(face.VtxId(1))],
                                  moved[static_cast<size_t>(face.VtxId(2))]);
            hit.clear();
            tree->all_intersected_primitives(t, std::back_inserter(hit));
            for (const Tree::Primitive_id& id : hit)
                out.cuts.emplace(static_cast<int>(id - trianglesA.begin()), f);
        }
        if (out.cuts.empty())
        {
            // A vertex with nothing of the first crown within the best distance so far needs
            // no nearest-neighbour search.
            double best = std::numeric_limits<double>::max();
            for (const K::Point_3& p : moved)
            {
                if (best < std::numeric_limits<double>::max() &&
                    !verticesA->search_any_point(Sphere(p, std::sqrt(best))))
                    continue;
                const NeighbourSearch search(*verticesA, p, 1);
                best = std::min(best, search.begin()->second);
            }
            out.clearance = std::sqrt(best);
        }
        return out;
    }
};

const Cgal& TheCgal()
{
    static const Cgal c(ThePair());
    return c;
}

// The smallest vertex-to-vertex distance by measuring every pair.
double BruteClearance(const Pair& p, const mVMatrix& placeB)
{
    double best = std::numeric_limits<double>::max();
    std::vector<mVPoint> moved;
    for (const mVVertex& v : p.b->GetVertices())
        moved.push_back(placeB * v.GetPos());
    for (const mVVertex& v : p.a->GetVertices())
        for (const mVPoint& q : moved)
            best = std::min(best, v.GetPos().SquareDistanceToPoint(q));
    return std::sqrt(best);
}

// Every placement of the set: our cuts are FCL's and CGAL's, our clearance is CGAL's, the
// brute-force one for the first placements and never below FCL's face-to-face distance.
// Counts the placements that cut.
int CheckPlacements(bool neighbourSet)
{
    Pair& p = ThePair();
    int cutting = 0;
    const std::vector<mVMatrix>& set = p.Placements(neighbourSet);
    for (size_t k = 0; k < set.size(); ++k)
    {
        const Answer ours = Ours(p, set[k]);
        const Answer fcl = TheFcl().Query(set[k], true);
        const Answer cgal = TheCgal().Query(set[k]);
        if (ours.cuts != fcl.cuts || ours.cuts != cgal.cuts)
            Fail("the cutting faces differ from FCL's or CGAL's");
        if (ours.cuts.empty())
        {
            if (ours.clearance < fcl.clearance - 1e-9 || ours.clearance > fcl.clearance + 0.1)
                Fail("the clearance disagrees with FCL's distance");
            if (std::fabs(ours.clearance - cgal.clearance) > 1e-12)
                Fail("the clearance differs from CGAL's nearest vertices");
            if (k < 2 && std::fabs(ours.clearance - BruteClearance(p, set[k])) > 1e-12)
                Fail("the clearance is not the smallest vertex distance");
        }
        cutting += ours.cuts.empty() ? 0 : 1;
    }
    if (neighbourSet ? cutting != 0 : (cutting == 0 || cutting == kPlacements))
        Fail("the placements do not cover the intended cases");
    return cutting;
}

void BM_OBBBuildCrown(benchmark::State& state)
{
    const Pair& p = ThePair();
    for (auto _ : state)
    {
        mVOBBTree tree(p.a);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.SetLabel("tree build crown|ours");
}
BENCHMARK(BM_OBBBuildCrown)->Unit(benchmark::kMillisecond);

void BM_FclBuildCrown(benchmark::State& state)
{
    const Pair& p = ThePair();
    for (auto _ : state)
        benchmark::DoNotOptimize(FclModel<fcl::OBBd>(*p.a).get());
    state.SetLabel("tree build crown|fcl obb");
}
BENCHMARK(BM_FclBuildCrown)->Unit(benchmark::kMillisecond);

// The AABB tree over a triangle soup read from the crown, built at once rather than at the
// first query.
void BM_CgalBuildCrown(benchmark::State& state)
{
    const Pair& p = ThePair();
    for (auto _ : state)
    {
        Cgal::Triangles triangles = Cgal::Soup(*p.a);
        Cgal::Tree tree(triangles.begin(), triangles.end());
        tree.build();
        if (tree.size() != static_cast<size_t>(p.a->GetFaceCount()))
            Fail("the AABB tree lacks faces");
        benchmark::DoNotOptimize(tree.bbox());
    }
    state.SetLabel("tree build crown|cgal aabb");
}
BENCHMARK(BM_CgalBuildCrown)->Unit(benchmark::kMillisecond);

// The trees of every crown of the heavy case, as opening it builds them.
void BM_OBBBuildAllCrowns(benchmark::State& state)
{
    const std::vector<mVTooth*> crowns = ThePair().model->GetTeeth();
    for (auto _ : state)
        for (mVTooth* t : crowns)
        {
            mVOBBTree tree(t);
            if (!tree.IsValid())
                Fail("a crown has no tree");
            benchmark::DoNotOptimize(tree.GetRoot());
        }
    state.counters["crowns"] = static_cast<double>(crowns.size());
    state.SetLabel("tree build all heavy crowns|ours");
}
BENCHMARK(BM_OBBBuildAllCrowns)->Unit(benchmark::kMillisecond);

void BM_CgalBuildAllCrowns(benchmark::State& state)
{
    const std::vector<mVTooth*> crowns = ThePair().model->GetTeeth();
    for (auto _ : state)
        for (mVTooth* t : crowns)
        {
            Cgal::Triangles triangles = Cgal::Soup(*t);
            Cgal::Tree tree(triangles.begin(), triangles.end());
            tree.build();
            if (tree.size() != static_cast<size_t>(t->GetFaceCount()))
                Fail("an AABB tree lacks faces");
            benchmark::DoNotOptimize(tree.bbox());
        }
    state.SetLabel("tree build all heavy crowns|cgal aabb");
}
BENCHMARK(BM_CgalBuildAllCrowns)->Unit(benchmark::kMillisecond);

// range(0): 1 the neighbour placements, 0 the random ones; cuts alone or with the clearance.
std::string Work(const benchmark::State& state, bool cutsOnly)
{
    return std::string("tree vs tree ") + (cutsOnly ? "cuts " : "") +
           (state.range(0) != 0 ? "neighbours" : "random");
}

template <typename Query>
void RunPlacements(benchmark::State& state, Query query, const char* peer, bool cutsOnly)
{
    const bool neighbourSet = state.range(0) != 0;
    const int cutting = CheckPlacements(neighbourSet);
    const std::vector<mVMatrix>& set = ThePair().Placements(neighbourSet);
    size_t k = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(query(set[k]));
        k = (k + 1) % set.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cutting"] = cutting;
    state.SetLabel(Work(state, cutsOnly) + "|" + peer);
}

void BM_TreeTreeOurs(benchmark::State& state)
{
    RunPlacements(
        state, [](const mVMatrix& m) { return Ours(ThePair(), m).clearance; }, "ours", false);
}
BENCHMARK(BM_TreeTreeOurs)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_TreeTreeCutsOurs(benchmark::State& state)
{
    RunPlacements(
        state, [](const mVMatrix& m) { return Ours(ThePair(), m, false).cuts.size(); }, "ours",
        true);
}
BENCHMARK(BM_TreeTreeCutsOurs)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_TreeTreeCutsFcl(benchmark::State& state)
{
    RunPlacements(
        state, [](const mVMatrix& m) { return TheFcl().Query(m, false).cuts.size(); }, "fcl obb",
        true);
}
BENCHMARK(BM_TreeTreeCutsFcl)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_TreeTreeCgal(benchmark::State& state)
{
    RunPlacements(
        state, [](const mVMatrix& m) { return TheCgal().Query(m).clearance; }, "cgal aabb+kd tree",
        false);
}
BENCHMARK(BM_TreeTreeCgal)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace
