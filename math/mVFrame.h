#pragma once
// Frames (local coordinate systems), rigid transforms and quaternions. Angles are radians.

#include "math/mVMathExport.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <iosfwd>
#include <memory>
#include <vector>

class mVXForm;

// An origin and three axes. Binary form: 96 bytes, origin, X, Y, Z.
// The default frame is all zero (not the world frame, see World).
class MV_MATH_EXPORT mVFrame
{
public:
    mVFrame() = default;
    // X = normalised x, Y = normalised y (not made perpendicular), Z = normalised X x Y.
    mVFrame(const mVPoint& origin, const mVVector& x, const mVVector& y);

    // Stores the four unchanged.
    void Set(const mVPoint& origin, const mVVector& x, const mVVector& y, const mVVector& z);
    // Axes as the two-direction constructor; the origin stays.
    void SetFrame(const mVVector& x, const mVVector& y);
    void SetOrigin(const mVPoint& origin) { m_origin = origin; }
    const mVPoint& GetOrigin() const { return m_origin; }
    const mVVector& DirX() const { return m_x; }
    const mVVector& DirY() const { return m_y; }
    const mVVector& DirZ() const { return m_z; }
    mVFrame& get() { return *this; }
    bool IsValid() const { return !m_z.IsZero(); }

    static mVFrame World();
    mVPoint GlobalToLocal(const mVPoint& p) const;
    mVPoint LocalToGlobal(const mVPoint& p) const;
    // Origin by the point rule, axes by the linear part of m, then normalised.
    void Transform(const mVMatrix& m);

    // Factories: the caller owns the result; null where stated.
    static std::unique_ptr<mVFrame> CreateByMat(const mVMatrix& m, const mVFrame& frame);
    // Axes from the rows of m, origin from row 3; null when m is smaller than 3x3.
    std::unique_ptr<mVFrame> CreateFromMatrix(const mVMatrix& m) const;
    // Axes from the columns of m, origin from column 3; null when m is smaller than 3x3.
    std::unique_ptr<mVFrame> CreateFromMatrixPC(const mVMatrix& m) const;
    // Principal-axis frame at the centroid; null for fewer than 3 points or no eigen solution.
    static std::unique_ptr<mVFrame> CreateByPCA(const std::vector<mVPoint>& points);
    // Origin at the midpoint of p1 and p2, Y towards p3; null when degenerate.
    static std::unique_ptr<mVFrame> ThreePoint(const mVPoint& p1, const mVPoint& p2,
                                               const mVPoint& p3);
    std::unique_ptr<mVFrame> ThreePoint2(const mVPoint& p1, const mVPoint& p2,
                                         const mVPoint& p3) const;
    // X along the first two points, Z the normal of the least-squares plane of all.
    static std::unique_ptr<mVFrame> ThreePoint3(const std::vector<mVPoint>& points);
    // Frame on the least-squares plane of at least five points, Z towards ref when it is not
    // zero; null for fewer than five points or when the plane fit fails.
    static std::unique_ptr<mVFrame> CalReflectorFrame(const std::vector<mVPoint>& points,
                                                      const mVVector& ref);

    // The transform carrying this frame onto target (origin onto origin, axes onto axes).
    mVXForm GetTransformToFrame(const mVFrame& target) const;
    // 4x4 rotation about the coordinate origin turning this Z onto other's Z.
    mVMatrix AlignZAxis(const mVFrame& other) const;

    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

private:
    mVPoint m_origin;
    mVVector m_x;
    mVVector m_y;
    mVVector m_z;
};

// A rotation (3x3), a translation and a stored, never applied, uniform scale.
class MV_MATH_EXPORT mVXForm
{
public:
    mVXForm();

    const mVMatrix& GetRotation() const { return m_rotation; }
    void SetRotation(const mVMatrix& rotation) { m_rotation = rotation; }
    const mVVector& GetTranslation() const { return m_translation; }
    void SetTranslation(const mVVector& translation) { m_translation = translation; }
    double GetScale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }
    // The rotation alone as a 4x4 column-major array.
    void GetRotation(double out[16]) const;
    // 4x4 with rotation and translation; the scale is left out.
    mVMatrix ToMatrix() const;

private:
    mVMatrix m_rotation;
    mVVector m_translation;
    double m_scale = 1.0;
};

// w + (x, y, z). The default is all zeros; unit length is neither tested nor enforced.
class MV_MATH_EXPORT mVQuaternion
{
public:
    mVQuaternion() = default;
    mVQuaternion(double w, const mVVector& v) : m_w(w), m_v(v) {}
    // From a 3x3 (or larger) rotation matrix.
    explicit mVQuaternion(const mVMatrix& r);
    // The rotation Rz(a) Ry(b) Rx(c).
    mVQuaternion(double a, double b, double c);

    double W() const { return m_w; }
    const mVVector& V() const { return m_v; }

    mVQuaternion operator*(double s) const { return {m_w * s, m_v * s}; }
    mVQuaternion operator/(double s) const { return *this * (1.0 / s); }
    mVQuaternion operator+(const mVQuaternion& q) const { return {m_w + q.m_w, m_v + q.m_v}; }
    // Four-dimensional dot product.
    double operator%(const mVQuaternion& q) const { return m_v.Dot(q.m_v) + m_w * q.m_w; }

    void Conjugate() { m_v.Flip(); }
    // Conjugate divided by the length: the inverse of a unit quaternion.
    void Inverse();
    double Length() const;
    // n quaternions between this and q, the ends excluded; spherical unless |dot| >= 0.99.
    std::vector<mVQuaternion> SlerpWith(const mVQuaternion& q, int n) const;
    // out = (a about z, b about y, c about x) of the Euler constructor.
    void ToEulerAngle(double out[3]) const;
    // The 4x4 rotation.
    mVMatrix ToMatrix() const;

private:
    double m_w = 0.0;
    mVVector m_v;
};
