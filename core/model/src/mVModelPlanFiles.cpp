// The case model's plan ("mvp") files and their in-memory images.
#include "core/model/BinaryData.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/src/FileHeaderParts.h"
#include "kit/mVUtility.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <utility>

namespace
{
using mVFileHeader::SplitHeader;

// Must match the "2.0" written into the headers, since a reader takes its tag from the header and
// parses the body by it.
constexpr int32_t kPlanV2 = FILE_BASE_PLAN + 2;

bool HasPlanExtension(const std::string& path)
{
    return mVUtility::GetExtension(path) == mV::ConvertFileTypeExtension(mV::PlanFile);
}
} // namespace

// Reads the case record and then the plan. The case record is handed to the caller only once both
// are complete, so a null result leaves caseInfo unchanged.
std::unique_ptr<mVPlan> mVModel::ReadPlanBody(std::istream& in, int32_t tag, mVCaseInfo& caseInfo)
{
    mVCaseInfo read;
    if (!read.Read(in) || !in)
    {
        mVStreamIO::Refuse(in, "case record", "a complete case record before the plan");
        return nullptr;
    }
    auto plan = std::make_unique<mVPlan>();
    plan->SetModel(this);
    plan->Read(in, tag);
    // The plan record reports success even when cut short; only the stream tells.
    if (in.fail())
    {
        mVStreamIO::Refuse(in, "plan body", "a complete plan record");
        return nullptr;
    }
    caseInfo = std::move(read);
    return plan;
}

mVPlan* mVModel::OpenPlanFile(const std::string& path)
{
    if (!mVFileGuard::CheckExtension(path, mV::PlanFile))
        return nullptr;
    mVFileGuard guard(path, false, mV::PlanFile, std::string());
    if (guard.Refused())
        return nullptr;
    mVCaseInfo caseInfo;
    std::unique_ptr<mVPlan> plan = ReadPlanBody(guard.GetInStream(), guard.GetVersion(), caseInfo);
    if (!plan)
        return nullptr;
    // The model's case record is replaced only after the whole file has been read.
    m_caseInfo = caseInfo;
    // Kept because release gives the plan up to the manager; the caller must not delete the
    // returned pointer.
    mVPlan* lent = plan.get();
    m_planMgr.AddPlan(plan.release(), true);
    return lent;
}

// The plan is bound to this model but not added to its manager, so the caller owns it. The file's
// case record is dropped and the model keeps its own.
std::unique_ptr<mVPlan> mVModel::OpenOtherPlan(const std::string& path)
{
    if (!mVFileGuard::CheckExtension(path, mV::PlanFile))
        return nullptr;
    mVFileGuard guard(path, false, mV::PlanFile, std::string());
    if (guard.Refused())
        return nullptr;
    mVCaseInfo ignored;
    return ReadPlanBody(guard.GetInStream(), guard.GetVersion(), ignored);
}

bool mVModel::SavePlanFile(const std::string& path, const mVPlan& plan,
                           mVFileGuard::WriteFailure* why) const
{
    // Set before the extension test, so a path with the wrong extension returns false with None as
    // the reason.
    if (why)
        *why = mVFileGuard::WriteFailure::None;
    if (!HasPlanExtension(path))
        return false;
    mVFileGuard guard(path, true, mV::PlanFile, "2.0");
    bool saved = false;
    if (!guard.Refused())
    {
        m_caseInfo.Write(guard.GetOutStream());
        plan.Write(guard.GetOutStream(), kPlanV2);
        saved = guard.Finish();
    }
    // Asked for after Finish, so that a failure while finishing is reported as well as a refusal
    // to open.
    if (why)
        *why = guard.GetWriteFailure();
    return saved;
}

bool mVModel::ReadMvpString(const std::string& bytes)
{
    std::istringstream in(bytes);
    int32_t length = 0;
    if (!mVStreamIO::Read(in, length))
        return mVStreamIO::Refuse(in, "plan image", "a length word");
    const std::string header = mVFileGuard::ReadString(in);
    if (!in)
        return mVStreamIO::Refuse(in, "plan image", "a length word and a header text");
    const std::vector<std::string> parts = SplitHeader(header);
    // The version is the fourth part of the header. A shorter header falls back on the tag of the
    // last image read or saved.
    const int32_t tag = parts.size() >= 4 ? mVFileGuard::ReadMVPVersion(parts[3]) : m_planTag;

    mVCaseInfo ignored;
    std::unique_ptr<mVPlan> plan = ReadPlanBody(in, tag, ignored);
    if (!plan)
        return false;
    // The verify code itself contains one "#", so its two halves are joined again.
    if (parts.size() >= 2)
        plan->SetVerifyCode(parts[0] + "#" + parts[1]);
    // Remembered only now, so a refused image does not change the fallback for the next one.
    m_planTag = tag;
    m_planMgr.AddPlan(plan.release(), true);
    return true;
}

std::unique_ptr<BinaryData> mVModel::SavePlanFileToJs()
{
    mVPlan* plan = m_planMgr.GetActivePlan();
    if (!plan)
        return nullptr;
    // A header without a verify code would be refused by every reader of the image.
    if (plan->GetVerifyCode().empty())
        plan->SetVerifyCode(mVFileGuard::MakeVerifyCode());

    std::ostringstream out;
    // Holds the place of the length word, which is known only once the image is complete.
    mVStreamIO::Write(out, int32_t{0});
    mVFileGuard::WriteString(out, plan->GetVerifyCode() + "#" +
                                      mV::ConvertFileTypeExtension(mV::PlanFile) + "#2.0#" +
                                      mVUtility::GetNowTime());
    m_planTag = kPlanV2;
    m_caseInfo.Write(out);
    plan->Write(out, kPlanV2);

    std::string image = out.str();
    // The size is checked before the cast, because the length word is a signed 32-bit number.
    if (!out || image.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return nullptr;
    const int32_t length = static_cast<int32_t>(image.size());
    std::ostringstream word;
    mVStreamIO::Write(word, length);
    // Overwrites the four placeholder bytes, so the size stays the same. The length counts these
    // bytes too: 96 bytes after the word give a length of 100.
    image.replace(0, 4, word.str());
    return std::make_unique<BinaryData>(image.data(), length);
}
