/*
 * Answers shortest-path queries along mesh edges from a graph stored per mesh. AddItem must come
 * first: it copies the edge lengths into an adjacency table keyed by the mesh's address, and the
 * query reads only that table, not the mesh. RemoveItem has to run before the mesh dies, which the
 * mesh destructor asserts through IsRegistered.
 */
#include "core/mesh/mVGeodesicPath.h"

#include "core/mesh/mVMesh.h"

#include <atomic>

namespace
{
// Lets IsRegistered look without creating the instance, and find null once it has been destroyed,
// as can happen when static meshes die at exit.
std::atomic<mVGeodesicPath*> g_live{nullptr};

// Tentative distances at or above this are never expanded.
constexpr double kUnreachable = 1000000.0;
} // namespace

mVGeodesicPath::mVGeodesicPath()
{
    g_live.store(this);
}

mVGeodesicPath::~mVGeodesicPath()
{
    g_live.store(nullptr);
}

mVGeodesicPath* mVGeodesicPath::GetInstance()
{
    static const std::unique_ptr<mVGeodesicPath> instance(new mVGeodesicPath());
    return instance.get();
}

bool mVGeodesicPath::IsRegistered(const mVMesh* mesh)
{
    const mVGeodesicPath* live = g_live.load();
    return live && live->m_graphs.count(mesh) != 0;
}

// A mesh already present keeps its stored graph, so after its geometry changes it must be removed
// and added again to get new lengths.
void mVGeodesicPath::AddItem(mVMesh* mesh)
{
    if (!mesh)
        return;
    {
        // Registrations look up under the mutex too, so that concurrent ones never read the
        // map while it changes; the graph is built outside it.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_graphs.count(mesh))
            return;
    }
    Adjacency graph(static_cast<size_t>(mesh->GetVertexCount()));
    std::vector<int32_t> adjacent;
    for (int32_t i = 0; i < mesh->GetVertexCount(); ++i)
    {
        const mVPoint& pi = mesh->GetVertex(i).GetPos();
        auto& list = graph[static_cast<size_t>(i)];
        // The zero-length link to itself gives the start vertex distance 0 when a query copies its
        // list.
        list.emplace_back(i, 0.0);
        mesh->GetAdjacentVertices(i, adjacent);
        for (int32_t j : adjacent)
            list.emplace_back(j, pi.DistanceToPoint(mesh->GetVertex(j).GetPos()));
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_graphs.emplace(mesh, std::move(graph)); // keeps an entry inserted meanwhile
}

void mVGeodesicPath::RemoveItem(const mVMesh* mesh)
{
    Adjacency dropped; // freed outside the mutex
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_graphs.find(mesh);
    if (it == m_graphs.end())
        return;
    dropped.swap(it->second);
    m_graphs.erase(it);
}

void mVGeodesicPath::Clear()
{
    m_graphs.clear();
}

// Dijkstra's search with a linear scan for the nearest open vertex, so the time grows with the
// square of the vertex count. The path gets both ends and goes in front of what it already holds.
bool mVGeodesicPath::GetShortestVertexPath(const mVMesh* mesh, int start, int end,
                                           std::vector<int>& path) const
{
    const auto it = m_graphs.find(mesh);
    if (it == m_graphs.end() || it->second.empty() || start == end)
        return false;
    const Adjacency& graph = it->second;
    const int n = static_cast<int>(graph.size());
    if (start < 0 || start >= n || end < 0 || end >= n)
        return false;
    // Every predecessor begins as start, which is already right for the neighbours given a
    // distance below.
    std::vector<int> previous(graph.size(), start);
    std::vector<char> visited(graph.size(), 0);
    std::vector<double> distance(graph.size(), -1.0);
    // Distances are never negative, so -1 can mark a vertex not reached yet.
    auto unset = [&](int v) { return mVTolerance::IsZero(distance[static_cast<size_t>(v)] + 1.0); };
    for (const auto& [j, w] : graph[static_cast<size_t>(start)])
        distance[static_cast<size_t>(j)] = w;
    visited[static_cast<size_t>(start)] = 1;
    previous[static_cast<size_t>(start)] = -1;
    int current = -1;
    for (;;)
    {
        current = -1;
        double best = kUnreachable;
        for (int v = 0; v < n; ++v)
            if (!visited[static_cast<size_t>(v)] && !unset(v) &&
                distance[static_cast<size_t>(v)] < best)
            {
                best = distance[static_cast<size_t>(v)];
                current = v;
            }
        if (current == -1 || current == end)
            break;
        visited[static_cast<size_t>(current)] = 1;
        for (const auto& [j, w] : graph[static_cast<size_t>(current)])
        {
            if (visited[static_cast<size_t>(j)])
                continue;
            // With links 0-1 of 1, 1-2 of 1 and 0-2 of 3, vertex 2 starts at 3 from 0; expanding 1
            // lowers it to 2 and makes 1 its predecessor.
            const double nd = distance[static_cast<size_t>(current)] + w;
            if (unset(j) || nd < distance[static_cast<size_t>(j)])
            {
                distance[static_cast<size_t>(j)] = nd;
                previous[static_cast<size_t>(j)] = current;
            }
        }
    }
    // The end was never reached.
    if (current != end)
        return false;
    std::vector<int> chain;
    // Walks back from end until the -1 stored for start, hence the reversed insertion.
    for (int v = end; v != -1; v = previous[static_cast<size_t>(v)])
        chain.push_back(v);
    path.insert(path.begin(), chain.rbegin(), chain.rend());
    return true;
}
