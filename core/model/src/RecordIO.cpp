/*
 * Measures the rest of a stream by seeking to its end and back, and checks record counts against
 * it.
 */
#include "core/model/src/RecordIO.h"

namespace mVRecordIO
{
int64_t RemainingBytes(std::istream& in)
{
    if (!in)
        return -1;
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1))
        return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    // A failed seek to the end is cleared so that the seek back is still tried.
    in.clear(in.rdstate() & ~std::ios::failbit);
    in.seekg(here);
    if (end == std::streampos(-1) || !in)
        return -1;
    return static_cast<int64_t>(end - here);
}

bool CountFits(std::istream& in, int64_t count, int64_t recordSize)
{
    const int64_t left = RemainingBytes(in);
    // With 20 bytes left, 3 records of 8 bytes (24) are refused; an unknown remainder passes.
    if (count < 0 || (left >= 0 && count * recordSize > left))
    {
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}
} // namespace mVRecordIO
