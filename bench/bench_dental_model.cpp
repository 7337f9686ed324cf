// The printable model of the upper jaw of the heavy case at one production step, whole and in
// its steps: the virtual gum, the crowns cut and placed, their welding into the gum (beside
// CGAL's border stitching of the same soup), the label text, and the binary STL file (beside
// CGAL's STL writer).
#include "core/fabrication/mVExtractCrownCommand.h"
#include "core/fabrication/mVProduceDentalCommand.h"
#include "core/fabrication/mVProduceStep.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVCreateTextMeshCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "core/model/mVToothStep.h"
#include "kit/mVCommonCache.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <CGAL/IO/STL.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/stitch_borders.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace
{
using Kernel = CGAL::Simple_cartesian<double>;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The benchmarks share one lazily built chain of inputs: the heavy case gives the stage, the stage
// gives the teeth with their matrices, and these give the gum and the crowns that the weld and STL
// benchmarks reuse. Each link is a function-local static filled on first use, so whichever
// benchmark runs first triggers the building, in its untimed check. Those checks abort on a wrong
// result before timing starts. For the weld, CGAL's stitched mesh also supplies the vertex count
// that our own result must match.
constexpr int Step = 12;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_dental_model: wrong result: %s\n", what);
    std::abort();
}

// Handed out by non-const reference and shared by all benchmarks here, so a lasting change made by
// one would be seen by the next.
mVModel& HeavyCase()
{
    static std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions::Heavy());
    return *model;
}

// Neither the plan nor the stage is tested for null, so the sample case must contain the aligner
// plan with at least one stage.
mVPlanStage* Stage()
{
    return HeavyCase().GetPlanMgr().FindPlan(mVSamplePlans::AlignerPlanId)->GetStage(0);
}

