// Geometry commands on their working sizes: the planar triangulation of a 2,000-point outline
// with holes beside CGAL's constrained Delaunay triangulation called directly, and the patching
// of the holes cut into a 300k-face jaw scan beside CGAL's triangulate_hole.
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVPatchHoleCommand.h"
#include "core/mesh/mVTriangleCommand.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "tools/samplecase/mVSampleCase.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Two pairs of benchmarks each run the same input through our command and through CGAL. The inputs
// are built once, in function-local statics, and are handed out as const references, so both sides
// of a pair see identical data. Each benchmark first runs its work untimed and aborts through Fail
// when the number of triangles is not the one derived from the input, and only then enters the
// timed loop. Triangulation leaves its input alone and can repeat on it directly, while patching
// changes the mesh and therefore gets a new copy in each iteration, made while the timer is
// paused.
const double kPi = std::acos(-1.0);

// Aborts instead of skipping the benchmark, so a wrong result cannot end up as a timing in the
// report.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_commands: wrong result: %s\n", what);
    std::abort();
}

// --- planar triangulation ---

// A wavy outline of 1,600 points around four round holes of 100 points each.
struct Outline
{
    std::vector<mVPoint> points;
    // Flat list of index pairs into points: entries 2k and 2k + 1 are the ends of one side.
    std::vector<int> segments;
    // One seed point inside each hole, from which the triangulation is told what to leave empty.
    std::vector<mVPoint> holes;
    int expectedTriangles = 0;

    Outline()
    {
        // Appends one closed loop of n points and its n sides. The indices are offset by the
        // points already present, so loops can be added one after another. Hole loops run
        // clockwise and the outer one counter-clockwise.
        auto loop = [&](int n, double cx, double cy, double r, double wave, bool hole)
        {
            const int start = static_cast<int>(points.size());
            for (int i = 0; i < n; ++i)
            {
                const double a = 2.0 * kPi * i / n * (hole ? -1.0 : 1.0);
                // With r = 50 and wave = 5 the outer radius swings between 45 and 55. The holes
                // reach at most about 28.3 + 6 = 34.3 from the origin, so they stay inside the
                // outline.
                const double radius = r + wave * std::sin(7.0 * a);
                points.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a), 0.0);
                segments.push_back(start + i);
                // The modulo closes the loop: for n = 1600 the last side runs from start + 1599
                // back to start.
                segments.push_back(start + (i + 1) % n);
            }
            if (hole)
                holes.emplace_back(cx, cy, 0.0);
        };
        loop(1600, 0.0, 0.0, 50.0, 5.0, false);
        for (const auto& [x, y] :
             {std::pair{20.0, 20.0}, {-20.0, 20.0}, {-20.0, -20.0}, {20.0, -20.0}})
            loop(100, x, y, 6.0, 0.0, true);
        // By Euler's formula n points on the loops of a polygon with h holes give n + 2h - 2
        // triangles when no points are added. Here that is 2000 + 8 - 2 = 2006.
        expectedTriangles = static_cast<int>(points.size() + 2 * holes.size()) - 2;
    }
};

const Outline& TheOutline()
{
    static const Outline outline;
    return outline;
}

// Returns the number of triangles, or -1 on failure, which cannot equal the expected count and so
// trips the check before the timing.
int RunOurs(const Outline& o)
{
    mVTriangleCommand command(o.points);
    // The shared outline is const, so the command is given a copy of the list. The copy is part of
    // the timed work.
    std::vector<int> segments = o.segments;
    command.SetSegmentList(segments);
    command.SetHoleList(o.holes);
    if (!command.Execute())
        return -1;
    // The count has to be read before ClearMesh below gives up the result.
    const int triangles = command.GetResultMesh()->GetFaceCount();
    command.ClearMesh();
    return triangles;
}

// CGAL as an application would call it: points with their indices, constraints, the domain
// marked by flooding from outside and from the hole seeds, triangles as index triples.
namespace peer
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<
    Kernel, CGAL::Triangulation_face_base_with_info_2<bool, Kernel>>;
using Cdt =
    CGAL::Constrained_Delaunay_triangulation_2<Kernel, CGAL::Triangulation_data_structure_2<Vb, Fb>,
                                               CGAL::Exact_predicates_tag>;

