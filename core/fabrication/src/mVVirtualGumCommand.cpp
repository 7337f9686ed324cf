/*
 * Drives the building of a gum mesh around a row of teeth and supplies the measurements its stages
 * share. Execute checks the teeth, sorts them along the jaw, takes their mean edge length as the
 * unit of spacing, lays the bottom plane beyond the deepest tooth, makes one hole record per tooth
 * and has CreateMesh fill a fresh mesh from these records. The stages hand their results on
 * through members, so each relies on those before it having run. The border samplers turn the
 * finished records and the bottom plane into outline points for the base. An assembly that fails,
 * or a standard exception on the way, leaves no mesh behind.
 */
#include "core/fabrication/mVVirtualGumCommand.h"

#include "GumGeometry.h"
#include "core/fabrication/GumPointList.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVJaw.h"
#include "core/model/mVTooth.h"
#include "math/mVLine.h"
#include "math/mVMatrix.h"
#include "math/mVPolyline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>

using gum_detail::Unit;

namespace
{
// Side-2 guide weights by tooth position 1 (central incisor) .. 8 (third molar).
constexpr double kSide2Weights[8] = {3.0,
                                     2.7142857142857144,
                                     2.428571428571429,
                                     2.142857142857143,
                                     1.8571428571428572,
                                     1.5714285714285714,
                                     1.2857142857142856,
                                     1.0};

// The weights fall in equal steps of 2/7. Clamping gives position 0 the 3.0 of the first entry and
// position 9 the 1.0 of the last.
double Side2Weight(int position)
{
    // FDI numbers ending in 0 or 9 would read past the table.
    const int p = std::min(std::max(position, 1), 8);
    return kSide2Weights[p - 1];
}
} // namespace

// Stores each tooth with a null matrix, which later steps read as a tooth standing where its own
// mesh has it.
mVVirtualGumCommand::mVVirtualGumCommand(const std::vector<mVTooth*>& teeth)
{
    for (mVTooth* tooth : teeth)
    {
        // A linear search instead of a set keeps the teeth in the order given; the first one later
        // supplies the jaw frame.
        const bool known = std::any_of(m_teeth.begin(), m_teeth.end(),
                                       [tooth](const auto& e) { return e.first == tooth; });
        if (!known)
            m_teeth.emplace_back(tooth, nullptr);
    }
}

mVVirtualGumCommand::mVVirtualGumCommand(const std::vector<mVTooth*>& teeth,
                                         const std::vector<mVMatrix>& matrices)
{
    // A constructor cannot report failure, so the shortage is only noted here and Execute refuses
    // it. Three teeth with two matrices store two entries and set the flag; surplus matrices are
    // ignored.
    m_missingMatrices = matrices.size() < teeth.size();
    for (size_t i = 0; i < teeth.size() && i < matrices.size(); ++i)
    {
        mVTooth* tooth = teeth[i];
        const bool known = std::any_of(m_teeth.begin(), m_teeth.end(),
                                       [tooth](const auto& e) { return e.first == tooth; });
        // A repeated tooth keeps its first matrix.
        if (!known)
            m_teeth.emplace_back(tooth, std::make_unique<mVMatrix>(matrices[i]));
    }
}

mVVirtualGumCommand::~mVVirtualGumCommand() = default;

void mVVirtualGumCommand::ClearMesh()
{
    m_mesh.reset();
}

// Null means either an unknown tooth or one without a matrix, and callers treat both as
// untransformed. The matrix stays owned by m_teeth.
const mVMatrix* mVVirtualGumCommand::MatrixOf(const mVTooth* tooth) const
{
    for (const auto& e : m_teeth)
        if (e.first == tooth)
            return e.second.get();
    return nullptr;
}

// Adds up in double, so a huge request cannot wrap round an integer, and a NaN request compares
// false and is refused. Reaching the limit exactly is still allowed.
bool mVVirtualGumCommand::HasRoomFor(double vertices) const
{
    const double now = m_mesh ? m_mesh->GetVertexCount() : 0.0;
    return now + vertices <= MaxVertexCount;
}

