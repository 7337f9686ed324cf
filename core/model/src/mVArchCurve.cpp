/*
 * Models a dental arch as the curve v = D (1 - 4 u^2 / W^2)^p in a frame on the base plane, with a
 * spline fitted to it. CreateByDefault projects points of the teeth and groups them by tooth
 * position, takes the frame from the groups, then D, W and p from both, and fits the spline last.
 * The Update methods change the frame or the numbers and refit without looking at the teeth again.
 * Write and Read carry the result but not the groups.
 */
#include "core/model/mVArchCurve.h"

#include "core/model/mVCenterCurve.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "math/mVMatrix.h"
#include "math/mVSplineCurve.h"
#include "math/mVStreamIO.h"

#include <cmath>
#include <istream>
#include <ostream>

namespace
{
constexpr int kGroupCount = 8;
// Half the number of samples of the arch form on each side of the apex.
constexpr int kHalfSamples = 50;
// Largest deviation of the approximating spline from the samples (mm).
constexpr double kFitDeviation = 1e-5;

mVPoint Midpoint(const mVPoint& a, const mVPoint& b)
{
    return a + (b - a) / 2.0;
}

bool IsFinitePositive(double x)
{
    return std::isfinite(x) && x > 0.0;
}

// The position of a vertex of the tooth's own mesh; false for an id outside it.
bool VertexPos(const mVTooth& tooth, int32_t id, mVPoint& out)
{
    if (!tooth.IsValidVtx(id))
        return false;
    out = tooth.GetVertex(id).GetPos();
    return true;
}

// The mesial vertex of the tooth's centre curve.
bool MesialPoint(const mVTooth* tooth, mVPoint& out)
{
    if (tooth == nullptr)
        return false;
    const mVCenterCurve* curve = tooth->GetToothRef().GetCenterCurve();
    return curve != nullptr && VertexPos(*tooth, curve->GetMesialVtx(), out);
}

// A spline record, or the empty record written for an arch curve without a spline (out
// null then). Seekable streams are needed to tell the two apart; others read a spline.
bool ReadSpline(std::istream& in, std::unique_ptr<mVSplineCurve>& out)
{
    const std::streampos at = in.tellg();
    if (at != std::streampos(-1))
    {
        int32_t degree = 0;
        int32_t count = 0;
        if (!mVStreamIO::Read(in, degree) || !mVStreamIO::Read(in, count))
            return false;
        if (count == 0)
        {
            // Write leaves degree 3, count 0 and knot count 0 for a missing spline, so a zero
            // count followed by any other knot count is a broken record.
            int32_t knots = -1;
            if (!mVStreamIO::Read(in, knots))
                return false;
            if (knots != 0)
            {
                in.setstate(std::ios::failbit);
                return false;
            }
            out.reset();
            return true;
        }
        in.seekg(at);
    }
    auto curve = std::make_unique<mVSplineCurve>();
    curve->Read(in);
    if (!in)
        return false;
    out = std::move(curve);
    return true;
}
} // namespace

mVArchCurve::mVArchCurve() = default;

mVArchCurve::mVArchCurve(bool upper, mVModel* model, const mVPlane& basePlane)
    : m_model(model), m_bUpper(upper), m_basePlane(basePlane)
{
}

mVArchCurve::mVArchCurve(const mVArchCurve& other)
    : m_model(other.m_model), m_bUpper(other.m_bUpper), m_basePlane(other.m_basePlane),
      m_groups(other.m_groups),
      m_curve(other.m_curve != nullptr ? std::make_unique<mVSplineCurve>(*other.m_curve) : nullptr),
      m_frame(other.m_frame), m_beta(other.m_beta)
{
}

