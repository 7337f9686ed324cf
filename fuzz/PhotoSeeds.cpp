#include "PhotoSeeds.h"

#include "framework/PhotoFixtures.h"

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
