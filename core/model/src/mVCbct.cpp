/*
 * Holds a volume of one byte per voxel with its spacing, patient texts, trim range and two
 * placement matrices, and streams it as run-length coded slices. Write stores the base entity and
 * then WriteV10's fields, whose runs come from RunLengthCode; Read mirrors this through ReadV10,
 * which builds everything in locals and commits at the end. The box methods work from dimensions
 * and spacing, and CalculateBox also applies the first transform. The setters here do not refresh
 * the stored box, so CalculateBox has to run after they change the geometry.
 */
#include "core/model/mVCbct.h"

#include "core/model/mVFileGuard.h"
#include "core/model/src/PlacementUtil.h"
#include "math/mVBox.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <new>
#include <ostream>

namespace
{
// A stored slice: its run count, then runs of a uint16 length and a uint8 value.
constexpr int64_t kRunCountBytes = sizeof(int32_t);
// Three bytes, because length and value are streamed one by one and any padding inside RLE never
// reaches the file.
constexpr int64_t kRunBytes = sizeof(uint16_t) + sizeof(uint8_t);
constexpr int64_t kMaxRunLength = std::numeric_limits<uint16_t>::max();
} // namespace

mVCbct::mVCbct() : m_transform1(mVPlacement::Identity4()), m_transform2(mVPlacement::Identity4()) {}

mVCbct::~mVCbct() = default;

void mVCbct::GetDimension(int& x, int& y, int& z) const
{
    x = m_dimX;
    y = m_dimY;
    z = m_dimZ;
}

void mVCbct::SetMaxVoxelCount(int64_t count)
{
    // A caller can tighten the limit that ReadV10 applies, but cannot raise it above
    // MaxVoxelCount.
    m_maxVoxels = std::clamp<int64_t>(count, 0, MaxVoxelCount);
}

void mVCbct::SetDimension(int x, int y, int z)
{
    // Only the sizes are recorded. RunLengthCode later copies x * y * z bytes out of the voxel
    // buffer, so buffer and sizes must agree.
    m_dimX = x;
    m_dimY = y;
    m_dimZ = z;
}

int64_t mVCbct::GetDataSize() const
{
    // Widening the first factor makes the whole product 64-bit: 2048 * 2048 * 1024 is 4294967296,
    // too large for 32 bits.
    return int64_t{m_dimX} * m_dimY * m_dimZ;
}

void mVCbct::SetPixelSpacing(const double spacing[3])
{
    m_spacing.Set(spacing[0], spacing[1], spacing[2]);
}

void mVCbct::SetPixelSpacing(double x, double y, double z)
{
    m_spacing.Set(x, y, z);
}

void mVCbct::SetPatientInfo(const std::string& name, const std::string& birthday,
                            const std::string& sex)
{
    m_patientName = name;
    m_patientBirthday = birthday;
    m_patientSex = sex;
}

void mVCbct::SetTrimInfo(CbctSliceDirection direction, int32_t begin, int32_t end)
{
    m_trim.direction = direction;
    m_trim.beginSlice = begin;
    m_trim.endSlice = end;
}

void mVCbct::CalculateRawBox(mVBox& box) const
{
    const int32_t dims[3] = {m_dimX, m_dimY, m_dimZ};
    mVPoint low, high;
    for (int i = 0; i < 3; ++i)
    {
        // The box runs from the centre of the first voxel to the centre of the last, around the
        // origin. Five voxels at spacing 0.5 give last 4 and centre 2, so low is -1 and high is 1.
        const double last = dims[i] - 1.0;
        const double centre = last / 2.0;
        low[i] = -m_spacing[i] * centre;
        high[i] = m_spacing[i] * (last - centre);
    }
    box.Set(low, high);
}

void mVCbct::CalculatePixelBox(mVBox& box) const
{
    mVPoint low(0.0, 0.0, 0.0);
    mVPoint high(m_dimX - 1.0, m_dimY - 1.0, m_dimZ - 1.0);
    // The trim range replaces the full index range on its own axis only; a direction that is none
    // of the three gives -1 and leaves the box whole.
    const int axis = m_trim.direction == CBCT_SLICE_Z   ? 2
                     : m_trim.direction == CBCT_SLICE_Y ? 1
                     : m_trim.direction == CBCT_SLICE_X ? 0
                                                        : -1;
    if (axis >= 0)
    {
        low[axis] = m_trim.beginSlice;
        high[axis] = m_trim.endSlice;
    }
    box.Set(low, high);
}

