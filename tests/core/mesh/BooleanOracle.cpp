/*
 * Rebuilds both meshes as CGAL surface meshes, runs the corefinement boolean that the operation
 * code picks, and hands back the volume of what comes out. Corefinement refines its operands in
 * place, but it works on copies here, so the caller's meshes keep their faces.
 */
#include "BooleanOracle.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <array>
#include <vector>

namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

SurfaceMesh ToSurfaceMesh(const mVMesh& mesh)
{
    std::vector<Point> points;
    for (const mVVertex& v : mesh.GetVertices())
        points.emplace_back(v.GetPos()[0], v.GetPos()[1], v.GetPos()[2]);
    // Faces refer to points by position, so a vertex id has to equal its place in GetVertices().
    std::vector<std::array<std::size_t, 3>> faces;
    for (const mVFace& f : mesh.GetFaces())
        faces.push_back({static_cast<std::size_t>(f.VtxId(0)), static_cast<std::size_t>(f.VtxId(1)),
                         static_cast<std::size_t>(f.VtxId(2))});
    SurfaceMesh out;
    PMP::polygon_soup_to_polygon_mesh(points, faces, out);
    return out;
}
} // namespace

bool CgalBooleanVolume(const mVMesh& target, const mVMesh& tool, int operation, double& volume)
{
    SurfaceMesh a = ToSurfaceMesh(target);
    SurfaceMesh b = ToSurfaceMesh(tool);
    SurfaceMesh out;
    bool ok = false;
    // Any code other than 0 and 1 ends up as the intersection.
    if (operation == 0)
        ok = PMP::corefine_and_compute_union(a, b, out);
    else if (operation == 1)
        ok = PMP::corefine_and_compute_difference(a, b, out);
    else
        ok = PMP::corefine_and_compute_intersection(a, b, out);
    // On false the caller's volume keeps its old value.
    if (ok)
        volume = CGAL::to_double(PMP::volume(out));
    return ok;
}
