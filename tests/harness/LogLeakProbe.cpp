// A program whose cases leak the login token and a file address into the log, for the tests of
// the batch runner (gtest_batches_test.py): a leak fails the case that made it, and one made
// outside any case fails the environment's tear-down.
#include "framework/RestTestSupport.h"

#include <QDebug>
#include <gtest/gtest.h>

namespace
{
const ::testing::Environment* const g_guard =
    ::testing::AddGlobalTestEnvironment(new test_framework::DebugOutputGuard);
} // namespace

TEST(ProbeLog, LeaksTheToken)
{
    qDebug() << "the probe logs SECRET";
}

TEST(ProbeLog, LogsNothingSecret)
{
    qDebug() << "the probe logs nothing secret";
}

class ProbeLogSetUp : public ::testing::Test
{
public:
    static void SetUpTestSuite() { qDebug() << "the probe's suite logs /dl/photo.jpg"; }
};

TEST_F(ProbeLogSetUp, LogsNothingSecret) {}
