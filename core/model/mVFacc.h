#pragma once
// The facial axis of the clinical crown: a curve on the buccal crown surface and the frame at
// its facial-axis (FA) point.

#include "core/mVCoreExport.h"
#include "math/mVFrame.h"
#include "math/mVPlane.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class mVSplineCurve;

class MV_CORE_EXPORT mVFacc
{
public:
    // All-zero frame, no curve.
    mVFacc();
    // Copies the frame and gives the copy its own copy of the curve.
    mVFacc(const mVFacc& other);
    mVFacc& operator=(const mVFacc& other);
    virtual ~mVFacc();

    // Origin the FA point, axes those of the tooth frame when the record was built.
    const mVFrame& GetFrame() const { return m_frame; }
    void SetFrame(const mVFrame& frame) { m_frame = frame; }
    const mVPoint& GetFAPoint() const { return m_frame.GetOrigin(); }

    // Lent; null when there is none.
    mVSplineCurve* GetCurve() const { return m_curve.get(); }
    // Takes ownership of curve (may be null); the curve held before is deleted unless it is
    // the same one.
    void SetCurve(mVSplineCurve* curve);

    // The Frenet frame of the curve at its point nearest to the FA point: origin on the
    // curve, X the binormal, Y the tangent, Z = X x Y. The all-zero frame (IsValid false)
    // when there is no curve or no nearest point is found.
    mVFrame GetFAFrame() const;
    // Through the FA point, normal the frame's X axis.
    mVPlane GetFaccPlane() const;
    // Through the FA point, normal the frame's Z axis.
    mVPlane GetCrossPlane() const;

    // Frame (96 bytes), a uint8 flag, then the spline record when the flag is 1. The version
    // tag is not used.
    void Write(std::ostream& out, int32_t version) const;
    // Returns true; a record the stream cannot supply leaves the stream failed and this
    // record unchanged.
    bool Read(std::istream& in, int32_t version);

private:
    mVFrame m_frame;
    std::unique_ptr<mVSplineCurve> m_curve;
};
