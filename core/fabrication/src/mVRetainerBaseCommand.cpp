/*
 * Closes the open border of a jaw mesh with a side wall and a flat base. Execute takes the largest
 * hole, sets a plane beyond it, lofts a wall from the border to its projection on that plane,
 * stitches the wall on and caps the remaining opening. CalculateBasePlane has to come first, since
 * the wall and the cap both need its plane. The jaw's mesh is overwritten only after these steps
 * have succeeded; a failure returns false.
 */
#include "core/fabrication/mVRetainerBaseCommand.h"

#include "core/mesh/mVMesh.h"
#include "core/mesh/mVTriangleCommand.h"
#include "core/model/mVJaw.h"
#include "math/mVMatrix.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "math/mVSplineSurface.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace
{
// Largest deviation allowed to the border fits, in millimetres.
constexpr double kFitDeviation = 0.1;

// Numbers the faces from first up to but not including end: 5 and 8 give 5, 6, 7. The max keeps a
// reversed range empty instead of turning a negative count into a huge size.
std::vector<int32_t> FacesFrom(int32_t first, int32_t end)
{
    std::vector<int32_t> faces(static_cast<size_t>(std::max(0, end - first)));
    std::iota(faces.begin(), faces.end(), first);
    return faces;
}

// The 4x4 matrix of a 3x3 rotation and a translation.
mVMatrix Affine(const mVMatrix& rotation, const mVVector& translation)
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i][j] = rotation[i][j];
        m[i][3] = translation[i];
    }
    return m;
}
} // namespace

mVRetainerBaseCommand::mVRetainerBaseCommand(mVJaw* jaw, double height)
    : m_jaw(jaw), m_height(height)
{
}

bool mVRetainerBaseCommand::Execute()
{
    // The frame's Z axis decides the side of the base.
    if (m_jaw == nullptr || !m_jaw->GetFrame().IsValid())
        return false;
    std::vector<std::vector<int32_t>> loops;
    m_jaw->FindHoles(loops);
    // border points into loops, so loops must stay alive and unchanged while it is used. On equal
    // sizes the earlier loop wins.
    const std::vector<int32_t>* border = nullptr;
    for (const std::vector<int32_t>& loop : loops)
        if (border == nullptr || loop.size() > border->size())
            border = &loop;
    if (border == nullptr || border->size() < 3)
        return false;

    std::vector<mVPoint> points;
    for (int32_t id : *border)
        points.push_back(m_jaw->GetVertex(id).GetPos());
    const std::unique_ptr<mVPlane> plane = CalculateBasePlane(points);
    if (!plane)
        return false;
    const std::unique_ptr<mVSplineSurface> surface = CreateSideSurface(*plane, points);
    if (!surface)
        return false;

    // Built on a copy so that a failure leaves the jaw as it was.
    mVMesh work;
    work.CopyGeometry(*m_jaw);
    const int32_t first = work.GetFaceCount();
    std::vector<int> firstRow, lastRow;
    StitchSurface(&work, *border, surface.get(), true, firstRow, lastRow);
    if (lastRow.empty() || !FillUpBase(&work, *plane))
        return false;
    // first was taken before stitching, so wall and cap are oriented together and the jaw's own
    // faces are not in the list.
    work.AdjustFaceNormal(FacesFrom(first, work.GetFaceCount()));
    work.CalculateFaceNormal();
    m_jaw->CopyGeometry(work);
    m_jaw->CalculateBox();
    m_jaw->SetUpdateVBO(true);
    return true;
}

