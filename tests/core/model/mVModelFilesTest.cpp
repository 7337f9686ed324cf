// The model and measure files of the case model: round trips, the golden file of an
// independent writer, refused files, hostile bytes, and the sample case generator.
#include "GoldenModelFile.h"
#include "ModelFileTestUtil.h"
#include "ModelTestUtil.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/mesh/mVReadWriteFile.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVFaceProfile.h"
#include "core/model/mVGum.h"
#include "core/model/mVHingeAxis.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawBone.h"
#include "core/model/mVMidPlane.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "math/mVFrame.h"
#include "tools/samplecase/mVSampleCase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <set>

using model_test::Body;
using model_test::BodyOffset;
using model_test::ExpectSameTeeth;
using model_test::Le;
using model_test::ReadAll;
using model_test::ScratchDir;
using model_test::WriteAll;

namespace
{
// The image with its version text replaced by one of the same length.
std::string WithVersion(std::string image, const std::string& from, const std::string& to)
{
    const size_t at = image.find("#" + from + "#");
    EXPECT_NE(at, std::string::npos);
    image.replace(at + 1, from.size(), to);
    return image;
}

// The image cut to n bytes with its length word patched, so the frame still checks.
std::string Truncated(const std::string& image, size_t n)
{
    std::string cut = image.substr(0, n);
    cut.replace(0, 4, Le(static_cast<int32_t>(n)));
    return cut;
}

std::vector<int32_t> Ids(const std::vector<mVEntity*>& list)
{
    std::vector<int32_t> ids;
    for (const mVEntity* e : list)
        ids.push_back(e->GetID());
    return ids;
}

template <typename T> std::vector<mVEntity*> AsEntities(const std::vector<T*>& list)
{
    return std::vector<mVEntity*>(list.begin(), list.end());
}

std::vector<int32_t> AllIds(const mVModel& model)
{
    std::vector<mVEntity*> all;
    model.GetEntities(all);
    return Ids(all);
}

std::unique_ptr<mVModel> SampleWithBonesAndAxis()
{
    std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions());
    auto axis = std::make_unique<mVHingeAxis>();
    const mVPoint condyles[2] = {mVPoint(-48, -70, 20), mVPoint(48, -70, 20)};
    axis->SetCondylePoint(condyles);
    model->AddEntity(axis.release());
    for (const bool upper : {true, false})
    {
        auto bone = std::make_unique<mVJawBone>();
        test_common::BuildSquare(*bone, upper ? 20.0 : -20.0);
        bone->SetUpper(upper);
        model->AddEntity(bone.release());
    }
    return model;
}

TEST(mVModelFiles, ModelRoundTripKeepsEveryKindIdsParentsAndOrder)
{
    ScratchDir dir;
    const std::unique_ptr<mVModel> saved = SampleWithBonesAndAxis();
    const std::string path = dir.File("case.mvd");
    ASSERT_TRUE(saved->SaveModelFile(path));

    mVModel opened;
    ASSERT_TRUE(opened.OpenModelFile(path));
    EXPECT_EQ(opened.GetCaseInfo().GetPatientNo(), mVSampleCase::PatientNo);
    EXPECT_EQ(opened.GetCaseInfo().GetCaseNo(), mVSampleCase::CaseNo);
    EXPECT_EQ(opened.GetCaseInfo().GetPatientName(), mVSampleCase::PatientName);
    EXPECT_EQ(AllIds(opened), AllIds(*saved));
    EXPECT_EQ(Ids(AsEntities(opened.GetJaws())), Ids(AsEntities(saved->GetJaws())));
    EXPECT_EQ(Ids(AsEntities(opened.GetGums())), Ids(AsEntities(saved->GetGums())));
    EXPECT_EQ(Ids(AsEntities(opened.GetJawBones())), Ids(AsEntities(saved->GetJawBones())));
    ExpectSameTeeth(*saved, opened);
    for (const mVGum* gum : opened.GetGums())
        EXPECT_EQ(gum->GetParent(), opened.GetJaw(gum->IsUpper()));
    ASSERT_NE(opened.GetHingeAxis(), nullptr);
    EXPECT_EQ(opened.GetHingeAxis()->GetID(), saved->GetHingeAxis()->GetID());
    EXPECT_EQ(opened.GetEntityByID(opened.GetTeeth()[5]->GetID()), opened.GetTeeth()[5]);
    std::vector<mVEntity*> entities;
    opened.GetEntities(entities);
    for (const mVEntity* entity : entities)
        if (const auto* mesh = dynamic_cast<const mVMesh*>(entity))
        {
            EXPECT_TRUE(test_common::MeshInvariantsHold(*mesh)) << entity->GetID();
        }

    // Ids re-seeded above the largest one read.
    const std::vector<int32_t> ids = AllIds(opened);
    EXPECT_EQ(mVEntity::GetNextID(), *std::max_element(ids.begin(), ids.end()) + 1);

    // What was read is written back byte for byte (the frame's time and number aside).
    const std::string again = dir.File("again.mvd");
    ASSERT_TRUE(opened.SaveModelFile(again));
    EXPECT_EQ(Body(ReadAll(again)), Body(ReadAll(path)));
    // The header says 2.0 for the version-2 body.
    EXPECT_NE(ReadAll(path).find("#mvd#2.0#"), std::string::npos);
}

