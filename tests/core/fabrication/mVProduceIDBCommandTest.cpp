#include "core/fabrication/mVProduceIDBCommand.h"

#include "../../common/ScratchDir.h"
#include "ApplianceTestUtil.h"
#include "common/MeshVolume.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVIDBFixture.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "kit/mVCommonCache.h"
#include "tools/samplecase/mVSampleAppliances.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The sample case's bracket stage with the sample system's shapes bound by tooth.
class IDBTray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The label letters need the font the build copies beside the programs.
        mVCommonCache::GetInstance()->SetFontFile(MOLVEX_TEXT_FONT);
        mVSampleCaseOptions options;
        options.jawArchSamples = 40;
        options.jawRidgeSamples = 8;
        m_model = mVSampleCase::Build(options);
        m_shapes = mVSampleAppliances::BracketShapes();
        mVPlan* plan = m_model->GetPlanMgr().FindPlan(mVSamplePlans::BracketPlanId);
        ASSERT_NE(plan, nullptr);
        m_stage = dynamic_cast<mVBracketStage*>(plan->GetStage(0));
        ASSERT_NE(m_stage, nullptr);
        for (mVBracket* bracket : m_stage->GetBrackets())
            for (const auto& shape : m_shapes)
                if (shape->GetFDI() == bracket->GetFDI())
                    bracket->SetBracketGeo(shape.get());
    }

    void TearDown() override { mVCommonCache::GetInstance()->SetFontFile(""); }

    bool Run(bool upper, double radius = 0.8)
    {
        mVProduceIDBCommand command(m_stage, upper);
        command.SetPatientNo(mVSampleCase::PatientNo);
        command.SetExportDir(m_dir.File("out"));
        command.SetRadius(radius);
        std::filesystem::create_directories(m_dir.File("out"));
        return command.Execute();
    }

    std::set<std::string> Written() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("out")))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::unique_ptr<mVModel> m_model;
    std::vector<std::unique_ptr<mVBracketGeo>> m_shapes;
    mVBracketStage* m_stage = nullptr;
    test_common::ScratchDir m_dir;
};

