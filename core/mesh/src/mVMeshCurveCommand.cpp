/*
 * Turns a list of picked mesh vertices into a smooth 3D curve that follows the surface. The picks
 * are first joined by a spline on a flattened 2D mesh, and that spline is traced from face to face
 * to find the edges it crosses. Each crossing becomes a ratio along its edge, which is then
 * applied between the same two vertices of the 3D mesh, and a curve is fitted to the resulting
 * points. This relies on both meshes sharing vertex ids.
 */
#include "core/mesh/mVMeshCurveCommand.h"

#include "core/mesh/mVMesh.h"
#include "core/mesh/mVParameterizedMeshMgr.h"
#include "math/mVSplineCurve.h"

#include <algorithm>

namespace
{
// Bisection stops at this width of the curve parameter.
constexpr double kParamStep = 1e-6;

// The end vertices and weights are left for EvaluateLinearCoefficient, which derives them from the
// edge id and acts on kind 2 only.
mVMeshCurveCommand::LocateST EdgePoint(int32_t edge, const mVPoint& p)
{
    mVMeshCurveCommand::LocateST point;
    point.point = p;
    point.elementId = edge;
    point.kind = 2;
    return point;
}
} // namespace

mVMeshCurveCommand::mVMeshCurveCommand(mVMesh* mesh, const std::vector<int32_t>& picked,
                                       bool closed)
    : m_mesh(mesh), m_picked(picked), m_closed(closed)
{
}

mVMeshCurveCommand::~mVMeshCurveCommand() = default;

// An early return leaves the curve of a previous run in place, whereas a failed fit leaves m_curve
// null.
bool mVMeshCurveCommand::Execute()
{
    if (m_mesh == nullptr || m_picked.size() < 2)
        return false;
    for (const int32_t id : m_picked)
        if (!m_mesh->IsValidVtx(id))
            return false;
    const mVMesh* flat = mVParameterizedMeshMgr::GetInstance()->GetMesh2D(m_mesh);
    if (flat == nullptr)
        return false;
    std::vector<mVPoint> planePoints;
    for (const int32_t id : m_picked)
        planePoints.push_back(flat->GetVertex(id).GetPos());
    std::vector<LocateST> located;
    {
        const std::unique_ptr<mVSplineCurve> planeCurve =
            mVSplineCurve::MakeInterpolateCurve(planePoints, m_closed);
        if (!planeCurve)
            return false;
        ResamplePointsForFit(flat, m_picked, planeCurve.get(), located, m_closed);
    }
    std::vector<mVPoint> surface;
    std::vector<int> fixed;
    for (LocateST& point : located)
    {
        EvaluateLinearCoefficient(flat, point);
        if (point.kind == 1)
        {
            // Taken before the push, so size() is the index this pick will get. Two open picks
            // with three crossings between them give fixed indices 0 and 4.
            fixed.push_back(static_cast<int>(surface.size()));
            point.point = m_mesh->GetVertex(point.elementId).GetPos();
        }
        else
        {
            const mVPoint& a = m_mesh->GetVertex(point.vertexIds[0]).GetPos();
            const mVPoint& b = m_mesh->GetVertex(point.vertexIds[1]).GetPos();
            const double h = point.coefficients[1];
            point.point = a * (1.0 - h);
            point.point += b * h;
        }
        surface.push_back(point.point);
    }
    m_curve.reset();
    m_curve = mVSplineCurve::MakeApproximateCurve(surface, fixed, m_closed, 0.1);
    return m_curve != nullptr;
}

