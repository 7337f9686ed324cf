/*
 * Extends a plan stage with attachment records, one per tooth, and answers which attachments exist
 * at a given step. The stage owns the records and the records list the attachments, while the
 * model holds further pointers to them as shadow entities. Whatever destroys attachments here
 * therefore first calls Unshow, which reaches the model through the parent plan. Writing and
 * reading put the records after the base stage's own data, and CollectAttachGuideInfo turns the
 * attachments' step ranges into add and remove instructions.
 */
#include "core/model/mVAlignerStage.h"

#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeo.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothAttach.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <map>
#include <ostream>

namespace
{
// FDI number and attachment count.
constexpr int64_t kRecordBytes = 2 * 4;
} // namespace

mVAlignerStage::mVAlignerStage()
{
    SetApplianceType(ApplianceAligner);
}

mVAlignerStage::mVAlignerStage(const mVAlignerStage& other) : mVPlanStage(other)
{
    CopyRecords(other);
}

mVAlignerStage& mVAlignerStage::operator=(const mVAlignerStage& other)
{
    // Without this test a self-assignment would clear the very records it is about to copy.
    if (this != &other)
    {
        // Cleared while the parent plan still leads to the model showing the attachments.
        ClearAttach();
        mVPlanStage::operator=(other);
        CopyRecords(other);
    }
    return *this;
}

mVAlignerStage::~mVAlignerStage()
{
    // Runs while the records still exist; once the members are destroyed, the model would be left
    // with dangling pointers.
    Unshow(GetAttaches());
}

void mVAlignerStage::Unshow(const std::vector<mVAttach*>& attaches) const
{
    // A stage without a parent plan, or a plan without a model, has nothing to withdraw from.
    mVModel* model = GetParentPlan() ? GetParentPlan()->GetModel() : nullptr;
    if (!model)
        return;
    // Shadow entities: the model only drops them from its lists.
    for (mVAttach* attach : attaches)
        model->DeleteEntity(attach);
}

// Appends, so the target's list has to be empty beforehand, as in the copy constructor and after
// ClearAttach. It makes no call to the model, so showing the copies is left to others.
void mVAlignerStage::CopyRecords(const mVAlignerStage& other)
{
    for (const auto& record : other.m_records)
        m_records.push_back(std::make_unique<mVToothAttach>(*record));
}

// Takes ownership and does not look for an existing record of the same tooth. Lookups by tooth
// stop at the first match, so the caller should add one record per tooth.
void mVAlignerStage::AddToothAttach(mVToothAttach* record)
{
    if (record)
        m_records.emplace_back(record);
}

void mVAlignerStage::AddAttachment(mVAttach* attach)
{
    if (!attach)
        return;
    // The first attachment of a tooth creates its record and later ones join it. Attachments
    // without a tooth share one record with a null tooth, which Write leaves out.
    mVToothAttach* record = GetToothAttach(attach->GetTooth());
    if (!record)
    {
        m_records.push_back(std::make_unique<mVToothAttach>());
        record = m_records.back().get();
        record->SetTooth(attach->GetTooth());
    }
    record->InsertAttach(attach);
}

bool mVAlignerStage::DeleteAttachment(mVAttach* attach)
{
    // Found by address, so a pointer the stage no longer holds is never read.
    for (const auto& record : m_records)
    {
        const std::vector<mVAttach*>& listed = record->GetAttaches();
        if (attach && std::find(listed.begin(), listed.end(), attach) != listed.end())
        {
            // Withdrawn from the model first, while the pointer is certain to be valid. A record
            // emptied by the deletion stays in the list until Refine drops it.
            Unshow({attach});
            return record->DeleteAttach(attach);
        }
    }
    return false;
}

void mVAlignerStage::ClearAttach()
{
    Unshow(GetAttaches());
    m_records.clear();
}

// Lets the base stage refine itself, then drops the records that have no attachments left.
void mVAlignerStage::Refine()
{
    mVPlanStage::Refine();
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [](const auto& record) { return record->IsEmpty(); }),
                    m_records.end());
}

std::vector<mVAttach*> mVAlignerStage::GetAttaches(int step) const
{
    std::vector<mVAttach*> out;
    for (mVAttach* attach : GetAttaches())
        if (attach->IsContain(step))
            out.push_back(attach);
    return out;
}

// When several attachments of the tooth exist at the step, the first in record order is returned.
mVAttach* mVAlignerStage::GetToothAttach(const mVTooth* tooth, int step) const
{
    const std::vector<mVAttach*> alive = GetToothAttachs(tooth, step);
    return alive.empty() ? nullptr : alive.front();
}

// Searches by id over the tooth's whole record, whatever steps the attachment covers.
mVAttach* mVAlignerStage::GetToothAttach2(const mVTooth* tooth, int /*unused*/, int id) const
{
    if (const mVToothAttach* record = GetToothAttach(tooth))
        for (mVAttach* attach : record->GetAttaches())
            if (attach->GetID() == id)
                return attach;
    return nullptr;
}

std::vector<mVAttach*> mVAlignerStage::GetToothAttachs(const mVTooth* tooth, int step) const
{
    std::vector<mVAttach*> out;
    if (const mVToothAttach* record = GetToothAttach(tooth))
        for (mVAttach* attach : record->GetAttaches())
            if (attach->IsContain(step))
                out.push_back(attach);
    return out;
}

std::vector<mVAttach*> mVAlignerStage::GetToothAttachsByFdi(int fdi) const
{
    std::vector<mVAttach*> out;
    for (const auto& record : m_records)
        if (record->GetTooth() && record->GetTooth()->GetFDI() == fdi)
            out = record->GetAttaches();
    return out;
}

