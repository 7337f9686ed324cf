/*
 * Keeps a treatment plan: an ordered list of aligner and bracket stages, the teeth marked as
 * extracted, one arch curve per jaw and the index of the active stage. The plan owns its stages
 * and curves, while teeth are plain pointers looked up in the model. m_view repeats the stages as
 * raw pointers in the same order as m_stages, so whatever changes one list must change the other.
 * Read and Write share one body layout for both format tags, and the second tag adds one word
 * after it.
 */
#include "core/model/mVPlan.h"

#include "core/model/mVAlignerStage.h"
#include "core/model/mVArchCurve.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace
{
constexpr int32_t kPlanVersion1 = 0x501;
constexpr int32_t kPlanVersion2 = 0x502;
// The appliance type ahead of a stage, its own type and treat step count, and the four
// counts of an empty guide.
constexpr int64_t kStageBytes = 7 * 4;
} // namespace

mVPlan::mVPlan() = default;

mVPlan::mVPlan(const mVPlan& other)
    : m_activeStage(other.m_activeStage), m_designer(other.m_designer),
      m_verifyCode(other.m_verifyCode), m_stageTransforms(other.m_stageTransforms)
{
    CopyContent(other);
}

mVPlan& mVPlan::operator=(const mVPlan& other)
{
    // Assigning a plan to itself must do nothing, because Clear would destroy the source. In the
    // other case Clear has to come first, since CopyContent appends stages and leaves a curve in
    // place where the source has none.
    if (this != &other)
    {
        Clear();
        CopyContent(other);
    }
    return *this;
}

mVPlan::~mVPlan()
{
    Clear();
}

void mVPlan::Clear()
{
    // The raw pointers go before the stages they point to, so m_view never holds a destroyed
    // stage.
    m_view.clear();
    m_stages.clear();
    m_upperArch.reset();
    m_lowerArch.reset();
    m_extracted.clear();
}

void mVPlan::CopyContent(const mVPlan& other)
{
    m_model = other.m_model;
    m_id = other.m_id;
    m_name = other.m_name;
    m_extracted = other.m_extracted;
    // Stages are copied as new objects, and each copy gets this plan as its parent in place of the
    // source. The model and the extracted teeth are copied as pointers, so both plans refer to the
    // same teeth.
    for (const auto& stage : other.m_stages)
        if (std::unique_ptr<mVPlanStage> copy = CopyStage(stage.get()))
        {
            copy->SetParentPlan(this);
            AppendStage(std::move(copy));
        }
    if (other.m_upperArch)
        m_upperArch = std::make_unique<mVArchCurve>(*other.m_upperArch);
    if (other.m_lowerArch)
        m_lowerArch = std::make_unique<mVArchCurve>(*other.m_lowerArch);
}

// Gives a sort key that runs along a jaw from one end to the other. Odd quadrants have their last
// digit mirrored and even ones stay as they are: 18 becomes 20 + 9 - 18 = 11 and 11 becomes 18,
// followed by 21 to 28. In the other jaw 38 becomes 31 and 31 becomes 38, ahead of 41 to 48.
int mVPlan::ArchKey(int fdi)
{
    const int quadrant = fdi / 10;
    return quadrant % 2 != 0 ? 20 * quadrant + 9 - fdi : fdi;
}

// After sorting one jaw, neighbours in the list are neighbours in the arch; the gap solver builds
// its adjacent pairs on that. The list must hold no null.
void mVPlan::SortArchOrder(std::vector<mVTooth*>& teeth)
{
    std::sort(teeth.begin(), teeth.end(),
              [](const mVTooth* a, const mVTooth* b)
              { return ArchKey(a->GetFDI()) < ArchKey(b->GetFDI()); });
}

