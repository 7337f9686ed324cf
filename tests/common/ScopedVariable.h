#pragma once
// Sets an environment variable for a scope; its earlier value, or its absence, comes back.
// Adding a variable while other threads run moves the environment under any of them reading it,
// so a variable a test sets there must be in the environment from the start
// (CaseEnvironment.cpp): otherwise the test fails and the variable is left as it was.

#include "common/ProcessThreads.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace test_common
{
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_was(qgetenv(name))
    {
        if (!m_wasSet && ProcessThreads() > 1)
        {
            ADD_FAILURE() << name << " is not in the environment while other threads run; put it "
                          << "among the variables set before any thread starts";
            return;
        }
        m_set = true;
        qputenv(m_name, value);
    }
    ~ScopedVariable()
    {
        if (!m_set)
            return;
        if (m_wasSet)
            qputenv(m_name, m_was);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_was;
    bool m_set = false;
};
} // namespace test_common
