// One plan step on the heavy sample case (two jaws of 300k faces, 28 crowns of 20k faces,
// the aligner plan of 40 steps): every tooth's transform at the step, then the step's 26
// neighbour gaps and 196 occlusal contacts, measured cold (every pair stale). The trees are
// built before the timer. The gap solver fans the pairs out over the cores this process may
// use; its figure stands beside the same pairs measured one after another on one core.
// A second step has the arches touching, as a plan's steps do once the bite closes: there
// the upper-lower pairs run the whole collision detection, beside the floor of the same
// pairs' tree queries alone, fanned out over the same cores.
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanGapSolver.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "kit/mVMultiThread.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <atomic>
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
// The step whose arches touch: its lower teeth are raised by the bite (mm). The domed crowns
// of the two arches stand offset along the arch, so their flanks meet only some way past
// the level of the cusp tips (1 mm apart); at this bite a few upper-lower pairs cut.
constexpr int kTouchStep = 20;
constexpr double kBite = 3.0;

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
        {
            mVOBBTreeMgr::GetInstance()->AddItem(t);
            mVToothStep* s = stage->GetToothStep(t, kTouchStep, false);
            if (!s)
                Fail("a tooth has no own step where the arches touch");
            if (!t->IsUpper())
                (*s->GetTransform2())[2][3] += kBite;
        }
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
std::vector<mVGapInfo*> PlanStep(HeavyCase& c, int step, std::vector<mVMatrix>& transforms)
{
    std::vector<mVGapInfo*> out;
    c.stage->GetGapSolver().Reset(step);
    StepTransforms(*c.stage, c.teeth, step, transforms);
    c.stage->GetGapSolver().GetStepResult(step, true, out);
    c.stage->GetGapSolver().GetStepResult(step, false, out);
    return out;
}

// The same pairs measured one after another on this thread, each candidate placing its two
// trees itself.
std::vector<mVGapInfo*> SerialStep(HeavyCase& c, int step, std::vector<Candidate>& candidates,
                                   std::vector<mVMatrix>& transforms)
{
    std::vector<mVGapInfo*> out;
    StepTransforms(*c.stage, c.teeth, step, transforms);
    for (bool adjacent : {true, false})
        for (Candidate& k : candidates)
            if (k.IsAdjacent() == adjacent)
            {
                k.SetNeedUpdate(true);
                k.Update(step, c.stage);
                if (k.GetGapInfo())
                    out.push_back(k.GetGapInfo());
            }
    return out;
}

// The solver's step against the serial one: the same records in the same order.
std::vector<Record> CheckStep(HeavyCase& c, int step)
{
    std::vector<mVMatrix> transforms(c.teeth.size());
    const std::vector<Record> ours = Records(PlanStep(c, step, transforms));
    std::vector<Candidate> candidates =
        c.stage->GetGapSolver().GetStepCandidates()[static_cast<size_t>(step)].candidates;
    if (candidates.size() != 222)
        Fail("the step does not hold 222 tooth pairs");
    if (!Same(ours, Records(SerialStep(c, step, candidates, transforms))))
        Fail("the step differs from the serial step");
    if (ours.empty())
        Fail("the step has no record");
    return ours;
}

// The occlusal records of the touching step: upper-lower pairs that cut, each with its
// cutting faces and a penetration below zero.
size_t CheckTouchingStep(HeavyCase& c)
{
    size_t contacts = 0;
    for (const Record& r : CheckStep(c, kTouchStep))
    {
        if ((r.a < 30) == (r.b < 30))
            continue;
        if (r.cuts == 0 || r.value < 0.05)
            Fail("an occlusal record has no cut or no depth");
        ++contacts;
    }
    if (contacts == 0)
        Fail("the arches do not touch");
    return contacts;
}

