#pragma once
// One treat step of a stage: the tooth steps of every tooth that has a position there.

#include "core/mVCoreExport.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class mVModel;
class mVTooth;
class mVToothStep;

class MV_CORE_EXPORT mVTreatStep
{
public:
    mVTreatStep() = default;
    // Deep copies of the tooth steps.
    mVTreatStep(const mVTreatStep& other);
    mVTreatStep& operator=(const mVTreatStep& other);
    // Destroys the tooth steps.
    virtual ~mVTreatStep();

    // Takes the tooth step (null is ignored).
    void Add(mVToothStep* step);
    // The first tooth step of the tooth; null when none.
    mVToothStep* FindToothStep(const mVTooth* tooth) const;
    // Takes the first tooth step of the tooth out of the list; the caller owns it. Null when
    // none.
    mVToothStep* DetachToothStep(const mVTooth* tooth);
    // Destroys the first tooth step of the tooth; with keepStartAndTarget its start and
    // target steps are passed over. False when nothing was removed.
    bool TryRemove(const mVTooth* tooth, bool keepStartAndTarget);
    bool IsEmtpy() const { return m_steps.empty(); }
    // Lent pointers.
    std::vector<mVToothStep*> GetToothSteps();
    const std::vector<mVToothStep*>& GetToothSteps() const { return m_view; }

    // int32 count, then each tooth step record.
    void Write(std::ostream& out, int32_t tag) const;
    // Appends the tooth steps of the record. Tooth steps naming a tooth the model lacks are
    // dropped. A count beyond the stream, or a cut record, leaves the stream failed. False
    // only when a tooth step cannot be read.
    bool Read(std::istream& in, int32_t tag, mVModel* model);

private:
    std::vector<std::unique_ptr<mVToothStep>> m_steps;
    // The same pointers, for the const reference the queries hand out.
    std::vector<mVToothStep*> m_view;
};
