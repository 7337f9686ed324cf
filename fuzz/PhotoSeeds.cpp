#include "PhotoSeeds.h"

#include "FuzzSupport.h"
#include "framework/PhotoFixtures.h"
#include "framework/src/mVPhotoReader.h"

#include <QImage>

using namespace test_framework;

std::vector<std::pair<std::string, std::string>> HostilePhotoSeeds()
{
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(qRgb(200, 40, 90));
    const QByteArray png = PngOf(small);
    const QByteArray deep = PngOf(small.convertToFormat(QImage::Format_RGBA64));
    const std::pair<const char*, QByteArray> seeds[] = {
        {"above_the_budget.png", WithPngSize(png, 10000, 10000)},
        {"deep_above_the_budget.png", WithPngSize(deep, 8000, 5001)},
        {"deep.png", deep},
        {"ico_wrapped.png", IcoWrapping(png)},
        {"texts.png", WithTextChunks(png, 150, 7 << 20)},
        {"inflating_tail.png", PngWithInflatingTail(100, 256)},
        {"empty_deflate_blocks.png", PngOfEmptyDeflateBlocks(64, 50'000)},
        {"scans_101.jpg", ForgedJpeg(64, 64, 1, true, 101)},
        {"scans_100.jpg", ForgedJpeg(64, 64, 1, true, 100)},
        {"progressive_cmyk.jpg", ForgedJpeg(10000, 10000, 4, true, 1)},
        {"cmyk_in_turns.jpg", ForgedJpegInTurns(10000, 10000, 4)},
        {"progressive_40mp.jpg", ForgedJpeg(8000, 5000, 3, true, 1, 2)},
        {"progressive_cmyk_small.jpg", ForgedJpeg(2000, 2000, 4, true, 1)},
        {"hidden_cmyk.jpg", HiddenInPseudoSegments(ForgedJpeg(10000, 10000, 4, true, 1))},
        {"hidden_scans.jpg", HiddenInPseudoSegments(ForgedJpeg(1000, 1000, 1, true, 10000))},
        {"refinement_scans.jpg", RefinementScansJpeg(8192, 97)},
        {"restart_markers.jpg", RestartMarkersJpeg(600, 37)},
        // The costliest kinds the work bound weighs, made small: restart intervals without
        // data (progressive grey, baseline colour), refinement scans as many as it admits,
        // and a photo in a fine script of 34 scans.
        {"empty_intervals.jpg", EmptyIntervalsJpeg(600, 1, true, 2)},
        {"empty_intervals_baseline.jpg", EmptyIntervalsJpeg(600, 3, false, 0, 2)},
        {"refinement_admitted.jpg", RefinementScansJpeg(1000, kAdmittedRefinementScans)},
        {"fine_scans.jpg", ProgressiveJpegOf(small, true, FineScanScript())},
    };
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& [name, bytes] : seeds)
        named.emplace_back(name, bytes.toStdString());
    return named;
}

namespace
{
constexpr int kMaxInputBytes = 4 * 1024 * 1024;

// The most scans of `blocksPerScan` blocks (each weighing `weight`) the fuzz budget admits.
int ScansAdmitted(qint64 blocksPerScan, qint64 weight)
{
    return int(fuzz_budget::kPhotoBlockScans / (blocksPerScan * weight));
}

// The side of a square photo whose blocks (each weighing `weight`, blockSide pixels a side)
// the fuzz budget admits in one go, within its side.
int SideAdmitted(qint64 weight, int blockSide)
{
    int blocksAcross = 1;
    while (qint64(blocksAcross + 1) * (blocksAcross + 1) * weight <=
               fuzz_budget::kPhotoBlockScans &&
           (blocksAcross + 1) * blockSide <= fuzz_budget::kPhotoSide)
        ++blocksAcross;
    return blocksAcross * blockSide;
}
} // namespace

std::vector<std::pair<std::string, std::string>> DearestPhotoSeeds()
{
    using mVPhotoReader::kEmptyBlockWeight;
    // A progressive CMYK photo at the coefficient budget (128 bytes a block of each of its
    // four components) and within the side, decoded at half, its DC scan repeated as often as
    // the work budget admits.
    int cmykSide = 8;
    while (qint64(cmykSide / 8 + 1) * (cmykSide / 8 + 1) * 4 * 128 <=
               qint64(fuzz_budget::kPhotoCoefficientMiB) * 1024 * 1024 &&
           cmykSide + 8 <= fuzz_budget::kPhotoSide)
        cmykSide += 8;
    const qint64 cmykBlocks = qint64(cmykSide / 8) * (cmykSide / 8) * 4;
    // Refinement scans of the whole AC band at the side: the DC scan weighs a block each, a
    // refinement 1 more for every 16 positions of its band, 4.
    const qint64 refinedBlocks =
        qint64(fuzz_budget::kPhotoSide / 8) * (fuzz_budget::kPhotoSide / 8);
    const int refinements =
        int((fuzz_budget::kPhotoBlockScans - refinedBlocks) / (refinedBlocks * 4));
    // A one-scan photo restarted after every MCU whose intervals hold nothing: every block
    // weighs kEmptyBlockWeight, then once more in the output pass, and each restart one.
    const int emptyGreySide = SideAdmitted(kEmptyBlockWeight + 2, 8);
    // In colour, the luma sampled 2 x 2: six blocks and a restart an MCU of 16 x 16.
    const int emptyColourSide = SideAdmitted(6 * (kEmptyBlockWeight + 1) + 1, 16);
    // Empty deflate blocks before the rows, up to the input length: room left for the chunk
    // of 12 bytes that frames every 32 KiB of the stream.
    const int perEight =
        PngOfEmptyDeflateBlocks(64, 8).size() - PngOfEmptyDeflateBlocks(64, 0).size();
    const int emptyBlocks =
        8 * ((kMaxInputBytes - PngOfEmptyDeflateBlocks(64, 0).size() - 2048) / perEight);
    // A 16-bit photo of the pixel budget, one colour.
    QImage deep(1024, int(fuzz_budget::kPhotoPixels / 1024), QImage::Format_RGBA64);
    deep.fill(QColor(200, 40, 90));

    const std::pair<std::string, QByteArray> seeds[] = {
        {"progressive_cmyk_budget.jpg",
         ForgedJpeg(cmykSide, cmykSide, 4, true, ScansAdmitted(cmykBlocks, 1))},
        {"refinement_scans_budget.jpg", RefinementScansJpeg(fuzz_budget::kPhotoSide, refinements)},
        {"empty_intervals_grey_budget.jpg", EmptyIntervalsJpeg(emptyGreySide, 1, false, 0)},
        {"empty_intervals_colour_budget.jpg", EmptyIntervalsJpeg(emptyColourSide, 3, false, 0, 2)},
        {"deep_pixel_budget.png", PngOf(deep)},
        {"empty_deflate_blocks_4mib.png", PngOfEmptyDeflateBlocks(64, emptyBlocks)},
    };
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& [name, bytes] : seeds)
        if (bytes.size() <= kMaxInputBytes)
            named.emplace_back(name, bytes.toStdString());
    return named;
}
