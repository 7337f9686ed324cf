/*
 * Computes the union, difference or intersection of two triangle meshes by cutting both along
 * their common seam and joining the parts to keep. The constructor registers a bounding box tree
 * for each mesh, and Execute intersects the trees and hands the segments to Run, which works on
 * copies. Run cuts the copies, groups their faces into blocks bounded by the seam, sorts the
 * blocks into inside and outside by ray votes and merges the tool's kept part into the target. The
 * trees describe the uncut meshes, so votes are cast against m_target and m_tool, not against the
 * cut copies.
 */
#include "core/mesh/mVBooleanCommand.h"

#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTree.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "math/mVLine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <future>

namespace
{
// The vote ray's first direction, then the ones tried when a ray grazes an edge.
const mVVector kRayDirections[] = {{1.0, 1.0, 1.0},       {0.31, -0.87, 0.53},
                                   {-0.77, 0.29, 0.61},   {0.43, 0.59, -0.89},
                                   {-0.21, -0.47, -0.93}, {0.97, -0.13, -0.37}};

double DistanceToSegment(const mVPoint& p, const mVPoint& a, const mVPoint& b)
{
    const mVVector ab = b - a;
    const double len2 = ab.Length2();
    // The clamp moves a foot beyond the segment to its nearer end: with a = (0,0,0), b = (10,0,0)
    // and p = (13,4,0), t = 1.3 becomes 1 and the distance is 5. A segment of zero length is
    // measured from a.
    double t = len2 > 0.0 ? (p - a).Dot(ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return p.DistanceToPoint(a + ab * t);
}

void FacePositions(const mVMesh& mesh, int32_t face, mVPoint out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = mesh.GetVertex(mesh.GetFace(face).VtxId(k)).GetPos();
}
} // namespace

mVBooleanCommand::mVBooleanCommand(mVMesh* target, mVMesh* tool) : m_target(target), m_tool(tool)
{
    InitOBB();
}

mVBooleanCommand::~mVBooleanCommand()
{
    // Only trees this command added itself are removed; one that was registered before belongs to
    // someone else.
    mVOBBTreeMgr* registry = mVOBBTreeMgr::GetInstance();
    if (m_ownsTargetTree)
        registry->RemoveItem(m_target);
    if (m_ownsToolTree)
        registry->RemoveItem(m_tool);
}

void mVBooleanCommand::InitOBB()
{
    mVOBBTreeMgr* registry = mVOBBTreeMgr::GetInstance();
    const bool addTarget = m_target != nullptr && !registry->IsMeshInMap(m_target);
    // A tool that is the same mesh as the target is not added twice; Execute refuses that pair
    // anyway.
    const bool addTool = m_tool != nullptr && m_tool != m_target && !registry->IsMeshInMap(m_tool);
    // The two trees share nothing and the registry locks its inserts: the tool's is built
    // beside the target's.
    std::future<bool> toolAdded;
    if (addTool)
        toolAdded = std::async(std::launch::async | std::launch::deferred,
                               [registry, tool = m_tool] { return registry->AddItem(tool); });
    m_ownsTargetTree = addTarget && registry->AddItem(m_target);
    // get() waits for the tool's tree, or builds it here if the launch was deferred. The test of
    // addTool must come first, because a future that was never assigned must not be asked for a
    // result.
    m_ownsToolTree = addTool && toolAdded.get();
}

bool mVBooleanCommand::Execute()
{
    if (m_target == nullptr || m_tool == nullptr || m_target == m_tool ||
        m_operation < BooleanUnion || m_operation > BooleanIntersect)
        return false;
    mVOBBTreeMgr* registry = mVOBBTreeMgr::GetInstance();
    const mVOBBTree* targetTree = registry->GetOBBTree(m_target);
    const mVOBBTree* toolTree = registry->GetOBBTree(m_tool);
    if (targetTree == nullptr || toolTree == nullptr)
        return false;
    std::vector<FaceFaceIntersection_s> cuts;
    // The target's tree is the caller, so facetA of a record is a target face and facetB a tool
    // face; CutMesh and SepIntersectLine rely on this order.
    targetTree->Intersect(toolTree, cuts);
    // Without a seam neither mesh is changed, and only a subtraction reports success, with the
    // target left whole.
    if (cuts.empty())
        return m_operation == BooleanSubtract;

    // Work on copies so that a failure anywhere leaves both meshes as they were.
    mVMesh target(*m_target);
    mVMesh tool(*m_tool);
    if (!Run(target, tool, cuts, targetTree, toolTree))
        return false;
    // Hand the results over without copying them again.
    for (const auto& [to, from] :
         {std::make_pair(m_target, &target), std::make_pair(m_tool, &tool)})
    {
        to->GetVertices().swap(from->GetVertices());
        to->GetEdges().swap(from->GetEdges());
        to->GetFaces().swap(from->GetFaces());
        // The swap carries only vertices, edges and faces, so the box is computed anew and the
        // vertex buffer marked for update.
        to->CalculateBox();
        to->SetUpdateVBO(true);
    }
    // A tree registered by another party would keep stale face ids: rebuild it.
    for (mVMesh* mesh : {m_target, m_tool})
    {
        if ((mesh == m_target ? m_ownsTargetTree : m_ownsToolTree) || !registry->IsMeshInMap(mesh))
            continue;
        registry->RemoveItem(mesh);
        registry->AddItem(mesh);
    }
    return true;
}

// Returns false as soon as a stage cannot finish; the copies are then half changed and Execute
// drops them. On success target holds the joined result.
bool mVBooleanCommand::Run(mVMesh& target, mVMesh& tool,
                           const std::vector<FaceFaceIntersection_s>& cuts,
                           const mVOBBTree* targetTree, const mVOBBTree* toolTree) const
{
    std::vector<Polyline> polylines;
    SepIntersectLine(cuts, polylines);
    std::vector<mVPoint> points;
    std::vector<int32_t> index;
    if (!BuildPointIndex(polylines, points, index))
        return false;
    MeshCut targetCut, toolCut;
    // Both cuts are worked out before a face is removed from either copy, since the records name
    // faces by their ids in the uncut meshes. CutMesh only adds vertices; ApplyCut replaces the
    // faces later.
    if (!CutMesh(&target, true, cuts, polylines, points, index, targetCut) ||
        !CutMesh(&tool, false, cuts, polylines, points, index, toolCut))
        return false;

    // The tool's blocks, classified against the target as it was before the cut.
    std::map<int32_t, mVPoint> toolSeam, targetSeam;
    if (!ApplyCut(tool, toolCut, toolSeam))
        return false;
    // The seam edges can be looked up only now: they come into being with the replacement
    // triangles that ApplyCut adds.
    const std::vector<int32_t> toolStops = StopEdges(tool, toolCut.stopPairs);
    std::vector<std::vector<int32_t>> blocks;
    GroupByStopEdges(&tool, toolStops, blocks);
    if (IsToolMeshLose(blocks))
        return false;
    std::vector<int32_t> toolInside, toolOutside;
    for (const std::vector<int32_t>& block : blocks)
    {
        std::vector<int32_t>& list =
            IsInsideByObb(m_target, &tool, targetTree, block, toolStops) ? toolInside : toolOutside;
        list.insert(list.end(), block.begin(), block.end());
    }
    // A seam that truly divides the tool leaves faces on both sides of the target's surface; if
    // one side is empty, the votes do not fit the cut.
    if (toolInside.empty() || toolOutside.empty())
        return false;

    if (!ApplyCut(target, targetCut, targetSeam))
        return false;
    std::set<int32_t> targetInside;
    if (!GetTargetBlock(target, toolTree, targetCut.stopPairs, targetInside))
        return false;

    std::vector<int32_t> targetRemoved;
    if (m_operation == BooleanIntersect)
    {
        // A union keeps the outside of both meshes, a subtraction the target's outside and the
        // tool's inside, an intersection the inside of both. The lists below name what goes, so an
        // intersection needs the complement of targetInside.
        for (int32_t f = 0; f < target.GetFaceCount(); ++f)
            if (targetInside.count(f) == 0)
                targetRemoved.push_back(f);
    }
    else
        targetRemoved.assign(targetInside.begin(), targetInside.end());
    RemoveFaces(target, targetRemoved);
    RemoveFaces(tool, m_operation == BooleanUnion ? toolInside : toolOutside);

    // The seam maps are keyed by vertex id, so the tool's isolated vertices are removed only after
    // the merge has used them.
    std::map<int32_t, int32_t> weld = WeldMap(toolSeam, targetSeam);
    target.MergeMesh(&tool, weld);
    tool.RemoveIsolatedVtx();
    PostProcess(target);
    // An empty or open result counts as a failure even though each stage went through.
    return target.GetFaceCount() > 0 && target.IsClosure();
}

std::map<int32_t, int32_t>
mVBooleanCommand::WeldMap(const std::map<int32_t, mVPoint>& toolSeam,
                          const std::map<int32_t, mVPoint>& targetSeam) const
{
    // Each tool seam vertex welds to the highest target seam vertex within the tolerance. The
    // target vertices are sorted by x, so only those within the tolerance along x are compared.
    std::vector<std::pair<double, int32_t>> byX;
    byX.reserve(targetSeam.size());
    for (const auto& [vertex, pos] : targetSeam)
        byX.emplace_back(pos[0], vertex);
    std::sort(byX.begin(), byX.end());
    std::map<int32_t, int32_t> weld;
    for (const auto& [toolVertex, toolPos] : toolSeam)
    {
        int32_t best = -1;
        // INT32_MIN sorts the search key ahead of any vertex with the same x, so an entry exactly
        // on the lower limit is still visited. With x = 5 and a tolerance of 0.001 the scan runs
        // from 4.999 up to, but not including, 5.001.
        auto it = std::lower_bound(byX.begin(), byX.end(),
                                   std::make_pair(toolPos[0] - m_tolerance, INT32_MIN));
        for (; it != byX.end() && it->first < toolPos[0] + m_tolerance; ++it)
            if (it->second > best &&
                mVTolerance::IsZero(toolPos.DistanceToPoint(targetSeam.at(it->second)),
                                    m_tolerance))
                best = it->second;
        // A tool vertex with no target vertex near enough gets no entry.
        if (best != -1)
            weld[toolVertex] = best;
    }
    return weld;
}

// Turns a flat list of vertex pairs into edge ids: {4, 7, 7, 9} asks for the edges 4-7 and 7-9. A
// pair with a negative id or with no edge between its vertices adds nothing, as happens to a seam
// segment that was split by an added point.
std::vector<int32_t> mVBooleanCommand::StopEdges(const mVMesh& mesh,
                                                 const std::vector<int32_t>& pairs)
{
    std::vector<int32_t> edges;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
    {
        if (pairs[i] < 0 || pairs[i + 1] < 0)
            continue;
        const int32_t e = mesh.GetEdgeIdFromVertex(pairs[i], pairs[i + 1]);
        if (e != -1)
            edges.push_back(e);
    }
    return edges;
}

// Swaps the cut faces for their replacement triangles. seamVertices receives each vertex of those
// triangles, so it also holds corners of the cut faces that do not lie on the seam.
bool mVBooleanCommand::ApplyCut(mVMesh& mesh, const MeshCut& cut,
                                std::map<int32_t, mVPoint>& seamVertices)
{
    // The old faces go first, so that an edge which stays unsplit does not carry an old face and
    // its replacement together.
    RemoveFaces(mesh, std::vector<int32_t>(cut.cutFaces.begin(), cut.cutFaces.end()));
    std::vector<int32_t> added;
    for (const Triangle& t : cut.triangles)
    {
        if (!mesh.AddFace(t.v, FACE_STYLE_NORMAL))
            return false;
        // The new face is the last one, so its id is the count less one.
        added.push_back(mesh.GetFaceCount() - 1);
        for (const int32_t v : t.v)
            seamVertices.emplace(v, mesh.GetVertex(v).GetPos());
    }
    mesh.CalculateFaceNormal(added);
    return true;
}

void mVBooleanCommand::RemoveFaces(mVMesh& mesh, const std::vector<int32_t>& faces)
{
    std::vector<int32_t> sorted(faces);
    // Highest id first, so that a removal that closes the gap does not shift the ids still
    // waiting; repeats are dropped because a second removal could hit another face. {2, 5, 5}
    // removes 5, then 2.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (const int32_t f : sorted)
        mesh.RemoveFace(f, false);
}

// Flood fill over shared edges that stops at the seam: block serves as list and queue at once, and
// each face ends up in exactly one block. Without stop edges no block is made, which both callers
// treat as a seam that does not divide the mesh.
void mVBooleanCommand::GroupByStopEdges(const mVMesh* mesh, const std::vector<int32_t>& stopEdges,
                                        std::vector<std::vector<int32_t>>& blocks) const
{
    if (stopEdges.empty())
        return;
    std::vector<bool> isStop(static_cast<size_t>(mesh->GetEdgeCount()), false);
    for (const int32_t e : stopEdges)
        isStop[static_cast<size_t>(e)] = true;
    std::vector<bool> visited(static_cast<size_t>(mesh->GetFaceCount()), false);
    for (int32_t seed = 0; seed < mesh->GetFaceCount(); ++seed)
    {
        if (visited[static_cast<size_t>(seed)])
            continue;
        visited[static_cast<size_t>(seed)] = true;
        std::vector<int32_t> block{seed};
        for (size_t i = 0; i < block.size(); ++i)
        {
            const mVFace& face = mesh->GetFace(block[i]);
            for (int k = 0; k < 3; ++k)
            {
                const int32_t e = face.EdgeId(k);
                if (!mesh->IsValidEdge(e) || isStop[static_cast<size_t>(e)])
                    continue;
                const int32_t other = mesh->GetEdge(e).GetOtherFaceId(block[i]);
                if (other == -1 || visited[static_cast<size_t>(other)])
                    continue;
                // Marked when queued, not when visited, so a face reached from two neighbours
                // enters the block once.
                visited[static_cast<size_t>(other)] = true;
                block.push_back(other);
            }
        }
        blocks.push_back(std::move(block));
    }
}

// True when the tool is not usefully divided: fewer than two blocks, or no block besides the
// largest with more than 10 faces. Sizes 500 and 10 give true, 500 and 11 give false.
bool mVBooleanCommand::IsToolMeshLose(const std::vector<std::vector<int32_t>>& blocks) const
{
    if (blocks.size() < 2)
        return true;
    std::vector<size_t> sizes;
    for (const std::vector<int32_t>& block : blocks)
        sizes.push_back(block.size());
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    return std::none_of(sizes.begin() + 1, sizes.end(),
                        [](size_t s) { return static_cast<double>(s) > 10.0; });
}

// One sample speaks for the whole block, because a block does not cross the seam. It is the
// centroid of the block's largest face, which keeps it well away from edges; squared areas are
// enough to compare. If each direction grazes an edge, the block counts as outside.
bool mVBooleanCommand::IsInsideByObb(const mVMesh* treeMesh, const mVMesh* blockMesh,
                                     const mVOBBTree* tree, const std::vector<int32_t>& block,
                                     const std::vector<int32_t>& /*stopEdges*/) const
{
    double best = 0.0;
    mVPoint sample(0.0, 0.0, 0.0);
    for (const int32_t f : block)
    {
        mVPoint p[3];
        FacePositions(*blockMesh, f, p);
        const double area2 = ((p[1] - p[0]) * (p[2] - p[0])).Length2();
        if (area2 > best)
        {
            best = area2;
            sample = p[0];
            sample += p[1];
            sample += p[2];
            sample /= 3.0;
        }
    }
    // A ray that grazes an edge or a vertex may count one crossing twice or not at all: try
    // the next direction.
    for (const mVVector& direction : kRayDirections)
    {
        // The vote starts at zero for each direction, since a rejected ray may leave a partial
        // count.
        int vote = 0;
        if (VoteAlong(treeMesh, tree, sample, mVLine(sample, direction), vote))
            return vote > 0;
    }
    return false;
}

// Counts exits minus entries along the ray for a closed mesh whose normals point outward. From
// inside a cube the ray leaves once, giving 1; from outside it enters and leaves, giving 0.
// Returns false when a hit lies within the tolerance of a face's edge, where the count cannot be
// relied on.
bool mVBooleanCommand::VoteAlong(const mVMesh* treeMesh, const mVOBBTree* tree,
                                 const mVPoint& sample, const mVLine& ray, int& vote) const
{
    std::vector<FaceLineIntersection_s> hits;
    tree->Intersect(ray, hits);
    const mVVector& direction = ray.Direction();
    for (const FaceLineIntersection_s& hit : hits)
    {
        // The line extends both ways from the sample; hits behind it do not count.
        if ((hit.point - sample).Dot(direction) < 0.0)
            continue;
        mVPoint p[3];
        FacePositions(*treeMesh, hit.facet->index, p);
        for (int k = 0; k < 3; ++k)
            if (mVTolerance::IsZero(DistanceToSegment(hit.point, p[k], p[(k + 1) % 3]),
                                    m_tolerance))
                return false;
        const mVVector normal = (p[1] - p[0]) * (p[2] - p[1]);
        vote += direction.Dot(normal) > 0.0 ? 1 : -1;
    }
    return true;
}

// Collects the faces of the cut target that lie inside the tool. The set may stay empty and the
// call still succeed.
bool mVBooleanCommand::GetTargetBlock(mVMesh& target, const mVOBBTree* toolTree,
                                      const std::vector<int32_t>& stopPairs,
                                      std::set<int32_t>& inside) const
{
    const std::vector<int32_t> stops = StopEdges(target, stopPairs);
    std::vector<std::vector<int32_t>> blocks;
    GroupByStopEdges(&target, stops, blocks);
    // A target the seam does not divide is a failure, not a target kept whole: its faces
    // would still cross the seam the tool's part is welded to, and the result is left open.
    if (blocks.size() < 2)
        return false;
    // The cut tool encloses the same solid as the tool before the cut, so the tool's own tree
    // answers the votes without building a tree over the cut faces.
    for (const std::vector<int32_t>& block : blocks)
        if (IsInsideByObb(m_tool, &target, toolTree, block, stops))
            inside.insert(block.begin(), block.end());
    return true;
}

void mVBooleanCommand::PostProcess(mVMesh& target) const
{
    target.MakeManifold(true);
    std::vector<int32_t> all(static_cast<size_t>(target.GetFaceCount()));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int32_t>(i);
    std::vector<std::vector<int32_t>> groups;
    target.GroupByFace(all, groups);
    // Only the largest group of faces survives, so a result in several pieces keeps one of them.
    // On a tie the earlier group stays: sizes 40, 900, 900 keep the second.
    size_t largest = 0;
    for (size_t g = 1; g < groups.size(); ++g)
        if (groups[g].size() > groups[largest].size())
            largest = g;
    std::vector<int32_t> removed;
    for (size_t g = 0; g < groups.size(); ++g)
        if (g != largest)
            removed.insert(removed.end(), groups[g].begin(), groups[g].end());
    RemoveFaces(target, removed);
    std::vector<int32_t> rest;
    for (int32_t f = 1; f < target.GetFaceCount(); ++f)
        rest.push_back(f);
    target.AdjustFaceNormal(rest);
    // Normals are computed after the faces have been adjusted, and the box after isolated vertices
    // are gone, so that both describe the final mesh.
    target.CalculateFaceNormal();
    target.RemoveIsolatedVtx();
    target.CalculateBox();
}
