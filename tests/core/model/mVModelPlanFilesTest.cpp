// Plan files and plan images of the case model: round trips of every field, headers and
// verify codes, and hostile files refused with the model unchanged.

#include "ApplianceTestUtil.h"
#include "ModelTestUtil.h"
#include "PlanTestUtil.h"
#include "core/model/BinaryData.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVArchCurve.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeoFree.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVToothAttach.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "kit/mVUtility.h"
#include "math/mVSplineCurve.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>

using plan_test::PlanCase;
using test_common::Translation;

namespace
{
// Source and receiving cases are both built from these numbers, because a plan record stores teeth
// by number. BuildPlan and the checks look teeth up with the same numbers, so a tooth removed here
// breaks those lookups.
const std::vector<int> kTeeth = {11, 12, 13, 21, 31, 41};

// Only the case number varies, so two infos compared through CaseBytes differ in that field alone.
// The patient name is not ASCII, which takes multi-byte text through the round trip.
mVCaseInfo MakeCaseInfo(const std::string& caseNo)
{
    mVCaseInfo info;
    info.SetCaseNo(caseNo);
    info.SetPatientNo("P-7");
    info.SetPatientName("病人");
    return info;
}

// The upper and lower curves differ in the base plane origin and in the height of their points, so
// a swap of the two shows in the record. The normal (0, 0.6, 0.8) has unit length, since 0.36 +
// 0.64 = 1, and the frame is a quarter turn about Z rather than the identity.
mVArchCurve MakeArch(bool upper)
{
    mVArchCurve arch;
    arch.SetUpper(upper);
    arch.SetBasePlane(mVPlane(mVPoint(0, 0, upper ? 3.0 : -0.5), mVVector(0, 0.6, 0.8)));
    arch.SetFrame(mVFrame(mVPoint(1, 2, 3), mVVector(0, 1, 0), mVVector(-1, 0, 0)));
    arch.SetBetaEquation({40.0, 50.0, 0.25});
    std::vector<mVPoint> points;
    // Seven points lie on the parabola y = 0.1 x² with x from -3 to 3: i = 0 gives (-3, 0.9) and i
    // = 3 gives the vertex (0, 0).
    for (int i = 0; i < 7; ++i)
        points.emplace_back(i - 3.0, 0.1 * (i - 3.0) * (i - 3.0), upper ? 3.0 : 0.0);
    // release() gives up ownership here, so nothing in this function frees the curve once the arch
    // has received the raw pointer.
    arch.SetSplineCurve(mVSplineCurve::MakeApproximateCurve(points, {0, 6}, false, 0.1).release());
    return arch;
}

// Plans are compared through these bytes, so a comparison covers whatever Write stores and nothing
// else. ReadsBack must use the same 0x502, or it would read a record in another layout.
std::string PlanBytes(const mVPlan& plan)
{
    std::ostringstream out;
    plan.Write(out, 0x502);
    return out.str();
}

std::string CaseBytes(const mVCaseInfo& info)
{
    std::ostringstream out;
    info.Write(out);
    return out.str();
}

// A case model holding kTeeth, the library attachment "L1" and a plan using every field: both
// arch curves, 13 extracted, an aligner stage with an interpolated step, moved targets, a full
// clinical guide and a library and a free attachment, and a bracket stage with one bracket.
class PlanFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The kit is a singleton shared by the whole test process, so entries left by earlier
        // tests are dropped first. "L1" must then be loaded before BuildPlan runs, because
        // BuildPlan looks it up with Find.
        mVAttachGeoKit::GetInstance()->Clear();
        ASSERT_TRUE(appliance_test::MakeFixed("L1").SaveAtt(m_dir.File("l1.mva")));
        ASSERT_TRUE(
            mVAttachGeoKit::GetInstance()->LoadString(model_test::ReadAll(m_dir.File("l1.mva"))));
        m_case.model.SetCaseInfo(MakeCaseInfo("C-1"));
        BuildPlan();
    }
    void TearDown() override { mVAttachGeoKit::GetInstance()->Clear(); }

    // Builds the plan in dependency order: a stage is added before it is filled, and the active
    // index is set once both stages exist. The aligner becomes stage 0 and the bracket stage
    // becomes stage 1, the positions the tests rely on.
    void BuildPlan()
    {
        mVPlan& plan = m_plan;
        plan.SetModel(&m_case.model);
        plan.SetId("plan-42");
        // Differs from the name the plan manager hands out, so a test can tell whether opening
        // kept the stored name or replaced it.
        plan.SetName("file name");
        plan.SetDesigner(3);
        plan.SetArchCurve(true, MakeArch(true));
        plan.SetArchCurve(false, MakeArch(false));
        plan.AddTooth(m_case[13]);

        // AddStage(true) creates an aligner stage and AddStage(false) a bracket stage, which is
        // what the static casts here and below depend on. The tests repeat the check with
        // dynamic_cast after reading.
        auto* aligner = static_cast<mVAlignerStage*>(plan.GetStage(plan.AddStage(true)));
        aligner->AddTreatStep(mV::StepInterpolated);
        // Steps 0 (start), 1 (target) and the appended interpolated step 2.
        for (mVToothStep* step : aligner->GetTreatStepByIndex(1)->GetToothSteps())
            step->SetTransform(Translation(0.5, 0, 0));
        // Step 2 gets a different offset on each axis, so mixed-up axes or steps would show. The
        // values are exact in binary, and the -0.25 is read back later as element [1][3].
        for (mVToothStep* step : aligner->GetTreatStepByIndex(2)->GetToothSteps())
            step->SetTransform(Translation(1.0, -0.25, 0.125));
        mVClinicGuide& guide = aligner->GetClinicGuide();
        // Two entries share the first argument 1 and a third uses 2, so the record has to carry
        // both a group of several entries and a group of one.
        guide.AddIPR(1, 11, 21, 0.2);
        guide.AddIPR(1, 11, 12, 0.1);
        guide.AddIPR(2, 31, 41, 0.3);
        guide.UpdateWireInfo(1, "NiTi", "0.014", "圆");
        // The two groups differ in size and in flag, so both flag values pass through the record.
        guide.SetIDBInfo({{{11, 12}, false}, {{21}, true}});
        guide.SetComment("注意 IPR before step 2");

        auto* fixed = new mVAttach();
        fixed->SetAttachGeo(mVAttachGeoKit::GetInstance()->Find("L1"));
        fixed->SetTooth(m_case[11]);
        fixed->SetTransform(Translation(0.1, 0.2, 0.3));
        fixed->SetStartStep(0);
        fixed->SetStopStep(2);
        fixed->SetScale(2, 1.25);
        // A record without a tooth is added in front of the two real ones. Three go in and two are
        // expected back, so an added tooth here would change the count checked after opening.
        aligner->AddToothAttach(new mVToothAttach());
        auto* record = new mVToothAttach();
        record->SetTooth(m_case[11]);
        record->InsertAttach(fixed);
        aligner->AddToothAttach(record);
        m_free = std::make_unique<mVAttachGeoFree>("压力区", AttachPressureArea);
        test_common::BuildSquare(*m_free);
        auto* free = new mVAttach();
        // The attachment gets a plain pointer while the fixture keeps ownership of the shape, so
        // m_free has to stay alive as long as m_plan is used.
        free->SetAttachGeo(m_free.get());
        free->SetTooth(m_case[21]);
        free->SetStartStep(1);
        free->SetStopStep(1);
        auto* freeRecord = new mVToothAttach();
        freeRecord->SetTooth(m_case[21]);
        freeRecord->InsertAttach(free);
        aligner->AddToothAttach(freeRecord);

        auto* brackets = static_cast<mVBracketStage*>(plan.GetStage(plan.AddStage(false)));
        brackets->SetBracketId("sys");
        auto* bracket = new mVBracket();
        bracket->SetTooth(m_case[12]);
        bracket->SetGeoKey("12-0");
        bracket->SetTransform(Translation(0, 1, 0));
        ASSERT_TRUE(brackets->AddBracket(bracket));
        // A non-zero index, so that a lost value is not mistaken for a default of 0.
        plan.SetActiveStage(1);
    }

    // Whether the plan's record equals the source plan's, but for the name the manager
    // gave it (a copy would not do: copied attachments take new entity ids).
    bool SameAsSource(mVPlan& plan) const
    {
        // The name is part of the record, so the source name is put in for the comparison and the
        // plan's own name is restored before returning. The plan is therefore modified for a
        // moment, which is why the parameter is not const.
        const std::string name = plan.GetName();
        plan.SetName(m_plan.GetName());
        const bool same = PlanBytes(plan) == PlanBytes(m_plan);
        plan.SetName(name);
        return same;
    }

    // The model's state a refused read must leave alone.
    static std::string Snapshot(mVModel& model)
    {
        std::string s = CaseBytes(model.GetCaseInfo());
        s += std::to_string(model.GetPlanMgr().GetPlanList().size());
        // The address is recorded, so replacing the active plan shows up even when the new one has
        // the same contents and the plan count is unchanged.
        s += std::to_string(reinterpret_cast<std::uintptr_t>(model.GetPlanMgr().GetActivePlan()));
        s += std::to_string(model.GetPlanTag());
        return s;
    }

    // Members are destroyed in reverse order of declaration: the plan goes first, then the free
    // shape, then the case model whose teeth it points to. Keep m_plan below the other two.
    PlanCase m_case{kTeeth};
    std::unique_ptr<mVAttachGeoFree> m_free;
    // The fixture owns this plan and the model's plan manager does not know it, so m_case.model
    // starts with no active plan.
    mVPlan m_plan;
    model_test::ScratchDir m_dir;
};
} // namespace

