#include "kit/mVLocker.h"

#include <functional>
#include <gtest/gtest.h>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
std::errc CodeOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::system_error& e)
    {
        return static_cast<std::errc>(e.code().value());
    }
    return std::errc();
}
} // namespace

TEST(mVLocker, UnLockWithoutLockIsNotPermittedAndLeavesItIdle)
{
    mVLocker locker;
    EXPECT_EQ(CodeOf([&] { locker.UnLock(); }), std::errc::operation_not_permitted);
    locker.Lock(); // still idle: taking it works
    locker.UnLock();
    EXPECT_EQ(CodeOf([&] { locker.UnLock(); }), std::errc::operation_not_permitted);
}

// The locker is destroyed still held: its destructor releases it (the sanitizers report a
// mutex destroyed while locked).
TEST(mVLocker, RelockingFromTheHolderIsReportedInsteadOfDeadlocking)
{
    mVLocker locker;
    locker.Lock();
    EXPECT_EQ(CodeOf([&] { locker.Lock(); }), std::errc::resource_deadlock_would_occur);
}

TEST(mVLocker, OnlyTheHolderMayUnlock)
{
    mVLocker locker;
    locker.Lock();
    std::errc fromOther{};
    std::thread([&] { fromOther = CodeOf([&] { locker.UnLock(); }); }).join();
    EXPECT_EQ(fromOther, std::errc::operation_not_permitted);
    locker.UnLock(); // the holder still holds it
}

TEST(mVLocker, ExcludesOtherThreads)
{
    mVLocker locker;
    long counter = 0; // deliberately unsynchronised but for the locker
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    locker.Lock();
                    ++counter;
                    locker.UnLock();
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
}
