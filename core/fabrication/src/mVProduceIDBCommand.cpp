/*
 * Builds the STL files for one jaw: a jig per bracket with teeth at their start position cut out,
 * swept tubes joining the jigs, and a separate mesh of the placed brackets. Execute has
 * SortBracket arrange the brackets into chains: entry 0 is the head, entry 1 the tail if there is
 * one, and later entries stand alone. Jigs, foot points and exported brackets are all placed by
 * PlaceBracket, so they share one coordinate system. Mesh builders return a raw pointer that the
 * caller owns, or null on failure. Once the chains exist, a failed piece makes Execute return
 * false without stopping the remaining files.
 */
#include "core/fabrication/mVProduceIDBCommand.h"

#include "core/mesh/mVBooleanCommand.h"
#include "core/mesh/mVCreateSweepMeshCommand.h"
#include "core/mesh/mVCreateTextMeshCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVIDBFixture.h"
#include "core/model/mVJaw.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "math/mVFrame.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace
{
// Points closer than this are the same point.
constexpr double MergeDistance = 1e-7;

// Mirrors odd quadrants so that keys rise along the arch from one end to the other. For 18 the key
// is 20 * 1 - 18 + 9 = 11 and for 11 it is 18, while 21 to 28 keep their numbers, giving the order
// 18..11, 21..28. Likewise 38..31 come before 41..48.
int ArchKey(int fdi)
{
    const int quadrant = fdi / 10;
    return quadrant % 2 == 1 ? 20 * quadrant - fdi + 9 : fdi;
}

void SortByArch(std::vector<mVBracket*>& brackets)
{
    std::stable_sort(brackets.begin(), brackets.end(),
                     [](const mVBracket* a, const mVBracket* b)
                     { return ArchKey(a->GetFDI()) < ArchKey(b->GetFDI()); });
}

// Points hashed on a grid ten times the merge distance, so that a query looks at its own and
// the neighbouring cells only; each point keeps its rank, the smallest rank wins.
class PointHash
{
public:
    void Add(const mVPoint& p, int32_t rank) { m_cells[CellOf(p)].push_back({p, rank}); }

    // The smallest rank of a point closer than the merge distance, or -1.
    int32_t FirstNear(const mVPoint& p) const
    {
        const Cell c = CellOf(p);
        int32_t best = -1;
        // A match can lie at most one cell away on each axis, because a cell is wider than the
        // merge distance. Points at 0.95e-6 and 1.02e-6 are only 0.07e-6 apart yet fall in cells 0
        // and 1. Cells smaller than the merge distance would make this search miss matches.
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz)
                {
                    const auto it = m_cells.find(
                        Cell{std::get<0>(c) + dx, std::get<1>(c) + dy, std::get<2>(c) + dz});
                    if (it == m_cells.end())
                        continue;
                    for (const Entry& e : it->second)
                        if ((e.point - p).Length2() < MergeDistance * MergeDistance &&
                            (best < 0 || e.rank < best))
                            best = e.rank;
                }
        return best;
    }

private:
    using Cell = std::tuple<int64_t, int64_t, int64_t>;
    struct Entry
    {
        mVPoint point;
        int32_t rank;
    };
    struct CellHash
    {
        size_t operator()(const Cell& c) const
        {
            const auto h = std::hash<int64_t>();
            return h(std::get<0>(c)) ^ (h(std::get<1>(c)) * 31) ^ (h(std::get<2>(c)) * 1009);
        }
    };
    static Cell CellOf(const mVPoint& p)
    {
        constexpr double size = 10.0 * MergeDistance;
        return Cell{static_cast<int64_t>(std::floor(p[0] / size)),
                    static_cast<int64_t>(std::floor(p[1] / size)),
                    static_cast<int64_t>(std::floor(p[2] / size))};
    }
    std::unordered_map<Cell, std::vector<Entry>, CellHash> m_cells;
};

// Appends other to target without sharing vertices.
void AppendMesh(mVMesh& target, const mVMesh& other)
{
    std::map<int32_t, int32_t> none;
    target.MergeMesh(&other, none);
}

