#pragma once
// Loads a folder of DICOM slices (files ending in "dcm", not recursive) into a new 8-bit CBCT
// volume: slices ordered by decreasing z, values through the fixed Hounsfield window
// (-1000 -> 0, 3831 -> 255), spacing, dimensions and patient texts of the first slice.

#include "cbct/mVCbctExport.h"
#include "core/mesh/mVCommand.h"

#include <memory>
#include <string>
#include <vector>

class DcmSliceReader;
class mVCbct;

class MV_CBCT_EXPORT DcmFileCommand : public mVCommand
{
public:
    // folder in the local 8-bit encoding.
    explicit DcmFileCommand(const std::string& folder);
    ~DcmFileCommand() override;
    DcmFileCommand(const DcmFileCommand&) = delete;
    DcmFileCommand& operator=(const DcmFileCommand&) = delete;

    // The most voxels a series may have: mVCbct::MaxVoxelCount unless narrowed here (a fuzz
    // run works under a budget of its own); taken between 0 and mVCbct::MaxVoxelCount.
    void SetMaxVoxelCount(int64_t count);

    // True when at least one slice loaded and at most half of them (integer half) failed to
    // decode (their places stay zero). A slice whose pixel data cannot hold the frames it
    // declares (DcmSliceReader::HoldsFrames) counts as failed before the volume is allocated,
    // which happens only when at most half of them do. A slice whose size differs from the
    // first one's is left out; a series above the most voxels is refused, and so is a folder
    // whose files pass one of the bounds of a DcmSliceReader::Budget together (grown with the
    // series they declare within the most voxels), as they pass it. The readers are released
    // before it returns; on false there is no result.
    bool Execute() override;
    // The volume of the last successful Execute, lent; null before or after a failure.
    mVCbct* GetResult() const { return m_result.get(); }
    // Hands the volume over; null when there is none.
    std::unique_ptr<mVCbct> TakeResult() { return std::move(m_result); }

private:
    // Orders the readers by decreasing z, dropping later slices at an equal z; keeps the
    // listing order when a position cannot be read.
    void Sort();
    void FillPatientInfo();
    // Spacing and dimensions of the first reader into the result.
    void FillImageInfo();
    bool ReadVoxels();

    std::string m_folder;
    int64_t m_maxVoxels;
    std::vector<std::unique_ptr<DcmSliceReader>> m_readers;
    std::unique_ptr<mVCbct> m_result;
};
