#pragma once
// A k-d tree over a fixed set of points for exact nearest-point queries. Each query keeps its
// own search state, so queries on different trees or threads do not interfere.

#include "core/mVCoreExport.h"
#include "math/mVBox.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

struct PointKdNode
{
    mVBox box;
    int32_t axis = -1; // -1 in a leaf
    double split = 0.0;
    std::vector<int32_t> indices;
    std::unique_ptr<PointKdNode> left;
    std::unique_ptr<PointKdNode> right;
};

class MV_CORE_EXPORT PointKdTree
{
public:
    explicit PointKdTree(const std::vector<mVPoint>& points);
    ~PointKdTree();
    PointKdTree(const PointKdTree&) = delete;
    PointKdTree& operator=(const PointKdTree&) = delete;

    // The distance (not squared) from p to the nearest point, at any distance, and that
    // point's position in the points list through index. An empty tree or a query with a
    // non-finite coordinate gives index -1 and the largest finite double.
    double FindNearestPoint(const mVPoint& p, int& index) const;

    const std::vector<mVPoint>& GetPoints() const { return m_points; }
    // Null for an empty tree.
    const PointKdNode* GetRoot() const { return m_root.get(); }

private:
    struct Search;
    void Build(PointKdNode* node);
    void Visit(const PointKdNode* node, double boxDistance, Search& s) const;

    std::vector<mVPoint> m_points;
    std::unique_ptr<PointKdNode> m_root;
    int32_t m_leafSize = 5;
};
