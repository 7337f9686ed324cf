/*
 * Holds three case strings and streams them in one fixed order (patient number, case number,
 * patient name) that Read and Write must share.
 */
#include "core/model/mVCaseInfo.h"

#include "core/model/mVFileGuard.h"

#include <istream>

void mVCaseInfo::Clear()
{
    m_patientNo.clear();
    m_caseNo.clear();
    m_patientName.clear();
}

bool mVCaseInfo::Read(std::istream& in)
{
    // The strings land in locals first, so a stream that fails part-way leaves the members as they
    // were.
    std::string patientNo = mVFileGuard::ReadString(in);
    std::string caseNo = mVFileGuard::ReadString(in);
    std::string patientName = mVFileGuard::ReadString(in);
    if (!in)
        return false;
    m_patientNo = std::move(patientNo);
    m_caseNo = std::move(caseNo);
    m_patientName = std::move(patientName);
    return true;
}

void mVCaseInfo::Write(std::ostream& out) const
{
    mVFileGuard::WriteString(out, m_patientNo);
    mVFileGuard::WriteString(out, m_caseNo);
    mVFileGuard::WriteString(out, m_patientName);
}
