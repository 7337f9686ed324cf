/*
 * Builds and evaluates tensor-product B-spline surfaces on a control net whose first index runs
 * along u and second along v. Evaluation and iso curve extraction first check that degrees, net
 * and knots agree, then collapse the net one direction at a time. The two factories pass their
 * input curves through UnifyKnotVec before reading any counts, knots or control points, and return
 * null when the curves cannot form one rectangular net.
 */
#include "math/mVSplineSurface.h"

#include "BasisFunctions.h"
#include "math/mVNurbsHelper.h"
#include "math/mVSplineCurve.h"

#include <algorithm>
#include <cassert>

namespace
{
size_t Idx(int i)
{
    return static_cast<size_t>(i);
}

// A curve of degree p with n points needs n + p + 1 knots, so a cubic with 5 points needs 9. n > p
// leaves at least one span to evaluate.
bool IsValidCurve(const mVSplineCurve* c)
{
    if (!c)
        return false;
    const int p = c->Degree();
    const int n = c->GetCtrlPointNum();
    return p >= 0 && n > p && c->KnotVec().size() == Idx(n + p + 1);
}

bool SameKnots(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!mVTolerance::IsZero(a[i] - b[i]))
            return false;
    return true;
}

// The control points of the straight cubic from a to b refined by every knot of knots.
std::vector<mVPoint> RefinedSegment(const mVPoint& a, const mVPoint& b,
                                    const std::vector<double>& knots)
{
    auto segment = mVSplineCurve::CreateByEndPointAndTangent(a, b, nullptr, nullptr);
    // Knot insertion keeps the straight shape and only adds control points, so that nets of
    // different origin can be combined point by point.
    for (double k : knots)
        segment->InsertKnot(k);
    return segment->ControlPoint();
}
} // namespace

// Sizes the storage only: the degrees are not recorded here, so SetDegree has to be given the same
// pU and pV. The knots stay zero until they are filled in.
void mVSplineSurface::AllocateMemory(int pU, int pV, int nU, int nV)
{
    m_net.assign(Idx(nU), std::vector<mVPoint>(Idx(nV)));
    m_knotsU.assign(Idx(nU + pU + 1), 0.0);
    m_knotsV.assign(Idx(nV + pV + 1), 0.0);
}

bool mVSplineSurface::HasValidSpans() const
{
    const int nU = static_cast<int>(m_net.size());
    // nU > degree >= 0 also proves that the net is not empty, which the call to front() below
    // relies on.
    if (m_degreeU < 0 || m_degreeV < 0 || nU <= m_degreeU ||
        m_knotsU.size() != Idx(nU + m_degreeU + 1))
        return false;
    const size_t nV = m_net.front().size();
    if (nV <= Idx(m_degreeV) || m_knotsV.size() != nV + Idx(m_degreeV) + 1)
        return false;
    return std::all_of(m_net.begin(), m_net.end(),
                       [nV](const std::vector<mVPoint>& row) { return row.size() == nV; });
}

mVPoint mVSplineSurface::Evaluate(double u, double v) const
{
    std::vector<mVVector> none;
    return Evaluate(u, v, 0, 0, none);
}

// Entry (a - 1) * dv + (b - 1) of ders receives the derivative of order a in u and b in v, both
// counted from 1: with du = 2 and dv = 3, order (2, 1) is at index 3. ders is empty when either
// count is 0 or less.
mVPoint mVSplineSurface::Evaluate(double u, double v, int du, int dv,
                                  std::vector<mVVector>& ders) const
{
    du = std::max(du, 0);
    dv = std::max(dv, 0);
    ders.assign(Idx(du * dv), mVVector());
    if (!HasValidSpans())
        return mVPoint();
    const int pU = m_degreeU;
    const int pV = m_degreeV;
    // Derivatives of an order above the degree vanish, so they are not computed and their entries
    // keep the default vector.
    const int ddu = std::min(du, pU);
    const int ddv = std::min(dv, pV);
    const int su = mVNurbsHelper::FindSpan(pU, m_knotsU, u);
    const int sv = mVNurbsHelper::FindSpan(pV, m_knotsV, v);
    mVBasis::Scratch scratchU;
    mVBasis::Scratch scratchV;
    const double* Nu =
        mVBasis::Ders(pU, m_knotsU.data(), su, u, ddu, scratchU.Get(mVBasis::ScratchSize(pU, ddu)));
    const double* Nv =
        mVBasis::Ders(pV, m_knotsV.data(), sv, v, ddv, scratchV.Get(mVBasis::ScratchSize(pV, ddv)));
    // Row a of the u basis against row b of the v basis.
    const auto combine = [&](int a, int b)
    {
        double s[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k <= pU; ++k)
        {
            // Only the pU + 1 rows and pV + 1 columns ending at the span carry weight: for pU = 3
            // and su = 5, rows 2 to 5.
            const std::vector<mVPoint>& row = m_net[Idx(su - pU + k)];
            double t[3] = {0.0, 0.0, 0.0};
            for (int l = 0; l <= pV; ++l)
            {
                const mVPoint& P = row[Idx(sv - pV + l)];
                const double w = Nv[b * (pV + 1) + l];
                for (int c = 0; c < 3; ++c)
                    t[c] += w * P[c];
            }
            const double w = Nu[a * (pU + 1) + k];
            for (int c = 0; c < 3; ++c)
                s[c] += w * t[c];
        }
        return mVPoint(s[0], s[1], s[2]);
    };
    for (int a = 1; a <= ddu; ++a)
        for (int b = 1; b <= ddv; ++b)
            ders[Idx((a - 1) * dv + (b - 1))] = combine(a, b) - mVPoint();
    return combine(0, 0);
}

