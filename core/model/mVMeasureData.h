#pragma once
// The image measures of a case, in the order added or read; the list owns them.

#include "core/mVCoreExport.h"
#include "core/model/mVImageMeasure.h"
#include "core/model/mVImageMeasureTypes.h"

#include <iosfwd>
#include <memory>
#include <vector>

// Record: int32 measure count m, then m times the int32 ImageMeasureType and that measure's
// record. The version tag is passed on to the measures.
class MV_CORE_EXPORT mVMeasureData
{
public:
    mVMeasureData();
    ~mVMeasureData();
    mVMeasureData(const mVMeasureData&) = delete;
    mVMeasureData& operator=(const mVMeasureData&) = delete;
    mVMeasureData(mVMeasureData&&) noexcept;
    mVMeasureData& operator=(mVMeasureData&&) noexcept;

    // Creates, keeps and lends an empty measure of that type; null (nothing added) for a type
    // outside 1 to 4.
    mVImageMeasure* AddImageMeasure(ImageMeasureType type);
    // Takes ownership; a null measure is ignored.
    void AddImageMeasure(std::unique_ptr<mVImageMeasure> measure);
    // The first measure of that type in list order, lent; null when none.
    mVImageMeasure* GetImageMeasure(ImageMeasureType type) const;
    // The measures, lent, in list order.
    std::vector<mVImageMeasure*> GetMeasures() const;

    void Write(std::ostream& out, int versionTag) const;
    // Appends the measures read to those already held. False when the count promises more
    // measures than the stream holds (stream failed, nothing appended), when a type outside
    // 1 to 4 is met (the rest of the stream left unread) or when a measure record is
    // incomplete (that measure dropped); the measures read before the failure stay.
    bool Read(std::istream& in, int versionTag);

private:
    std::vector<std::unique_ptr<mVImageMeasure>> m_measures;
};
