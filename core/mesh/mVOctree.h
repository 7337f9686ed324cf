#pragma once
// An octree over a fixed set of points for exact nearest-point queries.

#include "core/mVCoreExport.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

struct mVOctreeNode
{
    mVPoint centre;
    double halfSize = 0.0;
    std::vector<int32_t> indices; // leaves only
    // Child k covers the octant above the centre in x, y, z for bits 1, 2, 4 of k.
    std::unique_ptr<mVOctreeNode> children[8];
    bool leaf = true;
};

class MV_CORE_EXPORT mVOctree
{
public:
    // Leaves hold at most bucketSize points unless they lie too close together to be
    // separated (the division stops at a fixed depth).
    mVOctree(const std::vector<mVPoint>& points, int bucketSize);
    ~mVOctree();
    mVOctree(const mVOctree&) = delete;
    mVOctree& operator=(const mVOctree&) = delete;

    // The index of the nearest point and its squared distance; -1 and the largest finite
    // double when there is none.
    int FindNearestPoint(const mVPoint& p, double& squaredDistance) const;

    const std::vector<mVPoint>& GetPoints() const { return m_points; }
    const mVOctreeNode* GetRoot() const { return m_root.get(); }
    // Deepest level a node may reach; the root is level 0.
    static constexpr int MaxDepth = 24;

private:
    void Build(mVOctreeNode* node, std::vector<int32_t> indices, int depth);
    void Visit(const mVOctreeNode* node, const mVPoint& p, int& best, double& bestD2) const;

    std::vector<mVPoint> m_points;
    int32_t m_bucketSize;
    std::unique_ptr<mVOctreeNode> m_root;
};
