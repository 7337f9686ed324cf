// The case model's CBCT ("mvt") and jaw-motion ("mvj") files, and the comparison of two frames.
#include "core/model/mVCbct.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVTrackJaw.h"
#include "core/model/src/FileHeaderParts.h"
#include "kit/mVUtility.h"
#include "math/mVFrame.h"
#include "math/mVStreamIO.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace
{
using mVFileHeader::SplitHeader;

// The value of the leading decimal digits of text (0 without any); false when it exceeds int32.
bool LeadingNumber(const std::string& text, int32_t& value)
{
    // 64 bits hold the running number, and the test after each digit stops it just past int32, so
    // a long run of digits cannot overflow it. "1.0" gives 1, since the point ends the loop;
    // "2147483648" returns false and leaves value untouched.
    int64_t number = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<int32_t>::max())
            return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}
} // namespace

bool mVModel::OpenCbctFile(const std::string& path)
{
    return OpenCbctFile(path, mVCbct::MaxVoxelCount);
}

bool mVModel::OpenCbctFile(const std::string& path, int64_t maxVoxels)
{
    if (!mVFileGuard::CheckExtension(path, mV::CbctFile))
        return false;
    mVFileGuard guard(path, false, mV::CbctFile, std::string());
    if (guard.Refused())
        return false;
    auto volume = std::make_unique<mVCbct>();
    volume->SetMaxVoxelCount(maxVoxels);
    const bool ok = volume->Read(guard.GetInStream(), guard.GetVersion(), this);
    // The volume is read aside and handed to the model on success. When the read fails, the CBCT
    // the model already held is deleted; the earlier returns leave it in place.
    if (ok)
        AddEntity(volume.release());
    else if (m_cbct != nullptr)
        DeleteEntity(m_cbct);
    CalculateBox();
    return ok;
}

bool mVModel::SaveCbctFile(const std::string& path, int32_t versionTag) const
{
    if (m_cbct == nullptr ||
        mVUtility::GetExtension(path) != mV::ConvertFileTypeExtension(mV::CbctFile))
        return false;
    mVFileGuard guard(path, true, mV::CbctFile, "1.0");
    if (guard.Refused())
        return false;
    m_cbct->Write(guard.GetOutStream(), versionTag);
    return guard.Finish();
}

bool mVModel::ReadMvtString(const std::string& bytes)
{
    return ReadMvtString(bytes, mVCbct::MaxVoxelCount);
}

bool mVModel::ReadMvtString(const std::string& bytes, int64_t maxVoxels)
{
    std::istringstream in(bytes);
    int32_t length = 0;
    // The length word is read to move past it; its value is not used.
    mVStreamIO::Read(in, length);
    const std::string header = mVFileGuard::ReadString(in);
    const std::vector<std::string> parts = SplitHeader(header);
    // Version 1 stands when the header has fewer than four parts; otherwise the leading digits of
    // the fourth part replace it.
    int32_t version = 1;
    bool ok = static_cast<bool>(in);
    if (!ok)
        mVStreamIO::Refuse(in, "CBCT image", "a length word and a header text");
    else if (parts.size() >= 4 && !LeadingNumber(parts[3], version))
        ok = mVStreamIO::Refuse(in, "CBCT image header", "a version number within int32");

    auto volume = std::make_unique<mVCbct>();
    volume->SetMaxVoxelCount(maxVoxels);
    // A refused header skips the read by short-circuit, yet still goes through the failure branch
    // and CalculateBox, as a failed read does.
    ok = ok && volume->Read(in, version, this);
    if (ok)
        AddEntity(volume.release());
    else if (m_cbct != nullptr)
        DeleteEntity(m_cbct);
    CalculateBox();
    return ok;
}

bool mVModel::OpenTrackJaw(const std::string& path)
{
    // Dropping the old record first means that a failed open leaves the model with none. The new
    // one becomes the member only after a successful read.
    m_trackJaw.reset();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const int64_t size = static_cast<int64_t>(in.tellg());
    in.seekg(0);
    mVStreamIO::SetSource(in, &path, size);
    auto record = std::make_unique<mVTrackJaw>();
    if (!record->Read(in, 0))
        return false;
    m_trackJaw = std::move(record);
    return true;
}

bool mVModel::ReadTrackJawString(const std::string& bytes)
{
    m_trackJaw.reset();
    std::istringstream in(bytes);
    auto record = std::make_unique<mVTrackJaw>();
    if (!record->Read(in, 0))
        return false;
    m_trackJaw = std::move(record);
    return true;
}

// Gives alpha, beta and gamma in degrees from the matrix that takes b's axes to a's. With b along
// the world axes and a turned +90 degrees about z, r[0][1] is -1 and r[0][0] is 0, so alpha is -90
// and the other two are zero.
std::vector<double> mVModel::computeEulerAngles(const mVFrame& a, const mVFrame& b) const
{
    const mVVector* axesA[3] = {&a.DirX(), &a.DirY(), &a.DirZ()};
    const mVVector* axesB[3] = {&b.DirX(), &b.DirY(), &b.DirZ()};
    // r = Ma Mb^T, the columns of Ma and Mb being the frames' axes.
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            r[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                r[i][j] += (*axesA[k])[i] * (*axesB[k])[j];
        }
    double alpha = 0.0, beta = 0.0, gamma = 0.0;
    // asin needs an argument within -1 to 1, and the divisor c vanishes at either end, so an entry
    // of magnitude 1, or slightly more by rounding, takes the other branch.
    if (std::fabs(r[0][2]) < 1.0)
    {
        beta = -std::asin(r[0][2]);
        const double c = std::cos(beta);
        alpha = std::atan2(r[0][1] / c, r[0][0] / c);
        gamma = std::atan2(r[1][2] / c, r[2][2] / c);
    }
    else
    {
        beta = -std::copysign(1.570796326795, r[0][2]);
        gamma = std::atan2(-r[1][0], r[2][0]);
    }
    const double toDegrees = 180.0 / mVPi;
    return {alpha * toDegrees, beta * toDegrees, gamma * toDegrees};
}

// Gives the signed components of the way from a to b, not a length: origins (1, 2, 3) and (4, 2,
// 1) yield {3, 0, -2}.
std::vector<double> mVModel::computeTranslationDistance(const mVFrame& a, const mVFrame& b) const
{
    const mVVector d = b.GetOrigin() - a.GetOrigin();
    return {d[0], d[1], d[2]};
}
