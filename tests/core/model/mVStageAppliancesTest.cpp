// Aligner and bracket stage operations: attachment order and ranges, guide records,
// neighbours in the arch, the arch wire, bonding-tray segments and the shown entities.

#include "ApplianceTestUtil.h"
#include "PlanTestUtil.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVIDBFixture.h"
#include "core/model/mVToothAttach.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "math/mVSplineCurve.h"

#include <gtest/gtest.h>

using plan_test::PlanCase;
using test_common::Translation;

namespace
{
struct Range
{
    int start;
    int stop;
};

class AlignerOpsTest : public ::testing::Test
{
protected:
    AlignerOpsTest() : m_case({11, 21, 31, 41})
    {
        m_plan.SetModel(&m_case.model);
        m_stage = static_cast<mVAlignerStage*>(m_plan.GetStage(m_plan.AddStage(true)));
        for (int i = 2; i < 10; ++i)
            m_stage->AddTreatStep(mV::StepInterpolated);
        m_shape = appliance_test::MakeFixed("L1");
    }

    mVAttach* Add(int fdi, int start, int stop)
    {
        auto* attach = new mVAttach();
        attach->SetTooth(m_case[fdi]);
        attach->SetAttachGeo(&m_shape);
        attach->SetStartStep(start);
        attach->SetStopStep(stop);
        m_stage->AddAttachment(attach);
        return attach;
    }

    PlanCase m_case;
    mVAttachGeoFixed m_shape;
    mVPlan m_plan;
    mVAlignerStage* m_stage = nullptr;
};
} // namespace

TEST_F(AlignerOpsTest, AttachmentsKeepStartOrder)
{
    mVAttach* a = Add(11, 5, 6);
    mVAttach* b = Add(11, 2, 3);
    mVAttach* c = Add(11, 5, 8);
    const mVToothAttach* record = m_stage->GetToothAttach(m_case[11]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetAttaches(), (std::vector<mVAttach*>{b, a, c}));
    EXPECT_EQ(record->GetNextAttach(2), a);
    EXPECT_EQ(record->GetNextAttach(5), nullptr);
    EXPECT_EQ(m_stage->GetAttachStepsSize(), 1);

    EXPECT_EQ(m_stage->TryGetAttachStopStep(m_case[11], 3), 4);
    EXPECT_EQ(m_stage->TryGetAttachStopStep(m_case[11], 5), 9);
    EXPECT_EQ(m_stage->TryGetAttachStopStep(m_case[21], 0), 9); // no record

    // Alive at both ends of the range.
    EXPECT_EQ(m_stage->GetAttaches(2), (std::vector<mVAttach*>{b}));
    EXPECT_EQ(m_stage->GetAttaches(3), (std::vector<mVAttach*>{b}));
    EXPECT_EQ(m_stage->GetAttaches(6), (std::vector<mVAttach*>{a, c}));
    EXPECT_EQ(m_stage->GetToothAttach(m_case[11], 6), a);
    EXPECT_EQ(m_stage->GetToothAttach(m_case[11], 9), nullptr);
    EXPECT_EQ(m_stage->GetToothAttachs(m_case[11], 7), (std::vector<mVAttach*>{c}));
    EXPECT_EQ(m_stage->GetToothAttach2(m_case[11], 0, c->GetID()), c);
    EXPECT_EQ(m_stage->GetToothAttachsByFdi(11).size(), 3u);
    EXPECT_TRUE(m_stage->GetToothAttachsByFdi(21).empty());
}

TEST_F(AlignerOpsTest, RangesShiftAroundAnInsertedOrDeletedStep)
{
    const Range before[3] = {{2, 6}, {4, 8}, {1, 3}};
    const Range inserted[3] = {{2, 7}, {5, 9}, {1, 3}};
    const Range deleted[3] = {{2, 5}, {3, 7}, {1, 3}};
    for (const bool insert : {true, false})
    {
        m_stage->ClearAttach();
        std::vector<mVAttach*> attaches;
        for (int i = 0; i < 3; ++i)
            attaches.push_back(Add(i == 2 ? 21 : 11, before[i].start, before[i].stop));
        m_stage->UpdateAttachsStep(4, insert);
        for (int i = 0; i < 3; ++i)
        {
            const Range& want = insert ? inserted[i] : deleted[i];
            EXPECT_EQ(attaches[i]->GetStartStep(), want.start) << insert << i;
            EXPECT_EQ(attaches[i]->GetStopStep(), want.stop) << insert << i;
        }
    }
}

