/*
 * Finds the point nearest to a query by sorting point indices into nested cubes. The constructor
 * builds the whole tree, splitting a cube into eight until its points fit the bucket size or the
 * depth cap is reached. A query searches the octant on its own side first, then skips siblings too
 * far away to improve the result.
 */
#include "core/mesh/mVOctree.h"

#include "math/mVBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
int Octant(const mVPoint& p, const mVPoint& centre)
{
    // Bit k is set when p lies strictly above the centre on axis k: (1, -1, 1) about the origin
    // gives 1 + 4 = 5. Build must offset its children in the same bit order.
    return (p[0] > centre[0] ? 1 : 0) | (p[1] > centre[1] ? 2 : 0) | (p[2] > centre[2] ? 4 : 0);
}

double SquaredDistanceToCube(const mVPoint& p, const mVOctreeNode& n)
{
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        // Not positive while p is within the cube's extent on this axis, so a point inside the
        // cube gets distance 0.
        const double out = std::fabs(p[k] - n.centre[k]) - n.halfSize;
        if (out > 0.0)
            d2 += out * out;
    }
    return d2;
}
} // namespace

mVOctree::mVOctree(const std::vector<mVPoint>& points, int bucketSize)
    : m_points(points), m_bucketSize(std::max(bucketSize, 1))
{
    if (m_points.empty())
        return;
    mVBox box;
    box.CalculateFromPoints(m_points);
    double longest = 0.0;
    box.GetLongestDirection(&longest);
    m_root = std::make_unique<mVOctreeNode>();
    m_root->centre = box.Center();
    // The padding keeps the cube from having zero size when all points coincide.
    m_root->halfSize = longest / 2.0 + 1e-6;
    std::vector<int32_t> all(m_points.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int32_t>(i);
    Build(m_root.get(), std::move(all), 0);
}

mVOctree::~mVOctree() = default;

void mVOctree::Build(mVOctreeNode* node, std::vector<int32_t> indices, int depth)
{
    // Coincident points never separate: past the depth cap they share one leaf.
    if (static_cast<int32_t>(indices.size()) <= m_bucketSize || depth >= MaxDepth)
    {
        node->indices = std::move(indices);
        return;
    }
    node->leaf = false;
    std::vector<int32_t> parts[8];
    for (int32_t i : indices)
        parts[Octant(m_points[static_cast<size_t>(i)], node->centre)].push_back(i);
    const double h = node->halfSize / 2.0;
    for (int k = 0; k < 8; ++k)
    {
        auto child = std::make_unique<mVOctreeNode>();
        child->centre.Set(node->centre[0] + ((k & 1) ? h : -h),
                          node->centre[1] + ((k & 2) ? h : -h),
                          node->centre[2] + ((k & 4) ? h : -h));
        child->halfSize = h;
        // An empty octant still gets a node, so Visit can follow all eight children without null
        // checks.
        if (!parts[k].empty())
            Build(child.get(), std::move(parts[k]), depth + 1);
        node->children[k] = std::move(child);
    }
}

int mVOctree::FindNearestPoint(const mVPoint& p, double& squaredDistance) const
{
    int best = -1;
    squaredDistance = std::numeric_limits<double>::max();
    if (m_root)
        Visit(m_root.get(), p, best, squaredDistance);
    return best;
}

void mVOctree::Visit(const mVOctreeNode* node, const mVPoint& p, int& best, double& bestD2) const
{
    if (node->leaf)
    {
        for (int32_t i : node->indices)
        {
            const double d2 = p.SquareDistanceToPoint(m_points[static_cast<size_t>(i)]);
            if (d2 < bestD2)
            {
                bestD2 = d2;
                best = i;
            }
        }
        return;
    }
    // Searching this octant first tends to shrink bestD2 early, so more siblings fail the test
    // below.
    const int first = Octant(p, node->centre);
    Visit(node->children[first].get(), p, best, bestD2);
    for (int k = 0; k < 8; ++k)
        if (k != first && bestD2 > SquaredDistanceToCube(p, *node->children[k]))
            Visit(node->children[k].get(), p, best, bestD2);
}
