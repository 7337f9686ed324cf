/*
 * Represents a box of free orientation as a frame placed at its middle and three half sizes along
 * the frame axes. Create fits one to a point set by measuring the points along the axes of their
 * principal frame. The disjointness tests project centres and extents onto the box axes, so they
 * rely on these being perpendicular unit vectors.
 */
#include "PrincipalFrame.h"
#include "SlabTest.h"
#include "math/mVBox.h"
#include "math/mVLine.h"

#include <algorithm>
#include <cmath>

mVOrientBox::mVOrientBox(const mVFrame& frame, const double halfSizes[3]) : m_frame(frame)
{
    std::copy(halfSizes, halfSizes + 3, m_h);
}

// The matrix acts on the frame alone and the half sizes are copied as they are, so it suits
// motions that preserve lengths.
mVOrientBox::mVOrientBox(const mVOrientBox& other, const mVMatrix& m) : m_frame(other.m_frame)
{
    m_frame.Transform(m);
    std::copy(other.m_h, other.m_h + 3, m_h);
}

// Returns null when no principal frame can be found for the points.
std::unique_ptr<mVOrientBox> mVOrientBox::Create(const std::vector<mVPoint>& points)
{
    mVFrame frame;
    if (!mVDetail::PrincipalFrame(points, frame))
        return nullptr;
    const mVVector* axes[3] = {&frame.DirX(), &frame.DirY(), &frame.DirZ()};
    double lo[3] = {1e10, 1e10, 1e10};
    double hi[3] = {-1e10, -1e10, -1e10};
    for (const mVPoint& p : points)
    {
        const mVVector d = p - frame.GetOrigin();
        for (int k = 0; k < 3; ++k)
        {
            const double c = d.Dot(*axes[k]);
            lo[k] = std::min(lo[k], c);
            hi[k] = std::max(hi[k], c);
        }
    }
    mVPoint a = frame.GetOrigin();
    mVPoint b = frame.GetOrigin();
    double half[3];
    for (int k = 0; k < 3; ++k)
    {
        // a and b become opposite corners of the box, measured from the origin of the fitted
        // frame.
        a = a + *axes[k] * lo[k];
        b = b + *axes[k] * hi[k];
        half[k] = (hi[k] - lo[k]) * 0.5;
    }
    a += b;
    // That origin need not be the middle of the extents, so the frame is moved there. With lo = -1
    // and hi = 3 the half size is 2 and the centre shifts by 1 along that axis.
    frame.SetOrigin(a * 0.5);
    return std::make_unique<mVOrientBox>(frame, half);
}

void mVOrientBox::Get8Corners(mVPoint corners[8]) const
{
    // The first four corners run around the face at negative y, the next four around the opposite
    // face in the same order. Corners i and i + 4 therefore share an edge along y.
    static const int signs[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                                    {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
    const mVVector* axes[3] = {&m_frame.DirX(), &m_frame.DirY(), &m_frame.DirZ()};
    for (int i = 0; i < 8; ++i)
    {
        mVPoint c = Centre();
        for (int k = 0; k < 3; ++k)
            c = c + *axes[k] * (signs[i][k] * m_h[k]);
        corners[i] = c;
    }
}

// Ranks the axes by half size, with k = 1 for the longest. Half sizes 1, 5 and 3 give y, z and x
// in turn. A k outside 1 to 3 gives a default vector.
mVVector mVOrientBox::GetSplitDirection(int k) const
{
    if (k < 1 || k > 3)
        return {};
    const double hx = m_h[0], hy = m_h[1], hz = m_h[2];
    const mVVector& x = m_frame.DirX();
    const mVVector& y = m_frame.DirY();
    const mVVector& z = m_frame.DirZ();
    const mVVector* order[3];
    if (hx > hy && hx > hz)
        order[0] = &x, order[1] = hy > hz ? &y : &z, order[2] = hz > hy ? &y : &z;
    else if (hz >= hx && hx > hy)
        order[0] = &z, order[1] = &x, order[2] = &y;
    else if (hy >= hx && hx > hz)
        order[0] = &y, order[1] = &x, order[2] = &z;
    else
        order[0] = hy > hz ? &y : &z, order[1] = hz > hy ? &y : &z, order[2] = &x;
    return *order[k - 1];
}

// Separating axis test: two boxes are apart if, along some axis, their centres are farther apart
// than their projected radii together. The candidates are three axes of each box and nine cross
// products. Boxes that just touch are not disjoint, since the comparisons are strict.
bool mVOrientBox::IsDisjoint(const mVOrientBox& other) const
{
    const mVVector a[3] = {m_frame.DirX(), m_frame.DirY(), m_frame.DirZ()};
    const mVVector b[3] = {other.m_frame.DirX(), other.m_frame.DirY(), other.m_frame.DirZ()};
    const double* ha = m_h;
    const double* hb = other.m_h;
    double r[3][3];
    double ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            r[i][j] = a[i].Dot(b[j]);
            ar[i][j] = std::fabs(r[i][j]);
        }
    const mVVector d = other.Centre() - Centre();
    // The centre offset in the coordinates of this box; the later tests combine it with r and need
    // no further vectors.
    const double t[3] = {d.Dot(a[0]), d.Dot(a[1]), d.Dot(a[2])};

    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2])
            return true;
    for (int j = 0; j < 3; ++j)
    {
        // The same offset along axis j of the other box, obtained from the dot products in r.
        const double dist = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(dist) > ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j] + hb[j])
            return true;
    }
    // Ai x Bj: with (i1, i2) the other two axes of A and (j1, j2) those of B.
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The offset along Ai x Bj. The product is not normalized, but its length scales this
            // value and both radii alike, so the comparison still holds.
            const double dist = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            const double ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
            // Taking the smaller index first changes only the order in which the two terms are
            // added, not which terms they are.
            const double rb = hb[std::min(j1, j2)] * ar[i][std::max(j1, j2)] +
                              hb[std::max(j1, j2)] * ar[i][std::min(j1, j2)];
            if (std::fabs(dist) > ra + rb)
                return true;
        }
    }
    return false;
}

// Expresses the line in the coordinates of the box, where the box is aligned with the axes and
// spans -m_h to m_h, so the slab test applies.
bool mVOrientBox::IsDisjoint(const mVLine& line) const
{
    const mVVector axes[3] = {m_frame.DirX(), m_frame.DirY(), m_frame.DirZ()};
    const mVVector rel = line.Point() - Centre();
    mVPoint p;
    mVVector d;
    for (int k = 0; k < 3; ++k)
    {
        p[k] = rel.Dot(axes[k]);
        d[k] = line.Direction().Dot(axes[k]);
    }
    d.Normalize();
    return mVDetail::LineMissesBox(p, d, mVPoint(-m_h[0], -m_h[1], -m_h[2]),
                                   mVPoint(m_h[0], m_h[1], m_h[2]), 1e-8);
}
