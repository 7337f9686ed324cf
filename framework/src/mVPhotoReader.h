#pragma once
// Decodes a case photo, a JPEG or a PNG told by its first bytes, with the decoders' own limits
// set: the photo budget, the side bound, the coefficient buffers a JPEG may take, its scans
// and the work they cost, the chunks a PNG may carry and a processor-time limit. The decoders stay
// inside the .cpp.

#include <QImage>
#include <QString>
#include <atomic>

class QIODevice;

namespace mVPhotoReader
{
// Decoded pixels a photo may hold, far above any clinical camera: 160 MB at 4 bytes a pixel.
constexpr qint64 kMaxPixels = 40'000'000;
constexpr int kMaxSide = 10000;
// Ordinary progressive JPEGs have about ten scans.
constexpr int kMaxScans = 100;
// The most whole-image coefficient buffers one JPEG may take, and all the photos decoding at
// once together (MiB): 128 bytes a block of 8 x 8 of each component, so a progressive photo
// of 50 megapixels in full colour, or of 10,000 x 10,000 with its colour halved both ways,
// takes 300 MB (286.8 MiB at most within kMaxSide).
constexpr int kCoefficientMiB = 287;
// The work a JPEG may cost: the blocks libjpeg decodes, summed over its scans, and the
// restarts it makes. A progressive photo of 12 megapixels takes 1.5 to 2.6 million (colour
// halved or not), one of 50 megapixels in full colour 11 million; the most costs about 1.5 s
// of processor time besides the first touch of its buffers.
constexpr qint64 kMaxBlockScans = 25'000'000;
// How much processor time one photo's decoding may take: a backstop far above the work the
// bounds admit, counted on the decoding thread so that a busy machine refuses nothing. The
// environment variable MOLVEX_PHOTO_DEADLINE_CAP_MS (tests) can only shorten it.
constexpr int kDeadlineMs = 20'000;

// Decodes the device's bytes from its current position (thread-safe). A JPEG whose pixels
// pass kMaxPixels is decoded at half its width and height (rounded up). A null image when the
// photo is refused; refusal then says why in a line. Never throws. Once *abandon (lent, when
// given) turns true the decoding stops at its next progress check, as a refused photo.
QImage Read(QIODevice& device, QString& refusal, const std::atomic<bool>* abandon = nullptr);
} // namespace mVPhotoReader