TEST_F(PlanFileTest, SavedPlanOpensWithEveryField)
{
    // The upper-case extension checks that saving and opening both ignore the case of the letters.
    const std::string path = m_dir.File("plan.MVP");
    ASSERT_TRUE(m_case.model.SavePlanFile(path, m_plan));

    PlanCase other(kTeeth);
    // With one plan already in the manager, the opened plan is the second. That is why its stored
    // name gives way to "方案 2".
    other.model.GetPlanMgr().CreatePlan(false);
    mVPlan* plan = other.model.OpenPlanFile(path);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(other.model.GetPlanMgr().GetActivePlan(), plan);
    EXPECT_EQ(plan->GetModel(), &other.model);
    EXPECT_EQ(plan->GetName(), "方案 2");
    EXPECT_EQ(CaseBytes(other.model.GetCaseInfo()), CaseBytes(MakeCaseInfo("C-1")));

    // Every stored field, compared through the record (teeth by number).
    EXPECT_TRUE(SameAsSource(*plan));
    // The byte comparison cannot notice a field that Write leaves out, since both records would
    // lack it. These getters check the values themselves.
    EXPECT_EQ(plan->GetDesigner(), 3);
    EXPECT_EQ(plan->GetActiveStageIndex(), 1);
    // Teeth are compared with those of the receiving case: a pointer into m_case would mean the
    // number was not resolved against the new model.
    EXPECT_TRUE(plan->IsToothExtracted(other[13]));
    ASSERT_NE(plan->GetArchCurve(false), nullptr);
    ASSERT_NE(plan->GetArchCurve(false)->GetCurve(), nullptr);
    EXPECT_FALSE(plan->GetArchCurve(false)->IsUpper());
    const auto* aligner = dynamic_cast<const mVAlignerStage*>(plan->GetStage(0));
    ASSERT_NE(aligner, nullptr);
    EXPECT_EQ(aligner->GetParentPlan(), plan);
    EXPECT_EQ(aligner->GetAttachStepsSize(), 2); // the toothless record is not carried
    const std::vector<mVAttach*> attaches = aligner->GetAttaches();
    ASSERT_EQ(attaches.size(), 2u);
    // A library attachment must come back pointing at the kit's own shape, whereas the free one
    // below carries its mesh in the file.
    EXPECT_EQ(attaches[0]->GetAttachGeo(), mVAttachGeoKit::GetInstance()->Find("L1"));
    EXPECT_EQ(attaches[0]->GetTooth(), other[11]);
    ASSERT_NE(attaches[1]->GetAttachGeo(), nullptr);
    EXPECT_TRUE(attaches[1]->GetAttachGeo()->IsFree());
    EXPECT_TRUE(test_common::MeshInvariantsHold(*attaches[1]->GetAttachGeo()));
    const mVToothStep* target = aligner->GetToothStep(other[41], 2, false);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetType(), mV::StepInterpolated);
    EXPECT_DOUBLE_EQ(target->GetTransform()[1][3], -0.25);
    EXPECT_EQ(aligner->GetClinicGuide().GetComment(), "注意 IPR before step 2");
    const auto* brackets = dynamic_cast<const mVBracketStage*>(plan->GetStage(1));
    ASSERT_NE(brackets, nullptr);
    ASSERT_EQ(brackets->GetBrackets().size(), 1u);
    EXPECT_EQ(brackets->GetBrackets()[0]->GetTooth(), other[12]);
    EXPECT_EQ(brackets->GetBrackets()[0]->GetGeoKey(), "12-0");
}

