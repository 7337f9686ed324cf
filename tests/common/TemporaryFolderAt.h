#pragma once
// Points the process's temporary folder (TMPDIR) at a folder while it lives, so that what the
// program writes to temporary files lands there (a small disk, a folder that cannot be
// written).

#include "common/ScopedVariable.h"

#include <QFile>
#include <QString>

namespace test_common
{
class TemporaryFolderAt
{
public:
    explicit TemporaryFolderAt(const QString& folder)
        : m_variable("TMPDIR", QFile::encodeName(folder))
    {
    }

private:
    ScopedVariable m_variable;
};
} // namespace test_common
