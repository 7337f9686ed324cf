// The time from a workbench "View" click to the case's first picture: MainWindow::ViewPlan
// against the stand-in of the case server on 127.0.0.1, then the first frame grabbed from the
// case view, on the sample and on the heavy case. Its floor in the same run: the library's
// opening of the same files (model, measure, plan) plus one frame of a case view of the same
// size. The phases of the opening are timed one by one on the same files and addresses: the
// case query and the downloads, the reading of the files, the tree building and the photos
// (the stand-in serves the model file as it is, so nothing is unzipped on this road).
// Without a display the program runs itself again under xvfb-run.
#include "GuiBench.h"
#include "app/MainWindow.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVTooth.h"
#include "framework/CaseStandIn.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVRestfulRecords.h"
#include "framework/mVTabWidget.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_app_open: wrong result: %s\n", what);
    std::abort();
}

const QString kCaseId = QString::number(test_framework::kSampleCaseId);
const QString kPlanId = QString::number(test_framework::kAlignerTreatmentId);
constexpr int kTeeth = 28;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A frame shows the case when much of it differs from its corner (the background).
bool ShowsSomething(const QImage& frame)
{
    if (frame.isNull())
        return false;
    const QRgb background = frame.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            differing += frame.pixel(x, y) != background ? 1 : 0;
    return differing > frame.width() * frame.height() / 16 / 50;
}

// The stand-in serving one sample case, with the files a reviewer's opening fetches.
struct ServedCase
{
    explicit ServedCase(bool heavy)
    {
        test_framework::StandInOptions options;
        options.token.clear();
        options.heavy = heavy;
        server = std::make_unique<test_framework::CaseStandIn>(root.path(), options);
        if (!server->IsRunning())
            Fail("the stand-in did not start");
        // The attachment library and the bracket systems are installed beside the program.
        const QString program = QCoreApplication::applicationDirPath();
        for (const char* library : {"/mva", "/mvb"})
            if (QProcess::execute(
                    QStringLiteral("cp"),
                    {QStringLiteral("-r"), root.path() + QLatin1String(library), program}) != 0)
                Fail("the appliance libraries were not installed");
        const std::string folder = server->CaseFolder().toStdString();
        modelPath = mVSampleCase::ModelPath(folder);
        measurePath = mVSampleCase::MeasurePath(folder);
        planPath = mVSamplePlans::PlanPath(folder, mVSamplePlans::AlignerPlanId);
    }
    // Points the client at this case's stand-in (the opening reads "apiRoot" each time).
    void Select() const { test_framework::SetApiRoot(server->Url()); }

    QTemporaryDir root;
    std::unique_ptr<test_framework::CaseStandIn> server;
    std::string modelPath;
    std::string measurePath;
    std::string planPath;
    QSize viewSize; // the program's first view, once its opening was timed
};

std::map<bool, std::unique_ptr<ServedCase>> g_cases;

ServedCase& Served(const benchmark::State& state)
{
    const bool heavy = state.range(0) != 0;
    std::unique_ptr<ServedCase>& c = g_cases[heavy];
    if (!c)
        c = std::make_unique<ServedCase>(heavy);
    c->Select();
    return *c;
}

std::string Work(const benchmark::State& state, const char* what)
{
    return std::string(state.range(0) != 0 ? "heavy case" : "sample case") + " opening" + what;
}

// The program's road: a shown main window opens the plan as the workbench's "View" does.
void BM_ProgramOpening(benchmark::State& state)
{
    ServedCase& c = Served(state);
    for (auto _ : state)
    {
        mVCurrentCase::GetInstance()->SetCaseNo(QString());
        MainWindow window;
        window.resize(1280, 1024);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            Fail("the main window was not exposed");
        const Clock::time_point start = Clock::now();
        window.ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCaseId, kPlanId,
                        QStringLiteral("-1"));
        auto* tab = qobject_cast<ModelTabView*>(window.GetTabWidget()->currentWidget());
        if (!tab)
            Fail("no case tab opened");
        ModelView* view = tab->GetFirstView();
        const QImage frame = view->grabFramebuffer();
        state.SetIterationTime(Seconds(start));
        const mVPlan* plan = view->GetModel()->GetPlanMgr().GetActivePlan();
        if (view->GetModel()->GetTeeth().size() != kTeeth || !plan || !ShowsSomething(frame))
            Fail("the opened case shows no teeth");
        c.viewSize = view->size();
    }
    state.SetLabel(Work(state, " to the first frame|ours"));
}

class FloorView : public ModelView
{
public:
    using ModelView::paintGL;
};

