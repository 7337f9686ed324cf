#pragma once
// Starts the local stand-in of the case server (tools/casestandin) with the interpreter the
// build found (MOLVEX_TEST_PYTHON) and reads the port it prints first.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace test_common
{
// As generous as the tests' other waits: an interpreter starting on a machine whose every core
// is busy may take many seconds. The port usually comes well within one.
constexpr int kStandInStartMs = 60000;

// The stand-in's port; 0 when it did not start, ended or printed nothing in time.
inline int StartStandIn(QProcess& process, const QStringList& arguments)
{
    const QDeadlineTimer deadline(kStandInStartMs);
    process.start(QStringLiteral(MOLVEX_TEST_PYTHON), arguments);
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime())))
        return 0;
    while (!process.canReadLine())
    {
        if (process.state() != QProcess::Running || deadline.hasExpired())
            return 0;
        process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return process.readLine().trimmed().toInt();
}
} // namespace test_common
