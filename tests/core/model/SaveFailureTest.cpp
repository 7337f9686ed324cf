// A save that fails once its temporary file exists says why in one debug line, in the words
// of the system's error: a file grown past the process's size limit (a forked child whose
// limit is a few bytes), or a disk with no room left (a small tmpfs; root only), which is
// called a full disk. The previous file stays and no temporary file is left.
#include "ModelTestUtil.h"
#include "common/CerrCapture.h"
#include "common/SmallDisk.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/src/ErrnoFileBuf.h"
#include "tools/samplecase/mVSampleCase.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <vector>

using model_test::ReadAll;
using model_test::WriteAll;

namespace
{
// Built for each test: its attachments point into the process-wide attachment library, which
// other tests of the program clear.
std::unique_ptr<mVModel> Sample()
{
    return mVSampleCase::Build(mVSampleCaseOptions::Light());
}

struct Save
{
    const char* name;
    const char* extension;
    std::function<bool(const mVModel& model, const std::string& path)> save;
};

void PrintTo(const Save& s, std::ostream* os)
{
    *os << s.name;
}

// Run in a forked child: it may write 1 KiB to a file; past it the system refuses with EFBIG
// (its signal ignored, so the write returns the error). Exits with 0 when the save failed,
// without running the process's destructors, which would remove the parent's scratch files.
[[noreturn]] void SaveUnderSizeLimit(const Save& s, const mVModel& model, const std::string& path)
{
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1024;
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::_Exit(s.save(model, path) ? 1 : 0);
}

class SaveFailureTest : public ::testing::TestWithParam<Save>
{
};
} // namespace

TEST_P(SaveFailureTest, FileTooLargeIsNamedAndThePreviousFileStays)
{
    const Save& s = GetParam();
    const std::unique_ptr<mVModel> model = Sample();
    ASSERT_NE(model->GetPlanMgr().GetActivePlan(), nullptr);
    model_test::ScratchDir dir;
    const std::string path = dir.File(std::string("case.") + s.extension);
    WriteAll(path, "previous");
    EXPECT_EXIT(SaveUnderSizeLimit(s, *model, path), ::testing::ExitedWithCode(0),
                "mVFileGuard: cannot write [^\n]*: File too large\n");
    EXPECT_EQ(ReadAll(path), "previous");
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST_P(SaveFailureTest, FullDiskIsNamedAndThePreviousFileStays)
{
    const Save& s = GetParam();
    const std::unique_ptr<mVModel> model = Sample();
    ASSERT_NE(model->GetPlanMgr().GetActivePlan(), nullptr);
    // Two pages: one for the previous file, one that the new one overfills.
    const test_common::SmallDisk disk(8192);
    if (disk.Path().empty())
        GTEST_SKIP() << "a small disk of our own needs root";
    const std::string path = disk.Path() + "/case." + s.extension;
    WriteAll(path, "previous");
    const test_common::CerrCapture debug;
    EXPECT_FALSE(s.save(*model, path));
    EXPECT_NE(debug.Text().find("mVFileGuard: cannot write " + path + ": the disk is full\n"),
              std::string::npos)
        << debug.Text();
    EXPECT_EQ(ReadAll(path), "previous");
    const std::filesystem::directory_iterator entries(disk.Path());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveFailureTest,
                         ::testing::Values(Save{"Model", "mvd",
                                                [](const mVModel& model, const std::string& path)
                                                { return model.SaveModelFile(path); }},
                                           Save{"Plan", "mvp",
                                                [](const mVModel& model, const std::string& path) {
                                                    return model.SavePlanFile(
                                                        path, *model.GetPlanMgr().GetActivePlan());
                                                }}),
                         [](const ::testing::TestParamInfo<Save>& info)
                         { return std::string(info.param.name); });

// The plan save hands its cause to the caller, for the user's warning.
TEST(PlanSaveCause, TellsTheCallerWhy)
{
    using Why = mVFileGuard::WriteFailure;
    const std::unique_ptr<mVModel> model = Sample();
    ASSERT_NE(model->GetPlanMgr().GetActivePlan(), nullptr);
    const mVPlan& plan = *model->GetPlanMgr().GetActivePlan();
    model_test::ScratchDir dir;
    Why why = Why::TooLarge;
    EXPECT_TRUE(model->SavePlanFile(dir.File("saved.mvp"), plan, &why));
    EXPECT_EQ(why, Why::None);
    EXPECT_FALSE(model->SavePlanFile(dir.File("missing") + "/plan.mvp", plan, &why));
    EXPECT_EQ(why, Why::CannotCreate);
    // One page: the plan does not fit.
    const test_common::SmallDisk disk(4096);
    if (disk.Path().empty())
        GTEST_SKIP() << "a small disk of our own needs root";
    EXPECT_FALSE(model->SavePlanFile(disk.Path() + "/plan.mvp", plan, &why));
    EXPECT_EQ(why, Why::DiskFull);
}

TEST(ErrnoFileBuf, ADeviceWithoutRoomIsAFullDisk)
{
    ErrnoFileBuf file;
    ASSERT_NE(file.open("/dev/full", std::ios::out | std::ios::binary), nullptr);
    std::ostream out(&file);
    EXPECT_EQ(file.Error(), 0);
    out << std::string(1 << 16, 'x');
    out.flush();
    EXPECT_FALSE(out.good());
    EXPECT_EQ(file.Error(), ENOSPC);
    EXPECT_EQ(file.Reason(), "the disk is full");
}
