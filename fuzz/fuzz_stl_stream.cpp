// A binary STL handed over as a stream.
#include "FuzzSupport.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(FuzzBytes(data, size));
    mVReadWriteFile().ReadSTL(in);
    return 0;
}
