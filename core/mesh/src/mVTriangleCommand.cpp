/*
 * Triangulates points in the plane with CGAL's constrained Delaunay triangulation, and separately
 * maps planar 3D points to 2D coordinates. Points go in first, then the segments as constraints;
 * after that, faces outside the outline or around a hole point are marked and left out of the
 * output. Input points keep their indices, and vertices created at crossings follow them. The
 * command keeps the result both as plain arrays and as a mesh it owns, and each run discards the
 * previous result first.
 */
#include "core/mesh/mVTriangleCommand.h"

#include "core/mesh/mVMesh.h"
#include "math/mVMatrix.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <cmath>
#include <exception>
#include <iostream>
#include <memory>
#include <numeric>

namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point2 = Kernel::Point_2;

// Output index of a vertex; -1 for a vertex the triangulator made where segments cross.
struct VertexIndex
{
    int value = -1;
};
// Marks are set only once all points and constraints are in, because an insertion can replace
// faces and lose them.
struct FaceMark
{
    bool removed = false;
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<VertexIndex, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<
    Kernel, CGAL::Triangulation_face_base_with_info_2<FaceMark, Kernel>>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// The exact-predicates tag splits crossing constraints at a new vertex instead of throwing.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

// Two doubles per point, and three point indices per triangle.
struct Output
{
    std::vector<double> points;
    std::vector<int32_t> triangles;
};

bool AllFinite(const std::vector<mVPoint>& points)
{
    // Only x and y are tested, since the triangulation does not use z.
    for (const mVPoint& p : points)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return false;
    return true;
}

// Inserts the points in spatial order (fast) while the lowest input index of a repeated
// point keeps its vertex, so the numbering does not depend on the insertion order.
std::vector<Cdt::Vertex_handle> InsertPoints(Cdt& cdt, const std::vector<Point2>& points)
{
    std::vector<size_t> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    using Map = CGAL::Pointer_property_map<Point2>::const_type;
    CGAL::spatial_sort(
        order.begin(), order.end(),
        CGAL::Spatial_sort_traits_adapter_2<Kernel, Map>(CGAL::make_property_map(points)));
    std::vector<Cdt::Vertex_handle> handles(points.size());
    // The search for each point starts at a face of the point before it, which is close by in
    // spatial order. The hint is renewed each time because an insertion may do away with older
    // faces.
    Cdt::Face_handle hint;
    for (size_t i : order)
    {
        const Cdt::Vertex_handle v = cdt.insert(points[i], hint);
        int& index = v->info().value;
        // Inserting a repeated point returns the existing vertex. If points 3 and 7 coincide and 7
        // goes in first, the index becomes 7 and then 3, and both handles name the same vertex.
        index = index < 0 ? static_cast<int>(i) : std::min(index, static_cast<int>(i));
        handles[i] = v;
        hint = v->face();
    }
    return handles;
}

// Marks as removed every face reachable from start without crossing a constraint.
void Flood(Cdt& cdt, Cdt::Face_handle start)
{
    if (start->info().removed)
        return;
    // Faces are marked when they are pushed, so each enters the stack at most once.
    start->info().removed = true;
    std::vector<Cdt::Face_handle> stack{start};
    while (!stack.empty())
    {
        const Cdt::Face_handle f = stack.back();
        stack.pop_back();
        for (int i = 0; i < 3; ++i)
        {
            // neighbor(i) lies across the edge opposite vertex i, the same edge that Edge(f, i)
            // names.
            const Cdt::Face_handle g = f->neighbor(i);
            if (!g->info().removed && !cdt.is_constrained(Cdt::Edge(f, i)))
            {
                g->info().removed = true;
                stack.push_back(g);
            }
        }
    }
}

// Indices below n are reserved for the input, including repeated points that no triangle refers
// to; crossing vertices take n and up. With 4 input points and one crossing, next ends at 5 and
// out.points holds 10 values.
void Collect(const Cdt& cdt, const std::vector<mVPoint>& input, Output& out)
{
    const int n = static_cast<int>(input.size());
    int next = n;
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
        if (v->info().value < 0)
            v->info().value = next++;
    out.points.assign(2 * static_cast<size_t>(next), 0.0);
    for (int i = 0; i < n; ++i)
    {
        out.points[2 * static_cast<size_t>(i)] = input[static_cast<size_t>(i)][0];
        out.points[2 * static_cast<size_t>(i) + 1] = input[static_cast<size_t>(i)][1];
    }
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
        if (v->info().value >= n)
        {
            out.points[2 * static_cast<size_t>(v->info().value)] = v->point().x();
            out.points[2 * static_cast<size_t>(v->info().value) + 1] = v->point().y();
        }
    // CGAL lists the vertices of a face counterclockwise, so all triangles are wound the same way.
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (!f->info().removed)
            for (int k = 0; k < 3; ++k)
                out.triangles.push_back(f->vertex(k)->info().value);
}

bool Triangulate(const std::vector<mVPoint>& input, const std::vector<int>& segments,
                 const std::vector<mVPoint>& holes, Output& out)
{
    if (input.size() < 3 || !AllFinite(input) || !AllFinite(holes))
        return false;
    std::vector<Point2> points;
    points.reserve(input.size());
    for (const mVPoint& p : input)
        points.emplace_back(p[0], p[1]);

    Cdt cdt;
    const std::vector<Cdt::Vertex_handle> handles = InsertPoints(cdt, points);
    // A dimension below 2 means that all points coincide or lie on one line, so there are no
    // faces.
    if (cdt.dimension() < 2)
        return false;

    // The segments are index pairs; an odd index at the end is dropped by the division.
    const size_t segmentCount = segments.size() / 2;
    for (size_t s = 0; s < segmentCount; ++s)
    {
        const int a = segments[2 * s], b = segments[2 * s + 1];
        // A segment with an index out of range is skipped and does not fail the run.
        if (a < 0 || b < 0 || a >= static_cast<int>(input.size()) ||
            b >= static_cast<int>(input.size()))
            continue;
        const Cdt::Vertex_handle va = handles[static_cast<size_t>(a)];
        const Cdt::Vertex_handle vb = handles[static_cast<size_t>(b)];
        // Repeated points share one vertex, so a segment between them has no length and cannot be
        // a constraint.
        if (va != vb)
            cdt.insert_constraint(va, vb);
    }
    // With no segments nothing would stop the flood from the infinite face, so this step is left
    // out and the whole convex hull stays. Hole points then have no effect. With segments, only
    // closed outlines hold the flood back; it passes round the end of an open chain.
    if (segmentCount > 0)
    {
        Flood(cdt, cdt.infinite_face());
        for (const mVPoint& h : holes)
        {
            const Cdt::Face_handle f = cdt.locate(Point2(h[0], h[1]));
            // A hole point outside the hull is located in an infinite face, which is already
            // marked, so Flood returns at once.
            if (f != Cdt::Face_handle())
                Flood(cdt, f);
        }
    }
    Collect(cdt, input, out);
    return true;
}
} // namespace

