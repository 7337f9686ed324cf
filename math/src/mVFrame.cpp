/*
 * Builds coordinate frames from axes, matrices and point sets, and converts points between a frame
 * and the world. Most of the point constructions end in SetFrame, which normalizes x and y and
 * derives z from their cross product, while Set stores all three axes as given. The fits that need
 * a plane normal take it from the z axis of the principal-axis frame. Factories that return a
 * pointer give null when their input is too small or names no axes.
 */
#include "math/mVFrame.h"

#include "Jacobi.h"
#include "Perpendicular.h"
#include "PrincipalFrame.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
mVVector Normalized(mVVector v)
{
    v.Normalize();
    return v;
}

mVPoint Midpoint(const mVPoint& a, const mVPoint& b)
{
    mVPoint m = a;
    m += b;
    return m * 0.5;
}

mVMatrix AxesAsColumns(const mVFrame& f)
{
    mVMatrix m(3, 3);
    const mVVector* axes[3] = {&f.DirX(), &f.DirY(), &f.DirZ()};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[r][c] = (*axes[c])[r];
    return m;
}

mVMatrix Embed3x3(const mVMatrix& r3)
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r3[r][c];
    return m;
}
} // namespace

mVFrame::mVFrame(const mVPoint& origin, const mVVector& x, const mVVector& y) : m_origin(origin)
{
    SetFrame(x, y);
}

// Stores the axes untouched; callers pass unit, mutually perpendicular ones, since the conversions
// rely on that.
void mVFrame::Set(const mVPoint& origin, const mVVector& x, const mVVector& y, const mVVector& z)
{
    m_origin = origin;
    m_x = x;
    m_y = y;
    m_z = z;
}

void mVFrame::SetFrame(const mVVector& x, const mVVector& y)
{
    m_x = Normalized(x);
    m_y = Normalized(y);
    // y is not corrected to be perpendicular to x, so callers must supply a perpendicular pair; z
    // then completes a right-handed frame.
    m_z = Normalized(m_x * m_y);
}

mVFrame mVFrame::World()
{
    mVFrame f;
    f.Set(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0), mVVector(0, 0, 1));
    return f;
}

mVPoint mVFrame::GlobalToLocal(const mVPoint& p) const
{
    const mVVector d = p - m_origin;
    // Dot products undo LocalToGlobal only while the axes are orthonormal, because they stand in
    // for the inverse of the axis matrix.
    return {d.Dot(m_x), d.Dot(m_y), d.Dot(m_z)};
}

mVPoint mVFrame::LocalToGlobal(const mVPoint& p) const
{
    return m_origin + m_x * p[0] + m_y * p[1] + m_z * p[2];
}

void mVFrame::Transform(const mVMatrix& m)
{
    m_origin = m * m_origin;
    m_x = Normalized(m * m_x);
    m_y = Normalized(m * m_y);
    // z is transformed by itself rather than rebuilt from x and y, so a mirroring matrix yields a
    // left-handed frame. Normalizing removes the matrix's scale from the axes.
    m_z = Normalized(m * m_z);
}

std::unique_ptr<mVFrame> mVFrame::CreateByMat(const mVMatrix& m, const mVFrame& frame)
{
    auto f = std::make_unique<mVFrame>(frame);
    f->Transform(m);
    return f;
}

std::unique_ptr<mVFrame> mVFrame::CreateFromMatrix(const mVMatrix& m) const
{
    if (m.GetRow() < 3 || m.GetCol() < 3)
        return nullptr;
    // Axes are read from the rows here, and the origin from the fourth row if there is one;
    // CreateFromMatrixPC reads the transposed layout.
    auto row = [&m](int r) { return Normalized(mVVector(m[r][0], m[r][1], m[r][2])); };
    mVPoint origin;
    if (m.GetCol() > 3 && m.GetRow() >= 4)
        origin.Set(m[3][0], m[3][1], m[3][2]);
    auto f = std::make_unique<mVFrame>();
    f->Set(origin, row(0), row(1), row(2));
    return f;
}

