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
    // The parts of a group on the image itself, width x height pixels: from each landmark of
    // the group the distance to the guide line through the next one. The guide lines run
    // along the eye line (1 to 2) for the thirds (group false) and across it for the fifths
    // (group true). Appends the parts and answers true when the eye centres lie apart and the
    // whole group is placed; else parts is left as it was.
    bool GetPartLengths(bool second, double width, double height, std::vector<double>& parts) const;
};
