#pragma once
// Planar constrained Delaunay triangulation of points in the xy plane (z is ignored), with
// optional constraint segments and hole seeds, into a result mesh at z = 0.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <vector>

class mVMatrix;
class mVMesh;

class MV_CORE_EXPORT mVTriangleCommand : public mVCommand
{
public:
    mVTriangleCommand() = default;
    explicit mVTriangleCommand(const std::vector<mVPoint>& points) : m_points(points) {}
    // Copies would share one result mesh.
    mVTriangleCommand(const mVTriangleCommand&) = delete;
    mVTriangleCommand& operator=(const mVTriangleCommand&) = delete;
    // Leaves the result mesh alive: it belongs to whoever took it.
    ~mVTriangleCommand() override = default;

    void SetPointList(const std::vector<mVPoint>& points) { m_points = points; }
    // Consecutive pairs of zero-based point indices; an odd last entry is ignored, as are
    // pairs with an index outside the points or two coincident ends.
    void SetSegmentList(std::vector<int>& segments) { m_segments = segments; }
    // One seed inside each hole to keep empty; used only with segments.
    void SetHoleList(const std::vector<mVPoint>& holes) { m_holes = holes; }

    // Triangulates. With segments, they become edges (crossing ones meet at a new vertex) and
    // the triangles outside the segment-bounded region and inside the holes are removed;
    // no other points are added. Output vertices are the input points in input order (a
    // repeated point leaves its index unused), then the new ones; triangles are
    // counter-clockwise. Replaces (deletes) the previous result mesh. False, with no result
    // and empty output lists, for fewer than three points, all points on one line, a
    // coordinate that is not finite or a failure of the triangulator.
    bool Execute() override;

    // The mesh of the last Execute; the caller that keeps it deletes it and must not run
    // this command again. Null before the first Execute, after a failed one and after
    // ClearMesh.
    mVMesh* GetResultMesh() const { return m_mesh; }
    // x0, y0, x1, y1, ... of the output vertices.
    const std::vector<double>& GetOutPtList() const { return m_outPoints; }
    // Three output vertex indices per triangle.
    const std::vector<int32_t>& GetOutTragList() const { return m_outTriangles; }
    // Deletes the result mesh, if any.
    void ClearMesh();

private:
    friend struct mVTriangleCommandPrivateAccess;

    bool ConstrainedDelaunay();
    // Expresses points lying in one plane in that plane's own frame (first point at the
    // origin, x along the second, z about 0) and returns the 4x4 matrix mapping back.
    mVMatrix TransformPlanarPointsTo2D(const std::vector<mVPoint>& in,
                                       std::vector<mVPoint>& out) const;

    std::vector<mVPoint> m_points;
    std::vector<int> m_segments;
    std::vector<mVPoint> m_holes;
    mVMesh* m_mesh = nullptr;
    std::vector<double> m_outPoints;
    std::vector<int32_t> m_outTriangles;
};