// The floor: the same files read by the library into a shown view, and one frame of it.
void BM_LibraryOpening(benchmark::State& state)
{
    ServedCase& c = Served(state);
    if (!c.viewSize.isValid())
        Fail("the program's opening runs first: its first view's size is the floor's");
    for (auto _ : state)
    {
        FloorView view;
        view.resize(c.viewSize);
        if (const char* failure = bench_gui::ShowWithGL(view))
            Fail(failure);
        view.resize(c.viewSize);
        const Clock::time_point start = Clock::now();
        mVModel& model = *view.GetModel();
        if (!model.OpenModelFile(c.modelPath) || !model.OpenMeasureFile(c.measurePath))
            Fail("the case files did not open");
        mVPlan* plan = model.OpenPlanFile(c.planPath);
        if (!plan)
            Fail("the plan did not open");
        plan->SetActiveStage(0);
        view.SetStageStep(0, 0);
        const QImage frame = view.grabFramebuffer();
        state.SetIterationTime(Seconds(start));
        if (model.GetTeeth().size() != kTeeth || !ShowsSomething(frame))
            Fail("the floor's view shows no teeth");
    }
    state.SetLabel(Work(state, " to the first frame|library and one frame"));
}

// The case query and the downloads of the model, measure and plan files.
struct Downloaded
{
    QTemporaryDir folder;
    QString model;
    QString measure;
    QString plan;
};

std::unique_ptr<Downloaded> Download()
{
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    const stCaseWebCheckData data = api->QueryCaseWebCheckData(kPlanId, kCaseId);
    auto files = std::make_unique<Downloaded>();
    const auto fetch = [&files, api](const QString& url, QString& path)
    {
        path = files->folder.filePath(QUrl(url).fileName());
        return api->DownloadFile(url, path) && QFileInfo(path).size() > 0;
    };
    if (!fetch(data.dentalSegmentationEntity.dentalPath, files->model) ||
        !fetch(data.diagnosisEntity.diagnosisFile, files->measure) ||
        !fetch(data.treatmentEntity.treatmentPath, files->plan))
        Fail("a case file did not download");
    return files;
}

void BM_PhaseDownloads(benchmark::State& state)
{
    Served(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(Download());
    state.SetLabel(Work(state, ": query and downloads|ours"));
}

void BM_PhaseReading(benchmark::State& state)
{
    const ServedCase& c = Served(state);
    for (auto _ : state)
    {
        mVModel model;
        if (!model.OpenModelFile(c.modelPath) || !model.OpenMeasureFile(c.measurePath) ||
            !model.OpenPlanFile(c.planPath))
            Fail("the case files did not open");
    }
    state.SetLabel(Work(state, ": model, measure and plan reading|ours"));
}

void BM_PhaseTrees(benchmark::State& state)
{
    const ServedCase& c = Served(state);
    mVModel model;
    if (!model.OpenModelFile(c.modelPath))
        Fail("the model did not open");
    mVOBBTreeMgr* trees = mVOBBTreeMgr::GetInstance();
    for (auto _ : state)
    {
        // As the program does: side by side, each crown's tree from its own mesh.
        QThreadPool pool;
        for (mVTooth* tooth : model.GetTeeth())
            pool.start([trees, tooth] { trees->AddItem(tooth); });
        pool.waitForDone();
        state.PauseTiming();
        for (mVTooth* tooth : model.GetTeeth())
        {
            if (!trees->GetOBBTree(tooth))
                Fail("a tooth has no tree");
            trees->RemoveItem(tooth);
        }
        state.ResumeTiming();
    }
    state.SetLabel(Work(state, ": tree building|ours"));
}

void BM_PhasePhotos(benchmark::State& state)
{
    Served(state);
    mVCurrentCase* record = mVCurrentCase::GetInstance();
    for (auto _ : state)
    {
        record->Reset();
        record->SetFromOnline(true);
        record->SetCaseNo(kCaseId);
        if (!record->LoadCasePhoto())
            Fail("the eleven photos did not load");
    }
    record->Reset();
    state.SetLabel(Work(state, ": photos|ours"));
}

// The program's opening first: the floor's view takes the size of the program's first view.
BENCHMARK(BM_ProgramOpening)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryOpening)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseDownloads)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PhaseReading)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PhaseTrees)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PhasePhotos)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // The main window holds the workbench's web engine, whose sandbox cannot run as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return bench_gui::RunGuiBenchmarks(argc, argv, "bench_app_open",
                                       []
                                       {
                                           mVOBBTreeMgr::GetInstance()->Clear();
                                           g_cases.clear();
                                       });
}
