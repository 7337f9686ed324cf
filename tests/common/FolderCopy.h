#pragma once
// A copy of a folder that tests may change, given back as it was made: many tests of a process
// share one copy (the case a stand-in serves, the sample case a program's tests open), and what
// one test changed in it must not reach the tests after it. A copy left as it was is kept (a
// look costs a listing); only a changed one is made again (a copy costs the whole folder).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

namespace test_common
{
// Every entry under folder, in a fixed order: each file with its size and time of change, each
// folder by its path.
inline QStringList EntriesUnder(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isDir() && !entry.isSymLink())
        {
            entries << entry.filePath() + QLatin1Char('/');
            continue;
        }
        // Nanoseconds: a file rewritten at once after its copy still shows.
        std::error_code failed;
        const auto changed = std::filesystem::last_write_time(
            QFile::encodeName(entry.filePath()).toStdString(), failed);
        entries << QStringLiteral("%1 %2 %3")
                       .arg(entry.filePath())
                       .arg(entry.size())
                       .arg(failed ? -1 : changed.time_since_epoch().count());
    }
    entries.sort();
    return entries;
}

class FolderCopy
{
public:
    // Changes every copy made, the first and each made again, before it counts as made.
    using Prepare = std::function<void(const QString& copy)>;
    enum class GivenBack
    {
        ByOwner,   // when the owner calls GiveBack
        AtEachTest // also as each test of the process starts (GiveBackAtEachTest)
    };

    // Copies source into parent (parent/<source's name>), making parent when missing.
    FolderCopy(QString source, const QString& parent, Prepare prepare = {},
               GivenBack when = GivenBack::ByOwner)
        : m_source(std::move(source)),
          m_path(QDir(parent).filePath(QFileInfo(m_source).fileName())),
          m_prepare(std::move(prepare))
    {
        if (!Make())
            m_path.clear();
        else if (when == GivenBack::AtEachTest)
            AtEachTest().push_back(this);
    }
    ~FolderCopy()
    {
        std::vector<FolderCopy*>& copies = AtEachTest();
        copies.erase(std::remove(copies.begin(), copies.end(), this), copies.end());
    }
    FolderCopy(const FolderCopy&) = delete;
    FolderCopy& operator=(const FolderCopy&) = delete;

    // The copy; empty when it could not be made.
    const QString& Path() const { return m_path; }

    // The copy as it was made: made again when one of its entries was changed, added or removed
    // since. False when it could not be made again.
    bool GiveBack()
    {
        if (m_path.isEmpty())
            return false;
        if (EntriesUnder(m_path) == m_made)
            return true;
        return QDir(m_path).removeRecursively() && Make();
    }

    // Gives back every copy made AtEachTest; false when one could not be made again.
    static bool GiveBackAtEachTest()
    {
        bool whole = true;
        for (FolderCopy* copy : AtEachTest())
            whole = copy->GiveBack() && whole;
        return whole;
    }

private:
    static std::vector<FolderCopy*>& AtEachTest()
    {
        static std::vector<FolderCopy*> copies;
        return copies;
    }

    bool Make()
    {
        const QString parent = QFileInfo(m_path).path();
        if (m_source.isEmpty() || !QFileInfo(m_source).isDir() || !QDir().mkpath(parent) ||
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), m_source, parent}) != 0)
            return false;
        if (m_prepare)
            m_prepare(m_path);
        m_made = EntriesUnder(m_path);
        return true;
    }

    const QString m_source;
    QString m_path;
    const Prepare m_prepare;
    QStringList m_made;
};
} // namespace test_common
