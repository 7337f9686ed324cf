// A GoogleTest program whose cases misbehave on purpose, for the tests of the batch runner
// (gtest_batches_test.py). It is not one of the suite's test programs: its cases crash and hang.
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

TEST(Probe, Passes)
{
    std::cout << "the probe passes\n";
}

TEST(Probe, Fails)
{
    ADD_FAILURE() << "the probe fails here";
}

TEST(Probe, Crashes)
{
    std::cout << "the probe is about to crash" << std::endl;
    std::abort();
}

TEST(Probe, Hangs)
{
    std::this_thread::sleep_for(std::chrono::minutes(10));
}

TEST(Probe, Skips)
{
    GTEST_SKIP() << "the probe skips";
}

TEST(Probe, PassesButTheProgramFailsAtExit)
{
    std::atexit([] { std::_Exit(3); });
}

TEST(Probe, PassesAfterTheOthers)
{
    std::cout << "the probe passes again\n";
}

// gtest names a parameterised case's value after its name where it reports a failure.
class ProbeValues : public ::testing::TestWithParam<int>
{
};

TEST_P(ProbeValues, FailsWithItsValue)
{
    ADD_FAILURE() << "the probe fails with " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeValues, ::testing::Values(7));