// Picks the copy constructor by the stage's real type. A null pointer or a stage of another type
// gives null, which CopyContent leaves out.
std::unique_ptr<mVPlanStage> mVPlan::CopyStage(const mVPlanStage* stage) const
{
    if (const auto* aligner = dynamic_cast<const mVAlignerStage*>(stage))
        return std::make_unique<mVAlignerStage>(*aligner);
    if (const auto* bracket = dynamic_cast<const mVBracketStage*>(stage))
        return std::make_unique<mVBracketStage>(*bracket);
    return nullptr;
}

void mVPlan::AppendStage(std::unique_ptr<mVPlanStage> stage)
{
    // The raw pointer has to be taken before the move empties the unique_ptr.
    m_view.push_back(stage.get());
    m_stages.push_back(std::move(stage));
}

int mVPlan::AddStage(bool aligner)
{
    std::unique_ptr<mVPlanStage> stage;
    if (aligner)
        stage = std::make_unique<mVAlignerStage>();
    else
        stage = std::make_unique<mVBracketStage>();
    stage->SetParentPlan(this);
    AppendStage(std::move(stage));
    return static_cast<int>(m_stages.size()) - 1;
}

// Takes ownership, so the stage must come from new and have no other owner. Unlike the bool
// overload it leaves the parent plan as the caller set it.
void mVPlan::AddStage(mVPlanStage* stage)
{
    if (stage)
        AppendStage(std::unique_ptr<mVPlanStage>(stage));
}

void mVPlan::DeleteStage(int index)
{
    if (index < 0 || index >= static_cast<int>(m_stages.size()))
        return;
    m_view.erase(m_view.begin() + index);
    m_stages.erase(m_stages.begin() + index);
}

mVPlanStage* mVPlan::GetStage(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_view.size()))
        return nullptr;
    return m_view[static_cast<size_t>(index)];
}

int mVPlan::GetStageIndex(const mVPlanStage* stage) const
{
    const auto found = std::find(m_view.begin(), m_view.end(), stage);
    return found == m_view.end() ? -1 : static_cast<int>(found - m_view.begin());
}

// An index of -1 means that no stage is active. Any other index outside the list is put back to 0,
// which is why the method is not const: with three stages and index 5 it stores 0 and returns the
// first stage, and an empty plan gives null.
mVPlanStage* mVPlan::GetActiveStage()
{
    if (m_activeStage == -1)
        return nullptr;
    if (m_activeStage >= 0 && m_activeStage < static_cast<int>(m_view.size()))
        return m_view[static_cast<size_t>(m_activeStage)];
    m_activeStage = 0;
    return m_view.empty() ? nullptr : m_view.front();
}

int mVPlan::GetTotalStepCount() const
{
    int total = 0;
    for (const auto& stage : m_stages)
        total += stage->GetStepCount();
    return total;
}

void mVPlan::Refine()
{
    for (const auto& stage : m_stages)
        stage->Refine();
}

// Carries each tooth's end position in the previous stage over to the start of this one. Stage 0
// has nothing before it and is refused, as is an index past the end.
void mVPlan::SynchronizeStartToPrevStageTarget(int index)
{
    if (index <= 0 || index >= static_cast<int>(m_stages.size()))
        return;
    const mVPlanStage& previous = *m_stages[static_cast<size_t>(index - 1)];
    mVPlanStage& stage = *m_stages[static_cast<size_t>(index)];
    for (mVTooth* tooth : GetValidTooth())
    {
        const mVToothStep* before = previous.GetTargetStep(tooth);
        mVToothStep* start = stage.GetStartStep(tooth);
        mVToothStep* target = stage.GetTargetStep(tooth);
        // A tooth that lacks one of the three steps keeps what it has.
        if (!before || !start || !target)
            continue;
        const mVMatrix m = before->GetTransform();
        start->SetTransform(m);
        // Only a target still at identity follows the new start; one that was already moved is
        // kept.
        if (target->GetTransform().IsIdentity())
            target->SetTransform(m);
    }
    // The stored gaps of step 0 are marked stale, to be measured again when next asked for.
    stage.GetGapSolver().Reset(0);
}