// Each n[i] is a cross product whose direction tells on which side of edge i the point lies, so
// opposed directions mean outside, whatever the winding. For the triangle (0,0), (1,0), (0,1), the
// point (0.25,0.25) gives 0.25, 0.5, 0.25 and is inside, while (1,1) gives 1, -1, 1 and is
// outside. A point on an edge yields a zero and counts as inside, so it belongs to both faces
// sharing that edge.
bool mVMeshCurveCommand::CheckIsPointInFacet(const mVMesh* mesh, const mVPoint& p, int32_t face)
{
    mVPoint q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = mesh->GetVertex(mesh->GetFace(face).VtxId(k)).GetPos();
    mVVector n[3];
    for (int i = 0; i < 3; ++i)
        n[i] = (q[i] - p) * (q[(i + 1) % 3] - q[i]);
    return !(n[0].Dot(n[1]) < 0.0 || n[1].Dot(n[2]) < 0.0 || n[2].Dot(n[0]) < 0.0);
}

// The outputs are written only on success, and the first matching edge wins.
bool mVMeshCurveCommand::CheckIsPointInNBFacet(const mVMesh* mesh, const mVPoint& p, int32_t face,
                                               int32_t& neighbour, int32_t& edge)
{
    for (int k = 0; k < 3; ++k)
    {
        const int32_t e = mesh->GetFace(face).EdgeId(k);
        if (!mesh->IsValidEdge(e))
            continue;
        const int32_t other = mesh->GetEdge(e).GetOtherFaceId(face);
        if (other != -1 && CheckIsPointInFacet(mesh, p, other))
        {
            neighbour = other;
            edge = e;
            return true;
        }
    }
    return false;
}

// At the pick itself the curve touches several faces, so the test is made slightly off it, at u0 +
// du and then at up to five halved offsets, the last being du / 32. The sign of du selects the
// side of the pick. On failure u still holds the last parameter tried.
int32_t mVMeshCurveCommand::FindEndFacet(const mVMesh* mesh, const mVSplineCurve* curve,
                                         int32_t vertex, double u0, double du, double& u)
{
    std::vector<int32_t> faces;
    mesh->GetAdjacentFaces(vertex, faces, false);
    u = u0 + du;
    for (int halving = 0; halving <= 5; ++halving)
    {
        if (halving > 0)
            u = (u0 + u) / 2.0;
        const mVPoint p = curve->Evaluate(u);
        for (const int32_t f : faces)
            if (CheckIsPointInFacet(mesh, p, f))
                return f;
    }
    return -1;
}

// Keeps lo inside the current face while every pass halves the interval, so a width of 1 ends
// after at most 20 passes. If mid is in neither the face nor a neighbour, hi is pulled in until a
// direct neighbour is hit: from 0 to 1, a miss at 0.5 leads to a try at 0.25. lo is passed by
// reference so that the caller can resume from where the trace stopped.
int32_t mVMeshCurveCommand::TraceForward(const mVMesh* mesh, const mVSplineCurve* curve,
                                         int32_t face, double& lo, double hi, int32_t goal,
                                         std::vector<LocateST>& out)
{
    while (hi - lo >= kParamStep)
    {
        const double mid = (lo + hi) / 2.0;
        int32_t next = -1, edge = -1;
        if (CheckIsPointInNBFacet(mesh, curve->Evaluate(mid), face, next, edge))
        {
            double a = lo, b = mid;
            while (b - a > kParamStep)
            {
                const double m = (a + b) / 2.0;
                (CheckIsPointInFacet(mesh, curve->Evaluate(m), face) ? a : b) = m;
            }
            // The stored point may lie slightly past the edge; only its ratio along the edge is
            // used later.
            out.push_back(EdgePoint(edge, curve->Evaluate(b)));
            face = next;
            lo = mid;
            if (face == goal)
                break;
            continue;
        }
        (CheckIsPointInFacet(mesh, curve->Evaluate(mid), face) ? lo : hi) = mid;
    }
    return face;
}

