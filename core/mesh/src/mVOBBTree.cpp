#include "core/mesh/mVOBBTree.h"

#include "core/mesh/mVMesh.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr double kFaceTolerance = 1e-8;
// Slack (mm) of the box tests: a transform that is rigid only to single precision, or the
// rounding of a relative transform, never drops a pair of faces that touch.
constexpr double kBoxSlack = 1e-5;
// Vertex pairs whose distances, measured in the own frames, lie this close (mm, plus the
// same fraction of the distance) are all compared again in the common frame.
constexpr double kDistanceSlack = 1e-6;

// A 3x4 affine map: linear part, then the translation in column 3.
struct Affine
{
    double m[3][4] = {};

    static Affine From(const mVMatrix& t)
    {
        Affine a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                a.m[i][j] = t[i][j];
        return a;
    }
    // The same arithmetic as mVMatrix times a point.
    mVPoint Apply(const mVPoint& p) const
    {
        mVPoint r;
        for (int i = 0; i < 3; ++i)
            r[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
        return r;
    }
    void Apply(const double p[3], double out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
    }
    void Rotate(const double v[3], double out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    // This map after b.
    Affine After(const Affine& b) const
    {
        Affine r;
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 4; ++j)
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
            r.m[i][3] += m[i][3];
        }
        return r;
    }
};

// A node's box in the mesh's own frame and what the queries need of the node.
struct LocalNode
{
    double centre[3];
    double axis[3][3]; // unit axes, one per row
    double half[3];
    double radius;     // of the sphere around the box
    int32_t right;     // index of the right child (the left one follows the node); -1 in a leaf
    int32_t firstFacet, endFacet;   // a leaf's faces in the leaf-facet list
    int32_t firstVertex, endVertex; // the vertices met first in this subtree's leaves
    mVOBBNode* node;

    bool IsLeaf() const { return right < 0; }
    mVOrientBox Box(double slack) const
    {
        mVFrame f;
        f.Set(mVPoint(centre[0], centre[1], centre[2]),
              mVVector(axis[0][0], axis[0][1], axis[0][2]),
              mVVector(axis[1][0], axis[1][1], axis[1][2]),
              mVVector(axis[2][0], axis[2][1], axis[2][2]));
        const double h[3] = {half[0] + slack, half[1] + slack, half[2] + slack};
        return mVOrientBox(f, h);
    }
};

double Dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Box b moved into a's frame by rel: its centre less a's centre, and its axes.
struct Moved
{
    double d[3];
    double axis[3][3];
};

void Move(const LocalNode& a, const LocalNode& b, const Affine& rel, Moved& out)
{
    double c[3];
    rel.Apply(b.centre, c);
    for (int k = 0; k < 3; ++k)
        out.d[k] = c[k] - a.centre[k];
    for (int j = 0; j < 3; ++j)
        rel.Rotate(b.axis[j], out.axis[j]);
}

// Separating-axis test over the fifteen axes with the box slack; true when no axis
// separates the boxes.
bool BoxesOverlap(const LocalNode& a, const LocalNode& b, const Affine& rel)
{
    double c[3];
    rel.Apply(b.centre, c);
    const double d[3] = {c[0] - a.centre[0], c[1] - a.centre[1], c[2] - a.centre[2]};
    const double reach = a.radius + b.radius + kBoxSlack;
    if (Dot3(d, d) > reach * reach)
        return false;
    double bAxis[3][3];
    for (int j = 0; j < 3; ++j)
        rel.Rotate(b.axis[j], bAxis[j]);
    const double* ha = a.half;
    const double* hb = b.half;
    double r[3][3], ar[3][3], t[3];
    for (int i = 0; i < 3; ++i)
    {
        t[i] = Dot3(a.axis[i], d);
        for (int j = 0; j < 3; ++j)
        {
            r[i][j] = Dot3(a.axis[i], bAxis[j]);
            ar[i][j] = std::fabs(r[i][j]);
        }
    }
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2] +
                                  kBoxSlack)
            return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >
            ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j] + hb[j] + kBoxSlack)
            return false;
    // Ai x Bj, with (i1, i2) the other two axes of A and (j1, j2) those of B.
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const double dist = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            const double ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
            const double rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
            if (std::fabs(dist) > ra + rb + kBoxSlack)
                return false;
        }
    }
    return true;
}

