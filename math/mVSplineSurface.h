#pragma once
// Tensor-product B-spline surfaces: lofted side walls and flanks, Coons patches.

#include "math/mVMathExport.h"
#include "math/mVPoint.h"

#include <memory>
#include <vector>

class mVSplineCurve;

// Degrees pU and pV (3 by default), a net of nU rows (the U index) of nV points (along V) and
// the knot vectors of both directions (nU + pU + 1 and nV + pV + 1 knots). A surface without
// valid spans evaluates to the origin.
class MV_MATH_EXPORT mVSplineSurface
{
public:
    enum UorV : int
    {
        U = 0,
        V = 1
    };

    mVSplineSurface() = default;
    mVSplineSurface(const mVSplineSurface&) = default;
    mVSplineSurface& operator=(const mVSplineSurface&) = default;
    ~mVSplineSurface() = default;

    // The surface through the sections in order (v = 0 on the first), interpolated across them
    // with degree min(3, count - 1); the sections' knot vectors are unified in place and stay
    // the caller's. Null for fewer than two sections, a null or invalid section, sections that
    // still differ in degree, point count or knots after unification, or a failed
    // interpolation. The caller owns the result.
    static std::unique_ptr<mVSplineSurface>
    CreateLoftSurface(const std::vector<mVSplineCurve*>& sections);
    // The Coons surface of u curves (at v = 0 and v = 1, running along U) and v curves (at u = 0
    // and u = 1, running along V); the knot vectors of each pair are unified in place. Null for
    // a null or invalid curve or boundaries whose refined nets do not agree in size.
    static std::unique_ptr<mVSplineSurface> CreateBoundarySurface(mVSplineCurve* uCurves[2],
                                                                  mVSplineCurve* vCurves[2]);

    mVPoint Evaluate(double u, double v) const;
    // S(u, v), and the mixed partials of orders a = 1 .. du in u and b = 1 .. dv in v in
    // ders[(a - 1) dv + (b - 1)] (resized to du x dv; orders above a degree are zero).
    mVPoint Evaluate(double u, double v, int du, int dv, std::vector<mVVector>& ders) const;
    // The iso curve at v = t (direction U, running along U) or at u = t (direction V); null for
    // t outside [0, 1] or another direction value. The caller owns it.
    std::unique_ptr<mVSplineCurve> ExtractIsoCurve(UorV direction, double t) const;

    // Direction values other than U and V are misuse.
    int GetDegree(UorV direction) const;
    int GetCtrlPointNum(UorV direction) const;
    const std::vector<double>& KnotVec(UorV direction) const;
    void SetDegree(int pU, int pV);
    void SetKnotVec(const std::vector<double>& knotsU, const std::vector<double>& knotsV);
    std::vector<std::vector<mVPoint>>& ControlPoint() { return m_net; }
    const std::vector<std::vector<mVPoint>>& ControlPoint() const { return m_net; }

private:
    // nU rows of nV points at the origin, zero knots; the degrees stay.
    void AllocateMemory(int pU, int pV, int nU, int nV);
    bool HasValidSpans() const;

    int m_degreeU = 3;
    int m_degreeV = 3;
    std::vector<std::vector<mVPoint>> m_net;
    std::vector<double> m_knotsU;
    std::vector<double> m_knotsV;
};
