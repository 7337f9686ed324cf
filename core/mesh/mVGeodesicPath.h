#pragma once
// The process-wide registry of mesh vertex graphs (edges weighted by length at registration)
// answering shortest vertex paths. Keyed by mesh address; the mutex covers AddItem's and
// RemoveItem's look-ups, insertion and erasure, while graphs are built and freed outside it.
// Removing a mesh before destroying it is the owner's duty (debug builds stop when a
// registered mesh is destroyed).

#include "core/mVCoreExport.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class mVMesh;

class MV_CORE_EXPORT mVGeodesicPath
{
public:
    // Per vertex: (itself, 0) then (neighbour, edge length) for every joined vertex.
    using Adjacency = std::vector<std::vector<std::pair<int, double>>>;

    static mVGeodesicPath* GetInstance();
    // Whether the live registry (if any) holds the mesh; creates nothing.
    static bool IsRegistered(const mVMesh* mesh);

    mVGeodesicPath(const mVGeodesicPath&) = delete;
    mVGeodesicPath& operator=(const mVGeodesicPath&) = delete;

    // Nothing for a null or registered mesh.
    void AddItem(mVMesh* mesh);
    void RemoveItem(const mVMesh* mesh);
    void Clear();
    // Inserts start ... end (by Dijkstra over the registered graph) at the front of path and
    // returns true. False, path unchanged, when the mesh is not registered, start equals
    // end, either id is outside the mesh, or end is unreachable (paths of 1,000,000 or more
    // are not followed).
    bool GetShortestVertexPath(const mVMesh* mesh, int start, int end,
                               std::vector<int>& path) const;

private:
    mVGeodesicPath();
    ~mVGeodesicPath();
    friend struct std::default_delete<mVGeodesicPath>;

    std::map<const mVMesh*, Adjacency> m_graphs;
    std::mutex m_mutex;
};