// Interpolates the points in their given order, so callers must list them in path order. Returns
// null if the curve or the sweep fails.
std::unique_ptr<mVMesh> Sweep(double radius, const std::vector<mVPoint>& points)
{
    const std::unique_ptr<mVSplineCurve> curve = mVSplineCurve::MakeInterpolateCurve(points, false);
    if (!curve)
        return nullptr;
    mVCreateSweepMeshCommand sweep(radius, *curve);
    if (!sweep.Execute())
        return nullptr;
    return std::unique_ptr<mVMesh>(sweep.GetMesh());
}
} // namespace

// Joins the FDI numbers in chain order, such as 13-12-11; an empty chain gives an empty text.
std::string mVProduceIDBCommand::BracketChain::ToString() const
{
    std::string text;
    for (const mVBracket* bracket : brackets)
        text += (text.empty() ? "" : "-") + std::to_string(bracket->GetFDI());
    return text;
}

mVProduceIDBCommand::mVProduceIDBCommand(mVBracketStage* stage, bool upper)
    : m_stage(stage), m_upper(upper)
{
}

// A value that is NaN, infinite, zero or negative is ignored and the previous radius stays.
void mVProduceIDBCommand::SetRadius(double radius)
{
    if (std::isfinite(radius) && radius > 0.0)
        m_radius = radius;
}

bool mVProduceIDBCommand::Execute()
{
    std::vector<BracketChain> chains;
    if (!m_stage || !SortBracket(chains))
        return false;
    bool ok = true;
    const size_t n = chains.size();
    const BracketChain& tail = n > 1 ? chains[1] : chains[0];
    if (std::unique_ptr<mVMesh> mesh{ExportHeadTailSegment(chains[0], tail)})
        ok = mesh->SaveAsStlFile(n > 1 ? GetSTLFileName(chains[0], chains[1])
                                       : GetSTLFileName(chains[0])) &&
             ok;
    else
        ok = false;
    // The save stands left of the && so that it still runs after an earlier failure.
    for (size_t i = 2; i < n; ++i)
    {
        if (std::unique_ptr<mVMesh> mesh{ExportSegmentMesh(chains[i], true)})
            ok = mesh->SaveAsStlFile(GetSTLFileName(chains[i])) && ok;
        else
            ok = false;
    }
    return ExportBrackets(chains) && ok;
}

// Fills out in the order Execute relies on: head, tail, then the rest as the guide lists them.
// Without guide segments the whole jaw becomes one unflagged chain. With segments, the first and
// last bracket along the arch must sit in two different chains, otherwise the result is false and
// out is left alone.
bool mVProduceIDBCommand::SortBracket(std::vector<BracketChain>& out)
{
    const std::vector<mVClinicGuide::IDBSegment>& segments = m_stage->GetClinicGuide().GetIDBInfo();
    std::vector<mVBracket*> jaw;
    for (mVBracket* bracket : m_stage->GetBrackets())
        if (bracket->IsUpper() == m_upper)
            jaw.push_back(bracket);
    SortByArch(jaw);
    if (segments.empty())
    {
        out.push_back(BracketChain{jaw, false});
        return true;
    }

    std::vector<BracketChain> chains;
    for (const mVClinicGuide::IDBSegment& segment : segments)
    {
        // The jaw is judged by the first tooth; an empty segment has none.
        if (segment.teeth.empty() || (segment.teeth.front() < 30) != m_upper)
            continue;
        BracketChain chain{{}, segment.collided};
        // Teeth without a bracket are left out, so a chain can be shorter than its segment.
        for (const int32_t fdi : segment.teeth)
            if (mVBracket* bracket = m_stage->GetToothBracket(fdi))
                chain.brackets.push_back(bracket);
        SortByArch(chain.brackets);
        chains.push_back(chain);
    }
    if (jaw.empty())
        return false;
    // Searches from the end, so a bracket listed in several chains counts for the last of them.
    // The test i-- > 0 lets the unsigned index stop after 0: three chains are visited as 2, 1, 0.
    const auto lastHolding = [&chains](const mVBracket* bracket)
    {
        for (size_t i = chains.size(); i-- > 0;)
        {
            const auto& list = chains[i].brackets;
            if (std::find(list.begin(), list.end(), bracket) != list.end())
                return static_cast<int>(i);
        }
        return -1;
    };
    const int head = lastHolding(jaw.front());
    const int tail = lastHolding(jaw.back());
    if (head < 0 || tail < 0 || head == tail)
        return false;
    out.push_back(chains[head]);
    out.push_back(chains[tail]);
    for (int i = 0; i < static_cast<int>(chains.size()); ++i)
        if (i != head && i != tail)
            out.push_back(chains[i]);
    return true;
}

