// A whole bracket file image held in memory; a shape read whole is copied and checked.
#include "FuzzSupport.h"
#include "core/model/mVBracketGeo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mVBracketGeo shape;
    if (!shape.LoadString(FuzzBytes(data, size)))
        return 0;
    const mVBracketGeo copy(shape);
    copy.ValidTest(nullptr);
    copy.GetFeatureDesc();
    return 0;
}