// A lower bound of the distance between box a and box b moved by rel (0 when they may
// meet): the largest gap along the centre line and the six face normals.
double BoxGap(const LocalNode& a, const LocalNode& b, const Affine& rel)
{
    Moved m;
    Move(a, b, rel, m);
    double gap = std::sqrt(Dot3(m.d, m.d)) - a.radius - b.radius;
    double r[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r[i][j] = std::fabs(Dot3(a.axis[i], m.axis[j]));
        const double reach = a.half[i] + b.half[0] * r[i][0] + b.half[1] * r[i][1] +
                             b.half[2] * r[i][2];
        gap = std::max(gap, std::fabs(Dot3(a.axis[i], m.d)) - reach);
    }
    for (int j = 0; j < 3; ++j)
    {
        const double reach = a.half[0] * r[0][j] + a.half[1] * r[1][j] + a.half[2] * r[2][j] +
                             b.half[j];
        gap = std::max(gap, std::fabs(Dot3(m.axis[j], m.d)) - reach);
    }
    return std::max(gap, 0.0);
}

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

struct mVOBBTree::OwnFrame
{
    Affine place;   // the transform
    Affine unplace; // its inverse
    std::vector<LocalNode> nodes; // pre-order
    std::vector<std::array<int32_t, 3>> triangles; // vertex ids of each face, face order
    std::vector<int32_t> leafFacets;    // face positions, leaf after leaf
    std::vector<int32_t> leafVertices;  // vertex ids, each once, under the first leaf using it
    std::vector<int32_t> looseVertices; // vertex ids no face uses

    // Appends node and its subtree in pre-order; returns node's index.
    int32_t Add(mVOBBNode* node, std::vector<char>& seen)
    {
        const int32_t index = static_cast<int32_t>(nodes.size());
        LocalNode local{};
        const mVOrientBox& box = *node->box;
        const mVVector* axes[3] = {&box.GetFrame().DirX(), &box.GetFrame().DirY(),
                                   &box.GetFrame().DirZ()};
        for (int k = 0; k < 3; ++k)
        {
            local.centre[k] = box.Centre()[k];
            local.half[k] = box.HalfSizes()[k];
            for (int c = 0; c < 3; ++c)
                local.axis[k][c] = (*axes[k])[c];
        }
        local.radius = std::sqrt(Dot3(local.half, local.half));
        local.right = -1;
        local.node = node;
        local.firstVertex = static_cast<int32_t>(leafVertices.size());
        local.firstFacet = local.endFacet = static_cast<int32_t>(leafFacets.size());
        nodes.push_back(local);
        if (node->IsLeaf())
        {
            for (const NewFacet* f : node->facets)
            {
                leafFacets.push_back(f->index);
                for (int32_t v : triangles[static_cast<size_t>(f->index)])
                    if (!seen[static_cast<size_t>(v)])
                    {
                        seen[static_cast<size_t>(v)] = 1;
                        leafVertices.push_back(v);
                    }
            }
            nodes[static_cast<size_t>(index)].endFacet = static_cast<int32_t>(leafFacets.size());
        }
        else
        {
            Add(node->left.get(), seen);
            const int32_t right = Add(node->right.get(), seen);
            nodes[static_cast<size_t>(index)].right = right;
        }
        nodes[static_cast<size_t>(index)].endVertex = static_cast<int32_t>(leafVertices.size());
        return index;
    }
};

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

    // Built under the identity: the boxes are in the mesh's own frame.
    m_own = std::make_unique<OwnFrame>();
    m_own->place = m_own->unplace = Affine::From(m_transform);
    m_own->triangles.resize(m_facets.size());
    for (size_t i = 0; i < m_facets.size(); ++i)
        for (int k = 0; k < 3; ++k)
            m_own->triangles[i][static_cast<size_t>(k)] = m_facets[i].face->VtxId(k);
    std::vector<char> seen(m_points.size(), 0);
    m_own->leafVertices.reserve(m_points.size());
    m_own->leafFacets.reserve(m_facets.size());
    m_own->Add(m_root.get(), seen);
    for (size_t v = 0; v < seen.size(); ++v)
        if (!seen[v])
            m_own->looseVertices.push_back(static_cast<int32_t>(v));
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
    mVMatrix inverse = m;
    if (!inverse.Inverse())
        return;
    m_transform = m;
    if (!m_own)
        return;
    m_own->place = Affine::From(m);
    m_own->unplace = Affine::From(inverse);
    // The root follows at once; the other boxes when the nodes are looked at.
    *m_root->box = m_own->nodes.front().Box(0.0);
    m_root->box->Transform(m_transform);
    const std::lock_guard<std::mutex> lock(m_placeLock);
    m_nodesPlaced = false;
}

