/*
 * Manages the brackets of one plan stage and derives a wire curve and fixture segments from them.
 * m_brackets owns the brackets and m_view holds plain pointers to the same ones in the same order,
 * so both must change together. Brackets may also be shown by the model of the parent plan, so
 * they are withdrawn there before being freed. A bracket's transform is relative to its tooth; the
 * tooth's step transform is applied on top to get its position in a given step.
 */
#include "core/model/mVBracketStage.h"

#include "core/mesh/mVOBBTree.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVIDBFixture.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace
{
// FDI number, key length and matrix shape.
constexpr int64_t kBracketBytes = 4 * 4;
} // namespace

mVBracketStage::mVBracketStage()
{
    SetApplianceType(ApplianceBracket);
}

mVBracketStage::mVBracketStage(const mVBracketStage& other)
    : mVPlanStage(other), m_bracketId(other.m_bracketId)
{
    // Brackets are duplicated rather than shared, because each stage frees its own.
    CopyBrackets(other);
}

mVBracketStage& mVBracketStage::operator=(const mVBracketStage& other)
{
    if (this != &other)
    {
        // Cleared while the parent plan still leads to the model showing the brackets.
        ClearBracket();
        mVPlanStage::operator=(other);
        m_bracketId = other.m_bracketId;
        CopyBrackets(other);
    }
    return *this;
}

mVBracketStage::~mVBracketStage()
{
    // The body runs before the members are destroyed, so the brackets still exist while the model
    // lets go of them.
    Unshow(m_view);
}

void mVBracketStage::Unshow(const std::vector<mVBracket*>& brackets) const
{
    mVModel* model = GetParentPlan() ? GetParentPlan()->GetModel() : nullptr;
    if (!model)
        return;
    // Shadow entities: the model only drops them from its lists.
    for (mVBracket* bracket : brackets)
        model->DeleteEntity(bracket);
}

void mVBracketStage::Append(std::unique_ptr<mVBracket> bracket)
{
    // Take the pointer before the move empties the unique_ptr. Pushing to both lists here keeps
    // their indexes equal, which RemoveBracket relies on.
    m_view.push_back(bracket.get());
    m_brackets.push_back(std::move(bracket));
}

void mVBracketStage::CopyBrackets(const mVBracketStage& other)
{
    for (const auto& bracket : other.m_brackets)
        Append(std::make_unique<mVBracket>(*bracket));
}

// Ownership passes to the stage only when this returns true; after false the caller still owns the
// bracket. Teeth are compared by pointer, so a second bracket without a tooth is refused too.
bool mVBracketStage::AddBracket(mVBracket* bracket)
{
    if (!bracket)
        return false;
    const bool taken =
        std::any_of(m_view.begin(), m_view.end(),
                    [bracket](const mVBracket* b) { return b->GetTooth() == bracket->GetTooth(); });
    if (taken)
        return false;
    Append(std::unique_ptr<mVBracket>(bracket));
    return true;
}

void mVBracketStage::RemoveBracket(mVBracket* bracket)
{
    const auto at = std::find(m_view.begin(), m_view.end(), bracket);
    if (bracket == nullptr || at == m_view.end())
        return;
    Unshow({bracket});
    // The position in m_view also finds the owner in m_brackets. This erase frees the bracket, so
    // the model must have dropped it already.
    m_brackets.erase(m_brackets.begin() + (at - m_view.begin()));
    m_view.erase(at);
}

void mVBracketStage::ClearBracket()
{
    Unshow(m_view);
    m_view.clear();
    m_brackets.clear();
}

mVBracket* mVBracketStage::GetToothBracket(int fdi) const
{
    for (mVBracket* bracket : m_view)
        if (bracket->GetTooth() && bracket->GetTooth()->GetFDI() == fdi)
            return bracket;
    return nullptr;
}

mVBracket* mVBracketStage::GetToothBracket(const mVTooth* tooth) const
{
    for (mVBracket* bracket : m_view)
        if (bracket->GetTooth() == tooth)
            return bracket;
    return nullptr;
}