mVArchCurve& mVArchCurve::operator=(const mVArchCurve& other)
{
    if (this != &other)
    {
        m_model = other.m_model;
        m_bUpper = other.m_bUpper;
        m_basePlane = other.m_basePlane;
        m_groups = other.m_groups;
        m_curve =
            other.m_curve != nullptr ? std::make_unique<mVSplineCurve>(*other.m_curve) : nullptr;
        m_frame = other.m_frame;
        m_beta = other.m_beta;
    }
    return *this;
}

mVArchCurve::~mVArchCurve() = default;

// Takes ownership of curve and frees the one held before. Resetting a unique_ptr to the pointer it
// already holds would delete the object, hence the test.
void mVArchCurve::SetSplineCurve(mVSplineCurve* curve)
{
    if (curve != m_curve.get())
        m_curve.reset(curve);
}

mVLine mVArchCurve::GetSymLine() const
{
    return mVLine(m_frame.GetOrigin(), m_frame.DirY());
}

mVPoint mVArchCurve::ApexPoint() const
{
    return m_frame.GetOrigin() + m_frame.DirY() * m_beta.D;
}

// The code that derives new numbers relies on this test to reject the NaN or infinity that a
// logarithm or division may give.
bool mVArchCurve::IsUsable(const BetaEquation& beta)
{
    return IsFinitePositive(beta.D) && IsFinitePositive(beta.W) && IsFinitePositive(beta.p);
}

// The tooth type picks the point: the middle vertex of the centre curve for incisors and canines,
// the first buccal feature for premolars, the midpoint of the first two buccal features for the
// rest.
bool mVArchCurve::TryGetFeaturePoint(const mVTooth* tooth, mVPoint& out)
{
    if (tooth == nullptr)
        return false;
    switch (tooth->GetToothType())
    {
    case ToothIncisor:
    case ToothCanine:
    {
        const mVCenterCurve* curve = tooth->GetToothRef().GetCenterCurve();
        return curve != nullptr && VertexPos(*tooth, curve->GetMiddleVtx(), out);
    }
    default:
        break;
    }
    std::vector<int32_t> buccal;
    for (const mVFeatureVtx& feature : tooth->GetToothRef().GetFeatureVtx())
        if (feature.IsBuccal())
            buccal.push_back(feature.GetVtxId());
    mVPoint first;
    if (buccal.empty() || !VertexPos(*tooth, buccal[0], first))
        return false;
    if (tooth->GetToothType() == ToothPremolar)
    {
        out = first;
        return true;
    }
    mVPoint second;
    if (buccal.size() < 2 || !VertexPos(*tooth, buccal[1], second))
        return false;
    out = Midpoint(first, second);
    return true;
}

mVPoint mVArchCurve::GetFeaturePoint(const mVTooth* tooth)
{
    mVPoint p;
    TryGetFeaturePoint(tooth, p);
    return p;
}

// Rebuilds the groups from the model, which must not be null. A missing tooth or point is skipped,
// so a group ends up with zero, one or two points.
void mVArchCurve::CollectPoint()
{
    m_groups.assign(kGroupCount, {});
    const int32_t right = m_bUpper ? 10 : 30;
    const int32_t left = m_bUpper ? 20 : 40;
    for (int k = 0; k < kGroupCount; ++k)
    {
        // FDI numbers from quadrants 1 and 2, or 3 and 4 for the lower jaw. In the upper jaw k = 0
        // and k = 1 both give 11 and 21, and k = 7 gives 17 and 27.
        for (const int32_t fdi : {right + std::max(k, 1), left + std::max(k, 1)})
        {
            const mVTooth* tooth = m_model->GetTooth(fdi);
            mVPoint p;
            const bool found = k == 0 ? MesialPoint(tooth, p) : TryGetFeaturePoint(tooth, p);
            if (found)
                m_groups[static_cast<size_t>(k)].push_back(m_basePlane.ProjectPoint(p));
        }
    }
}

