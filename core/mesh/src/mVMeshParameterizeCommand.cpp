/*
 * Flattens a mesh into the unit square by giving each vertex a (u, v) pair. The boundary loop with
 * the most vertices is pinned first, either projected onto its fitted plane or spread around a
 * unit circle. Each interior vertex is then written as a weighted average of its neighbours, and
 * one sparse linear system yields u and v together. Execute runs these stages in order over shared
 * state: m_params holds the pins, then serves as right-hand side, and finally receives the
 * solution. CreateParameterMesh and ExportLamdas only read what Execute left behind.
 */
#include "core/mesh/mVMeshParameterizeCommand.h"

#include "core/mesh/mVMesh.h"
#include "math/mVMatrix.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <cmath>
#include <fstream>

mVMeshParameterizeCommand::mVMeshParameterizeCommand(mVMesh* mesh, BoundaryType type)
    : m_mesh(mesh), m_type(type)
{
}

bool mVMeshParameterizeCommand::Execute()
{
    // The boundary step also sizes m_params and m_weights, so it has to succeed before SetWeights
    // indexes them.
    if (m_mesh == nullptr || !FixBoundaryVertexUV())
        return false;
    SetWeights();
    return SolveSystem() && NormalizeUV();
}

bool mVMeshParameterizeCommand::FixBoundaryVertexUV()
{
    std::vector<std::vector<int32_t>> loops;
    m_mesh->FindHoles(loops);
    if (loops.empty())
        return false;
    // Size here is the vertex count, not the length in space; on a tie the earlier loop stays.
    const std::vector<int32_t>* loop = &loops.front();
    for (const std::vector<int32_t>& l : loops)
        if (l.size() > loop->size())
            loop = &l;
    std::vector<mVPoint> positions;
    for (const int32_t v : *loop)
        positions.push_back(m_mesh->GetVertex(v).GetPos());
    // Resets every vertex's parameters, so it must precede the writing of the pins below.
    AllocateMemory();

    if (m_type == BoundaryProjectToPlane)
    {
        const std::unique_ptr<mVPlane> plane = mVPlane::LeastSquareFit(positions);
        if (!plane)
            return false;
        // Turning the plane's normal onto z leaves the in-plane position in x and y, which become
        // u and v.
        const mVMatrix r = mVMatrix::s_GetRotationMatrix(plane->Normal(), mVVector(0, 0, 1));
        for (size_t j = 0; j < loop->size(); ++j)
        {
            const mVPoint p = r * plane->ProjectPoint(positions[j]);
            m_params[static_cast<size_t>((*loop)[j])] = {p[0], p[1]};
        }
        return true;
    }
    if (m_type == BoundaryUnitCircle)
    {
        const size_t n = positions.size();
        std::vector<double> chords(n);
        double total = 0.0;
        for (size_t j = 0; j < n; ++j)
        {
            chords[j] = positions[j].DistanceToPoint(positions[(j + 1) % n]);
            total += chords[j];
        }
        // Written as a negation so that a NaN total is rejected along with zero, before the
        // division by it below.
        if (!(total > 0.0))
            return false;
        double t = 0.0;
        for (size_t j = 0; j < n; ++j)
        {
            // t is the fraction of the perimeter walked so far: chords 1, 1, 2 give t = 0, 0.25,
            // 0.5, hence (1, 0), (0, 1), (-1, 0).
            m_params[static_cast<size_t>((*loop)[j])] = {std::cos(2.0 * mVPi * t),
                                                         std::sin(2.0 * mVPi * t)};
            t += chords[j] / total;
        }
        return true;
    }
    return false;
}

void mVMeshParameterizeCommand::AllocateMemory()
{
    const size_t n = static_cast<size_t>(m_mesh->GetVertexCount());
    m_params.assign(n, ParamUV{});
    m_weights.assign(n, std::vector<double>{});
    m_entries.clear();
}

// Appends one weight per near edge, in near-edge order, which SetWeights relies on to pair weights
// with neighbours. A weight is the sum of tan(angle / 2) over the edge's faces, divided by the
// edge length; a boundary edge contributes one term.
void mVMeshParameterizeCommand::ComputeMeanValueWeights(int vertex, std::vector<double>& out) const
{
    const mVPoint& pi = m_mesh->GetVertex(vertex).GetPos();
    for (const int32_t e : m_mesh->GetVertex(vertex).GetNearEdgeId())
    {
        const mVEdge& edge = m_mesh->GetEdge(e);
        const int32_t j = edge.GetOtherVertexId(vertex);
        const mVVector d = m_mesh->GetVertex(j).GetPos() - pi;
        double sum = 0.0;
        for (const int32_t f : {edge.Get1stFaceId(), edge.Get2ndFaceId()})
        {
            if (f == -1)
                continue;
            const int32_t k = m_mesh->GetFace(f).GetOtherVertexId(vertex, j);
            sum += std::tan(d.AngleWith(m_mesh->GetVertex(k).GetPos() - pi) / 2.0);
        }
        out.push_back(sum / d.Magnitude());
    }
}

