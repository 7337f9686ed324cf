// OBB tree and its registry: tree-against-tree cuts against an all-pairs CGAL oracle, the
// nearest vertices against all pairs, line crossings, moving boxes, and the registry's life
// cycle.

#include "core/mesh/mVOBBTree.h"

#include "CgalOracle.h"
#include "common/MeshBuilders.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <set>
#include <thread>

using test_common::MakeGrid;
using test_common::MakeMesh;
using test_common::MakeSphere;

namespace
{
// Builds a rigid 4x4 placement: a turn about a random axis, then a shift of up to spread along
// each coordinate. The generator is taken by reference and moves on with each call, so successive
// calls give different placements while the fixed seeds in the tests keep the sequence repeatable.
mVMatrix RigidTransform(std::mt19937& rng, double spread)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    mVVector axis(u(rng), u(rng), u(rng));
    // A zero vector has no direction to turn about, so the z axis stands in for it.
    if (axis.IsZero())
        axis.Set(0, 0, 1);
    // A draw in [-1, 1) times mVPi covers a full turn, from -mVPi up to mVPi.
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(axis, u(rng) * mVPi);
    mVMatrix m(4, 4);
    m.SetIdentity();
    // The rotation fills the upper-left 3x3 block and the shift fills column 3. Row 3 keeps the 0,
    // 0, 0, 1 left by SetIdentity, so the result preserves distances and always has an inverse.
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
        m[i][3] = u(rng) * spread;
    }
    return m;
}

// Places the corners of face f straight from the mesh, without going through a tree, so the
// expected values stay independent of the code under test. f must be a valid face index, and out
// receives exactly three points.
void PlacedTriangle(const mVMesh& mesh, int32_t f, const mVMatrix& m, mVPoint out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = m * mesh.GetVertex(mesh.GetFace(f).VtxId(k)).GetPos();
}

mVMatrix Identity()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}
} // namespace

// A 2 by 1 grid has two triangles per cell, four in all. That is below the leaf limit of five
// facets, so the root is never split and is the whole tree.
TEST(mVOBBTreeTest, FewFacesGiveOneLeaf)
{
    auto m = MakeGrid(2, 1); // four faces
    mVOBBTree tree(m.get());
    ASSERT_TRUE(tree.IsValid());
    std::vector<mVOBBNode*> nodes;
    tree.GetAllNodes(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[0]->IsLeaf());
    EXPECT_EQ(nodes[0]->facets.size(), 4u);
}

TEST(mVOBBTreeTest, NodesSplitIntoTwoPartsOfTheirFacets)
{
    auto m = MakeSphere(1.0, {}, 3);
    mVOBBTree tree(m.get());
    std::vector<mVOBBNode*> nodes;
    tree.GetAllNodes(nodes);
    size_t inLeaves = 0;
    for (const mVOBBNode* n : nodes)
    {
        // A node has either both children or none; a lone child would break walks that test only
        // IsLeaf before following both pointers.
        EXPECT_EQ(n->left == nullptr, n->right == nullptr);
        if (n->IsLeaf())
            inLeaves += n->facets.size();
        else
        {
            // Only nodes above the leaf size are split, into two parts of their facets.
            EXPECT_GT(n->facets.size(), 5u);
            EXPECT_EQ(n->left->facets.size() + n->right->facets.size(), n->facets.size());
        }
    }
    // Together with the per-split sums above, this total shows that no face is lost or counted
    // twice on the way down to the leaves.
    EXPECT_EQ(inLeaves, static_cast<size_t>(m->GetFaceCount()));
    // The root comes first in the node list; a later test relies on this when it reads nodes[0] as
    // the root.
    EXPECT_EQ(nodes[0], tree.GetRoot());
}

