// PointKdTree and mVOctree against brute force (distances compared, not tie indices).

#include "core/mesh/PointKdTree.h"
#include "core/mesh/mVOctree.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <thread>

namespace
{
// Linear scan for the true smallest distance. An empty list gives infinity, unlike the trees,
// which are expected to give the largest finite double.
double BruteForce(const std::vector<mVPoint>& points, const mVPoint& q)
{
    double best = std::numeric_limits<double>::infinity();
    for (const mVPoint& p : points)
        best = std::min(best, q.DistanceToPoint(p));
    return best;
}

// A named point set. The name becomes the suffix of the test name, so it has to be unique and made
// of letters, digits or underscores.
struct Cloud
{
    const char* name;
    std::vector<mVPoint> points;
};

// gtest finds this overload through the argument's type and prints the name in failures instead of
// raw bytes.
void PrintTo(const Cloud& c, std::ostream* os)
{
    *os << c.name;
}

// The fixed seed gives the same points on each call. The order of the returned sets matters, since
// the concurrency test picks the first three by position.
std::vector<Cloud> Clouds()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    std::normal_distribution<double> g(0.0, 0.01);
    Cloud uniform{"uniform", {}}, flat{"flat", {}}, clustered{"clustered", {}},
        lattice{"lattice", {}};
    for (int i = 0; i < 2000; ++i)
    {
        uniform.points.emplace_back(u(rng), u(rng), u(rng));
        flat.points.emplace_back(u(rng), u(rng), 0.0);
        // i % 3 deals the points out in turn to three tight clumps around x = 0, 5 and 10, leaving
        // wide empty gaps between them.
        clustered.points.emplace_back(g(rng) + (i % 3) * 5.0, g(rng), g(rng));
    }
    // Integer lattice: many exact ties.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            for (int z = 0; z < 10; ++z)
                lattice.points.emplace_back(x, y, z);
    return {uniform, flat, clustered, lattice};
}
} // namespace

class PointTreeTest : public ::testing::TestWithParam<Cloud>
{
};

TEST_P(PointTreeTest, NearestMatchesBruteForceNearAndFar)
{
    const std::vector<mVPoint>& points = GetParam().points;
    const PointKdTree kd(points);
    const mVOctree oct(points, 16);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> near(-12.0, 12.0);
    std::uniform_real_distribution<double> far(-1e6, 1e6);
    // One query in four, 100 of the 400, comes from the far range.
    for (int i = 0; i < 400; ++i)
    {
        // Queries inside and around the cloud, and far beyond the old 1e5 search horizon.
        const mVPoint q = i % 4 == 3 ? mVPoint(far(rng), far(rng), far(rng))
                                     : mVPoint(near(rng), near(rng), near(rng));
        const double expected = BruteForce(points, q);
        int index = -1;
        const double d = kd.FindNearestPoint(q, index);
        ASSERT_GE(index, 0);
        EXPECT_DOUBLE_EQ(d, expected);
        EXPECT_DOUBLE_EQ(q.DistanceToPoint(points[static_cast<size_t>(index)]), expected);
        double d2 = 0.0;
        const int oi = oct.FindNearestPoint(q, d2);
        ASSERT_GE(oi, 0);
        // The octree hands back a squared distance, so its root is compared with some slack. The
        // slack grows with the distance: about 1e-9 close by and about 1e-3 at 1e6.
        EXPECT_NEAR(std::sqrt(d2), expected, 1e-9 * (1.0 + expected));
        EXPECT_DOUBLE_EQ(d2, q.SquareDistanceToPoint(points[static_cast<size_t>(oi)]));
    }
}