void mVMeshParameterizeCommand::SetWeights()
{
    m_entries.reserve(6 * m_params.size());
    for (int32_t i = 0; i < m_mesh->GetVertexCount(); ++i)
    {
        std::vector<double>& weights = m_weights[static_cast<size_t>(i)];
        weights.clear();
        ComputeMeanValueWeights(i, weights);
        double sum = 0.0;
        for (const double w : weights)
            sum += w;
        // After this the weights sum to one, so an interior row reads x_i - sum(w_k * x_k) = 0.
        if (sum != 0.0)
            for (double& w : weights)
                w /= sum;
        // A boundary vertex gets only the diagonal 1, which fixes it at its right-hand side. Its
        // weights still stay in m_weights for export.
        if (!m_mesh->IsBoundaryVertex(i))
        {
            const std::vector<int32_t>& near = m_mesh->GetVertex(i).GetNearEdgeId();
            for (size_t k = 0; k < near.size(); ++k)
                m_entries.emplace_back(i, m_mesh->GetEdge(near[k]).GetOtherVertexId(i),
                                       -weights[k]);
        }
        m_entries.emplace_back(i, i, 1.0);
    }
}

bool mVMeshParameterizeCommand::SolveSystem()
{
    const int n = static_cast<int>(m_params.size());
    mVMatrix b(n, 2), x(n, 2);
    for (int i = 0; i < n; ++i)
    {
        b[i][0] = m_params[static_cast<size_t>(i)].u;
        b[i][1] = m_params[static_cast<size_t>(i)].v;
    }
    if (!mVSystemSolver::Solve(m_entries, b, x))
        return false;
    // Boundary vertices keep their exact pinned values instead of the solver's copy.
    for (int i = 0; i < n; ++i)
        if (!m_mesh->IsBoundaryVertex(i))
            m_params[static_cast<size_t>(i)] = {x[i][0], x[i][1]};
    return true;
}

bool mVMeshParameterizeCommand::NormalizeUV()
{
    if (m_params.empty())
        return false;
    const auto [uMin, uMax] =
        std::minmax_element(m_params.begin(), m_params.end(),
                            [](const ParamUV& a, const ParamUV& b) { return a.u < b.u; });
    const auto [vMin, vMax] =
        std::minmax_element(m_params.begin(), m_params.end(),
                            [](const ParamUV& a, const ParamUV& b) { return a.v < b.v; });
    // Taken as values because the loop below overwrites the elements the iterators point to.
    const double u0 = uMin->u, du = uMax->u - uMin->u;
    const double v0 = vMin->v, dv = vMax->v - vMin->v;
    // A flat axis cannot be stretched onto [0, 1].
    if (!(du > 0.0) || !(dv > 0.0))
        return false;
    // Each axis is stretched separately, so proportions may change: with u from -1 to 1, u = 0
    // becomes 0.5.
    for (ParamUV& p : m_params)
        p = {(p.u - u0) / du, (p.v - v0) / dv};
    return true;
}

std::unique_ptr<mVMesh> mVMeshParameterizeCommand::CreateParameterMesh() const
{
    // Works on a copy, so m_mesh keeps its positions while the flat mesh shares its vertex
    // numbering.
    auto flat = std::make_unique<mVMesh>(*m_mesh);
    for (size_t i = 0; i < m_params.size() && i < static_cast<size_t>(flat->GetVertexCount()); ++i)
        flat->GetVertex(static_cast<int32_t>(i)).GetPos() =
            mVPoint(m_params[i].u, m_params[i].v, 0.0);
    return flat;
}

bool mVMeshParameterizeCommand::ExportLamdas(const std::string& path) const
{
    std::ofstream out(path);
    for (const std::vector<double>& weights : m_weights)
    {
        for (const double w : weights)
            out << w << "  ";
        out << '\n';
    }
    // Closing first flushes the buffer, so a late write failure also shows in the result.
    out.close();
    return static_cast<bool>(out);
}
