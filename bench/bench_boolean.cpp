// Mesh boolean: union, difference and intersection of two 200k-face spheres, and a bracket
// fixture bar minus three teeth, each beside CGAL's corefinement in the same run. Both sides
// start from the same meshes and must give the same enclosed volume before they are timed.
#include "core/mesh/mVBooleanCommand.h"
#include "core/mesh/mVMesh.h"
#include "math/mVFrame.h"
#include "tests/common/MeshVolume.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// A closed, outward latitude-longitude ellipsoid with 2 * slices * (rings - 1) + ... faces,
// its radii modulated by a small bump so that no two meshes share a symmetry.
std::unique_ptr<mVMesh> MakeBlob(const mVPoint& c, const mVVector& radii, int rings, int slices,
                                 double bump, int seed)
{
    // Vertices go in as north pole, rings from north to south, then south pole, and the index
    // arithmetic below relies on that order. Two fans of slices faces and rings - 1 bands of 2 *
    // slices make 2 * slices * rings faces: 199,712 for 316 by 316, 19,800 for 99 by 100.
    auto m = std::make_unique<mVMesh>();
    auto at = [&](double theta, double phi)
    {
        // The factor sin(3 * theta) is zero at both poles, so the bumped surface runs smoothly
        // into the pole vertices, which are placed at the plain radius. A bump of 0 gives k = 1, a
        // true ellipsoid.
        const double k = 1.0 + bump * std::sin(5 * phi + seed) * std::sin(3 * theta);
        return mVPoint(c[0] + radii[0] * k * std::sin(theta) * std::cos(phi),
                       c[1] + radii[1] * k * std::sin(theta) * std::sin(phi),
                       c[2] + radii[2] * k * std::cos(theta));
    };
    m->AddVertex(mVPoint(c[0], c[1], c[2] + radii[2]));
    // Dividing by rings + 1 keeps each ring strictly between the poles, so no ring collapses to a
    // point. The seed turns the rings by 0.37 of a slice per unit, which keeps the meridians of
    // differently seeded meshes from lining up.
    for (int r = 1; r <= rings; ++r)
        for (int s = 0; s < slices; ++s)
            m->AddVertex(at(mVPi * r / (rings + 1), 2 * mVPi * (s + 0.37 * seed) / slices));
    m->AddVertex(mVPoint(c[0], c[1], c[2] - radii[2]));
    const int south = m->GetVertexCount() - 1;
    // Rings count from 1 because vertex 0 is the north pole. The modulo closes the seam: with 316
    // slices, id(2, 316) is 317, the same vertex as id(2, 0).
    auto id = [&](int r, int s) { return 1 + (r - 1) * slices + (s % slices); };
    for (int s = 0; s < slices; ++s)
        m->AddFace(0, id(1, s), id(1, s + 1), FACE_STYLE_NORMAL);
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < slices; ++s)
        {
            // Both triangles of a quad share the diagonal from (r, s) to (r + 1, s + 1) and run
            // counterclockwise seen from outside, like the fans; a flipped one would break the
            // outward orientation.
            m->AddFace(id(r, s), id(r + 1, s), id(r + 1, s + 1), FACE_STYLE_NORMAL);
            m->AddFace(id(r, s), id(r + 1, s + 1), id(r, s + 1), FACE_STYLE_NORMAL);
        }
    // The ring vertices are taken in reverse compared with the north fan, since outside is now
    // below.
    for (int s = 0; s < slices; ++s)
        m->AddFace(south, id(rings, s + 1), id(rings, s), FACE_STYLE_NORMAL);
    m->CalculateFaceNormal();
    m->CalculateBox();
    return m;
}