TEST_F(PlanFileTest, OtherPlanLeavesTheModelAlone)
{
    mVPlan bare;
    bare.SetModel(&m_case.model);
    bare.SetId("bare");
    bare.SetName("kept name");
    bare.AddStage(false);
    // Any appliance type but 1 stands for a bracket stage.
    bare.GetStage(0)->SetApplianceType(static_cast<mVPlanStage::ApplianceType>(3));
    const std::string path = m_dir.File("other.mvp");
    ASSERT_TRUE(m_case.model.SavePlanFile(path, bare));

    PlanCase other(kTeeth);
    other.model.SetCaseInfo(MakeCaseInfo("mine"));
    mVPlan* active = other.model.GetPlanMgr().CreatePlan(true);
    const std::string before = Snapshot(other.model);
    // The caller owns the returned plan and the manager does not list it, so the snapshot stays
    // equal and the stored name is kept, unlike with OpenPlanFile.
    std::unique_ptr<mVPlan> plan = other.model.OpenOtherPlan(path);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(Snapshot(other.model), before);
    EXPECT_EQ(other.model.GetPlanMgr().GetActivePlan(), active);
    EXPECT_EQ(plan->GetName(), "kept name");
    EXPECT_EQ(plan->GetModel(), &other.model);
    EXPECT_EQ(plan->GetArchCurve(true), nullptr);
    EXPECT_EQ(plan->GetArchCurve(false), nullptr);
    ASSERT_EQ(plan->GetStages().size(), 1u);
    EXPECT_NE(dynamic_cast<const mVBracketStage*>(plan->GetStage(0)), nullptr);
    EXPECT_EQ(plan->GetStage(0)->GetApplianceType(), 3);
    EXPECT_TRUE(PlanBytes(*plan) == PlanBytes(bare));
}

