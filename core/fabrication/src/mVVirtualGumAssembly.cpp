// Mesh assembly: papillae, flanks, the lofted skirt down to the bottom curve, the base and the
// final smoothing and orientation.
#include "GumGeometry.h"
#include "core/fabrication/GumPointList.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"
#include "math/mVSplineCurve.h"
#include "math/mVSplineSurface.h"

#include <algorithm>
#include <cmath>

using gum_detail::Unit;

bool mVVirtualGumCommand::CreateMesh()
{
    const int n = static_cast<int>(m_holes.size());
    if (n < 2 || !m_mesh)
        return false;
    for (int k = 0; k + 1 < n; ++k)
        CreatePapilla(m_holes[static_cast<size_t>(k)].get(),
                      m_holes[static_cast<size_t>(k + 1)].get());
    if (m_overBudget)
        return false;

    std::vector<std::vector<int>> contactRows(4 * static_cast<size_t>(n));
    std::vector<int> chain1, chain2;
    for (int i = 0; i < n; ++i)
        if (!CreateFlank(i, contactRows, chain1, chain2))
            return false;
    for (size_t k = 0; k + 1 < static_cast<size_t>(n); ++k)
    {
        StitchGap(m_mesh.get(), contactRows[4 * k], contactRows[4 * k + 5], false);
        StitchGap(m_mesh.get(), contactRows[4 * k + 3], contactRows[4 * k + 6], false);
    }
    if (chain1.size() < 2 || chain2.size() < 3)
        return false;

    std::vector<std::vector<int32_t>> holes;
    m_mesh->FindHoles(holes);
    const std::vector<std::vector<int>> loops(holes.begin(), holes.end());
    int h = -1;
    for (size_t l = 0; l < loops.size(); ++l)
        if (std::find(loops[l].begin(), loops[l].end(), chain1.front()) != loops[l].end())
            h = static_cast<int>(l);
    SmoothMesh(m_mesh.get(), loops, h);

    std::vector<mVPoint> pa, pb;
    for (const int id : chain1)
        pa.push_back(m_mesh->GetVertex(id).GetPos());
    for (const int id : chain2)
        pb.push_back(m_mesh->GetVertex(id).GetPos());
    double t1 = 0.0, t2 = 0.0;
    const std::unique_ptr<mVSplineCurve> bottom = CreateBottomCurve(t1, t2);
    if (!bottom)
        return false;
    const double tm = (t1 + t2) * 0.5;

    mVPoint p0;
    std::vector<mVVector> ders;
    bottom->Evaluate(0.0, 1, p0, ders);
    if (ders.empty())
        return false;
    const mVVector d = Unit(ders[0]);
    const mVVector z = m_jawFrame.DirZ();
    mVPoint cut;
    const int ca = CutPolyline(mVPlane(p0, d), pa, cut);
    const int cb = CutPolyline(mVPlane(p0, (z * d) * z), pb, cut);
    if (ca < 0 || cb < 0)
        return false;

    const int na = static_cast<int>(pa.size());
    std::vector<int> fixed = {0, ca, na - 1, na + cb - 1};
    for (size_t i = pb.size() - 2; i >= 1; --i)
        pa.push_back(pb[i]);
    fixed.push_back(static_cast<int>(pa.size()) - 1);
    const std::unique_ptr<mVSplineCurve> feet =
        mVSplineCurve::MakeApproximateCurve(pa, fixed, true, 1.0);
    if (!feet)
        return false;

    double w[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 1; i <= 3; ++i)
        w[i] = feet->GetPointParam(fixed[static_cast<size_t>(i)]);
    std::unique_ptr<mVSplineCurve> sections[4] = {
        feet->ExtractSubCurve(0.0, w[1]), feet->ExtractSubCurve(w[1], w[2]),
        feet->ExtractSubCurve(w[2], w[3]), feet->ExtractSubCurve(w[3], 1.0)};
    std::unique_ptr<mVSplineCurve> bases[4] = {
        bottom->ExtractSubCurve(t1, 1.0), bottom->ExtractSubCurve(0.0, t2),
        bottom->ExtractSubCurve(t2, tm), bottom->ExtractSubCurve(tm, t1)};
    std::unique_ptr<mVSplineSurface> surfaces[4];
    std::vector<mVSplineSurface*> lofts;
    std::vector<double> lengths;
    for (int i = 0; i < 4; ++i)
    {
        if (!sections[i] || !bases[i])
            return false;
        surfaces[i] = mVSplineSurface::CreateLoftSurface({sections[i].get(), bases[i].get()});
        if (!surfaces[i])
            return false;
        lofts.push_back(surfaces[i].get());
        lengths.push_back(bases[i]->Length());
    }

    std::vector<std::vector<int>> grid;
    int split = -1;
    if (!ResampleFlankPoints(lengths, lofts, grid, split) || grid.empty() || split < 0)
        return false;
    grid.push_back(grid.front());
    StitchGap(grid, false);

    const size_t rows = grid.size() - 1;
    std::vector<int> top, bottom1, bottom2;
    for (size_t r = 0; r < rows; ++r)
    {
        top.push_back(grid[r].front());
        (static_cast<int>(r) <= split ? bottom1 : bottom2).push_back(grid[r].back());
    }
    top.push_back(top.front());

    std::vector<int> footLoop = chain1;
    footLoop.insert(footLoop.end(), chain2.rbegin(), chain2.rend());
    footLoop.push_back(chain1.front());
    StitchGap(m_mesh.get(), footLoop, top, false);
    std::vector<int> relaxed = footLoop;
    relaxed.insert(relaxed.end(), top.begin(), top.end());
    SmoothLocal(m_mesh.get(), relaxed, 2);

    std::set<int> fixedIds;
    for (size_t l = 0; l < loops.size(); ++l)
        if (static_cast<int>(l) != h)
            fixedIds.insert(loops[l].begin(), loops[l].end());
    fixedIds.insert(bottom1.begin(), bottom1.end());
    fixedIds.insert(bottom2.begin(), bottom2.end());
    if (!m_removeBottom)
    {
        std::reverse(bottom2.begin(), bottom2.end());
        CreateBottom(bottom1, bottom2);
    }
    SmoothMesh(m_mesh.get(), fixedIds, 1.0, 1);

    // The last face decides the orientation of the whole gum.
    const int32_t lastFace = m_mesh->GetFaceCount() - 1;
    if (lastFace < 0)
        return false;
    m_mesh->CalculateFaceNormal({lastFace});
    if (m_mesh->GetFace(lastFace).GetNormal() % z < 0.0)
        m_mesh->GetFace(lastFace).Reverse();
    std::vector<int32_t> others(static_cast<size_t>(lastFace));
    for (int32_t f = 0; f < lastFace; ++f)
        others[static_cast<size_t>(f)] = f;
    m_mesh->AdjustFaceNormal(others);
    return true;
}