TEST_F(AlignerOpsTest, GuideRecordsPlacementsAndRemovals)
{
    Add(31, 3, 8);
    Add(21, 3, 9);
    Add(11, 3, 9);
    std::vector<mVClinicGuide::AttachGuideInfo> out(1); // appended to
    m_stage->CollectAttachGuideInfo(out);
    ASSERT_EQ(out.size(), 5u);
    struct Want
    {
        int step;
        bool upper, add;
        std::vector<int> teeth;
    };
    const Want want[5] = {{3, true, true, {11, 21}},
                          {3, false, true, {31}},
                          {9, false, false, {31}},
                          {10, true, false, {11, 21}},
                          {0, false, false, {}}};
    for (int i = 0; i < 4; ++i)
    {
        const mVClinicGuide::AttachGuideInfo& got = out[static_cast<size_t>(i) + 1];
        EXPECT_EQ(got.step, want[i].step) << i;
        EXPECT_EQ(got.upper, want[i].upper) << i;
        EXPECT_EQ(got.add, want[i].add) << i;
        EXPECT_EQ(got.teeth, want[i].teeth) << i;
        EXPECT_EQ(got.types.size(), got.teeth.size());
    }

    // With a jump step the removal falls on the stop step itself.
    for (mVToothStep* s : m_stage->GetTreatStepByIndex(5)->GetToothSteps())
        s->SetType(mV::StepJump);
    out.clear();
    m_stage->CollectAttachGuideInfo(out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2].step, 8);
    EXPECT_FALSE(out[2].add);
    EXPECT_EQ(out[3].step, 9);

    std::vector<int> fdis{21, 11, 21};
    std::vector<AttachType> types{AttachPressureArea, AttachPressureArea, AttachDefault};
    m_stage->SortData(fdis, types);
    EXPECT_EQ(fdis, (std::vector<int>{11, 21, 21}));
    EXPECT_EQ(types,
              (std::vector<AttachType>{AttachPressureArea, AttachDefault, AttachPressureArea}));
}

TEST_F(AlignerOpsTest, DestroyedAttachmentsLeaveTheShownEntities)
{
    mVAttach* a = Add(11, 0, 2);
    mVAttach* b = Add(21, 0, 2);
    mVAttach* c = Add(31, 0, 2);
    for (mVAttach* shown : {a, b, c})
        m_case.model.AddEntity(shown);
    ASSERT_EQ(m_case.model.GetAttaches().size(), 3u);

    mVAttach stranger;
    EXPECT_FALSE(m_stage->DeleteAttachment(&stranger));
    EXPECT_TRUE(m_stage->DeleteAttachment(a));
    EXPECT_FALSE(m_stage->DeleteAttachment(a));
    EXPECT_EQ(m_case.model.GetAttaches().size(), 2u);
    m_stage->Refine(); // the record of 11 is empty now
    EXPECT_EQ(m_stage->GetAttachStepsSize(), 2);
    EXPECT_EQ(m_stage->GetToothAttach(m_case[11]), nullptr);

    // Assignment and destruction take the others out too.
    mVAlignerStage empty;
    empty.SetParentPlan(&m_plan);
    *m_stage = empty;
    EXPECT_TRUE(m_case.model.GetAttaches().empty());
    Add(41, 0, 1);
    m_case.model.AddEntity(m_stage->GetAttaches().front());
    m_plan.DeleteStage(0);
    EXPECT_TRUE(m_case.model.GetAttaches().empty());
}

// A model whose plan manager owns a plan with shown attachments and brackets is destroyed
// whole (run under the sanitizer, nothing is touched after it is freed).
TEST(StageAppliances, ModelDestroysItsPlansFirst)
{
    auto teeth = std::make_unique<PlanCase>(std::vector<int>{11, 12});
    mVPlan* plan = teeth->model.GetPlanMgr().CreatePlan(true);
    auto* aligner = static_cast<mVAlignerStage*>(plan->GetStage(plan->AddStage(true)));
    auto* attach = new mVAttach();
    attach->SetTooth((*teeth)[11]);
    aligner->AddAttachment(attach);
    teeth->model.AddEntity(attach);
    auto* brackets = static_cast<mVBracketStage*>(plan->GetStage(plan->AddStage(false)));
    auto* bracket = new mVBracket();
    bracket->SetTooth((*teeth)[12]);
    ASSERT_TRUE(brackets->AddBracket(bracket));
    teeth->model.AddEntity(bracket);
    teeth.reset();
}

namespace
{
// Upper teeth 13, 12, 11, 21 (and 22 extracted) 1.5 apart along x; bracket shapes whose
// fixture is a box of the given half width around the bracket, slot along x.
class BracketOpsTest : public ::testing::Test
{
protected:
    BracketOpsTest() : m_case({13, 12, 11, 21, 22, 31})
    {
        m_plan.SetModel(&m_case.model);
        m_stage = static_cast<mVBracketStage*>(m_plan.GetStage(m_plan.AddStage(false)));
    }
    ~BracketOpsTest() override
    {
        for (const auto& shape : m_shapes)
            if (shape->GetFixture())
                mVOBBTreeMgr::GetInstance()->RemoveItem(shape->GetFixture());
    }