void mVBracketStage::GetAdjacentTooth(const mVTooth* tooth, mVTooth* out[2]) const
{
    out[0] = out[1] = nullptr;
    if (!tooth || !GetParentPlan())
        return;
    const std::vector<mVTooth*> jaw = GetParentPlan()->GetValidTooth(tooth->IsUpper(), true);
    const auto at = std::find(jaw.begin(), jaw.end(), tooth);
    if (at == jaw.end())
    {
        out[0] = jaw.empty() ? nullptr : jaw.back();
        return;
    }
    // For a jaw list A, B, C, tooth A gets null and B, tooth B gets A and C, and tooth C gets B
    // and null.
    out[0] = at == jaw.begin() ? nullptr : *(at - 1);
    out[1] = at + 1 == jaw.end() ? nullptr : *(at + 1);
}

std::unique_ptr<mVSplineCurve> mVBracketStage::CreateWireCurve(bool upper, int step,
                                                               double offset) const
{
    const mVPlan* plan = GetParentPlan();
    std::vector<const mVBracket*> brackets;
    for (const mVBracket* bracket : m_view)
    {
        const mVTooth* tooth = bracket->GetTooth();
        // Brackets without a shape have no slot to run through, and extracted teeth take no part
        // in the wire.
        if (tooth && tooth->IsUpper() == upper && bracket->GetBracketGeo() &&
            !(plan && plan->IsToothExtracted(tooth)))
            brackets.push_back(bracket);
    }
    // The wire has to pass the teeth in order along the arch, whereas m_view is in the order of
    // adding.
    std::stable_sort(brackets.begin(), brackets.end(),
                     [](const mVBracket* a, const mVBracket* b) {
                         return mVPlan::ArchKey(a->GetTooth()->GetFDI()) <
                                mVPlan::ArchKey(b->GetTooth()->GetFDI());
                     });
    std::vector<mVPoint> points;
    std::vector<int> kept;
    for (const mVBracket* bracket : brackets)
    {
        const mVToothStep* at = GetToothStep(bracket->GetTooth(), step, true);
        if (!at)
            continue;
        // Rightmost applies first: the shape is placed on its tooth, then moved with the tooth to
        // this step.
        const mVMatrix m = at->GetTransform() * bracket->GetTransform();
        const mVBracketGeo& shape = *bracket->GetBracketGeo();
        mVFrame slot = shape.GetSlotFrame();
        slot.Transform(m);
        // Shifts the wire by offset along the slot's Z direction, after that direction has been
        // turned into the step's position.
        const mVVector d = slot.DirZ() * offset;
        mVPoint first, second;
        shape.GetSlotPoint(first, second);
        const mVPoint p1 = m * first + d, p2 = m * second + d;
        kept.push_back(static_cast<int>(points.size()));
        // Five evenly spaced points from one slot point to the other keep the curve straight
        // inside the slot. The fourth, at t = 0.75, is a quarter of p1 plus three quarters of p2.
        // kept records the first and last index of each bracket: 0 and 4, then 5 and 9.
        for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0})
            points.push_back(p1 * (1.0 - t) + mVVector(p2[0] * t, p2[1] * t, p2[2] * t));
        kept.push_back(static_cast<int>(points.size()) - 1);
    }
    // Each bracket adds five points, so this is the case where no bracket qualified; a single one
    // still yields a curve.
    if (points.size() <= 1)
        return nullptr;
    return mVSplineCurve::MakeApproximateCurve(points, kept, false, 0.1);
}

