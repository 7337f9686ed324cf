#pragma once
// The text fields of the current case's record, each by its setter and its getter, in the
// record's order: for tests that fill or compare the record whole.

#include "framework/mVCurrentCase.h"

#include <QString>

namespace test_common
{
struct CurrentCaseField
{
    void (mVCurrentCase::*set)(const QString&);
    const QString& (mVCurrentCase::*get)() const;
};

inline const CurrentCaseField kCurrentCaseFields[] = {
    {&mVCurrentCase::SetPatientNo, &mVCurrentCase::GetPatientNo},
    {&mVCurrentCase::SetCaseNo, &mVCurrentCase::GetCaseNo},
    {&mVCurrentCase::SetPatientName, &mVCurrentCase::GetPatientName},
    {&mVCurrentCase::SetApproval, &mVCurrentCase::GetApproval},
    {&mVCurrentCase::SetPlanId, &mVCurrentCase::GetPlanId},
    {&mVCurrentCase::SetRecipeType, &mVCurrentCase::GetRecipeType},
    {&mVCurrentCase::SetUpperModelUrl, &mVCurrentCase::GetUpperModelUrl},
    {&mVCurrentCase::SetLowerModelUrl, &mVCurrentCase::GetLowerModelUrl},
    {&mVCurrentCase::SetJawLowerTrackUrl, &mVCurrentCase::GetJawLowerTrackUrl},
    {&mVCurrentCase::SetJawUpperUrl, &mVCurrentCase::GetJawUpperUrl},
    {&mVCurrentCase::SetDoctorName, &mVCurrentCase::GetDoctorName},
    {&mVCurrentCase::SetCaseCurrentStage, &mVCurrentCase::GetCaseCurrentStage},
    {&mVCurrentCase::SetCaseId, &mVCurrentCase::GetCaseId},
    {&mVCurrentCase::SetTreatmentVersionMain, &mVCurrentCase::GetTreatmentVersionMain}};
} // namespace test_common
