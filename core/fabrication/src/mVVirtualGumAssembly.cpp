// Mesh assembly: papillae, flanks, the lofted skirt down to the bottom curve, the base and the
// final smoothing and orientation.
#include "GumContactRows.h"
#include "GumGeometry.h"
#include "core/fabrication/GumPointList.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"
#include "math/mVSplineCurve.h"
#include "math/mVSplineSurface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using gum_detail::ContactRow;
using gum_detail::ContactRowIndex;
using gum_detail::kContactRowsPerRecord;
using gum_detail::kSide1AtNextContact;
using gum_detail::kSide1AtPrevContact;
using gum_detail::kSide2AtNextContact;
using gum_detail::kSide2AtPrevContact;
using gum_detail::Unit;

namespace
{
// mm: between its fixed points the foot loop curve may stray this far from the feet, so that
// it runs smoothly past feet of neighbouring flanks that do not line up.
constexpr double kFootLoopSmoothing = 1.0;
// Passes that even out the seam between the foot loop and the top chain of the skirt.
constexpr int kSeamPasses = 2;
// The closing relaxation: one pass that moves every free vertex fully to its neighbours' mean.
constexpr double kClosingWeight = 1.0;
constexpr int kClosingPasses = 1;
// Skirt rows, and the points along each row, lie about this many mean edge lengths apart.
constexpr double kSkirtSpacing = 3.0;

// The four loft surfaces of the skirt with the lengths of their bottom sections.
struct SkirtLofts
{
    std::unique_ptr<mVSplineSurface> owned[4];
    std::vector<mVSplineSurface*> surfaces;
    std::vector<double> bottomLengths;
};

std::vector<std::vector<int>> BoundaryLoops(const mVMesh& mesh)
{
    std::vector<std::vector<int32_t>> holes;
    mesh.FindHoles(holes);
    return {holes.begin(), holes.end()};
}

// Index of the last loop holding the vertex, -1 when none does.
int LastLoopHolding(const std::vector<std::vector<int>>& loops, int vertex)
{
    int found = -1;
    for (size_t l = 0; l < loops.size(); ++l)
        if (std::find(loops[l].begin(), loops[l].end(), vertex) != loops[l].end())
            found = static_cast<int>(l);
    return found;
}

std::vector<mVPoint> Positions(const mVMesh& mesh, const std::vector<int>& ids)
{
    std::vector<mVPoint> points;
    for (const int id : ids)
        points.push_back(mesh.GetVertex(id).GetPos());
    return points;
}

// The planes through the start of the bottom curve (the middle of side 1) that cut the two
// foot chains: across the curve there, and the same upright to the bottom plane.
bool CutPlanesAtBottomStart(const mVSplineCurve& bottom, const mVVector& z, mVPlane& side1,
                            mVPlane& side2)
{
    mVPoint start;
    std::vector<mVVector> ders;
    bottom.Evaluate(0.0, 1, start, ders);
    if (ders.empty())
        return false;
    const mVVector along = Unit(ders[0]);
    side1 = mVPlane(start, along);
    side2 = mVPlane(start, (z * along) * z);
    return true;
}

// The closed curve through the feet of chain 1 and, backwards without its ends, chain 2. It
// passes exactly through the points at the indices put in fixed: both ends of chain 1, the
// side-1 cut, the side-2 cut and the last point.
std::unique_ptr<mVSplineCurve> FitFootLoopCurve(std::vector<mVPoint> points,
                                                const std::vector<mVPoint>& feet2, int cut1,
                                                int cut2, std::vector<int>& fixed)
{
    const int count1 = static_cast<int>(points.size());
    // The side-2 cut counts chain 2 forward, though chain 2 is appended backwards.
    fixed = {0, cut1, count1 - 1, count1 + cut2 - 1};
    for (size_t i = feet2.size() - 2; i >= 1; --i)
        points.push_back(feet2[i]);
    fixed.push_back(static_cast<int>(points.size()) - 1);
    return mVSplineCurve::MakeApproximateCurve(points, fixed, true, kFootLoopSmoothing);
}

// Lofts the four quarters of the skirt, each from a section of the foot loop down to the
// matching section of the bottom curve: side 1 from the first tooth to its middle and on to the
// last tooth, side 2 from the last tooth to its middle and on to the first.
bool LoftSkirt(const mVSplineCurve& footLoop, const std::vector<int>& fixed,
               const mVSplineCurve& bottom, double archStart, double archEnd, SkirtLofts& skirt)
{
    const double side1Cut = footLoop.GetPointParam(fixed[1]);
    const double chain1End = footLoop.GetPointParam(fixed[2]);
    const double side2Cut = footLoop.GetPointParam(fixed[3]);
    const double side2Middle = (archStart + archEnd) * 0.5;
    std::unique_ptr<mVSplineCurve> footSections[4] = {
        footLoop.ExtractSubCurve(0.0, side1Cut), footLoop.ExtractSubCurve(side1Cut, chain1End),
        footLoop.ExtractSubCurve(chain1End, side2Cut), footLoop.ExtractSubCurve(side2Cut, 1.0)};
    std::unique_ptr<mVSplineCurve> bottomSections[4] = {
        bottom.ExtractSubCurve(archStart, 1.0), bottom.ExtractSubCurve(0.0, archEnd),
        bottom.ExtractSubCurve(archEnd, side2Middle),
        bottom.ExtractSubCurve(side2Middle, archStart)};
    for (int i = 0; i < 4; ++i)
    {
        if (!footSections[i] || !bottomSections[i])
            return false;
        skirt.owned[i] =
            mVSplineSurface::CreateLoftSurface({footSections[i].get(), bottomSections[i].get()});
        if (!skirt.owned[i])
            return false;
        skirt.surfaces.push_back(skirt.owned[i].get());
        // Measured after the loft, which gives the section the knots of its partner.
        skirt.bottomLengths.push_back(bottomSections[i]->Length());
    }
    return true;
}

// Stitches the foot loop (chain 1, chain 2 backwards, closed) to the top chain of the skirt and
// evens out the seam.
void JoinFeetToSkirt(mVMesh* mesh, const std::vector<int>& chain1, const std::vector<int>& chain2,
                     const std::vector<int>& top)
{
    std::vector<int> footLoop = chain1;
    footLoop.insert(footLoop.end(), chain2.rbegin(), chain2.rend());
    footLoop.push_back(chain1.front());
    mVVirtualGumCommand::StitchGap(mesh, footLoop, top, false);
    std::vector<int> seam = footLoop;
    seam.insert(seam.end(), top.begin(), top.end());
    mVVirtualGumCommand::SmoothLocal(mesh, seam, kSeamPasses);
}

// What the closing relaxation keeps in place: the tooth openings (every loop but the one
// skipped) and both bottom chains.
std::set<int> OpeningsAndBottom(const std::vector<std::vector<int>>& loops, int skipped,
                                const std::vector<int>& bottom1, const std::vector<int>& bottom2)
{
    std::set<int> kept;
    for (size_t l = 0; l < loops.size(); ++l)
        if (static_cast<int>(l) != skipped)
            kept.insert(loops[l].begin(), loops[l].end());
    kept.insert(bottom1.begin(), bottom1.end());
    kept.insert(bottom2.begin(), bottom2.end());
    return kept;
}

// The last face decides the orientation of the whole gum: it is turned to face along the jaw
// z axis and every other face follows it. False for a mesh without faces.
bool OrientByLastFace(mVMesh& mesh, const mVVector& z)
{
    const int32_t lastFace = mesh.GetFaceCount() - 1;
    if (lastFace < 0)
        return false;
    mesh.CalculateFaceNormal({lastFace});
    if (mesh.GetFace(lastFace).GetNormal() % z < 0.0)
        mesh.GetFace(lastFace).Reverse();
    std::vector<int32_t> others(static_cast<size_t>(lastFace));
    for (int32_t f = 0; f < lastFace; ++f)
        others[static_cast<size_t>(f)] = f;
    mesh.AdjustFaceNormal(others);
    return true;
}
} // namespace