// A curve along U fixes v = t: each row, itself a curve in v, is evaluated at t, and the results
// become control points under the u degree and knots. Direction V does the same with columns.
std::unique_ptr<mVSplineCurve> mVSplineSurface::ExtractIsoCurve(UorV direction, double t) const
{
    // Negated so that a NaN t is refused too.
    if (!(t >= 0.0 && t <= 1.0) || (direction != U && direction != V) || !HasValidSpans())
        return nullptr;
    std::vector<mVPoint> points;
    if (direction == U)
    {
        for (const std::vector<mVPoint>& row : m_net)
            points.push_back(mVSplineCurve(m_degreeV, row, m_knotsV).Evaluate(t));
        return std::make_unique<mVSplineCurve>(m_degreeU, points, m_knotsU);
    }
    const size_t nV = m_net.front().size();
    std::vector<mVPoint> column(m_net.size());
    for (size_t j = 0; j < nV; ++j)
    {
        for (size_t i = 0; i < m_net.size(); ++i)
            column[i] = m_net[i][j];
        points.push_back(mVSplineCurve(m_degreeU, column, m_knotsU).Evaluate(t));
    }
    return std::make_unique<mVSplineCurve>(m_degreeV, points, m_knotsV);
}

int mVSplineSurface::GetDegree(UorV direction) const
{
    assert(direction == U || direction == V);
    return direction == U ? m_degreeU : m_degreeV;
}

int mVSplineSurface::GetCtrlPointNum(UorV direction) const
{
    assert(direction == U || direction == V);
    if (direction == U)
        return static_cast<int>(m_net.size());
    return m_net.empty() ? 0 : static_cast<int>(m_net.front().size());
}

const std::vector<double>& mVSplineSurface::KnotVec(UorV direction) const
{
    assert(direction == U || direction == V);
    return direction == U ? m_knotsU : m_knotsV;
}

void mVSplineSurface::SetDegree(int pU, int pV)
{
    m_degreeU = pU;
    m_degreeV = pV;
}

void mVSplineSurface::SetKnotVec(const std::vector<double>& knotsU,
                                 const std::vector<double>& knotsV)
{
    m_knotsU = knotsU;
    m_knotsV = knotsV;
}

// Lofts through the sections in order, with u along each section and v across them. Row i of the
// net first collects control point i of every section, then is replaced by the control points of a
// curve interpolating them.
std::unique_ptr<mVSplineSurface>
mVSplineSurface::CreateLoftSurface(const std::vector<mVSplineCurve*>& sections)
{
    const int S = static_cast<int>(sections.size());
    if (S < 2 || !std::all_of(sections.begin(), sections.end(), IsValidCurve))
        return nullptr;
    // Receives the caller's own curves, not copies.
    mVSplineCurve::UnifyKnotVec(sections);
    const mVSplineCurve& c0 = *sections.front();
    // Every section must be an iso curve of the same net.
    for (const mVSplineCurve* c : sections)
        if (c->Degree() != c0.Degree() || c->GetCtrlPointNum() != c0.GetCtrlPointNum() ||
            !SameKnots(c->KnotVec(), c0.KnotVec()))
            return nullptr;
    const int n = c0.GetCtrlPointNum();
    auto surface = std::make_unique<mVSplineSurface>();
    // Two sections give a linear, three a quadratic, and four or more a cubic direction across.
    const int pV = std::min(3, S - 1);
    surface->SetDegree(c0.Degree(), pV);
    surface->AllocateMemory(c0.Degree(), pV, n, S);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < S; ++k)
            surface->m_net[Idx(i)][Idx(k)] = sections[Idx(k)]->ControlPoint()[Idx(i)];

    // Parameters across the sections: the chord-length parameters averaged over the rows.
    std::vector<double> params(Idx(S), 0.0);
    std::vector<double> rowParams;
    for (const std::vector<mVPoint>& row : surface->m_net)
    {
        mVNurbsHelper::Parameterize(row, false, rowParams);
        for (int k = 0; k < S; ++k)
            params[Idx(k)] += rowParams[Idx(k)];
    }
    // If two rows give a section 0.4 and 0.6, it gets 0.5. The ends are skipped because they are
    // set exactly below, free of rounding.
    for (int k = 1; k < S - 1; ++k)
        params[Idx(k)] /= n;
    params.front() = 0.0;
    params.back() = 1.0;

    // All rows are interpolated at the same params, which is why the knot vector of row 0 can
    // serve the whole net. The degree of these curves has to agree with pV.
    for (int i = 0; i < n; ++i)
    {
        auto across = mVSplineCurve::MakeInterpolateCurve(surface->m_net[Idx(i)], params, false);
        if (!across)
            return nullptr;
        surface->m_net[Idx(i)] = across->ControlPoint();
        if (i == 0)
            surface->m_knotsV = across->KnotVec();
    }
    surface->m_knotsU = c0.KnotVec();
    return surface;
}

