#pragma once
// Test programs that keep files beside the program ("config.ini") run from a copy of
// themselves in a fresh temporary folder, so that parallel runs and the build folder stay
// untouched. Many tests run in one such process: each finds the files beside the program as
// the test before it found them (KeepBesideTheProgram). Only the copy is ever changed: a program
// run in place, whatever its environment says, makes its copy and runs that.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test_common
{
namespace relocation
{
// Names the copy's folder to the copy.
constexpr const char* kVariable = "MV_TEST_RELOCATED";
// The temporary folder that RunRelocated makes: the copy's folder and the copies that
// KeepBesideTheProgram keeps lie in it, and go with it.
constexpr const char* kRootPrefix = "molvex-relocated-";
constexpr const char* kProgramFolder = "program";

// The folder of the running program, with its links resolved.
inline QString ProgramFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}
} // namespace relocation

// True in the copy: the program runs from the folder that RunRelocated made under the
// temporary folder and named to it. A program run in place is never taken for its copy.
inline bool IsRelocated()
{
    const QString folder = relocation::ProgramFolder();
    const QFileInfo root(QFileInfo(folder).path());
    return !folder.isEmpty() && qEnvironmentVariable(relocation::kVariable) == folder &&
           QFileInfo(folder).fileName() == QLatin1String(relocation::kProgramFolder) &&
           root.fileName().startsWith(QLatin1String(relocation::kRootPrefix)) &&
           root.path() == QFileInfo(QDir::tempPath()).canonicalFilePath();
}

// Runs the program's copy with the same arguments; its exit code.
inline int RunRelocated(char** argv)
{
    const QTemporaryDir root(QDir::tempPath() + QLatin1Char('/') +
                             QLatin1String(relocation::kRootPrefix) + QStringLiteral("XXXXXX"));
    const QString folder = QFileInfo(root.path()).canonicalFilePath() + QLatin1Char('/') +
                           QLatin1String(relocation::kProgramFolder);
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString copy = folder + QLatin1Char('/') + QFileInfo(self).fileName();
    if (!root.isValid() || !QDir().mkdir(folder) || !QFile::copy(self, copy))
        return 2;
    const QByteArray copyPath = QFile::encodeName(copy);
    setenv(relocation::kVariable, QFile::encodeName(folder).constData(), 1);
    const pid_t child = fork();
    if (child == 0)
    {
        argv[0] = const_cast<char*>(copyPath.constData());
        execv(copyPath.constData(), argv);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

// What a test writes beside the program is undone when it ends: the files there come back as
// they were when it started, and "config.ini" is written back through QSettings, whose
// in-process cache the program's settings read. It works only in the relocated copy, keeping
// what it copies inside the copy's own temporary folder; in any other folder it touches nothing
// and fails each test.
class KeepBesideTheProgram : public ::testing::EmptyTestEventListener
{
public:
    KeepBesideTheProgram() : m_relocated(IsRelocated()) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        namespace fs = std::filesystem;
        if (!m_relocated)
        {
            ADD_FAILURE() << "the files beside the program are given back only in its "
                             "relocated copy; in "
                          << Folder().toStdString() << " nothing was touched";
            return;
        }
        m_kept = std::make_unique<QTemporaryDir>(QFileInfo(Folder()).path() +
                                                 QStringLiteral("/kept-XXXXXX"));
        for (const fs::directory_entry& entry : fs::directory_iterator(Path(Folder())))
            if (!IsProgram(entry))
                fs::copy(entry.path(), Path(m_kept->path()) / entry.path().filename(),
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        QSettings config(ConfigPath(), QSettings::IniFormat);
        m_config.clear();
        for (const QString& key : config.allKeys())
            m_config.emplace_back(key, config.value(key));
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        namespace fs = std::filesystem;
        if (!m_kept)
            return;
        for (const fs::directory_entry& entry : fs::directory_iterator(Path(Folder())))
            if (!IsProgram(entry))
                fs::remove_all(entry.path());
        for (const fs::directory_entry& entry : fs::directory_iterator(Path(m_kept->path())))
            fs::copy(entry.path(), Path(Folder()) / entry.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        QSettings config(ConfigPath(), QSettings::IniFormat);
        config.clear();
        for (const auto& [key, value] : m_config)
            config.setValue(key, value);
        config.sync();
        if (m_config.empty())
            QFile::remove(ConfigPath());
        m_kept.reset();
    }

private:
    static QString Folder() { return QCoreApplication::applicationDirPath(); }
    static std::filesystem::path Path(const QString& path)
    {
        return QFile::encodeName(path).toStdString();
    }
    static QString ConfigPath() { return Folder() + QStringLiteral("/config.ini"); }
    static bool IsProgram(const std::filesystem::directory_entry& entry)
    {
        return entry.path().filename() == Path(QCoreApplication::applicationFilePath()).filename();
    }

    const bool m_relocated;
    std::unique_ptr<QTemporaryDir> m_kept;
    std::vector<std::pair<QString, QVariant>> m_config;
};

inline void InstallKeepBesideTheProgram()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new KeepBesideTheProgram);
}
} // namespace test_common
