#include "core/mesh/mVOBBTree.h"

#include "core/mesh/mVMesh.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double kFaceTolerance = 1e-8;

mVMatrix Identity4()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

bool IsFinite(const mVPoint& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Sign of each distance with the face tolerance; the distances inside it become 0.
int Classify(double& h)
{
    if (std::fabs(h) < kFaceTolerance)
    {
        h = 0.0;
        return 0;
    }
    return h > 0.0 ? 1 : -1;
}

// The interval a triangle covers on the line (o, d), given its vertices' signed distances
// to the other triangle's plane.
void Interval(const mVPoint v[3], const double h[3], const int s[3], const mVPoint& o,
              const mVVector& d, double& lo, double& hi)
{
    std::array<int, 3> order = {0, 1, 2};
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return s[a] < s[b]; });
    // The lone vertex is alone on its side; it goes last.
    const int lone = s[order[0]] == s[order[1]] ? 2 : 0;
    std::rotate(order.begin() + lone, order.begin() + lone + 1, order.end());
    double p[3], hh[3];
    for (int k = 0; k < 3; ++k)
    {
        p[k] = (v[order[k]] - o).Dot(d);
        hh[k] = h[order[k]];
    }
    const double t0 = p[0] + (p[2] - p[0]) * hh[0] / (hh[0] - hh[2]);
    const double t1 = p[1] + (p[2] - p[1]) * hh[1] / (hh[1] - hh[2]);
    lo = std::min(t0, t1);
    hi = std::max(t0, t1);
}

// The plane of a triangle; false when the triangle has no area to speak of.
bool TrianglePlane(const mVPoint t[3], mVPlane& plane)
{
    if (((t[1] - t[0]) * (t[2] - t[1])).IsZero())
        return false;
    plane = mVPlane(t[0], t[1], t[2]);
    return true;
}
} // namespace

mVOBBTree::mVOBBTree(mVMesh* mesh) : m_mesh(mesh), m_transform(Identity4())
{
    if (!mesh || mesh->GetVertexCount() < 3 || mesh->GetFaceCount() == 0)
        return;
    m_points.reserve(static_cast<size_t>(mesh->GetVertexCount()));
    for (const mVVertex& v : mesh->GetVertices())
    {
        if (!IsFinite(v.GetPos()))
        {
            m_points.clear();
            return;
        }
        m_points.push_back(v.GetPos());
    }
    std::unique_ptr<mVOrientBox> box = mVOrientBox::Create(m_points);
    // All vertices at one place (or a failed fit) give no box to search with.
    if (!box || !IsFinite(box->Centre()) ||
        std::max({box->HalfSizes()[0], box->HalfSizes()[1], box->HalfSizes()[2]}) <= 0.0)
    {
        m_points.clear();
        return;
    }
    m_facets.resize(static_cast<size_t>(mesh->GetFaceCount()));
    m_facetPtrs.reserve(m_facets.size());
    for (size_t i = 0; i < m_facets.size(); ++i)
    {
        m_facets[i].face = &mesh->GetFace(static_cast<int32_t>(i));
        m_facets[i].mesh = mesh;
        m_facets[i].index = static_cast<int32_t>(i);
        m_facetPtrs.push_back(&m_facets[i]);
    }
    m_root = std::make_unique<mVOBBNode>();
    m_root->box = std::move(box);
    m_root->facets = m_facetPtrs;
    CreateTree(m_root.get());
}

mVOBBTree::~mVOBBTree() = default;

void mVOBBTree::InitOBBTree()
{
    // The root lists every facet record in order: walk the records themselves.
    for (size_t i = 0; i < m_facets.size(); ++i)
    {
        NewFacet& f = m_facets[i];
        f.index = static_cast<int32_t>(i);
        f.flag1 = f.flag2 = f.flag3 = false;
    }
}

void mVOBBTree::CreateTree(mVOBBNode* node)
{
    if (static_cast<int32_t>(node->facets.size()) <= m_leafSize)
        return;
    std::vector<NewFacet*> first, second;
    if (!SplitNode(node, first, second))
        return;
    std::unique_ptr<mVOBBNode> left = MakeChild(std::move(first));
    std::unique_ptr<mVOBBNode> right = MakeChild(std::move(second));
    // A child without a principal-axis box (degenerate faces) leaves the node a leaf.
    if (!left || !right)
        return;
    node->left = std::move(left);
    node->right = std::move(right);
    CreateTree(node->left.get());
    CreateTree(node->right.get());
}

