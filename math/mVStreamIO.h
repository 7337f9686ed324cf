#pragma once
// Little-endian binary values on standard streams, the record encoding of every case file.
// The host is little-endian (x86-64), so values are copied as they lie in memory.
//
// The rules every reader of outside data follows (see the README's Conventions):
// - a count read from a stream goes through CountFits before anything is allocated for it;
// - a reader refuses through Refuse, which fails the stream and writes one debug line
//   naming the file (SetSource), the record, the offset and what was expected.

#include "math/mVMathExport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace mVStreamIO
{
template <typename T> inline void Write(std::ostream& out, const T& value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Reads into value only when all bytes arrived; otherwise value keeps its former content
// and the stream carries the failure.
template <typename T> inline bool Read(std::istream& in, T& value)
{
    T tmp;
    if (!in.read(reinterpret_cast<char*>(&tmp), sizeof(T)))
        return false;
    value = tmp;
    return true;
}

// Records reserved up front for a count the stream cannot vouch for; beyond it a reader
// grows with the bytes that actually arrive.
constexpr int64_t UnvouchedReserve = 1 << 16;

// Names the source of the stream (a file path) in its refusal lines; name must outlive the
// reading (null removes it). size, when not negative, is the stream's total length (a file
// opened for reading does not change), so that counts are checked without seeking to the
// end, which would make a file stream drop and read again its buffer.
MV_MATH_EXPORT void SetSource(std::ios_base& stream, const std::string* name, int64_t size = -1);

// Writes one refusal line to the debug output (standard error), for readers that hold a
// path rather than a stream; a negative offset (not known, or not about the content) leaves
// out " at offset <n>":
//   "<source>: refused <record> at offset <n>: expected <expected>"
MV_MATH_EXPORT void ReportRefusal(const std::string& source, const std::string& record,
                                  int64_t offset, const std::string& expected);

// Fails the stream and, unless a refusal on this stream was reported already, writes the
// refusal line at the stream's read position:
//   "<source>: refused <record> at offset <n>: expected <expected>"
// A stream without a source name is called "stream". Returns false.
MV_MATH_EXPORT bool Refuse(std::istream& in, const std::string& record,
                           const std::string& expected);

// Bytes between the read position and the end; -1 when the stream cannot tell (or has
// failed). The read position is kept.
MV_MATH_EXPORT int64_t RemainingBytes(std::istream& in);

// The count check every reader makes before it allocates: true when count records of at
// least recordSize bytes each can follow, i.e. count is not negative and, where the stream
// can tell its end, the records fit in what is left. Otherwise Refuse names record. When
// reserve is given it receives the number of records that may be reserved at once: count
// when the stream vouched for the bytes, at most UnvouchedReserve when it could not tell.
MV_MATH_EXPORT bool CountFits(std::istream& in, int64_t count, int64_t recordSize,
                              const char* record, std::size_t* reserve = nullptr);

// count values of T read into values (replaced), after CountFits; values grow with the
// bytes that arrive, so a forged count on a stream that cannot tell its end allocates no
// more than the bytes present. False on a refused count or a short stream.
template <typename T>
bool ReadValues(std::istream& in, int64_t count, std::vector<T>& values, const char* record)
{
    std::size_t reserve = 0;
    if (!CountFits(in, count, static_cast<int64_t>(sizeof(T)), record, &reserve))
        return false;
    values.clear();
    values.reserve(reserve);
    const std::size_t total = static_cast<std::size_t>(count);
    const std::size_t step = std::max<std::size_t>(reserve, 1);
    while (values.size() < total)
    {
        const std::size_t had = values.size();
        const std::size_t n = std::min(total - had, step);
        values.resize(had + n);
        if (!in.read(reinterpret_cast<char*>(values.data() + had),
                     static_cast<std::streamsize>(n * sizeof(T))))
            return Refuse(in, record, std::to_string(count) + " values, the stream ended first");
    }
    return true;
}
} // namespace mVStreamIO
