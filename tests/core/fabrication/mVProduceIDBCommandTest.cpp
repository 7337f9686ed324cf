#include "core/fabrication/mVProduceIDBCommand.h"

#include "../../common/ScratchDir.h"
#include "../mesh/BooleanOracle.h"
#include "ApplianceTestUtil.h"
#include "common/MeshBuilders.h"
#include "common/MeshVolume.h"
#include "core/mesh/mVCreateTextMeshCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVIDBFixture.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "kit/mVCommonCache.h"
#include "math/mVFrame.h"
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

struct mVProduceIDBCommandPrivateAccess
{
    // The cut jigs of one chain of brackets.
    static std::unique_ptr<mVMesh> Jigs(const mVProduceIDBCommand& command,
                                        const std::vector<mVBracket*>& brackets, bool segmentFlag)
    {
        mVProduceIDBCommand::BracketChain chain;
        chain.brackets = brackets;
        chain.segmentFlag = segmentFlag;
        return std::unique_ptr<mVMesh>(command.CreatePositionMesh(chain));
    }
    // The joined end segments of the stage's chains, and the lingual foot points of the head
    // and the tail chain.
    static std::unique_ptr<mVMesh> HeadTail(mVProduceIDBCommand& command,
                                            std::vector<mVPoint>& head, std::vector<mVPoint>& tail)
    {
        std::vector<mVProduceIDBCommand::BracketChain> chains;
        if (!command.SortBracket(chains))
            return nullptr;
        const auto& last = chains.size() > 1 ? chains[1] : chains[0];
        command.CollectFootPointChain(chains[0], mV::Lingual, head);
        command.CollectFootPointChain(last, mV::Lingual, tail);
        return std::unique_ptr<mVMesh>(command.ExportHeadTailSegment(chains[0], last));
    }
};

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

// The faces joined to face 0 through shared vertices, as a mesh of their own.
std::unique_ptr<mVMesh> PartOfFirstFace(const mVMesh& mesh)
{
    std::set<int32_t> part{0};
    std::vector<int32_t> stack{0}, around;
    while (!stack.empty())
    {
        const int32_t f = stack.back();
        stack.pop_back();
        for (int k = 0; k < 3; ++k)
        {
            mesh.GetAdjacentFaces(mesh.GetFace(f).VtxId(k), around, false);
            for (const int32_t g : around)
                if (part.insert(g).second)
                    stack.push_back(g);
        }
    }
    std::map<int32_t, int32_t> ids;
    return mesh.CreateSubMesh(std::vector<int32_t>(part.begin(), part.end()), ids);
}

// Teeth 12, its neighbour 11 and tooth 14 (no neighbour of 12) become balls that bite into
// the underside of the slab of bracket 12's jig; tooth 13, the other neighbour, stays clear of
// it. Without the segment flag the jig loses the balls of 12 and 11, with it only that of 12.
// The cut keeps the largest part of the jig, its slab; CGAL's boolean of the placed slab and
// those balls gives the volume left.
TEST_F(IDBTray, JigsLoseTheirToothAndItsNeighboursOnly)
{
    mVBracket* bracket = m_stage->GetToothBracket(12);
    ASSERT_NE(bracket, nullptr);
    const mVMatrix placement =
        m_stage->GetStartStep(bracket->GetTooth())->GetTransform() * bracket->GetTransform();
    struct Ball
    {
        int fdi;
        mVPoint centre; // in the bracket's frame
        double radius;
    };
    std::map<int, std::unique_ptr<mVMesh>> balls;
    for (const Ball& ball : {Ball{12, {-1.5, 0, 2.6}, 1.0}, Ball{11, {1.5, 0, 2.6}, 0.9},
                             Ball{14, {0, 1.2, 2.7}, 0.6}})
    {
        auto world = test_common::MakeSphere(ball.radius, ball.centre, 3);
        world->Transform(placement);
        mVTooth* tooth = m_model->GetTooth(ball.fdi);
        ASSERT_NE(tooth, nullptr);
        mVMatrix toTooth = m_stage->GetStartStep(tooth)->GetTransform();
        ASSERT_TRUE(toTooth.Inverse());
        mVMesh local(*world);
        local.Transform(toTooth);
        tooth->CopyGeometry(local);
        balls[ball.fdi] = std::move(world);
    }
    mVMesh fixture(*bracket->GetBracketGeo()->GetFixture());
    fixture.Transform(placement);
    const std::unique_ptr<mVMesh> slab = PartOfFirstFace(fixture);
    const double whole = test_common::MeshVolume(*slab);
    ASSERT_GT(whole, 0.5 * test_common::MeshVolume(fixture));

    struct Row
    {
        bool segmentFlag;
        std::vector<int> cut;
    };
    mVProduceIDBCommand command(m_stage, true);
    for (const Row& row : {Row{false, {12, 11}}, Row{true, {12}}})
    {
        mVMesh tool;
        for (const int fdi : row.cut)
        {
            std::map<int32_t, int32_t> none;
            tool.MergeMesh(balls[fdi].get(), none);
        }
        double expected = 0.0;
        ASSERT_TRUE(CgalBooleanVolume(*slab, tool, 1, expected));
        ASSERT_LT(expected, whole - 0.5);
        const auto jigs =
            mVProduceIDBCommandPrivateAccess::Jigs(command, {bracket}, row.segmentFlag);
        ASSERT_NE(jigs, nullptr) << row.segmentFlag;
        EXPECT_NEAR(test_common::MeshVolume(*jigs), expected, 1e-6 * whole) << row.segmentFlag;
    }
}

