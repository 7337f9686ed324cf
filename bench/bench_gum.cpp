// The virtual gum of one jaw and of both jaws of a plan step, on the sample case and on the
// heavy case, beside the floor of any gum of that size: adding the same vertices and faces to
// an mVMesh, orienting the faces and copying the mesh into the model's gum.
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVGum.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "tools/samplecase/mVSampleCase.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Aborts instead of returning, so no timing is ever reported for a gum that failed a check.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_gum: wrong result: %s\n", what);
    std::abort();
}

// Models are built once and then shared by reference, so their build time stays out of the timed
// loops. The shared model also keeps changes: the gum a step benchmark writes into it is still
// there for the next one.
mVModel& Case(bool heavy)
{
    static std::unique_ptr<mVModel> light = mVSampleCase::Build(mVSampleCaseOptions());
    static std::unique_ptr<mVModel> big;
    // The heavy model is built only when first asked for, so a run filtered to the sample case
    // does not pay for it.
    if (heavy && !big)
        big = mVSampleCase::Build(mVSampleCaseOptions::Heavy());
    return heavy ? *big : *light;
}

// Keeps the model's tooth order. The pointers are borrowed from the model, which Case holds until
// the program ends.
std::vector<mVTooth*> JawTeeth(const mVModel& model, bool upper)
{
    std::vector<mVTooth*> teeth;
    for (mVTooth* t : model.GetTeeth())
        if (t->IsUpper() == upper)
            teeth.push_back(t);
    return teeth;
}

// What the stage's gum update does for one jaw at the teeth's model positions.
void BuildGum(const std::vector<mVTooth*>& teeth, mVGum& gum)
{
    mVVirtualGumCommand command(teeth);
    if (!command.Execute() || !command.GetMesh())
        Fail("no gum");
    // The geometry is copied while the command that produced the mesh is still in scope.
    gum.CopyGeometry(*command.GetMesh());
    gum.SetUpdateVBO(true);
}

// The floor: the same vertices and faces added, oriented like the last face and copied.
void BuildFloor(const std::vector<mVPoint>& points, const std::vector<int32_t>& faces, mVGum& gum)
{
    mVMesh mesh;
    mesh.AllocateMemory(15000, 30000, 45000);
    for (const mVPoint& p : points)
        mesh.AddVertex(p);
    // Three indices make one face. The test on f + 2 stops before an incomplete triple: with 7
    // entries, faces start at 0 and 3, and 6 is refused because 8 is not below 7.
    for (size_t f = 0; f + 2 < faces.size(); f += 3)
        mesh.AddFace(faces[f], faces[f + 1], faces[f + 2], FACE_STYLE_NORMAL);
    // The last face is the reference, and all faces before it are listed for orienting: with 5
    // faces, last is 4 and others holds 0, 1, 2, 3. At least one face is required, since an empty
    // mesh would make last -1.
    const int32_t last = mesh.GetFaceCount() - 1;
    std::vector<int32_t> others(static_cast<size_t>(last));
    for (int32_t f = 0; f < last; ++f)
        others[static_cast<size_t>(f)] = f;
    mesh.AdjustFaceNormal(others);
    mesh.CalculateFaceNormal();
    mesh.CalculateBox();
    gum.CopyGeometry(mesh);
    gum.SetUpdateVBO(true);
}

// An indexed triangle mesh: each run of three entries in faces refers to positions in points.
struct Geometry
{
    std::vector<mVPoint> points;
    std::vector<int32_t> faces;
};

// The gum of the jaw, checked: one opening per tooth, a closed base, every face added.
Geometry CheckedGum(const std::vector<mVTooth*>& teeth)
{
    mVGum gum;
    BuildGum(teeth, gum);
    std::vector<std::vector<int32_t>> loops;
    gum.FindHoles(loops);
    // Each unclosed border counts as one loop. A jaw of 14 teeth must give 14; an open base would
    // make it 15, and two openings run together would make it 13.
    if (loops.size() != teeth.size())
        Fail("the gum's openings are not the teeth's");
    Geometry g;
    std::vector<double> coords;
    gum.GetGeometry(coords, g.faces);
    // The coordinates come back flat, as x, y, z per vertex, so 6 values become 2 points and the
    // vertex numbers used by faces stay valid.
    for (size_t i = 0; i + 2 < coords.size(); i += 3)
        g.points.emplace_back(coords[i], coords[i + 1], coords[i + 2]);
    mVGum floor;
    BuildFloor(g.points, g.faces, floor);
    // Equal counts show that the floor does the work of the same mesh size. Were a face or vertex
    // dropped while adding, the floor would look faster than it is.
    if (floor.GetFaceCount() != gum.GetFaceCount() ||
        floor.GetVertexCount() != gum.GetVertexCount())
        Fail("the floor does not rebuild the gum");
    return g;
}

