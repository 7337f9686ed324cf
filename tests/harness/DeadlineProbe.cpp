// A Qt test program whose suite set-ups are slow, for the tests of the batch runner
// (gtest_batches_test.py): its own deadline (TestDeadline) must name what ran long before the
// runner stops the process.
#include "common/TestDeadline.h"
#include "framework/mVCallOff.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
// Waits in the event loop, as the server client's waits do, until they are called off.
void WaitUntilCalledOff()
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop,
                     [&loop]
                     {
                         if (mVCallOff::IsCalledOff())
                             loop.quit();
                     });
    poll.start(20);
    loop.exec();
}

// Waits in the event loop for half the runner's limit.
void WaitHalfTheLimit()
{
    const char* limit = std::getenv("MOLVEX_CASE_LIMIT_S");
    QEventLoop loop;
    QTimer::singleShot(limit ? std::atoi(limit) * 500 : 0, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

class ProbeSetUpHangs : public ::testing::Test
{
public:
    static void SetUpTestSuite() { WaitUntilCalledOff(); }
};

TEST_F(ProbeSetUpHangs, Passes) {}

class ProbeSlowSetUp : public ::testing::Test
{
public:
    static void SetUpTestSuite() { WaitHalfTheLimit(); }
};

TEST_F(ProbeSlowSetUp, WaitsUntilCalledOff)
{
    WaitUntilCalledOff();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    test_common::InstallTestDeadline();
    return RUN_ALL_TESTS();
}
