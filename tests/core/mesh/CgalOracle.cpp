/*
 * Answers yes-or-no geometry questions with CGAL after turning meshes and points into CGAL types.
 * The mesh checks stop at the first test that fails, so orientation is asked about only once the
 * mesh is known to be closed, which that CGAL function requires. The triangle check works on bare
 * points and builds no mesh.
 */
#include "CgalOracle.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/intersections.h>
#include <array>
#include <vector>

namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

// False, with out left untouched, when the triangles cannot form a halfedge mesh, for example when
// three of them share one edge or two neighbours run along it in the same direction.
bool ToSurfaceMesh(const mVMesh& mesh, SurfaceMesh& out)
{
    std::vector<Point> points;
    for (const mVVertex& v : mesh.GetVertices())
        points.emplace_back(v.GetPos()[0], v.GetPos()[1], v.GetPos()[2]);
    std::vector<std::array<std::size_t, 3>> faces;
    for (const mVFace& f : mesh.GetFaces())
        faces.push_back({static_cast<std::size_t>(f.VtxId(0)), static_cast<std::size_t>(f.VtxId(1)),
                         static_cast<std::size_t>(f.VtxId(2))});
    if (!PMP::is_polygon_soup_a_polygon_mesh(faces))
        return false;
    PMP::polygon_soup_to_polygon_mesh(points, faces, out);
    return true;
}

Point ToCgal(const mVPoint& p)
{
    return {p[0], p[1], p[2]};
}
} // namespace

bool CgalIsClosed(const mVMesh& mesh)
{
    SurfaceMesh sm;
    return ToSurfaceMesh(mesh, sm) && CGAL::is_closed(sm);
}

bool CgalIsClosedOutward(const mVMesh& mesh)
{
    SurfaceMesh sm;
    return ToSurfaceMesh(mesh, sm) && CGAL::is_closed(sm) && PMP::is_outward_oriented(sm);
}

bool CgalTrianglesIntersect(const mVPoint a[3], const mVPoint b[3])
{
    const Kernel::Triangle_3 ta(ToCgal(a[0]), ToCgal(a[1]), ToCgal(a[2]));
    const Kernel::Triangle_3 tb(ToCgal(b[0]), ToCgal(b[1]), ToCgal(b[2]));
    return CGAL::do_intersect(ta, tb);
}