TEST(mVModelFiles, GoldenFileOfAnIndependentWriter)
{
    ScratchDir dir;
    const std::string path = dir.File("golden.mvd");
    WriteAll(path, kGoldenModelFile);

    mVModel model;
    ASSERT_TRUE(model.OpenModelFile(path));
    EXPECT_EQ(model.GetCaseInfo().GetPatientNo(), "P-7");
    EXPECT_EQ(model.GetCaseInfo().GetCaseNo(), "C9");
    EXPECT_EQ(model.GetCaseInfo().GetPatientName(), "Zhang");
    EXPECT_EQ(AllIds(model), (std::vector<int32_t>{120, 140, 130, 150, 250}));
    const mVTooth* tooth = model.GetTooth(11);
    ASSERT_NE(tooth, nullptr);
    EXPECT_EQ(tooth->GetParent(), model.GetJaw(true));
    EXPECT_EQ(tooth->GetFrame().GetOrigin(), mVPoint(2, 2, 2));
    EXPECT_EQ(tooth->GetToothBorder(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(tooth->GetGumLine().GetOwnerMesh(), tooth);
    EXPECT_EQ(tooth->GetGumLine().GetCenterVtx(), 1);
    EXPECT_EQ(tooth->GetGumLine().GetVtxType(2), mV::BorderControl2);
    ASSERT_EQ(tooth->GetToothRef().GetFeatureVtx().size(), 1u);
    EXPECT_FALSE(tooth->GetToothRef().GetFeatureVtx()[0].IsBuccal());
    EXPECT_EQ(tooth->GetToothRef().GetFeatureVtx()[0].GetVtxId(), 2);
    ASSERT_NE(tooth->GetToothRef().GetFacc(), nullptr);
    EXPECT_EQ(tooth->GetToothRef().GetFacc()->GetFAPoint(), mVPoint(2, 1, 2));
    EXPECT_EQ(tooth->GetToothRef().GetFacc()->GetCurve(), nullptr);
    EXPECT_EQ(tooth->GetToothRef().GetCenterCurve()->GetDistalVtx(), 2);
    EXPECT_EQ(model.GetGum(true)->GetParent(), model.GetJaw(true));
    ASSERT_NE(model.GetHingeAxis(), nullptr);
    ASSERT_EQ(model.GetJawBones().size(), 1u);
    EXPECT_FALSE(model.GetJawBones()[0]->IsUpper());
    // Largest id 250: the next entity gets 251.
    EXPECT_EQ(mVMesh().GetID(), 251);

    // The system writes the very body the independent writer wrote.
    ASSERT_TRUE(model.SaveModelFile(dir.File("resaved.mvd")));
    EXPECT_EQ(Body(ReadAll(dir.File("resaved.mvd"))), Body(kGoldenModelFile));

    // In memory the frame goes unchecked and only the version-1 part is read.
    mVModel fromString;
    ASSERT_TRUE(fromString.ReadMvdString(kGoldenModelFile));
    EXPECT_EQ(AllIds(fromString), (std::vector<int32_t>{120, 140, 130}));
    EXPECT_EQ(fromString.GetHingeAxis(), nullptr);
}

TEST(mVModelFiles, VersionsAndExtensions)
{
    ScratchDir dir;
    // Version 1.0: read up to the gums.
    WriteAll(dir.File("v1.mvd"), WithVersion(kGoldenModelFile, "2.0", "1.0"));
    mVModel v1;
    ASSERT_TRUE(v1.OpenModelFile(dir.File("v1.mvd")));
    EXPECT_EQ(v1.GetTeeth().size(), 1u);
    EXPECT_EQ(v1.GetHingeAxis(), nullptr);
    EXPECT_TRUE(v1.GetJawBones().empty());

    // The extension is compared in lower case.
    WriteAll(dir.File("CASE.MVD"), kGoldenModelFile);
    mVModel upper;
    EXPECT_TRUE(upper.OpenModelFile(dir.File("CASE.MVD")));
    EXPECT_TRUE(upper.SaveModelFile(dir.File("COPY.MVD")));

    struct Refused
    {
        const char* what;
        std::string name;
        std::string bytes;
    };
    std::string badCode = kGoldenModelFile;
    badCode[12] = badCode[12] == '5' ? '6' : '5'; // first digit of the verify code
    const std::vector<Refused> refused = {
        {"version 3.0", "v3.mvd", WithVersion(kGoldenModelFile, "2.0", "3.0")},
        {"wrong extension", "case.stl", kGoldenModelFile},
        {"measure extension", "case.mvm", kGoldenModelFile},
        {"length word", "long.mvd", kGoldenModelFile + "x"},
        {"verify code", "code.mvd", badCode},
        {"empty", "empty.mvd", ""},
    };
    for (const Refused& r : refused)
    {
        WriteAll(dir.File(r.name), r.bytes);
        mVModel model;
        EXPECT_FALSE(model.OpenModelFile(dir.File(r.name))) << r.what;
        EXPECT_TRUE(AllIds(model).empty()) << r.what;
        EXPECT_TRUE(model.GetCaseInfo().GetCaseNo().empty()) << r.what;
    }
    EXPECT_FALSE(mVModel().OpenModelFile(dir.File("missing.mvd")));

    // A jaw-bone count of 0 or below stands for none.
    std::string noBones = kGoldenModelFile;
    noBones.replace(noBones.find(Le<int32_t>(250)) - 8, 4, Le<int32_t>(-1));
    WriteAll(dir.File("nobones.mvd"), noBones);
    mVModel withoutBones;
    EXPECT_TRUE(withoutBones.OpenModelFile(dir.File("nobones.mvd")));
    EXPECT_NE(withoutBones.GetHingeAxis(), nullptr);
    EXPECT_TRUE(withoutBones.GetJawBones().empty());

    // Savers: wrong extension or a folder that does not exist.
    mVModel model;
    EXPECT_FALSE(model.SaveModelFile(dir.File("case.mvm")));
    EXPECT_FALSE(model.SaveMeasureFile(dir.File("case.mvd")));
    EXPECT_FALSE(model.SaveModelFile(dir.File("no/such/folder/case.mvd")));
    EXPECT_FALSE(model.SaveMeasureFile(dir.File("no/such/folder/case.mvm")));
}

TEST(mVModelFiles, IdsBelowOneHundredReseedTo100AndBonesAreShown)
{
    ScratchDir dir;
    mVModel model;
    auto jaw = std::make_unique<mVJaw>();
    test_common::BuildSquare(*jaw);
    jaw->SetID(7);
    model.AddEntity(jaw.release());
    auto bone = std::make_unique<mVJawBone>();
    test_common::BuildSquare(*bone, 3.0);
    bone->SetID(8);
    bone->SetVisible(false);
    model.AddEntity(bone.release());
    ASSERT_TRUE(model.SaveModelFile(dir.File("low.mvd")));
    mVEntity::SetNextID(5000);
    mVModel opened;
    ASSERT_TRUE(opened.OpenModelFile(dir.File("low.mvd")));
    EXPECT_EQ(opened.GetJaws()[0]->GetID(), 7);
    ASSERT_EQ(opened.GetJawBones().size(), 1u);
    EXPECT_TRUE(opened.GetJawBones()[0]->IsVisible());
    EXPECT_EQ(mVEntity::GetNextID(), 100);
}

// A version-2 file of a jaw and a hinge axis with the ids given, its bone count cut off or
// not, opened with the counter at a given value. Ids up to the largest stored one open (the
// axis is made after the jaws reseed the counter); an id beyond fails its record. A refused
// file leaves the counter as it was, raised only above what stays in the model, so two
// entities made afterwards always get ids of their own.
TEST(mVModelFiles, StoredIdsLeaveRoomForNewEntities)
{
    constexpr int32_t kLargest = mVModel::LargestStoredId;
    constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
    const struct
    {
        const char* name;
        int32_t jawId, axisId;
        bool cut;
        int32_t counterBefore;
        bool opens;
        std::vector<int32_t> kept;
        int32_t counterAfter;
    } cases[] = {
        {"largest stored ids",
         kLargest,
         kLargest - 1,
         false,
         100,
         true,
         {kLargest - 1, kLargest},
         kLargest + 1},
        {"jaw id without room", kIntMax, 300, false, 5000, false, {}, 5000},
        {"axis id without room", 200, kIntMax - 1, false, 5000, false, {200}, 5000},
        {"counter raised above what stays", 200, kIntMax - 1, false, 150, false, {200}, 201},
        {"cut after the axis", 200, 300, true, 5000, false, {200, 300}, 5000},
    };
    ScratchDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mVModel model;
        auto jaw = std::make_unique<mVJaw>();
        test_common::BuildSquare(*jaw);
        jaw->SetID(c.jawId);
        model.AddEntity(jaw.release());
        auto axis = std::make_unique<mVHingeAxis>();
        axis->SetID(c.axisId);
        model.AddEntity(axis.release());
        const std::string path = dir.File("ids.mvd");
        ASSERT_TRUE(model.SaveModelFile(path));
        if (c.cut)
        {
            const std::string image = ReadAll(path);
            WriteAll(path, Truncated(image, image.size() - 4)); // the jaw-bone count
        }

        mVEntity::SetNextID(c.counterBefore);
        mVModel opened;
        EXPECT_EQ(opened.OpenModelFile(path), c.opens);
        std::vector<int32_t> kept = AllIds(opened);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept);
        for (const int32_t id : c.kept)
        {
            const mVEntity* entity = opened.GetEntityByID(id);
            EXPECT_TRUE(entity != nullptr && entity->GetID() == id) << id;
        }
        const mVMesh first, second;
        EXPECT_EQ(first.GetID(), c.counterAfter);
        EXPECT_EQ(second.GetID(), c.counterAfter + 1);
    }
    mVEntity::SetNextID(100);
}

