#pragma once
// Test programs that keep files beside the program ("config.ini") run from a copy of
// themselves in a fresh temporary folder, so that parallel runs and the build folder stay
// untouched. Many tests run in one such process: each finds the files beside the program as
// the test before it found them (KeepBesideTheProgram).

#include <QCoreApplication>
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
// True in the copy.
inline bool IsRelocated()
{
    return qEnvironmentVariableIsSet("MV_TEST_RELOCATED");
}

// Runs the program's copy with the same arguments; its exit code.
inline int RunRelocated(char** argv)
{
    QTemporaryDir folder;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString copy = folder.path() + '/' + QFileInfo(self).fileName();
    if (!folder.isValid() || !QFile::copy(self, copy))
        return 2;
    const QByteArray copyPath = QFile::encodeName(copy);
    setenv("MV_TEST_RELOCATED", "1", 1);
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
// in-process cache the program's settings read.
class KeepBesideTheProgram : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        namespace fs = std::filesystem;
        m_kept = std::make_unique<QTemporaryDir>();
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
            if (!IsProgram(entry))
                fs::copy(entry.path(), Kept() / entry.path().filename(),
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        QSettings config(ConfigPath(), QSettings::IniFormat);
        m_config.clear();
        for (const QString& key : config.allKeys())
            m_config.emplace_back(key, config.value(key));
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        namespace fs = std::filesystem;
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
            if (!IsProgram(entry))
                fs::remove_all(entry.path());
        for (const fs::directory_entry& entry : fs::directory_iterator(Kept()))
            fs::copy(entry.path(), Folder() / entry.path().filename(),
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
    static std::filesystem::path Folder()
    {
        return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    }
    static QString ConfigPath()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
    }
    static bool IsProgram(const std::filesystem::directory_entry& entry)
    {
        const std::filesystem::path self =
            QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
        return entry.path().filename() == self.filename();
    }
    std::filesystem::path Kept() const { return QFile::encodeName(m_kept->path()).toStdString(); }

    std::unique_ptr<QTemporaryDir> m_kept;
    std::vector<std::pair<QString, QVariant>> m_config;
};

inline void InstallKeepBesideTheProgram()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new KeepBesideTheProgram);
}
} // namespace test_common