namespace
{
// Whether the plan record reads as the case model reads it (the stream tells).
bool ReadsBack(const std::string& record, mVModel& model, mVPlan& plan)
{
    std::istringstream in(record);
    // The model is set before reading because the record holds tooth numbers, which have to be
    // matched to that model's teeth.
    plan.SetModel(&model);
    plan.Read(in, 0x502);
    // fail() reports failbit and badbit but not a plain end of stream, so a record that ends
    // exactly at its last field counts as read.
    return !in.fail();
}
} // namespace

// Every plan record the case model accepts, damaged anywhere by a small type-like value,
// writes a record it accepts again.
TEST_F(PlanFileTest, EveryAcceptedPlanResavesToAnAcceptedOne)
{
    const std::string record = PlanBytes(m_plan);
    // The window moves one byte at a time because strings of varying length leave fields
    // unaligned. Writing the limit as at + 4 <= size() avoids unsigned underflow and keeps the
    // record length unchanged: 10 bytes would give offsets 0 to 6.
    for (size_t at = 0; at + 4 <= record.size(); ++at)
        for (const int32_t value : {0, 1, 2, 3})
        {
            std::string bytes = record;
            bytes.replace(at, 4, model_test::Le<int32_t>(value));
            mVPlan plan;
            // Refusal is a valid outcome for damaged bytes; only accepted plans have to survive a
            // second write and read.
            if (!ReadsBack(bytes, m_case.model, plan))
                continue;
            mVPlan again;
            ASSERT_TRUE(ReadsBack(PlanBytes(plan), m_case.model, again)) << at << ' ' << value;
        }
}