// Makes the piece that runs along the lingual side of the tail, across the gap between the arch
// ends past the label, and along the lingual side of the head. Returns null if either chain yields
// no foot points or a part fails.
mVMesh* mVProduceIDBCommand::ExportHeadTailSegment(const BracketChain& head,
                                                   const BracketChain& tail)
{
    std::vector<mVPoint> a, b;
    CollectFootPointChain(head, mV::Lingual, a);
    CollectFootPointChain(tail, mV::Lingual, b);
    std::vector<mVPoint> all = a;
    all.insert(all.end(), b.begin(), b.end());
    const std::unique_ptr<mVFrame> fit =
        a.empty() || b.empty() ? nullptr : mVFrame::CreateByPCA(all);
    if (!fit)
        return nullptr;
    // The fitted normal can point either way. It is turned to agree with the jaw's Z axis, because
    // its sign decides the direction of w and so the side on which the label lies.
    mVVector n = fit->DirZ();
    const mVTooth* firstTooth = head.brackets.front()->GetTooth();
    if (firstTooth && firstTooth->GetParent() &&
        n % firstTooth->GetParent()->GetFrame().DirZ() < 0.0)
        n = n * -1.0;
    const mVPlane plane(fit->GetOrigin(), n);
    // u runs within the fitted plane from the head's first foot point to the tail's last one, and
    // w is square to it. The label centre q is the middle of that gap, moved 10 units along w.
    mVVector u = plane.ProjectVector(b.back() - a.front());
    u.Normalize();
    mVVector w = n * u;
    w.Normalize();
    const mVPoint middle = a.front() + (b.back() - a.front()) * 0.5;
    const mVPoint q = plane.ProjectPoint(middle) + w * 10.0;

    // Starts at +h because the path arrives from the last point of b, which lies towards +u, and
    // leaves for the first point of a. A label length of 20 gives the offsets 10, 5, 0, -5, -10;
    // the reverse order would make the curve double back.
    const double h = m_labelLength * 0.5;
    std::vector<mVPoint> points = b;
    for (const double along : {h, h / 2, 0.0, -h / 2, -h})
        points.push_back(q + u * along);
    points.insert(points.end(), a.begin(), a.end());
    std::unique_ptr<mVMesh> tube = Sweep(m_radius, points);
    if (!tube)
        return nullptr;

    std::vector<std::unique_ptr<mVMesh>> parts;
    parts.push_back(std::move(tube));
    // Only the buccal tube is asked for, because the swept path above already covers the lingual
    // side.
    parts.emplace_back(ExportSegmentMesh(head, false));
    // A single chain serves as head and tail: its jigs go in once.
    if (head.ToString() != tail.ToString())
        parts.emplace_back(ExportSegmentMesh(tail, false));
    if (m_upper)
    {
        // Negating both axes gives the label half a turn in its plane while u x w, its normal,
        // stays the same. The tube is already built and is not affected.
        u = u * -1.0;
        w = w * -1.0;
    }
    parts.emplace_back(CreateLabel(mVFrame(q, u, w)));

    auto result = std::make_unique<mVMesh>();
    for (const auto& part : parts)
    {
        if (!part)
            return nullptr;
        AppendMesh(*result, *part);
    }
    return result.release();
}

// A flagged chain gets its jigs without connecting tubes, whatever bothSides says.
mVMesh* mVProduceIDBCommand::ExportSegmentMesh(const BracketChain& chain, bool bothSides)
{
    std::unique_ptr<mVMesh> jigs{CreatePositionMesh(chain)};
    if (!jigs || chain.segmentFlag)
        return jigs.release();
    std::vector<mV::ToothSide> sides{mV::Buccal};
    if (bothSides)
        sides.push_back(mV::Lingual);
    for (const mV::ToothSide side : sides)
    {
        const std::unique_ptr<mVMesh> tube{CreateConnectCurve(chain, side)};
        if (!tube)
            return nullptr;
        AppendMesh(*jigs, *tube);
    }
    return jigs.release();
}