// Blends four boundary curves as a Coons patch: the net ruled between the v curves plus the one
// ruled between the u curves, less the bilinear net that both contain. uCurves lie at the two ends
// of v, vCurves at the two ends of u.
std::unique_ptr<mVSplineSurface> mVSplineSurface::CreateBoundarySurface(mVSplineCurve* uCurves[2],
                                                                        mVSplineCurve* vCurves[2])
{
    if (!uCurves || !vCurves)
        return nullptr;
    mVSplineCurve* A0 = uCurves[0];
    mVSplineCurve* A1 = uCurves[1];
    mVSplineCurve* B0 = vCurves[0];
    mVSplineCurve* B1 = vCurves[1];
    if (!IsValidCurve(A0) || !IsValidCurve(A1) || !IsValidCurve(B0) || !IsValidCurve(B1))
        return nullptr;
    mVSplineCurve::UnifyKnotVec({A0, A1});
    mVSplineCurve::UnifyKnotVec({B0, B1});
    const int nU = A0->GetCtrlPointNum();
    const int nV = B0->GetCtrlPointNum();
    if (A1->GetCtrlPointNum() != nU || B1->GetCtrlPointNum() != nV)
        return nullptr;

    // Two ruled nets and the bilinear net of their shared corners.
    std::vector<std::vector<mVPoint>> R1; // nV rows of nU
    for (int j = 0; j < nV; ++j)
        R1.push_back(
            RefinedSegment(B0->ControlPoint()[Idx(j)], B1->ControlPoint()[Idx(j)], A0->KnotVec()));
    std::vector<std::vector<mVPoint>> R2; // nU rows of nV
    for (int i = 0; i < nU; ++i)
        R2.push_back(
            RefinedSegment(A0->ControlPoint()[Idx(i)], A1->ControlPoint()[Idx(i)], B0->KnotVec()));
    std::vector<std::vector<mVPoint>> R3; // nV rows of nU
    // The first and last rows of R2 join the matching ends of A0 and A1, so ruling between these
    // two rows gives the bilinear net.
    for (size_t j = 0; j < R2.front().size(); ++j)
        R3.push_back(RefinedSegment(R2.front()[j], R2.back()[j], A0->KnotVec()));

    const auto shaped = [](const std::vector<std::vector<mVPoint>>& net, int rows, int cols)
    {
        return net.size() == Idx(rows) &&
               std::all_of(net.begin(), net.end(),
                           [cols](const std::vector<mVPoint>& r) { return r.size() == Idx(cols); });
    };
    // A cubic segment starts with 4 points and gains one per inserted knot, whatever the degree of
    // the curve that supplied the knots, so its width can differ from nU or nV. The check protects
    // the indexing below.
    if (!shaped(R1, nV, nU) || !shaped(R2, nU, nV) || !shaped(R3, nV, nU))
        return nullptr;

    auto surface = std::make_unique<mVSplineSurface>();
    surface->SetDegree(A0->Degree(), B0->Degree());
    surface->AllocateMemory(A0->Degree(), B0->Degree(), nU, nV);
    for (int i = 0; i < nU; ++i)
        for (int j = 0; j < nV; ++j)
        {
            // At i = 0, r2 and r3 are equal and cancel, leaving point j of B0 as the edge. Along j
            // = 0, r1 and r3 cancel when B0 and B1 start at the ends of A0.
            const mVPoint& r1 = R1[Idx(j)][Idx(i)];
            const mVPoint& r2 = R2[Idx(i)][Idx(j)];
            const mVPoint& r3 = R3[Idx(j)][Idx(i)];
            surface->m_net[Idx(i)][Idx(j)] =
                mVPoint(r1[0] + r2[0] - r3[0], r1[1] + r2[1] - r3[1], r1[2] + r2[2] - r3[2]);
        }
    surface->m_knotsU = A0->KnotVec();
    surface->m_knotsV = B0->KnotVec();
    return surface;
}
