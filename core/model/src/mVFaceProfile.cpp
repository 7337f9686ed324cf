/*
 * Offers five point tags and colours them: 13 and 14 red, 15 and 16 green, the remaining one blue.
 */
#include "core/model/mVFaceProfile.h"

void mVFaceProfile::GetCandidatePoints(std::vector<ImagePointTag>& out) const
{
    out.insert(out.end(), {13, 14, 15, 16, 5});
}

mVColor mVFaceProfile::GetPointColor(ImagePointTag tag) const
{
    if (tag == 13 || tag == 14)
        return mVColor(255, 0, 0, 255);
    if (tag == 15 || tag == 16)
        return mVColor(0, 255, 0, 255);
    return mVColor(0, 0, 255, 255);
}
