#pragma once
// Every test of a widget test program ends within a limit of its own, inside the batch runner's
// (tests/common/gtest_batches.py): once a test has run that long, it fails naming what it waits
// for (the dialogs up, the window's note of the wait), every wait of the server client is
// called off and the dialogs up are closed, so that the code under test unwinds and the next
// test starts clean. The limit counts as the runner's does, from the end of the test before (or
// the program's start), so that a slow suite set-up is named here before the runner stops the
// process. The timer runs in whatever event loop the test or the set-up waits in.

#include "framework/mVCallOff.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace test_common
{
class TestDeadline : public ::testing::EmptyTestEventListener
{
public:
    explicit TestDeadline(std::chrono::milliseconds limit) : m_limit(limit) {}

    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        Restart("the program's set-up");
    }
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override
    {
        m_where = std::string("the set-up of suite ") + suite.name();
    }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        mVCallOff::Resume();
        m_where.clear();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        mVCallOff::Resume();
        Restart(std::string("the tear-down of suite ") + test.test_suite_name());
    }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override
    {
        m_where = "the environment's tear-down";
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { m_timer.reset(); }

    // What the program shows that a test could be waiting for.
    static QStringList WhatIsUp()
    {
        QStringList up;
        for (QWidget* window : QApplication::topLevelWidgets())
        {
            if (!window->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(window))
                up << QStringLiteral("a message box \"%1\"").arg(box->text());
            else if (qobject_cast<QDialog*>(window))
                up << QStringLiteral("a dialog %1 \"%2\"")
                          .arg(QLatin1String(window->metaObject()->className()),
                               window->windowTitle());
            if (auto* note = window->findChild<QLabel*>(QStringLiteral("waitNote"));
                note && note->isVisible())
                up << QStringLiteral("the window's wait \"%1\"").arg(note->text());
        }
        return up;
    }

private:
    void Restart(const std::string& where)
    {
        m_where = where;
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Expire(); });
        m_timer->start(static_cast<int>(m_limit.count()));
    }

    void Expire()
    {
        const QStringList up = WhatIsUp();
        ADD_FAILURE() << (m_where.empty() ? std::string("the test") : m_where)
                      << " ran past the limit of " << m_limit.count()
                      << " ms counted from the end of the test before; it waited with "
                      << (up.isEmpty() ? QStringLiteral("nothing shown")
                                       : up.join(QStringLiteral(", ")))
                             .toStdString();
        mVCallOff::CallOff();
        // Each dialog's own loop ends with it; a dialog that refuses to close is left.
        for (int tries = 0; tries < 20 && QApplication::activeModalWidget(); ++tries)
        {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

    const std::chrono::milliseconds m_limit;
    std::unique_ptr<QTimer> m_timer;
    std::string m_where; // empty while a test runs
};

// The deadline leaves this share of the runner's limit to unwind and report.
constexpr double kDeadlineShareOfTheRunnersLimit = 0.9;
// The runner's limit when it does not say (a program run by hand).
constexpr int kRunnersLimitSeconds = 300;

// Installs the deadline for every test of the program, inside the limit the batch runner gives
// the program (MOLVEX_CASE_LIMIT_S).
inline void InstallTestDeadline()
{
    const char* given = std::getenv("MOLVEX_CASE_LIMIT_S");
    const int said = given ? std::atoi(given) : 0;
    const int runners = said > 0 ? said : kRunnersLimitSeconds;
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new TestDeadline(std::chrono::milliseconds(
            static_cast<long long>(runners * 1000 * kDeadlineShareOfTheRunnersLimit))));
}
} // namespace test_common
