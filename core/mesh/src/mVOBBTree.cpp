#include "core/mesh/mVOBBTree.h"

#include "core/mesh/mVMesh.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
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
    double radius; // of the sphere around the box
    int32_t right; // index of the right child (the left one follows the node); -1 in a leaf
    int32_t firstFacet, endFacet;   // a leaf's faces in the leaf-facet list
    int32_t firstVertex, endVertex; // the vertices met first in this subtree's leaves
    mVOBBNode* node;

    bool IsLeaf() const { return right < 0; }
    // Whether the line p + t d (in the mesh's own frame, d of unit length) misses the box
    // widened by slack: the sphere around the box first, then the three axes d x axis[k],
    // which separate a line from a box whenever anything does.
    bool LineMisses(const double p[3], const double d[3], double slack) const
    {
        const double rel[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const double cross[3] = {rel[1] * d[2] - rel[2] * d[1], rel[2] * d[0] - rel[0] * d[2],
                                 rel[0] * d[1] - rel[1] * d[0]};
        const double reach = radius + slack;
        if (cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2] > reach * reach)
            return true;
        // The offset w and the direction v in the box's axes; the axis d x axis[k] is
        // (v x e_k) there.
        double w[3], v[3];
        for (int k = 0; k < 3; ++k)
        {
            w[k] = rel[0] * axis[k][0] + rel[1] * axis[k][1] + rel[2] * axis[k][2];
            v[k] = d[0] * axis[k][0] + d[1] * axis[k][1] + d[2] * axis[k][2];
        }
        const double h[3] = {half[0] + slack, half[1] + slack, half[2] + slack};
        auto separates = [&](int i, int j) {
            return std::fabs(w[i] * v[j] - w[j] * v[i]) >
                   h[i] * std::fabs(v[j]) + h[j] * std::fabs(v[i]);
        };
        return separates(1, 2) || separates(2, 0) || separates(0, 1);
    }
    mVOrientBox Box() const
    {
        mVFrame f;
        f.Set(mVPoint(centre[0], centre[1], centre[2]),
              mVVector(axis[0][0], axis[0][1], axis[0][2]),
              mVVector(axis[1][0], axis[1][1], axis[1][2]),
              mVVector(axis[2][0], axis[2][1], axis[2][2]));
        return mVOrientBox(f, half);
    }
};

double Dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A box of the other tree moved into this tree's frame: its centre and its axes.
struct MovedBox
{
    double centre[3];
    double axis[3][3];

    MovedBox(const LocalNode& b, const Affine& rel)
    {
        rel.Apply(b.centre, centre);
        for (int j = 0; j < 3; ++j)
            rel.Rotate(b.axis[j], axis[j]);
    }
};

// Separating-axis test over the fifteen axes with the box slack, box b moved as mb; true
// when no axis separates the boxes.
bool BoxesOverlap(const LocalNode& a, const LocalNode& b, const MovedBox& mb)
{
    const double d[3] = {mb.centre[0] - a.centre[0], mb.centre[1] - a.centre[1],
                         mb.centre[2] - a.centre[2]};
    const double reach = a.radius + b.radius + kBoxSlack;
    if (Dot3(d, d) > reach * reach)
        return false;
    const double* ha = a.half;
    const double* hb = b.half;
    double r[3][3], ar[3][3], t[3];
    for (int i = 0; i < 3; ++i)
    {
        t[i] = Dot3(a.axis[i], d);
        for (int j = 0; j < 3; ++j)
        {
            r[i][j] = Dot3(a.axis[i], mb.axis[j]);
            ar[i][j] = std::fabs(r[i][j]);
        }
        if (std::fabs(t[i]) >
            ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2] + kBoxSlack)
            return false;
    }
    for (int j = 0; j < 3; ++j)
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >
            ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j] + hb[j] + kBoxSlack)
            return false;
    // Ai x Bj, with (i1, i2) the other two axes of A and (j1, j2) those of B; worth their
    // cost only between leaves, where no descent follows.
    if (!a.IsLeaf() || !b.IsLeaf())
        return true;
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

