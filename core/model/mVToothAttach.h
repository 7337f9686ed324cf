#pragma once
// The attachments of one tooth in an aligner stage, ordered by their start steps.

#include "core/mVCoreExport.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class mVAttach;
class mVModel;
class mVTooth;

class MV_CORE_EXPORT mVToothAttach
{
public:
    mVToothAttach();
    // The tooth and copies of every attachment.
    mVToothAttach(const mVToothAttach& other);
    mVToothAttach& operator=(const mVToothAttach& other);
    // Destroys the attachments.
    ~mVToothAttach();

    // Borrowed from the case model.
    mVTooth* GetTooth() const { return m_tooth; }
    void SetTooth(mVTooth* tooth) { m_tooth = tooth; }
    // Lent pointers.
    std::vector<mVAttach*> GetAttaches() { return m_view; }
    const std::vector<mVAttach*>& GetAttaches() const { return m_view; }
    // Takes the attachment (null is ignored), placing it after every attachment that does
    // not start later.
    void InsertAttach(mVAttach* attach);
    bool IsEmpty() const { return m_attaches.empty(); }
    // Destroys a listed attachment (the caller has taken it out of the case model's shown
    // entities); false when it is not listed.
    bool DeleteAttach(mVAttach* attach);
    // The first attachment starting after the step; null when none.
    mVAttach* GetNextAttach(int step) const;

    // int32 FDI (-1 without a tooth), int32 count, the attachment records.
    void Write(std::ostream& out, int32_t tag) const;
    // Reads that record; the tooth is the model's tooth of the number (null when absent). A
    // count beyond the stream leaves it failed; false when an attachment fails to read.
    bool Read(std::istream& in, int32_t tag, mVModel* model);

private:
    std::vector<std::unique_ptr<mVAttach>> m_attaches;
    std::vector<mVAttach*> m_view;
    mVTooth* m_tooth = nullptr;
};
