#pragma once
// A non-recursive lock with explicit Lock and UnLock calls.

#include "kit/mVKitExport.h"

#include <atomic>
#include <mutex>
#include <thread>

class MV_KIT_EXPORT mVLocker
{
public:
    mVLocker() = default;
    // Releases the lock if it is still held.
    ~mVLocker();
    mVLocker(const mVLocker&) = delete;
    mVLocker& operator=(const mVLocker&) = delete;

    // Blocks until acquired. Throws std::system_error (resource_deadlock_would_occur) when
    // the calling thread already holds it.
    void Lock();
    // Throws std::system_error (operation_not_permitted) and changes nothing when the
    // calling thread does not hold the lock.
    void UnLock();

private:
    bool IsLocked() const { return m_owner.load() != std::thread::id(); }

    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{}; // no id while idle
};
