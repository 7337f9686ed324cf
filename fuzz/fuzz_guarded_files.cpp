// The guarded case files: the first byte chooses the kind and version, the rest is the body.
// A real guard frames the body (length word, header with a valid verify code), so the
// openers get past the frame into the body readers.
#include "FuzzSupport.h"
#include "core/model/mVAttachGeoFixed.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "kit/mV.h"

#include <cstdlib>
#include <iterator>

namespace
{
struct Kind
{
    mV::FileType type;
    const char* version;
};

constexpr Kind kKinds[] = {
    {mV::ModelFile, "1.0"},   {mV::ModelFile, "2.0"}, {mV::MeasureFile, "1.0"},
    {mV::PlanFile, "1.0"},    {mV::PlanFile, "2.0"},  {mV::AttachmentFile, "1.0"},
    {mV::BracketFile, "1.0"},
};

void Open(mV::FileType type, const std::string& path)
{
    switch (type)
    {
    case mV::ModelFile:
        mVModel().OpenModelFile(path);
        break;
    case mV::MeasureFile:
        mVModel().OpenMeasureFile(path);
        break;
    case mV::PlanFile:
        mVModel().OpenPlanFile(path);
        break;
    case mV::AttachmentFile:
        mVAttachGeoFixed().LoadAtt(path);
        break;
    case mV::BracketFile:
        mVBracketGeo().Load(path);
        break;
    case mV::CbctFile:
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Kind& kind = kKinds[data[0] % std::size(kKinds)];
    const FuzzPath path(mV::ConvertFileTypeExtension(kind.type));
    {
        mVFileGuard guard(path.Get(), true, kind.type, kind.version);
        guard.GetOutStream().write(reinterpret_cast<const char*>(data + 1),
                                   static_cast<std::streamsize>(size - 1));
        // A frame that cannot be written is the machine's fault, not the input's.
        if (!guard.Finish())
            std::abort();
    }
    Open(kind.type, path.Get());
    return 0;
}
