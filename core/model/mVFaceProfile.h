#pragma once
// The face-profile measure on a lateral photograph.

#include "core/mVCoreExport.h"
#include "core/model/mVImageMeasure.h"

class MV_CORE_EXPORT mVFaceProfile : public mVImageMeasure
{
public:
    mVFaceProfile() : mVImageMeasure(FaceProfileMeasure) {}

    // Tags 13, 14, 15, 16, 5.
    void GetCandidatePoints(std::vector<ImagePointTag>& out) const override;
    // 13 and 14 red, 15 and 16 green, any other blue.
    mVColor GetPointColor(ImagePointTag tag) const override;
};
