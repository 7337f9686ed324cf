// Shortest vertex paths against Boost's Dijkstra (lengths compared, not the paths).

#include "core/mesh/mVGeodesicPath.h"

#include "common/MeshBuilders.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <gtest/gtest.h>
#include <random>

using test_common::MakeGrid;
using test_common::MakeMesh;
using test_common::MakeSphere;

namespace
{
using Graph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>>;

// Gives the reference distance from start to each vertex. Mesh edges become undirected graph edges
// weighted by their straight length, and because a vecS graph numbers its vertices from 0, mesh
// vertex ids serve directly as graph vertices and as indices into the result.
std::vector<double> BoostDistances(const mVMesh& m, int start)
{
    Graph g(static_cast<size_t>(m.GetVertexCount()));
    for (const mVEdge& e : m.GetEdges())
    {
        int32_t a, b;
        e.Get2VtxId(a, b);
        boost::add_edge(static_cast<size_t>(a), static_cast<size_t>(b),
                        m.GetVertex(a).GetPos().DistanceToPoint(m.GetVertex(b).GetPos()), g);
    }
    std::vector<double> d(static_cast<size_t>(m.GetVertexCount()));
    boost::dijkstra_shortest_paths(g, static_cast<size_t>(start), boost::distance_map(d.data()));
    return d;
}

// Adds up the straight lengths between consecutive vertices. A pair that is no mesh edge is
// reported without stopping, so one run shows every broken step.
double PathLength(const mVMesh& m, const std::vector<int>& path)
{
    double len = 0.0;
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        EXPECT_NE(m.GetEdgeIdFromVertex(path[i], path[i + 1]), -1) << "not an edge";
        len += m.GetVertex(path[i]).GetPos().DistanceToPoint(m.GetVertex(path[i + 1]).GetPos());
    }
    return len;
}

// Registers for the test's lifetime and unregisters before the mesh goes.
struct Registered
{
    // Declare a Registered after its mesh: locals are destroyed in reverse order, and that is what
    // puts RemoveItem before the mesh's deletion.
    explicit Registered(mVMesh* m) : mesh(m) { mVGeodesicPath::GetInstance()->AddItem(m); }
    ~Registered() { mVGeodesicPath::GetInstance()->RemoveItem(mesh); }
    mVMesh* mesh;
};
} // namespace

TEST(mVGeodesicPathTest, PathLengthsMatchBoostDijkstra)
{
    auto sphere = MakeSphere(3.0, {}, 3);
    // Jitter the vertices so that lengths differ and ties are rare.
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-0.05, 0.05);
    for (int32_t v = 0; v < sphere->GetVertexCount(); ++v)
        sphere->SetVertex(v, sphere->GetVertex(v).GetPos() + mVVector(u(rng), u(rng), u(rng)));
    // Registration comes after the jitter, so the registry never sees the unmoved positions.
    const Registered reg(sphere.get());
    for (int start : {0, 17, 200})
    {
        const std::vector<double> expected = BoostDistances(*sphere, start);
        for (int end : {1, 5, 99, 150, 257})
        {
            // A query from a vertex to itself is refused, so such a pair would fail the assertion
            // below.
            if (end == start)
                continue;
            // The -5 is a marker that shows where the result is put: in front of the existing
            // entries.
            std::vector<int> path = {-5};
            ASSERT_TRUE(mVGeodesicPath::GetInstance()->GetShortestVertexPath(sphere.get(), start,
                                                                             end, path));
            // Start, end and the marker make three entries at the least.
            ASSERT_GE(path.size(), 3u);
            EXPECT_EQ(path.front(), start);
            EXPECT_EQ(path[path.size() - 2], end);
            EXPECT_EQ(path.back(), -5); // what the list held before stays behind
            path.pop_back();
            EXPECT_NEAR(PathLength(*sphere, path), expected[static_cast<size_t>(end)], 1e-9);
        }
    }
}

TEST(mVGeodesicPathTest, EdgeNeighboursAndRefusals)
{
    auto grid = MakeGrid(2, 1);
    auto apart = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
                          {{0, 1, 2}, {3, 4, 5}});
    mVGeodesicPath* reg = mVGeodesicPath::GetInstance();
    std::vector<int> path;
    EXPECT_FALSE(reg->GetShortestVertexPath(grid.get(), 0, 1, path)); // not registered
    const Registered r1(grid.get()), r2(apart.get());
    reg->AddItem(grid.get()); // already registered: nothing
    reg->AddItem(nullptr);
    EXPECT_TRUE(reg->GetShortestVertexPath(grid.get(), 0, 1, path));
    EXPECT_EQ(path, (std::vector<int>{0, 1}));
    // Results are added to what the list holds, so it is emptied here; the check at the end then
    // proves that none of the four refused queries left a partial path.
    path.clear();
    EXPECT_FALSE(reg->GetShortestVertexPath(grid.get(), 2, 2, path));
    // The 2 x 1 grid has 3 * 2 = 6 vertices, so 99 is out of range, as is -1 below.
    EXPECT_FALSE(reg->GetShortestVertexPath(grid.get(), 0, 99, path));
    EXPECT_FALSE(reg->GetShortestVertexPath(grid.get(), -1, 2, path));
    // Two separate triangles: the end cannot be reached.
    EXPECT_FALSE(reg->GetShortestVertexPath(apart.get(), 0, 4, path));
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(mVGeodesicPath::IsRegistered(apart.get()));
}

TEST(mVGeodesicPathTest, VerticesAMillionAwayAreUnreachable)
{
    // Vertices 0 and 2 are 1 apart, but each route from 0 to 3 has to cross an edge at least 2e6
    // long. The query fails although the mesh is connected.
    auto strip = MakeMesh({{0, 0, 0}, {2e6, 0, 0}, {0, 1, 0}, {2e6, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    const Registered r(strip.get());
    std::vector<int> path;
    EXPECT_TRUE(mVGeodesicPath::GetInstance()->GetShortestVertexPath(strip.get(), 0, 2, path));
    EXPECT_FALSE(mVGeodesicPath::GetInstance()->GetShortestVertexPath(strip.get(), 0, 3, path));
}

TEST(mVGeodesicPathTest, ClearForgetsEveryMesh)
{
    auto grid = MakeGrid(1, 1);
    // No Registered guard is used, because Clear itself takes the mesh out of the shared instance
    // before the grid is destroyed.
    mVGeodesicPath::GetInstance()->AddItem(grid.get());
    EXPECT_TRUE(mVGeodesicPath::IsRegistered(grid.get()));
    mVGeodesicPath::GetInstance()->Clear();
    EXPECT_FALSE(mVGeodesicPath::IsRegistered(grid.get()));
}
