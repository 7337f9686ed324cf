#pragma once
// A binary tree of oriented boxes over the faces of one mesh, for face-face cuts between two
// placed meshes and for line-face crossings. The tree keeps the mesh's vertex positions as
// they were at build time; the node boxes seen through GetRoot and GetAllNodes live in the
// common frame set by SetTransform.
//
// Queries run on a copy of the boxes kept in the mesh's own frame: two trees are tested under
// their relative transform, so moving a tree costs the same whatever its size. The common-
// frame boxes of the nodes are brought up to date when they are next looked at.

#include "core/mVCoreExport.h"
#include "math/mVBox.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class mVFace;
class mVLine;
class mVMesh;

// One record per face of the tree's mesh. The three flags are visit marks for callers that
// walk facets (the gap detection); InitOBBTree clears them.
struct NewFacet
{
    mVFace* face = nullptr;
    mVMesh* mesh = nullptr;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    int32_t index = -1; // position of the face in the mesh's face list
};

// A node has two children or none (a leaf).
struct mVOBBNode
{
    std::unique_ptr<mVOrientBox> box;
    std::vector<NewFacet*> facets;
    std::unique_ptr<mVOBBNode> left;
    std::unique_ptr<mVOBBNode> right;

    bool IsLeaf() const { return !left; }
};

// Two faces, one of each tree, that cut each other along the segment p1-p2 (common frame).
struct FaceFaceIntersection_s
{
    NewFacet* facetA = nullptr;
    NewFacet* facetB = nullptr;
    mVPoint p1;
    mVPoint p2;
    bool flag = false;
};

// Where a line crosses a face (common frame).
struct FaceLineIntersection_s
{
    mVPoint point;
    NewFacet* facet = nullptr;
};

class MV_CORE_EXPORT mVOBBTree
{
public:
    // Builds the tree over the mesh's current geometry with the identity transform. A null
    // mesh, one with fewer than three vertices, no faces, a non-finite position or no
    // principal-axis box gives an empty tree (IsValid false) that answers every query with
    // nothing. The mesh is borrowed.
    explicit mVOBBTree(mVMesh* mesh);
    ~mVOBBTree();
    // A copy would share the node tree.
    mVOBBTree(const mVOBBTree&) = delete;
    mVOBBTree& operator=(const mVOBBTree&) = delete;

    bool IsValid() const { return m_root != nullptr; }
    mVMesh* GetMesh() const { return m_mesh; }
    // Facet index = its position, the three flags false.
    void InitOBBTree();
    // A rigid 4x4 transform placing the mesh; the boxes follow it. A matrix of another shape
    // or without an inverse leaves the tree unchanged. Must not run during a query on this
    // tree.
    void SetTransform(const mVMatrix& m);
    const mVMatrix& GetTransform() const { return m_transform; }
    // Null for an empty tree. The root's box follows SetTransform at once; the other nodes'
    // boxes are moved into the common frame when GetRoot or GetAllNodes is next called.
    const mVOBBNode* GetRoot() const;
    // Appends the root, then every descendant in pre-order (left before right), their boxes
    // in the common frame.
    void GetAllNodes(std::vector<mVOBBNode*>& out) const;
    // The build-time positions moved by the current transform, in vertex-id order.
    std::vector<mVPoint> GetTransformPoint() const;
    // Appends every crossing of the infinite line with a face (common frame).
    void Intersect(const mVLine& line, std::vector<FaceLineIntersection_s>& out) const;
    // Appends every cut between a face of this tree and one of other (this tree's facet
    // first); touching and coplanar faces are not reported as cuts. Nothing for a null or
    // empty tree.
    void Intersect(const mVOBBTree* other, std::vector<FaceFaceIntersection_s>& out) const;
    // Appends both ends of every cut segment; true when there was at least one cut.
    bool Intersect(const mVOBBTree* other, std::vector<mVPoint>& out) const;
    // The closest pair of build-time vertices, one of this tree and one of other, each placed
    // by its tree's transform: writes their placed positions. Among pairs at the same
    // distance the one with the lowest vertex id of other wins, then the lowest of this tree.
    // False, nothing written, when either tree is null or empty.
    bool GetNearestVertices(const mVOBBTree* other, mVPoint& mine, mVPoint& theirs) const;
    const std::vector<NewFacet*>& GetFacets() const { return m_facetPtrs; }

private:
    // The tree as the queries see it, in the mesh's own frame (defined with the code).
    struct OwnFrame;
    // The search of the nearest pair of vertices (defined with the code).
    class NearSearch;

    // What the build carries from node to node (defined with the code).
    struct Builder;

    // Splits node recursively, recording it and its subtree in the own-frame copy; vertices
    // are the distinct vertex ids of its facets, ascending. Returns the node's index there.
    int32_t CreateTree(mVOBBNode* node, const std::vector<int32_t>& vertices, Builder& builder,
                       size_t depth);
    bool SplitNode(mVOBBNode* node, const std::vector<int32_t>& vertices, Builder& builder,
                   std::vector<NewFacet*>& first, std::vector<NewFacet*>& second) const;
    // A child over facets, its box fitted to their distinct vertices, which it writes to
    // vertices (ascending) given the parent's in the same order; null when no box fits.
    std::unique_ptr<mVOBBNode> MakeChild(std::vector<NewFacet*> facets,
                                         const std::vector<int32_t>& parentVertices,
                                         Builder& builder, std::vector<int32_t>& vertices) const;
    void GetChildren(mVOBBNode* node, std::vector<mVOBBNode*>& out, bool recursive) const;
    // Appends the leaves (node indices of the own-frame copy) whose boxes the line, given in
    // the mesh's own frame, passes through; from left to right.
    void IntersectWithOBB(const mVLine& line, std::vector<int32_t>& leaves) const;
    // Pairs of leaves (node indices of this tree and of other in the own-frame copy) whose
    // boxes overlap, ordered by this tree's leaf, then by other's, both from left to right.
    void PreIntersect(const mVOBBTree* other,
                      std::vector<std::pair<int32_t, int32_t>>& pairs) const;
    // Moves the node boxes into the common frame when SetTransform has moved the tree since.
    void PlaceNodeBoxes() const;
    // The face's three build-time positions placed by the transform.
    void FacetTriangle(int32_t facet, mVPoint out[3]) const;
    static bool IntersectLineAndTriangle(const mVLine& line, NewFacet* facet,
                                         const mVPoint triangle[3],
                                         std::vector<FaceLineIntersection_s>& out);

    mVMesh* m_mesh = nullptr;
    std::vector<mVPoint> m_points;
    std::vector<NewFacet> m_facets;
    std::vector<NewFacet*> m_facetPtrs;
    mVMatrix m_transform;
    std::unique_ptr<mVOBBNode> m_root;
    int32_t m_leafSize = 5;
    std::unique_ptr<OwnFrame> m_own; // null for an empty tree
    // The node boxes lag behind the transform until looked at; the lock lets several threads
    // look at once.
    mutable std::mutex m_placeLock;
    mutable bool m_nodesPlaced = true;
};
