#pragma once
// The eleven photos of the sample case, drawn with QPainter: a lateral head drawing, frontal
// and profile faces, intra-oral views and a panoramic strip. Each carries its kind as a
// colour code: a square of PhotoCodeColor at the top-left corner. Same landmarks, same bytes.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

using mVSampleLandmarks = std::map<int32_t, std::pair<double, double>>;

// Where landmarks given in mm land on a drawing: pixel = origin + mm x pxPerMm.
struct mVSampleCanvas
{
    int width;
    int height;
    double originX;
    double originY;
    double pxPerMm;

    double PixelX(double mm) const { return originX + pxPerMm * mm; }
    double PixelY(double mm) const { return originY + pxPerMm * mm; }
};

namespace mVSamplePhotos
{
// The lateral drawings (cephalogram, profile photos) and the frontal photos.
const mVSampleCanvas& Lateral();
const mVSampleCanvas& Frontal();
// The code colour of a photo kind (1..11) as 0xRRGGBB: eleven hues 32 degrees apart.
uint32_t PhotoCodeColor(int kind);
// The side of the code square, in pixels.
constexpr int kCodeSide = 64;
// Writes "FrontalRepose.jpg" ... "Panoramic.jpg" into folder; the landmarks (mm) are marked
// where the measures put them. False when a file cannot be written.
bool Write(const std::string& folder, const mVSampleLandmarks& lateral,
           const mVSampleLandmarks& frontal);
} // namespace mVSamplePhotos
