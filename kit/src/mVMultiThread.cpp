/*
 * Starts a group of threads on one callback and lets the owner wait for them. The constructor
 * launches them at once; Start only detaches them and blocks until m_running, guarded by m_mutex,
 * falls to zero. The callback must therefore call FinishOne once per thread, and Start may run
 * only once, because detaching a thread twice throws.
 */
#include "kit/mVMultiThread.h"

#include <algorithm>
#include <sched.h>
#include <system_error>

mVMultiThread::mVMultiThread(int count, Callback callback, void* userData) : m_userData(userData)
{
    const int wanted = count > 0 ? count : 0;
    // Set before the first launch, since a thread may call FinishOne before the loop ends.
    m_running = wanted;
    m_threads.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i)
    {
        try
        {
            std::thread t(callback, this, i, m_userData);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_threads.push_back(std::move(t));
        }
        catch (const std::system_error&)
        {
            // The running threads still use this group: let them end before it goes away.
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                // Takes off the threads that never started: with 4 wanted and a failure at i = 2,
                // the count drops by 2.
                m_running -= wanted - i;
            }
            for (std::thread& t : m_threads)
                t.join();
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "mVMultiThread: cannot start a thread");
        }
    }
}

mVMultiThread::~mVMultiThread()
{
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

void mVMultiThread::Start()
{
    for (std::thread& t : m_threads)
        t.detach();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [this] { return m_running <= 0; });
}

void mVMultiThread::FinishOne()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    // Notified under the lock, so Start cannot return and let the group be destroyed while
    // m_finished is still in use.
    m_finished.notify_one();
}

int mVMultiThread::GetThreadCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_threads.size());
}

int mVMultiThread::UsableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}
