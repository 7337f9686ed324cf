#pragma once
// Each test of a widget test program starts with the framework's process-wide records as a
// program of its own starts with them: many tests run in one process, and the case one test
// opened (its ids, addresses, photos), the login it used or what it changed in the process's
// copy of the sample case must not reach the tests after it.

#include "common/FolderCopy.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVRestfulApi.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace test_common
{
// Every field of the current case back to its start: online, no photos, no names or addresses.
// The folder of a case opened from disk stays (the record has no way to drop it without a
// warning), but an online record reads nothing from it.
inline void ForgetTheCurrentCase()
{
    mVCurrentCase& current = *mVCurrentCase::GetInstance();
    current.Reset();
    for (void (mVCurrentCase::*set)(const QString&) :
         {&mVCurrentCase::SetPatientNo, &mVCurrentCase::SetCaseNo, &mVCurrentCase::SetPatientName,
          &mVCurrentCase::SetApproval, &mVCurrentCase::SetPlanId, &mVCurrentCase::SetRecipeType,
          &mVCurrentCase::SetUpperModelUrl, &mVCurrentCase::SetLowerModelUrl,
          &mVCurrentCase::SetJawLowerTrackUrl, &mVCurrentCase::SetJawUpperUrl,
          &mVCurrentCase::SetDoctorName, &mVCurrentCase::SetCaseCurrentStage,
          &mVCurrentCase::SetCaseId, &mVCurrentCase::SetTreatmentVersionMain})
        (current.*set)(QString());
}

class FreshState : public ::testing::EmptyTestEventListener
{
public:
    // more: what else the program's tests share (the renderer's display settings, say).
    explicit FreshState(std::function<void()> more = {}) : m_more(std::move(more)) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        ForgetTheCurrentCase();
        mVRestfulApi::GetInstance()->SetLoginToken(QString());
        mVRestfulApi::GetInstance()->SetUserType(QString());
        EXPECT_TRUE(FolderCopy::GiveBackAtEachTest())
            << "a copy the tests share could not be made again as it was";
        if (m_more)
            m_more();
    }

private:
    std::function<void()> m_more;
};

inline void InstallFreshState(std::function<void()> more = {})
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState(std::move(more)));
}
} // namespace test_common