std::unique_ptr<mVOBBNode> mVOBBTree::MakeChild(std::vector<NewFacet*> facets) const
{
    std::vector<int32_t> ids;
    ids.reserve(facets.size() * 3);
    for (const NewFacet* f : facets)
        for (int k = 0; k < 3; ++k)
            ids.push_back(f->face->VtxId(k));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<mVPoint> points;
    points.reserve(ids.size());
    for (int32_t id : ids)
        points.push_back(m_points[static_cast<size_t>(id)]);
    std::unique_ptr<mVOrientBox> box = mVOrientBox::Create(points);
    if (!box)
        return nullptr;
    auto node = std::make_unique<mVOBBNode>();
    node->box = std::move(box);
    node->facets = std::move(facets);
    return node;
}

bool mVOBBTree::SplitNode(mVOBBNode* node, std::vector<NewFacet*>& first,
                          std::vector<NewFacet*>& second) const
{
    // Trees are split while built, under the identity transform.
    const mVOrientBox& box = *node->box;
    for (int k = 1; k <= 3; ++k)
    {
        first.clear();
        second.clear();
        const mVPlane plane(box.Centre(), box.GetSplitDirection(k));
        for (NewFacet* f : node->facets)
        {
            bool below = false;
            for (int i = 0; i < 3 && !below; ++i)
                below = plane.DistanceToPoint(m_points[static_cast<size_t>(f->face->VtxId(i))],
                                              true) < 0.0;
            (below ? first : second).push_back(f);
        }
        if (!first.empty() && !second.empty())
            return true;
    }
    return false;
}

void mVOBBTree::SetTransform(const mVMatrix& m)
{
    if (m.GetRow() != 4 || m.GetCol() != 4)
        return;
    mVMatrix inverse = m_transform;
    if (!inverse.Inverse())
        return;
    const mVMatrix delta = m * inverse;
    m_transform = m;
    std::vector<mVOBBNode*> nodes;
    GetAllNodes(nodes);
    for (mVOBBNode* n : nodes)
        n->box->Transform(delta);
}

void mVOBBTree::GetAllNodes(std::vector<mVOBBNode*>& out) const
{
    if (!m_root)
        return;
    out.push_back(m_root.get());
    GetChildren(m_root.get(), out, true);
}

void mVOBBTree::GetChildren(mVOBBNode* node, std::vector<mVOBBNode*>& out, bool recursive) const
{
    if (node->IsLeaf())
        return;
    for (mVOBBNode* child : {node->left.get(), node->right.get()})
    {
        out.push_back(child);
        if (recursive)
            GetChildren(child, out, true);
    }
}

std::vector<mVPoint> mVOBBTree::GetTransformPoint() const
{
    std::vector<mVPoint> out;
    out.reserve(m_points.size());
    for (const mVPoint& p : m_points)
        out.push_back(m_transform * p);
    return out;
}

void mVOBBTree::IntersectWithOBB(const mVOBBNode* node, const mVLine& line,
                                 std::vector<const mVOBBNode*>& out) const
{
    if (node->box->IsDisjoint(line))
        return;
    if (node->IsLeaf())
    {
        out.push_back(node);
        return;
    }
    IntersectWithOBB(node->left.get(), line, out);
    IntersectWithOBB(node->right.get(), line, out);
}

void mVOBBTree::IntersectWithOBB(const mVOBBNode* node, const mVOrientBox* box,
                                 std::vector<const mVOBBNode*>& out) const
{
    if (node->box->IsDisjoint(*box))
        return;
    if (node->IsLeaf())
    {
        out.push_back(node);
        return;
    }
    IntersectWithOBB(node->left.get(), box, out);
    IntersectWithOBB(node->right.get(), box, out);
}

void mVOBBTree::IntersectWithOBB(const mVOrientBox* box, std::vector<const mVOBBNode*>& out) const
{
    if (m_root)
        IntersectWithOBB(m_root.get(), box, out);
}

void mVOBBTree::PreIntersect(
    const mVOBBTree* other, std::vector<std::pair<const mVOBBNode*, const mVOBBNode*>>& pairs) const
{
    std::vector<const mVOBBNode*> mine, theirs;
    IntersectWithOBB(other->m_root->box.get(), mine);
    for (const mVOBBNode* leaf : mine)
    {
        theirs.clear();
        other->IntersectWithOBB(leaf->box.get(), theirs);
        for (const mVOBBNode* t : theirs)
            pairs.emplace_back(leaf, t);
    }
}

void mVOBBTree::FacetTriangle(const NewFacet* f, const mVMatrix& m, mVPoint out[3]) const
{
    for (int k = 0; k < 3; ++k)
        out[k] = m * m_points[static_cast<size_t>(f->face->VtxId(k))];
}

