#pragma once
// The fixed Chinese display texts (UTF-8) of the image landmarks and measurement items.

#include "core/mVCoreExport.h"
#include "core/model/mVImageMeasureTypes.h"

#include <map>
#include <string>

// One process-wide instance, filled on first use (thread-safe) and read-only afterwards.
class MV_CORE_EXPORT mVDescriptor
{
public:
    static mVDescriptor* GetInstance();

    mVDescriptor(const mVDescriptor&) = default;
    mVDescriptor(mVDescriptor&&) = default;
    mVDescriptor& operator=(const mVDescriptor&) = default;
    mVDescriptor& operator=(mVDescriptor&&) = default;

    // Texts of tags 1 to 48; an empty text for any other tag. The reference stays valid.
    const std::string& GetPointTagDesc(ImagePointTag tag) const;
    // Texts of items 1 to 68; an empty text for any other name (the ruler item 0 included).
    const std::string& GetMeasureItemDesc(MeasureItemName name) const;

private:
    mVDescriptor();
    void InitImagePointTagDesc();
    void InitMeasureItemDesc();

    std::map<ImagePointTag, std::string> m_pointTagDesc;
    std::map<MeasureItemName, std::string> m_measureItemDesc;
};
