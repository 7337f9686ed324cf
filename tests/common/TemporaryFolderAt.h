#pragma once
// Points the process's temporary folder (TMPDIR) at a folder while it lives, so that what the
// program writes to temporary files lands there (a small disk, a folder that cannot be
// written).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace test_common
{
class TemporaryFolderAt
{
public:
    explicit TemporaryFolderAt(const QString& folder)
        : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_saved(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderAt()
    {
        if (m_had)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    bool m_had;
    QByteArray m_saved;
};
} // namespace test_common
