// A whole jaw-motion file held in memory, and the paths and condyle points of what was read.
#include "FuzzSupport.h"
#include "core/model/mVModel.h"
#include "core/model/mVTrackJaw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mVModel model;
    if (!model.ReadTrackJawString(FuzzBytes(data, size)))
        return 0;
    const mVTrackJaw& record = *model.GetTrackJaw();
    for (const char* name : {"Left", "Right", "Front", "Retraction", "Open"})
        record.GetTrack(name);
    record.GetCondylePts();
    return 0;
}
