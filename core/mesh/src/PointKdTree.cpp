#include "core/mesh/PointKdTree.h"

#include <cmath>
#include <limits>

// Per query: the offset of the query point from the searched region on each axis, and the
// best squared distance and index so far.
struct PointKdTree::Search
{
    const mVPoint& p;
    double offset[3];
    double best;
    int index;
};

namespace
{
bool IsFinite(const mVPoint& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The nearest point by a distance that cannot overflow, and half that distance: halved
// coordinates keep every difference finite, and hypot squares nothing.
int FarNearest(const std::vector<mVPoint>& points, const mVPoint& p, double& halfDistance)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < points.size(); ++i)
    {
        const mVPoint& q = points[i];
        const double d =
            std::hypot(0.5 * p[0] - 0.5 * q[0], 0.5 * p[1] - 0.5 * q[1], 0.5 * p[2] - 0.5 * q[2]);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    halfDistance = bestDistance;
    return best;
}
} // namespace

PointKdTree::PointKdTree(const std::vector<mVPoint>& points) : m_points(points)
{
    if (m_points.empty())
        return;
    m_root = std::make_unique<PointKdNode>();
    m_root->box.CalculateFromPoints(m_points);
    m_root->indices.resize(m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i)
        m_root->indices[i] = static_cast<int32_t>(i);
    Build(m_root.get());
}

PointKdTree::~PointKdTree() = default;

void PointKdTree::Build(PointKdNode* node)
{
    if (static_cast<int32_t>(node->indices.size()) < m_leafSize)
        return;
    const int axis = node->box.GetLongestDirection();
    const double v = node->box.Center()[axis];
    // Counted first, so each side is allocated once.
    size_t lowCount = 0;
    for (int32_t i : node->indices)
        lowCount += m_points[static_cast<size_t>(i)][axis] < v ? 1 : 0;
    std::vector<int32_t> low, high;
    low.reserve(lowCount);
    high.reserve(node->indices.size() - lowCount);
    for (int32_t i : node->indices)
        (m_points[static_cast<size_t>(i)][axis] < v ? low : high).push_back(i);
    mVBox lowBox, highBox;
    if (low.empty() || high.empty() || !node->box.Split(v, axis, lowBox, highBox))
        return;
    node->axis = axis;
    node->split = v;
    node->left = std::make_unique<PointKdNode>();
    node->left->box = lowBox;
    node->left->indices = std::move(low);
    node->right = std::make_unique<PointKdNode>();
    node->right->box = highBox;
    node->right->indices = std::move(high);
    Build(node->left.get());
    Build(node->right.get());
}

double PointKdTree::FindNearestPoint(const mVPoint& p, int& index) const
{
    index = -1;
    if (!m_root)
        return std::numeric_limits<double>::max();
    // Start from the query point's offsets to the root box, so that the distance kept
    // incrementally stays exact for points outside the box as well.
    Search s{p, {0.0, 0.0, 0.0}, std::numeric_limits<double>::infinity(), -1};
    double x = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const double lo = m_root->box.GetMinPnt()[k], hi = m_root->box.GetMaxPnt()[k];
        s.offset[k] = p[k] < lo ? p[k] - lo : (p[k] > hi ? p[k] - hi : 0.0);
        x += s.offset[k] * s.offset[k];
    }
    Visit(m_root.get(), x, s);
    // Every squared distance overflows only for a query far beyond the points (about 1e154
    // away): the unsquared, scaled distance then decides.
    if (s.index == -1 && IsFinite(p))
    {
        double halfDistance = 0.0;
        index = FarNearest(m_points, p, halfDistance);
        return 2.0 * halfDistance;
    }
    index = s.index;
    // Only a query point with a non-finite coordinate finds nothing.
    if (index == -1)
        return std::numeric_limits<double>::max();
    return p.DistanceToPoint(m_points[static_cast<size_t>(s.index)]);
}

void PointKdTree::Visit(const PointKdNode* node, double boxDistance, Search& s) const
{
    // No point of the region can beat the best any more.
    if (boxDistance >= s.best)
        return;
    if (node->axis < 0)
    {
        for (int32_t i : node->indices)
        {
            const mVPoint& q = m_points[static_cast<size_t>(i)];
            const double dx = s.p[0] - q[0], dy = s.p[1] - q[1], dz = s.p[2] - q[2];
            const double d = dx * dx + dy * dy + dz * dz;
            if (d < s.best)
            {
                s.best = d;
                s.index = i;
            }
        }
        return;
    }
    const int axis = node->axis;
    const double a = s.offset[axis];
    const double diff = s.p[axis] - node->split;
    const PointKdNode* nearChild = diff < 0.0 ? node->left.get() : node->right.get();
    const PointKdNode* farChild = diff < 0.0 ? node->right.get() : node->left.get();
    Visit(nearChild, boxDistance, s);
    const double farDistance = boxDistance - a * a + diff * diff;
    if (farDistance < s.best)
    {
        s.offset[axis] = diff;
        Visit(farChild, farDistance, s);
        s.offset[axis] = a;
    }
}