// A lower bound of the distance between box a and box b, moved as mb (0 when they may
// meet): the largest gap along the centre line (between the spheres around the boxes, then
// between the boxes) and along the six face normals. Stops once the gap exceeds limit.
double BoxGap(const LocalNode& a, const LocalNode& b, const MovedBox& mb, double limit)
{
    const double d[3] = {mb.centre[0] - a.centre[0], mb.centre[1] - a.centre[1],
                         mb.centre[2] - a.centre[2]};
    const double length = std::sqrt(Dot3(d, d));
    double gap = length - a.radius - b.radius;
    if (gap > limit)
        return gap;
    if (length > 0.0)
    {
        const double inverse = 1.0 / length;
        const double u[3] = {d[0] * inverse, d[1] * inverse, d[2] * inverse};
        double reach = 0.0;
        for (int k = 0; k < 3; ++k)
            reach += a.half[k] * std::fabs(Dot3(a.axis[k], u)) +
                     b.half[k] * std::fabs(Dot3(mb.axis[k], u));
        gap = std::max(gap, length - reach);
        if (gap > limit)
            return gap;
    }
    double r[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r[i][j] = std::fabs(Dot3(a.axis[i], mb.axis[j]));
        const double reach =
            a.half[i] + b.half[0] * r[i][0] + b.half[1] * r[i][1] + b.half[2] * r[i][2];
        gap = std::max(gap, std::fabs(Dot3(a.axis[i], d)) - reach);
    }
    for (int j = 0; j < 3; ++j)
    {
        const double reach =
            a.half[0] * r[0][j] + a.half[1] * r[1][j] + a.half[2] * r[2][j] + b.half[j];
        gap = std::max(gap, std::fabs(Dot3(mb.axis[j], d)) - reach);
    }
    return std::max(gap, 0.0);
}

// Whether p lies within reach (squared) of the box with that centre, unit axes and half
// sizes; stops at the first axis that puts it out of reach.
inline bool NearBox(const double p[3], const double centre[3], const double axis[3][3],
                    const double half[3], double reachSquare)
{
    const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    double square = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const double out = std::fabs(Dot3(d, axis[k])) - half[k];
        if (out > 0.0)
        {
            square += out * out;
            if (square > reachSquare)
                return false;
        }
    }
    return true;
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
    // Ascending by sign, equal signs kept in vertex order.
    std::array<int, 3> order = {0, 1, 2};
    for (int i = 1; i < 3; ++i)
        for (int j = i;
             j > 0 && s[order[static_cast<size_t>(j) - 1]] > s[order[static_cast<size_t>(j)]]; --j)
            std::swap(order[static_cast<size_t>(j) - 1], order[static_cast<size_t>(j)]);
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

// A face placed in the common frame with its plane, computed once for all the faces it is
// tested against (the arithmetic of mVPlane).
struct PlacedTriangle
{
    mVPoint v[3];
    double plane[4]; // unit normal (v1 - v0) x (v2 - v1), then -normal . v0
    bool flat;       // no area to speak of, so no plane

    void Set(const Affine& place, const std::vector<mVPoint>& points,
             const std::array<int32_t, 3>& ids)
    {
        for (size_t k = 0; k < 3; ++k)
            v[k] = place.Apply(points[static_cast<size_t>(ids[k])]);
        mVVector n = (v[1] - v[0]) * (v[2] - v[1]);
        flat = n.IsZero();
        if (flat)
            return;
        n.Normalize();
        for (int k = 0; k < 3; ++k)
            plane[k] = n[k];
        plane[3] = -(n[0] * v[0][0] + n[1] * v[0][1] + n[2] * v[0][2]);
    }
    double Signed(const mVPoint& p) const
    {
        return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
    }
};