// The tree queries alone of the touching step's 222 pairs, every tree at the step's place,
// shared out over the threads as the solver shares its pairs.
class TreeQueries
{
public:
    explicit TreeQueries(HeavyCase& c)
    {
        std::vector<mVOBBTree*> upper, lower;
        for (mVTooth* t : c.teeth)
        {
            mVOBBTree* tree = mVOBBTreeMgr::GetInstance()->GetOBBTree(t);
            tree->SetTransform(c.stage->GetToothStep(t, kTouchStep, true)->GetTransform());
            (t->IsUpper() ? upper : lower).push_back(tree);
        }
        for (const std::vector<mVOBBTree*>* jaw : {&upper, &lower})
            for (size_t i = 0; i + 1 < jaw->size(); ++i)
                m_pairs.emplace_back((*jaw)[i], (*jaw)[i + 1]);
        for (mVOBBTree* u : upper)
            for (mVOBBTree* l : lower)
                m_pairs.emplace_back(u, l);
        m_cuts.resize(m_pairs.size());
    }
    size_t PairCount() const { return m_pairs.size(); }

    // Cuts of every pair; the pairs that cut.
    size_t Run()
    {
        m_next = 0;
        const int helpers =
            std::min(mVMultiThread::UsableCores(), static_cast<int>(m_pairs.size())) - 1;
        mVMultiThread group(
            std::max(helpers, 0),
            [](mVMultiThread* g, int, void* data)
            {
                static_cast<TreeQueries*>(data)->Work();
                g->FinishOne();
            },
            this);
        Work();
        group.Start();
        size_t cutting = 0;
        for (const std::vector<FaceFaceIntersection_s>& cuts : m_cuts)
            cutting += cuts.empty() ? 0 : 1;
        return cutting;
    }

private:
    void Work()
    {
        for (size_t i; (i = m_next++) < m_pairs.size();)
        {
            m_cuts[i].clear();
            m_pairs[i].first->Intersect(m_pairs[i].second, m_cuts[i]);
        }
    }

    std::vector<std::pair<mVOBBTree*, mVOBBTree*>> m_pairs;
    std::vector<std::vector<FaceFaceIntersection_s>> m_cuts;
    std::atomic<size_t> m_next{0};
};

void BM_PlanStepCold(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    const size_t records = CheckStep(c, kStep).size();
    std::vector<mVMatrix> transforms(c.teeth.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(PlanStep(c, kStep, transforms).data());
    state.counters["records"] = static_cast<double>(records);
    state.SetLabel("plan step heavy|ours");
}
BENCHMARK(BM_PlanStepCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanStepSerial(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    const size_t records = CheckStep(c, kStep).size();
    std::vector<Candidate> candidates =
        c.stage->GetGapSolver().GetStepCandidates()[static_cast<size_t>(kStep)].candidates;
    std::vector<mVMatrix> transforms(c.teeth.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(SerialStep(c, kStep, candidates, transforms).data());
    state.counters["records"] = static_cast<double>(records);
    state.SetLabel("plan step heavy|serial");
}
BENCHMARK(BM_PlanStepSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanStepTouching(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    const size_t contacts = CheckTouchingStep(c);
    std::vector<mVMatrix> transforms(c.teeth.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(PlanStep(c, kTouchStep, transforms).data());
    state.counters["contacts"] = static_cast<double>(contacts);
    state.SetLabel("plan step heavy, arches touching|ours");
}
BENCHMARK(BM_PlanStepTouching)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanStepTouchingTreeQueries(benchmark::State& state)
{
    HeavyCase& c = TheCase();
    const size_t contacts = CheckTouchingStep(c);
    TreeQueries queries(c);
    if (queries.PairCount() != 222 || queries.Run() < contacts)
        Fail("the tree queries miss pairs that cut");
    for (auto _ : state)
        benchmark::DoNotOptimize(queries.Run());
    state.SetLabel("plan step heavy, arches touching|tree queries alone");
}
BENCHMARK(BM_PlanStepTouchingTreeQueries)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
