#pragma once
// A stage treated with aligners: the stage with the attachments of its teeth.

#include "core/mVCoreExport.h"
#include "core/model/mVPlanStage.h"

#include <memory>
#include <vector>

class mVAttach;
class mVToothAttach;

class MV_CORE_EXPORT mVAlignerStage : public mVPlanStage
{
public:
    // Appliance type 1, no attachment records.
    mVAlignerStage();
    // The base stage's copy and copies of every record.
    mVAlignerStage(const mVAlignerStage& other);
    mVAlignerStage& operator=(const mVAlignerStage& other);
    // Destroys the records and their attachments.
    ~mVAlignerStage() override;

    // Takes a whole record (null is ignored).
    void AddToothAttach(mVToothAttach* record);
    // Destroys every record.
    void ClearAttach();
    int GetAttachStepsSize() const { return static_cast<int>(m_records.size()); }
    // Every attachment, record by record; lent.
    std::vector<mVAttach*> GetAttaches() const;
    // The record of the tooth; null when none.
    mVToothAttach* GetToothAttach(const mVTooth* tooth) const;

    // The stage record, int32 record count, the records.
    void Write(std::ostream& out, int32_t tag) const override;
    // Reads that record. A record naming a tooth the model lacks is dropped. False when an
    // attachment fails (the stream is then failed).
    bool Read(std::istream& in, int32_t tag, mVModel* model) override;

private:
    void CopyRecords(const mVAlignerStage& other);

    std::vector<std::unique_ptr<mVToothAttach>> m_records;
};
