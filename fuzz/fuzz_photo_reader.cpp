// A photo of any bytes, through the photo reader under the fuzz budget.
#include "FuzzSupport.h"
#include "framework/src/mVPhotoReader.h"

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

// libFuzzer's time-out (scripts/fuzz) is at least twice what the dearest photos the budget
// admits took in this build on a loaded machine (its clock is the wall's): a photo that
// outlasts it is one the budget lets through.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    mVPhotoReader::Limits budget;
    budget.maxPixels = fuzz_budget::kPhotoPixels;
    budget.maxSide = fuzz_budget::kPhotoSide;
    budget.coefficientMiB = fuzz_budget::kPhotoCoefficientMiB;
    budget.maxBlockScans = fuzz_budget::kPhotoBlockScans;
    QString refusal;
    const QImage image = mVPhotoReader::Read(buffer, refusal, nullptr, nullptr, budget);
    // A photo is decoded, or refused with its line.
    if (image.isNull() == refusal.isEmpty())
        __builtin_trap();
    return 0;
}