bool mVArchCurve::GetFirstValidPoint(bool fromFront, mVPoint& out) const
{
    for (int i = 0; i < static_cast<int>(m_groups.size()); ++i)
    {
        const auto& group = m_groups[static_cast<size_t>(fromFront ? i : kGroupCount - 1 - i)];
        if (group.empty())
            continue;
        out = group.size() >= 2 ? Midpoint(group[0], group[1]) : group[0];
        return true;
    }
    return false;
}

mVPoint mVArchCurve::GetFirstValidPoint(bool fromFront) const
{
    mVPoint p;
    GetFirstValidPoint(fromFront, p);
    return p;
}

// Puts the origin where the rearmost filled group projects onto the symmetry line, with y running
// towards the front. Needs the groups from CollectPoint; if all are empty the frame stays as it
// was.
bool mVArchCurve::CalculateFrame(const mVLine& symLine)
{
    mVPoint back;
    mVPoint front;
    if (!GetFirstValidPoint(false, back) || !GetFirstValidPoint(true, front))
        return false;
    double tb = 0.0;
    double tf = 0.0;
    const mVPoint origin = symLine.ProjectPoint(back, &tb);
    symLine.ProjectPoint(front, &tf);
    mVVector y = symLine.Direction();
    if (tb > tf)
        y.Flip();
    // The cross product with the normal fixes the side x points to, so the plane must face the
    // right way before this.
    const mVVector x = y * m_basePlane.Normal();
    m_frame = mVFrame(origin, x, y);
    return true;
}

// The order matters, as p needs D and W. Only a negative value is worked out; one that is already
// set is kept.
void mVArchCurve::SetupBetaEquation()
{
    const mVPoint& o = m_frame.GetOrigin();
    const mVVector& x = m_frame.DirX();
    const mVVector& y = m_frame.DirY();
    if (m_beta.D < 0.0)
    {
        mVPoint front;
        if (GetFirstValidPoint(true, front))
            m_beta.D = mVLine(o, x).DistanceToPoint(front);
    }
    if (m_beta.W < 0.0)
    {
        // The rearmost filled group gives the width. Group 0 is left out because its mesial points
        // lie next to the midline and say nothing of the width.
        for (int k = kGroupCount - 1; k >= 1; --k)
        {
            const auto& group = m_groups[static_cast<size_t>(k)];
            if (group.empty())
                continue;
            m_beta.W = group.size() >= 2 ? std::fabs((group[1] - group[0]).Dot(x))
                                         : 2.0 * mVLine(o, y).DistanceToPoint(group[0]);
            break;
        }
    }
    if (m_beta.p < 0.0 && IsFinitePositive(m_beta.D) && IsFinitePositive(m_beta.W))
    {
        // Least squares through the origin of ln(v / D) = p ln(1 - 4 u^2 / W^2).
        double sxy = 0.0;
        double sxx = 0.0;
        for (int k = 1; k < kGroupCount; ++k)
            for (const mVPoint& q : m_groups[static_cast<size_t>(k)])
            {
                const double u = (q - o).Dot(x);
                const double v = (q - o).Dot(y);
                const double g = v / m_beta.D;
                const double h = 1.0 - 4.0 * u * u / (m_beta.W * m_beta.W);
                // A point at or beyond the half width, or not in front of the origin, has no
                // usable logarithm.
                if (g <= 0.0 || h <= 0.0 || mVTolerance::IsZero(g) || mVTolerance::IsZero(h))
                    continue;
                // With D = 40 and W = 50, a single point u = 20, v = 24 gives h = 0.36 and g =
                // 0.6, hence p = ln 0.6 / ln 0.36 = 0.5.
                sxy += std::log(h) * std::log(g);
                sxx += std::log(h) * std::log(h);
            }
        if (!mVTolerance::IsZero(sxx))
            m_beta.p = sxy / sxx;
    }
}