    // A bracket on the tooth's buccal face (y = 0.5, shape z = world y) whose fixture box
    // reaches halfWidth both ways along x, from reach inside the face to 0.3 x size outside
    // it, and 0.3 x size up and down.
    mVBracket* Place(int fdi, double halfWidth, double reach = 0.2, double size = 1.0)
    {
        auto shape = std::make_unique<mVBracketGeo>(appliance_test::MakeBracket(fdi, false));
        shape->SetSlotPoint(mVPoint(-0.4, 0, 1.5), mVPoint(0.4, 0, 1.5));
        mVIDBFixture box;
        const double top = 0.3 * size;
        const double extents[3] = {2.0 * halfWidth, 2.0 * top, reach + top};
        const mVFrame middle(mVPoint(0, 0, (top - reach) / 2.0), mVVector(1, 0, 0),
                             mVVector(0, 1, 0));
        box.CopyGeometry(*mVMesh::CreateBoxMesh(middle, extents));
        // The cutting plane: through the pad, third axis away from the tooth.
        box.SetFrame(mVFrame(mVPoint(0, 0, 0), mVVector(1, 0, 0), mVVector(0, 1, 0)));
        shape->SetFixture(box);
        mVOBBTreeMgr::GetInstance()->AddItem(shape->GetFixture());
        // Shape z onto the tooth's +y (buccal) face, shape x along world x.
        mVMatrix m = test_common::Identity();
        m[1][1] = 0.0;
        m[1][2] = 1.0;
        m[2][1] = -1.0;
        m[2][2] = 0.0;
        const mVPoint centre = m_case[fdi]->GetFrame().GetOrigin();
        m[0][3] = centre[0];
        m[1][3] = centre[1] + 0.5;
        m[2][3] = centre[2];
        auto* bracket = new mVBracket();
        bracket->SetTooth(m_case[fdi]);
        bracket->SetBracketGeo(shape.get());
        bracket->SetTransform(m);
        m_shapes.push_back(std::move(shape));
        EXPECT_TRUE(m_stage->AddBracket(bracket));
        return bracket;
    }

    std::vector<mVClinicGuide::IDBSegment> Segments(const std::vector<int>& fdis) const
    {
        std::vector<mVClinicGuide::IDBSegment> out;
        m_stage->AutoSegmentIDB(fdis, out);
        return out;
    }

    PlanCase m_case;
    std::vector<std::unique_ptr<mVBracketGeo>> m_shapes;
    mVPlan m_plan;
    mVBracketStage* m_stage = nullptr;
};

std::vector<std::pair<std::vector<int32_t>, bool>>
Flat(const std::vector<mVClinicGuide::IDBSegment>& segments)
{
    std::vector<std::pair<std::vector<int32_t>, bool>> out;
    for (const auto& s : segments)
        out.emplace_back(s.teeth, s.collided);
    return out;
}
} // namespace

TEST(StageAppliances, AdjacentTeethInTheArch)
{
    PlanCase full(
        {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28, 31, 32, 41, 47, 48});
    mVPlan plan;
    plan.SetModel(&full.model);
    auto* stage = static_cast<mVBracketStage*>(plan.GetStage(plan.AddStage(false)));
    plan.AddTooth(full[14]);
    struct Case
    {
        int fdi, before, after;
    };
    const Case cases[] = {{11, 12, 21}, {18, 0, 17},  {28, 27, 0}, {13, 15, 12},
                          {14, 28, 0},  {31, 32, 41}, {48, 47, 0}};
    for (const Case& c : cases)
    {
        mVTooth* out[2] = {full[11], full[11]};
        stage->GetAdjacentTooth(full[c.fdi], out);
        EXPECT_EQ(out[0] ? out[0]->GetFDI() : 0, c.before) << c.fdi;
        EXPECT_EQ(out[1] ? out[1]->GetFDI() : 0, c.after) << c.fdi;
    }
    mVBracketStage loose;
    mVTooth* out[2] = {full[11], full[11]};
    loose.GetAdjacentTooth(full[11], out);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], nullptr);
}

TEST_F(BracketOpsTest, KeepingAndFindingBrackets)
{
    mVBracket* on11 = Place(11, 0.5);
    auto* second = new mVBracket();
    second->SetTooth(m_case[11]);
    EXPECT_FALSE(m_stage->AddBracket(second));
    delete second;
    EXPECT_EQ(m_stage->GetToothBracket(11), on11);
    EXPECT_EQ(m_stage->GetToothBracket(m_case[11]), on11);
    EXPECT_EQ(m_stage->GetToothBracket(21), nullptr);
    m_case.model.AddEntity(on11);
    mVBracket stranger;
    m_stage->RemoveBracket(&stranger);
    EXPECT_EQ(m_stage->GetBrackets().size(), 1u);
    m_stage->RemoveBracket(on11);
    EXPECT_TRUE(m_stage->GetBrackets().empty());
    EXPECT_TRUE(m_case.model.GetBrackets().empty());
}