// Each child box is the principal-axis box of the distinct vertices of its facets, taken in
// ascending vertex order, and the facets go left when a vertex lies below the plane through
// the parent's centre normal to the first split direction that divides them.
TEST(mVOBBTreeTest, ChildrenFollowTheCentrePlaneAndFitTheirOwnVertices)
{
    auto m = MakeSphere(1.0, {}, 3);
    mVOBBTree tree(m.get());
    std::vector<mVOBBNode*> nodes;
    tree.GetAllNodes(nodes);
    // Positions are read untransformed, which matches the boxes because SetTransform is never
    // called on this tree.
    auto pos = [&m](int32_t v) { return m->GetVertex(v).GetPos(); };
    int splits = 0;
    for (const mVOBBNode* n : nodes)
    {
        if (n->IsLeaf())
            continue;
        std::vector<NewFacet*> below;
        // Split directions are numbered from 1. The next one is tried only while the last put none
        // or all of the facets below the plane. With 8 facets, direction 1 giving 0 below and
        // direction 2 giving 3, the loop stops at k = 3 with those 3 kept.
        for (int k = 1; k <= 3 && (below.empty() || below.size() == n->facets.size()); ++k)
        {
            below.clear();
            const mVPlane plane(n->box->Centre(), n->box->GetSplitDirection(k));
            for (NewFacet* f : n->facets)
                for (int i = 0; i < 3; ++i)
                    if (plane.DistanceToPoint(pos(f->face->VtxId(i)), true) < 0.0)
                    {
                        below.push_back(f);
                        break;
                    }
        }
        // Vector equality compares pointers and order too: the left child holds the same NewFacet
        // objects as its parent, in the parent's order.
        ASSERT_EQ(n->left->facets, below);
        for (const mVOBBNode* child : {n->left.get(), n->right.get()})
        {
            // The set drops vertices shared between facets and sorts the rest. Both matter, since
            // repeated points would weigh the fit and another order could change the rounding,
            // while the comparison below is exact.
            std::set<int32_t> ids;
            for (const NewFacet* f : child->facets)
                for (int i = 0; i < 3; ++i)
                    ids.insert(f->face->VtxId(i));
            std::vector<mVPoint> points;
            for (int32_t id : ids)
                points.push_back(pos(id));
            const std::unique_ptr<mVOrientBox> fit = mVOrientBox::Create(points);
            ASSERT_TRUE(fit);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(child->box->Centre()[k], fit->Centre()[k]);
                EXPECT_EQ(child->box->HalfSizes()[k], fit->HalfSizes()[k]);
                EXPECT_EQ(child->box->GetFrame().DirX()[k], fit->GetFrame().DirX()[k]);
                EXPECT_EQ(child->box->GetFrame().DirY()[k], fit->GetFrame().DirY()[k]);
            }
        }
        ++splits;
    }
    // Guards against a vacuous pass: a tree that hardly splits would skip most of the loop body.
    EXPECT_GT(splits, 100);
}

