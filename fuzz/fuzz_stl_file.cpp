// An STL file of any bytes: binary or ASCII by its size, as the reader decides.
#include "FuzzSupport.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzFile file(data, size, "stl");
    mVReadWriteFile().ReadSTL(file.Get());
    return 0;
}
