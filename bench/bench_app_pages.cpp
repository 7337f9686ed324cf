// The tool pages' hot paths on the heavy case (jaws of 300k faces, crowns of 20k): a section
// step of the section page (cut, outline and fill of the teeth near the arch point), and the
// jaw-motion page's occlusal contacts per step beside the OBB-tree query alone, which every
// contact computation starts with. The view is a real QOpenGLWidget on Mesa's llvmpipe:
// without a display the program runs itself again under xvfb-run.
#include "GuiBench.h"
#include "app/ModelView.h"
#include "app/SectionViewPage.h"
#include "app/TrackJawPage.h"
#include "core/mesh/mVOBBTree.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "math/mVMatrix.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewDrawInfo.h"
#include "render/mVViewMgr.h"
#include "tools/samplecase/mVSampleCase.h"

#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_app_pages: wrong result: %s\n", what);
    std::abort();
}

struct HeavyCase
{
    HeavyCase()
    {
        const std::unique_ptr<mVModel> built = mVSampleCase::Build(mVSampleCaseOptions::Heavy());
        const std::string folder =
            mVSampleCase::WriteCaseFolder(*built, folderRoot.path().toStdString());
        mVModel& model = *view.GetModel();
        if (folder.empty() || !model.OpenModelFile(mVSampleCase::ModelPath(folder)) ||
            !model.OpenMeasureFile(mVSampleCase::MeasurePath(folder)))
            Fail("the heavy case did not open");
        if (const char* failure = bench_gui::ShowWithGL(view))
            Fail(failure);
    }

    QTemporaryDir folderRoot;
    ModelView view;
};

std::unique_ptr<HeavyCase> g_case;

HeavyCase& Case()
{
    if (!g_case)
        g_case = std::make_unique<HeavyCase>();
    return *g_case;
}

void BM_SectionStep(benchmark::State& state)
{
    ModelView& view = Case().view;
    view.SetActivePage(new SectionViewPage(4007, &view));
    auto* page = dynamic_cast<SectionViewPage*>(view.GetActivePage());
    if (!page || !page->GetArchCurve())
        Fail("the section page has no arch curve");
    QSlider* slider = page->GetSlider();
    size_t cut = 0;
    for (int value = 0; value <= SectionViewPage::kSliderMax; value += 20)
    {
        slider->setValue(value);
        cut += page->GetSections().size();
    }
    if (cut == 0)
        Fail("no slider position cuts a tooth");
    int value = 0;
    for (auto _ : state)
    {
        value = (value + 1) % (SectionViewPage::kSliderMax + 1);
        slider->setValue(value);
    }
    view.SetActivePage(nullptr);
}

// The lower jaw raised most of the way to the upper, where the ridges cut each other; two
// placements a little apart, so every step moves the jaw.
struct JawSteps
{
    JawSteps()
    {
        mVModel& model = *Case().view.GetModel();
        upper = model.GetJaw(true);
        lower = model.GetJaw(false);
        if (!upper || !lower)
            Fail("the heavy case has no jaws");
        const mVVector towards = upper->GetBox().Center() - lower->GetBox().Center();
        for (const double fraction : {0.75, 0.8})
        {
            mVMatrix m(4, 4);
            m.SetIdentity();
            for (int i = 0; i < 3; ++i)
                m[i][3] = towards[i] * fraction;
            placements.push_back(m);
        }
        identity = mVMatrix(4, 4);
        identity.SetIdentity();
    }

    mVJaw* upper = nullptr;
    mVJaw* lower = nullptr;
    std::vector<mVMatrix> placements;
    mVMatrix identity;
};

std::vector<FaceFaceIntersection_s> TreeQuery(const JawSteps& jaws, const mVMatrix& placement)
{
    mVOBBTree* a = mVOBBTreeMgr::GetInstance()->GetOBBTree(jaws.upper);
    mVOBBTree* b = mVOBBTreeMgr::GetInstance()->GetOBBTree(jaws.lower);
    a->SetTransform(jaws.identity);
    b->SetTransform(placement);
    std::vector<FaceFaceIntersection_s> cuts;
    a->Intersect(b, cuts);
    return cuts;
}

void BM_JawContactsStep(benchmark::State& state)
{
    ModelView& view = Case().view;
    const JawSteps jaws;
    TrackJawPage page(4014, &view);
    for (mVJaw* jaw : {jaws.upper, jaws.lower})
        mVOBBTreeMgr::GetInstance()->AddItem(jaw);
    for (const mVMatrix& placement : jaws.placements)
    {
        if (TreeQuery(jaws, placement).empty())
            Fail("the placed jaws do not cut each other");
    }
    page.on_ShowOcclusalContactSlot(true);
    mVViewDrawInfo& infos = view.GetRender()->GetViewMgr().GetView(0)->GetDrawInfos();
    size_t step = 0;
    for (auto _ : state)
    {
        step = (step + 1) % jaws.placements.size();
        infos.UpdateTransform(jaws.lower, jaws.placements[step], false);
        page.UpdateContacts();
    }
    infos.RemoveTransform(jaws.lower, false);
    state.SetLabel("jaw contacts per step|ours");
}

void BM_JawTreeQueryStep(benchmark::State& state)
{
    const JawSteps jaws;
    for (mVJaw* jaw : {jaws.upper, jaws.lower})
        mVOBBTreeMgr::GetInstance()->AddItem(jaw);
    size_t step = 0;
    for (auto _ : state)
    {
        step = (step + 1) % jaws.placements.size();
        std::vector<FaceFaceIntersection_s> cuts = TreeQuery(jaws, jaws.placements[step]);
        if (cuts.empty())
            Fail("the placed jaws do not cut each other");
        benchmark::DoNotOptimize(cuts.data());
    }
    state.SetLabel("jaw contacts per step|OBB tree query alone");
}

BENCHMARK(BM_SectionStep)->Unit(benchmark::kMillisecond);
// Wall clock: the contacts share their inside tests out over the cores.
BENCHMARK(BM_JawContactsStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JawTreeQueryStep)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    const auto release = [] { g_case.reset(); };
    return bench_gui::RunGuiBenchmarks(argc, argv, "bench_app_pages", release);
}
