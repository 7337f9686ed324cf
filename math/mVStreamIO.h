#pragma once
// Little-endian binary values on standard streams, the record encoding of every case file.
// The host is little-endian (x86-64), so values are copied as they lie in memory.

#include <cstdint>
#include <istream>
#include <ostream>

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
} // namespace mVStreamIO
