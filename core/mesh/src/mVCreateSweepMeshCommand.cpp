/*
 * Builds a triangle tube of constant radius around a spline curve. Stations are taken at even
 * parameter steps, a circle is laid out at the first one, and each further ring is the previous
 * ring turned by the rotation between the two tangents, so equal indices stay matched from ring to
 * ring. Neighbouring rings are joined by index; an open curve gets a fan at both ends, a closed
 * one is joined back to its first ring. Execute stores the mesh in m_mesh, which ClearMesh
 * deletes.
 */
#include "core/mesh/mVCreateSweepMeshCommand.h"

#include "core/mesh/mVMesh.h"
#include "math/mVCircleArc.h"
#include "math/mVMatrix.h"
#include "math/mVPlane.h"

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
constexpr double StationSpacing = 0.05;
constexpr int RingSamples = 20;

// A unit vector across the tangent: towards the start plane's arbitrary point, or, when the
// curve starts on that point, across the tangent's smallest component.
mVVector RingAxis(const mVPoint& start, const mVVector& tangent)
{
    const mVPlane plane(start, tangent);
    mVVector x = plane.GetArbitraryPoint() - start;
    if (x.Magnitude() < 1e-9)
    {
        // Crossing with the axis of the smallest component keeps the two vectors far from
        // parallel, so the product cannot vanish. For the tangent (0, 0, 1) the tie keeps k = 0,
        // and crossing with (1, 0, 0) gives (0, 1, 0).
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(tangent[i]) < std::fabs(tangent[k]))
                k = i;
        mVVector axis;
        axis[k] = 1.0;
        x = tangent * axis;
    }
    x.Normalize();
    return x;
}
} // namespace

mVCreateSweepMeshCommand::mVCreateSweepMeshCommand(double radius, const mVSplineCurve& curve)
    : m_radius(radius), m_curve(curve)
{
}

bool mVCreateSweepMeshCommand::Execute()
{
    return CreateSweepCircleMesh();
}

void mVCreateSweepMeshCommand::ClearMesh()
{
    delete m_mesh;
    m_mesh = nullptr;
}

bool mVCreateSweepMeshCommand::CreateSweepCircleMesh()
{
    // A length of 1.0 gives 20 stations; below 0.075 the rounded count falls under 2 and there is
    // no second ring to join.
    const int stations = static_cast<int>(m_curve.Length() / StationSpacing + 0.5);
    if (stations < 2)
    {
        std::cerr << "mVCreateSweepMeshCommand: the curve is too short for a tube\n";
        m_mesh = nullptr;
        return false;
    }

    std::vector<mVPoint> centres(static_cast<size_t>(stations));
    std::vector<mVVector> tangents(static_cast<size_t>(stations));
    std::vector<mVVector> ders;
    for (int t = 0; t < stations; ++t)
    {
        const double u = std::min(1.0, static_cast<double>(t) / (stations - 1));
        m_curve.Evaluate(u, 1, centres[static_cast<size_t>(t)], ders);
        tangents[static_cast<size_t>(t)] = ders[0];
        tangents[static_cast<size_t>(t)].Normalize();
    }

    std::vector<std::vector<mVPoint>> rings(static_cast<size_t>(stations));
    const mVVector x = RingAxis(centres[0], tangents[0]);
    mVVector y = tangents[0] * x;
    y.Normalize();
    mVCircleArc(centres[0], m_radius, x, y, 360.0).Sample(RingSamples, rings[0]);
    for (size_t t = 1; t < rings.size(); ++t)
    {
        const mVMatrix r = mVMatrix::s_GetRotationMatrix(tangents[t - 1], tangents[t]);
        rings[t].reserve(rings[t - 1].size());
        for (const mVPoint& q : rings[t - 1])
            rings[t].push_back(centres[t] + r * (q - centres[t - 1]));
    }
    const bool closed = m_curve.IsClosed();
    // The last station of a closed curve repeats the first, so its ring goes and the first ring's
    // ids are reused below, which leaves the seam without doubled vertices.
    if (closed)
        rings.pop_back();

    auto mesh = std::make_unique<mVMesh>();
    std::vector<std::vector<int>> ids;
    for (const std::vector<mVPoint>& ring : rings)
    {
        std::vector<int> ringIds;
        for (const mVPoint& p : ring)
            ringIds.push_back(mesh->AddVertex(p));
        ids.push_back(std::move(ringIds));
    }
    if (closed)
        ids.push_back(ids.front());
    for (size_t k = 0; k + 1 < ids.size(); ++k)
    {
        const std::vector<int>& a = ids[k];
        const std::vector<int>& b = ids[k + 1];
        const size_t n = a.size();
        for (size_t i = 0; i < n; ++i)
        {
            const size_t j = (i + 1) % n;
            mesh->AddFace(a[i], a[j], b[i], FACE_STYLE_NORMAL);
            mesh->AddFace(a[j], b[j], b[i], FACE_STYLE_NORMAL);
        }
    }
    if (!closed)
    {
        AddCircleCover(*mesh, ids.front(), true);
        AddCircleCover(*mesh, ids.back(), false);
    }
    mesh->CalculateFaceNormal();
    m_mesh = mesh.release();
    return true;
}

void mVCreateSweepMeshCommand::AddCircleCover(mVMesh& mesh, const std::vector<int>& ring,
                                              bool start) const
{
    mVPoint centre;
    for (int id : ring)
        centre += mesh.GetVertex(id).GetPos();
    const int c = mesh.AddVertex(centre / static_cast<double>(ring.size()));
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i)
    {
        const int a = ring[i], b = ring[(i + 1) % n];
        // The side faces run along the first ring in ascending order and along the last in
        // descending order, so the two covers are wound oppositely to meet each shared edge in the
        // reverse direction.
        if (start)
            mesh.AddFace(c, b, a, FACE_STYLE_NORMAL);
        else
            mesh.AddFace(c, a, b, FACE_STYLE_NORMAL);
    }
}
