// A whole attachment file image held in memory.
#include "FuzzSupport.h"
#include "core/model/mVAttachGeoFixed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mVAttachGeoFixed shape;
    if (shape.LoadString(FuzzBytes(data, size)))
        shape.GetFrame(0.5);
    return 0;
}
