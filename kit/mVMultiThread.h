#pragma once
// Runs one callback on a number of threads and lets the caller wait for all of them.

#include "kit/mVKitExport.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The threads start in the constructor. Every callback calls FinishOne exactly once, as its
// last action; Start returns when all have. Each group counts its own threads, so groups
// may run side by side. Thread-library failures surface as std::system_error.
class MV_KIT_EXPORT mVMultiThread
{
public:
    using Callback = void (*)(mVMultiThread* group, int index, void* userData);

    // Starts count threads (none for count <= 0); thread i calls callback(this, i, userData).
    // When a thread cannot be started, waits for those already started and throws
    // std::system_error (resource_unavailable_try_again).
    mVMultiThread(int count, Callback callback, void* userData);
    // Waits for threads that Start has not taken over, so a group never dies under them.
    ~mVMultiThread();
    mVMultiThread(const mVMultiThread&) = delete;
    mVMultiThread& operator=(const mVMultiThread&) = delete;

    // Detaches the threads and blocks until every callback has called FinishOne. A second
    // call throws std::system_error (invalid_argument): the threads are detached already.
    void Start();
    // Reports the end of one callback.
    void FinishOne();
    int GetThreadCount() const;
    // The cores this process may run on (its affinity), at least 1.
    static int UsableCores();

private:
    std::vector<std::thread> m_threads;
    void* m_userData = nullptr;
    std::condition_variable m_finished;
    mutable std::mutex m_mutex;
    int m_running = 0; // callbacks that have not called FinishOne; guarded by m_mutex
};