std::unique_ptr<mVPlane>
mVRetainerBaseCommand::CalculateBasePlane(const std::vector<mVPoint>& points)
{
    std::unique_ptr<mVPlane> plane = mVPlane::LeastSquareFit(points);
    if (!plane)
        return nullptr;
    const mVFrame& jawFrame = m_jaw->GetFrame();
    if (plane->Normal() % jawFrame.DirZ() < 0.0)
        plane->Flip();
    // Distances are signed along the normal, so the base ends up m_height beyond the farthest
    // border point: with distances from -1 to 2 and a height of 5, the offset is 7.
    double farthest = -1e10;
    for (const mVPoint& p : points)
        farthest = std::max(farthest, plane->DistanceToPoint(p, true));
    plane->Offset(farthest + m_height);

    const mVVector normal = plane->Normal();
    const mVVector x = plane->ProjectVector(jawFrame.DirX());
    m_baseFrame = mVFrame(plane->ProjectPoint(jawFrame.GetOrigin()), x, x * normal);
    return plane;
}

std::unique_ptr<mVSplineSurface>
mVRetainerBaseCommand::CreateSideSurface(const mVPlane& plane,
                                         const std::vector<mVPoint>& points) const
{
    const std::unique_ptr<mVSplineCurve> top =
        mVSplineCurve::MakeApproximateCurve(points, {}, true, kFitDeviation);
    if (!top)
        return nullptr;
    // Each border point has its projection at the same index, so both curves run the same way
    // round and the loft joins matching places.
    std::vector<mVPoint> projected;
    projected.reserve(points.size());
    for (const mVPoint& p : points)
        projected.push_back(plane.ProjectPoint(p));
    const std::unique_ptr<mVSplineCurve> bottom =
        mVSplineCurve::MakeApproximateCurve(projected, {}, true, kFitDeviation);
    if (!bottom)
        return nullptr;
    return mVSplineSurface::CreateLoftSurface({top.get(), bottom.get()});
}

bool mVRetainerBaseCommand::FillUpBase(mVMesh* mesh, const mVPlane& plane)
{
    std::vector<std::vector<int32_t>> loops;
    mesh->FindHoles(loops);
    const std::vector<int32_t>* nearest = nullptr;
    double best = 1e10;
    for (const std::vector<int32_t>& loop : loops)
    {
        if (loop.empty())
            continue;
        // One vertex per loop is enough to tell the lower rim of the wall, which lies near the
        // plane, from other holes.
        const double d = plane.DistanceToPoint(mesh->GetVertex(loop.front()).GetPos(), false);
        if (d < best)
        {
            best = d;
            nearest = &loop;
        }
    }
    if (nearest == nullptr)
        return false;

    // Puts the plane onto z = 0, where the triangulation works.
    const mVMatrix rotation = mVMatrix::s_GetRotationMatrix(plane.Normal(), mVVector(0, 0, 1));
    const mVPoint p = rotation * mesh->GetVertex(nearest->front()).GetPos();
    const mVMatrix toPlane = Affine(rotation, mVVector(0, 0, -p[2]));
    std::vector<mVPoint> points;
    // Rim edges as index pairs: four vertices give 0,1, 1,2, 2,3, 3,0, where the modulo closes the
    // ring.
    std::vector<int> segments;
    const int n = static_cast<int>(nearest->size());
    for (int i = 0; i < n; ++i)
    {
        points.push_back(toPlane * mesh->GetVertex((*nearest)[static_cast<size_t>(i)]).GetPos());
        segments.push_back(i);
        segments.push_back((i + 1) % n);
    }
    mVTriangleCommand triangulate(points);
    triangulate.SetSegmentList(segments);
    if (!triangulate.Execute())
        return false;
    const std::unique_ptr<mVMesh> cap(triangulate.GetResultMesh());
    mVMatrix back = toPlane;
    if (!back.Inverse())
        return false;
    cap->Transform(back);

    // Relies on the triangulation keeping its input points as the first n vertices, in order.
    // Mapping them to the rim makes the cap share the rim's vertices, so no seam stays open.
    std::map<int32_t, int32_t> capToMesh;
    for (int i = 0; i < n; ++i)
        capToMesh[i] = (*nearest)[static_cast<size_t>(i)];
    const int32_t first = mesh->GetFaceCount();
    mesh->MergeMesh(cap.get(), capToMesh);
    mesh->AdjustFaceNormal(FacesFrom(first, mesh->GetFaceCount()));
    return true;
}
