#pragma once
// Bounds for counts read from case files: a count must not promise more than the stream holds.

#include <cstdint>
#include <istream>

namespace mVRecordIO
{
// Bytes between the read position and the end; -1 when the stream cannot tell.
int64_t RemainingBytes(std::istream& in);
// True when count records of recordSize bytes can follow: count not negative and, where the
// stream can tell, not beyond its end. Otherwise the stream is set failed.
bool CountFits(std::istream& in, int64_t count, int64_t recordSize);
} // namespace mVRecordIO