INSTANTIATE_TEST_SUITE_P(Clouds, PointTreeTest, ::testing::ValuesIn(Clouds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PointKdTreeTest, SplitsOnlyFromFivePoints)
{
    // An axis of -1 marks a leaf, and a leaf keeps its point indices itself.
    const PointKdTree four({{0, 0, 0}, {4, 1, 0}, {1, 2, 0}, {3, 0, 1}});
    EXPECT_EQ(four.GetRoot()->axis, -1);
    EXPECT_EQ(four.GetRoot()->indices.size(), 4u);

    const PointKdTree five({{0, 0, 0}, {4, 1, 0}, {1, 2, 0}, {3, 0, 1}, {2.5, 1, 0.5}});
    const PointKdNode* root = five.GetRoot();
    ASSERT_EQ(root->axis, 0); // x spans 4, y 2, z 1
    // The split is the middle of the x range, (0 + 4) / 2 = 2, not the median 2.5. Points 0 and 2,
    // at x = 0 and 1, go left; the other three go right.
    EXPECT_DOUBLE_EQ(root->split, 2.0);
    EXPECT_EQ(root->left->indices, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(root->right->indices, (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(root->left->axis, -1);
    EXPECT_EQ(root->right->axis, -1);

    // No plane can separate five equal points, so the root has to stay a leaf although the count
    // is high enough for a split.
    const PointKdTree same(std::vector<mVPoint>(5, mVPoint(1, 1, 1)));
    EXPECT_EQ(same.GetRoot()->axis, -1);
    EXPECT_EQ(same.GetRoot()->indices.size(), 5u);
}

TEST(PointKdTreeTest, QueryOutsideTheBoxIsExact)
{
    // The closest point lies across the first split from a query beyond the box's x range:
    // counting the box distance twice on x would skip it.
    const std::vector<mVPoint> points = {
        {4.99, 0, 0}, {0, 0.5, 0}, {10, 5.958, 0}, {0, 5.958, 0}, {10, 0.2, 9}};
    const PointKdTree kd(points);
    int index = -1;
    // The box starts at distance 1 from the query and the split at x = 5 is 6 away. A search that
    // begins on the right finds point 2 at squared distance 36.498. The left side can still hold
    // something nearer, as 36 is less than that, but 1 + 36 = 37 would rule it out and lose point
    // 0 at 6.01.
    EXPECT_DOUBLE_EQ(kd.FindNearestPoint({11, 0, 0}, index), 6.01);
    EXPECT_EQ(index, 0);
}

TEST(PointKdTreeTest, EmptyTreeAndNonFiniteQueryFindNothing)
{
    // Starting from 7 shows that a search without a result writes -1 rather than leaving index
    // alone.
    int index = 7;
    EXPECT_EQ(PointKdTree({}).FindNearestPoint({0, 0, 0}, index),
              std::numeric_limits<double>::max());
    EXPECT_EQ(index, -1);
    const PointKdTree one({{1, 2, 3}});
    // This successful search sets index to 0, so the -1 after the NaN query must come from that
    // query.
    EXPECT_DOUBLE_EQ(one.FindNearestPoint({1, 2, 4}, index), 1.0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(one.FindNearestPoint({std::nan(""), 0, 0}, index),
              std::numeric_limits<double>::max());
    EXPECT_EQ(index, -1);
}

// Queries whose squared distance to every point overflows still find the nearest point.
TEST(PointKdTreeTest, FarQueriesFindTheNearestPoint)
{
    // 1e154 squared is 1e308, still below the double limit of about 1.8e308, but the gap of 2e154
    // in the first case squares to 4e308 and becomes infinity. Comparing squared distances alone
    // could not rank the points.
    std::vector<mVPoint> points = {{-1e154, 0, 0}, {1e154, 0, 0}, {0, 1e154, 0}};
    // Ten ordinary points near the origin bring the count to 13, enough for the tree to split.
    for (int i = 0; i < 10; ++i)
        points.emplace_back(0.1 * i, 0, 0);
    const PointKdTree kd(points);
    const struct
    {
        mVPoint q;
        int nearest;
        double distance;
    } cases[] = {{{3e154, 0, 0}, 1, 2e154},
                 {{-2e154, -2e154, 0}, 0, std::sqrt(5.0) * 1e154},
                 {{0, 5e154, 0}, 2, 4e154}};
    for (const auto& c : cases)
    {
        int index = -1;
        const double d = kd.FindNearestPoint(c.q, index);
        EXPECT_EQ(index, c.nearest) << c.q[0] << ' ' << c.q[1];
        EXPECT_NEAR(d, c.distance, c.distance * 1e-15) << c.q[0] << ' ' << c.q[1];
    }
}

TEST(mVOctreeTest, CoincidentPointsEndInOneLeaf)
{
    std::vector<mVPoint> points(100, mVPoint(2, 2, 2));
    points.emplace_back(3, 3, 3);
    const mVOctree oct(points, 16);
    int depth = 0;
    const mVOctreeNode* n = oct.GetRoot();
    // Follows the heavy branch down: an inner child, or a leaf with at least 100 points. Changing
    // n inside the loop is fine, because the range stays bound to the old node's children. The
    // depth check also ends the walk if no child qualifies.
    while (!n->leaf)
    {
        for (const auto& c : n->children)
            if (!c->leaf || c->indices.size() >= 100)
                n = c.get();
        ++depth;
        ASSERT_LE(depth, mVOctree::MaxDepth);
    }
    EXPECT_EQ(n->indices.size(), 100u);
    double d2 = 0.0;
    // Index 100 is the lone point added last, 0.5 away, hence 0.25 squared.
    EXPECT_EQ(oct.FindNearestPoint({3, 3, 3.5}, d2), 100);
    EXPECT_DOUBLE_EQ(d2, 0.25);
}

TEST(mVOctreeTest, EmptyTreeFindsNothing)
{
    const mVOctree oct({}, 16);
    double d2 = 0.0;
    EXPECT_EQ(oct.FindNearestPoint({0, 0, 0}, d2), -1);
    EXPECT_EQ(d2, std::numeric_limits<double>::max());
}

TEST(PointKdTreeTest, ConcurrentQueriesOnSharedAndSeparateTrees)
{
    const std::vector<Cloud> clouds = Clouds();
    const PointKdTree shared(clouds[0].points), own1(clouds[1].points), own2(clouds[2].points);
    // Results are compared with !=, so a tree must return exactly the double that the scan finds.
    // Both threads query the shared tree at the same time, and any search state kept in the tree
    // instead of the call could show up as a mismatch.
    auto run = [&](const PointKdTree& own, const std::vector<mVPoint>& ownPoints, unsigned seed,
                   int& mismatches)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-15.0, 15.0);
        for (int i = 0; i < 300; ++i)
        {
            const mVPoint q(u(rng), u(rng), u(rng));
            int index = -1;
            if (shared.FindNearestPoint(q, index) != BruteForce(clouds[0].points, q))
                ++mismatches;
            if (own.FindNearestPoint(q, index) != BruteForce(ownPoints, q))
                ++mismatches;
        }
    };
    // Each thread counts in its own int, and both are read only after the joins, so no lock is
    // needed.
    int m1 = 0, m2 = 0;
    // std::thread copies its arguments. std::cref avoids copying the tree and its points, and the
    // int& parameter would not compile without std::ref.
    std::thread t1(run, std::cref(own1), std::cref(clouds[1].points), 1u, std::ref(m1));
    std::thread t2(run, std::cref(own2), std::cref(clouds[2].points), 2u, std::ref(m2));
    t1.join();
    t2.join();
    EXPECT_EQ(m1, 0);
    EXPECT_EQ(m2, 0);
}
