// The sample case program: the local case folder it writes reopens as the case built in
// memory, and the same seed and clock give the same bytes.

#include "tools/samplecase/mVSampleCase.h"

#include "common/ScratchDir.h"
#include "core/mesh/mVReadWriteFile.h"
#include "core/model/ModelFileTestUtil.h"
#include "core/model/ModelTestUtil.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "core/model/mVTrackJaw.h"
#include "math/mVFrame.h"
#include "tools/samplecase/mVSampleTrackJaw.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace
{
using model_test::Body;
using model_test::BodyOffset;
using model_test::ExpectSameTeeth;
using model_test::ReadAll;
using test_common::ScratchDir;

// The jaws, gums and crowns are built face by face: every one is a well-formed mesh (edges
// derived once, each naming its faces).
TEST(mVSampleCase, BuiltMeshesHoldTheMeshInvariants)
{
    const std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions());
    std::vector<mVEntity*> entities;
    model->GetEntities(entities);
    int meshes = 0;
    for (const mVEntity* entity : entities)
        if (const auto* mesh = dynamic_cast<const mVMesh*>(entity))
        {
            EXPECT_TRUE(test_common::MeshInvariantsHold(*mesh)) << entity->GetID();
            ++meshes;
        }
    EXPECT_EQ(meshes, 2 + 2 + 28); // jaws, gums, crowns
}

