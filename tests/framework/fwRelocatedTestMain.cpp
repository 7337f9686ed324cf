// Test entry for tests of files kept beside the program ("config.ini"): the executable
// copies itself into a fresh temporary folder and runs from there, so parallel runs and
// the build folder stay untouched.
#include "common/ConnectWarningGuard.h"
#include "common/ProgramScale.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
int RunRelocated(char** argv)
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
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("MV_TEST_RELOCATED"))
        return RunRelocated(argv);
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine shares GL contexts with the widgets; the attribute must precede the app.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef MOLVEX_APP_TEST_SCALE
    test_common::UseProgramScale(MOLVEX_APP_TEST_SCALE);
#endif
    QApplication app(argc, argv);
    test_common::InstallConnectWarningGuard();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
