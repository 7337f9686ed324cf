// A GoogleTest program whose cases misbehave on purpose, for the tests of the batch runner
// (gtest_batches_test.py). It is not one of the suite's test programs: its cases crash and hang.
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

namespace
{
bool Asked(const char* variable)
{
    return std::getenv(variable) != nullptr;
}

// Fails in its tear-down when asked to, after every case.
class ProbeEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (Asked("MOLVEX_PROBE_TEAR_DOWN_FAILS"))
            ADD_FAILURE() << "the probe's environment fails in its tear-down";
    }
};

bool g_marked = false;
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (Asked("MOLVEX_PROBE_UNLISTABLE"))
    {
        std::cerr << "the probe refuses to list its cases\n";
        return 2;
    }
    ::testing::AddGlobalTestEnvironment(new ProbeEnvironment);
    return RUN_ALL_TESTS();
}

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

// A case that passes only after another of the same process.
TEST(ProbeOrder, LeavesAMark)
{
    g_marked = true;
}

TEST(ProbeOrder, PassesOnlyAfterTheMark)
{
    EXPECT_TRUE(g_marked) << "the probe found no mark";
}

// A suite that fails once its cases have passed.
class ProbeSuiteTearDown : public ::testing::Test
{
public:
    static void TearDownTestSuite() { ADD_FAILURE() << "the probe's suite fails in its tear-down"; }
};

TEST_F(ProbeSuiteTearDown, Passes) {}

// gtest names a typed suite's cases "ProbeTyped/0.Case", ctest "ProbeTyped.Case<0>".
template <typename T> class ProbeTyped : public ::testing::Test
{
};

using ProbeTypes = ::testing::Types<char, int>;
TYPED_TEST_SUITE(ProbeTyped, ProbeTypes);

TYPED_TEST(ProbeTyped, FailsWithItsSize)
{
    ADD_FAILURE() << "the probe fails with size " << sizeof(TypeParam);
}

// A disabled typed suite: gtest lists its cases as "DISABLED_ProbeTypedOff/0.RunsOnlyIfAsked"
// and runs them only when asked for disabled tests.
template <typename T> class DISABLED_ProbeTypedOff : public ::testing::Test
{
};

TYPED_TEST_SUITE(DISABLED_ProbeTypedOff, ProbeTypes);

TYPED_TEST(DISABLED_ProbeTypedOff, RunsOnlyIfAsked)
{
    ADD_FAILURE() << "the probe's disabled case ran";
}