// Plane-interval test of two placed faces with the face tolerance; appends their cut.
void Intersect2Triangles(NewFacet* a, const PlacedTriangle& ta, NewFacet* b,
                         const PlacedTriangle& tb, std::vector<FaceFaceIntersection_s>& out)
{
    if (ta.flat || tb.flat)
        return;
    double hb[3], ha[3];
    int sb[3], sa[3];
    for (int k = 0; k < 3; ++k)
    {
        hb[k] = ta.Signed(tb.v[k]);
        sb[k] = Classify(hb[k]);
    }
    if (std::abs(sb[0] + sb[1] + sb[2]) == 3)
        return;
    for (int k = 0; k < 3; ++k)
    {
        ha[k] = tb.Signed(ta.v[k]);
        sa[k] = Classify(ha[k]);
    }
    if (std::abs(sa[0] + sa[1] + sa[2]) == 3)
        return;
    mVPlane planeA, planeB;
    planeA.Set(ta.plane);
    planeB.Set(tb.plane);
    mVLine line;
    if (!planeA.Intersect(planeB, line))
        return;
    const mVPoint& o = line.Point();
    const mVVector& d = line.Direction();
    double bLo, bHi, aLo, aHi;
    Interval(tb.v, hb, sb, o, d, bLo, bHi);
    Interval(ta.v, ha, sa, o, d, aLo, aHi);
    if (bHi < aLo || aHi < bLo)
        return;
    const double s = std::max(aLo, bLo);
    const double e = std::min(aHi, bHi);
    if (s > e)
        return;
    out.push_back({a, b, o + d * s, o + d * e, false});
}
} // namespace

struct mVOBBTree::OwnFrame
{
    Affine place;                                  // the transform
    Affine unplace;                                // its inverse
    std::vector<LocalNode> nodes;                  // pre-order
    std::vector<std::array<int32_t, 3>> triangles; // vertex ids of each face, face order
    std::vector<int32_t> leafFacets;               // face positions, leaf after leaf
    std::vector<int32_t> leafVertices;   // vertex ids, each once, under the first leaf using it
    std::vector<int32_t> looseVertices;  // vertex ids no face uses
    std::vector<double> vertexPositions; // x, y, z of each leaf vertex, in that order

    // Appends node, whose subtree is yet to be recorded, and returns its index.
    int32_t Open(mVOBBNode* node)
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
        return index;
    }
    // Records the faces of the leaf at index and the vertices met there first.
    void AddLeafFacets(int32_t index, std::vector<char>& seen)
    {
        for (const NewFacet* f : nodes[static_cast<size_t>(index)].node->facets)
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
    // Once node index's subtree is recorded.
    void Close(int32_t index, int32_t right)
    {
        nodes[static_cast<size_t>(index)].right = right;
        nodes[static_cast<size_t>(index)].endVertex = static_cast<int32_t>(leafVertices.size());
    }
};

namespace
{
// Subtrees with at most this many vertices are compared vertex by vertex.
constexpr int32_t kNearBlock = 64;

const std::vector<int32_t>& AllVertices(const std::vector<mVPoint>& points,
                                        std::vector<int32_t>& ids)
{
    ids.resize(points.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<int32_t>(i);
    return ids;
}
} // namespace

// The vertex pairs of two meshes, measured in the first mesh's frame, that may be the
// nearest pair.
class mVOBBTree::NearSearch
{
public:
    struct Pair
    {
        int32_t a, b;
        double square;
    };

    // Pairs farther apart than this cannot be the nearest.
    double Limit() const { return m_best + kDistanceSlack * (1.0 + m_best); }

