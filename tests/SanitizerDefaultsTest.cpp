// The leak check of a sanitized test program whose thread holds the thread-local blocks of many
// libraries loaded at run time, as the program tests hold Mesa's and LLVM's at exit.
#include "common/ScratchDir.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <string>

namespace
{
// Each loaded copy of the probe gets a block of its own; with this many, some land 16 bytes
// past a page boundary.
constexpr int kProbeCopies = 100;
using HoldFunction = void (*)(void*);
} // namespace

TEST(SanitizerDefaults, LeakCheckScansThreadLocalsOfLoadedLibraries)
{
    test_common::ScratchDir dir;
    for (int i = 0; i < kProbeCopies; ++i)
    {
        // Distinct files, so the loader keeps each copy as a module of its own.
        const std::string copy = dir.File("probe" + std::to_string(i) + ".so");
        std::filesystem::copy_file(MOLVEX_TEST_TLS_PROBE, copy);
        void* library = dlopen(copy.c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto hold = reinterpret_cast<HoldFunction>(dlsym(library, "mvTlsProbeHold"));
        ASSERT_NE(hold, nullptr);
        // Reachable through the copy's thread-local block only: no leak.
        hold(new int(i));
    }
    // In a child process, so that a faulting tracer fails the test instead of ending the run.
    EXPECT_EXIT(std::exit(__lsan_do_recoverable_leak_check()), ::testing::ExitedWithCode(0), "");
}
