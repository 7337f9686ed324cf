#pragma once
// Landmark tags, measurement-item names and image-measure kinds shared by the image measures,
// the cephalometric analyses and the descriptor of their display texts.

#include <cstdint>

// A landmark on a 2D image, 1 to 48; 0 for none. Display texts: mVDescriptor::GetPointTagDesc.
using ImagePointTag = int32_t;

// A measurement item: 0 is the 10 mm ruler, 1 to 68 carry display texts
// (mVDescriptor::GetMeasureItemDesc).
using MeasureItemName = int32_t;

// The kind of an image measure; written as int32 in front of each measure's record.
enum ImageMeasureType : int32_t
{
    FaceProportionMeasure = 1,
    FaceProfileMeasure = 2,
    MidPlaneMeasure = 3,
    CephalometricMeasure = 4
};
