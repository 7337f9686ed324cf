#pragma once
// Decodes a case photo, a JPEG or a PNG told by its first bytes, with the decoders' own limits
// set: the photo budget, the side bound, the coefficient buffers a JPEG may take, its scans,
// the chunks a PNG may carry and a wall-clock limit. The decoders stay inside the .cpp.

#include <QImage>
#include <QString>

class QIODevice;

namespace mVPhotoReader
{
// Decoded pixels a photo may hold, far above any clinical camera: 160 MB at 4 bytes a pixel.
constexpr qint64 kMaxPixels = 40'000'000;
constexpr int kMaxSide = 10000;
// Ordinary progressive JPEGs have about ten scans.
constexpr int kMaxScans = 100;
// The most whole-image coefficient buffers one JPEG may take, and all the photos decoding at
// once together (MiB).
constexpr int kCoefficientMiB = 128;
// How long one photo may take to decode, far above the largest the bounds admit on a busy
// machine. The environment variable MOLVEX_PHOTO_DEADLINE_CAP_MS (tests) can only shorten it.
constexpr int kDeadlineMs = 20'000;

// Decodes the device's bytes from its current position (thread-safe). A JPEG whose pixels
// pass kMaxPixels is decoded at half its width and height (rounded up). A null image when the
// photo is refused; refusal then says why in a line. Never throws.
QImage Read(QIODevice& device, QString& refusal);
} // namespace mVPhotoReader
