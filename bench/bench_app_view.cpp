// The time of a step change in the case view (ShowStep on a 40-step aligner plan), on the
// sample case and on the heavy case (jaws of 300k faces, crowns of 20k), the latter also with
// the arches touching at the steps shown (the occlusal contacts then detected, noted and
// coloured), split into its parts:
// the teeth's transforms, the gap and contact measures, the two virtual gums, the appliances
// and overlays, and the drawing; beside the floor of the transforms, copying 28 matrices.
// The view is a real QOpenGLWidget on Mesa's llvmpipe: without a display the program runs
// itself again under xvfb-run.
#include "GuiBench.h"
#include "app/ModelView.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVGum.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanGapSolver.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVImageButton.h"
#include "framework/mVMainWnd.h"
#include "framework/mVTabWidget.h"
#include "math/mVMatrix.h"
#include "render/mVCacheStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVTransformEntity.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"
#include "tools/samplecase/mVSampleAppliances.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <GL/gl.h>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace
{
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_app_view: wrong result: %s\n", what);
    std::abort();
}

// Two steps far apart, so every change moves every tooth.
constexpr int kStepA = 12;
constexpr int kStepB = 27;

// The cases: the sample, the heavy one, and the heavy one with the bite closed at both steps
// shown: the lower teeth raised by kBite (mm), past the 1 mm between the cusp tips, until
// the flanks of the offset domed crowns cut each other in a few upper-lower pairs.
enum CaseKind
{
    kSample = 0,
    kHeavy = 1,
    kHeavyTouching = 2,
};
constexpr double kBite = 3.0;

class BenchView : public ModelView
{
public:
    void Draw()
    {
        makeCurrent();
        paintGL();
        glFinish();
    }
};

struct CaseView
{
    explicit CaseView(int kind)
    {
        const std::unique_ptr<mVModel> built = mVSampleCase::Build(
            kind != kSample ? mVSampleCaseOptions::Heavy() : mVSampleCaseOptions());
        const std::string folder =
            mVSampleCase::WriteCaseFolder(*built, folderRoot.path().toStdString());
        if (folder.empty())
            Fail("the sample case was not written");
        mVModel& model = *view.GetModel();
        if (!model.OpenModelFile(mVSampleCase::ModelPath(folder)) ||
            !model.OpenPlanFile(mVSamplePlans::PlanPath(folder, mVSamplePlans::AlignerPlanId)))
            Fail("the sample case did not open");
        plan = model.GetPlanMgr().GetActivePlan();
        plan->SetActiveStage(0);
        stage = plan->GetActiveStage();
        for (mVTooth* tooth : model.GetTeeth())
            mVOBBTreeMgr::GetInstance()->AddItem(tooth);
        if (kind == kHeavyTouching)
            CloseBite();
        if (const char* failure = bench_gui::ShowWithGL(view))
            Fail(failure);
        Check();
        if (kind == kHeavyTouching)
            CheckContacts();
    }

    void CloseBite()
    {
        for (mVTooth* tooth : plan->GetValidTooth())
            for (const int step : {kStepA, kStepB})
            {
                mVToothStep* s = stage->GetToothStep(tooth, step, false);
                if (!s)
                    Fail("a tooth has no own step where the bite closes");
                if (!tooth->IsUpper())
                    (*s->GetTransform2())[2][3] += kBite;
            }
        stage->GetGapSolver().Reset();
    }

    // Both steps show occlusal contacts: records that cut, their notes and colour faces.
    void CheckContacts()
    {
        for (const int step : {kStepA, kStepB})
        {
            stage->GetGapSolver().Reset(step);
            view.SetStageStep(0, step);
            std::vector<mVGapInfo*> contacts;
            stage->GetGapSolver().GetStepResult(step, false, contacts);
            if (contacts.empty() || !view.GetRender()->GetCacheStuff().IsExistOcclusalContact())
                Fail("the arches do not touch");
            for (const mVGapInfo* gap : contacts)
                if (!gap->IsCollision() || gap->GetIntersections().empty())
                    Fail("an occlusal record does not cut");
        }
    }

    // The step change shows the stage's tooth steps and deformed gums.
    void Check()
    {
        mVGum* gum = view.GetModel()->GetGum(true);
        view.SetStageStep(0, 0);
        const mVPoint raw = gum->GetVertices().front().GetPos();
        view.SetStageStep(0, kStepA);
        const mVView* active = view.GetRender()->GetViewMgr().GetActiveView();
        for (mVTooth* tooth : plan->GetValidTooth())
        {
            const mVTransformEntity* shown = active->GetDrawInfos().GetTransform(tooth, false);
            const mVToothStep* expected = stage->GetToothStep(tooth, kStepA, true);
            if (!shown || !expected || shown->GetMatrix()[0][3] != expected->GetTransform()[0][3])
                Fail("a tooth is not at its step");
        }
        if (gum->GetVertices().front().GetPos() == raw)
            Fail("the gum was not deformed");
        if (view.GetModel()->GetAttaches().empty())
            Fail("the step shows no attachments");
    }

    QTemporaryDir folderRoot;
    BenchView view;
    mVPlan* plan = nullptr;
    mVPlanStage* stage = nullptr;
};