TEST(mVModelFiles, ReopeningReleasesWhatItDrops)
{
    ScratchDir dir;
    const std::string path = dir.File("golden.mvd");
    WriteAll(path, kGoldenModelFile);
    mVModel model;
    ASSERT_TRUE(model.OpenModelFile(path));
    mVTooth* first = model.GetTooth(11);
    ASSERT_TRUE(mVOBBTreeMgr::GetInstance()->AddItem(first));

    // The old entities leave the lists, the index and the registry (a debug build stops when
    // a registered mesh is destroyed) and are freed (the sanitizer build sees leaks).
    ASSERT_TRUE(model.OpenModelFile(path));
    EXPECT_EQ(model.GetJaws().size(), 1u);
    EXPECT_EQ(model.GetTeeth().size(), 1u);
    EXPECT_EQ(model.GetGums().size(), 1u);
    EXPECT_EQ(model.GetJawBones().size(), 1u);
    EXPECT_EQ(model.GetEntityByID(130), model.GetTooth(11));
    EXPECT_EQ(model.GetTooth(11)->GetParent(), model.GetJaw(true));

    // A failed open keeps the case record and what came before the failure, nothing else;
    // the counter stays where it was (above the id kept).
    const size_t toothEnd = kGoldenModelFile.find(Le<int32_t>(140)) - 8; // gum count, state
    WriteAll(path, Truncated(kGoldenModelFile, toothEnd - 10));
    const int32_t counterBefore = mVEntity::m_nNextID;
    ASSERT_GT(counterBefore, 120);
    mVModel failed;
    EXPECT_FALSE(failed.OpenModelFile(path));
    EXPECT_EQ(failed.GetCaseInfo().GetCaseNo(), "C9");
    EXPECT_EQ(AllIds(failed), (std::vector<int32_t>{120}));
    EXPECT_EQ(mVEntity::GetNextID(), counterBefore);
}