// Groups the fixtures of the listed teeth into segments, appended to out. First each fixture is
// placed at its tooth's start position, then those that hit a neighbouring tooth are set apart,
// and the rest are split wherever two consecutive fixtures overlap. Consecutive means the order of
// fdis, so the caller's order decides which pairs are tested.
void mVBracketStage::AutoSegmentIDB(const std::vector<int>& fdis,
                                    std::vector<mVClinicGuide::IDBSegment>& out) const
{
    struct Placed
    {
        const mVBracket* bracket;
        mVOBBTree* fixture;
    };
    const mVPlan* plan = GetParentPlan();
    mVOBBTreeMgr* trees = mVOBBTreeMgr::GetInstance();
    std::vector<Placed> placed;
    for (const int fdi : fdis)
    {
        const mVBracket* bracket = GetToothBracket(fdi);
        const mVTooth* tooth = bracket ? bracket->GetTooth() : nullptr;
        if (!tooth || (plan && plan->IsToothExtracted(tooth)) || !bracket->GetBracketGeo())
            continue;
        const mVIDBFixture* fixture = bracket->GetBracketGeo()->GetFixture();
        const mVToothStep* start = GetStartStep(tooth);
        mVOBBTree* tree = fixture ? trees->GetOBBTree(fixture) : nullptr;
        if (!start || !tree)
            continue;
        // The trees come from a shared manager, so the pose is set here for the intersection tests
        // further down.
        tree->SetTransform(start->GetTransform() * bracket->GetTransform());
        placed.push_back({bracket, tree});
    }

    std::vector<Placed> apart, collided;
    for (const Placed& p : placed)
    {
        mVFrame frame = p.bracket->GetBracketGeo()->GetFixture()->GetFrame();
        frame.Transform(p.fixture->GetTransform());
        // The cut plane lies at the fixture's own frame, moved to the start position. Contacts
        // with a neighbour count only on its positive side; touching below it is no collision.
        const mVPlane cut(frame.GetOrigin(), frame.DirZ());
        mVTooth* neighbours[2];
        GetAdjacentTooth(p.bracket->GetTooth(), neighbours);
        bool collides = false;
        for (const mVTooth* neighbour : neighbours)
        {
            mVOBBTree* other = neighbour ? trees->GetOBBTree(neighbour) : nullptr;
            const mVToothStep* start = neighbour ? GetStartStep(neighbour) : nullptr;
            // Once one neighbour collides, the other need not be tested.
            if (!other || !start || collides)
                continue;
            other->SetTransform(start->GetTransform());
            std::vector<mVPoint> contacts;
            if (other->Intersect(p.fixture, contacts))
                collides = std::any_of(contacts.begin(), contacts.end(),
                                       [&cut](const mVPoint& c)
                                       { return cut.DistanceToPoint(c, true) > 0.0; });
        }
        (collides ? collided : apart).push_back(p);
    }

    // Each entry is the index where a segment begins, and the list is closed with the total. With
    // four fixtures and an overlap between the second and third, cuts is 0, 2, 4, giving segments
    // of two and two.
    std::vector<size_t> cuts{0};
    for (size_t j = 1; j < apart.size(); ++j)
    {
        std::vector<mVPoint> contacts;
        if (apart[j - 1].fixture->Intersect(apart[j].fixture, contacts))
            cuts.push_back(j);
    }
    cuts.push_back(apart.size());
    for (size_t k = 0; k + 1 < cuts.size(); ++k)
    {
        // Without any free fixtures cuts is 0, 0, and this skips the empty segment.
        if (cuts[k] >= cuts[k + 1])
            continue;
        mVClinicGuide::IDBSegment segment;
        for (size_t j = cuts[k]; j < cuts[k + 1]; ++j)
            segment.teeth.push_back(apart[j].bracket->GetFDI());
        out.push_back(std::move(segment));
    }
    // Each colliding fixture gets a segment of its own with the flag set, after all the regular
    // ones.
    for (const Placed& p : collided)
        out.push_back({{p.bracket->GetFDI()}, true});
}

void mVBracketStage::Write(std::ostream& out, int32_t tag) const
{
    mVPlanStage::Write(out, tag);
    mVFileGuard::WriteString(out, m_bracketId);
    // A bracket without a tooth has no number to be written under; reading drops it anyway.
    const auto toothed = std::count_if(m_view.begin(), m_view.end(),
                                       [](const mVBracket* b) { return b->GetTooth() != nullptr; });
    // The count must match the records that follow, so it uses the same tooth test as the loop.
    mVStreamIO::Write(out, int32_t(toothed));
    for (const auto& bracket : m_brackets)
        if (bracket->GetTooth())
            bracket->Write(out, tag);
}

bool mVBracketStage::Read(std::istream& in, int32_t tag, mVModel* model)
{
    if (!mVPlanStage::Read(in, tag, model))
        return false;
    if (!in)
        return true;
    std::string id = mVFileGuard::ReadString(in);
    if (!in)
        return true;
    m_bracketId = id;
    int32_t count = 0;
    // The count is checked before the loop against a least record size of 16 bytes: 10 brackets
    // need at least 160.
    if (!mVStreamIO::Read(in, count) ||
        !mVStreamIO::CountFits(in, count, kBracketBytes, "bracket stage"))
        return true;
    for (int32_t i = 0; i < count && in; ++i)
    {
        auto bracket = std::make_unique<mVBracket>();
        // Returning false here does not undo the brackets appended so far; they stay in the stage.
        if (!bracket->Read(in, tag, model))
            return false;
        // A bracket on a tooth the case does not have cannot be placed.
        if (bracket->GetTooth())
            Append(std::move(bracket));
    }
    return true;
}
