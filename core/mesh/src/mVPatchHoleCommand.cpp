/*
 * Closes a hole by clipping ears: a loop vertex is joined to its two ring neighbours by a new face
 * and then leaves the ring. Vertices with the largest sum of surrounding face angles are tried
 * first, and the sums are refreshed after every clip. New faces lie behind the old ones from index
 * firstNew on, which is how the last steps find them to compute normals and match their winding to
 * the old surface. Execute consumes the stored loop, so running it again needs a new one.
 */
#include "core/mesh/mVPatchHoleCommand.h"

#include "core/mesh/mVMesh.h"

#include <deque>
#include <iostream>
#include <set>
#include <utility>

namespace
{
// Sum of the angles at vertex v in the faces around it.
double AngleSum(const mVMesh& mesh, int v, std::vector<int32_t>& faces)
{
    mesh.GetAdjacentFaces(v, faces, false);
    const mVPoint& p = mesh.GetVertex(v).GetPos();
    double sum = 0.0;
    for (int32_t f : faces)
    {
        int32_t a, b;
        mesh.GetFace(f).GetOther2VtxId(v, a, b);
        sum += (mesh.GetVertex(a).GetPos() - p).AngleWith(mesh.GetVertex(b).GetPos() - p);
    }
    return sum;
}

// Tells whether the winding passes directly from x to y: a face 4, 7, 9 runs from 4 to 7, 7 to 9
// and 9 to 4, but not from 7 to 4.
bool RunsFrom(const mVFace& face, int32_t x, int32_t y)
{
    for (int k = 0; k < 3; ++k)
        if (face.VtxId(k) == x && face.VtxId((k + 1) % 3) == y)
            return true;
    return false;
}

// Turns the faces from firstNew on to agree with the older faces around them, spreading from
// the faces that touch older ones across the new ones. Around a consistently oriented
// surface this is what mVMesh::AdjustFaceNormal does with the same list, without its walk
// over the whole mesh, which made patching many holes of a large scan quadratic.
void OrientLikeNeighbours(mVMesh& mesh, int32_t firstNew)
{
    const int32_t count = mesh.GetFaceCount();
    std::vector<char> done(static_cast<size_t>(count - firstNew), 0);
    std::deque<int32_t> queue;
    // Two faces are wound alike when they run along their shared edge in opposite directions. The
    // edge is first put in the direction of the face already settled: if that one runs from 4 to
    // 7, a neighbour 4, 7, 9 is reversed and a neighbour 7, 4, 9 is kept.
    auto agree = [&](int32_t from, int32_t to, int32_t edge)
    {
        int32_t x, y;
        mesh.GetEdge(edge).Get2VtxId(x, y);
        if (!RunsFrom(mesh.GetFace(from), x, y))
            std::swap(x, y);
        if (RunsFrom(mesh.GetFace(to), x, y))
            mesh.GetFace(to).Reverse();
        done[static_cast<size_t>(to - firstNew)] = 1;
        queue.push_back(to);
    };
    // Seeds the spread with the new faces that touch an older one. The first such edge decides,
    // because agree sets done and so ends the inner loop.
    for (int32_t f = firstNew; f < count; ++f)
        for (int k = 0; k < 3 && !done[static_cast<size_t>(f - firstNew)]; ++k)
        {
            const int32_t edge = mesh.GetFace(f).EdgeId(k);
            const int32_t old = mesh.GetEdge(edge).GetOtherFaceId(f);
            if (old != -1 && old < firstNew)
                agree(old, f, edge);
        }
    while (!queue.empty())
    {
        const int32_t c = queue.front();
        queue.pop_front();
        for (int k = 0; k < 3; ++k)
        {
            const int32_t edge = mesh.GetFace(c).EdgeId(k);
            const int32_t g = mesh.GetEdge(edge).GetOtherFaceId(c);
            // The bound also rejects -1, the answer for an edge without a second face. Marking a
            // face when it is queued means each one is turned at most once and the loop ends.
            if (g >= firstNew && !done[static_cast<size_t>(g - firstNew)])
                agree(c, g, edge);
        }
    }
}

// Largest sum first, then lowest loop position: the order the ears are tried in.
struct EarOrder
{
    // The position keeps equal sums apart as separate set entries. Sums are compared exactly, so
    // an entry can be erased only with the very value it was stored with; Execute keeps that value
    // in sumAt.
    bool operator()(const std::pair<double, int>& x, const std::pair<double, int>& y) const
    {
        return x.first != y.first ? x.first > y.first : x.second < y.second;
    }
};
} // namespace