TEST(mVOBBTreeTest, CutsMatchAllPairsOracleOnRandomPlacements)
{
    auto a = MakeSphere(1.0, {}, 2);
    auto b = MakeSphere(0.8, {0.3, 0.1, -0.2}, 2);
    // The mesh must be stretched before tb is built from it at the next step, so that the boxes
    // fit the ellipsoid. Scaling is about the origin, so the centre's x moves as well, from 0.3 to
    // 0.48.
    b->Transform(
        []
        {
            mVMatrix s(4, 4);
            s.SetIdentity();
            s[0][0] = 1.6; // an ellipsoid, so that the two shapes differ
            return s;
        }());
    mVOBBTree ta(a.get()), tb(b.get());
    std::mt19937 rng(7);
    int withCuts = 0;
    for (int trial = 0; trial < 12; ++trial)
    {
        // ma is drawn before mb, as declarators are initialised in order. The small spread for a
        // and the larger one for b let some trials overlap and leave others apart.
        const mVMatrix ma = RigidTransform(rng, 0.3), mb = RigidTransform(rng, 1.5);
        ta.SetTransform(ma);
        tb.SetTransform(mb);
        std::vector<FaceFaceIntersection_s> cuts;
        ta.Intersect(&tb, cuts);
        std::set<std::pair<int, int>> got;
        for (const FaceFaceIntersection_s& c : cuts)
        {
            // facetA belongs to the tree the call is made on and facetB to its argument. Their
            // index is the face index in the mesh, which is what PlacedTriangle needs.
            got.emplace(c.facetA->index, c.facetB->index);
            EXPECT_FALSE(c.flag);
            // Both ends lie on both faces' planes.
            mVPoint pa[3], pb[3];
            PlacedTriangle(*a, c.facetA->index, ma, pa);
            PlacedTriangle(*b, c.facetB->index, mb, pb);
            for (const mVPoint& p : {c.p1, c.p2})
            {
                // The cut ends are in placed coordinates, so they are checked against placed
                // triangles. This tests the planes only; whether the pair really meets is settled
                // by the oracle comparison below.
                EXPECT_NEAR(mVPlane(pa[0], pa[1], pa[2]).DistanceToPoint(p, true), 0.0, 1e-9);
                EXPECT_NEAR(mVPlane(pb[0], pb[1], pb[2]).DistanceToPoint(p, true), 0.0, 1e-9);
            }
        }
        // The set merges equal pairs, so a size difference from the vector exposes a pair reported
        // more than once.
        EXPECT_EQ(got.size(), cuts.size()) << "a pair reported twice";
        std::set<std::pair<int, int>> expected;
        for (int32_t fa = 0; fa < a->GetFaceCount(); ++fa)
            for (int32_t fb = 0; fb < b->GetFaceCount(); ++fb)
            {
                mVPoint pa[3], pb[3];
                PlacedTriangle(*a, fa, ma, pa);
                PlacedTriangle(*b, fb, mb, pb);
                if (CgalTrianglesIntersect(pa, pb))
                    expected.emplace(fa, fb);
            }
        EXPECT_EQ(got, expected) << "trial " << trial;
        std::vector<mVPoint> ends;
        // The point overload must agree with the cut overload: it returns true when there is at
        // least one cut and gives two ends for each, so 3 cuts yield 6 points.
        EXPECT_EQ(ta.Intersect(&tb, ends), !expected.empty());
        EXPECT_EQ(ends.size(), 2 * cuts.size());
        withCuts += expected.empty() ? 0 : 1;
    }
    // The placements cover both outcomes.
    EXPECT_GT(withCuts, 2);
    EXPECT_LT(withCuts, 12);
}

