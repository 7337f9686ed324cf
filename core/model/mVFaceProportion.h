#pragma once
// The face-proportion measure on a frontal photograph: eye centres, the vertical thirds and
// the horizontal fifths of the face.

#include "core/mVCoreExport.h"
#include "core/model/mVImageMeasure.h"

class MV_CORE_EXPORT mVFaceProportion : public mVImageMeasure
{
public:
    mVFaceProportion() : mVImageMeasure(FaceProportionMeasure) {}

    // Tags 1 to 12.
    void GetCandidatePoints(std::vector<ImagePointTag>& out) const override;
    // 1 and 2 red, 3 to 6 green, any other blue.
    mVColor GetPointColor(ImagePointTag tag) const override;
    // Appends the horizontal group 7 to 12 when second is true, else the vertical group 3 to 6.
    void GetPointTagGroup(bool second, std::vector<ImagePointTag>& out) const;
};