bool mVVirtualGumCommand::ResampleFlankPoints(const std::vector<double>& lengths,
                                              const std::vector<mVSplineSurface*>& surfaces,
                                              std::vector<std::vector<int>>& grid, int& split)
{
    grid.clear();
    const size_t m = surfaces.size();
    for (size_t s = 0; s < m; ++s)
    {
        if (m % 2 == 0 && s == m / 2)
            split = static_cast<int>(grid.size()) - 1;
        const double spacing = 3.0 * m_meanEdge;
        const double rowsD = std::ceil(lengths[s] / spacing);
        if (!(rowsD >= 0.0) || !HasRoomFor(rowsD))
        {
            m_overBudget = true;
            return false;
        }
        const int rows = static_cast<int>(rowsD);
        for (int r = 0; r < rows; ++r)
        {
            const double u = static_cast<double>(r) / rows;
            const mVPoint a = surfaces[s]->Evaluate(u, 0.0);
            const mVPoint b = surfaces[s]->Evaluate(u, 1.0);
            const int c = CalcSampleDensity({a, b}, 3.0);
            if (!HasRoomFor(c))
            {
                m_overBudget = true;
                return false;
            }
            std::vector<int> row;
            row.reserve(static_cast<size_t>(c));
            for (int j = 1; j <= c; ++j)
                row.push_back(m_mesh->AddVertex(
                    surfaces[s]->Evaluate(u, std::min(static_cast<double>(j) / c, 1.0))));
            grid.push_back(std::move(row));
        }
    }
    return true;
}
