// One plan step on the heavy sample case (two jaws of 300k faces, 28 crowns of 20k faces,
// the aligner plan of 40 steps): every tooth's transform at the step, then the step's 26
// neighbour gaps and 196 occlusal contacts, measured cold (every pair stale). The trees are
// built before the timer. The gap solver fans the pairs out over the cores this process may
// use; its figure stands beside the same pairs measured one after another on one core.
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanGapSolver.h"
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

// The step's records: tooth pair, value and anchor of each, in order.
struct Record
{
    int a, b;
    double value;
    mVPoint anchor;
    size_t cuts;
};

std::vector<Record> Records(const std::vector<mVGapInfo*>& gaps)
{
    std::vector<Record> out;
    for (const mVGapInfo* g : gaps)
        out.push_back({static_cast<const mVTooth*>(g->GetMesh(0))->GetFDI(),
                       static_cast<const mVTooth*>(g->GetMesh(1))->GetFDI(), g->GetValue(),
                       g->GetAnchorPos(), g->GetIntersections().size()});
    return out;
}

bool Same(const std::vector<Record>& x, const std::vector<Record>& y)
{
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].a != y[i].a || x[i].b != y[i].b || x[i].value != y[i].value ||
            x[i].anchor.DistanceToPoint(y[i].anchor) != 0.0 || x[i].cuts != y[i].cuts)
            return false;
    return true;
}

// The step as the review program asks for it: the teeth's transforms, then the neighbour
// gaps and the occlusal contacts, every pair stale.
std::vector<mVGapInfo*> PlanStep(HeavyCase& c, std::vector<mVMatrix>& transforms)
{
    std::vector<mVGapInfo*> out;
    c.stage->GetGapSolver().Reset(kStep);
    StepTransforms(*c.stage, c.teeth, kStep, transforms);
    c.stage->GetGapSolver().GetStepResult(kStep, true, out);
    c.stage->GetGapSolver().GetStepResult(kStep, false, out);
    return out;
}

// The same pairs measured one after another on this thread, each candidate placing its two
// trees itself.
std::vector<mVGapInfo*> SerialStep(HeavyCase& c, std::vector<Candidate>& candidates,
                                   std::vector<mVMatrix>& transforms)
{
    std::vector<mVGapInfo*> out;
    StepTransforms(*c.stage, c.teeth, kStep, transforms);
    for (bool adjacent : {true, false})
        for (Candidate& k : candidates)
            if (k.IsAdjacent() == adjacent)
            {
                k.SetNeedUpdate(true);
                k.Update(kStep, c.stage);
                if (k.GetGapInfo())
                    out.push_back(k.GetGapInfo());
            }
    return out;
}

// The solver's step against the serial one: the same records in the same order.
size_t CheckStep(HeavyCase& c)
{
    std::vector<mVMatrix> transforms(c.teeth.size());
    const std::vector<Record> ours = Records(PlanStep(c, transforms));
    std::vector<Candidate> candidates =
        c.stage->GetGapSolver().GetStepCandidates()[static_cast<size_t>(kStep)].candidates;
    if (candidates.size() != 222)
        Fail("the step does not hold 222 tooth pairs");
    if (!Same(ours, Records(SerialStep(c, candidates, transforms))))
        Fail("the step differs from the serial step");
    if (ours.empty())
        Fail("the step has no record");
    return ours.size();
}

void BM_PlanStepCold(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    const size_t records = CheckStep(c);
    std::vector<mVMatrix> transforms(c.teeth.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(PlanStep(c, transforms).data());
    state.counters["records"] = static_cast<double>(records);
    state.SetLabel("plan step heavy|ours");
}
BENCHMARK(BM_PlanStepCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanStepSerial(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    const size_t records = CheckStep(c);
    std::vector<Candidate> candidates =
        c.stage->GetGapSolver().GetStepCandidates()[static_cast<size_t>(kStep)].candidates;
    std::vector<mVMatrix> transforms(c.teeth.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(SerialStep(c, candidates, transforms).data());
    state.counters["records"] = static_cast<double>(records);
    state.SetLabel("plan step heavy|serial");
}
BENCHMARK(BM_PlanStepSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