TEST(mVOBBTreeTest, NearestVerticesMatchAllPairsOnRandomPlacements)
{
    // b carries a vertex that no face uses: it takes part like any other.
    auto a = MakeSphere(1.0, {}, 3);
    auto b = MakeSphere(0.7, {0.2, -0.1, 0.3}, 2);
    // The sphere reaches up to about z = 1.0, so this point sticks out and can be the nearest one
    // in some placements. It has to be added before tb is built.
    b->AddVertex(mVPoint(0.0, 0.0, 1.4));
    mVOBBTree ta(a.get()), tb(b.get());
    std::mt19937 rng(13);
    for (int trial = 0; trial < 10; ++trial)
    {
        const mVMatrix ma = RigidTransform(rng, 1.0), mb = RigidTransform(rng, 3.0);
        ta.SetTransform(ma);
        tb.SetTransform(mb);
        // Every vertex of b takes its nearest of a; the nearest of those, the first on a tie.
        double best = std::numeric_limits<double>::infinity();
        mVPoint expectA, expectB;
        for (const mVVertex& vb : b->GetVertices())
        {
            const mVPoint pb = mb * vb.GetPos();
            for (const mVVertex& va : a->GetVertices())
            {
                const mVPoint pa = ma * va.GetPos();
                // The strict comparison keeps the first pair found on a tie, and the outer loop
                // over b makes vertex order in b count before order in a.
                if (pb.DistanceToPoint(pa) < best)
                {
                    best = pb.DistanceToPoint(pa);
                    expectA = pa;
                    expectB = pb;
                }
            }
        }
        mVPoint gotA, gotB;
        ASSERT_TRUE(ta.GetNearestVertices(&tb, gotA, gotB));
        // Exact equality works because the tree's answer must be the very points computed here,
        // measured in the same direction. The two checks after it make sure that the pair itself
        // matches, not just an equally short distance.
        EXPECT_EQ(gotB.DistanceToPoint(gotA), best) << "trial " << trial;
        EXPECT_EQ(gotA.DistanceToPoint(expectA), 0.0);
        EXPECT_EQ(gotB.DistanceToPoint(expectB), 0.0);
    }
    // A tree without a mesh has no vertices to offer, so the query fails from either side, as it
    // does for a null tree.
    mVOBBTree empty(nullptr);
    mVPoint p, q;
    EXPECT_FALSE(ta.GetNearestVertices(&empty, p, q));
    EXPECT_FALSE(empty.GetNearestVertices(&ta, p, q));
    EXPECT_FALSE(ta.GetNearestVertices(nullptr, p, q));
}

TEST(mVOBBTreeTest, NodeBoxesHoldTheirPlacedFacesWhenLookedAt)
{
    auto m = MakeSphere(2.0, {1, 2, 3}, 3);
    mVOBBTree tree(m.get());
    std::mt19937 rng(17);
    for (int trial = 0; trial < 3; ++trial)
    {
        const mVMatrix t = RigidTransform(rng, 10.0);
        // Each trial sets a new placement over the last one, so boxes that piled up transforms
        // would drift away from the faces.
        tree.SetTransform(t);
        std::vector<mVOBBNode*> nodes;
        tree.GetAllNodes(nodes);
        for (const mVOBBNode* n : nodes)
            for (const NewFacet* f : n->facets)
                for (int k = 0; k < 3; ++k)
                {
                    const mVPoint p = t * m->GetVertex(f->face->VtxId(k)).GetPos();
                    const mVOrientBox& box = *n->box;
                    const mVVector d = p - box.Centre();
                    const mVVector axes[3] = {box.GetFrame().DirX(), box.GetFrame().DirY(),
                                              box.GetFrame().DirZ()};
                    // A point is inside an oriented box when its offset from the centre, projected
                    // on each axis, is no longer than that half-size. A projection of -1.5 against
                    // a half-size of 2 passes. The 1e-9 absorbs rounding.
                    for (int i = 0; i < 3; ++i)
                        ASSERT_LE(std::fabs(d.Dot(axes[i])), box.HalfSizes()[i] + 1e-9);
                }
    }
}

TEST(mVOBBTreeTest, LineCrossingsFollowTheTransform)
{
    auto m = MakeSphere(1.5, {0.3, 0, 0}, 3);
    mVOBBTree placed(m.get()), still(m.get());
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int hit = 0;
    for (int trial = 0; trial < 20; ++trial)
    {
        const mVMatrix t = RigidTransform(rng, 4.0);
        placed.SetTransform(t);
        // The start point is drawn near the sphere in mesh coordinates and then placed, so lines
        // keep hitting however far t moves the mesh. The direction is drawn directly in placed
        // coordinates.
        const mVPoint p = t * mVPoint(u(rng), u(rng), u(rng));
        const mVVector d(u(rng), u(rng), u(rng));
        std::vector<FaceLineIntersection_s> got, expected;
        placed.Intersect(mVLine(p, d), got);
        // The same line seen from the mesh's own frame, against a tree left in place.
        mVMatrix inverse = t;
        // Inverse works in place on the copy, so t itself stays usable for mapping the expected
        // points back below.
        ASSERT_TRUE(inverse.Inverse());
        still.Intersect(mVLine(inverse * p, inverse * d), expected);
        ASSERT_EQ(got.size(), expected.size()) << "trial " << trial;
        for (size_t i = 0; i < got.size(); ++i)
        {
            // Hits are compared index by index, so both trees must report the same faces in the
            // same order, not just the same set.
            EXPECT_EQ(got[i].facet->index, expected[i].facet->index);
            EXPECT_LT(got[i].point.DistanceToPoint(t * expected[i].point), 1e-9);
        }
        hit += got.empty() ? 0 : 1;
    }
    EXPECT_GT(hit, 5);
}

