#pragma once
// A stage treated with aligners: the stage with the attachments of its teeth.

#include "core/mVCoreExport.h"
#include "core/model/mVClinicGuide.h"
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
    // Destroys the records and their attachments. Every attachment destroyed by the stage is
    // first taken out of the parent plan's case model, which shows them as shadow entities.
    ~mVAlignerStage() override;

    // Takes a whole record (null is ignored).
    void AddToothAttach(mVToothAttach* record);
    // Takes the attachment into the record of its tooth (appended when there is none), in
    // start step order. Null is ignored.
    void AddAttachment(mVAttach* attach);
    // Destroys the attachment; false when no record lists it.
    bool DeleteAttachment(mVAttach* attach);
    // Destroys every record.
    void ClearAttach();
    int GetAttachStepsSize() const { return static_cast<int>(m_records.size()); }
    // Every attachment, record by record; lent.
    std::vector<mVAttach*> GetAttaches() const;
    // Those alive at the step (start <= step <= stop).
    std::vector<mVAttach*> GetAttaches(int step) const;
    // The record of the tooth; null when none.
    mVToothAttach* GetToothAttach(const mVTooth* tooth) const;
    // The tooth's first attachment alive at the step; null when none.
    mVAttach* GetToothAttach(const mVTooth* tooth, int step) const;
    // The tooth's first attachment with that entity id (the int is not used); null when none.
    mVAttach* GetToothAttach2(const mVTooth* tooth, int unused, int id) const;
    // Every attachment of the tooth alive at the step.
    std::vector<mVAttach*> GetToothAttachs(const mVTooth* tooth, int step) const;
    // The attachments of the last record whose tooth has that number; empty when none.
    std::vector<mVAttach*> GetToothAttachsByFdi(int fdi) const;
    // The last step an attachment placed at step may stay: one before the start of the
    // tooth's next attachment, else the stage's last treat step.
    int TryGetAttachStopStep(const mVTooth* tooth, int step) const;
    // Shifts the attachments' step ranges after a treat step was inserted (true) or
    // deleted at step.
    void UpdateAttachsStep(int step, bool insert);
    // Appends one record per step, jaw and kind of event (removals before placements, upper
    // before lower): placements at start steps, removals at stop + 1 (at stop when the
    // stage has a jump step). Attachments without a tooth or a shape are passed over.
    void CollectAttachGuideInfo(std::vector<mVClinicGuide::AttachGuideInfo>& out) const;
    // Sorts the pairs (FDI, type) by FDI, then type, writing them back into both vectors.
    void SortData(std::vector<int>& fdis, std::vector<AttachType>& types) const;

    // The base clean-up, then destroys the records left without attachments.
    void Refine() override;

    // The stage record, int32 record count, the records.
    void Write(std::ostream& out, int32_t tag) const override;
    // Reads that record. A record naming a tooth the model lacks is dropped. False when an
    // attachment fails (the stream is then failed).
    bool Read(std::istream& in, int32_t tag, mVModel* model) override;

private:
    void CopyRecords(const mVAlignerStage& other);
    // Takes the attachments of the records out of the case model's shown entities.
    void Unshow(const std::vector<mVAttach*>& attaches) const;

    std::vector<std::unique_ptr<mVToothAttach>> m_records;
};