mVFrame mVCbct::GetFrame() const
{
    mVBox raw;
    CalculateRawBox(raw);
    return mVFrame(raw.Center(), mVVector(1.0, 0.0, 0.0), mVVector(0.0, 1.0, 0.0));
}

void mVCbct::CalculateBox()
{
    mVBox raw;
    CalculateRawBox(raw);
    // Under a rotation any corner can become an extreme one, so all eight are placed before the
    // new minimum and maximum are taken.
    mVPoint corners[8];
    raw.Get8Corners(corners);
    std::vector<mVPoint> placed;
    for (const mVPoint& corner : corners)
        placed.push_back(m_transform1 * corner);
    mVBox box;
    box.CalculateFromPoints(placed);
    SetBox(box.GetMinPnt(), box.GetMaxPnt());
}

void mVCbct::Write(std::ostream& out, int32_t version) const
{
    mVEntity::Write(out, version);
    WriteV10(out);
}

bool mVCbct::Read(std::istream& in, int32_t version, mVModel* /*model*/)
{
    // mVEntity::Read writes straight into this object, so the base part is saved here and put back
    // on failure. ReadV10 needs no such copy, as it leaves its members alone until it succeeds.
    const mVEntity head(*this);
    mVEntity::Read(in, version, nullptr);
    if (in && ReadV10(in))
        return true;
    mVEntity::operator=(head);
    // ReadV10 can reject values from a stream that is still good, so the failure is also marked on
    // the stream for callers that test only that.
    in.setstate(std::ios::failbit);
    return false;
}

void mVCbct::WriteV10(std::ostream& out) const
{
    mVFileGuard::WriteString(out, m_caseNo);
    mVFileGuard::WriteString(out, m_patientName);
    mVFileGuard::WriteString(out, m_patientBirthday);
    mVFileGuard::WriteString(out, m_patientSex);
    m_spacing.Write(out);
    mVStreamIO::Write(out, m_dimX);
    mVStreamIO::Write(out, m_dimY);
    mVStreamIO::Write(out, m_dimZ);
    m_transform1.Write(out);
    m_transform2.Write(out);
    // The number of slices is not repeated here: the reader takes it from m_dimZ, written above,
    // and each slice starts with its own run count.
    std::vector<std::vector<RLE>> slices;
    RunLengthCode(slices);
    for (const auto& runs : slices)
    {
        mVStreamIO::Write(out, static_cast<int32_t>(runs.size()));
        for (const RLE& run : runs)
        {
            mVStreamIO::Write(out, run.length);
            mVStreamIO::Write(out, run.value);
        }
    }
}

