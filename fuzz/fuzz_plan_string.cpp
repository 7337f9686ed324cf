// A whole plan file image held in memory; a plan read whole is written back out.
#include "FuzzSupport.h"
#include "core/model/BinaryData.h"
#include "core/model/mVModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mVModel model;
    if (model.ReadMvpString(FuzzBytes(data, size)))
        model.SavePlanFileToJs();
    return 0;
}