// Mirror of TraceForward: hi stays in the current face and moves towards lo. Crossings are
// therefore found last to first and are reversed when appended, keeping out in curve order.
void mVMeshCurveCommand::TraceBackward(const mVMesh* mesh, const mVSplineCurve* curve, int32_t face,
                                       double lo, double hi, std::vector<LocateST>& out)
{
    std::vector<LocateST> found;
    while (hi - lo >= kParamStep)
    {
        const double mid = (lo + hi) / 2.0;
        int32_t next = -1, edge = -1;
        if (CheckIsPointInNBFacet(mesh, curve->Evaluate(mid), face, next, edge))
        {
            double a = mid, b = hi;
            while (b - a > kParamStep)
            {
                const double m = (a + b) / 2.0;
                (CheckIsPointInFacet(mesh, curve->Evaluate(m), face) ? b : a) = m;
            }
            found.push_back(EdgePoint(edge, curve->Evaluate(a)));
            face = next;
            hi = mid;
            continue;
        }
        (CheckIsPointInFacet(mesh, curve->Evaluate(mid), face) ? hi : lo) = mid;
    }
    out.insert(out.end(), found.rbegin(), found.rend());
}

void mVMeshCurveCommand::ResamplePointsForFit(const mVMesh* mesh,
                                              const std::vector<int32_t>& picked,
                                              const mVSplineCurve* curve,
                                              std::vector<LocateST>& out, bool closed)
{
    const size_t n = picked.size();
    const size_t segments = closed ? n : n - 1;
    const auto vertexPoint = [&](int32_t v)
    {
        LocateST point;
        point.point = mesh->GetVertex(v).GetPos();
        point.elementId = v;
        point.kind = 1;
        return point;
    };
    for (size_t i = 0; i < segments; ++i)
    {
        const int32_t first = picked[i];
        const int32_t second = picked[(i + 1) % n];
        double us = 0.0, ue = 0.0;
        const int32_t fs = FindEndFacet(mesh, curve, first,
                                        curve->GetPointParam(static_cast<int>(i)), kParamStep, us);
        // The parameter index is not wrapped, unlike the vertex index: with three closed picks the
        // last segment ends at vertex picked[0] but at parameter index 3.
        const int32_t fe = FindEndFacet(
            mesh, curve, second, curve->GetPointParam(static_cast<int>(i + 1)), -kParamStep, ue);
        out.push_back(vertexPoint(first));
        // Also taken when both searches returned -1, so the segment then contributes only its
        // start vertex.
        if (fs == fe)
            continue;
        if (fs == -1)
            TraceBackward(mesh, curve, fe, us, ue, out);
        else if (fe == -1)
        {
            double lo = us;
            TraceForward(mesh, curve, fs, lo, ue, -1, out);
        }
        else
        {
            double lo = us;
            // If the forward trace stalls before reaching fe, the remaining stretch from lo to ue
            // is traced from the other end.
            if (TraceForward(mesh, curve, fs, lo, ue, fe, out) != fe)
                TraceBackward(mesh, curve, fe, lo, ue, out);
        }
    }
    // Each segment adds only its start, so an open path still needs its last pick; a closed one
    // would repeat the first.
    if (!closed)
        out.push_back(vertexPoint(picked.back()));
}

void mVMeshCurveCommand::EvaluateLinearCoefficient(const mVMesh* mesh, LocateST& point)
{
    if (point.kind != 2)
        return;
    int32_t a = -1, b = -1;
    mesh->GetEdge(point.elementId).Get2VtxId(a, b);
    const mVPoint& qa = mesh->GetVertex(a).GetPos();
    const mVPoint& qb = mesh->GetVertex(b).GetPos();
    const double length = qa.DistanceToPoint(qb);
    // A zero-length edge puts the point at a. Otherwise, a point 1 away from a on an edge of
    // length 4 gets h = 0.25 and weights 0.75 and 0.25.
    const double h = length > 0.0 ? point.point.DistanceToPoint(qa) / length : 0.0;
    point.vertexIds[0] = a;
    point.coefficients[0] = 1.0 - h;
    point.vertexIds[1] = b;
    point.coefficients[1] = h;
}