TEST(mVModelFiles, HostileModelImagesFailCleanly)
{
    ScratchDir dir;
    const std::string path = dir.File("cut.mvd");
    const size_t body = BodyOffset(kGoldenModelFile);
    // Every cut of the body fails as a file; in memory only the version-1 part is needed.
    const size_t v1End = kGoldenModelFile.find(Le<int32_t>(150)) - 5; // hinge flag, state
    for (size_t n = body; n < kGoldenModelFile.size(); ++n)
    {
        WriteAll(path, Truncated(kGoldenModelFile, n));
        mVModel model;
        EXPECT_FALSE(model.OpenModelFile(path)) << n;
        if (n < v1End)
        {
            EXPECT_FALSE(mVModel().ReadMvdString(kGoldenModelFile.substr(0, n))) << n;
        }
    }
    for (size_t n = 0; n < body; ++n)
        EXPECT_FALSE(mVModel().ReadMvdString(kGoldenModelFile.substr(0, n))) << n;

    // Counts flipped to huge or negative values are refused before anything is allocated.
    const size_t jawCount = body + 4 + 3 + 4 + 2 + 4 + 5;
    ASSERT_EQ(kGoldenModelFile.substr(jawCount, 4), Le<int32_t>(1));
    for (const int32_t count : {-1, 0x7fffffff, 1 << 20})
    {
        std::string image = kGoldenModelFile;
        image.replace(jawCount, 4, Le<int32_t>(count));
        WriteAll(path, image);
        EXPECT_FALSE(mVModel().OpenModelFile(path)) << count;
        EXPECT_FALSE(mVModel().ReadMvdString(image)) << count;
    }
    // Any single flipped byte is read without a crash or a leak; its outcome is free. The
    // file reader is tried on the part the in-memory reader skips.
    for (size_t at = 0; at < kGoldenModelFile.size(); ++at)
        for (const unsigned char mask : {0x01, 0x80, 0xFF})
        {
            std::string image = kGoldenModelFile;
            image[at] = static_cast<char>(static_cast<unsigned char>(image[at]) ^ mask);
            mVModel model;
            model.ReadMvdString(image);
            if (at >= v1End)
            {
                WriteAll(path, image);
                model.OpenModelFile(path);
            }
        }
}

