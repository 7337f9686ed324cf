#pragma once
// Union, subtraction and intersection of two closed triangle meshes. The target receives the
// result and the tool keeps its remaining part; both change only when Execute succeeds.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class mVLine;
class mVMesh;
class mVOBBTree;
struct FaceFaceIntersection_s;

enum BooleanOperation : int32_t
{
    BooleanUnion = 0,
    BooleanSubtract = 1,
    BooleanIntersect = 2
};

class MV_CORE_EXPORT mVBooleanCommand : public mVCommand
{
public:
    // One point of an intersection polyline with the two faces whose cut it lies on.
    struct BoolPointInfo
    {
        mVPoint point;
        int32_t targetFace = -1;
        int32_t toolFace = -1;
    };
    using Polyline = std::vector<BoolPointInfo>;
    // Three vertex ids of a new face.
    struct Triangle
    {
        int32_t v[3] = {-1, -1, -1};
    };

    // Borrows both meshes and registers those without an OBB tree.
    mVBooleanCommand(mVMesh* target, mVMesh* tool);
    // Unregisters only the trees this command registered.
    ~mVBooleanCommand() override;
    mVBooleanCommand(const mVBooleanCommand&) = delete;
    mVBooleanCommand& operator=(const mVBooleanCommand&) = delete;

    void SetBooleanType(BooleanOperation operation) { m_operation = operation; }
    void SetTolerance(double tolerance) { m_tolerance = tolerance; }

    // True with the result in the target and the kept tool part in the tool. Non-touching
    // meshes give true for subtraction (nothing changes) and false otherwise. Any failure
    // (undivided meshes, an open polyline, a face that cannot be re-triangulated, a result
    // that is not closed, an unknown operation) gives false with both meshes unchanged.
    bool Execute() override;

private:
    friend struct mVBooleanCommandPrivateAccess;

    // The cut of one mesh: the faces replaced, their new triangles and the vertex pairs
    // joined by new edges along the intersection.
    struct MeshCut
    {
        std::set<int32_t> cutFaces;
        std::vector<Triangle> triangles;
        std::vector<int32_t> stopPairs;
    };

    void InitOBB();
    // The whole operation on copies of the meshes; false leaves the copies to be dropped.
    bool Run(mVMesh& target, mVMesh& tool, const std::vector<FaceFaceIntersection_s>& cuts,
             const mVOBBTree* targetTree, const mVOBBTree* toolTree) const;

    // --- intersection polylines and face cutting ---
    void SepIntersectLine(const std::vector<FaceFaceIntersection_s>& cuts,
                          std::vector<Polyline>& polylines) const;
    // The shared point list and the canonical index of each entry; false when a polyline
    // does not end within the tolerance of its first point.
    bool BuildPointIndex(const std::vector<Polyline>& polylines, std::vector<mVPoint>& points,
                         std::vector<int32_t>& index) const;
    bool CutMesh(mVMesh* mesh, bool isTarget, const std::vector<FaceFaceIntersection_s>& cuts,
                 const std::vector<Polyline>& polylines, const std::vector<mVPoint>& points,
                 const std::vector<int32_t>& index, MeshCut& cut) const;
    void ExtractFaceInnerVts(const std::vector<Polyline>& polylines,
                             const std::vector<int32_t>& index, bool isTarget, int32_t face,
                             std::vector<std::vector<int32_t>>& chains) const;
    // False when the face cannot be re-triangulated.
    bool TriangulateSingleFace(mVMesh* mesh, int32_t face, const std::vector<mVPoint>& points,
                               const std::vector<int32_t>& index,
                               const std::vector<std::vector<int32_t>>& chains,
                               std::vector<int32_t>& pointToVertex,
                               std::vector<Triangle>& triangles,
                               std::vector<int32_t>& stopPairs) const;
    bool OnSegment(const mVPoint& a, const mVPoint& b, const mVPoint& p) const;

    // --- blocks and their classification ---
    void GroupByStopEdges(const mVMesh* mesh, const std::vector<int32_t>& stopEdges,
                          std::vector<std::vector<int32_t>>& blocks) const;
    bool IsToolMeshLose(const std::vector<std::vector<int32_t>>& blocks) const;
    bool IsInsideByObb(const mVMesh* treeMesh, const mVMesh* blockMesh, const mVOBBTree* tree,
                       const std::vector<int32_t>& block,
                       const std::vector<int32_t>& stopEdges) const;
    // Vote of one ray; false when the ray passes within the tolerance of an edge.
    bool VoteAlong(const mVMesh* treeMesh, const mVOBBTree* tree, const mVPoint& sample,
                   const mVLine& ray, int& vote) const;
    // Every target block inside the tool (voted against the tool's tree) goes to inside;
    // false when the stop pairs do not divide the target.
    bool GetTargetBlock(mVMesh& target, const mVOBBTree* toolTree,
                        const std::vector<int32_t>& stopPairs, std::set<int32_t>& inside) const;
    void PostProcess(mVMesh& target) const;

    // Tool seam vertex -> target seam vertex at the same place (the highest id on a tie).
    std::map<int32_t, int32_t> WeldMap(const std::map<int32_t, mVPoint>& toolSeam,
                                       const std::map<int32_t, mVPoint>& targetSeam) const;
    static std::vector<int32_t> StopEdges(const mVMesh& mesh, const std::vector<int32_t>& pairs);
    // Replaces the cut faces by the new triangles; false when the mesh refuses one.
    static bool ApplyCut(mVMesh& mesh, const MeshCut& cut,
                         std::map<int32_t, mVPoint>& seamVertices);
    static void RemoveFaces(mVMesh& mesh, const std::vector<int32_t>& faces);

    mVMesh* m_target = nullptr;
    mVMesh* m_tool = nullptr;
    BooleanOperation m_operation = BooleanUnion;
    double m_tolerance = 1e-10;
    bool m_ownsTargetTree = false;
    bool m_ownsToolTree = false;
};