std::unique_ptr<mVFrame> mVFrame::CreateFromMatrixPC(const mVMatrix& m) const
{
    if (m.GetRow() < 3 || m.GetCol() < 3)
        return nullptr;
    auto col = [&m](int c) { return Normalized(mVVector(m[0][c], m[1][c], m[2][c])); };
    mVPoint origin;
    // The origin sits in the fourth column, so a 3x4 matrix is enough to supply it.
    if (m.GetCol() > 3)
        origin.Set(m[0][3], m[1][3], m[2][3]);
    auto f = std::make_unique<mVFrame>();
    f->Set(origin, col(0), col(1), col(2));
    return f;
}

bool mVDetail::PrincipalFrame(const std::vector<mVPoint>& points, mVFrame& out)
{
    const size_t n = points.size();
    if (n < 3)
        return false;
    mVPoint centroid(0.0, 0.0, 0.0);
    for (const mVPoint& p : points)
        centroid += p;
    centroid /= static_cast<double>(n);

    double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    for (const mVPoint& p : points)
    {
        const mVVector d = p - centroid;
        xx += d[0] * d[0];
        xy += d[0] * d[1];
        xz += d[0] * d[2];
        yy += d[1] * d[1];
        yz += d[1] * d[2];
        zz += d[2] * d[2];
    }
    // Dividing by the point count keeps the size of the entries, which the solver compares with a
    // fixed threshold, independent of how many points there are.
    const double inv = 1.0 / static_cast<double>(n);
    double cov[3][3] = {{xx * inv, xy * inv, xz * inv},
                        {xy * inv, yy * inv, yz * inv},
                        {xz * inv, yz * inv, zz * inv}};
    double v[3][3];
    double values[3];
    if (!JacobiEigen(
            3, [&cov](int i, int j) -> double& { return cov[i][j]; },
            [&v](int i, int j) -> double& { return v[i][j]; }, values))
        return false;

    mVVector vectors[3];
    for (int c = 0; c < 3; ++c)
        vectors[c].Set(v[0][c], v[1][c], v[2][c]);
    // Sorts by falling magnitude, moving each vector along with its value: 1, 4, 9 becomes 4, 1,
    // 9, then 9, 1, 4, then 9, 4, 1.
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k)
            if (std::fabs(values[k]) > std::fabs(values[i]))
            {
                std::swap(values[i], values[k]);
                std::swap(vectors[i], vectors[k]);
            }
    // The third eigenvector is dropped: the constructor takes z as x cross y, so the frame is
    // right-handed whatever signs the solver returned.
    out = mVFrame(centroid, vectors[0], vectors[1]);
    return true;
}

std::unique_ptr<mVFrame> mVFrame::CreateByPCA(const std::vector<mVPoint>& points)
{
    auto f = std::make_unique<mVFrame>();
    if (!mVDetail::PrincipalFrame(points, *f))
        return nullptr;
    return f;
}

std::unique_ptr<mVFrame> mVFrame::ThreePoint(const mVPoint& p1, const mVPoint& p2,
                                             const mVPoint& p3)
{
    const mVVector x0 = Normalized(p2 - p1);
    const mVPoint m = Midpoint(p2, p1);
    const mVVector v = p3 - m;
    if (v.IsZero())
        return nullptr;
    const mVVector z0 = x0 * v;
    if (z0.IsZero())
        return nullptr;
    // v cross (x0 cross v) leaves the part of x0 perpendicular to v, so y points exactly at p3 and
    // x gives way. For (0,0,0), (2,0,0), (2,1,0) the origin is (1,0,0), y runs along (1,1,0) and x
    // along (1,-1,0).
    const mVVector x = v * Normalized(z0);
    if (x.IsZero())
        return nullptr;
    return std::make_unique<mVFrame>(m, x, v);
}

std::unique_ptr<mVFrame> mVFrame::ThreePoint2(const mVPoint& p1, const mVPoint& p2,
                                              const mVPoint& p3) const
{
    return ThreePoint(p1, p2, p3);
}

