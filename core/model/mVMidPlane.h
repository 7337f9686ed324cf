#pragma once
// The mid-plane measure: relates a frontal photograph to the 3D model through two tooth
// points and a frame whose X axis is the normal of the face's mid plane.

#include "core/mVCoreExport.h"
#include "core/model/mVImageMeasure.h"
#include "math/mVFrame.h"
#include "math/mVPlane.h"
#include "math/mVPoint.h"

// Record: the landmark record, then the two tooth points and the frame (144 bytes).
class MV_CORE_EXPORT mVMidPlane : public mVImageMeasure
{
public:
    mVMidPlane() : mVImageMeasure(MidPlaneMeasure) {}

    // Tags 1, 2, 4, 15, 17, 18.
    void GetCandidatePoints(std::vector<ImagePointTag>& out) const override;
    // 1, 2 and 17 red, 4 and 15 green, any other blue.
    mVColor GetPointColor(ImagePointTag tag) const override;
    void Write(std::ostream& out, int versionTag) const override;
    // False (stream failed) when the record is incomplete; the tooth points and the frame
    // change only when the whole record was read.
    bool Read(std::istream& in, int versionTag) override;

    const mVFrame& GetFrame() const { return m_frame; }
    void SetFrame(const mVFrame& frame) { m_frame = frame; }
    void SetToothPoint(const mVPoint& first, const mVPoint& second);
    void GetToothPoint(mVPoint points[2]) const;
    // Through the frame origin, normal along the frame's X axis.
    mVPlane GetPlane() const;

private:
    mVPoint m_toothPoints[2];
    mVFrame m_frame; // all zero until set
};