bool mVVirtualGumCommand::Execute()
{
    if (m_missingMatrices || !ValidTest())
        return false;
    try
    {
        // Taken from the first tooth as listed, before sorting. ValidTest has already made sure
        // that this tooth and its parent exist.
        m_jawFrame = m_teeth.front().first->GetParent()->GetFrame();
        SortTeeth();
        CalcAverageEdgeLen();
        // Every spacing is measured in mean edge lengths.
        if (!(m_meanEdge > 0.0) || !std::isfinite(m_meanEdge))
            return false;
        // Needs the sorted teeth, and must come before the gum lines, whose borders are split
        // against this plane.
        CalculateBottomPlane();
        if (!CollectGumLines())
            return false;
        m_mesh = std::make_unique<mVMesh>();
        m_mesh->AllocateMemory(15000, 30000, 45000);
        // A failed assembly leaves no half-built gum to be shown as a good one.
        if (!CreateMesh() || m_overBudget)
        {
            m_mesh.reset();
            return false;
        }
        // The assembly holds on to vertex ids of chains and loops from start to end, so the extra
        // border vertices are put in only once it is over.
        if (m_refine)
            RefineBorders();
        // Normals and box come last because refining still adds faces and moves vertices.
        m_mesh->CalculateFaceNormal();
        m_mesh->CalculateBox();
        return true;
    }
    catch (const std::exception&)
    {
        m_mesh.reset();
        return false;
    }
}

// Pulls the tooth openings onto the gum lines: MatchBorder pairs runs of opening vertices with
// runs of border indices, and SnapBorder then moves the vertices and fills in the border points
// between them.
void mVVirtualGumCommand::RefineBorders()
{
    // Faces with an index from here on are handed to AdjustFaceNormal at the end, to be oriented
    // like the rest.
    const int firstNew = m_mesh->GetFaceCount();
    std::vector<std::vector<int32_t>> loops;
    // The loops are found once, before any snapping, so every record is matched against the same
    // set of openings.
    m_mesh->FindHoles(loops);
    const std::vector<std::vector<int>> intLoops(loops.begin(), loops.end());
    for (const auto& hole : m_holes)
    {
        std::vector<std::vector<int>> vertexRuns, indexRuns;
        const bool open = MatchBorder(hole.get(), intLoops, vertexRuns, indexRuns);
        for (size_t m = 0; m < vertexRuns.size() && m < indexRuns.size(); ++m)
        {
            // The targets keep the order of the index run, since SnapBorder expects them to
            // advance along with the vertices.
            std::vector<mVPoint> targets;
            targets.reserve(indexRuns[m].size());
            for (const int index : indexRuns[m])
                targets.push_back(hole->border[static_cast<size_t>(index)]);
            SnapBorder(vertexRuns[m], targets, open);
        }
    }
    std::vector<int32_t> added;
    for (int32_t f = firstNew; f < m_mesh->GetFaceCount(); ++f)
        added.push_back(f);
    m_mesh->AdjustFaceNormal(added);
}

// A gum spans neighbours, so at least two teeth are needed. All must have a parent and a non-empty
// border and lie in the same jaw as the first one; the null tests come first because the later
// ones dereference.
bool mVVirtualGumCommand::ValidTest() const
{
    if (m_teeth.size() < 2)
        return false;
    const mVTooth* first = m_teeth.front().first;
    if (!first || !first->GetParent())
        return false;
    const bool upper = first->GetParent()->IsUpper();
    for (const auto& e : m_teeth)
    {
        const mVTooth* tooth = e.first;
        if (!tooth || !tooth->GetParent() || tooth->GetParent()->IsUpper() != upper ||
            tooth->GetToothBorder().empty())
            return false;
    }
    return true;
}