    // Every vertex of a's leaves against every vertex of b's leaves (b's box moved as mb),
    // leaving out the vertices too far from the other box.
    void Compare(const OwnFrame& a, const LocalNode& na, const OwnFrame& b, const LocalNode& nb,
                 const MovedBox& mb, const Affine& rel)
    {
        double limit = Limit();
        double limitSquare = limit * limit;
        m_near.clear();
        for (int32_t k = nb.firstVertex; k < nb.endVertex; ++k)
        {
            MovedVertex v;
            rel.Apply(&b.vertexPositions[3 * static_cast<size_t>(k)], v.p);
            if (!NearBox(v.p, na.centre, na.axis, na.half, limitSquare))
                continue;
            v.id = b.leafVertices[static_cast<size_t>(k)];
            m_near.push_back(v);
        }
        if (m_near.empty())
            return;
        for (int32_t i = na.firstVertex; i < na.endVertex; ++i)
        {
            const double* p = &a.vertexPositions[3 * static_cast<size_t>(i)];
            if (!NearBox(p, mb.centre, mb.axis, nb.half, limitSquare))
                continue;
            for (const MovedVertex& v : m_near)
            {
                const double dx = v.p[0] - p[0], dy = v.p[1] - p[1], dz = v.p[2] - p[2];
                const double square = dx * dx + dy * dy + dz * dz;
                if (square > limitSquare)
                    continue;
                Keep(a.leafVertices[static_cast<size_t>(i)], v.id, square);
                limit = Limit();
                limitSquare = limit * limit;
            }
        }
    }
    // Every listed vertex of a against every listed vertex of b.
    void Compare(const std::vector<int32_t>& idsA, const std::vector<mVPoint>& pointsA,
                 const std::vector<int32_t>& idsB, const std::vector<mVPoint>& pointsB,
                 const Affine& rel)
    {
        for (int32_t b : idsB)
        {
            const mVPoint pb = rel.Apply(pointsB[static_cast<size_t>(b)]);
            for (int32_t a : idsA)
            {
                const double square = pb.SquareDistanceToPoint(pointsA[static_cast<size_t>(a)]);
                const double limit = Limit();
                if (square <= limit * limit)
                    Keep(a, b, square);
            }
        }
    }
    // The pairs kept that may still be the nearest.
    std::vector<Pair> Found() const
    {
        const double limit = Limit();
        std::vector<Pair> out;
        for (const Pair& p : m_pairs)
            if (p.square <= limit * limit)
                out.push_back(p);
        return out;
    }

private:
    void Keep(int32_t a, int32_t b, double square)
    {
        m_pairs.push_back({a, b, square});
        m_best = std::min(m_best, std::sqrt(square));
    }

    struct MovedVertex
    {
        double p[3];
        int32_t id;
    };

    double m_best = std::numeric_limits<double>::infinity();
    std::vector<Pair> m_pairs;
    std::vector<MovedVertex> m_near; // scratch of Compare
};

struct mVOBBTree::Builder
{
    OwnFrame& own; // recorded in pre-order as the nodes are made
    const std::vector<std::array<int32_t, 3>>& triangles; // vertex ids of each face
    std::vector<int32_t> stamp;                           // per vertex: the last child that met it
    std::vector<char> below;                              // per vertex: below the plane being tried
    std::vector<char> seen;      // per vertex: met in a leaf recorded already
    std::vector<char> side;      // per facet of the node being split: goes first
    std::vector<mVPoint> points; // scratch of the box fits
    // The vertices of the two children of a node at each depth, kept while the left
    // subtree is built; growing a deque at its end leaves the shallower levels in place.
    std::deque<std::array<std::vector<int32_t>, 2>> levels;
    int32_t child = 0;

    std::array<std::vector<int32_t>, 2>& Level(size_t depth)
    {
        if (levels.size() <= depth)
            levels.resize(depth + 1);
        return levels[depth];
    }

