/*
 * Combines a frame with an optional curve that it owns, and derives from them a local frame and
 * two planes at the FA point. Copies clone the curve, so each object can replace or delete its
 * own.
 */
#include "core/model/mVFacc.h"

#include "core/model/mVFileGuard.h"
#include "math/mVSplineCurve.h"

#include <istream>
#include <ostream>

mVFacc::mVFacc() = default;

mVFacc::mVFacc(const mVFacc& other)
    : m_frame(other.m_frame),
      m_curve(other.m_curve ? std::make_unique<mVSplineCurve>(*other.m_curve) : nullptr)
{
}

mVFacc& mVFacc::operator=(const mVFacc& other)
{
    if (this != &other)
    {
        m_frame = other.m_frame;
        m_curve = other.m_curve ? std::make_unique<mVSplineCurve>(*other.m_curve) : nullptr;
    }
    return *this;
}

mVFacc::~mVFacc() = default;

void mVFacc::SetCurve(mVSplineCurve* curve)
{
    // Setting the curve already held must do nothing, since reset would delete it and leave its
    // pointer in place.
    if (curve != m_curve.get())
        m_curve.reset(curve);
}

mVFrame mVFacc::GetFAFrame() const
{
    mVFrame frame;
    if (!m_curve)
        return frame;
    double u = 0.0;
    mVPoint foot;
    // The search supplies the parameter u at which the curve's frame is taken. Without a curve or
    // a nearest point, the caller gets a default-constructed frame.
    if (!m_curve->FindNearestPoint(GetFAPoint(), u, foot))
        return frame;
    m_curve->FrenetFrame(u, frame);
    return frame;
}

mVPlane mVFacc::GetFaccPlane() const
{
    return mVPlane(GetFAPoint(), m_frame.DirX());
}

mVPlane mVFacc::GetCrossPlane() const
{
    return mVPlane(GetFAPoint(), m_frame.DirZ());
}

void mVFacc::Write(std::ostream& out, int32_t /*version*/) const
{
    m_frame.Write(out);
    if (mVFileGuard::WriteFlag(out, m_curve.get()))
        m_curve->Write(out);
}

bool mVFacc::Read(std::istream& in, int32_t /*version*/)
{
    mVFrame frame;
    frame.Read(in);
    std::unique_ptr<mVSplineCurve> curve;
    if (in && mVFileGuard::ReadFlag(in))
    {
        curve = std::make_unique<mVSplineCurve>();
        curve->Read(in);
    }
    // Frame and curve are replaced together or not at all; a failure shows in the stream, not in
    // the result.
    if (!in)
        return true;
    m_frame = frame;
    m_curve = std::move(curve);
    return true;
}
