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
// once together (MiB): 128 bytes a block of 8 x 8 of each component, so that the largest
// cameras' photo, 61 megapixels (9,504 x 6,336) progressive in full colour, takes 361 MB, one
// of 10,000 x 10,000 with its colour halved both ways 300 MB.
constexpr int kCoefficientMiB = 345;
// The work a JPEG may cost, in block scans: the blocks libjpeg decodes, summed over its scans
// (a one-scan photo's in its output pass), and the restarts it makes. A block of a refinement
// of AC coefficients weighs one more for every 16 positions of its band, which it walks
// whatever its data; the MCU of a restart interval whose data is gone, which libjpeg decodes
// from the zero bits it inserts (a symbol for each coefficient), weighs kEmptyBlockWeight a
// block. Progressive photos at quality 92: 12 megapixels 3 to 5 million (colour halved or not), 61
// megapixels in full colour 25 million with libjpeg's ten scans and 43 million with a fine script
// of 34. At the bound the work costs about 1 s of processor time, besides the first touch of the
// coefficient buffers (up to 2 s for the largest, on a machine whose page faults are slow) and the
// output.
constexpr qint64 kMaxBlockScans = 64'000'000;
constexpr int kEmptyBlockWeight = 64;
// How much processor time one photo's decoding may take: a backstop far above the work the
// bounds admit, counted on the decoding thread so that a busy machine refuses nothing. The
// environment variable MOLVEX_PHOTO_DEADLINE_CAP_MS (tests) can only shorten it.
constexpr int kDeadlineMs = 20'000;

// The bounds one photo is decoded under: the program's unless a caller narrows them (a fuzz
// run works under a budget of its own, far below); each is taken between 0 and the program's.
struct Limits
{
    qint64 maxPixels = kMaxPixels;
    int maxSide = kMaxSide;
    int coefficientMiB = kCoefficientMiB;
    qint64 maxBlockScans = kMaxBlockScans;
};

// What one photo's decoding cost, decoded or refused: the work the bound counted and the
// processor time of the decoding thread.
struct Cost
{
    qint64 blockScans = 0;
    double processorMs = 0;
};

// Decodes the device's bytes from its current position (thread-safe) within limits. A JPEG
// whose pixels pass the most pixels is decoded at half its width and height (rounded up), and
// refused when even those pass it. A null image when the photo is refused; refusal then says
// why in a line. Never throws. Once *abandon (lent, when given) turns true the decoding stops
// at its next progress check, as a refused photo; one waiting for the coefficient budget that
// other photos hold stops waiting within milliseconds. What the decoding cost is written to *cost
// when given.
QImage Read(QIODevice& device, QString& refusal, const std::atomic<bool>* abandon = nullptr,
            Cost* cost = nullptr, const Limits& limits = Limits());
} // namespace mVPhotoReader