// Copies each bracket's fixture into place and subtracts teeth from it. One bracket without a
// fixture, or one tooth without a start step, fails the whole chain, whereas CollectFootPointChain
// skips brackets it cannot place.
mVMesh* mVProduceIDBCommand::CreatePositionMesh(const BracketChain& chain) const
{
    auto result = std::make_unique<mVMesh>();
    for (const mVBracket* bracket : chain.brackets)
    {
        mVMatrix placement;
        const mVBracketGeo* shape = bracket->GetBracketGeo();
        if (!shape || !shape->GetFixture() || !PlaceBracket(*bracket, placement))
            return nullptr;
        mVMesh jig(*shape->GetFixture());
        jig.Transform(placement);

        std::vector<mVTooth*> cut{bracket->GetTooth()};
        // Flagged chains cut the bracket's own tooth alone; the others cut the adjacent teeth as
        // well. A neighbour that does not exist stays null and is passed over.
        if (!chain.segmentFlag)
        {
            mVTooth* neighbours[2] = {nullptr, nullptr};
            m_stage->GetAdjacentTooth(bracket->GetTooth(), neighbours);
            for (mVTooth* tooth : neighbours)
                if (tooth)
                    cut.push_back(tooth);
        }
        mVMesh tool;
        for (mVTooth* tooth : cut)
        {
            const mVMatrix* start = GetToothTransform(tooth);
            if (!start)
                return nullptr;
            mVMesh placed(*tooth);
            placed.Transform(*start);
            // Teeth that touch are welded into one tool without the faces they share, so the
            // subtraction gets no double walls between them.
            MergeMesh(&tool, &placed);
        }
        mVBooleanCommand boolean(&jig, &tool);
        boolean.SetBooleanType(BooleanSubtract);
        if (!boolean.Execute())
            return nullptr;
        AppendMesh(*result, jig);
    }
    return result.release();
}

mVMesh* mVProduceIDBCommand::CreateConnectCurve(const BracketChain& chain, mV::ToothSide side) const
{
    std::vector<mVPoint> points;
    CollectFootPointChain(chain, side, points);
    return Sweep(m_radius, points).release();
}

// Appends two points per bracket in chain order and does not clear out first. A bracket without
// foot points on this side is left out silently, so a tube through the points bridges the gap.
void mVProduceIDBCommand::CollectFootPointChain(const BracketChain& chain, mV::ToothSide side,
                                                std::vector<mVPoint>& out) const
{
    for (const mVBracket* bracket : chain.brackets)
    {
        const mVBracketGeo* shape = bracket->GetBracketGeo();
        mVMatrix placement;
        mVPoint first, second;
        if (shape && shape->GetFixture() && PlaceBracket(*bracket, placement) &&
            shape->GetFixture()->LocateFootPoint(side, first, second))
        {
            out.push_back(placement * first);
            out.push_back(placement * second);
        }
    }
}

// If the text cannot be made, the plain block is still returned, so missing letters do not fail
// the export.
mVMesh* mVProduceIDBCommand::CreateLabel(const mVFrame& frame)
{
    const double extents[3] = {m_labelLength, m_labelWidth, m_labelThickness};
    std::unique_ptr<mVMesh> block = mVMesh::CreateBoxMesh(frame, extents);
    mVCreateTextMeshCommand text(m_patientNo + (m_upper ? "-U" : "-L"), 10.0);
    text.SetExtrudeDepth(m_labelThickness);
    if (text.Execute())
    {
        const std::unique_ptr<mVMesh> letters{text.GetResultMesh()};
        letters->Transform(mVFrame::World().GetTransformToFrame(frame).ToMatrix());
        AppendMesh(*block, *letters);
    }
    return block.release();
}

