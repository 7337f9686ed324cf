#pragma once
// Non-rational B-spline curves: arch, wire and axis curves, curves on meshes, sweep paths.
// Parameters are compared with the system tolerance 1e-7; the curves the system builds have
// clamped knot vectors on [0, 1].

#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <iosfwd>
#include <memory>
#include <vector>

class mVFrame;
class mVMatrix;

// Degree p, control points P0 .. Pn-1, knots U0 .. Un+p; plus the fit data of a fitted curve
// (fit points, their parameters, the closed flag), which the editing operations leave alone.
// Binary record: int32 degree, int32 n, n points (24 bytes each), int32 knot count, the knots.
// A curve without a valid span (too few knots or points for its degree) evaluates to the origin.
class MV_MATH_EXPORT mVSplineCurve
{
public:
    // Degree 3, no points or knots, open.
    mVSplineCurve() = default;
    mVSplineCurve(int degree, const std::vector<mVPoint>& points, const std::vector<double>& knots);
    mVSplineCurve(const mVSplineCurve&) = default;
    mVSplineCurve& operator=(const mVSplineCurve&) = default;
    virtual ~mVSplineCurve() = default;

    // Cubic from a to b whose end derivatives are the tangents (b - a where null).
    static std::unique_ptr<mVSplineCurve> CreateByEndPointAndTangent(const mVPoint& a,
                                                                     const mVPoint& b,
                                                                     const mVVector* ta,
                                                                     const mVVector* tb);

    // Replaces degree, control points and knots; the fit data stay.
    void Set(int degree, const std::vector<mVPoint>& points, const std::vector<double>& knots);
    void SetFitInfo(const std::vector<mVPoint>& points, const std::vector<double>& params,
                    bool closed);
    // n control points and n + p + 1 knots (new entries zero); the degree field stays.
    void AllocateMemory(int p, int n);

    int Degree() const { return m_degree; }
    int GetCtrlPointNum() const { return static_cast<int>(m_points.size()); }
    std::vector<mVPoint>& ControlPoint() { return m_points; }
    const std::vector<mVPoint>& ControlPoint() const { return m_points; }
    std::vector<double>& KnotVec() { return m_knots; }
    const std::vector<double>& KnotVec() const { return m_knots; }
    bool IsClosed() const { return m_closed; }
    // Fit parameter i; i is not checked.
    double GetPointParam(int i) const { return m_fitParams[static_cast<size_t>(i)]; }
    mVSplineCurve& get() { return *this; }

    mVPoint Evaluate(double u) const;
    // C(u), and C'(u) .. C^(d)(u) in ders[0] .. ders[d-1] (orders above the degree are zero).
    // Returns true.
    bool Evaluate(double u, int d, mVPoint& point, std::vector<mVVector>& ders) const;
    // The same; point may be null.
    bool Calc(double u, int d, mVPoint* point, std::vector<mVVector>& ders) const;
    // Arc length over the whole domain by Gauss-Legendre quadrature per span.
    double Length() const;
    // Appends count points at equal parameter steps over the domain (one point: the start).
    void Sample(int count, std::vector<mVPoint>& points) const;
    // The closest curve point to q by Newton iteration from start (or from the best samples of
    // the five nearest spans when start is null); false when nothing was found.
    bool FindNearestPoint(const mVPoint& q, double& u, mVPoint& foot,
                          const double* start = nullptr) const;
    // Origin C(u), X the unit binormal, Y the unit tangent, Z the principal normal. True.
    bool FrenetFrame(double u, mVFrame& frame) const;
    // The piece over [u0, u1] with knots on [0, 1], open, no fit data; null when the range is
    // empty (u1 - u0 within 1e-7) or the curve has no valid span. The caller owns it.
    std::unique_ptr<mVSplineCurve> ExtractSubCurve(double u0, double u1) const;
    // Inserts u once keeping the shape; nothing for u outside (0, 1) or a knot already p-fold.
    void InsertKnot(double u);
    // Maps the knots linearly onto [0, 1]; nothing when the first and last knots are equal.
    void NormalizeKnot();
    // Reverses the direction; assumes a clamped knot vector on [0, 1].
    void Reverse();
    // Applies m (as to points) to the control points and the fit points.
    void Transform(const mVMatrix& m);
    // Inserts into every curve each knot value of the others it lacks (within 1e-7); null
    // entries are skipped.
    static void UnifyKnotVec(const std::vector<mVSplineCurve*>& curves);

    // Reads the record. A negative or impossible count, a short stream, a knot count other
    // than n + degree + 1, decreasing knots or a degree outside 1 .. n - 1 leave the curve
    // unchanged and the stream failed (mVStreamIO::Refuse). Returns true.
    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

    // Cubic (lower for fewer than four points) through the points at chord-length parameters;
    // null for fewer than two points, coincident points or a singular system.
    static std::unique_ptr<mVSplineCurve> MakeInterpolateCurve(const std::vector<mVPoint>& points,
                                                               bool closed);
    // The same at the ascending parameters params (one more than the points when closed,
    // the last for the return to the first point); null when their count is wrong.
    static std::unique_ptr<mVSplineCurve> MakeInterpolateCurve(const std::vector<mVPoint>& points,
                                                               const std::vector<double>& params,
                                                               bool closed);
    // The smoothed least-squares cubic with the fewest control points (5 to 500) whose largest
    // deviation from the points is below maxDeviation (mm), passing exactly through the points
    // at the fixed indices; the smallest-deviation fit when none passes. Null for fewer than
    // five points, coincident points, fixed indices out of range or no solvable fit.
    static std::unique_ptr<mVSplineCurve> MakeApproximateCurve(const std::vector<mVPoint>& points,
                                                               const std::vector<int>& fixed,
                                                               bool closed, double maxDeviation);

private:
    bool HasValidSpan() const;
    // The start parameters of FindNearestPoint: the best sample of each of the five spans
    // nearest to q.
    void DetermineUInitial(const mVPoint& q, std::vector<double>& starts) const;
    bool LeastSquareFitOpen(int n, const std::vector<int>& fixed, double w);
    bool LeastSquareFitClosed(int n, const std::vector<int>& fixed, double w);
    bool LeastSquareFit(int n, const std::vector<int>& fixed, double w, bool closed);
    // B (fit points x n) of basis values at the fit parameters; first/last bound the rows in
    // which each column can be non-zero.
    void CalucalteErrorMatrix(std::vector<std::vector<double>>& B, std::vector<int>& first,
                              std::vector<int>& last, int n) const;
    // B^T B over the band, and its largest absolute entry.
    void GetNormalMatrix(const std::vector<std::vector<double>>& B, const std::vector<int>& first,
                         const std::vector<int>& last, std::vector<std::vector<double>>& N,
                         double& maxValue) const;
    // The integrals of products of the r-th basis derivatives, and the largest absolute entry.
    void CalculateEnergyMatrix(int r, std::vector<std::vector<double>>& E, double& maxValue) const;

    int m_degree = 3;
    std::vector<mVPoint> m_points;
    std::vector<double> m_knots;
    bool m_closed = false;
    std::vector<mVPoint> m_fitPoints;
    std::vector<double> m_fitParams;
};
