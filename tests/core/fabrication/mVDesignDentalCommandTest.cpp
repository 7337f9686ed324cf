// Design models of the sample case: an open model of gum and crowns at the target positions,
// and its time-stamped file name under a fixed clock and a pinned time zone.

#include "core/fabrication/mVDesignDentalCommand.h"

#include "../../common/MeshInvariants.h"
#include "../../common/ParamNames.h"
#include "../../common/ScratchDir.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct mVDesignDentalCommandPrivateAccess
{
    // Lets a test read the path the command would write to, without executing it. The copies and
    // the commands with a null stage below are checked this way.
    static std::string FileName(const mVDesignDentalCommand& c) { return c.GetSTLFileName(); }
};

namespace
{
// 2024-03-05 14:07:09 UTC.
constexpr std::time_t FixedTime = 1709647629;

// Pins the time zone for one test and puts the previous one back.
class PinnedZone
{
public:
    explicit PinnedZone(const char* zone)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may stop being valid once the environment changes.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // The C library takes over a changed TZ when tzset runs; local time conversion is not
        // bound to reread the variable by itself.
        tzset();
    }
    ~PinnedZone()
    {
        // An empty m_old stands for a variable that was not set, so it is removed again rather
        // than set to an empty text.
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

class DesignDental : public ::testing::Test
{
protected:
    // The model is built once and shared by the suite. release() hands it to a raw static pointer,
    // so TearDownTestSuite has to delete it.
    static void SetUpTestSuite() { s_model = mVSampleCase::Build(mVSampleCaseOptions()).release(); }
    static void TearDownTestSuite()
    {
        delete s_model;
        s_model = nullptr;
    }
    static mVPlanStage* Aligner()
    {
        // The plan is used unchecked: if the sample case had no aligner plan, the test would crash
        // here rather than fail an expectation.
        return s_model->GetPlanMgr().FindPlan(mVSamplePlans::AlignerPlanId)->GetStage(0);
    }
    std::set<std::string> Written() const
    {
        std::set<std::string> names;
        // The walk lists folders as well as files, which is why the expected sets hold "out"
        // itself. Names are made relative to the scratch folder, so they do not depend on where it
        // lies.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.File("")))
            names.insert(std::filesystem::relative(entry.path(), m_dir.File("")).string());
        return names;
    }
    // Prepares a command without running it, so a test can still change a setting before Execute.
    // The export folder is created first, since the command fails on a missing one, as
    // FailuresLeaveNoFile shows.
    std::unique_ptr<mVDesignDentalCommand> Command(bool upper, const std::string& caseNo = "C77")
    {
        std::filesystem::create_directories(m_dir.File("out"));
        auto command = std::make_unique<mVDesignDentalCommand>(Aligner(), upper);
        command->SetCaseNo(caseNo);
        command->SetExportDir(m_dir.File("out"));
        command->SetClock([] { return FixedTime; });
        return command;
    }

    static mVModel* s_model;
    test_common::ScratchDir m_dir;
    // As a member, the zone is pinned before the test body runs and put back when the fixture is
    // destroyed, even if an assertion ends the test early. With no offset, the stamp equals the
    // UTC time of FixedTime.
    PinnedZone m_zone{"UTC0"};
};
mVModel* DesignDental::s_model = nullptr;

double NearestDistance(const mVMesh& mesh, const mVPoint& p)
{
    double distance = 0.0;
    mesh.NearestVxtId(p, distance);
    return distance;
}

TEST_F(DesignDental, UpperModelShowsTheTargetPositionsOpenAtTheBottom)
{
    const auto command = Command(true);
    ASSERT_TRUE(command->Execute());
    EXPECT_EQ(Written(), (std::set<std::string>{"out", "out/C77-U-2024-03-05-14-07-09.stl"}));
    const mVMesh& model = *command->GetResultMesh();
    EXPECT_TRUE(test_common::MeshInvariantsHold(model));
    // No bottom and no hole closing: the model keeps a boundary.
    std::vector<std::vector<int32_t>> loops;
    model.FindHoles(loops);
    EXPECT_FALSE(loops.empty());
    // Gum and welded crowns wind one way: no edge is run the same way by two faces.
    std::map<std::pair<int32_t, int32_t>, int> directed;
    int repeated = 0;
    // Counts directed edges. Faces (0,1,2) and (1,0,3) run their shared edge as 0-1 and 1-0, so
    // each direction is seen once; if the second were (0,1,3), 0-1 would reach 2 and be counted as
    // repeated.
    for (const mVFace& f : model.GetFaces())
        for (int k = 0; k < 3; ++k)
            if (++directed[std::make_pair(f.VtxId(k), f.VtxId((k + 1) % 3))] > 1)
                ++repeated;
    EXPECT_EQ(repeated, 0);
    for (mVTooth* tooth : s_model->GetTeeth())
    {
        if (!tooth->IsUpper())
            continue;
        // Vertex 0 serves as a probe: moved by the tooth's target transform, it must coincide with
        // a vertex of the model. A crown left at another position would miss it.
        const mVPoint tip =
            Aligner()->GetTargetStep(tooth)->GetTransform() * tooth->GetVertex(0).GetPos();
        EXPECT_LT(NearestDistance(model, tip), 1e-9) << tooth->GetFDI();
    }

    const std::unique_ptr<mVMesh> back =
        mVReadWriteFile().ReadSTL(m_dir.File("out/C77-U-2024-03-05-14-07-09.stl"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFaceCount(), model.GetFaceCount());
}

TEST_F(DesignDental, TwoRunsInOneSecondShareTheirFile)
{
    ASSERT_TRUE(Command(false)->Execute());
    // The fixed clock gives both runs the same stamp and so the same path; the second run must
    // succeed although the file already exists.
    ASSERT_TRUE(Command(false)->Execute());
    EXPECT_EQ(Written(), (std::set<std::string>{"out", "out/C77-L-2024-03-05-14-07-09.stl"}));
}

TEST_F(DesignDental, ACaseNumberCannotLeaveTheExportFolder)
{
    ASSERT_TRUE(Command(false, "../x")->Execute());
    EXPECT_EQ(Written(), (std::set<std::string>{"out", "out/.._x-L-2024-03-05-14-07-09.stl"}));
}

TEST_F(DesignDental, FailuresLeaveNoFile)
{
    // A stage made on its own belongs to no plan, and the command must then fail before it has a
    // result mesh.
    mVAlignerStage orphan;
    mVDesignDentalCommand command(&orphan, true);
    command.SetExportDir(m_dir.File("out"));
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(command.GetResultMesh(), nullptr);
    const auto missing = Command(true);
    // Command() has created "out", but the export now points at a folder that does not exist. The
    // listing must show neither a file nor a newly made "missing".
    missing->SetExportDir(m_dir.File("missing"));
    EXPECT_FALSE(missing->Execute());
    EXPECT_EQ(Written(), std::set<std::string>{"out"});
}

TEST_F(DesignDental, ACopyTakesTheSettingsButNotTheModel)
{
    const auto command = Command(true);
    ASSERT_TRUE(command->Execute());
    const mVDesignDentalCommand copy(*command);
    EXPECT_EQ(copy.GetResultMesh(), nullptr);
    EXPECT_EQ(mVDesignDentalCommandPrivateAccess::FileName(copy),
              m_dir.File("out") + "/C77-U-2024-03-05-14-07-09.stl");
    // Starts from a null stage and the lower jaw, so the "-U-" in the path below proves that the
    // assignment took over the jaw as well as the folder, case number and clock.
    mVDesignDentalCommand assigned(nullptr, false);
    assigned = *command;
    EXPECT_EQ(assigned.GetResultMesh(), nullptr);
    EXPECT_EQ(mVDesignDentalCommandPrivateAccess::FileName(assigned),
              m_dir.File("out") + "/C77-U-2024-03-05-14-07-09.stl");
}

struct StampCase
{
    const char* name;
    const char* zone;
    bool upper;
    std::string caseNo;
    const char* path;
};

void PrintTo(const StampCase& c, std::ostream* os)
{
    *os << c.name;
}

class DesignFileName : public ::testing::TestWithParam<StampCase>
{
};

TEST_P(DesignFileName, CarriesTheLocalTimeOfTheRun)
{
    // The zone must be pinned before the name is requested, as the stamp is in local time. This
    // suite does not use the DesignDental fixture, so it pins its own.
    const PinnedZone zone(GetParam().zone);
    mVDesignDentalCommand command(nullptr, GetParam().upper);
    command.SetExportDir("out");
    command.SetCaseNo(GetParam().caseNo);
    command.SetClock([] { return FixedTime; });
    EXPECT_EQ(mVDesignDentalCommandPrivateAccess::FileName(command), GetParam().path);
}

// POSIX zone texts count hours west as positive: "CST-8" is eight hours ahead of UTC, turning
// 14:07 into 22:07, and "PST15" is fifteen behind, giving 23:07 on the day before. In the last
// case the slash, the backslash and the line feed each become an underscore.
INSTANTIATE_TEST_SUITE_P(
    Names, DesignFileName,
    ::testing::Values(
        StampCase{"Example", "UTC0", true, "C77", "out/C77-U-2024-03-05-14-07-09.stl"},
        StampCase{"LowerJaw", "UTC0", false, "C77", "out/C77-L-2024-03-05-14-07-09.stl"},
        StampCase{"EightHoursEast", "CST-8", true, "C77", "out/C77-U-2024-03-05-22-07-09.stl"},
        StampCase{"FifteenHoursWest", "PST15", true, "C77", "out/C77-U-2024-03-04-23-07-09.stl"},
        StampCase{"EmptyCase", "UTC0", true, "", "out/-U-2024-03-05-14-07-09.stl"},
        StampCase{"Separators", "UTC0", true, "a/b\\c\n", "out/a_b_c_-U-2024-03-05-14-07-09.stl"}),
    test_common::ByName());
} // namespace