    const std::array<int32_t, 3>& Triangle(const NewFacet* f) const
    {
        return triangles[static_cast<size_t>(f->index)];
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
    // Built under the identity: the boxes are in the mesh's own frame.
    m_own = std::make_unique<OwnFrame>();
    m_own->place = m_own->unplace = Affine::From(m_transform);
    m_own->triangles.resize(m_facets.size());
    for (size_t i = 0; i < m_facets.size(); ++i)
        for (int k = 0; k < 3; ++k)
            m_own->triangles[i][static_cast<size_t>(k)] = m_facets[i].face->VtxId(k);

    m_root = std::make_unique<mVOBBNode>();
    m_root->box = std::move(box);
    m_root->facets = m_facetPtrs;
    Builder builder{*m_own,
                    m_own->triangles,
                    std::vector<int32_t>(m_points.size(), 0),
                    std::vector<char>(m_points.size(), 0),
                    std::vector<char>(m_points.size(), 0),
                    {},
                    {},
                    {},
                    0};
    // The vertices the faces use, ascending.
    const int32_t used = ++builder.child;
    for (const std::array<int32_t, 3>& t : m_own->triangles)
        for (int32_t v : t)
            builder.stamp[static_cast<size_t>(v)] = used;
    std::vector<int32_t> vertices;
    for (size_t v = 0; v < m_points.size(); ++v)
        if (builder.stamp[v] == used)
            vertices.push_back(static_cast<int32_t>(v));
    m_own->leafVertices.reserve(m_points.size());
    m_own->leafFacets.reserve(m_facets.size());
    CreateTree(m_root.get(), vertices, builder, 0);

    for (size_t v = 0; v < builder.seen.size(); ++v)
        if (!builder.seen[v])
            m_own->looseVertices.push_back(static_cast<int32_t>(v));
    m_own->vertexPositions.reserve(3 * m_own->leafVertices.size());
    for (int32_t v : m_own->leafVertices)
        for (int k = 0; k < 3; ++k)
            m_own->vertexPositions.push_back(m_points[static_cast<size_t>(v)][k]);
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

int32_t mVOBBTree::CreateTree(mVOBBNode* node, const std::vector<int32_t>& vertices,
                              Builder& builder, size_t depth)
{
    const int32_t index = builder.own.Open(node);
    std::vector<NewFacet*> first, second;
    std::vector<int32_t>& leftVertices = builder.Level(depth)[0];
    std::vector<int32_t>& rightVertices = builder.Level(depth)[1];
    std::unique_ptr<mVOBBNode> left, right;
    if (static_cast<int32_t>(node->facets.size()) > m_leafSize &&
        SplitNode(node, vertices, builder, first, second))
    {
        left = MakeChild(std::move(first), vertices, builder, leftVertices);
        right = MakeChild(std::move(second), vertices, builder, rightVertices);
    }
    // A child without a principal-axis box (degenerate faces) leaves the node a leaf.
    if (!left || !right)
    {
        builder.own.AddLeafFacets(index, builder.seen);
        builder.own.Close(index, -1);
        return index;
    }
    node->left = std::move(left);
    node->right = std::move(right);
    CreateTree(node->left.get(), leftVertices, builder, depth + 1);
    builder.own.Close(index, CreateTree(node->right.get(), rightVertices, builder, depth + 1));
    return index;
}

std::unique_ptr<mVOBBNode> mVOBBTree::MakeChild(std::vector<NewFacet*> facets,
                                                const std::vector<int32_t>& parentVertices,
                                                Builder& builder,
                                                std::vector<int32_t>& vertices) const
{
    // The child's vertices are among the parent's: picking the marked ones keeps them
    // ascending without sorting.
    const int32_t stamp = ++builder.child;
    for (const NewFacet* f : facets)
        for (int32_t v : builder.Triangle(f))
            builder.stamp[static_cast<size_t>(v)] = stamp;
    vertices.clear();
    builder.points.clear();
    for (int32_t v : parentVertices)
        if (builder.stamp[static_cast<size_t>(v)] == stamp)
        {
            vertices.push_back(v);
            builder.points.push_back(m_points[static_cast<size_t>(v)]);
        }
    std::unique_ptr<mVOrientBox> box = mVOrientBox::Create(builder.points);
    if (!box)
        return nullptr;
    auto node = std::make_unique<mVOBBNode>();
    node->box = std::move(box);
    node->facets = std::move(facets);
    return node;
}

bool mVOBBTree::SplitNode(mVOBBNode* node, const std::vector<int32_t>& vertices, Builder& builder,
                          std::vector<NewFacet*>& first, std::vector<NewFacet*>& second) const
{
    // Trees are split while built, under the identity transform.
    const mVOrientBox& box = *node->box;
    for (int k = 1; k <= 3; ++k)
    {
        const mVPlane plane(box.Centre(), box.GetSplitDirection(k));
        // Each vertex is measured once, however many facets share it.
        for (int32_t v : vertices)
            builder.below[static_cast<size_t>(v)] =
                plane.DistanceToPoint(m_points[static_cast<size_t>(v)], true) < 0.0;
        const std::vector<NewFacet*>& facets = node->facets;
        builder.side.resize(facets.size());
        size_t firstCount = 0;
        for (size_t i = 0; i < facets.size(); ++i)
        {
            const std::array<int32_t, 3>& t = builder.Triangle(facets[i]);
            builder.side[i] = builder.below[static_cast<size_t>(t[0])] ||
                              builder.below[static_cast<size_t>(t[1])] ||
                              builder.below[static_cast<size_t>(t[2])];
            firstCount += builder.side[i] ? 1 : 0;
        }
        if (firstCount == 0 || firstCount == facets.size())
            continue;
        first.reserve(firstCount);
        second.reserve(facets.size() - firstCount);
        for (size_t i = 0; i < facets.size(); ++i)
            (builder.side[i] ? first : second).push_back(facets[i]);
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
    *m_root->box = m_own->nodes.front().Box();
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
        *local.node->box = local.Box();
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
    const double p[3] = {line.Point()[0], line.Point()[1], line.Point()[2]};
    const double d[3] = {line.Direction()[0], line.Direction()[1], line.Direction()[2]};
    const std::vector<LocalNode>& nodes = m_own->nodes;
    std::vector<int32_t> stack = {0};
    while (!stack.empty())
    {
        const int32_t i = stack.back();
        stack.pop_back();
        const LocalNode& n = nodes[static_cast<size_t>(i)];
        if (n.LineMisses(p, d, kBoxSlack))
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
    // Each box of other is moved once, when the descent first reaches it.
    std::vector<MovedBox> moved = {MovedBox(theirs.front(), rel)};
    struct Task
    {
        int32_t a, b, moved;
    };
    std::vector<Task> stack = {{0, 0, 0}};
    while (!stack.empty())
    {
        const Task task = stack.back();
        stack.pop_back();
        const LocalNode& a = mine[static_cast<size_t>(task.a)];
        const LocalNode& b = theirs[static_cast<size_t>(task.b)];
        if (!BoxesOverlap(a, b, moved[static_cast<size_t>(task.moved)]))
            continue;
        if (a.IsLeaf() && b.IsLeaf())
            pairs.emplace_back(task.a, task.b);
        else if (!a.IsLeaf() && (b.IsLeaf() || a.radius >= b.radius))
        {
            stack.push_back({a.right, task.b, task.moved});
            stack.push_back({task.a + 1, task.b, task.moved});
        }
        else
        {
            const int32_t first = static_cast<int32_t>(moved.size());
            moved.emplace_back(theirs[static_cast<size_t>(task.b) + 1], rel);
            moved.emplace_back(theirs[static_cast<size_t>(b.right)], rel);
            stack.push_back({task.a, b.right, first + 1});
            stack.push_back({task.a, task.b + 1, first});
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
    if (pairs.empty())
        return;
    // Each face is placed once: this tree's leaf by leaf as the pairs come, other's leaves
    // kept as they are first met.
    std::vector<PlacedTriangle> mine;
    std::vector<PlacedTriangle> theirs;
    std::vector<int32_t> theirsAt(other->m_own->nodes.size(), -1);
    int32_t placedLeaf = -1;
    for (const auto& [i, j] : pairs)
    {
        const LocalNode& leafA = m_own->nodes[static_cast<size_t>(i)];
        const LocalNode& leafB = other->m_own->nodes[static_cast<size_t>(j)];
        if (i != placedLeaf)
        {
            mine.resize(static_cast<size_t>(leafA.endFacet - leafA.firstFacet));
            for (size_t k = 0; k < mine.size(); ++k)
                mine[k].Set(m_own->place, m_points,
                            m_own->triangles[static_cast<size_t>(
                                m_own->leafFacets[static_cast<size_t>(leafA.firstFacet) + k])]);
            placedLeaf = i;
        }
        int32_t& at = theirsAt[static_cast<size_t>(j)];
        if (at < 0)
        {
            at = static_cast<int32_t>(theirs.size());
            for (int32_t k = leafB.firstFacet; k < leafB.endFacet; ++k)
            {
                theirs.emplace_back();
                theirs.back().Set(other->m_own->place, other->m_points,
                                  other->m_own->triangles[static_cast<size_t>(
                                      other->m_own->leafFacets[static_cast<size_t>(k)])]);
            }
        }
        for (size_t x = 0; x < mine.size(); ++x)
        {
            NewFacet* a = m_facetPtrs[static_cast<size_t>(
                m_own->leafFacets[static_cast<size_t>(leafA.firstFacet) + x])];
            for (int32_t y = 0; y < leafB.endFacet - leafB.firstFacet; ++y)
                Intersect2Triangles(
                    a, mine[x],
                    other->m_facetPtrs[static_cast<size_t>(
                        other->m_own->leafFacets[static_cast<size_t>(leafB.firstFacet + y)])],
                    theirs[static_cast<size_t>(at + y)], out);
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
    NearSearch search;
    // Vertices no face uses lie in no leaf: against every vertex of the other mesh.
    std::vector<int32_t> all;
    if (!m_own->looseVertices.empty() || !other->m_own->looseVertices.empty())
    {
        search.Compare(m_own->looseVertices, m_points, AllVertices(other->m_points, all),
                       other->m_points, rel);
        search.Compare(AllVertices(m_points, all), m_points, other->m_own->looseVertices,
                       other->m_points, rel);
    }

    // Branch and bound over pairs of subtrees, nearer pairs first; small subtrees are
    // compared vertex by vertex.
    const std::vector<LocalNode>& nodesA = m_own->nodes;
    const std::vector<LocalNode>& nodesB = other->m_own->nodes;
    struct Task
    {
        int32_t a, b, moved;
        double gap;
    };
    std::vector<MovedBox> moved = {MovedBox(nodesB.front(), rel)};
    std::vector<Task> stack = {{0, 0, 0, 0.0}};
    while (!stack.empty())
    {
        const Task task = stack.back();
        stack.pop_back();
        if (task.gap > search.Limit())
            continue;
        const LocalNode& na = nodesA[static_cast<size_t>(task.a)];
        const LocalNode& nb = nodesB[static_cast<size_t>(task.b)];
        const bool smallA = na.IsLeaf() || na.endVertex - na.firstVertex <= kNearBlock;
        const bool smallB = nb.IsLeaf() || nb.endVertex - nb.firstVertex <= kNearBlock;
        if (smallA && smallB)
        {
            search.Compare(*m_own, na, *other->m_own, nb, moved[static_cast<size_t>(task.moved)],
                           rel);
            continue;
        }
        Task first{}, second{};
        if (!smallA && (smallB || na.radius >= nb.radius))
        {
            first = {task.a + 1, task.b, task.moved, 0.0};
            second = {na.right, task.b, task.moved, 0.0};
        }
        else
        {
            const int32_t at = static_cast<int32_t>(moved.size());
            moved.emplace_back(nodesB[static_cast<size_t>(task.b) + 1], rel);
            moved.emplace_back(nodesB[static_cast<size_t>(nb.right)], rel);
            first = {task.a, task.b + 1, at, 0.0};
            second = {task.a, nb.right, at + 1, 0.0};
        }
        for (Task* c : {&first, &second})
        {
            const LocalNode& ca = nodesA[static_cast<size_t>(c->a)];
            const LocalNode& cb = nodesB[static_cast<size_t>(c->b)];
            // A subtree whose leaves were all met earlier adds no vertex.
            c->gap = ca.firstVertex == ca.endVertex || cb.firstVertex == cb.endVertex
                         ? std::numeric_limits<double>::infinity()
                         : BoxGap(ca, cb, moved[static_cast<size_t>(c->moved)], search.Limit());
        }
        if (first.gap < second.gap)
            std::swap(first, second);
        // The nearer pair goes on top.
        for (const Task& c : {first, second})
            if (c.gap <= search.Limit())
                stack.push_back(c);
    }

    // Measured in the common frame as the points are placed: each vertex of other takes its
    // nearest vertex of this mesh; the nearest of those wins, the first in order on a tie.
    std::vector<NearSearch::Pair> near = search.Found();
    std::sort(near.begin(), near.end(),
              [](const NearSearch::Pair& x, const NearSearch::Pair& y)
              { return x.b != y.b ? x.b < y.b : x.a < y.a; });
    double winner = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < near.size();)
    {
        const int32_t b = near[i].b;
        const mVPoint pb = other->m_own->place.Apply(other->m_points[static_cast<size_t>(b)]);
        double bestSquare = std::numeric_limits<double>::infinity();
        mVPoint pa;
        for (; i < near.size() && near[i].b == b; ++i)
        {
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