void mVOBBTree::Intersect(const mVOBBTree* other, std::vector<FaceFaceIntersection_s>& out) const
{
    if (!m_root || !other || !other->m_root)
        return;
    std::vector<std::pair<const mVOBBNode*, const mVOBBNode*>> pairs;
    PreIntersect(other, pairs);
    std::vector<std::array<mVPoint, 3>> ta, tb;
    for (const auto& [mine, theirs] : pairs)
    {
        ta.resize(mine->facets.size());
        for (size_t i = 0; i < ta.size(); ++i)
            FacetTriangle(mine->facets[i], m_transform, ta[i].data());
        tb.resize(theirs->facets.size());
        for (size_t j = 0; j < tb.size(); ++j)
            other->FacetTriangle(theirs->facets[j], other->m_transform, tb[j].data());
        for (size_t i = 0; i < ta.size(); ++i)
            for (size_t j = 0; j < tb.size(); ++j)
                Intersect2Triangles(mine->facets[i], ta[i].data(), theirs->facets[j], tb[j].data(),
                                    out);
    }
}

bool mVOBBTree::Intersect(const mVOBBTree* other, std::vector<mVPoint>& out) const
{
    std::vector<FaceFaceIntersection_s> cuts;
    Intersect(other, cuts);
    for (const FaceFaceIntersection_s& c : cuts)
    {
        out.push_back(c.p1);
        out.push_back(c.p2);
    }
    return !cuts.empty();
}

bool mVOBBTree::Intersect2Triangles(NewFacet* a, const mVPoint ta[3], NewFacet* b,
                                    const mVPoint tb[3], std::vector<FaceFaceIntersection_s>& out)
{
    mVPlane planeA, planeB;
    if (!TrianglePlane(ta, planeA) || !TrianglePlane(tb, planeB))
        return false;
    double hb[3], ha[3];
    int sb[3], sa[3];
    for (int k = 0; k < 3; ++k)
    {
        hb[k] = planeA.DistanceToPoint(tb[k], true);
        sb[k] = Classify(hb[k]);
    }
    if (std::abs(sb[0] + sb[1] + sb[2]) == 3)
        return false;
    for (int k = 0; k < 3; ++k)
    {
        ha[k] = planeB.DistanceToPoint(ta[k], true);
        sa[k] = Classify(ha[k]);
    }
    if (std::abs(sa[0] + sa[1] + sa[2]) == 3)
        return false;
    mVLine line;
    if (!planeA.Intersect(planeB, line))
        return false;
    const mVPoint& o = line.Point();
    const mVVector& d = line.Direction();
    double bLo, bHi, aLo, aHi;
    Interval(tb, hb, sb, o, d, bLo, bHi);
    Interval(ta, ha, sa, o, d, aLo, aHi);
    if (bHi < aLo || aHi < bLo)
        return false;
    const double s = std::max(aLo, bLo);
    const double e = std::min(aHi, bHi);
    if (s > e)
        return false;
    out.push_back({a, b, o + d * s, o + d * e, false});
    return true;
}

void mVOBBTree::Intersect(const mVLine& line, std::vector<FaceLineIntersection_s>& out) const
{
    if (!m_root)
        return;
    std::vector<const mVOBBNode*> leaves;
    IntersectWithOBB(m_root.get(), line, leaves);
    mVPoint t[3];
    for (const mVOBBNode* leaf : leaves)
        for (NewFacet* f : leaf->facets)
        {
            FacetTriangle(f, m_transform, t);
            IntersectLineAndTriangle(line, f, t, out);
        }
}

bool mVOBBTree::IntersectLineAndTriangle(const mVLine& line, NewFacet* facet,
                                         const mVPoint triangle[3],
                                         std::vector<FaceLineIntersection_s>& out)
{
    const mVVector e1 = triangle[1] - triangle[0];
    const mVVector e2 = triangle[2] - triangle[0];
    const mVVector& d = line.Direction();
    const mVVector h = d * e2;
    const double det = h.Dot(e1);
    if (std::fabs(det) < kFaceTolerance)
        return false;
    const mVVector s = line.Point() - triangle[0];
    const double u = s.Dot(h) / det;
    if (u < 0.0 || u > 1.0)
        return false;
    const mVVector q = s * e1;
    const double v = d.Dot(q) / det;
    if (v < 0.0 || v > 1.0)
        return false;
    const double w = 1.0 - u - v;
    if (w < 0.0)
        return false;
    mVPoint p = triangle[0] * w;
    p += triangle[1] * u;
    p += triangle[2] * v;
    out.push_back({p, facet});
    return true;
}