// Marks as outside the domain (info true) the faces that can be reached from start without
// crossing a constrained edge. A start that is already marked ends the call at once, so
// overlapping floods cost nothing.
void Flood(Cdt& cdt, Cdt::Face_handle start)
{
    if (start->info())
        return;
    start->info() = true;
    std::vector<Cdt::Face_handle> stack{start};
    while (!stack.empty())
    {
        const Cdt::Face_handle f = stack.back();
        stack.pop_back();
        for (int i = 0; i < 3; ++i)
        {
            // In CGAL neighbor(i) lies across the edge opposite vertex i, which is the same edge
            // that Edge(f, i) names.
            const Cdt::Face_handle g = f->neighbor(i);
            if (!g->info() && !cdt.is_constrained(Cdt::Edge(f, i)))
            {
                // Marking on push rather than on pop puts a face on the stack at most once.
                g->info() = true;
                stack.push_back(g);
            }
        }
    }
}

// Returns three point indices per triangle inside the outline and outside the holes. The steps
// depend on their order: points first, then constraints between their vertices, then the floods
// that stop at those constraints.
std::vector<int> Triangulate(const Outline& o)
{
    std::vector<std::pair<Kernel::Point_2, int>> points;
    points.reserve(o.points.size());
    for (size_t i = 0; i < o.points.size(); ++i)
        points.emplace_back(Kernel::Point_2(o.points[i][0], o.points[i][1]), static_cast<int>(i));
    Cdt cdt;
    // CGAL may insert a range in another order than given. The index stored with each point leads
    // back from a vertex to its input position.
    cdt.insert(points.begin(), points.end());
    std::vector<Cdt::Vertex_handle> handles(points.size());
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
        handles[static_cast<size_t>(v->info())] = v;
    // Runs over all faces, the infinite ones included, because the first flood starts from an
    // infinite face and tests the same flag.
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
        f->info() = false;
    for (size_t s = 0; s + 1 < o.segments.size(); s += 2)
        cdt.insert_constraint(handles[static_cast<size_t>(o.segments[s])],
                              handles[static_cast<size_t>(o.segments[s + 1])]);
    // The outline is wavy, so its convex hull also covers pockets outside it. Flooding from the
    // infinite face clears these too, since their hull edges are not constrained.
    Flood(cdt, cdt.infinite_face());
    // Each seed is the centre of a hole ring with no points inside, so its flood is stopped by the
    // ring's own sides.
    for (const mVPoint& h : o.holes)
        Flood(cdt, cdt.locate(Kernel::Point_2(h[0], h[1])));
    std::vector<int> triangles;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (!f->info())
            for (int k = 0; k < 3; ++k)
                triangles.push_back(f->vertex(k)->info());
    return triangles;
}
} // namespace peer

void BM_TriangulateOutline_Ours(benchmark::State& state)
{
    const Outline& o = TheOutline();
    if (RunOurs(o) != o.expectedTriangles)
        Fail("our triangulation of the outline");
    for (auto _ : state)
        benchmark::DoNotOptimize(RunOurs(o));
    state.SetLabel("triangulate 2000-point outline with holes|ours");
}
BENCHMARK(BM_TriangulateOutline_Ours)->Unit(benchmark::kMicrosecond);

void BM_TriangulateOutline_Cgal(benchmark::State& state)
{
    const Outline& o = TheOutline();
    // The result holds three indices per triangle, so 2006 triangles must give 6018 entries.
    if (static_cast<int>(peer::Triangulate(o).size()) != 3 * o.expectedTriangles)
        Fail("CGAL's triangulation of the outline");
    for (auto _ : state)
        benchmark::DoNotOptimize(peer::Triangulate(o));
    state.SetLabel("triangulate 2000-point outline with holes|cgal");
}
BENCHMARK(BM_TriangulateOutline_Cgal)->Unit(benchmark::kMicrosecond);

// --- hole patching ---

// The heavy sample case's upper jaw scan with holes cut around spread-out vertices; the
// loops of the cut holes (the scan's own open border is not patched).
struct HoledJaw
{
    // The scan after cutting. It serves as the master copy: the benchmarks patch copies and leave
    // this one holed.
    mVMesh mesh;
    // Vertex indices into mesh, one list for each cut hole.
    std::vector<std::vector<int>> loops;
    // Faces needed to close all the loops together, against which both sides are checked.
    int patchFaces = 0;