// Both triangles lie in z = 0 and share an area, for instance around (0.6, 0.6, 0). Such a pair
// has no single crossing segment, so it yields neither a hit nor end points.
TEST(mVOBBTreeTest, CoplanarOverlappingFacesDoNotCut)
{
    auto a = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    auto b = MakeMesh({{0.5, 0.5, 0}, {3, 0.5, 0}, {0.5, 3, 0}}, {{0, 1, 2}});
    mVOBBTree ta(a.get()), tb(b.get());
    std::vector<mVPoint> ends;
    EXPECT_FALSE(ta.Intersect(&tb, ends));
    EXPECT_TRUE(ends.empty());
}

TEST(mVOBBTreeTest, TransformThenIdentityRestoresTheBoxes)
{
    auto m = MakeSphere(2.0, {1, 2, 3}, 3);
    mVOBBTree tree(m.get());
    std::vector<mVOBBNode*> nodes;
    tree.GetAllNodes(nodes);
    // The boxes are copied by value because SetTransform changes the boxes the nodes hold; kept
    // pointers would compare each box with itself.
    std::vector<mVOrientBox> before;
    for (const mVOBBNode* n : nodes)
        before.push_back(*n->box);
    std::mt19937 rng(3);
    tree.SetTransform(RigidTransform(rng, 20.0));
    // A second placement on top of the first checks that transforms replace each other rather than
    // accumulate.
    tree.SetTransform(RigidTransform(rng, 20.0));
    // Shows that the boxes really moved; otherwise a SetTransform that did nothing would pass the
    // checks below.
    EXPECT_GT(nodes[0]->box->Centre().DistanceToPoint(before[0].Centre()), 1e-3);
    tree.SetTransform(Identity());
    EXPECT_TRUE(tree.GetTransform().IsIdentity());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const mVOrientBox& now = *nodes[i]->box;
        // Centres and axes have been through several matrices and may carry rounding, hence the
        // tolerance. Half-sizes do not change under rigid motion and must come back bit for bit.
        EXPECT_LT(now.Centre().DistanceToPoint(before[i].Centre()), 1e-9);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(now.HalfSizes()[k], before[i].HalfSizes()[k]);
        EXPECT_LT((now.GetFrame().DirX() - before[i].GetFrame().DirX()).Magnitude(), 1e-9);
        EXPECT_LT((now.GetFrame().DirZ() - before[i].GetFrame().DirZ()).Magnitude(), 1e-9);
    }
    // Transformed points follow the transform.
    std::mt19937 rng2(5);
    const mVMatrix t = RigidTransform(rng2, 5.0);
    tree.SetTransform(t);
    const std::vector<mVPoint> placed = tree.GetTransformPoint();
    // One point per mesh vertex, in vertex order, so index 7 can be compared with vertex 7.
    ASSERT_EQ(placed.size(), static_cast<size_t>(m->GetVertexCount()));
    EXPECT_LT(placed[7].DistanceToPoint(t * m->GetVertex(7).GetPos()), 1e-12);
}