// Samples the form in frame coordinates and then moves the spline into place. Unusable numbers
// leave the old spline, a failed fit leaves none.
bool mVArchCurve::FitCurve()
{
    if (!IsUsable(m_beta))
        return false;
    const double D = m_beta.D;
    const double W = m_beta.W;
    std::vector<mVPoint> points(2 * kHalfSamples + 1);
    points[kHalfSamples] = mVPoint(0.0, D, 0.0);
    for (int i = 0; i < kHalfSamples; ++i)
    {
        // The 100 is twice kHalfSamples and must change with it, so that u runs from -W / 2 to
        // just short of 0. With W = 50, D = 40 and p = 0.5, i = 10 gives u = -20 and v = 24,
        // mirrored to u = 20 at index 90.
        const double u = -W / 2.0 + i * W / 100.0;
        const double v = D * std::pow(1.0 - (2.0 * u / W) * (2.0 * u / W), m_beta.p);
        points[static_cast<size_t>(i)] = mVPoint(u, v, 0.0);
        points[static_cast<size_t>(2 * kHalfSamples - i)] = mVPoint(-u, v, 0.0);
    }
    m_curve = mVSplineCurve::MakeApproximateCurve(points, {}, false, kFitDeviation);
    if (m_curve == nullptr)
        return false;
    m_curve->Transform(mVFrame::World().GetTransformToFrame(m_frame).ToMatrix());
    return true;
}

bool mVArchCurve::CreateByDefault(const mVLine& symLine)
{
    if (m_model == nullptr)
        return false;
    if (m_bUpper)
    {
        const mVJaw* jaw = m_model->GetJaw(true);
        if (jaw == nullptr)
            return false;
        // The normal of an upper arch must point against the jaw's z. This comes before
        // CalculateFrame, which derives x from the normal.
        if (m_basePlane.Normal().Dot(jaw->GetFrame().DirZ()) > 0.0)
            m_basePlane.Flip();
    }
    CollectPoint();
    if (!CalculateFrame(symLine))
        return false;
    SetupBetaEquation();
    return IsUsable(m_beta) && FitCurve();
}

void mVArchCurve::UpdateApexPoint(const mVPoint& apex)
{
    const mVPoint foot = mVLine(m_frame.GetOrigin(), m_frame.DirY()).ProjectPoint(apex);
    // Worked out on a copy, so that an unusable result leaves the stored numbers and the spline
    // alone.
    BetaEquation beta = m_beta;
    beta.D = mVLine(m_frame.GetOrigin(), m_frame.DirX()).DistanceToPoint(foot);
    if (!IsUsable(beta))
        return;
    m_beta = beta;
    FitCurve();
}

// Moves the base of the arch while the apex stays in place. From D = 40 and W = 50, a bottom at u
// = 22, v = -3 gives W = 44, D = 43 and an origin 3 further back.
void mVArchCurve::UpdateBottomPoint(const mVPoint& bottom)
{
    if (m_curve == nullptr)
        return;
    const mVPoint foot = mVLine(m_frame.GetOrigin(), m_frame.DirY()).ProjectPoint(bottom);
    const mVPoint middle = m_curve->Evaluate(0.5);
    BetaEquation beta = m_beta;
    beta.W = 2.0 * bottom.DistanceToPoint(foot);
    beta.D = mVLine(foot, m_frame.DirX()).DistanceToPoint(middle);
    if (!IsUsable(beta))
        return;
    m_frame.SetOrigin(foot);
    m_beta = beta;
    FitCurve();
}

void mVArchCurve::UpdateWaistPoint(const mVPoint& waist)
{
    if (m_curve == nullptr)
        return;
    const mVVector d = waist - m_frame.GetOrigin();
    const double u = d.Dot(m_frame.DirX());
    const double v = d.Dot(m_frame.DirY());
    BetaEquation beta = m_beta;
    // On the midline the form's width term vanishes: the waist says nothing of the exponent.
    const double widthTerm = std::log(1.0 - 4.0 * u * u / (beta.W * beta.W));
    if (widthTerm == 0.0)
        return;
    // The form solved for p. With D = 40 and W = 50, a waist at u = 20, v = 14.4 gives ln 0.36 /
    // ln 0.36 = 1. A waist outside the width or behind the origin gives NaN or infinity, which
    // IsUsable rejects.
    beta.p = std::log(v / beta.D) / widthTerm;
    if (!IsUsable(beta))
        return;
    m_beta = beta;
    FitCurve();
}