// Gives the last step before the tooth's next attachment begins, or the stage's last step when
// none follows. A next start at 8 gives 7; without one, a stage of 20 steps gives 19.
int mVAlignerStage::TryGetAttachStopStep(const mVTooth* tooth, int step) const
{
    const mVToothAttach* record = GetToothAttach(tooth);
    if (const mVAttach* next = record ? record->GetNextAttach(step) : nullptr)
        return next->GetStartStep() - 1;
    return GetStepCount() - 1;
}

// Keeps the attachments' step ranges aligned when a step is inserted or removed. Inserting at 5
// turns the range 6 to 8 into 7 to 9, stretches 3 to 8 into 3 to 9 and leaves 2 to 4 alone.
void mVAlignerStage::UpdateAttachsStep(int step, bool insert)
{
    const int by = insert ? 1 : -1;
    for (mVAttach* attach : GetAttaches())
    {
        if (attach->GetStartStep() >= step)
        {
            attach->SetStartStep(attach->GetStartStep() + by);
            attach->SetStopStep(attach->GetStopStep() + by);
        }
        else if (attach->GetStopStep() >= step)
            attach->SetStopStep(attach->GetStopStep() + by);
    }
}

// Each attachment yields an add and a remove event, filed under their steps; events of one step,
// action and jaw are then merged into one entry appended to out.
void mVAlignerStage::CollectAttachGuideInfo(std::vector<mVClinicGuide::AttachGuideInfo>& out) const
{
    struct Event
    {
        const mVTooth* tooth;
        bool add;
        AttachType type;
    };
    const bool jump = GetJumpStepIndex() != -1;
    std::map<int, std::vector<Event>> byStep;
    for (const mVAttach* attach : GetAttaches())
    {
        // An event needs both the tooth, for number and jaw, and the geometry, for the type.
        if (!attach->GetTooth() || !attach->GetAttachGeo())
            continue;
        const AttachType type = attach->GetAttachGeo()->GetType();
        byStep[attach->GetStartStep()].push_back({attach->GetTooth(), true, type});
        // An attachment is normally removed at the step after its last one, but at the last one
        // itself when the stage has a jump step. For the range 3 to 8 that is step 9, or 8 with a
        // jump.
        const int removal = jump ? attach->GetStopStep() : attach->GetStopStep() + 1;
        byStep[removal].push_back({attach->GetTooth(), false, type});
    }
    // The map puts the steps in ascending order. Within a step removals come before additions, and
    // the upper jaw before the lower, so a step gives at most four entries.
    for (const auto& [step, events] : byStep)
        for (const bool add : {false, true})
            for (const bool upper : {true, false})
            {
                std::vector<int> fdis;
                std::vector<AttachType> types;
                for (const Event& e : events)
                    if (e.add == add && e.tooth->IsUpper() == upper)
                    {
                        fdis.push_back(e.tooth->GetFDI());
                        types.push_back(e.type);
                    }
                if (fdis.empty())
                    continue;
                // Both lists are sorted as pairs, because fdis[i] and types[i] describe the same
                // attachment.
                SortData(fdis, types);
                mVClinicGuide::AttachGuideInfo info;
                info.step = step;
                info.upper = upper;
                info.add = add;
                info.types = types;
                info.teeth = fdis;
                out.push_back(std::move(info));
            }
}

void mVAlignerStage::SortData(std::vector<int>& fdis, std::vector<AttachType>& types) const
{
    std::vector<std::pair<int, AttachType>> pairs;
    for (size_t i = 0; i < fdis.size() && i < types.size(); ++i)
        pairs.emplace_back(fdis[i], types[i]);
    // Orders by FDI number, then by type for attachments on the same tooth.
    std::sort(pairs.begin(), pairs.end());
    fdis.clear();
    types.clear();
    for (const auto& [fdi, type] : pairs)
    {
        fdis.push_back(fdi);
        types.push_back(type);
    }
}

std::vector<mVAttach*> mVAlignerStage::GetAttaches() const
{
    std::vector<mVAttach*> out;
    for (const auto& record : m_records)
        for (mVAttach* attach : record->GetAttaches())
            out.push_back(attach);
    return out;
}

// Compares addresses, so a null tooth finds the record without a tooth if there is one.
mVToothAttach* mVAlignerStage::GetToothAttach(const mVTooth* tooth) const
{
    for (const auto& record : m_records)
        if (record->GetTooth() == tooth)
            return record.get();
    return nullptr;
}

void mVAlignerStage::Write(std::ostream& out, int32_t tag) const
{
    mVPlanStage::Write(out, tag);
    // A record without a tooth has no number to be written under; reading drops it anyway.
    const auto toothed = std::count_if(m_records.begin(), m_records.end(),
                                       [](const auto& r) { return r->GetTooth() != nullptr; });
    // The count has to match the records written below, since Read takes exactly that many.
    mVStreamIO::Write(out, int32_t(toothed));
    for (const auto& record : m_records)
        if (record->GetTooth())
            record->Write(out, tag);
}

bool mVAlignerStage::Read(std::istream& in, int32_t tag, mVModel* model)
{
    if (!mVPlanStage::Read(in, tag, model))
        return false;
    int32_t count = 0;
    // 8 bytes is the least a record takes, so a count of 3 needs at least 24 bytes left. A bad
    // count still returns true; the caller has to look at the stream's state as well.
    if (!in || !mVStreamIO::Read(in, count) ||
        !mVStreamIO::CountFits(in, count, kRecordBytes, "aligner stage attachments"))
        return true;
    for (int32_t i = 0; i < count && in; ++i)
    {
        auto record = std::make_unique<mVToothAttach>();
        if (!record->Read(in, tag, model))
            return false;
        // Attachments of a tooth the case does not have cannot be placed.
        if (in && record->GetTooth())
            m_records.push_back(std::move(record));
    }
    return true;
}
