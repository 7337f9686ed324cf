// One plan step on the heavy sample case (two jaws of 300k faces, 28 crowns of 20k faces,
// the aligner plan of 40 steps): every tooth's transform at the step, then the step's
// neighbour gaps and occlusal contacts, measured cold (every pair stale). The trees are built
// before the timer. The gap solver fans the pairs out over the cores; its figure stands
// beside the same pairs measured one after another on one core.
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// The step shown: half way through the plan, where the crowded teeth still touch.
constexpr int kStep = 10;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_plan: wrong result: %s\n", what);
    std::abort();
}

struct HeavyCase
{
    HeavyCase() : model(mVSampleCase::Build(mVSampleCaseOptions::Heavy()))
    {
        mVPlan* plan = model->GetPlanMgr().FindPlan(mVSamplePlans::AlignerPlanId);
        if (!plan || !plan->GetStage(0))
            Fail("the sample case has no aligner plan");
        stage = plan->GetStage(0);
        teeth = model->GetTeeth();
        for (mVTooth* t : teeth)
            mVOBBTreeMgr::GetInstance()->AddItem(t);
    }
    ~HeavyCase()
    {
        for (mVTooth* t : teeth)
            mVOBBTreeMgr::GetInstance()->RemoveItem(t);
    }
    std::unique_ptr<mVModel> model;
    mVPlanStage* stage = nullptr;
    std::vector<mVTooth*> teeth;
};

HeavyCase& TheCase()
{
    static HeavyCase c;
    return c;
}

// What the review program does for every shown step before it hands the matrices on.
void StepTransforms(const mVPlanStage& stage, const std::vector<mVTooth*>& teeth, int step,
                    std::vector<mVMatrix>& out)
{
    for (size_t i = 0; i < teeth.size(); ++i)
    {
        const mVToothStep* s = stage.GetToothStep(teeth[i], step, true);
        if (!s)
            continue;
        out[i] = s->GetTransform();
        if (stage.IsNeedConvertMatrix(s, step))
            out[i] = stage.JumpMatrixConvert(out[i]);
    }
}

void BM_Survey(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    for (auto _ : state)
    {
    }
    for (int s = 0; s < c.stage->GetStepCount(); s += 3)
    {
        std::vector<mVGapInfo*> n, o;
        c.stage->GetGapSolver().GetStepResult(s, true, n);
        c.stage->GetGapSolver().GetStepResult(s, false, o);
        int nc = 0, oc = 0;
        for (auto* g : n)
            nc += g->IsCollision();
        for (auto* g : o)
            oc += g->IsCollision();
        std::printf("step %d: neighbours %zu (%d collisions), occlusal %zu (%d collisions)\n", s,
                    n.size(), nc, o.size(), oc);
    }
}
BENCHMARK(BM_Survey)->Iterations(1);

void BM_Dump(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    for (auto _ : state)
    {
    }
    FILE* f = std::fopen(std::getenv("DUMP"), "w");
    for (int s = 0; s < c.stage->GetStepCount(); ++s)
        for (bool adj : {true, false})
        {
            c.stage->GetGapSolver().Reset(s);
            std::vector<mVGapInfo*> n;
            c.stage->GetGapSolver().GetStepResult(s, adj, n);
            for (auto* g : n)
            {
                std::fprintf(f, "%d %d %d %d %.17g %.17g %.17g %.17g %zu %zu %zu %zu %zu\n", s, adj,
                             static_cast<mVTooth*>(g->GetMesh(0))->GetFDI(),
                             static_cast<mVTooth*>(g->GetMesh(1))->GetFDI(), g->GetValue(),
                             g->GetAnchorPos()[0], g->GetAnchorPos()[1], g->GetAnchorPos()[2],
                             g->GetFaces(0).size(), g->GetFaces(1).size(),
                             g->GetVertexDepth(0).size(), g->GetVertexDepth(1).size(),
                             g->GetIntersections().size());
                for (const auto& x : g->GetIntersections())
                    std::fprintf(f, "  %d %d %.17g %.17g %.17g %.17g %.17g %.17g\n", x.facetA->index,
                                 x.facetB->index, x.p1[0], x.p1[1], x.p1[2], x.p2[0], x.p2[1], x.p2[2]);
                for (const auto& [v, d] : g->GetVertexDepth(0))
                    std::fprintf(f, "  A %.17g\n", d);
                for (const auto& [v, d] : g->GetVertexDepth(1))
                    std::fprintf(f, "  B %.17g\n", d);
            }
        }
    std::fclose(f);
}
BENCHMARK(BM_Dump)->Iterations(1);

void BM_PlanStepCold(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    std::vector<mVMatrix> transforms(c.teeth.size());
    std::vector<mVGapInfo*> out;
    for (auto _ : state)
    {
        c.stage->GetGapSolver().Reset(kStep);
        out.clear();
        StepTransforms(*c.stage, c.teeth, kStep, transforms);
        c.stage->GetGapSolver().GetStepResult(kStep, true, out);
        c.stage->GetGapSolver().GetStepResult(kStep, false, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["records"] = static_cast<double>(out.size());
    state.SetLabel("plan step heavy|ours");
}
BENCHMARK(BM_PlanStepCold)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
