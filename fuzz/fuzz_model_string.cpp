// A whole model file image held in memory.
#include "FuzzSupport.h"
#include "core/model/mVModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mVModel model;
    model.ReadMvdString(FuzzBytes(data, size));
    return 0;
}
