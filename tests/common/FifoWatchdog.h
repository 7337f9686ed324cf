#pragma once
// A FIFO made at a path where the code under test must refuse it unopened: opening a FIFO for
// reading waits for a writer. Should a reader still wait after the time-out, the watchdog
// opens the FIFO for writing and closes it again, so the reader gets an end of file and the
// test fails (Stop answers true) instead of hanging.

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace test_common
{
class FifoWatchdog
{
public:
    explicit FifoWatchdog(std::string path,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : m_path(std::move(path)), m_made(::mkfifo(m_path.c_str(), 0600) == 0)
    {
        if (m_made)
            m_thread = std::thread([this, timeout] { Watch(timeout); });
    }
    ~FifoWatchdog() { Stop(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool Made() const { return m_made; }
    // Ends the watch; true when a reader had to be released.
    bool Stop()
    {
        m_stopped = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    void Watch(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!m_stopped)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() < end)
                continue;
            // Without a reader waiting a non-blocking open for writing fails at once.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                m_fired = true;
                ::close(fd);
            }
        }
    }

    std::string m_path;
    bool m_made;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};
} // namespace test_common
