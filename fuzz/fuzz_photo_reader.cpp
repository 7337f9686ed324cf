// A photo of any bytes, through the photo reader.
#include "framework/src/mVPhotoReader.h"

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

// libFuzzer's time-out (scripts/fuzz) is at least twice what the dearest photos the reader's
// bounds admit took in this build on a loaded machine (its clock is the wall's): a photo that
// outlasts it is one they let through.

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
