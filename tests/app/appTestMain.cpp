// Test entry for the program's widget tests: one QApplication for the whole run, on the
// virtual X server the runner starts (Mesa's llvmpipe gives the 3D views their GL context).
#include "app/MemoryArenas.h"
#include "common/ConnectWarningGuard.h"
#include "common/FreshState.h"
#include "common/ProgramScale.h"
#include "common/Relocation.h"
#include "common/TestDeadline.h"
#include "render/mVRenderStatus.h"

#include <QApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The program's allocator, as its main sets it before any thread starts.
    MemoryArenas::Bound();
#ifdef MOLVEX_APP_TEST_RELOCATED
    // Its tests set the case server's address in the "config.ini" beside the program.
    if (!test_common::IsRelocated())
        return test_common::RunRelocated(argv);
#endif
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Mesa's driver keeps allocations until exit; kept mapped past its dlclose, the leak
    // checker can still name it (lsan.supp) instead of reporting an unknown module.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
#ifdef MOLVEX_APP_TEST_SCALE
    test_common::UseProgramScale(MOLVEX_APP_TEST_SCALE);
#endif
    QApplication app(argc, argv);
    test_common::InstallConnectWarningGuard();
    ::testing::InitGoogleTest(&argc, argv);
    test_common::InstallTestDeadline();
    test_common::InstallFreshState([] { mVRenderStatus::GetInstance()->Reset(); });
#ifdef MOLVEX_APP_TEST_RELOCATED
    test_common::InstallKeepBesideTheProgram();
#endif
    return RUN_ALL_TESTS();
}
