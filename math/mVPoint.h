#pragma once
// Points, vectors and the system-wide tolerance. Coordinates are millimetres, angles radians.

#include "math/mVMathExport.h"

#include <iosfwd>
#include <string>

// The system's pi and two pi, as every stored angle was computed with them.
inline constexpr double mVPi = 3.14159265359;
inline constexpr double mVTwoPi = 6.28318530718;

// The system-wide zero test: |x| < 1e-7.
class MV_MATH_EXPORT mVTolerance
{
public:
    static constexpr double Zero = 1e-7;
    static bool IsZero(double x) { return x < Zero && x > -Zero; }
    static bool IsZero(double x, double tol) { return x < tol && x > -tol; }
};

class mVVector;

// A position of three doubles, (0, 0, 0) by default. Binary form: 24 bytes, x y z.
class MV_MATH_EXPORT mVPoint
{
public:
    mVPoint() = default;
    mVPoint(double x, double y, double z) : m_d{x, y, z} {}

    void Set(double x, double y, double z)
    {
        m_d[0] = x;
        m_d[1] = y;
        m_d[2] = z;
    }
    // i is 0, 1 or 2; not checked.
    double& operator[](int i) { return m_d[i]; }
    double operator[](int i) const { return m_d[i]; }
    double Get(int i) const { return m_d[i]; }
    mVPoint& get() { return *this; }

    // Exact comparison, no tolerance.
    bool operator==(const mVPoint& p) const
    {
        return m_d[0] == p.m_d[0] && m_d[1] == p.m_d[1] && m_d[2] == p.m_d[2];
    }
    bool operator!=(const mVPoint& p) const { return !(*this == p); }

    mVVector operator-(const mVPoint& p) const;
    mVPoint operator+(const mVVector& v) const;
    mVPoint operator-(const mVVector& v) const;
    mVPoint operator*(double s) const { return {m_d[0] * s, m_d[1] * s, m_d[2] * s}; }
    mVPoint operator/(double s) const { return {m_d[0] / s, m_d[1] / s, m_d[2] / s}; }
    // Point plus point exists only in place: it accumulates centroids. Inline, since the
    // sums over whole meshes call them once a vertex.
    mVPoint& operator+=(const mVPoint& p)
    {
        for (int i = 0; i < 3; ++i)
            m_d[i] += p.m_d[i];
        return *this;
    }
    mVPoint& operator-=(const mVPoint& p)
    {
        for (int i = 0; i < 3; ++i)
            m_d[i] -= p.m_d[i];
        return *this;
    }
    mVPoint& operator*=(double s)
    {
        for (double& c : m_d)
            c *= s;
        return *this;
    }
    mVPoint& operator/=(double s)
    {
        for (double& c : m_d)
            c /= s;
        return *this;
    }

    double DistanceToPoint(const mVPoint& p) const;
    double SquareDistanceToPoint(const mVPoint& p) const;

    // "x,y,z\n" with six significant digits.
    std::string Print() const;
    // Reads the 24-byte form; returns true whatever the stream's state (the stream
    // carries a short read, coordinates not read keep their values).
    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

private:
    double m_d[3] = {0.0, 0.0, 0.0};
};

// A direction or displacement of three doubles, (0, 0, 0) by default. Binary form as mVPoint.
class MV_MATH_EXPORT mVVector
{
public:
    // Equality tolerance: the single-precision 1e-7 widened to double.
    static constexpr double EqualTolerance = static_cast<double>(1e-7f);

    mVVector() = default;
    mVVector(double x, double y, double z) : m_d{x, y, z} {}

    void Set(double x, double y, double z)
    {
        m_d[0] = x;
        m_d[1] = y;
        m_d[2] = z;
    }
    void SetZero() { Set(0.0, 0.0, 0.0); }
    double& operator[](int i) { return m_d[i]; }
    double operator[](int i) const { return m_d[i]; }
    double Get(int i) const { return m_d[i]; }

    // Equal when every component differs by strictly less than EqualTolerance.
    bool operator==(const mVVector& w) const;
    bool operator!=(const mVVector& w) const { return !(*this == w); }

    // Cross product.
    mVVector operator*(const mVVector& w) const
    {
        return {m_d[1] * w.m_d[2] - m_d[2] * w.m_d[1], m_d[2] * w.m_d[0] - m_d[0] * w.m_d[2],
                m_d[0] * w.m_d[1] - m_d[1] * w.m_d[0]};
    }
    // Dot product.
    double operator%(const mVVector& w) const { return Dot(w); }
    double Dot(const mVVector& w) const
    {
        return m_d[0] * w.m_d[0] + m_d[1] * w.m_d[1] + m_d[2] * w.m_d[2];
    }
    mVVector operator+(const mVVector& w) const
    {
        return {m_d[0] + w.m_d[0], m_d[1] + w.m_d[1], m_d[2] + w.m_d[2]};
    }
    mVVector operator-(const mVVector& w) const
    {
        return {m_d[0] - w.m_d[0], m_d[1] - w.m_d[1], m_d[2] - w.m_d[2]};
    }
    mVVector operator-() const { return {-m_d[0], -m_d[1], -m_d[2]}; }
    mVVector operator*(double s) const { return {m_d[0] * s, m_d[1] * s, m_d[2] * s}; }
    mVVector operator/(double s) const { return {m_d[0] / s, m_d[1] / s, m_d[2] / s}; }
    mVVector& operator+=(const mVVector& w);
    mVVector& operator-=(const mVVector& w);
    mVVector& operator*=(double s);
    // Multiplies by the reciprocal, so it may differ from operator/ in the last bit.
    mVVector& operator/=(double s);

    double Length2() const { return Dot(*this); }
    double Magnitude() const;
    // Unit length in place; a vector whose components are all below 1e-7 becomes (1, 0, 0).
    void Normalize();
    bool IsZero() const;
    // Parallel or antiparallel, after normalising copies of both.
    bool IsParallelTo(const mVVector& w) const;
    // Unsigned angle in radians, 0 to pi.
    double AngleWith(const mVVector& w) const;
    // Angle in radians, 0 to 2 pi; reflex when (this x w) . n < 0.
    double AngleWith(const mVVector& w, const mVVector& n) const;
    void Flip();

    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

private:
    double m_d[3] = {0.0, 0.0, 0.0};
};

inline mVVector mVPoint::operator-(const mVPoint& p) const
{
    return {m_d[0] - p.m_d[0], m_d[1] - p.m_d[1], m_d[2] - p.m_d[2]};
}
inline mVPoint mVPoint::operator+(const mVVector& v) const
{
    return {m_d[0] + v[0], m_d[1] + v[1], m_d[2] + v[2]};
}
inline mVPoint mVPoint::operator-(const mVVector& v) const
{
    return {m_d[0] - v[0], m_d[1] - v[1], m_d[2] - v[2]};
}

// Orders points so they can key ordered maps and sets: points whose coordinates each differ
// by at most the tolerance are equivalent.
class MV_MATH_EXPORT PointCompare
{
public:
    explicit PointCompare(double tol = mVTolerance::Zero) : m_tol(tol) {}
    bool operator()(const mVPoint& a, const mVPoint& b) const;

private:
    double m_tol;
};
