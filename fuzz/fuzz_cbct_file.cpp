// The CBCT file: an even first byte puts the rest into a real guard frame (length word,
// header with a valid verify code) for the opener; an odd one hands the rest to the reader
// of a whole image held in memory, header and all. Both under the fuzz budget of voxels.
#include "FuzzSupport.h"
#include "core/model/mVCbct.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "kit/mV.h"
#include "math/mVBox.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    mVModel model;
    bool read = false;
    if (data[0] % 2 == 0)
    {
        const FuzzPath path(mV::ConvertFileTypeExtension(mV::CbctFile));
        {
            mVFileGuard guard(path.Get(), true, mV::CbctFile, "1.0");
            guard.GetOutStream().write(reinterpret_cast<const char*>(data + 1),
                                       static_cast<std::streamsize>(size - 1));
            // A frame that cannot be written is the machine's fault, not the input's.
            if (!guard.Finish())
                std::abort();
        }
        read = model.OpenCbctFile(path.Get(), fuzz_budget::kVoxels);
    }
    else
    {
        read = model.ReadMvtString(FuzzBytes(data + 1, size - 1), fuzz_budget::kVoxels);
    }
    if (!read)
        return 0;
    const mVCbct& volume = *model.GetCbct();
    mVBox box;
    volume.CalculatePixelBox(box);
    volume.GetFrame();
    return 0;
}
