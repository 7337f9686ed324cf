// A step change on a 28-tooth, 40-step aligner stage: every tooth's transform at the step
// (inheritance and jump conversion included), then the step's gap results, measured cold
// (every pair stale) and cached; beside the floor of copying 28 matrices.
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kSteps = 40;

// A closed ellipsoid crown of 2 * 40 * 40 faces centred at c.
void BuildCrown(mVMesh& m, const mVPoint& c)
{
    constexpr int rings = 40, slices = 40;
    const int top = m.AddVertex(c + mVVector(0, 0, 4.5));
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < slices; ++s)
        {
            const double theta = mVPi * r / rings, phi = 2 * mVPi * s / slices;
            m.AddVertex(c + mVVector(3.5 * std::sin(theta) * std::cos(phi),
                                     4.0 * std::sin(theta) * std::sin(phi),
                                     4.5 * std::cos(theta)));
        }
    const int bottom = m.AddVertex(c + mVVector(0, 0, -4.5));
    auto at = [&](int r, int s) { return 1 + (r - 1) * slices + (s % slices); };
    for (int s = 0; s < slices; ++s)
    {
        m.AddFace(top, at(1, s), at(1, s + 1), FACE_STYLE_NORMAL);
        m.AddFace(bottom, at(rings - 1, s + 1), at(rings - 1, s), FACE_STYLE_NORMAL);
    }
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < slices; ++s)
        {
            m.AddFace(at(r, s), at(r + 1, s), at(r + 1, s + 1), FACE_STYLE_NORMAL);
            m.AddFace(at(r, s), at(r + 1, s + 1), at(r, s + 1), FACE_STYLE_NORMAL);
        }
    m.CalculateFaceNormal();
    m.CalculateBox();
}

// 14 + 14 teeth along two arcs, every tooth moving 0.05 mm per step, a jump at step 20.
struct Case
{
    Case()
    {
        auto upper = std::make_unique<mVJaw>();
        upper->SetUpper(true);
        auto lower = std::make_unique<mVJaw>();
        lower->SetUpper(false);
        mVJaw* jaws[2] = {upper.get(), lower.get()};
        model.AddEntity(upper.release());
        model.AddEntity(lower.release());
        const int quadrants[4] = {1, 2, 3, 4};
        for (const int q : quadrants)
            for (int u = 1; u <= 7; ++u)
            {
                const bool isUpper = q <= 2;
                const double side = (q == 1 || q == 4) ? -1.0 : 1.0;
                const double angle = side * (0.12 + 0.2 * (u - 1));
                const mVPoint c(30 * std::sin(angle), 30 * std::cos(angle), isUpper ? 4.0 : -4.5);
                auto tooth = std::make_unique<mVTooth>();
                BuildCrown(*tooth, c);
                tooth->SetFDI(10 * q + u);
                tooth->SetFrame(mVFrame(c, mVVector(std::cos(angle), -std::sin(angle), 0),
                                        mVVector(0, 0, 1)));
                tooth->SetParent(jaws[isUpper ? 0 : 1]);
                mVOBBTreeMgr::GetInstance()->AddItem(tooth.get());
                teeth.push_back(tooth.get());
                model.AddEntity(tooth.release());
            }
        plan.SetModel(&model);
        stage = plan.GetStage(plan.AddStage(true));
        // Rebuild the stage as start, interpolated steps, a jump step and the target.
        while (stage->GetStepCount() < kSteps)
            stage->AddTreatStep(mV::StepInterpolated);
        for (mVTooth* t : teeth)
        {
            mVToothStep* target = stage->GetTreatStepByIndex(1)->DetachToothStep(t);
            target->SetStep(kSteps - 1);
            mVMatrix m(4, 4);
            m.SetIdentity();
            m[0][3] = 0.05 * (kSteps - 1);
            target->SetTransform(m);
            stage->GetTreatStepByIndex(kSteps - 1)->TryRemove(t, false);
            stage->GetTreatStepByIndex(1)->Add(
                new mVToothStep(t, 1, mV::StepInterpolated, target->GetTransform()));
            stage->GetTreatStepByIndex(kSteps - 1)->Add(target);
        }
        stage->GetTreatStepByIndex(20)->GetToothSteps()[0]->SetType(mV::StepJump);
        for (mVTooth* t : teeth)
            stage->UpdateNotKeyStepTransform(t, 0, kSteps - 1);
        stage->GetGapSolver().ClearSteps();
    }
    ~Case()
    {
        for (mVTooth* t : teeth)
            mVOBBTreeMgr::GetInstance()->RemoveItem(t);
    }
    mVModel model;
    mVPlan plan;
    mVPlanStage* stage = nullptr;
    std::vector<mVTooth*> teeth;
};

Case& TheCase()
{
    static Case c;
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

void BM_StepTransforms(benchmark::State& state)
{
    Case& c = TheCase();
    std::vector<mVMatrix> out(c.teeth.size());
    int step = 0;
    for (auto _ : state)
    {
        StepTransforms(*c.stage, c.teeth, step, out);
        benchmark::DoNotOptimize(out.data());
        step = (step + 7) % kSteps;
    }
}
BENCHMARK(BM_StepTransforms);

void BM_CopyMatricesFloor(benchmark::State& state)
{
    Case& c = TheCase();
    std::vector<mVMatrix> in(c.teeth.size()), out(c.teeth.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = c.stage->GetToothStep(c.teeth[i], 5, true)->GetTransform();
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = in[i];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CopyMatricesFloor);

// adjacent 1: the 26 neighbour pairs; 0: the 196 upper-lower pairs.
void BM_StepGapsCold(benchmark::State& state)
{
    Case& c = TheCase();
    const bool adjacent = state.range(0) != 0;
    std::vector<mVGapInfo*> out;
    for (auto _ : state)
    {
        c.stage->GetGapSolver().Reset(10);
        out.clear();
        c.stage->GetGapSolver().GetStepResult(10, adjacent, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["records"] = static_cast<double>(out.size());
}
BENCHMARK(BM_StepGapsCold)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StepGapsCached(benchmark::State& state)
{
    Case& c = TheCase();
    const bool adjacent = state.range(0) != 0;
    std::vector<mVGapInfo*> out;
    c.stage->GetGapSolver().GetStepResult(10, adjacent, out);
    for (auto _ : state)
    {
        out.clear();
        c.stage->GetGapSolver().GetStepResult(10, adjacent, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StepGapsCached)->Arg(1)->Arg(0);
} // namespace