// Orders the teeth along the arch by their placed centres, then turns the row so that it runs
// against the jaw's Y axis.
void mVVirtualGumCommand::SortTeeth()
{
    std::vector<mVPoint> centres;
    centres.reserve(m_teeth.size());
    for (const auto& e : m_teeth)
    {
        const mVPoint c = e.first->GetMeshSums().centre;
        centres.push_back(e.second ? *e.second * c : c);
    }
    // Flattening onto the common plane keeps height differences between teeth from disturbing the
    // order. Without a fitted plane the centres are used as they are.
    if (const std::unique_ptr<mVPlane> plane = mVPlane::LeastSquareFit(centres))
        for (mVPoint& c : centres)
            c = plane->ProjectPoint(c);
    std::vector<int> order;
    // When sorting fails, the teeth keep the order in which they were given.
    if (!mVPolyline(centres).Sort(order))
    {
        order.clear();
        for (size_t i = 0; i < centres.size(); ++i)
            order.push_back(static_cast<int>(i));
    }
    const size_t base = m_sortedTeeth.size();
    for (const int i : order)
        m_sortedTeeth.push_back(m_teeth[static_cast<size_t>(i)].first);
    const mVVector v =
        centres[static_cast<size_t>(order.back())] - centres[static_cast<size_t>(order.front())];
    // With ends at y = -20 and y = 20 in the jaw frame, the difference points along +Y, so the row
    // is reversed and begins at y = 20.
    if (v % m_jawFrame.DirY() > 0.0)
        std::reverse(m_sortedTeeth.begin() + static_cast<std::ptrdiff_t>(base),
                     m_sortedTeeth.end());
}