TEST(mVModelFiles, MeasureFiles)
{
    ScratchDir dir;
    const std::unique_ptr<mVModel> sample = mVSampleCase::Build(mVSampleCaseOptions());
    const std::string path = dir.File("case.mvm");
    ASSERT_TRUE(sample->SaveMeasureFile(path));
    EXPECT_NE(ReadAll(path).find("#mvm#1.0#"), std::string::npos);

    mVModel model;
    mVCaseInfo own;
    own.SetCaseNo("mine");
    model.SetCaseInfo(own);
    ASSERT_TRUE(model.OpenMeasureFile(path));
    EXPECT_EQ(model.GetCaseInfo().GetCaseNo(), "mine");
    const std::vector<mVImageMeasure*> before = sample->GetMeasureData().GetMeasures();
    std::vector<mVImageMeasure*> read = model.GetMeasureData().GetMeasures();
    ASSERT_EQ(read.size(), before.size());
    for (size_t i = 0; i < read.size(); ++i)
    {
        EXPECT_EQ(read[i]->GetMeasureType(), before[i]->GetMeasureType());
        ASSERT_EQ(read[i]->GetMeasurePoint().size(), before[i]->GetMeasurePoint().size());
        for (size_t k = 0; k < read[i]->GetMeasurePoint().size(); ++k)
        {
            EXPECT_EQ(read[i]->GetMeasurePoint()[k].GetTag(),
                      before[i]->GetMeasurePoint()[k].GetTag());
            EXPECT_EQ(read[i]->GetMeasurePoint()[k].X(), before[i]->GetMeasurePoint()[k].X());
            EXPECT_EQ(read[i]->GetMeasurePoint()[k].Y(), before[i]->GetMeasurePoint()[k].Y());
        }
    }
    // Opening again appends: the measures double.
    ASSERT_TRUE(model.OpenMeasureFile(path));
    EXPECT_EQ(model.GetMeasureData().GetMeasures().size(), 2 * before.size());
    // In memory, the same list.
    mVModel fromString;
    ASSERT_TRUE(fromString.ReadMvmString(ReadAll(path)));
    EXPECT_EQ(fromString.GetMeasureData().GetMeasures().size(), before.size());
    EXPECT_TRUE(fromString.GetCaseInfo().GetCaseNo().empty());

    // Refused: another extension, a broken frame.
    WriteAll(dir.File("case.MVM"), ReadAll(path));
    EXPECT_TRUE(mVModel().OpenMeasureFile(dir.File("case.MVM")));
    WriteAll(dir.File("case.mvd"), ReadAll(path));
    EXPECT_FALSE(mVModel().OpenMeasureFile(dir.File("case.mvd")));
    WriteAll(dir.File("long.mvm"), ReadAll(path) + "x");
    EXPECT_FALSE(mVModel().OpenMeasureFile(dir.File("long.mvm")));

    // AddImageMeasures takes the measures; null ones are skipped.
    std::vector<std::unique_ptr<mVImageMeasure>> added;
    added.push_back(std::make_unique<mVFaceProfile>());
    added.push_back(nullptr);
    model.AddImageMeasures(std::move(added));
    EXPECT_EQ(model.GetMeasureData().GetMeasures().size(), 2 * before.size() + 1);
}