// The directory is created on the first call; one that already exists is no error. The files in it
// have fixed names and are overwritten by later runs.
std::string Folder()
{
    static const std::string folder = []
    {
        const auto path = std::filesystem::temp_directory_path() / "molvex_bench_dental_model";
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

// The upper teeth and their matrices at the step.
struct Jaw
{
    // Plain pointers to teeth of the shared model. Entry i belongs to entry i of matrices, so both
    // vectors must be filled together.
    std::vector<mVTooth*> teeth;
    std::vector<mVMatrix> matrices;
};

const Jaw& UpperJaw()
{
    static const Jaw jaw = []
    {
        Jaw j;
        for (mVTooth* tooth : Stage()->GetParentPlan()->GetValidTooth())
            if (tooth->IsUpper())
            {
                j.teeth.push_back(tooth);
                // Each matrix is stored by value beside its tooth, so the timed code does not look
                // up the steps again.
                j.matrices.push_back(Stage()->GetToothStep(tooth, Step, true)->GetTransform());
            }
        return j;
    }();
    return jaw;
}

// Builds the gum from the upper teeth in their positions at the step. The timed loop of BM_StepGum
// calls this too, so the copy at the end is part of its time.
std::unique_ptr<mVMesh> BuildGum()
{
    mVVirtualGumCommand gum(UpperJaw().teeth, UpperJaw().matrices);
    gum.EnableRefine(true);
    gum.EnableThinBase(true);
    if (!gum.Execute())
        Fail("no gum");
    auto mesh = std::make_unique<mVMesh>();
    // The command ends with this function, so its mesh is copied into one that the caller owns.
    mesh->CopyGeometry(*gum.GetMesh());
    return mesh;
}

// Cuts the crown of each upper tooth and moves it to its place at the step. Crown i belongs to
// tooth i, and a single failed cut aborts, so a returned list is complete.
std::vector<std::unique_ptr<mVToothCrown>> PlacedCrowns()
{
    std::vector<std::unique_ptr<mVToothCrown>> crowns;
    for (size_t i = 0; i < UpperJaw().teeth.size(); ++i)
    {
        mVExtractCrownCommand extract(UpperJaw().teeth[i], true);
        if (!extract.Execute())
            Fail("no crown");
        // The vector's unique_ptr takes over the mesh, which therefore outlives the command that
        // made it.
        crowns.emplace_back(extract.GetCrownMesh());
        crowns.back()->Transform(UpperJaw().matrices[i]);
    }
    return crowns;
}

// The gum and the placed crowns, made once.
struct WeldInput
{
    std::unique_ptr<mVMesh> gum;
    std::vector<std::unique_ptr<mVToothCrown>> crowns;
};

const WeldInput& Weld()
{
    // Braced initialisers are evaluated from left to right, so the gum is built before the crowns.
    static const WeldInput input{BuildGum(), PlacedCrowns()};
    return input;
}

// Puts the vertices of all open loops into one list, dropping which loop each came from. The weld
// only searches for coincident points and does not need that. A closed mesh gives an empty list.
std::vector<int32_t> Boundary(const mVMesh& mesh)
{
    std::vector<std::vector<int32_t>> loops;
    mesh.FindHoles(loops);
    std::vector<int32_t> out;
    for (const std::vector<int32_t>& loop : loops)
        out.insert(out.end(), loop.begin(), loop.end());
    return out;
}

void BM_PrintableJaw(benchmark::State& state)
{
    // The font is set before the command is created, so that it is in place when the label text is
    // made.
    mVCommonCache::GetInstance()->SetFontFile(MOLVEX_TEXT_FONT);
    const mVProduceStep step(true, Step, mVProduceStep::StepAttach);
    {
        mVProduceDentalCommand check(Stage(), step);
        check.SetPatientNo(mVSampleCase::PatientNo);
        check.SetExportDir(Folder());
        // A printable model has to enclose a volume, so success of the command alone is not
        // enough: the mesh must be closed as well.
        if (!check.Execute() || !check.GetResultMesh()->IsClosure())
            Fail("printable model not closed");
    }
    for (auto _ : state)
    {
        // A new command in each iteration repeats the whole production instead of continuing from
        // an earlier result.
        mVProduceDentalCommand command(Stage(), step);
        command.SetPatientNo(mVSampleCase::PatientNo);
        command.SetExportDir(Folder());
        benchmark::DoNotOptimize(command.Execute());
    }
}
BENCHMARK(BM_PrintableJaw)->Unit(benchmark::kMillisecond);

void BM_StepGum(benchmark::State& state)
{
    if (BuildGum()->GetFaceCount() == 0)
        Fail("empty gum");
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildGum());
}
BENCHMARK(BM_StepGum)->Unit(benchmark::kMillisecond);

void BM_StepCrowns(benchmark::State& state)
{
    if (PlacedCrowns().size() != UpperJaw().teeth.size())
        Fail("crowns missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(PlacedCrowns());
}
BENCHMARK(BM_StepCrowns)->Unit(benchmark::kMillisecond);

// Shared by our label and CGAL's, so the two differ only in the part after the bar.
constexpr const char* WeldWork = "weld crowns into the gum (heavy upper jaw)";

// The same parts as one soup, each crown wound like the gum as our weld makes them.
struct Soup
{
    std::vector<Kernel::Point_3> points;
    std::vector<std::array<std::size_t, 3>> faces;

    // Appends a mesh without merging anything: coincident vertices stay separate points until
    // Stitch joins them. With turn the last two corners are swapped, so a face 0, 1, 2 becomes 0,
    // 2, 1 and faces the other way.
    void Add(const mVMesh& mesh, bool turn)
    {
        // Taken before the points are added. If 1000 points are present, vertex 5 of the new mesh
        // becomes 1005.
        const std::size_t base = points.size();
        for (const mVVertex& v : mesh.GetVertices())
            points.emplace_back(v.GetPos()[0], v.GetPos()[1], v.GetPos()[2]);
        for (const mVFace& f : mesh.GetFaces())
            faces.push_back({base + static_cast<std::size_t>(f.VtxId(0)),
                             base + static_cast<std::size_t>(f.VtxId(turn ? 2 : 1)),
                             base + static_cast<std::size_t>(f.VtxId(turn ? 1 : 2))});
    }
    // CGAL's mesh of the soup with its coincident borders stitched.
    SurfaceMesh Stitch() const
    {
        // Every call starts from the unchanged soup and returns a new mesh, so the timed loop can
        // repeat it. Before stitching, the gum and the crowns are separate pieces with open
        // borders.
        SurfaceMesh mesh;
        PMP::polygon_soup_to_polygon_mesh(points, faces, mesh);
        PMP::stitch_borders(mesh);
        return mesh;
    }
};

const Soup& WeldSoup()
{
    static const Soup soup = []
    {
        Soup out;
        out.Add(*Weld().gum, false);
        for (const auto& crown : Weld().crowns)
            out.Add(*crown, true);
        return out;
    }();
    return soup;
}

// The vertices left once CGAL has stitched the soup; our weld must share as many.
int32_t WeldedVertexCount()
{
    static const int32_t count = []
    {
        const SurfaceMesh mesh = WeldSoup().Stitch();
        // The count is only a usable reference if all the borders found their partner, so a
        // stitched mesh with an opening aborts.
        if (!CGAL::is_closed(mesh))
            Fail("CGAL stitched model has holes");
        return static_cast<int32_t>(mesh.number_of_vertices());
    }();
    return count;
}

// True when no directed side is used twice: neighbouring faces run their shared side in
// opposite directions, so the surface is wound one way throughout.
bool WoundAlike(const mVMesh& mesh)
{
    std::set<std::pair<int32_t, int32_t>> sides;
    for (const mVFace& f : mesh.GetFaces())
        for (int k = 0; k < 3; ++k)
            if (!sides.emplace(f.VtxId(k), f.VtxId((k + 1) % 3)).second)
                return false;
    return true;
}

void BM_StepWeld(benchmark::State& state)
{
    const WeldInput& in = Weld();
    // As the printable model welds: each crown boundary vertex takes the nearest gum boundary
    // vertex when they coincide, the crown is merged sharing those vertices and turned to wind
    // like the gum. (CGAL's soup gets its crowns turned before its timing.)
    const auto weld = [&in]
    {
        auto model = std::make_unique<mVMesh>();
        model->CopyGeometry(*in.gum);
        // Taken once, before the first crown is merged, so crowns are matched against the gum's
        // own rim and not against each other.
        const std::vector<int32_t> gumBoundary = Boundary(*model);
        for (const auto& crown : in.crowns)
        {
            // From a vertex of the crown to the model vertex that takes its place in the merge.
            std::map<int32_t, int32_t> map;
            for (const int32_t v : Boundary(*crown))
            {
                const mVPoint& p = crown->GetVertex(v).GetPos();
                double best = 1e10;
                // Stays -1 when the gum has no open rim, and then nothing is mapped.
                int32_t nearest = -1;
                for (const int32_t g : gumBoundary)
                {
                    const double d = (model->GetVertex(g).GetPos() - p).Magnitude();
                    if (d < best)
                    {
                        best = d;
                        nearest = g;
                    }
                }
                // The nearest rim vertex counts only if its distance is zero within tolerance.
                // Otherwise the vertex is left out of the map and not shared.
                if (nearest >= 0 && mVTolerance::IsZero(best))
                    map.emplace(v, nearest);
            }
            // The new faces are those from the old count onward: growing from 1000 to 1200 faces
            // gives the indices 1000 to 1199, and only these are passed on for turning.
            const int32_t firstFace = model->GetFaceCount();
            model->MergeMesh(crown.get(), map);
            std::vector<int32_t> added(static_cast<size_t>(model->GetFaceCount() - firstFace));
            std::iota(added.begin(), added.end(), firstFace);
            model->AdjustFaceNormal(added);
        }
        return model;
    };
    const std::unique_ptr<mVMesh> check = weld();
    // Both tests are needed: a closed mesh could still hold a different number of vertices than
    // CGAL's, which would mean that the two shared them differently.
    if (!check->IsClosure() || check->GetVertexCount() != WeldedVertexCount())
        Fail("welded model has holes or unshared vertices");
    // Closure says nothing about direction, so the winding is tested separately.
    if (!WoundAlike(*check))
        Fail("welded crowns do not wind like the gum");
    for (auto _ : state)
        benchmark::DoNotOptimize(weld());
    state.SetLabel(std::string(WeldWork) + "|ours");
}
BENCHMARK(BM_StepWeld)->Unit(benchmark::kMillisecond);

// CGAL builds its mesh from the soup and stitches the coincident borders.
void BM_StepWeldCgal(benchmark::State& state)
{
    // The soup is assembled before the loop, so joining the parts and turning the crowns are not
    // in CGAL's time.
    const Soup& soup = WeldSoup();
    // Also runs the closedness check inside WeldedVertexCount, even when our weld benchmark has
    // been filtered out.
    if (WeldedVertexCount() <= 0)
        Fail("CGAL stitched nothing");
    for (auto _ : state)
        benchmark::DoNotOptimize(soup.Stitch());
    state.SetLabel(std::string(WeldWork) + "|CGAL");
}
BENCHMARK(BM_StepWeldCgal)->Unit(benchmark::kMillisecond);

void BM_StepLabelText(benchmark::State& state)
{
    mVCommonCache::GetInstance()->SetFontFile(MOLVEX_TEXT_FONT);
    const std::string text = std::string(mVSampleCase::PatientNo) + "U12-A";
    const auto build = [&text]
    {
        mVCreateTextMeshCommand command(text, 6.0);
        if (!command.Execute())
            Fail("no label text");
        // The returned pointer owns the mesh, so each timed build also frees its result.
        return std::unique_ptr<mVMesh>(command.GetResultMesh());
    };
    if (build()->GetFaceCount() == 0)
        Fail("empty label text");
    for (auto _ : state)
        benchmark::DoNotOptimize(build());
}
BENCHMARK(BM_StepLabelText)->Unit(benchmark::kMillisecond);

constexpr const char* StlWork = "write the model as binary STL (heavy upper jaw)";

void BM_StepWriteStl(benchmark::State& state)
{
    const WeldInput& in = Weld();
    const std::string path = Folder() + "/ours.stl";
    // The file is written first and then measured. Binary STL has an 80-byte header, a 4-byte
    // count and 50 bytes per triangle, so 1000 faces must give 50,084 bytes.
    if (!in.gum->SaveAsStlFile(path) ||
        std::filesystem::file_size(path) !=
            84u + 50u * static_cast<unsigned>(in.gum->GetFaceCount()))
        Fail("STL size");
    // Rewrites the same file each time, so the folder does not grow with the iterations.
    for (auto _ : state)
        benchmark::DoNotOptimize(in.gum->SaveAsStlFile(path));
    state.SetLabel(std::string(StlWork) + "|ours");
}
BENCHMARK(BM_StepWriteStl)->Unit(benchmark::kMillisecond);

void BM_StepWriteStlCgal(benchmark::State& state)
{
    const WeldInput& in = Weld();
    // The gum is converted to CGAL's point and index arrays before timing, so the loop measures
    // the writing alone.
    std::vector<Kernel::Point_3> points;
    std::vector<std::array<std::size_t, 3>> faces;
    for (const mVVertex& v : in.gum->GetVertices())
        points.emplace_back(v.GetPos()[0], v.GetPos()[1], v.GetPos()[2]);
    for (const mVFace& f : in.gum->GetFaces())
        faces.push_back({static_cast<std::size_t>(f.VtxId(0)), static_cast<std::size_t>(f.VtxId(1)),
                         static_cast<std::size_t>(f.VtxId(2))});
    const std::string path = Folder() + "/cgal.stl";
    const auto write = [&]
    { return CGAL::IO::write_STL(path, points, faces, CGAL::parameters::use_binary_mode(true)); };
    // The same size rule as for our file, which shows that both writers put out the same number of
    // triangles in binary form.
    if (!write() ||
        std::filesystem::file_size(path) != 84u + 50u * static_cast<unsigned>(faces.size()))
        Fail("CGAL STL size");
    for (auto _ : state)
        benchmark::DoNotOptimize(write());
    state.SetLabel(std::string(StlWork) + "|CGAL");
}
BENCHMARK(BM_StepWriteStlCgal)->Unit(benchmark::kMillisecond);
} // namespace
