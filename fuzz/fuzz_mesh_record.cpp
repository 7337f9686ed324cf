// The mesh record of case files. A record read whole must write back into one that reads
// the same.
#include "FuzzSupport.h"
#include "core/mesh/mVMesh.h"

#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(FuzzBytes(data, size));
    mVMesh mesh;
    if (!mesh.Read(in, 0, nullptr))
        return 0;
    std::stringstream again;
    mesh.Write(again, 0);
    mVMesh copy;
    if (!copy.Read(again, 0, nullptr) || copy.GetVertexCount() != mesh.GetVertexCount() ||
        copy.GetFaceCount() != mesh.GetFaceCount() || copy.GetEdgeCount() != mesh.GetEdgeCount())
        std::abort();
    return 0;
}