void mVOBBTree::PlaceNodeBoxes() const
{
    const std::lock_guard<std::mutex> lock(m_placeLock);
    if (m_nodesPlaced || !m_own)
        return;
    for (size_t i = 1; i < m_own->nodes.size(); ++i)
    {
        const LocalNode& local = m_own->nodes[i];
        *local.node->box = local.Box(0.0);
        local.node->box->Transform(m_transform);
    }
    m_nodesPlaced = true;
}

const mVOBBNode* mVOBBTree::GetRoot() const
{
    PlaceNodeBoxes();
    return m_root.get();
}

void mVOBBTree::GetAllNodes(std::vector<mVOBBNode*>& out) const
{
    if (!m_root)
        return;
    PlaceNodeBoxes();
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

void mVOBBTree::IntersectWithOBB(const mVLine& line, std::vector<int32_t>& leaves) const
{
    const std::vector<LocalNode>& nodes = m_own->nodes;
    std::vector<int32_t> stack = {0};
    while (!stack.empty())
    {
        const int32_t i = stack.back();
        stack.pop_back();
        const LocalNode& n = nodes[static_cast<size_t>(i)];
        if (n.Box(kBoxSlack).IsDisjoint(line))
            continue;
        if (n.IsLeaf())
        {
            leaves.push_back(i);
            continue;
        }
        stack.push_back(n.right);
        stack.push_back(i + 1);
    }
}

void mVOBBTree::PreIntersect(const mVOBBTree* other,
                             std::vector<std::pair<int32_t, int32_t>>& pairs) const
{
    // Other's boxes are moved into this tree's frame.
    const Affine rel = m_own->unplace.After(other->m_own->place);
    const std::vector<LocalNode>& mine = m_own->nodes;
    const std::vector<LocalNode>& theirs = other->m_own->nodes;
    std::vector<std::pair<int32_t, int32_t>> stack = {{0, 0}};
    while (!stack.empty())
    {
        const auto [i, j] = stack.back();
        stack.pop_back();
        const LocalNode& a = mine[static_cast<size_t>(i)];
        const LocalNode& b = theirs[static_cast<size_t>(j)];
        if (!BoxesOverlap(a, b, rel))
            continue;
        if (a.IsLeaf() && b.IsLeaf())
            pairs.emplace_back(i, j);
        else if (!a.IsLeaf() && (b.IsLeaf() || a.radius >= b.radius))
        {
            stack.emplace_back(a.right, j);
            stack.emplace_back(i + 1, j);
        }
        else
        {
            stack.emplace_back(i, b.right);
            stack.emplace_back(i, j + 1);
        }
    }
    // Leaves in pre-order run from left to right.
    std::sort(pairs.begin(), pairs.end());
}

void mVOBBTree::FacetTriangle(int32_t facet, mVPoint out[3]) const
{
    const std::array<int32_t, 3>& t = m_own->triangles[static_cast<size_t>(facet)];
    for (int k = 0; k < 3; ++k)
        out[k] = m_own->place.Apply(m_points[static_cast<size_t>(t[static_cast<size_t>(k)])]);
}

void mVOBBTree::Intersect(const mVOBBTree* other, std::vector<FaceFaceIntersection_s>& out) const
{
    if (!m_own || !other || !other->m_own)
        return;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    PreIntersect(other, pairs);
    std::vector<std::array<mVPoint, 3>> ta, tb;
    int32_t placedLeaf = -1;
    for (const auto& [i, j] : pairs)
    {
        const LocalNode& mine = m_own->nodes[static_cast<size_t>(i)];
        const LocalNode& theirs = other->m_own->nodes[static_cast<size_t>(j)];
        if (i != placedLeaf)
        {
            ta.resize(static_cast<size_t>(mine.endFacet - mine.firstFacet));
            for (size_t k = 0; k < ta.size(); ++k)
                FacetTriangle(m_own->leafFacets[static_cast<size_t>(mine.firstFacet) + k],
                              ta[k].data());
            placedLeaf = i;
        }
        tb.resize(static_cast<size_t>(theirs.endFacet - theirs.firstFacet));
        for (size_t k = 0; k < tb.size(); ++k)
            other->FacetTriangle(other->m_own->leafFacets[static_cast<size_t>(theirs.firstFacet) + k],
                                 tb[k].data());
        for (size_t x = 0; x < ta.size(); ++x)
        {
            NewFacet* a = m_facetPtrs[static_cast<size_t>(
                m_own->leafFacets[static_cast<size_t>(mine.firstFacet) + x])];
            for (size_t y = 0; y < tb.size(); ++y)
                Intersect2Triangles(a, ta[x].data(),
                                    other->m_facetPtrs[static_cast<size_t>(
                                        other->m_own->leafFacets[static_cast<size_t>(
                                            theirs.firstFacet) + y])],
                                    tb[y].data(), out);
        }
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

bool mVOBBTree::GetNearestVertices(const mVOBBTree* other, mVPoint& mine, mVPoint& theirs) const
{
    if (!m_own || !other || !other->m_own)
        return false;
    // Search in this tree's frame, keeping every pair that may turn out nearest once
    // measured in the common frame.
    const Affine rel = m_own->unplace.After(other->m_own->place);
    const std::vector<mVPoint>& theirPoints = other->m_points;
    struct Pair
    {
        int32_t a, b;
        double distance;
    };
    std::vector<Pair> near;
    double best = std::numeric_limits<double>::infinity();
    auto slack = [&best] { return kDistanceSlack * (1.0 + best); };
    auto consider = [&](int32_t a, int32_t b, const mVPoint& placedB)
    {
        const double d = std::sqrt(m_points[static_cast<size_t>(a)].SquareDistanceToPoint(placedB));
        if (d > best + slack())
            return;
        near.push_back({a, b, d});
        best = std::min(best, d);
    };
    auto moved = [&](int32_t b) { return rel.Apply(theirPoints[static_cast<size_t>(b)]); };

    // Vertices no face uses lie in no leaf: against every vertex of the other mesh.
    for (int32_t a : m_own->looseVertices)
        for (size_t b = 0; b < theirPoints.size(); ++b)
            consider(a, static_cast<int32_t>(b), moved(static_cast<int32_t>(b)));
    for (int32_t b : other->m_own->looseVertices)
    {
        const mVPoint pb = moved(b);
        for (size_t a = 0; a < m_points.size(); ++a)
            consider(static_cast<int32_t>(a), b, pb);
    }

    // Branch and bound over pairs of subtrees, nearer pairs first.
    const std::vector<LocalNode>& nodesA = m_own->nodes;
    const std::vector<LocalNode>& nodesB = other->m_own->nodes;
    struct Task
    {
        int32_t a, b;
        double gap;
    };
    std::vector<Task> stack = {{0, 0, BoxGap(nodesA.front(), nodesB.front(), rel)}};
    std::vector<mVPoint> leafB;
    while (!stack.empty())
    {
        const Task task = stack.back();
        stack.pop_back();
        if (task.gap > best + slack())
            continue;
        const LocalNode& na = nodesA[static_cast<size_t>(task.a)];
        const LocalNode& nb = nodesB[static_cast<size_t>(task.b)];
        if (na.IsLeaf() && nb.IsLeaf())
        {
            leafB.clear();
            for (int32_t k = nb.firstVertex; k < nb.endVertex; ++k)
                leafB.push_back(moved(other->m_own->leafVertices[static_cast<size_t>(k)]));
            for (int32_t i = na.firstVertex; i < na.endVertex; ++i)
                for (int32_t k = nb.firstVertex; k < nb.endVertex; ++k)
                    consider(m_own->leafVertices[static_cast<size_t>(i)],
                             other->m_own->leafVertices[static_cast<size_t>(k)],
                             leafB[static_cast<size_t>(k - nb.firstVertex)]);
            continue;
        }
        const bool splitA = !na.IsLeaf() && (nb.IsLeaf() || na.radius >= nb.radius);
        Task first{splitA ? task.a + 1 : task.a, splitA ? task.b : task.b + 1, 0.0};
        Task second{splitA ? na.right : task.a, splitA ? task.b : nb.right, 0.0};
        Task* children[2] = {&first, &second};
        for (Task* c : children)
        {
            const LocalNode& ca = nodesA[static_cast<size_t>(c->a)];
            const LocalNode& cb = nodesB[static_cast<size_t>(c->b)];
            // A subtree whose leaves were all met earlier adds no vertex.
            c->gap = ca.firstVertex == ca.endVertex || cb.firstVertex == cb.endVertex
                         ? std::numeric_limits<double>::infinity()
                         : BoxGap(ca, cb, rel);
        }
        if (first.gap < second.gap)
            std::swap(first, second);
        // The nearer pair goes on top.
        for (const Task& c : {first, second})
            if (c.gap <= best + slack())
                stack.push_back(c);
    }

    // Measured in the common frame as the points are placed: each vertex of other takes its
    // nearest vertex of this mesh; the nearest of those wins, the first in order on a tie.
    std::sort(near.begin(), near.end(),
              [](const Pair& x, const Pair& y) { return x.b != y.b ? x.b < y.b : x.a < y.a; });
    const double limit = best + slack();
    double winner = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < near.size();)
    {
        const int32_t b = near[i].b;
        const mVPoint pb = other->m_own->place.Apply(theirPoints[static_cast<size_t>(b)]);
        double bestSquare = std::numeric_limits<double>::infinity();
        mVPoint pa;
        for (; i < near.size() && near[i].b == b; ++i)
        {
            if (near[i].distance > limit)
                continue;
            const mVPoint p = m_own->place.Apply(m_points[static_cast<size_t>(near[i].a)]);
            const double square = (pb - p).Length2();
            if (square < bestSquare)
            {
                bestSquare = square;
                pa = p;
            }
        }
        const double d = std::sqrt(bestSquare);
        if (d < winner)
        {
            winner = d;
            mine = pa;
            theirs = pb;
        }
    }
    return true;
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
    if (!m_own)
        return;
    double p[3] = {line.Point()[0], line.Point()[1], line.Point()[2]};
    double d[3] = {line.Direction()[0], line.Direction()[1], line.Direction()[2]};
    double lp[3], ld[3];
    m_own->unplace.Apply(p, lp);
    m_own->unplace.Rotate(d, ld);
    std::vector<int32_t> leaves;
    IntersectWithOBB(mVLine(mVPoint(lp[0], lp[1], lp[2]), mVVector(ld[0], ld[1], ld[2])), leaves);
    mVPoint t[3];
    for (int32_t leaf : leaves)
    {
        const LocalNode& n = m_own->nodes[static_cast<size_t>(leaf)];
        for (int32_t k = n.firstFacet; k < n.endFacet; ++k)
        {
            const int32_t facet = m_own->leafFacets[static_cast<size_t>(k)];
            FacetTriangle(facet, t);
            IntersectLineAndTriangle(line, m_facetPtrs[static_cast<size_t>(facet)], t, out);
        }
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
