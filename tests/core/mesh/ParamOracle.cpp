/*
 * Computes a reference flattening of an open mesh. The mesh is rebuilt in CGAL, the edge from
 * first to second is checked to lie on the border, and the mean-value system is solved with the
 * border laid on a circle. The results are copied out in vertex order, so uv[i] belongs to vertex
 * i of the input.
 */
#include "ParamOracle.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_parameterization/Circular_border_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/Mean_value_coordinates_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/parameterize.h>
#include <array>

namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace SMP = CGAL::Surface_mesh_parameterization;
} // namespace

bool CgalMeanValueParams(const mVMesh& mesh, int32_t first, int32_t second,
                         std::vector<std::pair<double, double>>& uv)
{
    std::vector<Kernel::Point_3> points;
    for (const mVVertex& v : mesh.GetVertices())
        points.emplace_back(v.GetPos()[0], v.GetPos()[1], v.GetPos()[2]);
    std::vector<std::array<std::size_t, 3>> faces;
    for (const mVFace& f : mesh.GetFaces())
        faces.push_back({static_cast<std::size_t>(f.VtxId(0)), static_cast<std::size_t>(f.VtxId(1)),
                         static_cast<std::size_t>(f.VtxId(2))});
    SurfaceMesh sm;
    CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, faces, sm);
    // The order of the two vertices matters: on a boundary edge only the halfedge without a face
    // passes the check, so swapping first and second gives false.
    const auto [h, found] =
        CGAL::halfedge(SurfaceMesh::Vertex_index(static_cast<unsigned>(first)),
                       SurfaceMesh::Vertex_index(static_cast<unsigned>(second)), sm);
    if (!found || !sm.is_border(h))
        return false;
    auto map = sm.add_property_map<SurfaceMesh::Vertex_index, Kernel::Point_2>("v:uv").first;
    using Border = SMP::Circular_border_arc_length_parameterizer_3<SurfaceMesh>;
    using Parameterizer = SMP::Mean_value_coordinates_parameterizer_3<SurfaceMesh, Border>;
    if (SMP::parameterize(sm, Parameterizer(), h, map) != SMP::OK)
        return false;
    // uv is replaced only after the solve succeeds; on false it keeps its old contents.
    uv.clear();
    for (const auto v : sm.vertices())
        uv.emplace_back(map[v].x(), map[v].y());
    return true;
}
