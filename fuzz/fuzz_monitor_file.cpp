// The follow-up model file of the progress monitor: the input is the body, framed by a real
// guard (length word, header with a valid verify code) so the opener reaches the body reader.
#include "FuzzSupport.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVProcMonitor.h"
#include "kit/mV.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzPath path(mV::ConvertFileTypeExtension(mV::ModelFile));
    {
        mVFileGuard guard(path.Get(), true, mV::ModelFile, "2.0");
        guard.GetOutStream().write(reinterpret_cast<const char*>(data),
                                   static_cast<std::streamsize>(size));
        // A frame that cannot be written is the machine's fault, not the input's.
        if (!guard.Finish())
            std::abort();
    }
    mVModel model;
    model.OpenMonitorFile(path.Get());
    // What was read, also before a failure, is listed and searched like any scene entity.
    model.GetProcMonitor()->SetEnabled(true);
    std::vector<mVEntity*> entities;
    model.GetProcEntities(entities);
    for (mVEntity* entity : entities)
    {
        const auto* mesh = static_cast<const mVMesh*>(entity);
        if (mesh->GetVertexCount() > 0 && model.GetParentMesh(mesh->GetVertex(0)) == nullptr)
            std::abort();
    }
    return 0;
}
