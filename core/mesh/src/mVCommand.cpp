/*
 * Bridges a chain of mesh vertices and a spline surface with triangles. The chain is thinned to
 * samples, a row of vertices is laid across the surface from each sample, and neighbouring rows
 * are joined together with the stretch of chain between them. On an open chain no row starts at
 * either end, so the first and last rows are handed back and the outer strips beside them stay
 * unfilled. New vertices and faces go straight into the given mesh.
 */
#include "core/mesh/mVCommand.h"

#include "core/mesh/mVMesh.h"
#include "math/mVNurbsHelper.h"
#include "math/mVSplineSurface.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indices of the chain positions rows start from, picked about spacing apart.
std::vector<size_t> PickSamples(const std::vector<mVPoint>& p, double spacing, bool closed)
{
    const size_t n = p.size();
    std::vector<size_t> samples{0};
    for (size_t i = 1; i < n; ++i)
        if (p[i].DistanceToPoint(p[samples.back()]) >= spacing)
            samples.push_back(i);
    if (closed)
    {
        if (samples.size() > 1 && p[samples.back()].DistanceToPoint(p[0]) < spacing / 2.0)
            samples.pop_back();
    }
    else
    {
        // With seven points one unit apart on a straight line and a spacing of 2, the samples are
        // 0, 2, 4, 6; dropping both ends leaves 2 and 4.
        if (samples.back() != n - 1)
            samples.push_back(n - 1);
        samples.erase(samples.begin());
        if (!samples.empty())
            samples.pop_back();
    }
    return samples;
}
} // namespace

void mVCommand::StitchSurface(mVMesh* mesh, const std::vector<int>& chain, mVSplineSurface* surface,
                              bool closed, std::vector<int>& firstRow, std::vector<int>& lastRow)
{
    firstRow.clear();
    lastRow.clear();
    const size_t n = chain.size();
    if (!mesh || !surface || n < 2)
        return;
    std::vector<mVPoint> positions;
    positions.reserve(n);
    for (int id : chain)
        positions.push_back(mesh->GetVertex(id).GetPos());
    double total = 0.0;
    for (size_t i = 0; i + 1 < n; ++i)
        total += positions[i].DistanceToPoint(positions[i + 1]);
    const double spacing = 2.0 * total / static_cast<double>(n - 1);
    // Written as a negation so that a NaN spacing is refused along with zero, which coincident
    // points give.
    if (!(spacing > 0.0))
        return;

    std::vector<size_t> samples = PickSamples(positions, spacing, closed);
    if (samples.size() < 2)
        return;
    std::vector<double> u;
    mVNurbsHelper::Parameterize(positions, closed, u);

    std::vector<std::vector<int>> rows;
    rows.reserve(samples.size() + 1);
    for (size_t s : samples)
    {
        std::vector<int> row{chain[s]};
        const mVPoint near = surface->Evaluate(u[s], 0.0);
        const mVPoint far = surface->Evaluate(u[s], 1.0);
        // Near and far 5 apart with a spacing of 1 give 5 vertices: the chain vertex, then new
        // ones at 0.25, 0.5, 0.75 and 1.
        const int count =
            std::max(2, static_cast<int>(std::floor(near.DistanceToPoint(far) / spacing + 0.5)));
        for (int j = 1; j < count; ++j)
            row.push_back(mesh->AddVertex(
                surface->Evaluate(u[s], static_cast<double>(j) / static_cast<double>(count - 1))));
        rows.push_back(std::move(row));
    }
    if (closed)
    {
        rows.push_back(rows.front());
        samples.push_back(samples.front());
    }

    for (size_t k = 0; k + 1 < rows.size(); ++k)
    {
        std::vector<int> section{chain[samples[k]]};
        // Walks modulo n so that on a closed chain the last section runs past the end and back to
        // sample 0.
        for (size_t i = samples[k]; i != samples[k + 1];)
        {
            i = (i + 1) % n;
            section.push_back(chain[i]);
        }
        StitchTwoChain(mesh, rows[k], rows[k + 1], section);
    }
    firstRow = rows.front();
    lastRow = rows.back();
}

void mVCommand::StitchTwoChain(mVMesh* mesh, const std::vector<int>& rowA,
                               const std::vector<int>& rowB, const std::vector<int>& section) const
{
    const bool aShorter = rowA.size() <= rowB.size();
    const std::vector<int>& s = aShorter ? rowA : rowB;
    const std::vector<int>& l = aShorter ? rowB : rowA;
    if (!mesh || s.empty() || l.size() < 2)
        return;
    auto add = [mesh](int a, int b, int c) { mesh->AddFace(a, b, c, FACE_STYLE_NORMAL); };

    if (section.empty())
        add(s[0], l[0], l[1]);
    for (size_t i = 0; i + 1 < section.size(); ++i)
        add(l[1], section[i], section[i + 1]);
    // With 3 and 5 vertices this ladder ends at l[3], and the loop below fans the last edge, l[3]
    // to l[4], from s[2].
    for (size_t j = 0; j + 1 < s.size(); ++j)
    {
        add(s[j], l[j + 1], s[j + 1]);
        if (j + 2 < l.size())
            add(s[j + 1], l[j + 1], l[j + 2]);
    }
    for (size_t i = s.size(); i + 1 < l.size(); ++i)
        add(s.back(), l[i], l[i + 1]);
}