bool mVCbct::ReadV10(std::istream& in)
{
    std::string caseNo = mVFileGuard::ReadString(in);
    std::string name = mVFileGuard::ReadString(in);
    std::string birthday = mVFileGuard::ReadString(in);
    std::string sex = mVFileGuard::ReadString(in);
    mVVector spacing;
    spacing.Read(in);
    int32_t dims[3] = {0, 0, 0};
    for (int32_t& d : dims)
        mVStreamIO::Read(in, d);
    mVMatrix first, second;
    first.Read(in);
    second.Read(in);
    // The box multiplies by the first transform; neither may be anything but a finite placement.
    if (!in || dims[0] < 0 || dims[1] < 0 || dims[2] < 0 || !mVPlacement::IsFinite4x4(first) ||
        !mVPlacement::IsFinite4x4(second))
        return false;
    // Run-length coding lets a small file promise a huge volume, so the bound is absolute.
    const int64_t sliceSize = int64_t{dims[0]} * dims[1];
    // Dividing the limit instead of multiplying the dimensions avoids 64-bit overflow, and the
    // zero test avoids a division by zero. With a limit of 1000 and slices of 300 voxels, 3 slices
    // pass (1000 / 3 = 333) and 4 are refused (250).
    if (sliceSize > m_maxVoxels || (dims[2] != 0 && sliceSize > m_maxVoxels / dims[2]))
        return false;
    // Run coding lets 50 KB hold the gigabyte of voxels the bound admits, but no less: every
    // slice needs its run count and runs enough to cover it. A stream too short for those is
    // refused before the volume is allocated.
    const int64_t leastRuns = (sliceSize + kMaxRunLength - 1) / kMaxRunLength;
    // The least run count is rounded up: a 512 x 512 slice has 262144 voxels, four full runs cover
    // 262140, so it needs five runs and at least 4 + 3 * 5 = 19 bytes.
    if (!mVStreamIO::CountFits(in, dims[2], kRunCountBytes + kRunBytes * leastRuns, "CBCT slices"))
        return false;
    const int64_t total = sliceSize * dims[2];
    // With nothrow, a failed allocation becomes an ordinary read failure. The buffer starts
    // uninitialised, and the loop below either fills every byte or gives up.
    std::unique_ptr<uint8_t[]> voxels(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
    if (!voxels)
        return false;

    uint8_t* slice = voxels.get();
    for (int32_t z = 0; z < dims[2]; ++z, slice += sliceSize)
    {
        int32_t runCount = -1;
        if (!mVStreamIO::Read(in, runCount) ||
            !mVStreamIO::CountFits(in, runCount, kRunBytes, "CBCT slice runs"))
            return false;
        int64_t filled = 0;
        for (int32_t r = 0; r < runCount; ++r)
        {
            uint16_t length = 0;
            uint8_t value = 0;
            mVStreamIO::Read(in, length);
            // Comparing with the room left keeps fill_n inside the slice. A failed length read
            // needs no test of its own, since the stream stays failed for the value read. A run of
            // length zero passes and adds nothing.
            if (!mVStreamIO::Read(in, value) || length > sliceSize - filled)
                return false;
            std::fill_n(slice + filled, length, value);
            filled += length;
        }
        // Runs must cover the slice exactly; a short one would leave uninitialised voxels.
        if (filled != sliceSize)
            return false;
    }

    // All checks are done by now, so a rejected stream has changed none of these members.
    m_caseNo = std::move(caseNo);
    m_patientName = std::move(name);
    m_patientBirthday = std::move(birthday);
    m_patientSex = std::move(sex);
    m_spacing = spacing;
    SetDimension(dims[0], dims[1], dims[2]);
    m_transform1 = first;
    m_transform2 = second;
    m_data = std::move(voxels);
    // Any thresholding was applied before the runs were written, so the loaded voxels are to be
    // written back unchanged.
    m_bNeedCompress = false;
    return true;
}

void mVCbct::RunLengthCode(std::vector<std::vector<RLE>>& out) const
{
    const int64_t n = int64_t{m_dimX} * m_dimY;
    out.assign(static_cast<size_t>(std::max(m_dimZ, 0)), {});
    if (out.empty())
        return;
    std::vector<uint8_t> work(static_cast<size_t>(std::max<int64_t>(n, 0)));
    for (size_t z = 0; z < out.size(); ++z)
    {
        // A volume without voxels is written as dark slices.
        if (m_data)
            std::copy_n(m_data.get() + static_cast<int64_t>(z) * n, work.size(), work.begin());
        // Voxels darker than the threshold are raised to it, which turns uneven background into
        // long runs. This loses detail in the stream only, because work is a copy and m_data stays
        // as it is.
        if (m_bNeedCompress && !work.empty())
        {
            const uint8_t threshold = CalculateCompressThreshold(work.data(), n);
            for (uint8_t& v : work)
                v = std::max(v, threshold);
        }
        std::vector<RLE>& runs = out[z];
        // The values 7 7 7 2 become the runs (3, 7) and (1, 2). A stretch of 70000 equal voxels is
        // split into 65535 and 4465, as a length must fit 16 bits.
        for (size_t i = 0; i < work.size();)
        {
            size_t end = i + 1;
            while (end < work.size() && work[end] == work[i] &&
                   static_cast<int64_t>(end - i) < kMaxRunLength)
                ++end;
            runs.push_back({static_cast<uint16_t>(end - i), work[i]});
            i = end;
        }
    }
}

// Walks the histogram from the bright end and returns the value at which a fifth of the voxels has
// been counted. For 10 voxels the target is 2: with one voxel at 200 and three at 90, the sum
// reaches 4 at 90, so 90 is returned. If the non-zero voxels are too few, the result is 0 and the
// caller raises nothing.
uint8_t mVCbct::CalculateCompressThreshold(const uint8_t* slice, int64_t n)
{
    int64_t counts[256] = {};
    for (int64_t i = 0; i < n; ++i)
        ++counts[slice[i]];
    const int64_t target = static_cast<int64_t>(static_cast<double>(n) * 0.2);
    int64_t sum = 0;
    for (int v = 255; v > 0; --v)
    {
        sum += counts[v];
        if (sum >= target)
            return static_cast<uint8_t>(v);
    }
    return 0;
}
