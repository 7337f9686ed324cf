#pragma once
// Shared pieces of the server-client tests: a suite fixture running the stand-in with the
// sample case, and the guard that watches the debug output of the whole program for the
// login token and file addresses.

#include "CaseStandIn.h"
#include "common/PeakMemory.h"
#include "common/ScratchDir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace test_framework
{
using test_common::ResetPeakRss;
using test_common::StatusKiB;

// Every debug message of the program: no message may hold the token or a file address of the
// stand-in ("/dl/"). A case fails for what it logged; what was logged outside any case fails
// the environment's tear-down. Waits are capped at 1 s so silent peers end quickly.
class DebugOutputGuard : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
    // Messages since the last call.
    static QStringList Take();

private:
    ::testing::TestEventListener* m_eachCase = nullptr; // owned by gtest's listeners meanwhile
};

class StandInSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static CaseStandIn& Server() { return *s_server; }
    // Content of a file of the sample case folder.
    static QByteArray CaseFile(const QString& name);
    // The file name of the case folder with this extension (first by name).
    static QString CaseFileName(const QString& extension);

    static std::unique_ptr<test_common::ScratchDir> s_scratch;
    static std::unique_ptr<CaseStandIn> s_server;
};
} // namespace test_framework
