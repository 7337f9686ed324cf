#include "core/model/mVFaceProportion.h"

void mVFaceProportion::GetCandidatePoints(std::vector<ImagePointTag>& out) const
{
    for (ImagePointTag tag = 1; tag <= 12; ++tag)
        out.push_back(tag);
}

mVColor mVFaceProportion::GetPointColor(ImagePointTag tag) const
{
    if (tag == 1 || tag == 2)
        return mVColor(255, 0, 0, 255);
    if (tag >= 3 && tag <= 6)
        return mVColor(0, 255, 0, 255);
    return mVColor(0, 0, 255, 255);
}

void mVFaceProportion::GetPointTagGroup(bool second, std::vector<ImagePointTag>& out) const
{
    if (second)
        out.insert(out.end(), {7, 8, 9, 10, 11, 12});
    else
        out.insert(out.end(), {3, 4, 5, 6});
}