TEST_F(PlanFileTest, WrongExtensionsAndUnwritablePaths)
{
    EXPECT_FALSE(m_case.model.SavePlanFile(m_dir.File("plan.mvd"), m_plan));
    EXPECT_FALSE(m_case.model.SavePlanFile(m_dir.File("missing/plan.mvp"), m_plan));
    const std::string path = m_dir.File("plan.mvp");
    ASSERT_TRUE(m_case.model.SavePlanFile(path, m_plan));
    const std::string good = model_test::ReadAll(path);
    // The same good bytes under another extension show that the name alone causes the refusal.
    model_test::WriteAll(m_dir.File("plan.mvd"), good);
    const std::string before = Snapshot(m_case.model);
    EXPECT_EQ(m_case.model.OpenPlanFile(m_dir.File("plan.mvd")), nullptr);
    EXPECT_EQ(m_case.model.OpenOtherPlan(m_dir.File("plan.mvd")), nullptr);
    EXPECT_EQ(m_case.model.OpenPlanFile(m_dir.File("absent.mvp")), nullptr);
    EXPECT_EQ(Snapshot(m_case.model), before);
    // A model file is not a plan file even under the plan extension.
    ASSERT_TRUE(m_case.model.SaveModelFile(m_dir.File("case.mvd")));
    model_test::WriteAll(m_dir.File("case.mvp"), model_test::ReadAll(m_dir.File("case.mvd")));
    EXPECT_EQ(m_case.model.OpenPlanFile(m_dir.File("case.mvp")), nullptr);
    EXPECT_EQ(Snapshot(m_case.model), before);
}

