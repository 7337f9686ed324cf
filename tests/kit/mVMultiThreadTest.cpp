/*
 * Runs callback groups through mVMultiThread and checks that Start returns once every callback has
 * reported in, that a count of zero or less starts nothing, and that UsableCores follows the
 * affinity mask. Square writes the slots of its own index in a shared Work, raises an atomic
 * counter, then reports through FinishOne. The test thread reads the slots after Start has
 * returned.
 */
#include "kit/mVMultiThread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
struct Work
{
    // No square is -1, so an index that never ran is noticed even at index 0, whose correct result
    // is 0.
    explicit Work(int n) : squares(n, -1), groups(n, nullptr) {}
    std::vector<int> squares;           // one slot per thread
    std::vector<mVMultiThread*> groups; // the group each callback was handed
    std::atomic<int> done{0};
};

void Square(mVMultiThread* group, int index, void* userData)
{
    auto* work = static_cast<Work*>(userData);
    work->squares[index] = index * index;
    work->groups[index] = group;
    ++work->done;
    // Must stay last: it is what lets Start return, and the test reads the slots straight after
    // that.
    group->FinishOne();
}

void ExpectAllRan(const Work& w, const mVMultiThread* group)
{
    for (std::size_t i = 0; i < w.squares.size(); ++i)
    {
        EXPECT_EQ(w.squares[i], static_cast<int>(i * i));
        EXPECT_EQ(w.groups[i], group);
    }
}
} // namespace

TEST(mVMultiThread, RunsEveryIndexOnceAndStartWaitsForAll)
{
    for (int n : {1, 3, 16})
    {
        Work w(n);
        // Work is declared before the group, so it is destroyed after it and outlives the threads
        // that write to it.
        mVMultiThread group(n, Square, &w);
        EXPECT_EQ(group.GetThreadCount(), n);
        group.Start();
        EXPECT_EQ(w.done.load(), n);
        ExpectAllRan(w, &group);
    }
}

TEST(mVMultiThread, ZeroOrNegativeCountStartsNothing)
{
    for (int n : {0, -2})
    {
        // Square would write through this null pointer, so the loop also depends on no callback
        // running.
        mVMultiThread group(n, Square, nullptr);
        EXPECT_EQ(group.GetThreadCount(), 0);
        group.Start();
    }
}

TEST(mVMultiThread, CallbacksFinishedBeforeStartStillLetItReturn)
{
    Work w(4);
    mVMultiThread group(4, Square, &w);
    while (w.done.load() < 4)
        std::this_thread::yield();
    group.Start();
    ExpectAllRan(w, &group);
}

TEST(mVMultiThread, SecondStartIsAnInvalidArgument)
{
    Work w(2);
    mVMultiThread group(2, Square, &w);
    group.Start();
    try
    {
        group.Start();
        FAIL() << "no error";
    }
    catch (const std::system_error& e)
    {
        EXPECT_EQ(e.code(), std::errc::invalid_argument);
    }
}

TEST(mVMultiThread, GroupDestroyedWithoutStartWaitsForItsThreads)
{
    Work w(6);
    {
        mVMultiThread group(6, Square, &w);
    }
    EXPECT_EQ(w.done.load(), 6);
}

namespace
{
// The first group's callbacks wait until the second group has been started and finished:
// a counter shared by the groups would keep the second Start waiting for the first group.
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

void WaitAtGate(mVMultiThread* group, int, void* userData)
{
    auto* gate = static_cast<Gate*>(userData);
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->opened.wait(lock, [gate] { return gate->open; });
    // wait returns with the mutex held; releasing it lets the other callbacks through before this
    // one reports.
    lock.unlock();
    group->FinishOne();
}
} // namespace

TEST(mVMultiThread, GroupsRunningTogetherKeepTheirOwnCounts)
{
    Gate gate;
    mVMultiThread waiting(3, WaitAtGate, &gate);
    // Start blocks until the gate opens, which happens further down on the test thread, so calling
    // it there would hang.
    std::thread starter([&] { waiting.Start(); });

    Work w(5);
    mVMultiThread quick(5, Square, &w);
    quick.Start();
    ExpectAllRan(w, &quick);

    {
        const std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_all();
    starter.join();
}

TEST(mVMultiThread, UsableCoresFollowTheAffinity)
{
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original))
            allowed.push_back(cpu);
    EXPECT_EQ(mVMultiThread::UsableCores(), static_cast<int>(allowed.size()));
    for (std::size_t count = 1; count <= std::min<std::size_t>(2, allowed.size()); ++count)
    {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < count; ++i)
            CPU_SET(allowed[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof(some), &some), 0);
        EXPECT_EQ(mVMultiThread::UsableCores(), static_cast<int>(count));
    }
    // The mask stays with the calling thread, so leaving it narrowed would affect tests that run
    // later.
    ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
}