// The workbench window whose tab widget holds the tool buttons the view reads: attachments,
// occlusal contacts and reductions shown (adjacent gaps have no button).
struct Workbench
{
    Workbench()
    {
        QList<mVImageButton*> buttons;
        for (const int id : {4003, 4009, 4010})
            buttons.append(new mVImageButton(id, QString(), true, QString()));
        mainWnd.GetTabWidget()->AddToolBtn(buttons);
        for (const int id : {4003, 4009, 4010})
            mainWnd.GetTabWidget()->CheckToolBtn(id, true);
    }
    mVMainWnd mainWnd;
};

// Both go before the application does.
std::unique_ptr<Workbench> g_workbench;
std::map<int, std::unique_ptr<CaseView>> g_cases;

CaseView& Case(const benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    std::unique_ptr<CaseView>& c = g_cases[kind];
    if (!c)
    {
        if (!g_workbench)
            g_workbench = std::make_unique<Workbench>();
        mVSampleAppliances::LoadAttachmentKit();
        c = std::make_unique<CaseView>(kind);
    }
    return *c;
}

const char* CaseName(const benchmark::State& state)
{
    switch (state.range(0))
    {
    case kHeavy:
        return "heavy case";
    case kHeavyTouching:
        return "heavy case, arches touching";
    default:
        return "sample case";
    }
}

int NextStep(int step)
{
    return step == kStepA ? kStepB : kStepA;
}

void BM_StepTransforms(benchmark::State& state)
{
    CaseView& c = Case(state);
    mVViewMgr& views = c.view.GetRender()->GetViewMgr();
    const std::vector<mVTooth*> teeth = c.plan->GetValidTooth();
    int step = kStepA;
    for (auto _ : state)
    {
        step = NextStep(step);
        for (mVTooth* tooth : teeth)
        {
            const mVToothStep* s = c.stage->GetToothStep(tooth, step, true);
            mVMatrix m = s->GetTransform();
            if (c.stage->IsNeedConvertMatrix(s, step))
                m = c.stage->JumpMatrixConvert(m);
            views.UpdateTransform(tooth, m, false);
        }
    }
    state.SetLabel(std::string(CaseName(state)) + " transforms|ours");
}

// The floor: the 28 matrices of a step copied into place.
void BM_StepTransformsFloor(benchmark::State& state)
{
    CaseView& c = Case(state);
    std::vector<mVMatrix> a;
    std::vector<mVMatrix> b;
    for (mVTooth* tooth : c.plan->GetValidTooth())
    {
        a.push_back(c.stage->GetToothStep(tooth, kStepA, true)->GetTransform());
        b.push_back(c.stage->GetToothStep(tooth, kStepB, true)->GetTransform());
    }
    if (a.size() != 28)
        Fail("the sample plan moves 28 teeth");
    std::vector<mVMatrix> shown = a;
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        const std::vector<mVMatrix>& from = flip ? b : a;
        for (size_t i = 0; i < from.size(); ++i)
            shown[i] = from[i];
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetLabel(std::string(CaseName(state)) + " transforms|28 matrix copies");
}

// Neighbour gaps and occlusal contacts of a step not measured before.
void BM_StepGaps(benchmark::State& state)
{
    CaseView& c = Case(state);
    mVPlanGapSolver& solver = c.stage->GetGapSolver();
    int step = kStepA;
    for (auto _ : state)
    {
        step = NextStep(step);
        solver.Reset(step);
        std::vector<mVGapInfo*> out;
        solver.GetStepResult(step, true, out);
        solver.GetStepResult(step, false, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_StepGums(benchmark::State& state)
{
    CaseView& c = Case(state);
    int step = kStepA;
    for (auto _ : state)
    {
        step = NextStep(step);
        c.stage->UpdateGum(step, true);
        c.stage->UpdateGum(step, false);
    }
}

// The attachments of the step (the aligner plan's appliances) and the overlays: notes of the
// gaps and contacts (measured once per step by the solver, then kept) and of the reductions.
void BM_StepOverlays(benchmark::State& state)
{
    CaseView& c = Case(state);
    int step = kStepA;
    for (auto _ : state)
    {
        step = NextStep(step);
        c.view.ShowBrackets(step);
        c.view.ShowAttaches(step);
        c.view.ShowGapResult(step, true, true);
        c.view.ShowGapResult(step, false, true);
        c.view.ShowIPR(step);
    }
}

void BM_StepDrawing(benchmark::State& state)
{
    CaseView& c = Case(state);
    for (auto _ : state)
        c.view.Draw();
}

// The whole step change as the strip asks for it, drawing included.
void BM_ShowStep(benchmark::State& state)
{
    CaseView& c = Case(state);
    int step = kStepA;
    for (auto _ : state)
    {
        step = NextStep(step);
        c.stage->GetGapSolver().Reset(step);
        c.view.SetStageStep(0, step);
        c.view.Draw();
    }
}

#define CASES Arg(kSample)->Arg(kHeavy)->Arg(kHeavyTouching)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_StepTransforms)->Arg(kSample)->Arg(kHeavy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepTransformsFloor)->Arg(kSample)->Arg(kHeavy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepGaps)->CASES;
BENCHMARK(BM_StepGums)->CASES;
BENCHMARK(BM_StepOverlays)->CASES;
BENCHMARK(BM_StepDrawing)->CASES;
BENCHMARK(BM_ShowStep)->CASES;
} // namespace

int main(int argc, char** argv)
{
    const auto release = []
    {
        g_cases.clear();
        g_workbench.reset();
    };
    return bench_gui::RunGuiBenchmarks(argc, argv, "bench_app_view", release);
}