// Pools all edges instead of averaging per tooth: 1000 edges of total length 300 and 3000 of total
// length 600 give 900 / 4000 = 0.225, not 0.25. Without edges the result is 0, which Execute
// refuses.
void mVVirtualGumCommand::CalcAverageEdgeLen()
{
    double sum = 0.0;
    long long count = 0;
    for (const mVTooth* tooth : m_sortedTeeth)
    {
        const mVTooth::MeshSums sums = tooth->GetMeshSums();
        sum += sums.edgeLength;
        count += sums.edges;
    }
    m_meanEdge = count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Returns the number of points for a polyline at the given spacing. A length of 10 with factor 3
// and mean edge 0.4 has spacing 1.2, so floor(8.33) + 1 = 9 points; the result is never below 2,
// so both ends get one.
int mVVirtualGumCommand::CalcSampleDensity(const std::vector<mVPoint>& points, double factor) const
{
    double length = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
        length += points[i].DistanceToPoint(points[i - 1]);
    const double spacing = factor * m_meanEdge;
    if (!(spacing > 0.0))
        return 2;
    // Capped so that a degenerate spacing cannot overflow; the vertex budget refuses it.
    const double count = std::floor(length / spacing) + 1.0;
    // Written as a negation so that NaN also ends up here.
    if (!(count < MaxVertexCount))
        return MaxVertexCount + 1;
    return std::max(2, static_cast<int>(count));
}

void mVVirtualGumCommand::CalculateBottomPlane()
{
    // Unit length makes the dot products below true distances along the axis.
    const mVVector z = Unit(m_jawFrame.DirZ());
    const mVPoint origin;
    double deepest = -DBL_MAX;
    for (const mVTooth* tooth : m_sortedTeeth)
    {
        // (M p) . z = p . (R^T z) + t . z: the axis is taken into the tooth's own frame once.
        mVVector local = z;
        double shift = 0.0;
        if (const mVMatrix* m = MatrixOf(tooth))
        {
            const mVPoint moved = *m * origin;
            shift = (moved - origin) % z;
            // Multiplies by the transposed rotation, so each vertex costs one dot product instead
            // of a full transformation.
            for (int c = 0; c < 3; ++c)
                local[c] = (*m)[0][c] * z[0] + (*m)[1][c] * z[1] + (*m)[2][c] * z[2];
        }
        double farthest = -DBL_MAX;
        for (const mVVertex& v : tooth->GetVertices())
            farthest = std::max(farthest, gum_detail::Dot(v.GetPos(), local));
        // A tooth without vertices has no farthest point and must not take part.
        if (!tooth->GetVertices().empty())
            deepest = std::max(deepest, farthest + shift);
    }
    // With the deepest vertex at 12 along z, the plane lies at 13 for a thin base and at 15
    // otherwise.
    const double beyond = m_thinBase ? 1.0 : 3.0;
    m_bottom = mVPlane(origin + z * (deepest + beyond), z);
}

// Works in three passes over the row. An inner tooth takes part in two CreateJoints calls, one per
// neighbour, so its border is split only after both; relations and concave points follow once all
// borders are split.
bool mVVirtualGumCommand::CollectGumLines()
{
    if (m_sortedTeeth.size() < 2)
        return false;
    const size_t base = m_holes.size();
    for (const mVTooth* tooth : m_sortedTeeth)
        m_holes.push_back(std::make_unique<ToothHole>(tooth, MatrixOf(tooth)));
    // The check for two teeth ensures that the first and last marks fall on different records.
    m_holes[base]->position = POSITION_FIRST;
    m_holes.back()->position = POSITION_LAST;
    for (size_t k = base; k + 1 < m_holes.size(); ++k)
        if (!CreateJoints(m_holes[k].get(), m_holes[k + 1].get()))
            return false;
    const mVVector z = Unit(m_jawFrame.DirZ());
    for (size_t k = base; k < m_holes.size(); ++k)
        if (!m_holes[k]->SplitBorder(m_bottom) || !m_holes[k]->CalcGumAxis(z, m_bottom))
            return false;
    for (size_t k = base; k + 1 < m_holes.size(); ++k)
    {
        ToothHole* a = m_holes[k].get();
        ToothHole* b = m_holes[k + 1].get();
        MarkAdjacentRelation(a, b);
        if (!CalcConcavePoint(a, b, TEETH_SIDE_NEXT_1, TEETH_SIDE_PREV_1) ||
            !CalcConcavePoint(a, b, TEETH_SIDE_NEXT_2, TEETH_SIDE_PREV_2))
            return false;
    }
    return true;
}

// Gives one side of the base outline in the bottom plane: one point per tooth and one beyond each
// end, so n teeth yield n + 2 points.
void mVVirtualGumCommand::SampleHalfGumBorder(bool secondSide, std::vector<mVPoint>& out) const
{
    const size_t n = m_holes.size();
    out.resize(n + 2);
    if (n == 0)
        return;
    const ToothHole& a = *m_holes.front();
    const ToothHole& z = *m_holes.back();
    const mVPlane& p = m_bottom;
    const double a1 = a.GetFeatureDistance(p, FEATURE_SIDE_1);
    const double a2 = a.GetFeatureDistance(p, FEATURE_SIDE_2);
    const double z1 = z.GetFeatureDistance(p, FEATURE_SIDE_1);
    const double z2 = z.GetFeatureDistance(p, FEATURE_SIDE_2);
    const double ra = a.GetFeatureDistance(p, FEATURE_PREV_CONTACT);
    const double rz = z.GetFeatureDistance(p, FEATURE_NEXT_CONTACT);
    // Side 1 is the exact opposite of the side-2 direction, so both halves lie across the same
    // line.
    auto sideways = [&](const ToothHole& h)
    {
        const mVVector d = h.GetFeatureDirection(p, FEATURE_SIDE_2);
        return secondSide ? d : -d;
    };
    const mVPoint s =
        p.ProjectPoint(a.centroid) + a.GetFeatureDirection(p, FEATURE_PREV_CONTACT) * (ra * 1.05);
    out[0] = s + sideways(a) * ((secondSide ? a2 : a1) * m_endSideFactor);
    for (size_t i = 0; i < n; ++i)
    {
        const ToothHole& h = *m_holes[i];
        // The last digit of the FDI number is the position in the quadrant; objects of another
        // type count as position 6.
        const int position =
            h.tooth && h.tooth->GetObjectType() == TOOTH_TYPE ? h.tooth->GetFDI() % 10 : 6;
        const double r = h.GetFeatureDistance(p, secondSide ? FEATURE_SIDE_2 : FEATURE_SIDE_1);
        const double w = secondSide ? Side2Weight(position) : 1.0;
        // At a side distance of 4, a side-2 point at position 1 lies 4 * 1.2 * 3 = 14.4 from the
        // centroid, a side-1 point 4.8.
        out[i + 1] = p.ProjectPoint(h.centroid) + sideways(h) * (r * 1.2 * w);
    }
    const mVPoint e =
        p.ProjectPoint(z.centroid) + z.GetFeatureDirection(p, FEATURE_NEXT_CONTACT) * (rz * 1.05);
    out[n + 1] = e + sideways(z) * ((secondSide ? z2 : z1) * 1.2);
    // SmoothLineOpen holds the ends of its range, so the points of the first and last tooth stay
    // as well as the two end points. With two teeth nothing moves.
    if (secondSide)
        SmoothLineOpen(out, 1, static_cast<int>(n), 5, 0.5);
    else
        SmoothLineOpen(out, 1, static_cast<int>(n), 3, 0.2);
}

// Unlike the bool overload, this one uses no position weights and places its end points by the
// largest distance of the end tooth.
void mVVirtualGumCommand::SampleHalfGumBorder(DirectionType_e direction,
                                              std::vector<mVPoint>& out) const
{
    const size_t n = m_holes.size();
    out.resize(n + 2);
    if (n == 0)
        return;
    const bool second = direction == DIRECTION_SIDE_2;
    const ToothHole& a = *m_holes.front();
    const ToothHole& z = *m_holes.back();
    const mVPlane& p = m_bottom;
    auto sideways = [&](const ToothHole& h)
    {
        const mVVector d = h.GetFeatureDirection(p, FEATURE_SIDE_2);
        return second ? d : -d;
    };
    auto cap = [&](const ToothHole& h, int contact)
    {
        // With a contact distance of 4 and side distances of 5 and 3, the reach is 5 and the end
        // point lies 7.5 out.
        const double reach =
            std::max({h.GetFeatureDistance(p, contact), h.GetFeatureDistance(p, FEATURE_SIDE_1),
                      h.GetFeatureDistance(p, FEATURE_SIDE_2)});
        const double offset = h.GetFeatureDistance(p, second ? FEATURE_SIDE_2 : FEATURE_SIDE_1);
        return p.ProjectPoint(h.centroid) + h.GetFeatureDirection(p, contact) * (reach * 1.5) +
               sideways(h) * (offset * 1.2);
    };
    out[0] = cap(a, FEATURE_PREV_CONTACT);
    for (size_t i = 0; i < n; ++i)
    {
        const ToothHole& h = *m_holes[i];
        const double r = h.GetFeatureDistance(p, direction);
        out[i + 1] = p.ProjectPoint(h.centroid) + sideways(h) * (r * 1.2);
    }
    out[n + 1] = cap(z, FEATURE_NEXT_CONTACT);
    if (second)
        SmoothLineOpen(out, 1, static_cast<int>(n), 5, 0.5);
    else
        SmoothLineOpen(out, 1, static_cast<int>(n), 3, 0.2);
}

// Checks the budget for all lists together before adding anything, so a refusal leaves the mesh
// unchanged. It also sets m_overBudget, which makes Execute drop the gum even if a caller ignores
// the result.
bool mVVirtualGumCommand::AddVertList(const std::vector<std::vector<mVPoint>>& lists,
                                      std::vector<std::vector<int>>& ids)
{
    double total = 0.0;
    for (const auto& list : lists)
        total += static_cast<double>(list.size());
    ids.resize(lists.size());
    if (!m_mesh || !HasRoomFor(total))
    {
        m_overBudget = true;
        return false;
    }
    for (size_t j = 0; j < lists.size(); ++j)
        for (const mVPoint& p : lists[j])
            ids[j].push_back(m_mesh->AddVertex(p));
    return true;
}

// Ids are appended, not replaced, so existing entries stay in front.
bool mVVirtualGumCommand::AddVertList(const std::vector<mVPoint>& points, std::vector<int>& ids)
{
    if (!m_mesh || !HasRoomFor(static_cast<double>(points.size())))
    {
        m_overBudget = true;
        return false;
    }
    for (const mVPoint& p : points)
        ids.push_back(m_mesh->AddVertex(p));
    return true;
}