TEST(mVOBBTreeTest, ASingularTransformLeavesTheTreeWhereItWas)
{
    // Once placed by a matrix without an inverse, a tree could neither be queried in its
    // own frame nor moved again.
    auto a = MakeSphere(1.0, {}, 2);
    auto b = MakeSphere(1.0, {0.5, 0, 0}, 2);
    mVOBBTree ta(a.get()), tb(b.get());
    std::mt19937 rng(23);
    const mVMatrix t = RigidTransform(rng, 0.2);
    ta.SetTransform(t);
    mVMatrix flat = Identity();
    // Zeroing this entry squashes z to 0, which leaves a 4x4 matrix with no inverse. The 3x3
    // matrix after it is refused for its size; both calls must leave t in force.
    flat[2][2] = 0.0;
    ta.SetTransform(flat);
    ta.SetTransform(mVMatrix(3, 3));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(ta.GetTransform()[i][j], t[i][j]);
    std::vector<mVPoint> ends;
    // The centres are 0.5 apart before a shift of at most 0.2 per axis, so the two unit spheres
    // still cross and the query must find it.
    EXPECT_TRUE(ta.Intersect(&tb, ends));
    ta.SetTransform(Identity());
    EXPECT_TRUE(ta.GetTransform().IsIdentity());
}

TEST(mVOBBTreeTest, LineThroughASharedVertexHitsEveryFaceAroundIt)
{
    auto grid = MakeGrid(4, 4);
    mVOBBTree tree(grid.get());
    std::vector<FaceLineIntersection_s> hits;
    // Vertex (2, 2) has six faces around it; the line runs both ways from its point.
    tree.Intersect(mVLine(mVPoint(2, 2, 5), mVVector(0, 0, 1)), hits);
    std::set<int> faces;
    for (const FaceLineIntersection_s& h : hits)
    {
        faces.insert(h.facet->index);
        EXPECT_LT(h.point.DistanceToPoint(mVPoint(2, 2, 0)), 1e-12);
    }
    EXPECT_EQ(hits.size(), 6u);
    EXPECT_EQ(faces.size(), 6u);

    // Emptied so that the checks below see only what the later queries add.
    hits.clear();
    tree.Intersect(mVLine(mVPoint(2.5, 1.25, 0), mVVector(1, 0, 0)), hits); // in the plane
    EXPECT_TRUE(hits.empty());
    tree.Intersect(mVLine(mVPoint(9, 9, 0), mVVector(0, 0, 1)), hits); // outside
    EXPECT_TRUE(hits.empty());
}

TEST(mVOBBTreeTest, MeshesWithoutATreeAnswerNothing)
{
    auto two = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {});
    auto noFaces = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    auto collapsed = MakeMesh({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}});
    auto nonFinite = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, std::nan(""), 0}}, {{0, 1, 2}});
    auto good = MakeSphere(1.0, {}, 1);
    mVOBBTree valid(good.get());
    // The five cases are no mesh, too few vertices, no faces, a face collapsed to one point and a
    // NaN coordinate. The cast gives the list a single element type, which a bare nullptr next to
    // mVMesh pointers would prevent.
    for (mVMesh* bad : {static_cast<mVMesh*>(nullptr), two.get(), noFaces.get(), collapsed.get(),
                        nonFinite.get()})
    {
        mVOBBTree tree(bad);
        EXPECT_FALSE(tree.IsValid());
        EXPECT_EQ(tree.GetRoot(), nullptr);
        std::vector<mVPoint> ends;
        EXPECT_FALSE(tree.Intersect(&valid, ends));
        EXPECT_FALSE(valid.Intersect(&tree, ends));
        std::vector<FaceLineIntersection_s> hits;
        tree.Intersect(mVLine(mVPoint(), mVVector(0, 0, 1)), hits);
        EXPECT_TRUE(hits.empty());
        std::vector<mVOBBNode*> nodes;
        tree.GetAllNodes(nodes);
        EXPECT_TRUE(nodes.empty());
        // Nothing is checked after these two calls; they just have to return normally on a tree
        // without a root.
        tree.SetTransform(Identity());
        tree.InitOBBTree();

        EXPECT_FALSE(mVOBBTreeMgr::GetInstance()->AddItem(bad));
        EXPECT_FALSE(mVOBBTreeMgr::GetInstance()->IsMeshInMap(bad));
    }
    // The output parameter is a non-const reference and cannot bind to a temporary vector.
    // Dereferencing the temporary unique_ptr gives an lvalue that lives until the end of the
    // statement.
    EXPECT_FALSE(valid.Intersect(nullptr, *std::make_unique<std::vector<mVPoint>>()));
}

