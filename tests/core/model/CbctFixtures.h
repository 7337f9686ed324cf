#pragma once
// CBCT records written field by field, so that a file may declare any volume whatever the
// slices that follow: the short images that declare a gibibyte of voxels, for the tests and as
// seeds of the CBCT reader's fuzz target.

#include "core/model/mVCbct.h"
#include "core/model/mVFileGuard.h"
#include "kit/mV.h"
#include "math/mVStreamIO.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace cbct_fixture
{
// A record of an x x y x z volume up to its first slice: entity record, case number, three
// empty patient texts, spacing, dimensions and the two identity transforms.
inline std::string RecordHead(int32_t x, int32_t y, int32_t z, const std::string& caseNo)
{
    const mVCbct volume;
    std::ostringstream out;
    volume.mVEntity::Write(out, 0);
    mVFileGuard::WriteString(out, caseNo);
    for (int i = 0; i < 3; ++i)
        mVFileGuard::WriteString(out, std::string());
    mVVector(0.3, 0.3, 0.3).Write(out);
    for (const int32_t d : {x, y, z})
        mVStreamIO::Write(out, d);
    volume.GetTransform(true).Write(out);
    volume.GetTransform(false).Write(out);
    return out.str();
}

// The start of a slice as the writer makes it: its run count, then its first run.
inline std::string SliceStart(int32_t runCount, uint16_t length, uint8_t value)
{
    std::ostringstream out;
    mVStreamIO::Write(out, runCount);
    mVStreamIO::Write(out, length);
    mVStreamIO::Write(out, value);
    return out.str();
}

// Writes a CBCT file (the guard's frame, then the body) at path; false when it cannot.
inline bool WriteFile(const std::string& path, const std::string& body)
{
    mVFileGuard guard(path, true, mV::CbctFile, "1.0");
    guard.GetOutStream().write(body.data(), static_cast<std::streamsize>(body.size()));
    return guard.Finish();
}

// An image of a CBCT file as it is held in memory: the length word, an empty header and the
// record.
inline std::string Image(const std::string& record)
{
    std::ostringstream out;
    mVStreamIO::Write(out, static_cast<int32_t>(2 * sizeof(int32_t) + record.size()));
    mVFileGuard::WriteString(out, std::string());
    return out.str() + record;
}

// An image of exactly imageBytes whose volume of x x y x z voxels has only the start of its
// first slice (the case number pads it); empty when the record's fields alone are longer.
inline std::string ShortImage(int32_t x, int32_t y, int32_t z, size_t imageBytes)
{
    const std::string slice = SliceStart(x > 0 && y > 0 ? 1 : 0, 1, 0);
    const size_t bare = Image(RecordHead(x, y, z, std::string()) + slice).size();
    if (bare > imageBytes)
        return std::string();
    return Image(RecordHead(x, y, z, std::string(imageBytes - bare, 'C')) + slice);
}

// The record of an image, behind its length word and header.
inline std::string RecordOf(const std::string& image)
{
    return image.substr(2 * sizeof(int32_t));
}
} // namespace cbct_fixture