TEST_F(PlanFileTest, ImagesCarryTheVerifyCodeTheyWereReadWith)
{
    EXPECT_EQ(m_case.model.SavePlanFileToJs(), nullptr); // no active plan
    const std::string path = m_dir.File("plan.mvp");
    ASSERT_TRUE(m_case.model.SavePlanFile(path, m_plan));
    const std::string file = model_test::ReadAll(path);

    PlanCase other(kTeeth);
    ASSERT_TRUE(other.model.ReadMvpString(file));
    EXPECT_EQ(other.model.GetPlanTag(), 0x502);
    mVPlan* read = other.model.GetPlanMgr().GetActivePlan();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(other.model.GetCaseInfo().GetCaseNo().empty()); // the case record is not taken
    EXPECT_TRUE(SameAsSource(*read));
    // The file starts with a four-byte length word, skipped here, followed by the header string
    // that ReadString takes. Splitting it at '#' gives five parts, and the first two joined again
    // form the verify code.
    std::istringstream fileIn(file.substr(4));
    std::vector<std::string> fileParts;
    mVUtility::SplitString(mVFileGuard::ReadString(fileIn), '#', fileParts);
    ASSERT_EQ(fileParts.size(), 5u);
    EXPECT_EQ(read->GetVerifyCode(), fileParts[0] + "#" + fileParts[1]);

    const std::unique_ptr<BinaryData> image = other.model.SavePlanFileToJs();
    ASSERT_NE(image, nullptr);
    const std::vector<char> data = image->GetData();
    const std::string bytes(data.begin(), data.end());
    // The length word counts the whole image, including its own four bytes.
    EXPECT_EQ(bytes.substr(0, 4), model_test::Le<int32_t>(image->GetLength()));
    std::istringstream imageIn(bytes.substr(4));
    std::vector<std::string> imageParts;
    mVUtility::SplitString(mVFileGuard::ReadString(imageIn), '#', imageParts);
    ASSERT_EQ(imageParts.size(), 5u);
    EXPECT_EQ(imageParts[0] + "#" + imageParts[1], read->GetVerifyCode());
    EXPECT_EQ(imageParts[2], "mvp");
    EXPECT_EQ(imageParts[3], "2.0");

    // The image is a plan file the guard accepts.
    model_test::WriteAll(m_dir.File("image.mvp"), bytes);
    PlanCase third(kTeeth);
    mVPlan* reopened = third.model.OpenPlanFile(m_dir.File("image.mvp"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(SameAsSource(*reopened));
}

TEST_F(PlanFileTest, ImageOfAPlanWithoutCodeGetsOne)
{
    mVPlan* active = m_case.model.GetPlanMgr().CreatePlan(true);
    *active = m_plan;
    ASSERT_TRUE(active->GetVerifyCode().empty());
    const std::unique_ptr<BinaryData> image = m_case.model.SavePlanFileToJs();
    ASSERT_NE(image, nullptr);
    // Making the image also stores the new code in the active plan, so the call changes the plan
    // it saves.
    EXPECT_FALSE(active->GetVerifyCode().empty());
    const std::vector<char> data = image->GetData();
    model_test::WriteAll(m_dir.File("image.mvp"), std::string(data.begin(), data.end()));
    PlanCase other(kTeeth);
    EXPECT_NE(other.model.OpenPlanFile(m_dir.File("image.mvp")), nullptr);
}

TEST_F(PlanFileTest, HeaderVersionChoosesTheRememberedTag)
{
    std::ostringstream body;
    m_case.model.GetCaseInfo().Write(body);
    std::ostringstream v1;
    m_plan.Write(v1, 0x501);
    struct Case
    {
        std::string header;
        int32_t tag;
    };
    // The fourth header part selects the tag: "1.0" gives 0x501 and the unknown "9.9" gives 0. A
    // header without that part falls back to 0x501. With tag 0 the read still succeeds, but the
    // plan has no stages.
    const Case cases[] = {{"1#x#mvp#9.9#t", 0}, {"1#x#mvp#1.0#t", 0x501}, {"#", 0x501}};
    PlanCase other(kTeeth);
    for (const Case& c : cases)
    {
        std::ostringstream image;
        // A length word of 0 does not match the image size, yet the read is expected to succeed:
        // ReadMvpString does not insist on this word.
        mVStreamIO::Write(image, int32_t{0});
        mVFileGuard::WriteString(image, c.header);
        ASSERT_TRUE(other.model.ReadMvpString(image.str() + body.str() + v1.str())) << c.header;
        EXPECT_EQ(other.model.GetPlanTag(), c.tag) << c.header;
        const mVPlan* plan = other.model.GetPlanMgr().GetActivePlan();
        // A header of fewer than two parts carries no verify code ("#" is one empty part).
        EXPECT_EQ(plan->GetVerifyCode(), c.header == "#" ? "" : "1#x");
        EXPECT_EQ(plan->GetStages().empty(), c.tag == 0) << c.header;
    }
}

TEST(BinaryDataTest, CopiesItsBytes)
{
    // The zero in second place shows that the given length decides how much is copied, not a
    // terminator.
    const char bytes[] = {1, 0, 2, 3};
    BinaryData data(bytes, 4);
    BinaryData copy(data);
    // Reassigning the source must not touch the copy made before. A null pointer with length 5 and
    // a length of -1 both give empty data.
    data = BinaryData(nullptr, 5);
    EXPECT_EQ(data.GetLength(), 0);
    ASSERT_EQ(copy.GetLength(), 4);
    EXPECT_EQ(copy.GetData(), std::vector<char>(bytes, bytes + 4));
    EXPECT_EQ(BinaryData(bytes, -1).GetLength(), 0);
}

// Every cut of the image and every count overwritten with -1 or a huge value: refused (or,
// for an overwritten value that is no count, read), never crashing, the model unchanged when
// refused.
TEST_F(PlanFileTest, HostileImagesLeaveTheModelUnchanged)
{
    const std::string path = m_dir.File("plan.mvp");
    ASSERT_TRUE(m_case.model.SavePlanFile(path, m_plan));
    const std::string file = model_test::ReadAll(path);
    PlanCase other(kTeeth);
    other.model.SetCaseInfo(MakeCaseInfo("mine"));
    const std::string before = Snapshot(other.model);
    // The loop stops one byte short of the full file, which would be accepted.
    for (size_t cut = 0; cut < file.size(); ++cut)
    {
        EXPECT_FALSE(other.model.ReadMvpString(file.substr(0, cut))) << cut;
        ASSERT_EQ(Snapshot(other.model), before) << cut;
    }
    // Starts behind the length word, which ReadMvpString accepts even when it is wrong.
    for (size_t at = 4; at + 4 <= file.size(); ++at)
        for (const int32_t value : {-1, 0x7FFFFFFF, 0x00100000})
        {
            std::string flipped = file;
            flipped.replace(at, 4, model_test::Le<int32_t>(value));
            // Taken afresh for each attempt, because an accepted image changes the model and the
            // snapshot from the start would no longer apply.
            const std::string was = Snapshot(other.model);
            if (!other.model.ReadMvpString(flipped))
            {
                ASSERT_EQ(Snapshot(other.model), was) << at;
            }
        }
}

// Cut plan files whose length word matches pass the frame and must fail in the body.
TEST_F(PlanFileTest, CutFilesAreRefused)
{
    const std::string path = m_dir.File("plan.mvp");
    ASSERT_TRUE(m_case.model.SavePlanFile(path, m_plan));
    const std::string file = model_test::ReadAll(path);
    std::istringstream in(file.substr(4));
    // Length word, then the header's own length, then its text: a 60-character header would put
    // the body at 68.
    const size_t bodyStart = 4 + 4 + mVFileGuard::ReadString(in).size();
    PlanCase other(kTeeth);
    other.model.SetCaseInfo(MakeCaseInfo("mine"));
    const std::string before = Snapshot(other.model);
    // A stride of 7 limits the number of files written and still reaches each alignment within a
    // four-byte word, as 0, 7, 14 and 21 leave remainders 0, 3, 2 and 1.
    for (size_t cut = bodyStart; cut < file.size(); cut += 7)
    {
        std::string bytes = file.substr(0, cut);
        bytes.replace(0, 4, model_test::Le<int32_t>(static_cast<int32_t>(cut)));
        model_test::WriteAll(m_dir.File("cut.mvp"), bytes);
        EXPECT_EQ(other.model.OpenPlanFile(m_dir.File("cut.mvp")), nullptr) << cut;
        EXPECT_EQ(other.model.OpenOtherPlan(m_dir.File("cut.mvp")), nullptr) << cut;
        ASSERT_EQ(Snapshot(other.model), before) << cut;
    }
}