std::unique_ptr<mVFrame> mVFrame::ThreePoint3(const std::vector<mVPoint>& points)
{
    const std::unique_ptr<mVFrame> pca = CreateByPCA(points);
    if (!pca)
        return nullptr;
    // Indexing points 0 and 1 needs no check of its own, since the principal-axis fit has already
    // refused fewer than three points.
    const mVVector d = points[1] - points[0];
    const mVVector& n = pca->DirZ();
    if (d.IsZero() || n.IsZero())
        return nullptr;
    const mVVector x0 = Normalized(d);
    // Crossing the normal with x0 makes y perpendicular to x even when the first two points do not
    // lie in the fitted plane; z then stays on the normal's side.
    const mVVector y = n * x0;
    if (y.IsZero())
        return nullptr;
    return std::make_unique<mVFrame>(Midpoint(points[1], points[0]), x0, y);
}

std::unique_ptr<mVFrame> mVFrame::CalReflectorFrame(const std::vector<mVPoint>& points,
                                                    const mVVector& ref)
{
    // The construction reads the projections of points 0 to 4.
    if (points.size() < 5)
        return nullptr;
    const std::unique_ptr<mVFrame> pca = CreateByPCA(points);
    if (!pca)
        return nullptr;
    mVVector z = Normalized(pca->DirZ());
    // Drops a point onto the plane through the centroid with normal z.
    auto project = [&](const mVPoint& p) { return p - z * (p - pca->GetOrigin()).Dot(z); };
    mVPoint q[5];
    for (int i = 0; i < 5; ++i)
        q[i] = project(points[static_cast<size_t>(i)]);

    // The difference equals (q4 - q3) + (q0 - q1), so x follows the sum of two edges, which evens
    // out their deviations.
    const mVVector x = Normalized((q[4] - q[1]) - (q[3] - q[0]));
    // The eigenvector's sign is arbitrary, so a nonzero ref decides the side. The flip must
    // precede z * x below, or y would belong to the old z and the frame would turn left-handed.
    if (ref[0] != 0.0 || ref[1] != 0.0 || ref[2] != 0.0)
        if (z.Dot(Normalized(ref)) < 0.0)
            z.Flip();
    auto f = std::make_unique<mVFrame>();
    f->Set(q[2], x, z * x, z);
    return f;
}

mVXForm mVFrame::GetTransformToFrame(const mVFrame& target) const
{
    // Undoing this frame's axes and then applying the target's gives the rotation that carries
    // each axis onto its counterpart.
    mVMatrix a = AxesAsColumns(*this);
    a.Inverse();
    const mVMatrix r = AxesAsColumns(target) * a;
    mVXForm xf;
    xf.SetRotation(r);
    // Chosen so that this frame's origin lands on the target's: r * m_origin + translation =
    // target.m_origin.
    xf.SetTranslation(target.m_origin - r * m_origin);
    return xf;
}

mVMatrix mVFrame::AlignZAxis(const mVFrame& other) const
{
    const mVVector a = Normalized(m_z);
    const mVVector b = Normalized(other.m_z);
    const double d = a.Dot(b);
    // For nearly equal directions the cross product is too short to give a reliable axis, so no
    // turn is made.
    if (std::fabs(d - 1.0) < 1e-12)
    {
        mVMatrix identity(4, 4);
        identity.SetIdentity();
        return identity;
    }
    const mVVector cross = a * b;
    // Opposite directions name no axis: turn half way round one perpendicular to a.
    const mVVector axis =
        cross.IsZero() && d < 0.0 ? mVDetail::PerpendicularAxis(a) : Normalized(cross);
    // Rounding can push the dot product of unit vectors slightly past 1, where acos would return
    // NaN.
    const double angle = std::acos(std::clamp(d, -1.0, 1.0));
    return Embed3x3(mVMatrix::s_GetRotationMatrix(axis, angle));
}

bool mVFrame::Read(std::istream& in)
{
    // The order must match Write: origin, x, y, z.
    m_origin.Read(in);
    m_x.Read(in);
    m_y.Read(in);
    m_z.Read(in);
    return true;
}

void mVFrame::Write(std::ostream& out) const
{
    m_origin.Write(out);
    m_x.Write(out);
    m_y.Write(out);
    m_z.Write(out);
}