// Records positions in the loop rather than vertex ids, since a loop may pass the same vertex
// twice with different neighbours each time.
void mVPatchHoleCommand::GetSumAnglePerVertex(const std::vector<int>& loop, AngleSums& sums) const
{
    std::vector<int32_t> faces;
    for (size_t i = 0; i < loop.size(); ++i)
        sums.emplace(AngleSum(*m_mesh, loop[i], faces), static_cast<int>(i));
}

bool mVPatchHoleCommand::Execute()
{
    const std::vector<int> loop = std::move(m_hole);
    m_hole.clear();
    if (!m_mesh || loop.size() < 3)
        return false;
    // Every id is checked before the first face is added, so a bad loop leaves the mesh as it was.
    for (int v : loop)
        if (!m_mesh->IsValidVtx(v))
        {
            std::cerr << "mVPatchHoleCommand: vertex " << v << " is not in the mesh\n";
            return false;
        }

    const int32_t firstNew = m_mesh->GetFaceCount();
    const int n = static_cast<int>(loop.size());
    // The loop as a ring of positions; clipping an ear changes only the sums of its three
    // vertices (at every position they occupy), so only those are recomputed.
    std::vector<int> prev(static_cast<size_t>(n)), next(static_cast<size_t>(n));
    std::multimap<int, int> positionsOf;
    for (int i = 0; i < n; ++i)
    {
        // Adding n keeps the index from going negative: with n = 5, position 0 gets (0 - 1 + 5) %
        // 5 = 4.
        prev[static_cast<size_t>(i)] = (i - 1 + n) % n;
        next[static_cast<size_t>(i)] = (i + 1) % n;
        positionsOf.emplace(loop[static_cast<size_t>(i)], i);
    }
    AngleSums initial;
    GetSumAnglePerVertex(loop, initial);
    std::set<std::pair<double, int>, EarOrder> order;
    std::vector<double> sumAt(static_cast<size_t>(n));
    for (const auto& [sum, i] : initial)
    {
        order.emplace(sum, i);
        sumAt[static_cast<size_t>(i)] = sum;
    }

    std::vector<int32_t> faces;
    // Gives every remaining position of a vertex its new sum. The old entry must be erased before
    // sumAt changes, or it could no longer be found in the set.
    auto refresh = [&](int vertex)
    {
        const double sum = AngleSum(*m_mesh, vertex, faces);
        const auto range = positionsOf.equal_range(vertex);
        for (auto it = range.first; it != range.second; ++it)
        {
            const size_t i = static_cast<size_t>(it->second);
            order.erase({sumAt[i], it->second});
            sumAt[i] = sum;
            order.emplace(sum, it->second);
        }
    };

    int remaining = n;
    bool complete = true;
    // Each pass adds one face and removes one position, so a loop of 5 vertices closes with 3
    // faces and ends with 2 remaining.
    while (remaining >= 3)
    {
        int clipped = -1;
        for (const auto& [sum, i] : order)
        {
            const int a = loop[static_cast<size_t>(prev[static_cast<size_t>(i)])];
            const int b = loop[static_cast<size_t>(i)];
            const int c = loop[static_cast<size_t>(next[static_cast<size_t>(i)])];
            if (m_mesh->AddFace(a, b, c, FACE_STYLE_NORMAL))
            {
                clipped = i;
                break;
            }
        }
        if (clipped < 0)
        {
            complete = false;
            break;
        }
        const size_t i = static_cast<size_t>(clipped);
        const int p = prev[i], q = next[i];
        next[static_cast<size_t>(p)] = q;
        prev[static_cast<size_t>(q)] = p;
        order.erase({sumAt[i], clipped});
        // Only the clipped position is dropped. If the vertex occurs elsewhere in the ring, that
        // position stays, and the refresh of loop[i] below updates it.
        const auto range = positionsOf.equal_range(loop[i]);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == clipped)
            {
                positionsOf.erase(it);
                break;
            }
        --remaining;
        if (remaining < 3)
            break;
        refresh(loop[static_cast<size_t>(p)]);
        refresh(loop[i]);
        refresh(loop[static_cast<size_t>(q)]);
    }

    std::vector<int32_t> added;
    for (int32_t f = firstNew; f < m_mesh->GetFaceCount(); ++f)
        added.push_back(f);
    // Runs after an incomplete patch too: the faces added so far stay in the mesh, although the
    // result is false.
    m_mesh->CalculateFaceNormal(added);
    OrientLikeNeighbours(*m_mesh, firstNew);
    if (!complete)
        std::cerr << "mVPatchHoleCommand: no ear left to clip; " << remaining
                  << " loop vertices stay open\n";
    return complete;
}
