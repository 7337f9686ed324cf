// Test entry for tests of files kept beside the program ("config.ini"): the executable
// copies itself into a fresh temporary folder and runs from there, so parallel runs and
// the build folder stay untouched.
#include "common/ConnectWarningGuard.h"
#include "common/FreshState.h"
#include "common/ProgramScale.h"
#include "common/Relocation.h"
#include "common/TestDeadline.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!test_common::IsRelocated())
        return test_common::RunRelocated(argv);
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
    test_common::InstallTestDeadline();
    test_common::InstallFreshState();
    test_common::InstallKeepBesideTheProgram();
    return RUN_ALL_TESTS();
}