std::string Work(bool heavy, const char* what)
{
    // Both sides of a comparison build the same text here. Only the part they append after the bar
    // tells them apart.
    return std::string("gum ") + what + (heavy ? " heavy" : " sample");
}

void BM_GumJaw(benchmark::State& state)
{
    const bool heavy = state.range(0) != 0;
    const bool upper = state.range(1) != 0;
    const std::vector<mVTooth*> teeth = JawTeeth(Case(heavy), upper);
    // Run only for its checks, before the timed loop; the returned geometry is dropped.
    CheckedGum(teeth);
    // One gum is reused, so every iteration after the first copies into a gum that already holds
    // geometry.
    mVGum gum;
    for (auto _ : state)
    {
        BuildGum(teeth, gum);
        benchmark::DoNotOptimize(gum.GetVertexCount());
    }
    state.SetLabel(Work(heavy, upper ? "upper jaw" : "lower jaw") + "|ours");
}
// The product gives four runs: each of the two cases with the upper and the lower jaw.
BENCHMARK(BM_GumJaw)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"heavy", "upper"})
    ->Unit(benchmark::kMillisecond);

void BM_GumJawFloor(benchmark::State& state)
{
    const bool heavy = state.range(0) != 0;
    const bool upper = state.range(1) != 0;
    const Geometry g = CheckedGum(JawTeeth(Case(heavy), upper));
    mVGum gum;
    for (auto _ : state)
    {
        BuildFloor(g.points, g.faces, gum);
        benchmark::DoNotOptimize(gum.GetVertexCount());
    }
    state.SetLabel(Work(heavy, upper ? "upper jaw" : "lower jaw") + "|mesh floor");
}
BENCHMARK(BM_GumJawFloor)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"heavy", "upper"})
    ->Unit(benchmark::kMillisecond);

// Both gums of one shown step of the sample aligner plan, through the stage's update.
void BM_GumStep(benchmark::State& state)
{
    const bool heavy = state.range(0) != 0;
    mVModel& model = Case(heavy);
    mVPlan* plan = model.GetPlanMgr().GetActivePlan();
    if (!plan || plan->GetStages().empty())
        Fail("no plan");
    mVPlanStage* stage = plan->GetStages().front();
    // Integer division picks the middle step: 10 steps give step 5, and a single step gives step
    // 0.
    const int step = stage->GetStepCount() / 2;
    for (const bool upper : {true, false})
    {
        mVGum& gum = *model.GetGum(upper);
        // The model is shared between benchmarks, so an older gum may still be in it. Clearing
        // first makes the emptiness test below speak for this update alone.
        gum.ClearData();
        stage->UpdateGum(step, upper);
        if (gum.IsEmpty())
            Fail("the step's gum was not built");
    }
    for (auto _ : state)
    {
        // One iteration covers two gums, so its time compares with the two BuildFloor calls of
        // BM_GumStepFloor, not with one jaw.
        stage->UpdateGum(step, true);
        stage->UpdateGum(step, false);
        benchmark::DoNotOptimize(model.GetGum(true)->GetVertexCount());
    }
    state.SetLabel(Work(heavy, "both jaws of a step") + "|ours");
}
BENCHMARK(BM_GumStep)->Arg(0)->Arg(1)->ArgName("heavy")->Unit(benchmark::kMillisecond);

void BM_GumStepFloor(benchmark::State& state)
{
    const bool heavy = state.range(0) != 0;
    mVModel& model = Case(heavy);
    mVPlanStage* stage = model.GetPlanMgr().GetActivePlan()->GetStages().front();
    const int step = stage->GetStepCount() / 2;
    Geometry jaws[2];
    for (const bool upper : {true, false})
    {
        stage->UpdateGum(step, upper);
        const mVGum& gum = *model.GetGum(upper);
        // Slot 0 is the upper jaw and slot 1 the lower; the timed loop relies on this order.
        Geometry& g = jaws[upper ? 0 : 1];
        std::vector<double> coords;
        gum.GetGeometry(coords, g.faces);
        for (size_t i = 0; i + 2 < coords.size(); i += 3)
            g.points.emplace_back(coords[i], coords[i + 1], coords[i + 2]);
        // Also guards BuildFloor, which needs at least one face to take as its reference.
        if (g.faces.empty())
            Fail("the step's gum was not built");
    }
    // Local gums receive the floor, so the timed loop leaves the model's own gums alone.
    mVGum upperGum, lowerGum;
    for (auto _ : state)
    {
        BuildFloor(jaws[0].points, jaws[0].faces, upperGum);
        BuildFloor(jaws[1].points, jaws[1].faces, lowerGum);
        benchmark::DoNotOptimize(upperGum.GetVertexCount());
    }
    state.SetLabel(Work(heavy, "both jaws of a step") + "|mesh floor");
}
BENCHMARK(BM_GumStepFloor)->Arg(0)->Arg(1)->ArgName("heavy")->Unit(benchmark::kMillisecond);
} // namespace
