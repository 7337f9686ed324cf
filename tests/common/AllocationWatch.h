#pragma once
// Watches the allocations of a test program that links tests/common/AllocationWatch.cpp, which
// replaces the global allocation functions (the libraries' requests reach them too): the
// largest single request, and the bytes allocated and not yet freed.

#include <cstddef>
#include <cstdint>

namespace test_common
{
namespace detail
{
void ResetLargestRequest();
size_t LargestRequest();
void ResetPeakLiveBytes();
int64_t PeakLiveBytes();
} // namespace detail

// The largest single request made while read runs.
template <typename Read> size_t LargestRequestOf(Read read)
{
    detail::ResetLargestRequest();
    read();
    return detail::LargestRequest();
}

// Bytes taken through the allocation functions and not yet given back.
int64_t LiveBytes();

// The most bytes held at once while read runs, beyond those held when it began.
template <typename Read> int64_t PeakLiveBytesOf(Read read)
{
    const int64_t before = LiveBytes();
    detail::ResetPeakLiveBytes();
    read();
    return detail::PeakLiveBytes() - before;
}
// Bytes the C heap holds in use, what the libraries take with malloc (Qt's texts and arrays)
// included; from the sanitizer's allocator in a sanitizer build.
int64_t HeapBytes();
} // namespace test_common
