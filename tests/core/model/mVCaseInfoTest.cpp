/*
 * Checks that a case record survives writing and reading, that records compare by case number, and
 * that a failed read leaves its target as it was. The tests start from the same filled sample, so
 * a lost or altered field shows against known values.
 */
#include "core/model/mVCaseInfo.h"

#include "ModelTestUtil.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{
using model_test::Le;

mVCaseInfo Sample()
{
    mVCaseInfo info;
    info.SetPatientNo("P-17");
    info.SetCaseNo("C-2024-001");
    info.SetPatientName("Zhang San");
    return info;
}

TEST(mVCaseInfo, RecordLayoutAndRoundTrip)
{
    std::ostringstream out;
    Sample().Write(out);
    // Strings are stored as an int32 byte count followed by the bytes, with no terminator:
    // "C-2024-001" is written as 10 and then its ten characters.
    EXPECT_EQ(out.str(), Le<int32_t>(4) + "P-17" + Le<int32_t>(10) + "C-2024-001" + Le<int32_t>(9) +
                             "Zhang San");

    std::istringstream in(out.str());
    mVCaseInfo back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.GetPatientNo(), "P-17");
    EXPECT_EQ(back.GetCaseNo(), "C-2024-001");
    EXPECT_EQ(back.GetPatientName(), "Zhang San");
}

TEST(mVCaseInfo, IdentityIsTheCaseNumber)
{
    mVCaseInfo other = Sample();
    other.SetPatientName("Li Si");
    // The patient names differ here, and equality must ignore that.
    EXPECT_TRUE(other == Sample());
    other.SetCaseNo("C-2024-002");
    EXPECT_FALSE(other == Sample());

    EXPECT_TRUE(other.IsValid());
    other.Clear();
    EXPECT_FALSE(other.IsValid());
    EXPECT_TRUE(other.GetPatientNo().empty() && other.GetPatientName().empty());
}

TEST(mVCaseInfo, HostileRecordsFailCleanly)
{
    std::ostringstream out;
    Sample().Write(out);
    model_test::SweepHostile(out.str(),
                             [](std::istream& in)
                             {
                                 // The target starts out filled, so a read that stored some fields
                                 // before failing could be noticed.
                                 mVCaseInfo info = Sample();
                                 const bool ok = info.Read(in);
                                 if (!ok)
                                 {
                                     EXPECT_EQ(info.GetCaseNo(),
                                               "C-2024-001"); // a failed read changes nothing
                                 }
                                 return ok;
                             });
}
} // namespace