// Welds other onto target where their surfaces coincide. Vertices closer than the merge distance
// are tagged on both sides, faces with all three corners tagged are dropped from both, and the
// remaining faces of other are sewn to the rim left in target. On an empty target nothing is
// tagged, so other is simply copied in.
void mVProduceIDBCommand::MergeMesh(mVMesh* target, mVMesh* other) const
{
    // Each vertex of the target touches the first vertex of other at its place.
    PointHash otherPoints;
    for (int32_t v = 0; v < other->GetVertexCount(); ++v)
        otherPoints.Add(other->GetVertex(v).GetPos(), v);
    std::vector<bool> targetTag(target->GetVertexCount(), false);
    std::vector<bool> otherTag(other->GetVertexCount(), false);
    for (int32_t v = 0; v < target->GetVertexCount(); ++v)
    {
        const int32_t b = otherPoints.FirstNear(target->GetVertex(v).GetPos());
        if (b >= 0)
            targetTag[v] = otherTag[b] = true;
    }
    // Isolated vertices go only after the loop, so the tags keep their ids.
    for (int32_t f = target->GetFaceCount() - 1; f >= 0; --f)
    {
        // Runs from the last face down, so a removal leaves the numbers of the faces still to be
        // visited unchanged.
        const mVFace& face = target->GetFace(f);
        if (targetTag[face.VtxId(0)] && targetTag[face.VtxId(1)] && targetTag[face.VtxId(2)])
            target->RemoveFace(f, false);
    }
    target->RemoveIsolatedVtx();

    std::vector<std::vector<int32_t>> loops;
    // Taken after the cleanup, because removing vertices can renumber them and border must hold
    // current ids. targetTag must not be used from here on.
    target->FindHoles(loops);
    std::vector<int32_t> border;
    for (const auto& loop : loops)
        border.insert(border.end(), loop.begin(), loop.end());
    PointHash borderPoints;
    for (size_t i = 0; i < border.size(); ++i)
        borderPoints.Add(target->GetVertex(border[i]).GetPos(), static_cast<int32_t>(i));
    // Maps vertices of other to vertices of target. It starts with the tagged ones found on the
    // rim and grows in the face loop, so a vertex used by several faces is added just once.
    std::map<int32_t, int32_t> otherToTarget;
    for (int32_t v = 0; v < other->GetVertexCount(); ++v)
        if (otherTag[v])
        {
            const int32_t rank = borderPoints.FirstNear(other->GetVertex(v).GetPos());
            if (rank >= 0)
                otherToTarget[v] = border[rank];
        }

    for (const mVFace& face : other->GetFaces())
    {
        if (otherTag[face.VtxId(0)] && otherTag[face.VtxId(1)] && otherTag[face.VtxId(2)])
            continue;
        int32_t ids[3];
        for (int k = 0; k < 3; ++k)
        {
            const int32_t v = face.VtxId(k);
            const auto it = otherToTarget.find(v);
            ids[k] = it != otherToTarget.end()
                         ? it->second
                         : (otherToTarget[v] = target->AddVertex(other->GetVertex(v).GetPos()));
        }
        target->AddFace(ids, static_cast<FaceStyle_e>(0));
    }
    target->CalculateFaceNormal();
}

// Brackets without geometry or a start step are skipped and not counted as a failure; the save
// alone decides the result.
bool mVProduceIDBCommand::ExportBrackets(const std::vector<BracketChain>& chains)
{
    mVMesh all;
    for (const BracketChain& chain : chains)
        for (const mVBracket* bracket : chain.brackets)
        {
            mVMatrix placement;
            if (!bracket->GetBracketGeo() || !PlaceBracket(*bracket, placement))
                continue;
            mVMesh placed(*bracket->GetBracketGeo());
            placed.Transform(placement);
            AppendMesh(all, placed);
        }
    return all.SaveAsStlFile(m_exportDir + (m_upper ? "/UpperBrackets.STL" : "/LowerBrackets.STL"));
}

std::string mVProduceIDBCommand::GetSTLFileName(const BracketChain& head,
                                                const BracketChain& tail) const
{
    return m_exportDir + "/" + head.ToString() + "-" + tail.ToString() + ".STL";
}

std::string mVProduceIDBCommand::GetSTLFileName(const BracketChain& chain) const
{
    return m_exportDir + "/" + chain.ToString() + ".STL";
}

// The pointer refers to the matrix held by the step, so it must not outlive that step.
const mVMatrix* mVProduceIDBCommand::GetToothTransform(mVTooth* tooth) const
{
    const mVToothStep* step = tooth ? m_stage->GetStartStep(tooth) : nullptr;
    return step ? &step->GetTransform() : nullptr;
}

bool mVProduceIDBCommand::PlaceBracket(const mVBracket& bracket, mVMatrix& out) const
{
    const mVMatrix* start = GetToothTransform(bracket.GetTooth());
    if (!start)
        return false;
    // The bracket's own transform acts first and the tooth's start transform second, so the
    // factors cannot be swapped.
    out = *start * bracket.GetTransform();
    return true;
}