    HoledJaw()
    {
        // The model must outlive the copying below, because scan is a reference into it.
        const std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions::Heavy());
        // Rebuilt face by face: the sample jaw links its edges twice (each boundary edge names
        // its one face as both of its faces), which the border walk cannot use.
        const mVMesh& scan = *model->GetJaw(true);
        // Vertices are added in the scan's order, so the face indices of the scan can be used
        // unchanged.
        mesh.AllocateMemory(scan.GetVertexCount(), scan.GetFaceCount(), 0);
        for (const mVVertex& v : scan.GetVertices())
            mesh.AddVertex(v.GetPos());
        for (const mVFace& f : scan.GetFaces())
            if (!mesh.AddFace(f.VtxId(0), f.VtxId(1), f.VtxId(2), FACE_STYLE_NORMAL))
                Fail("a jaw face was refused");
        mesh.CalculateFaceNormal();
        // The border is recorded before anything is cut. Afterwards it is what tells the scan's
        // own opening from the new holes.
        std::vector<std::vector<int32_t>> border;
        mesh.FindHoles(border);
        std::set<int32_t> onBorder;
        for (const auto& loop : border)
            onBorder.insert(loop.begin(), loop.end());

        // Faces within `rings` of each seed, seeds taken evenly through the vertex array and
        // kept only when their region stays clear of the border and of the other regions.
        std::set<int32_t> cut, touched;
        const int seeds = 24;
        for (int k = 0; k < seeds; ++k)
        {
            // The half step keeps seeds off both ends of the array: with 240 vertices and 24 seeds
            // they would be 5, 15, 25 and so on up to 235.
            const int32_t seed = static_cast<int32_t>((k + 0.5) * mesh.GetVertexCount() / seeds);
            // Sizes cycle through 2, 3, 4, 5 and 6 rings, so the holes differ in length.
            const int rings = 2 + k % 5;
            std::set<int32_t> faces, vertices{seed}, frontier{seed};
            std::vector<int32_t> around;
            // The last round, r == rings, gathers vertices but no faces. The region tested below
            // is thus one ring of vertices wider than the cut, which leaves uncut surface around
            // each hole.
            for (int r = 0; r <= rings; ++r)
            {
                std::set<int32_t> next;
                for (int32_t v : frontier)
                {
                    mesh.GetAdjacentFaces(v, around, false);
                    for (int32_t f : around)
                    {
                        if (r < rings)
                            faces.insert(f);
                        // Only vertices not met before go into the next frontier, so each round
                        // moves outward by one ring.
                        for (int32_t w : mesh.GetFace(f).GetVIds())
                            if (vertices.insert(w).second)
                                next.insert(w);
                    }
                }
                frontier = next;
            }
            bool clear = true;
            for (int32_t v : vertices)
                clear = clear && !onBorder.count(v) && !touched.count(v);
            if (!clear)
                continue;
            // The extra ring is recorded as well, so later regions keep their distance from this
            // one and two holes cannot merge into one loop.
            touched.insert(vertices.begin(), vertices.end());
            cut.insert(faces.begin(), faces.end());
        }
        // Goes from the highest face index down, so that renumbering the faces behind a removed
        // one would not disturb the indices still waiting.
        for (auto it = cut.rbegin(); it != cut.rend(); ++it)
            mesh.RemoveFace(*it, false);

        std::vector<std::vector<int32_t>> all;
        mesh.FindHoles(all);
        // The first vertex is enough to classify a loop, since the kept regions share no vertex
        // with the old border.
        for (const auto& loop : all)
            if (!onBorder.count(loop.front()))
            {
                loops.emplace_back(loop.begin(), loop.end());
                // A loop of n vertices is closed by n - 2 triangles when no vertex is added
                // inside, so 20 vertices count as 18 faces.
                patchFaces += static_cast<int>(loop.size()) - 2;
            }
        if (loops.size() < 10)
            Fail("too few holes cut into the jaw");
    }
};

const HoledJaw& TheJaw()
{
    static const HoledJaw jaw;
    return jaw;
}

// Patches the loops one by one on mesh, which must have the vertex numbering of jaw.mesh because
// the loops refer to it. Returns true only if all of them succeeded.
bool PatchOurs(const HoledJaw& jaw, mVMesh& mesh)
{
    mVPatchHoleCommand command(&mesh);
    bool all = true;
    for (const std::vector<int>& loop : jaw.loops)
    {
        command.SetPatchHole(loop);
        // Execute stands first so that && cannot skip it: the remaining holes are still patched
        // after one has failed.
        all = command.Execute() && all;
    }
    return all;
}

