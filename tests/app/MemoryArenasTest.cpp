// The program's start-up bound on the allocator's arenas, which its test main sets as the
// program's main does: threads started afresh, as each opening of a case starts them, share
// the program's few arenas instead of taking new ones.
#include "app/MemoryArenas.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The arenas the allocator has made so far, by its own report.
int ArenaCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (!report)
        return -1;
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free(text);
    return count;
}

TEST(MemoryArenas, ThreadsStartedAfreshShareTheProgramsArenas)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the allocator here is not glibc's, whose arenas are bounded";
#endif
    // Many threads at once, each holding what it allocated until all have, as an opening's
    // downloads and decoders hold their photos.
    constexpr int kThreads = 6 * MemoryArenas::kMost;
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool release = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&]
            {
                std::vector<char> held(64 * 1024, 'x');
                std::unique_lock<std::mutex> lock(mutex);
                ++holding;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            });
    int arenas = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding == kThreads; });
        arenas = ArenaCount();
        release = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GE(arenas, 1);
    EXPECT_LE(arenas, MemoryArenas::kMost)
        << kThreads << " threads holding memory took " << arenas << " arenas";
}
} // namespace
