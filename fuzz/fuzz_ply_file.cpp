// A PLY file of any bytes.
#include "FuzzSupport.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzFile file(data, size, "ply");
    mVReadWriteFile().ReadPLY(file.Get());
    return 0;
}
