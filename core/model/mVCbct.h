#pragma once
// One cone-beam CT scan: 8-bit voxels (x fastest, then y, then z), voxel spacing in
// millimetres, patient data, two placement matrices and an optional trimmed slab.

#include "core/mVCoreExport.h"
#include "core/mesh/mVEntity.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class mVBox;

// Axis along which a volume is trimmed.
enum CbctSliceDirection : int32_t
{
    CBCT_SLICE_NONE = 0,
    CBCT_SLICE_Z = 1,
    CBCT_SLICE_Y = 2,
    CBCT_SLICE_X = 3,
};

// The slab kept along one axis, first and last slice inclusive.
struct CbctTrimInfo
{
    CbctSliceDirection direction = CBCT_SLICE_NONE;
    int32_t beginSlice = -1;
    int32_t endSlice = -1;
};

class MV_CORE_EXPORT mVCbct : public mVEntity
{
public:
    // Largest voxel count a volume may have (1 GiB of voxels).
    static constexpr int64_t MaxVoxelCount = int64_t{1} << 30;

    // One run of equal voxels in a stored slice: 3 bytes, uint16 length then uint8 value.
    struct RLE
    {
        uint16_t length;
        uint8_t value;
    };

    // No voxels, zero spacing and dimensions, no trim, identity transforms, compress on.
    mVCbct();
    ~mVCbct() override;
    // One owner per voxel array.
    mVCbct(const mVCbct&) = delete;
    mVCbct& operator=(const mVCbct&) = delete;

    ObjectType GetObjectType() const override { return CBCT_VOLUME_TYPE; }
    // The box of the raw box's corners placed by the first transform.
    void CalculateBox() override;
    // Entity record, case number, patient name, birthday, sex, spacing, dimensions, both
    // transforms, then every slice run-length coded (clamped first when compress is on).
    void Write(std::ostream& out, int32_t version) const override;
    // The most voxels Read admits: MaxVoxelCount unless narrowed here (a fuzz run works under a
    // budget of its own); taken between 0 and MaxVoxelCount.
    void SetMaxVoxelCount(int64_t count);
    // Reads that record; compress becomes off. False (stream failed, volume unchanged) when
    // a field is cut short, a dimension is negative, a transform is not a finite 4x4 matrix,
    // the voxel count exceeds the most voxels, the stream is too short for the run counts and the
    // fewest runs its slices need (checked before the voxels are allocated), a run count does
    // not fit the stream, the runs of a slice do not cover it exactly, or the voxels cannot be
    // allocated.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    uint8_t* GetData() { return m_data.get(); }
    const uint8_t* GetData() const { return m_data.get(); }
    // Takes the array; it must hold GetDataSize() voxels.
    void SetImageData(std::unique_ptr<uint8_t[]> data) { m_data = std::move(data); }
    void GetDimension(int& x, int& y, int& z) const;
    // Does not reallocate the voxels.
    void SetDimension(int x, int y, int z);
    // dimX x dimY x dimZ, in 64 bits.
    int64_t GetDataSize() const;
    const mVVector& GetPixelSpacing() const { return m_spacing; }
    void SetPixelSpacing(const double spacing[3]);
    void SetPixelSpacing(double x, double y, double z);
    const std::string& GetPatientName() const { return m_patientName; }
    const std::string& GetPatientSex() const { return m_patientSex; }
    const std::string& GetPatientBirthday() const { return m_patientBirthday; }
    void SetPatientInfo(const std::string& name, const std::string& birthday,
                        const std::string& sex);
    const std::string& GetCaseNo() const { return m_caseNo; }
    void SetCaseNo(const std::string& caseNo) { m_caseNo = caseNo; }
    // The first matrix for true, the second for false.
    const mVMatrix& GetTransform(bool first) const { return first ? m_transform1 : m_transform2; }
    void SetTransform(bool first, const mVMatrix& m) { (first ? m_transform1 : m_transform2) = m; }
    const CbctTrimInfo& GetTrimInfo() const { return m_trim; }
    void SetTrimInfo(CbctSliceDirection direction, int32_t begin, int32_t end);
    bool GetNeedCompress() const { return m_bNeedCompress; }
    void SetNeedCompress(bool on) { m_bNeedCompress = on; }

    // Box in millimetres centred on the origin: -(dim - 1) / 2 x spacing to +(dim - 1) / 2 x
    // spacing per axis.
    void CalculateRawBox(mVBox& box) const;
    // Voxel-index box (0, 0, 0) to dim - 1, the trimmed axis narrowed to the kept slab.
    void CalculatePixelBox(mVBox& box) const;
    // Origin at the raw box's centre, axes x and y of the world.
    mVFrame GetFrame() const;

private:
    void WriteV10(std::ostream& out) const;
    bool ReadV10(std::istream& in);
    // Every slice's runs of equal voxels (of the clamped slice when compress is on); no run
    // passes the end of its slice.
    void RunLengthCode(std::vector<std::vector<RLE>>& out) const;
    // The largest value v such that at least a fifth of the n voxels are v or brighter.
    static uint8_t CalculateCompressThreshold(const uint8_t* slice, int64_t n);

    std::unique_ptr<uint8_t[]> m_data;
    mVVector m_spacing;
    int32_t m_dimX = 0;
    int32_t m_dimY = 0;
    int32_t m_dimZ = 0;
    CbctTrimInfo m_trim;
    std::string m_patientName;
    std::string m_patientSex;
    std::string m_patientBirthday;
    std::string m_caseNo;
    mVMatrix m_transform1;
    mVMatrix m_transform2;
    bool m_bNeedCompress = true;
    int64_t m_maxVoxels = MaxVoxelCount;
};
