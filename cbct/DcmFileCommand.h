#pragma once
// Loads a folder of DICOM slices (files ending in "dcm", not recursive) into a new 8-bit CBCT
// volume: the series of the most frames, its slices ordered by decreasing position along their
// normal (z for axial slices), values through the fixed Hounsfield window (-1000 -> 0,
// 3831 -> 255), spacing, dimensions and patient texts of the first slice.

#include "cbct/mVCbctExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVPoint.h"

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
    // which happens only when at most half of them do. The folder is read as the series it
    // holds: of several (by Series Instance UID) the one of the most frames, the first listed
    // of equals; every frame of its files goes in, whatever each file's frame count. A file
    // whose slices face another way than the first file's, one at the position of a file
    // listed before it, or one whose size differs from the first slice's is left out; each
    // leaving out is told in a line on standard error. A series above the most voxels is
    // refused, and so is a folder whose files pass one of the bounds of a
    // DcmSliceReader::Budget together (grown with the series they declare within the most
    // voxels), as they pass it. The readers are released before it returns; on false there is
    // no result.
    bool Execute() override;
    // The volume of the last successful Execute, lent; null before or after a failure.
    mVCbct* GetResult() const { return m_result.get(); }
    // Hands the volume over; null when there is none.
    std::unique_ptr<mVCbct> TakeResult() { return std::move(m_result); }

private:
    // Keeps the readers that form the volume, in its order.
    void AssembleSeries();
    // Keeps the files of the series of the most frames.
    void KeepLargestSeries();
    // Keeps the files whose slices face as the first file's that has an orientation, whose
    // normal becomes the series' (the z axis where no file has one).
    void KeepOneOrientation();
    // Orders the readers by decreasing position along the normal, dropping later slices at an
    // equal position; keeps the listing order when a position cannot be read.
    void Sort();
    // Keeps the files of the first slice's columns and rows.
    void KeepOneSize();
    void FillPatientInfo();
    // Spacing of the first reader (z from the slices' positions where they are known) and
    // dimensions into the result.
    void FillImageInfo();
    // The mean distance between consecutive slices along the normal; 0 unless every slice has
    // a position.
    double PositionSpacing() const;
    int64_t Depth() const;
    bool ReadVoxels();

    std::string m_folder;
    int64_t m_maxVoxels;
    mVVector m_normal{0.0, 0.0, 1.0};
    std::vector<std::unique_ptr<DcmSliceReader>> m_readers;
    std::unique_ptr<mVCbct> m_result;
};