bool mVVirtualGumCommand::CreateMesh()
{
    const size_t n = m_holes.size();
    if (n < 2 || !m_mesh)
        return false;
    for (size_t k = 0; k + 1 < n; ++k)
        CreatePapilla(m_holes[k].get(), m_holes[k + 1].get());
    if (m_overBudget)
        return false;

    std::vector<int> chain1, chain2;
    if (!CreateFlanks(chain1, chain2) || chain1.size() < 2 || chain2.size() < 3)
        return false;

    // Relax the flanks outward from the tooth openings; the loop along the feet is no opening.
    const std::vector<std::vector<int>> loops = BoundaryLoops(*m_mesh);
    const int feetLoop = LastLoopHolding(loops, chain1.front());
    SmoothMesh(m_mesh.get(), loops, feetLoop);

    const std::vector<mVPoint> feet1 = Positions(*m_mesh, chain1);
    const std::vector<mVPoint> feet2 = Positions(*m_mesh, chain2);
    double archStart = 0.0, archEnd = 0.0;
    const std::unique_ptr<mVSplineCurve> bottom = CreateBottomCurve(archStart, archEnd);
    if (!bottom)
        return false;
    mVPlane side1Plane, side2Plane;
    if (!CutPlanesAtBottomStart(*bottom, m_jawFrame.DirZ(), side1Plane, side2Plane))
        return false;
    mVPoint unused;
    const int cut1 = CutPolyline(side1Plane, feet1, unused);
    const int cut2 = CutPolyline(side2Plane, feet2, unused);
    if (cut1 < 0 || cut2 < 0)
        return false;
    std::vector<int> fixed;
    const std::unique_ptr<mVSplineCurve> footLoop =
        FitFootLoopCurve(feet1, feet2, cut1, cut2, fixed);
    SkirtLofts skirt;
    if (!footLoop || !LoftSkirt(*footLoop, fixed, *bottom, archStart, archEnd, skirt))
        return false;

    std::vector<int> top, bottom1, bottom2;
    if (!FillSkirt(skirt.bottomLengths, skirt.surfaces, top, bottom1, bottom2))
        return false;
    JoinFeetToSkirt(m_mesh.get(), chain1, chain2, top);

    const std::set<int> kept = OpeningsAndBottom(loops, feetLoop, bottom1, bottom2);
    if (!m_removeBottom)
    {
        std::reverse(bottom2.begin(), bottom2.end());
        CreateBottom(bottom1, bottom2);
    }
    SmoothMesh(m_mesh.get(), kept, kClosingWeight, kClosingPasses);
    return OrientByLastFace(*m_mesh, m_jawFrame.DirZ());
}