TEST(mVOBBTreeMgrTest, RegistersOneTreePerMesh)
{
    mVOBBTreeMgr* mgr = mVOBBTreeMgr::GetInstance();
    EXPECT_EQ(mgr, mVOBBTreeMgr::GetInstance());
    auto a = MakeSphere(1.0, {}, 1);
    auto b = MakeSphere(1.0, {3, 0, 0}, 1);
    EXPECT_EQ(mgr->GetOBBTree(a.get()), nullptr);
    mgr->RemoveItem(a.get()); // unregistered: nothing
    ASSERT_TRUE(mgr->AddItem(a.get()));
    mVOBBTree* first = mgr->GetOBBTree(a.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetMesh(), a.get());
    // Adding a mesh again succeeds but must keep the existing tree, so pointers handed out earlier
    // remain valid.
    EXPECT_TRUE(mgr->AddItem(a.get()));
    EXPECT_EQ(mgr->GetOBBTree(a.get()), first);
    EXPECT_TRUE(mVOBBTreeMgr::IsRegistered(a.get()));
    EXPECT_TRUE(mgr->AddItem(b.get()));
    mgr->RemoveItem(a.get());
    EXPECT_FALSE(mgr->IsMeshInMap(a.get()));
    EXPECT_TRUE(mgr->IsMeshInMap(b.get()));
    // The registry is shared by the whole process, and a and b die at the end of this test.
    // Clearing it first matters because debug builds abort when a registered mesh is destroyed.
    mgr->Clear();
    EXPECT_FALSE(mgr->IsMeshInMap(b.get()));
}

TEST(mVOBBTreeMgrTest, ConcurrentAddsOfOneMeshKeepOneTree)
{
    mVOBBTreeMgr* mgr = mVOBBTreeMgr::GetInstance();
    auto m = MakeSphere(1.0, {}, 3);
    std::vector<std::thread> threads;
    bool ok[4] = {};
    // Each thread writes its own array element, so the results need no lock. The lambda's
    // reference is bound to that element, not to the loop variable, and stays valid after the
    // iteration ends.
    for (bool& r : ok)
        threads.emplace_back([&mgr, &m, &r] { r = mgr->AddItem(m.get()); });
    // Joining comes before the results are read and before m can go out of scope while a thread
    // still uses it.
    for (std::thread& t : threads)
        t.join();
    for (bool r : ok)
        EXPECT_TRUE(r);
    mVOBBTree* tree = mgr->GetOBBTree(m.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsValid());
    mgr->RemoveItem(m.get());
    EXPECT_FALSE(mgr->IsMeshInMap(m.get()));
}

#ifndef NDEBUG
// The check exists only when assertions are compiled in, so the test is left out of builds that
// define NDEBUG.
TEST(mVOBBTreeMgrDeathTest, DestroyingARegisteredMeshIsCaught)
{
    // This style runs the test binary afresh for the child instead of only forking, which suits a
    // process that has already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so its registration never reaches the parent's
    // registry. Resetting m while it is still registered must end the child with stderr output
    // that matches the given text.
    EXPECT_DEATH(
        {
            auto m = MakeSphere(1.0, {}, 1);
            mVOBBTreeMgr::GetInstance()->AddItem(m.get());
            m.reset();
        },
        "OBB-tree registry");
}
#endif
