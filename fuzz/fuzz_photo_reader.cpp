// A photo of any bytes, through the photo reader.
#include "framework/src/mVPhotoReader.h"

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The reader's own clock ends a slow photo at 10 s here, well inside libFuzzer's time-out, so a
// photo that outlasts the time-out is one whose decoding the clock failed to stop.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("MOLVEX_PHOTO_DEADLINE_CAP_MS", "10000", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString refusal;
    const QImage image = mVPhotoReader::Read(buffer, refusal);
    // A photo is decoded, or refused with its line.
    if (image.isNull() == refusal.isEmpty())
        __builtin_trap();
    return 0;
}
