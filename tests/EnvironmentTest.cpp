// The variables tests set while other threads run (the web engine's, the network's) only ever
// replace a value: adding one moves glibc's array of variables, and a thread reading it then
// reads freed memory.
#include "common/ScopedVariable.h"

#include <condition_variable>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// A thread that waits until it goes.
class OtherThread
{
public:
    OtherThread()
        : m_thread(
              [this]
              {
                  std::unique_lock<std::mutex> lock(m_mutex);
                  // The predicate covers a destructor that sets m_done before this wait begins, as
                  // well as spurious wake-ups.
                  m_woken.wait(lock, [this] { return m_done; });
              })
    {
    }
    ~OtherThread()
    {
        {
            // The lock must be released before join(): the thread needs the mutex to return from
            // its wait, and holding it here would deadlock.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_woken.notify_one();
        m_thread.join();
    }
    OtherThread(const OtherThread&) = delete;
    OtherThread& operator=(const OtherThread&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_done = false;
    // Declared last, so that the mutex, the condition variable and the flag exist before the
    // thread that uses them starts.
    std::thread m_thread;
};

class ReservedVariable : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ReservedVariable, IsSetBesideAThreadWithoutMovingTheEnvironment)
{
    const char* name = GetParam();
    const OtherThread other;
    const QByteArray was = qgetenv(name);
    // glibc reallocates this array when a variable is added, so an unchanged pointer shows that a
    // value was replaced. The comparison comes after the scope, which covers the restoring too.
    char** const array = environ;
    {
        const test_common::ScopedVariable variable(name, "4321");
        EXPECT_EQ(qgetenv(name), "4321");
    }
    EXPECT_EQ(environ, array);
    EXPECT_EQ(qgetenv(name), was);
}

// These names must be in the environment before the program starts; otherwise setting them would
// be an addition, which ScopedVariable reports as a failure beside another thread.
INSTANTIATE_TEST_SUITE_P(
    Tests, ReservedVariable,
    ::testing::Values("MOLVEX_HTTP_TIMEOUT_CAP_MS", "MOLVEX_HTTP_GRACE_CAP_MS",
                      "MOLVEX_HTTP_SIZE_CAP_BYTES", "MOLVEX_PHOTO_DEADLINE_CAP_MS",
                      "MOLVEX_OBJECT_STORE_ENDPOINT", "MOLVEX_UPDATE_URL", "TMPDIR"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

constexpr const char* kUnreserved = "MOLVEX_TEST_UNRESERVED";

TEST(UnreservedVariable, BesideAThreadFailsTheTestAndIsLeftOut)
{
    ASSERT_FALSE(qEnvironmentVariableIsSet(kUnreserved));
    const OtherThread other;
    char** const array = environ;
    // The macro catches the reported failure and fails this test if none comes or its text
    // differs.
    EXPECT_NONFATAL_FAILURE(test_common::ScopedVariable(kUnreserved, "1"),
                            "MOLVEX_TEST_UNRESERVED is not in the environment while other threads "
                            "run");
    EXPECT_FALSE(qEnvironmentVariableIsSet(kUnreserved));
    EXPECT_EQ(environ, array);
}

TEST(UnreservedVariable, WithNoOtherThreadIsSetAndGoesAgain)
{
    // A leftover thread would make ScopedVariable refuse the addition; OtherThread joins in its
    // destructor, so the tests above leave none of theirs.
    ASSERT_EQ(test_common::ProcessThreads(), 1);
    {
        const test_common::ScopedVariable variable(kUnreserved, "1");
        EXPECT_EQ(qgetenv(kUnreserved), "1");
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet(kUnreserved));
}
} // namespace