SurfaceMesh ToCgal(const mVMesh& mesh)
{
    // Points keep the order of the mesh's vertices, so the face indices can be used unchanged.
    std::vector<Kernel::Point_3> points;
    for (const mVVertex& v : mesh.GetVertices())
        points.emplace_back(v.GetPos()[0], v.GetPos()[1], v.GetPos()[2]);
    std::vector<std::array<std::size_t, 3>> faces;
    for (const mVFace& f : mesh.GetFaces())
        faces.push_back({static_cast<std::size_t>(f.VtxId(0)), static_cast<std::size_t>(f.VtxId(1)),
                         static_cast<std::size_t>(f.VtxId(2))});
    SurfaceMesh out;
    PMP::polygon_soup_to_polygon_mesh(points, faces, out);
    return out;
}

// ---- two spheres of 200k faces ----

struct Spheres
{
    std::unique_ptr<mVMesh> a = MakeBlob({0, 0, 0}, {10, 10, 10}, 316, 316, 0.0, 0);
    // The centres are about 6.28 apart, more than 10 - 8 and less than 10 + 8, so the surfaces
    // cross and all three operations have a non-empty result.
    std::unique_ptr<mVMesh> b = MakeBlob({6.1, 1.3, 0.7}, {8, 8, 8}, 316, 316, 0.0, 1);
};

const Spheres& GetSpheres()
{
    static const Spheres s;
    return s;
}

bool OursOnce(const mVMesh& target, const std::vector<const mVMesh*>& tools, BooleanOperation op,
              mVMesh& result)
{
    // Starting from a fresh copy lets a caller reuse result between runs. The tools are then
    // applied in turn, each to the outcome of the one before: ((bar - t0) - t1) - t2.
    result = target;
    for (const mVMesh* t : tools)
    {
        // The command takes pointers to mutable meshes, so it gets a copy and the shared input
        // stays as it was.
        mVMesh tool(*t);
        mVBooleanCommand command(&result, &tool);
        command.SetBooleanType(op);
        if (!command.Execute())
            return false;
    }
    return true;
}

bool CgalOnce(const SurfaceMesh& target, const std::vector<SurfaceMesh>& tools, int op,
              SurfaceMesh& result)
{
    result = target;
    for (const SurfaceMesh& t : tools)
    {
        // Corefinement refines its two input meshes as well, hence the copies; they are part of
        // the timed work, as the copies on our side are.
        SurfaceMesh a = result, b = t, out;
        const bool ok = op == 0   ? PMP::corefine_and_compute_union(a, b, out)
                        : op == 1 ? PMP::corefine_and_compute_difference(a, b, out)
                                  : PMP::corefine_and_compute_intersection(a, b, out);
        if (!ok)
            return false;
        result = std::move(out);
    }
    return true;
}

// Both sides once, with their volumes compared; aborts the run on any disagreement.
void CheckAgree(const char* work, const mVMesh& target, const std::vector<const mVMesh*>& tools,
                int op)
{
    mVMesh ours;
    // The same number is cast to our enum here and selects CGAL's function in CgalOnce, so the two
    // numberings must agree: 0 union, 1 difference, otherwise intersection.
    if (!OursOnce(target, tools, static_cast<BooleanOperation>(op), ours))
    {
        std::fprintf(stderr, "%s: our boolean failed\n", work);
        std::abort();
    }
    std::vector<SurfaceMesh> cgalTools;
    for (const mVMesh* t : tools)
        cgalTools.push_back(ToCgal(*t));
    SurfaceMesh theirs;
    if (!CgalOnce(ToCgal(target), cgalTools, op, theirs))
    {
        std::fprintf(stderr, "%s: CGAL's corefinement failed\n", work);
        std::abort();
    }
    const double v1 = test_common::MeshVolume(ours), v2 = CGAL::to_double(PMP::volume(theirs));
    // An enclosed volume means something only for a closed mesh, so closure is tested too. The
    // tolerance is relative: at a volume of 4000 the two may differ by 4e-6.
    if (!ours.IsClosure() || std::fabs(v1 - v2) > 1e-9 * std::fabs(v2))
    {
        std::fprintf(stderr, "%s: volumes differ: ours %.12g, CGAL %.12g\n", work, v1, v2);
        std::abort();
    }
}