std::pair<bool, mVMatrix> mVPlan::GetStageTransform(bool key) const
{
    const auto found = m_stageTransforms.find(key);
    if (found != m_stageTransforms.end())
        return {true, found->second};
    // The flag tells the caller that nothing is stored under the key; the matrix is then to be
    // ignored.
    return {false, mVMatrix(4, 4)};
}

std::vector<mVTooth*> mVPlan::GetValidTooth() const
{
    std::vector<mVTooth*> out;
    if (!m_model)
        return out;
    for (mVTooth* tooth : m_model->GetTeeth())
        if (!IsToothExtracted(tooth))
            out.push_back(tooth);
    return out;
}

std::vector<mVTooth*> mVPlan::GetValidTooth(bool upper, bool archOrder) const
{
    std::vector<mVTooth*> out;
    for (mVTooth* tooth : GetValidTooth())
        if (tooth->IsUpper() == upper)
            out.push_back(tooth);
    if (archOrder)
        SortArchOrder(out);
    return out;
}

bool mVPlan::IsToothExtracted(const mVTooth* tooth) const
{
    // The cast only matches the set's key type; the tooth is not changed.
    return m_extracted.count(const_cast<mVTooth*>(tooth)) != 0;
}

void mVPlan::SetToothExtracted(mVTooth* tooth, bool extracted)
{
    if (!tooth)
        return;
    if (extracted)
    {
        // The plan's own set is changed first, then every stage is told so that its data can
        // follow.
        m_extracted.insert(tooth);
        for (const auto& stage : m_stages)
            stage->ExtractTooth(tooth);
    }
    else
    {
        m_extracted.erase(tooth);
        for (const auto& stage : m_stages)
            stage->RecoverExtractedTooth(tooth);
    }
}

// Puts the tooth in the extracted set, and unlike SetToothExtracted does not tell the stages.
void mVPlan::AddTooth(mVTooth* tooth)
{
    if (tooth)
        m_extracted.insert(tooth);
}

std::vector<mVTooth*> mVPlan::GetExtractedTooth2() const
{
    return std::vector<mVTooth*>(m_extracted.begin(), m_extracted.end());
}

mVArchCurve* mVPlan::GetArchCurve(bool upper) const
{
    return upper ? m_upperArch.get() : m_lowerArch.get();
}

std::vector<mVArchCurve*> mVPlan::GetArchCurves() const
{
    std::vector<mVArchCurve*> out;
    if (m_upperArch)
        out.push_back(m_upperArch.get());
    if (m_lowerArch)
        out.push_back(m_lowerArch.get());
    return out;
}

void mVPlan::SetArchCurve(bool upper, const mVArchCurve& curve)
{
    std::unique_ptr<mVArchCurve>& slot = upper ? m_upperArch : m_lowerArch;
    // An existing curve is assigned in place, so pointers given out by GetArchCurve stay valid.
    if (!slot)
        slot = std::make_unique<mVArchCurve>();
    *slot = curve;
}

bool mVPlan::HasArchCurve() const
{
    return m_upperArch != nullptr;
}

bool mVPlan::Read(std::istream& in, int32_t tag)
{
    // Both texts go to locals first, so a stream that ends inside them leaves the plan unchanged.
    // The result is true on every path; a caller learns of a failure from the stream. An unknown
    // tag reads id and name only.
    std::string id = mVFileGuard::ReadString(in);
    std::string name = mVFileGuard::ReadString(in);
    if (!in)
        return true;
    m_id = id;
    m_name = name;
    if (tag == kPlanVersion1)
        ReadVersion1(in, tag);
    else if (tag == kPlanVersion2)
        ReadVersion2(in, tag);
    return true;
}

void mVPlan::Write(std::ostream& out, int32_t tag) const
{
    mVFileGuard::WriteString(out, m_id);
    mVFileGuard::WriteString(out, m_name);
    if (tag == kPlanVersion1)
        WriteVersion1(out, tag);
    else if (tag == kPlanVersion2)
        WriteVersion2(out, tag);
}

