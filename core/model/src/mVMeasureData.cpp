/*
 * Owns the image measures of a case as a list of polymorphic objects and stores that list in a
 * stream. One factory turns a type number into an empty measure, both for callers asking for a
 * kind and for Read, which meets the number in the data. Callers get plain pointers while
 * ownership stays with the list. Write and Read must agree on the layout: a count, then for each
 * measure its type word and its own record.
 */
#include "core/model/mVMeasureData.h"

#include "core/model/mVCephMeasure.h"
#include "core/model/mVFaceProfile.h"
#include "core/model/mVFaceProportion.h"
#include "core/model/mVMidPlane.h"
#include "math/mVStreamIO.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace
{
// Type word and landmark count: the least a measure record can take.
constexpr int64_t kMinMeasureRecordSize = 4 + 4;

// Takes a plain int32_t because Read passes a word straight from the stream; a number without a
// class gives null.
std::unique_ptr<mVImageMeasure> CreateMeasure(int32_t type)
{
    switch (type)
    {
    case FaceProportionMeasure:
        return std::make_unique<mVFaceProportion>();
    case FaceProfileMeasure:
        return std::make_unique<mVFaceProfile>();
    case MidPlaneMeasure:
        return std::make_unique<mVMidPlane>();
    case CephalometricMeasure:
        return std::make_unique<mVCephMeasure>();
    default:
        return nullptr;
    }
}
} // namespace

mVMeasureData::mVMeasureData() = default;
mVMeasureData::~mVMeasureData() = default;
mVMeasureData::mVMeasureData(mVMeasureData&&) noexcept = default;
mVMeasureData& mVMeasureData::operator=(mVMeasureData&&) noexcept = default;

mVImageMeasure* mVMeasureData::AddImageMeasure(ImageMeasureType type)
{
    std::unique_ptr<mVImageMeasure> measure = CreateMeasure(type);
    // Fetched before the move empties measure. The pointer outlives growth of the list, since only
    // the unique_ptr is relocated, and it is null for an unknown type.
    mVImageMeasure* lent = measure.get();
    AddImageMeasure(std::move(measure));
    return lent;
}

void mVMeasureData::AddImageMeasure(std::unique_ptr<mVImageMeasure> measure)
{
    if (measure)
        m_measures.push_back(std::move(measure));
}

// With two measures of one kind, the one added first is returned.
mVImageMeasure* mVMeasureData::GetImageMeasure(ImageMeasureType type) const
{
    for (const std::unique_ptr<mVImageMeasure>& m : m_measures)
        if (m->GetMeasureType() == type)
            return m.get();
    return nullptr;
}

std::vector<mVImageMeasure*> mVMeasureData::GetMeasures() const
{
    std::vector<mVImageMeasure*> list;
    list.reserve(m_measures.size());
    for (const std::unique_ptr<mVImageMeasure>& m : m_measures)
        list.push_back(m.get());
    return list;
}

void mVMeasureData::Write(std::ostream& out, int versionTag) const
{
    mVStreamIO::Write(out, static_cast<int32_t>(m_measures.size()));
    for (const std::unique_ptr<mVImageMeasure>& m : m_measures)
    {
        // The type goes ahead of the record because Read needs it to choose the class that parses
        // the rest.
        mVStreamIO::Write(out, static_cast<int32_t>(m->GetMeasureType()));
        m->Write(out, versionTag);
    }
}

bool mVMeasureData::Read(std::istream& in, int versionTag)
{
    int32_t count = 0;
    if (!mVStreamIO::Read(in, count) ||
        !mVStreamIO::CountFits(in, count, kMinMeasureRecordSize, "measure list"))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t type = 0;
        if (!mVStreamIO::Read(in, type))
            return false;
        // The length of a record of an unknown kind cannot be told, so reading stops here.
        std::unique_ptr<mVImageMeasure> measure = CreateMeasure(type);
        if (!measure)
            return false;
        // The stream is tested too, so a record that reports success on a cut-off stream is still
        // refused.
        if (!measure->Read(in, versionTag) || !in)
            return false;
        m_measures.push_back(std::move(measure));
    }
    return true;
}
