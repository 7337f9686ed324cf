/*
 * Names the source of a stream, reports refused records on stderr and checks claimed counts
 * against the bytes left. SetSource keeps its data in slots on the stream itself, where Refuse and
 * RemainingBytes look it up. CountFits builds on both, so a reader can call it before allocating
 * for a count.
 */
#include "math/mVStreamIO.h"

#include <iostream>
#include <limits>

namespace
{
// Per-stream slots: the source name (pword), whether a refusal was reported and the known
// size plus one (iword; 0 when not known).
int NameSlot()
{
    static const int slot = std::ios_base::xalloc();
    return slot;
}

int SizeSlot()
{
    static const int slot = std::ios_base::xalloc();
    return slot;
}

int ReportedSlot()
{
    static const int slot = std::ios_base::xalloc();
    return slot;
}

// The read position even on a failed stream; -1 when the stream cannot tell.
int64_t Offset(std::istream& in)
{
    // tellg returns -1 on a failed stream, so the state is cleared for the call and put back
    // afterwards.
    const std::ios_base::iostate state = in.rdstate();
    in.clear();
    const std::streampos at = in.tellg();
    in.clear(state);
    return at == std::streampos(-1) ? -1 : static_cast<int64_t>(at);
}
} // namespace

namespace mVStreamIO
{
// Only the pointer is kept, so name must outlive its use through the stream. A size of 0 is stored
// as 1, which keeps it apart from an untouched slot.
void SetSource(std::ios_base& stream, const std::string* name, int64_t size)
{
    stream.pword(NameSlot()) = const_cast<std::string*>(name);
    stream.iword(SizeSlot()) = size >= 0 ? static_cast<long>(size) + 1 : 0;
}

void ReportRefusal(const std::string& source, const std::string& record, int64_t offset,
                   const std::string& expected)
{
    std::cerr << source << ": refused " << record
              << (offset >= 0 ? " at offset " + std::to_string(offset) : std::string())
              << ": expected " << expected << std::endl;
}

bool Refuse(std::istream& in, const std::string& record, const std::string& expected)
{
    long& reported = in.iword(ReportedSlot());
    if (reported == 0)
    {
        // Set before the pword call, which may invalidate the reference. Later refusals on the
        // same stream print nothing, so the first cause is the one shown.
        reported = 1;
        const auto* name = static_cast<const std::string*>(in.pword(NameSlot()));
        ReportRefusal(name != nullptr ? *name : std::string("stream"), record, Offset(in),
                      expected);
    }
    in.setstate(std::ios::failbit);
    return false;
}

int64_t RemainingBytes(std::istream& in)
{
    if (!in)
        return -1;
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1))
        return -1;
    const long knownSize = in.iword(SizeSlot());
    // Size 100 is stored as 101, so position 40 gives 60.
    if (knownSize > 0)
        return std::max<int64_t>(0, knownSize - 1 - static_cast<int64_t>(here));
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    // A failbit left by the seek to the end would stop seekg from restoring the position.
    in.clear(in.rdstate() & ~std::ios::failbit);
    in.seekg(here);
    if (end == std::streampos(-1) || !in)
        return -1;
    return static_cast<int64_t>(end - here);
}

bool CountFits(std::istream& in, int64_t count, int64_t recordSize, const char* record,
               std::size_t* reserve)
{
    if (count < 0)
        return Refuse(in, record, "a count of 0 or more, got " + std::to_string(count));
    // With 90 bytes left and records of 40, 90 / 40 = 2, so a count of 3 is refused.
    const int64_t left = RemainingBytes(in);
    // Divided, so that a forged count cannot overflow the product.
    if (left >= 0 && recordSize > 0 && count > left / recordSize)
        return Refuse(in, record,
                      std::to_string(count) + " records of " + std::to_string(recordSize) +
                          " bytes or more, only " + std::to_string(left) + " bytes left");
    if (left < 0 && static_cast<uint64_t>(count) >
                        std::numeric_limits<std::size_t>::max() / std::max<int64_t>(recordSize, 1))
        return Refuse(in, record,
                      "a count whose records fit in memory, got " + std::to_string(count));
    // When the bytes left are unknown, the reserve is capped so that a huge claimed count does not
    // cause a huge allocation up front.
    if (reserve != nullptr)
        *reserve = static_cast<std::size_t>(left >= 0 ? count : std::min(count, UnvouchedReserve));
    return true;
}
} // namespace mVStreamIO