void BM_PatchJawHoles_Ours(benchmark::State& state)
{
    const HoledJaw& jaw = TheJaw();
    {
        mVMesh check;
        check.CopyGeometry(jaw.mesh);
        if (!PatchOurs(jaw, check) ||
            check.GetFaceCount() != jaw.mesh.GetFaceCount() + jaw.patchFaces)
            Fail("our patches of the jaw holes");
        // Exactly one loop may remain, the scan's own border. The face count alone would not show
        // whether the new faces really close the holes.
        std::vector<std::vector<int32_t>> left;
        check.FindHoles(left);
        if (left.size() != 1)
            Fail("holes left open by our patches");
    }
    for (auto _ : state)
    {
        // Copying the holed mesh and destroying the patched one both happen with the timer
        // stopped. The mesh is held by pointer so that it can be destroyed at a chosen point,
        // before the timer resumes.
        state.PauseTiming();
        auto mesh = std::make_unique<mVMesh>();
        mesh->CopyGeometry(jaw.mesh);
        state.ResumeTiming();
        benchmark::DoNotOptimize(PatchOurs(jaw, *mesh));
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["holes"] = static_cast<double>(jaw.loops.size());
    state.SetLabel("patch the holes of a 300k-face jaw|ours");
}
BENCHMARK(BM_PatchJawHoles_Ours)->Unit(benchmark::kMillisecond);

namespace peer
{
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;

// HoleBorders looks up our vertex indices directly in the result, so a rim vertex needs the same
// number in both meshes. The points are therefore passed on in mesh order.
SurfaceMesh ToSurfaceMesh(const mVMesh& mesh)
{
    std::vector<Point3> points;
    for (const mVVertex& v : mesh.GetVertices())
        points.emplace_back(v.GetPos()[0], v.GetPos()[1], v.GetPos()[2]);
    std::vector<std::array<size_t, 3>> faces;
    for (const mVFace& f : mesh.GetFaces())
        faces.push_back({static_cast<size_t>(f.VtxId(0)), static_cast<size_t>(f.VtxId(1)),
                         static_cast<size_t>(f.VtxId(2))});
    SurfaceMesh out;
    CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, faces, out);
    return out;
}

// One border halfedge of every cut hole, found from the hole's first vertex.
std::vector<SurfaceMesh::Halfedge_index> HoleBorders(const SurfaceMesh& sm,
                                                     const std::vector<std::vector<int>>& loops)
{
    std::vector<SurfaceMesh::Halfedge_index> borders;
    for (const std::vector<int>& loop : loops)
        for (SurfaceMesh::Halfedge_index h : CGAL::halfedges_around_target(
                 SurfaceMesh::Vertex_index(static_cast<uint32_t>(loop.front())), sm))
            if (sm.is_border(h))
            {
                // One halfedge identifies the whole hole for triangulate_hole. A loop whose first
                // vertex has no border halfedge adds nothing, which the caller notices by
                // comparing the sizes.
                borders.push_back(h);
                break;
            }
    return borders;
}

size_t Patch(SurfaceMesh& sm, const std::vector<SurfaceMesh::Halfedge_index>& borders)
{
    size_t added = 0;
    std::vector<SurfaceMesh::Face_index> faces;
    for (SurfaceMesh::Halfedge_index h : borders)
    {
        // Cleared for each hole, so that its size counts only the faces of this hole when it is
        // added to the sum.
        faces.clear();
        CGAL::Polygon_mesh_processing::triangulate_hole(sm, h, std::back_inserter(faces));
        added += faces.size();
    }
    return added;
}
} // namespace peer

void BM_PatchJawHoles_Cgal(benchmark::State& state)
{
    const HoledJaw& jaw = TheJaw();
    const peer::SurfaceMesh holed = peer::ToSurfaceMesh(jaw.mesh);
    // Surface_mesh halfedges are plain indices, so those found in holed also address the same
    // places in its copies.
    const std::vector<peer::SurfaceMesh::Halfedge_index> borders =
        peer::HoleBorders(holed, jaw.loops);
    {
        peer::SurfaceMesh check = holed;
        if (borders.size() != jaw.loops.size() ||
            peer::Patch(check, borders) != static_cast<size_t>(jaw.patchFaces))
            Fail("CGAL's patches of the jaw holes");
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto sm = std::make_unique<peer::SurfaceMesh>(holed);
        state.ResumeTiming();
        benchmark::DoNotOptimize(peer::Patch(*sm, borders));
        state.PauseTiming();
        sm.reset();
        state.ResumeTiming();
    }
    state.counters["holes"] = static_cast<double>(jaw.loops.size());
    state.SetLabel("patch the holes of a 300k-face jaw|cgal");
}
BENCHMARK(BM_PatchJawHoles_Cgal)->Unit(benchmark::kMillisecond);
} // namespace