bool mVVirtualGumCommand::CreateFlanks(std::vector<int>& chain1, std::vector<int>& chain2)
{
    const size_t n = m_holes.size();
    std::vector<std::vector<int>> contactRows(kContactRowsPerRecord * n);
    for (size_t i = 0; i < n; ++i)
        if (!CreateFlank(static_cast<int>(i), contactRows, chain1, chain2))
            return false;
    const auto row = [&contactRows](size_t record, ContactRow r) -> const std::vector<int>&
    { return contactRows[ContactRowIndex(record, r)]; };
    // Across papilla k the next-contact rows of record k meet the previous-contact rows of k + 1.
    for (size_t k = 0; k + 1 < n; ++k)
    {
        StitchGap(m_mesh.get(), row(k, kSide1AtNextContact), row(k + 1, kSide1AtPrevContact),
                  false);
        StitchGap(m_mesh.get(), row(k, kSide2AtNextContact), row(k + 1, kSide2AtPrevContact),
                  false);
    }
    return true;
}

// Fills the skirt with rows of vertices down the loft surfaces and stitches the rows into a
// closed ring. top gets the first vertex of every row, closed; bottom1 and bottom2 the last
// vertices of the rows under side 1 and side 2.
bool mVVirtualGumCommand::FillSkirt(const std::vector<double>& lengths,
                                    const std::vector<mVSplineSurface*>& surfaces,
                                    std::vector<int>& top, std::vector<int>& bottom1,
                                    std::vector<int>& bottom2)
{
    std::vector<std::vector<int>> grid;
    int split = -1;
    if (!ResampleFlankPoints(lengths, surfaces, grid, split) || grid.empty() || split < 0)
        return false;
    grid.push_back(grid.front());
    StitchGap(grid, false);

    const size_t rows = grid.size() - 1;
    for (size_t r = 0; r < rows; ++r)
    {
        top.push_back(grid[r].front());
        (static_cast<int>(r) <= split ? bottom1 : bottom2).push_back(grid[r].back());
    }
    top.push_back(top.front());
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
        const double spacing = kSkirtSpacing * m_meanEdge;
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
            const int c = CalcSampleDensity({a, b}, kSkirtSpacing);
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
