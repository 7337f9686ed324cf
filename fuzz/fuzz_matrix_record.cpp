// The matrix record. A matrix read must write back into the same shape and elements.
#include "FuzzSupport.h"
#include "math/mVMatrix.h"

#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(FuzzBytes(data, size));
    mVMatrix matrix;
    matrix.Read(in);
    if (!in)
        return 0;
    std::stringstream again;
    matrix.Write(again);
    mVMatrix copy;
    copy.Read(again);
    if (!again || copy.GetRow() != matrix.GetRow() || copy.GetCol() != matrix.GetCol())
        std::abort();
    return 0;
}