TEST(mVModelFiles, HostileMeasureImagesFailCleanly)
{
    const std::unique_ptr<mVModel> sample = mVSampleCase::Build(mVSampleCaseOptions());
    ScratchDir dir;
    ASSERT_TRUE(sample->SaveMeasureFile(dir.File("m.mvm")));
    const std::string image = ReadAll(dir.File("m.mvm"));
    const std::string cutPath = dir.File("cut.mvm");
    for (size_t n = 0; n < image.size(); ++n)
    {
        EXPECT_FALSE(mVModel().ReadMvmString(image.substr(0, n))) << n;
        if (n >= BodyOffset(image))
        {
            WriteAll(cutPath, Truncated(image, n));
            EXPECT_FALSE(mVModel().OpenMeasureFile(cutPath)) << n;
        }
    }
    for (size_t at = BodyOffset(image); at < image.size(); ++at)
        for (const unsigned char mask : {0x01, 0x80, 0xFF})
        {
            std::string flipped = image;
            flipped[at] = static_cast<char>(static_cast<unsigned char>(flipped[at]) ^ mask);
            mVModel().ReadMvmString(flipped);
        }
}

TEST(mVModelFiles, ViewFrameFollowsTheMidPlane)
{
    mVModel model;
    auto jaw = std::make_unique<mVJaw>();
    test_common::BuildSquare(*jaw);
    jaw->SetFrame(mVFrame(mVPoint(), mVVector(0, 1, 0), mVVector(-1, 0, 0))); // z = (0, 0, 1)
    model.AddEntity(jaw.release());

    // A mid plane parallel to the occlusal plane does not cut it: the jaw's x axis stays.
    auto flat = std::make_unique<mVMidPlane>();
    flat->SetFrame(mVFrame(mVPoint(0, 0, 5), mVVector(0, 0, 1), mVVector(1, 0, 0)));
    std::vector<std::unique_ptr<mVImageMeasure>> list;
    list.push_back(std::move(flat));
    model.AddImageMeasures(std::move(list));
    mVFrame out;
    ASSERT_TRUE(model.TryGetViewFrame(mV::FrontView, out));
    EXPECT_EQ(out.DirX(), mVVector(0, 1, 0));

    // Only the first mid plane counts, so a fresh model takes a tilted one: normal at 30
    // degrees from x; the cut with z = 0 runs along (-sin 30, cos 30, 0), turned towards the
    // jaw's x axis (0, 1, 0).
    mVModel tilted;
    auto jaw2 = std::make_unique<mVJaw>();
    test_common::BuildSquare(*jaw2);
    jaw2->SetFrame(mVFrame(mVPoint(), mVVector(0, 1, 0), mVVector(-1, 0, 0)));
    tilted.AddEntity(jaw2.release());
    auto mid = std::make_unique<mVMidPlane>();
    const double c = std::cos(mVPi / 6), s = std::sin(mVPi / 6);
    mid->SetFrame(mVFrame(mVPoint(3, 0, 0), mVVector(c, s, 0), mVVector(-s, c, 0)));
    list.clear();
    list.push_back(std::move(mid));
    tilted.AddImageMeasures(std::move(list));
    ASSERT_TRUE(tilted.TryGetViewFrame(mV::UpperJawView, out));
    EXPECT_NEAR(out.DirX()[0], -s, 1e-12);
    EXPECT_NEAR(out.DirX()[1], c, 1e-12);
    EXPECT_NEAR(out.DirX()[2], 0.0, 1e-12);
    // Y = jaw z x X.
    EXPECT_NEAR(out.DirY()[0], -c, 1e-12);
    EXPECT_NEAR(out.DirY()[1], -s, 1e-12);
}
} // namespace
