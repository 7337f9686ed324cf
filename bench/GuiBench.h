#pragma once
// What the benchmarks that drive a view share: they need an X display with GL.

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_gui
{
// Shows view at 1024x768 and waits for its GL context; the failure, or null once it is ready.
template <class View> const char* ShowWithGL(View& view)
{
    view.resize(1024, 768);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return "the view was not exposed";
    for (int i = 0; i < 500 && !view.IsGLReady(); ++i)
        QTest::qWait(10);
    return view.IsGLReady() ? nullptr : "the view has no GL context";
}

// Runs the registered benchmarks inside a QApplication; without a display, runs the program
// again under a virtual one. release frees what the benchmarks hold while the application
// (and its GL context) still exists.
inline int RunGuiBenchmarks(int argc, char** argv, const char* program,
                            const std::function<void()>& release)
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
    {
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror((std::string(program) + ": xvfb-run").c_str());
        return 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    release();
    return 0;
}
} // namespace bench_gui