// Keeps D, W and p and moves only the frame. The line may run either way: y is turned to agree
// with the old one, or the arch would face backwards.
void mVArchCurve::UpdateSymLine(const mVLine& line)
{
    const mVPoint origin = line.ProjectPoint(m_frame.GetOrigin());
    mVVector y = line.Direction();
    if (y.Dot(m_frame.DirY()) < 0.0)
        y.Flip();
    const mVVector x = y * m_frame.DirZ();
    m_frame.SetOrigin(origin);
    m_frame.SetFrame(x, y);
    FitCurve();
}

mVLine mVArchCurve::EvaluateSymLine(const mVModel* model, const mVPlane& plane)
{
    if (model == nullptr)
        return mVLine(mVPoint(), mVPoint());
    auto midpoint = [&](int32_t a, int32_t b, mVPoint& out)
    {
        mVPoint pa;
        mVPoint pb;
        if (!MesialPoint(model->GetTooth(a), pa) || !MesialPoint(model->GetTooth(b), pb))
            return false;
        out = Midpoint(plane.ProjectPoint(pa), plane.ProjectPoint(pb));
        return true;
    };
    mVPoint front;
    if (!midpoint(11, 21, front))
        midpoint(31, 41, front);

    mVPoint back;
    // Goes from the second molars forwards until all four quadrants have a point: c = 27 asks for
    // 17, 27, 37 and 47. A position with a gap is passed over.
    for (int32_t c = 27; c >= 21; --c)
    {
        mVPoint sum;
        bool complete = true;
        for (const int32_t fdi : {c - 10, c, c + 10, c + 20})
        {
            mVPoint p;
            complete = TryGetFeaturePoint(model->GetTooth(fdi), p);
            if (!complete)
                break;
            sum += p;
        }
        if (complete)
        {
            back = plane.ProjectPoint(sum / 4.0);
            break;
        }
    }
    return mVLine(front, back);
}

void mVArchCurve::Write(std::ostream& out, int32_t /*version*/) const
{
    mVStreamIO::Write(out, static_cast<uint8_t>(m_bUpper ? 1 : 0));
    m_basePlane.Write(out);
    m_frame.Write(out);
    mVStreamIO::Write(out, m_beta.D);
    mVStreamIO::Write(out, m_beta.W);
    mVStreamIO::Write(out, m_beta.p);
    if (m_curve != nullptr)
    {
        m_curve->Write(out);
        return;
    }
    mVStreamIO::Write(out, int32_t{3});
    mVStreamIO::Write(out, int32_t{0});
    mVStreamIO::Write(out, int32_t{0});
}

// Everything is read into locals first, so a short or broken record changes nothing. The model
// pointer and the groups are not part of the record and stay as they are.
bool mVArchCurve::Read(std::istream& in, int32_t /*version*/)
{
    uint8_t upper = 0;
    mVStreamIO::Read(in, upper);
    mVPlane plane;
    plane.Read(in);
    mVFrame frame;
    frame.Read(in);
    BetaEquation beta;
    mVStreamIO::Read(in, beta.D);
    mVStreamIO::Read(in, beta.W);
    mVStreamIO::Read(in, beta.p);
    std::unique_ptr<mVSplineCurve> curve;
    if (!in || !ReadSpline(in, curve))
        return false;
    m_bUpper = upper != 0;
    m_basePlane = plane;
    m_frame = frame;
    m_beta = beta;
    m_curve = std::move(curve);
    return true;
}
