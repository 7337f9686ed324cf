#pragma once
// The identity of a patient case, stored at the head of the model, measure and plan files.

#include "core/mVCoreExport.h"

#include <iosfwd>
#include <string>

class MV_CORE_EXPORT mVCaseInfo
{
public:
    mVCaseInfo() = default;
    mVCaseInfo(const mVCaseInfo&) = default;
    mVCaseInfo& operator=(const mVCaseInfo&) = default;
    virtual ~mVCaseInfo() = default;

    const std::string& GetCaseNo() const { return m_caseNo; }
    const std::string& GetPatientNo() const { return m_patientNo; }
    const std::string& GetPatientName() const { return m_patientName; }
    void SetCaseNo(const std::string& s) { m_caseNo = s; }
    void SetPatientNo(const std::string& s) { m_patientNo = s; }
    void SetPatientName(const std::string& s) { m_patientName = s; }

    void Clear();
    // A case is identified by its case number: valid when it is not empty.
    bool IsValid() const { return !m_caseNo.empty(); }
    // Compares the case numbers only.
    bool operator==(const mVCaseInfo& other) const { return m_caseNo == other.m_caseNo; }

    // Patient number, case number, patient name as case-file strings. Read fails (the stream
    // left failed, the record unchanged) when a string cannot be read.
    bool Read(std::istream& in);
    void Write(std::ostream& out) const;

private:
    std::string m_patientNo;
    std::string m_caseNo;
    std::string m_patientName;
};