TEST_F(BracketOpsTest, WireRunsThroughTheSlots)
{
    EXPECT_EQ(m_stage->CreateWireCurve(true, 0, 0.254), nullptr); // no brackets
    Place(11, 0.5);
    // Step 1 moves 11 up by 2: the wire follows the tooth's step.
    m_stage->GetTargetStep(m_case[11])->SetTransform(Translation(0, 0, 2));
    std::unique_ptr<mVSplineCurve> one = m_stage->CreateWireCurve(true, 1, 0.254);
    ASSERT_NE(one, nullptr);
    // Slot points (+-0.4, 0, 1.5) of the shape; shape z is world y; offset along slot z.
    const mVPoint centre = m_case[11]->GetFrame().GetOrigin();
    for (const double t : {0.0, 0.5, 1.0})
    {
        const mVPoint expected(centre[0] - 0.4 + 0.8 * t, centre[1] + 0.5 + 1.5 + 0.254,
                               centre[2] + 2.0);
        const mVPoint got = one->Evaluate(one->GetPointParam(static_cast<int>(4 * t)));
        EXPECT_NEAR((got - expected).Magnitude(), 0.0, 0.1) << t;
    }

    Place(12, 0.5);
    Place(21, 0.5);
    Place(22, 0.5);
    m_plan.AddTooth(m_case[22]);
    // A bracket whose shape is missing is passed over, not a crash.
    auto* bare = new mVBracket();
    bare->SetTooth(m_case[13]);
    ASSERT_TRUE(m_stage->AddBracket(bare));
    std::unique_ptr<mVSplineCurve> arch = m_stage->CreateWireCurve(true, 0, 0.0);
    ASSERT_NE(arch, nullptr);
    // Runs 12 -> 11 -> 21 (22 extracted): from x of 12's slot start to 21's slot end.
    const mVPoint first = arch->Evaluate(arch->GetPointParam(0));
    const mVPoint last = arch->Evaluate(arch->GetPointParam(14));
    EXPECT_NEAR(first[0], m_case[12]->GetFrame().GetOrigin()[0] - 0.4, 1e-6);
    EXPECT_NEAR(last[0], m_case[21]->GetFrame().GetOrigin()[0] + 0.4, 1e-6);
    EXPECT_EQ(m_stage->CreateWireCurve(false, 0, 0.254), nullptr);
}

TEST_F(BracketOpsTest, TraySegments)
{
    // Narrow fixtures: nothing overlaps, nothing collides.
    for (const int fdi : {13, 12, 11, 21})
        Place(fdi, 0.5);
    using Flattened = std::vector<std::pair<std::vector<int32_t>, bool>>;
    EXPECT_EQ(Flat(Segments({13, 12, 11, 21})), (Flattened{{{13, 12, 11, 21}, false}}));
    // Numbers without a bracket and extracted teeth are passed over.
    Place(22, 0.5);
    m_plan.AddTooth(m_case[22]);
    EXPECT_EQ(Flat(Segments({13, 12, 41, 22, 11, 21})), (Flattened{{{13, 12, 11, 21}, false}}));
}

TEST_F(BracketOpsTest, TraySegmentsSplitAtOverlapsAndCollisions)
{
    // 11 and 21 are 1.5 apart and 1 wide: fixtures 1.6 wide overlap between them (21's
    // strictly inside 11's across) but stay clear of the neighbouring teeth.
    Place(13, 0.5);
    Place(12, 0.5);
    Place(11, 0.8, 0.2);
    Place(21, 0.8, 0.15, 0.8);
    EXPECT_EQ(Flat(Segments({13, 12, 11, 21})), (std::vector<std::pair<std::vector<int32_t>, bool>>{
                                                    {{13, 12, 11}, false}, {{21}, false}}));
}

TEST_F(BracketOpsTest, TraySegmentsSetCollidingBracketsApart)
{
    // 13 stands 0.6 further out at its start; 12's fixture, 2.4 wide, cuts into 13 in
    // front of 12's pad plane (and into 11 only behind it).
    m_stage->GetStartStep(m_case[13])->SetTransform(Translation(0, 0.6, 0));
    Place(13, 0.5);
    Place(12, 1.2, 0.6);
    Place(11, 0.5);
    Place(21, 0.5);
    const auto segments = Flat(Segments({13, 12, 11, 21}));
    EXPECT_EQ(segments, (std::vector<std::pair<std::vector<int32_t>, bool>>{{{13, 11, 21}, false},
                                                                            {{12}, true}}));
}