bool mVTriangleCommand::Execute()
{
    return ConstrainedDelaunay();
}

void mVTriangleCommand::ClearMesh()
{
    delete m_mesh;
    // Reset so that a later call does not delete the same mesh again.
    m_mesh = nullptr;
}

bool mVTriangleCommand::ConstrainedDelaunay()
{
    // Old results go before the new attempt, so after a failure the command holds no mesh and
    // empty arrays, not those of an earlier run.
    ClearMesh();
    m_outPoints.clear();
    m_outTriangles.clear();
    Output out;
    // CGAL reports a failed internal check by throwing; it is caught here, so callers see only a
    // false result.
    try
    {
        if (!Triangulate(m_points, m_segments, m_holes, out))
        {
            std::cerr << "mVTriangleCommand: fewer than three points, collinear points or a "
                         "coordinate that is not finite\n";
            return false;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "mVTriangleCommand: the triangulator failed: " << e.what() << '\n';
        return false;
    }

    auto mesh = std::make_unique<mVMesh>();
    const int32_t pointCount = static_cast<int32_t>(out.points.size() / 2);
    const int32_t triangleCount = static_cast<int32_t>(out.triangles.size() / 3);
    mesh->AllocateMemory(pointCount, triangleCount, 0);
    for (int32_t i = 0; i < pointCount; ++i)
        mesh->AddVertex(mVPoint(out.points[2 * static_cast<size_t>(i)],
                                out.points[2 * static_cast<size_t>(i) + 1], 0.0));
    for (int32_t t = 0; t < triangleCount; ++t)
        mesh->AddFace(&out.triangles[3 * static_cast<size_t>(t)], FACE_STYLE_NORMAL);
    mesh->CalculateFaceNormal();

    // The arrays are moved out only now, because the mesh above was filled from them. Until the
    // release the unique_ptr would free the mesh if anything threw.
    m_outPoints = std::move(out.points);
    m_outTriangles = std::move(out.triangles);
    m_mesh = mesh.release();
    return true;
}

// Builds a frame with its origin at in[0], x towards in[1] and z along the plane's normal, then
// writes each point in that frame. The returned matrix leads back to the original positions. The
// first two points must differ, since they give the x axis. Empty input returns the identity, and
// a single point keeps the standard axes.
mVMatrix mVTriangleCommand::TransformPlanarPointsTo2D(const std::vector<mVPoint>& in,
                                                      std::vector<mVPoint>& out) const
{
    out.resize(in.size());
    mVMatrix back(4, 4);
    back.SetIdentity();
    if (in.empty())
        return back;

    mVVector xAxis(1.0, 0.0, 0.0), yAxis(0.0, 1.0, 0.0), normal(0.0, 0.0, 1.0);
    if (in.size() >= 2)
    {
        xAxis = in[1] - in[0];
        xAxis.Normalize();
        if (in.size() == 2)
        {
            // The rotation turning the first step onto the x axis; its transpose turns back.
            const mVMatrix r = mVMatrix::s_GetRotationMatrix(xAxis, mVVector(1.0, 0.0, 0.0));
            for (int i = 0; i < 3; ++i)
            {
                xAxis[i] = r[0][i];
                yAxis[i] = r[1][i];
                normal[i] = r[2][i];
            }
        }
        else
        {
            // The product of two vectors is their cross product here. It is zero for a point in
            // line with the first two, so the search goes on to the first point off that line.
            for (size_t k = 2; k < in.size(); ++k)
            {
                mVVector n = xAxis * (in[k] - in[0]);
                if (!n.IsZero())
                {
                    normal = n;
                    break;
                }
            }
            normal.Normalize();
            // Normal cross x gives the y axis of a right-handed frame, as (0, 0, 1) x (1, 0, 0) =
            // (0, 1, 0).
            yAxis = normal * xAxis;
            yAxis.Normalize();
        }
    }
    for (size_t i = 0; i < in.size(); ++i)
    {
        // For (2, 0, 5), (2, 3, 5), (0, 3, 5) the axes are x = (0, 1, 0), y = (-1, 0, 0) and z =
        // (0, 0, 1). The third point has d = (-2, 3, 0) and becomes (3, 2, 0). The last coordinate
        // is the distance from the plane.
        const mVVector d = in[i] - in[0];
        out[i] = mVPoint(d.Dot(xAxis), d.Dot(yAxis), d.Dot(normal));
    }
    for (int i = 0; i < 3; ++i)
    {
        // The axes are the columns and in[0] is the shift. In the example above, (3, 2, 0) goes
        // back to (2, 0, 5) + 3 * (0, 1, 0) + 2 * (-1, 0, 0) = (0, 3, 5).
        back[i][0] = xAxis[i];
        back[i][1] = yAxis[i];
        back[i][2] = normal[i];
        back[i][3] = in[0][i];
    }
    return back;
}
