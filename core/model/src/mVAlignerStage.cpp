#include "core/model/mVAlignerStage.h"

#include "core/model/mVAttach.h"
#include "core/model/mVToothAttach.h"
#include "core/model/src/RecordIO.h"
#include "math/mVStreamIO.h"

#include <istream>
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
    if (this != &other)
    {
        mVPlanStage::operator=(other);
        ClearAttach();
        CopyRecords(other);
    }
    return *this;
}

mVAlignerStage::~mVAlignerStage() = default;

void mVAlignerStage::CopyRecords(const mVAlignerStage& other)
{
    for (const auto& record : other.m_records)
        m_records.push_back(std::make_unique<mVToothAttach>(*record));
}

void mVAlignerStage::AddToothAttach(mVToothAttach* record)
{
    if (record)
        m_records.emplace_back(record);
}

void mVAlignerStage::ClearAttach()
{
    m_records.clear();
}

std::vector<mVAttach*> mVAlignerStage::GetAttaches() const
{
    std::vector<mVAttach*> out;
    for (const auto& record : m_records)
        for (mVAttach* attach : record->GetAttaches())
            out.push_back(attach);
    return out;
}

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
    mVStreamIO::Write(out, int32_t(m_records.size()));
    for (const auto& record : m_records)
        record->Write(out, tag);
}

bool mVAlignerStage::Read(std::istream& in, int32_t tag, mVModel* model)
{
    if (!mVPlanStage::Read(in, tag, model))
        return false;
    int32_t count = 0;
    if (!in || !mVStreamIO::Read(in, count) || !mVRecordIO::CountFits(in, count, kRecordBytes))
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
