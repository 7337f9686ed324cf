/*
 * Replaces the global new and delete operators with malloc and free and counts on the way. The
 * operators funnel into Allocate and Free, which update shared atomic counters from whichever
 * thread calls; the functions in test_common read or reset them.
 */
#include "common/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer runtime's own count (GCC ships no header of its allocator's interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
// Constant initialisation makes the counters usable by static constructors that allocate before
// main.
std::atomic<size_t> g_largestRequest{0};
std::atomic<int64_t> g_liveBytes{0};
std::atomic<int64_t> g_peakLiveBytes{0};

void* Allocate(size_t size) noexcept
{
    size_t largest = g_largestRequest.load();
    // A failed exchange reloads largest, so the loop ends once this size is stored or another
    // thread has stored one as large.
    while (size > largest && !g_largestRequest.compare_exchange_weak(largest, size))
    {
    }
    // operator new must return a non-null pointer even for size 0, which malloc does not promise.
    void* p = std::malloc(size != 0 ? size : 1);
    if (p != nullptr)
    {
        // Counts the block's usable size, not the requested one, because Free has only the pointer
        // and must subtract the same amount.
        const int64_t live = g_liveBytes += static_cast<int64_t>(malloc_usable_size(p));
        int64_t peak = g_peakLiveBytes.load();
        while (live > peak && !g_peakLiveBytes.compare_exchange_weak(peak, live))
        {
        }
    }
    return p;
}

void* AllocateOrThrow(size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void Free(void* p) noexcept
{
    // The size must be read before free, after which the pointer is no longer valid.
    if (p != nullptr)
        g_liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

namespace test_common
{
int64_t LiveBytes()
{
    return g_liveBytes.load();
}

int64_t HeapBytes()
{
#ifdef __SANITIZE_ADDRESS__
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks.
    return static_cast<int64_t>(heap.uordblks + heap.hblkhd);
#endif
}

namespace detail
{
void ResetLargestRequest()
{
    g_largestRequest = 0;
}

size_t LargestRequest()
{
    return g_largestRequest.load();
}

void ResetPeakLiveBytes()
{
    // Starts from the live bytes, not zero: with 1000 live and a peak of 1500, PeakLiveBytesOf
    // gives 500.
    g_peakLiveBytes = g_liveBytes.load();
}

int64_t PeakLiveBytes()
{
    return g_peakLiveBytes.load();
}
} // namespace detail
} // namespace test_common

// Visible, so that the libraries' requests reach them despite the build's hidden default.
#define MV_REPLACED __attribute__((visibility("default")))
MV_REPLACED void* operator new(size_t size)
{
    return AllocateOrThrow(size);
}
MV_REPLACED void* operator new[](size_t size)
{
    return AllocateOrThrow(size);
}
MV_REPLACED void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
MV_REPLACED void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
MV_REPLACED void operator delete(void* p) noexcept
{
    Free(p);
}
MV_REPLACED void operator delete[](void* p) noexcept
{
    Free(p);
}
MV_REPLACED void operator delete(void* p, size_t) noexcept
{
    Free(p);
}
MV_REPLACED void operator delete[](void* p, size_t) noexcept
{
    Free(p);
}
MV_REPLACED void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
MV_REPLACED void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
#undef MV_REPLACED