// The label stands in the plane of the lingual feet, 10 across the arch from the middle of
// the chord from the first to the last foot; the lower jaw's letters read along that chord
// (frame X = u, Y = w), the upper jaw's are turned by half a turn about the plane's normal
// (X = -u, Y = -w). Every top point of the letters, made by the text command alone and placed
// so, is a vertex of the joined end part.
TEST_F(IDBTray, TheUpperLabelIsTurnedByHalfATurn)
{
    for (const bool upper : {false, true})
    {
        if (!upper)
            m_stage->GetClinicGuide().SetIDBInfo({});
        mVProduceIDBCommand command(m_stage, upper);
        command.SetPatientNo(mVSampleCase::PatientNo);
        command.SetRadius(0.8);
        std::vector<mVPoint> a, b;
        const auto part = mVProduceIDBCommandPrivateAccess::HeadTail(command, a, b);
        ASSERT_NE(part, nullptr) << upper;

        std::vector<mVPoint> all = a;
        all.insert(all.end(), b.begin(), b.end());
        const std::unique_ptr<mVFrame> fit = mVFrame::CreateByPCA(all);
        ASSERT_NE(fit, nullptr);
        mVVector n = fit->DirZ();
        const mVBracket* first = m_stage->GetToothBracket(upper ? 17 : 37);
        if (n % first->GetTooth()->GetParent()->GetFrame().DirZ() < 0.0)
            n = n * -1.0;
        n.Normalize();
        const mVPoint origin = fit->GetOrigin();
        const auto onPlane = [&](const mVPoint& p) { return p - n * ((p - origin) % n); };
        mVVector u = (b.back() - a.front()) - n * ((b.back() - a.front()) % n);
        u.Normalize();
        mVVector w = n * u;
        w.Normalize();
        const mVPoint q = onPlane(a.front() + (b.back() - a.front()) * 0.5) + w * 10.0;
        const mVVector x = upper ? u * -1.0 : u, y = upper ? w * -1.0 : w;

        mVCreateTextMeshCommand text(std::string(mVSampleCase::PatientNo) + (upper ? "-U" : "-L"),
                                     10.0);
        text.SetExtrudeDepth(2.0);
        ASSERT_TRUE(text.Execute());
        const std::unique_ptr<mVMesh> letters{text.GetResultMesh()};
        int tops = 0;
        for (const mVVertex& v : letters->GetVertices())
        {
            const mVPoint& p = v.GetPos();
            if (std::abs(p[2] - 2.0) > 1e-9)
                continue;
            ++tops;
            double distance = 0.0;
            part->NearestVxtId(q + x * p[0] + y * p[1] + n * 2.0, distance);
            EXPECT_LT(distance, 1e-6) << upper << " (" << p[0] << ", " << p[1] << ")";
        }
        EXPECT_GT(tops, 20) << upper;
    }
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