// Indexed by the operation number, so the order must match the one in CgalOnce.
const char* kSphereWork[] = {"sphere union 200k", "sphere difference 200k",
                             "sphere intersection 200k"};

void BM_SpheresOurs(benchmark::State& state)
{
    const int op = static_cast<int>(state.range(0));
    const Spheres& s = GetSpheres();
    // Runs before the timing loop, so neither the check nor its conversions to CGAL count.
    CheckAgree(kSphereWork[op], *s.a, {s.b.get()}, op);
    mVMesh result;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OursOnce(*s.a, {s.b.get()}, static_cast<BooleanOperation>(op), result));
    state.SetLabel(std::string(kSphereWork[op]) + "|ours");
}

void BM_SpheresCgal(benchmark::State& state)
{
    const int op = static_cast<int>(state.range(0));
    const Spheres& s = GetSpheres();
    // Converted ahead of the loop, so only the boolean and its mesh copies are timed.
    const SurfaceMesh a = ToCgal(*s.a);
    const std::vector<SurfaceMesh> b = {ToCgal(*s.b)};
    SurfaceMesh result;
    for (auto _ : state)
        benchmark::DoNotOptimize(CgalOnce(a, b, op, result));
    state.SetLabel(std::string(kSphereWork[op]) + "|cgal");
}

// ---- a bracket fixture bar minus three teeth ----

struct Fixture
{
    std::unique_ptr<mVMesh> bar;
    std::vector<std::unique_ptr<mVMesh>> teeth;
    Fixture()
    {
        // The two axes are perpendicular but slightly tilted, so the bar's faces are not parallel
        // to the coordinate planes. The origin's x of 8.4 is that of the middle tooth.
        const mVFrame frame(mVPoint(8.4, -3.9, 0.3), mVVector(1, 0.02, 0),
                            mVVector(-0.02, 1, 0.01));
        const double extents[3] = {26.0, 1.6, 4.0};
        bar = mVMesh::CreateBoxMesh(frame, extents);
        bar->CalculateFaceNormal();
        bar->CalculateBox();
        // The spacing of 8.4 is twice the x radius of 4.2, so neighbours would just touch without
        // the bump. Seeds 2, 3 and 4 give each tooth its own bump phase and ring offset.
        for (int k = 0; k < 3; ++k)
            teeth.push_back(MakeBlob({8.4 * k, 0, 0}, {4.2, 3.6, 5.0}, 99, 100, 0.04, k + 2));
    }
    // The pointers are borrowed; the fixture keeps ownership.
    std::vector<const mVMesh*> Tools() const
    {
        return {teeth[0].get(), teeth[1].get(), teeth[2].get()};
    }
};

const Fixture& GetFixture()
{
    static const Fixture f;
    return f;
}

constexpr const char* kFixtureWork = "fixture minus three teeth";

void BM_FixtureOurs(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    CheckAgree(kFixtureWork, *f.bar, f.Tools(), 1);
    mVMesh result;
    for (auto _ : state)
        benchmark::DoNotOptimize(OursOnce(*f.bar, f.Tools(), BooleanSubtract, result));
    state.SetLabel(std::string(kFixtureWork) + "|ours");
}

void BM_FixtureCgal(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    const SurfaceMesh bar = ToCgal(*f.bar);
    std::vector<SurfaceMesh> teeth;
    for (const mVMesh* t : f.Tools())
        teeth.push_back(ToCgal(*t));
    SurfaceMesh result;
    // Operation 1 is the difference, matching BooleanSubtract in the run of our side.
    for (auto _ : state)
        benchmark::DoNotOptimize(CgalOnce(bar, teeth, 1, result));
    state.SetLabel(std::string(kFixtureWork) + "|cgal");
}
} // namespace

// On the wall clock: ours builds the trees of its two meshes side by side.
BENCHMARK(BM_SpheresOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registers operations 0 to 2 on the same clock as ours, so the times compare directly.
BENCHMARK(BM_SpheresCgal)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FixtureOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FixtureCgal)->Unit(benchmark::kMillisecond)->UseRealTime();