bool mVPlan::ReadVersion1(std::istream& in, int32_t tag)
{
    ReadBody(in, tag);
    return true;
}

bool mVPlan::ReadVersion2(std::istream& in, int32_t tag)
{
    ReadBody(in, tag);
    // The local keeps a failed read from disturbing the stored designer.
    int32_t designer = m_designer;
    if (in && mVStreamIO::Read(in, designer))
        m_designer = designer;
    return true;
}

void mVPlan::WriteVersion1(std::ostream& out, int32_t tag) const
{
    WriteBody(out, tag);
}

void mVPlan::WriteVersion2(std::ostream& out, int32_t tag) const
{
    WriteBody(out, tag);
    mVStreamIO::Write(out, int32_t(m_designer));
}

void mVPlan::ReadArchCurve(std::istream& in, int32_t tag, bool upper)
{
    if (!in || !mVFileGuard::ReadFlag(in))
        return;
    // The curve is read aside, so a failed read leaves the plan's present curve alone.
    auto curve = std::make_unique<mVArchCurve>();
    if (curve->Read(in, tag))
        (upper ? m_upperArch : m_lowerArch) = std::move(curve);
}

// Reads curves, extracted teeth, stages and active index in the order WriteBody puts them out; a
// change to one needs the same change in the other. Each block tests the stream first, so after a
// failure the rest is skipped and what was read before stays.
void mVPlan::ReadBody(std::istream& in, int32_t tag)
{
    ReadArchCurve(in, tag, true);
    ReadArchCurve(in, tag, false);
    int32_t count = 0;
    if (in && mVStreamIO::Read(in, count) && mVStreamIO::CountFits(in, count, 4, "plan teeth"))
        for (int32_t i = 0; i < count && in; ++i)
        {
            int32_t fdi = 0;
            if (!mVStreamIO::Read(in, fdi))
                break;
            // A number the case does not have names nothing to extract.
            if (mVTooth* tooth = m_model ? m_model->GetTooth(fdi) : nullptr)
                m_extracted.insert(tooth);
        }
    count = 0;
    if (in && mVStreamIO::Read(in, count) &&
        mVStreamIO::CountFits(in, count, kStageBytes, "plan stages"))
        for (int32_t i = 0; i < count && in; ++i)
        {
            int32_t type = 0;
            if (!mVStreamIO::Read(in, type))
                break;
            std::unique_ptr<mVPlanStage> stage;
            // Any type other than the aligner's is read as a bracket stage.
            if (type == mVPlanStage::ApplianceAligner)
                stage = std::make_unique<mVAlignerStage>();
            else
                stage = std::make_unique<mVBracketStage>();
            stage->Read(in, tag, m_model);
            stage->SetParentPlan(this);
            AppendStage(std::move(stage));
        }
    int32_t active = m_activeStage;
    if (in && mVStreamIO::Read(in, active))
        m_activeStage = active;
}

void mVPlan::WriteBody(std::ostream& out, int32_t tag) const
{
    // A presence flag goes ahead of each curve, upper first, and an absent curve leaves just its
    // flag.
    for (const auto* curve : {m_upperArch.get(), m_lowerArch.get()})
        if (mVFileGuard::WriteFlag(out, curve))
            curve->Write(out, tag);
    mVStreamIO::Write(out, int32_t(m_extracted.size()));
    // Teeth are stored by FDI number, from which ReadBody finds them again in its own model.
    for (const mVTooth* tooth : m_extracted)
        mVStreamIO::Write(out, int32_t(tooth->GetFDI()));
    mVStreamIO::Write(out, int32_t(m_stages.size()));
    for (const auto& stage : m_stages)
    {
        // The type comes before the stage because ReadBody must know which class to create before
        // it can read the rest.
        mVStreamIO::Write(out, int32_t(stage->GetApplianceType()));
        stage->Write(out, tag);
    }
    mVStreamIO::Write(out, int32_t(m_activeStage));
}