// The generator program writes the local case folder; the case reopens identically and the
// same seed and clock give the same bytes.
TEST(mVSampleCaseProgram, WritesACaseThatReopensIdentically)
{
    ScratchDir dir;
    const std::string exe = MV_SAMPLECASE_EXE;
    for (const char* run : {"a", "b"})
        ASSERT_EQ(std::system((exe + " --seed 3 --out " + dir.File(run) + " > /dev/null").c_str()),
                  0);
    const std::string folder = dir.File("a") + "/20240917-Sample/C0001";
    const std::string mvd = mVSampleCase::ModelPath(folder);
    const std::string mvm = mVSampleCase::MeasurePath(folder);
    EXPECT_EQ(mvd, folder + "/20240917-C0001.mvd");
    // The eleven photos depend on the seed only.
    for (const char* photo : {"FrontalRepose", "FrontalSmile", "Profile", "ProfileSmile", "Upper",
                              "Lower", "Right", "Anterior", "Left", "Cephalometric", "Panoramic"})
    {
        const std::string file = folder + "/" + photo + ".jpg";
        const std::string x = ReadAll(file);
        ASSERT_FALSE(x.empty()) << file;
        EXPECT_EQ(x, ReadAll(dir.File("b") + file.substr(dir.File("a").size()))) << file;
    }
    for (const std::string& file :
         {mvd, mvm, folder + "/upperJaw.stl", folder + "/lowerJaw.stl",
          mVSampleCase::FollowUpModelPath(folder), mVSampleCase::FollowUpScanPath(folder, true),
          mVSampleCase::FollowUpScanPath(folder, false)})
    {
        const std::string other = dir.File("b") + file.substr(dir.File("a").size());
        const std::string x = ReadAll(file), y = ReadAll(other);
        ASSERT_FALSE(x.empty()) << file;
        // The case-file frame and the STL header hold the clock (time, and the verify
        // number drawn from it); the rest depends on the seed only.
        const bool caseFile = file.find(".mv") != std::string::npos;
        const size_t head = caseFile ? BodyOffset(x) : 80;
        EXPECT_EQ(x.substr(head), y.substr(caseFile ? BodyOffset(y) : 80)) << file;
        if (x.substr(0, head) == y.substr(0, head))
        {
            EXPECT_EQ(x, y) << file;
        }
    }

    // The jaw-motion file holds no clock.
    const std::string mvj = mVSampleTrackJaw::Path(folder);
    EXPECT_EQ(ReadAll(mvj), ReadAll(dir.File("b") + mvj.substr(dir.File("a").size())));

    mVModel model;
    ASSERT_TRUE(model.OpenModelFile(mvd));
    ASSERT_TRUE(model.OpenMeasureFile(mvm));
    ASSERT_TRUE(model.OpenTrackJaw(mvj));
    EXPECT_EQ(ReadAll(mvj), mVSampleTrackJaw::Bytes());
    EXPECT_EQ(model.GetJaws().size(), 2u);
    EXPECT_EQ(model.GetGums().size(), 2u);
    std::set<int32_t> fdis;
    for (const mVTooth* tooth : model.GetTeeth())
        fdis.insert(tooth->GetFDI());
    std::set<int32_t> expected;
    for (const int q : {1, 2, 3, 4})
        for (int u = 1; u <= 7; ++u)
            expected.insert(10 * q + u);
    EXPECT_EQ(fdis, expected);
    EXPECT_EQ(model.GetMeasureData().GetMeasures().size(), 4u);
    EXPECT_NE(model.GetMeasureData().GetImageMeasure(CephalometricMeasure), nullptr);
    // Landmarks are fractions along the sides of the photo that shows them.
    for (const mVImageMeasure* measure : model.GetMeasureData().GetMeasures())
        for (const mVImagePoint& point : measure->GetMeasurePoint())
        {
            EXPECT_GT(point.X(), 0.0);
            EXPECT_LT(point.X(), 1.0);
            EXPECT_GT(point.Y(), 0.0);
            EXPECT_LT(point.Y(), 1.0);
        }

    // The same case built in memory matches what was read, and reading changes nothing.
    const std::unique_ptr<mVModel> built = mVSampleCase::Build(
        []
        {
            mVSampleCaseOptions o;
            o.seed = 3;
            return o;
        }());
    ExpectSameTeeth(*built, model);
    ASSERT_TRUE(model.SaveModelFile(dir.File("again.mvd")));
    EXPECT_EQ(Body(ReadAll(dir.File("again.mvd"))), Body(ReadAll(mvd)));
    mVPoint mid;
    EXPECT_TRUE(model.GetIncisorMidPoint(true, mid));
    mVFrame view;
    ASSERT_TRUE(model.TryGetViewFrame(mV::FrontView, view));
    EXPECT_EQ(view.DirX(), mVVector(0, 1, 0)); // the mid plane x = 0 agrees with the jaw

    // The jaw scans are the jaws' own faces.
    const std::unique_ptr<mVMesh> scan = mVReadWriteFile().ReadSTL(folder + "/upperJaw.stl");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetFaceCount(), model.GetJaw(true)->GetFaceCount());
}
// The sample's jaw-motion file reads back: its chewing gives the hinge axis it turns about,
// its movements are offered, and its move matrix is not the identity.
TEST(mVSampleTrackJaw, FileReadsBackWithItsHingeAxis)
{
    mVModel model;
    ASSERT_TRUE(model.ReadTrackJawString(mVSampleTrackJaw::Bytes()));
    const mVTrackJaw& record = *model.GetTrackJaw();
    mVPoint a, b;
    mVSampleTrackJaw::HingeCondyles(a, b);
    const std::vector<mVPoint> condyles = record.GetCondylePts();
    EXPECT_NEAR(condyles[0].DistanceToPoint(a), 0.0, 1e-6);
    EXPECT_NEAR(condyles[1].DistanceToPoint(b), 0.0, 1e-6);
    for (const char* name : {"Left", "Right", "Front", "Retraction", "Open"})
        EXPECT_GT(record.GetTrack(name).size(), 10u) << name;
    const mVMatrix move = record.GetMoveMatrix();
    EXPECT_FALSE(move.IsIdentity());
    EXPECT_TRUE(move.HasValue());
    EXPECT_EQ(record.GetTexts()[2], mVSampleCase::CaseNo);
}
} // namespace