// The triangles of an STL welded by position, split into shells joined by shared edges; true
// when every shell is closed (each edge used once in each direction) and winds outwards.
::testing::AssertionResult ShellsClosedAndOriented(const std::string& path, size_t& shells)
{
    const std::unique_ptr<mVMesh> soup = mVReadWriteFile().ReadSTL(path);
    if (!soup || soup->GetFaceCount() == 0)
        return ::testing::AssertionFailure() << path << " is missing or empty";
    std::vector<mVPoint> corners;
    for (const mVFace& f : soup->GetFaces())
        for (int k = 0; k < 3; ++k)
            corners.push_back(soup->GetVertex(f.VtxId(k)).GetPos());
    mVMesh welded;
    welded.CreateFromPolygonSoup(corners);
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> directed;
    const int32_t faces = welded.GetFaceCount();
    for (int32_t i = 0; i < faces; ++i)
        for (int k = 0; k < 3; ++k)
            directed[{welded.GetFace(i).VtxId(k), welded.GetFace(i).VtxId((k + 1) % 3)}].push_back(
                i);
    std::vector<int32_t> shellOf(faces, -1);
    shells = 0;
    for (int32_t seed = 0; seed < faces; ++seed)
    {
        if (shellOf[seed] >= 0)
            continue;
        std::vector<int32_t> stack{seed}, members;
        shellOf[seed] = static_cast<int32_t>(shells);
        while (!stack.empty())
        {
            const int32_t f = stack.back();
            stack.pop_back();
            members.push_back(f);
            for (int k = 0; k < 3; ++k)
            {
                const int32_t a = welded.GetFace(f).VtxId(k);
                const int32_t b = welded.GetFace(f).VtxId((k + 1) % 3);
                const auto twin = directed.find({b, a});
                if (directed[{a, b}].size() != 1 || twin == directed.end() ||
                    twin->second.size() != 1)
                    return ::testing::AssertionFailure()
                           << path << ": shell " << shells << " is open or misoriented";
                const int32_t g = twin->second.front();
                if (shellOf[g] < 0)
                {
                    shellOf[g] = static_cast<int32_t>(shells);
                    stack.push_back(g);
                }
            }
        }
        auto shell = welded.CreateSubMesh(members, *std::make_unique<std::map<int32_t, int32_t>>());
        if (test_common::MeshVolume(*shell) <= 0.0)
            return ::testing::AssertionFailure()
                   << path << ": shell " << shells << " winds inwards";
        ++shells;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(IDBTray, UpperSegmentsGiveTheEndPartTheMiddlePartAndTheBracketFile)
{
    ASSERT_TRUE(Run(true));
    const std::set<std::string> expected = {"17-16-15-14-24-25-26-27.STL", "13-12-11-21-22-23.STL",
                                            "UpperBrackets.STL"};
    EXPECT_EQ(Written(), expected);
    size_t shells = 0;
    // End part: 8 jigs of 5 shells, two buccal tubes, the cross-arch tube, the label block and
    // its ten letters (at least one shell each).
    ASSERT_TRUE(ShellsClosedAndOriented(m_dir.File("out/17-16-15-14-24-25-26-27.STL"), shells));
    EXPECT_GE(shells, 8u * 5u + 4u + 10u);
    // Middle part: 6 jigs of 5 shells and a tube on each side.
    ASSERT_TRUE(ShellsClosedAndOriented(m_dir.File("out/13-12-11-21-22-23.STL"), shells));
    EXPECT_EQ(shells, 6u * 5u + 2u);
    // Every bracket of the segments, one box each.
    ASSERT_TRUE(ShellsClosedAndOriented(m_dir.File("out/UpperBrackets.STL"), shells));
    EXPECT_EQ(shells, 14u);
}

TEST_F(IDBTray, StageWithoutSegmentsMakesOneChainNamedAlone)
{
    m_stage->GetClinicGuide().SetIDBInfo({});
    ASSERT_TRUE(Run(false));
    const std::set<std::string> expected = {"37-36-35-34-33-32-31-41-42-43-44-45-46-47.STL",
                                            "LowerBrackets.STL"};
    EXPECT_EQ(Written(), expected);
    size_t shells = 0;
    // 14 jigs, the buccal tube once, the cross-arch tube, the label.
    ASSERT_TRUE(ShellsClosedAndOriented(
        m_dir.File("out/37-36-35-34-33-32-31-41-42-43-44-45-46-47.STL"), shells));
    EXPECT_GT(shells, 14u * 5u + 2u);
}

TEST_F(IDBTray, NoBracketsAndNoSegmentsWritesAnEmptyBracketFileAndFails)
{
    m_stage->GetClinicGuide().SetIDBInfo({});
    for (mVBracket* bracket : m_stage->GetBrackets())
        if (!bracket->IsUpper())
            m_stage->RemoveBracket(bracket);
    EXPECT_FALSE(Run(false));
    EXPECT_EQ(Written(), std::set<std::string>{"LowerBrackets.STL"});
    const std::unique_ptr<mVMesh> brackets =
        mVReadWriteFile().ReadSTL(m_dir.File("out/LowerBrackets.STL"));
    ASSERT_NE(brackets, nullptr);
    EXPECT_EQ(brackets->GetFaceCount(), 0);
}

TEST_F(IDBTray, LowerJawWithOnlyUpperSegmentsWritesNothing)
{
    EXPECT_FALSE(Run(false));
    EXPECT_TRUE(Written().empty());
}

TEST_F(IDBTray, EndBracketsInOneSegmentWriteNothing)
{
    m_stage->GetClinicGuide().SetIDBInfo(
        {{{17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27}, false}});
    EXPECT_FALSE(Run(true));
    EXPECT_TRUE(Written().empty());
}

TEST_F(IDBTray, EmptySegmentIsSkipped)
{
    auto segments = m_stage->GetClinicGuide().GetIDBInfo();
    segments.insert(segments.begin() + 1, mVClinicGuide::IDBSegment{});
    m_stage->GetClinicGuide().SetIDBInfo(segments);
    EXPECT_TRUE(Run(true));
    EXPECT_EQ(Written().size(), 3u);
}

TEST_F(IDBTray, BracketWithoutShapeOrFixtureFailsOnlyItsSegment)
{
    mVBracketGeo withoutFixture;
    for (mVBracketGeo* shape : {static_cast<mVBracketGeo*>(nullptr), &withoutFixture})
    {
        std::filesystem::remove_all(m_dir.File("out"));
        m_stage->GetToothBracket(12)->SetBracketGeo(shape);
        EXPECT_FALSE(Run(true));
        const std::set<std::string> expected = {"17-16-15-14-24-25-26-27.STL", "UpperBrackets.STL"};
        EXPECT_EQ(Written(), expected);
    }
}

TEST_F(IDBTray, SegmentFlagKeepsJigsAloneWithoutTubes)
{
    m_stage->GetClinicGuide().SetIDBInfo(
        {{{17, 16, 15, 14}, false}, {{13, 12, 11, 21, 22, 23}, true}, {{24, 25, 26, 27}, false}});
    ASSERT_TRUE(Run(true));
    size_t shells = 0;
    ASSERT_TRUE(ShellsClosedAndOriented(m_dir.File("out/13-12-11-21-22-23.STL"), shells));
    EXPECT_EQ(shells, 6u * 5u);
}

// The triangles of a binary STL, without the header (it carries the time of writing).
std::string StlBody(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return bytes.size() < 80 ? std::string() : bytes.substr(80);
}

// Radii that are not finite and positive leave the 1.0 mm tubes unchanged.
TEST_F(IDBTray, InvalidRadiusKeepsTheDefault)
{
    const std::string middle = m_dir.File("out/13-12-11-21-22-23.STL");
    ASSERT_TRUE(Run(true, 1.0));
    const std::string reference = StlBody(middle);
    for (const double radius : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
    {
        ASSERT_TRUE(Run(true, radius)) << radius;
        EXPECT_TRUE(StlBody(middle) == reference) << radius;
    }
    ASSERT_TRUE(Run(true, 0.8));
    EXPECT_FALSE(StlBody(middle) == reference);
}

TEST_F(IDBTray, UnwritableFolderIsReported)
{
    mVProduceIDBCommand command(m_stage, true);
    command.SetExportDir(m_dir.File("missing/folder"));
    EXPECT_FALSE(command.Execute());
}
} // namespace
