// The measurement labels: the values and placement of their shapes on hand-built teeth,
// and when a label draws and under which placement.

#include "render/mVMeasureStuff.h"

#include "ShapeTestScene.h"
#include "common/Transforms.h"
#include "core/model/PlanTestUtil.h"
#include "core/model/mVArchCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVJaw.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVStepMeasure.h"
#include "core/model/mVTooth.h"
#include "kit/mVUtility.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "render/mVAstArrow.h"
#include "render/mVAstLine.h"
#include "render/mVAstNote.h"
#include "render/mVAstText.h"
#include "render/mVAstTexture.h"
#include "render/mVRenderStatus.h"

#include <GL/glew.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
std::array<int, 4> Rgba(const mVColor& c)
{
    return {c.GetR(), c.GetG(), c.GetB(), c.GetA()};
}

void ExpectPointNear(const mVPoint& expected, const mVPoint& actual)
{
    // Non-fatal checks, so a failure reports each coordinate that is off, by index.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-9) << "coordinate " << i;
}

// A tooth of loose vertices (no faces) with a world-axis frame at the origin.
std::unique_ptr<mVTooth> PointTooth(int fdi, const std::vector<mVPoint>& points)
{
    auto tooth = std::make_unique<mVTooth>();
    for (const mVPoint& p : points)
        tooth->AddVertex(p);
    tooth->SetFDI(fdi);
    tooth->SetFrame(mVFrame(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    return tooth;
}

// A tooth in the jaw whose only buccal feature vertex is at tip.
std::unique_ptr<mVTooth> TippedTooth(mVJaw& jaw, const mVPoint& tip)
{
    // The origin is vertex 0 and the tip vertex 1, which is the index the buccal feature below
    // refers to. The tooth gets only the jaw's address, so the jaw has to outlive it.
    std::unique_ptr<mVTooth> tooth = PointTooth(16, {mVPoint(), tip});
    tooth->SetParent(&jaw);
    tooth->GetToothRef().SetFeatureVtx({mVFeatureVtx(1, mV::Buccal)});
    return tooth;
}

// Records each DrawCore call with the model-view matrix it ran under.
class ProbeStuff : public mVStuffBase
{
public:
    explicit ProbeStuff(mVEntity* owner) : m_owner(owner) {}
    mVEntity* GetOwner() const override { return m_owner; }
    void DrawCore(mVView*) override
    {
        ++calls;
        // Read inside the draw call, because the placement is gone from the matrix stack once Draw
        // returns.
        glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
    }
    int calls = 0;
    // OpenGL stores matrices by column, so the x translation is element 12.
    double matrix[16] = {};

private:
    mVEntity* m_owner;
};

class MeasureStuffTest : public ShapeTest
{
protected:
    void SetUp() override
    {
        ShapeTest::SetUp();
        mVRenderStatus::GetInstance()->SetFontPath(MOLVEX_TEST_FONT);
        // The jaw plane is raised to z = 2, so the arch tests can tell a point projected into the
        // plane from one that kept its own height.
        jaw.SetFrame(mVFrame(mVPoint(0, 0, 2), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    }
    mVJaw jaw;
};
} // namespace

TEST_F(MeasureStuffTest, WidthSpansTheExtremeProjections)
{
    // Vertices project onto the frame's X axis between t = -4.2 and t = 3.05.
    const auto tooth =
        PointTooth(11, {mVPoint(-4.2, 1, 0.5), mVPoint(3.05, -2, 1), mVPoint(0, 3, 2)});
    const mVToothWidthStuff label(tooth.get());
    ASSERT_NE(nullptr, label.GetNote());
    // 3.05 - (-4.2) = 7.25, and the note sits halfway, at (3.05 - 4.2) / 2 = -0.575. The third
    // vertex projects to t = 0, between the extremes, and changes nothing; the y and z of the
    // vertices drop out.
    EXPECT_EQ("7.25", label.GetNote()->GetText()->GetInfo());
    ExpectPointNear(mVPoint(-0.575, 0, 0), label.GetNote()->GetNotePoint());
    const mVAstArrow* arrow = label.GetArrow();
    ASSERT_NE(nullptr, arrow);
    ExpectPointNear(mVPoint(3.05, 0, 0), arrow->GetStart());
    ExpectPointNear(mVPoint(-4.2, 0, 0), arrow->GetEnd());
    EXPECT_TRUE(arrow->IsTwoHeaded());
    EXPECT_TRUE(arrow->IsDrawHidden());
    EXPECT_TRUE(label.GetNote()->IsDrawHidden());
    EXPECT_EQ(tooth.get(), label.GetOwner());
}

TEST_F(MeasureStuffTest, WidthOfAToothWithoutVerticesIsEmpty)
{
    mVTooth tooth;
    mVToothWidthStuff label(&tooth);
    EXPECT_EQ(nullptr, label.GetNote());
    EXPECT_EQ(nullptr, label.GetArrow());
    // Drawing a label that has neither note nor arrow must be harmless.
    InView([&] { label.Draw(view); });
}

TEST_F(MeasureStuffTest, ToothNumberIsBlackAndNeedsAFacialAxisRecord)
{
    auto tooth = PointTooth(36, {mVPoint(0, 0, 1)});
    // This tooth has no facial axis record yet, so the constructor makes no text.
    EXPECT_EQ(nullptr, mVToothFDIStuff(tooth.get()).GetText());

    tooth->SetParent(&jaw);
    // The test keeps no pointer to the record; it is handed over to the tooth's reference data.
    tooth->GetToothRef().SetFacc(new mVFacc());
    const mVToothFDIStuff label(tooth.get());
    ASSERT_NE(nullptr, label.GetText());
    EXPECT_EQ("36", label.GetText()->GetInfo());
    EXPECT_EQ(Rgba(mVColor(0, 0, 0, 255)), Rgba(label.GetText()->GetColor()));
    EXPECT_EQ(tooth.get(), label.GetOwner());
}

// The arc bends towards +Z in the XZ plane, so its Frenet frame has Y along the tangent
// (+X at the middle) and Z = X x Y, lifted clear of the highest vertex along Z.
TEST_F(MeasureStuffTest, ToothNumberSitsAboveTheCrownOnTheFacialAxis)
{
    auto tooth = PointTooth(11, {mVPoint(0, 0, 1), mVPoint(0, 0, -3), mVPoint(0.5, 4, 0)});
    tooth->SetParent(&jaw);
    std::vector<mVPoint> arc;
    // Thirteen points from t = -0.6 to 0.6 on a circle of radius 5 that touches the origin at k =
    // 0. The arc is symmetric, so the curve's middle parameter 0.5 falls on the origin, as checked
    // below.
    for (int k = -6; k <= 6; ++k)
    {
        const double t = 0.1 * k;
        arc.emplace_back(5.0 * std::sin(t), 0.0, 5.0 * (1.0 - std::cos(t)));
    }
    auto facc = std::make_unique<mVFacc>();
    facc->SetCurve(mVSplineCurve::MakeInterpolateCurve(arc, false).release());
    tooth->GetToothRef().SetFacc(facc.release());
    mVFrame f;
    ASSERT_TRUE(tooth->GetToothRef().GetFacc()->GetCurve()->FrenetFrame(0.5, f));
    ExpectPointNear(mVPoint(), f.GetOrigin());
    const mVToothFDIStuff label(tooth.get());
    ASSERT_NE(nullptr, label.GetText());
    // The text quad is centred on the label frame's origin.
    mVPoint centre;
    for (const mVPoint& corner : label.GetText()->GetTexture()->GetCornerPoint())
        centre += corner;
    centre *= 0.25;
    // The frame's Z axis may point either way along its line, so it is flipped when it runs
    // against the tooth's own third direction. The label then lands on the same side of the tooth
    // whichever sign the curve yields.
    const mVVector n = tooth->Direction(2).Dot(f.DirZ()) < 0 ? -f.DirZ() : f.DirZ();
    // Starting at zero means that vertices below the frame's origin cannot pull the label under
    // it.
    double h = 0.0;
    for (const mVVertex& v : tooth->GetVertices())
        h = std::max(h, (v.GetPos() - f.GetOrigin()).Dot(n));
    // Guards the test itself: with a zero lift the last check would also pass for a label left on
    // the curve.
    EXPECT_GT(h, 0.0);
    ExpectPointNear(f.GetOrigin() + n * h, centre);
}

TEST_F(MeasureStuffTest, AngleLabelsWithoutAMeasureAreEmptyAndDrawNothing)
{
    auto tooth = PointTooth(11, {mVPoint(0, 0, 1)});
    mVToothTipStuff tip(tooth.get(), nullptr, 0);
    mVToothTorqueStuff torque(tooth.get(), nullptr, 0);
    EXPECT_EQ(nullptr, tip.GetFirstArrow());
    EXPECT_EQ(nullptr, tip.GetSecondArrow());
    EXPECT_EQ(nullptr, tip.GetNote());
    EXPECT_EQ(nullptr, torque.GetNote());
    // Without a measure the label does not even report the tooth it was given as its owner.
    EXPECT_EQ(nullptr, tip.GetOwner());
    // A stage without a plan, and a tooth without a facial-axis frame: no measure either.
    mVPlanStage orphan;
    EXPECT_EQ(nullptr, mVToothTipStuff(tooth.get(), &orphan, 1).GetNote());
    InView(
        [&]
        {
            tip.Draw(view);
            torque.Draw(view);
        });
}

TEST_F(MeasureStuffTest, AngleLabelsShowTheStepMeasure)
{
    plan_test::PlanCase teeth({11, 21});
    mVPlan plan;
    plan.SetModel(&teeth.model);
    plan.SetArchCurve(
        true, mVArchCurve(true, &teeth.model, mVPlane(mVPoint(0, 3, 0), mVVector(0, 1, 0))));
    mVPlanStage* stage = plan.GetStage(plan.AddStage(true));
    mVTooth* tooth = teeth[11];
    // The facial axis point lies half a unit off the tooth's frame origin, so a label that started
    // its arrows at the tooth's origin would fail the checks on the start points.
    const mVPoint fa = tooth->GetFrame().GetOrigin() + mVVector(0, 0, 0.5);
    std::vector<mVPoint> arc;
    for (int k = -6; k <= 6; ++k)
    {
        const double t = 0.1 * k;
        // The same arc as in the tooth number test, now in the YZ plane through fa: its tangent at
        // the middle is +Y and it bends towards +Z.
        arc.push_back(fa + mVVector(0, 5.0 * std::sin(t), 5.0 * (1 - std::cos(t))));
    }
    auto facc = std::make_unique<mVFacc>();
    facc->SetFrame(mVFrame(fa, mVVector(1, 0, 0), mVVector(0, 1, 0)));
    facc->SetCurve(mVSplineCurve::MakeInterpolateCurve(arc, false).release());
    tooth->GetToothRef().SetFacc(facc.release());

    // The expected angles and directions come from the step measure itself. The test therefore
    // pins how the labels turn a measure into shapes, not whether the angle is right.
    const mVStepMeasure measure(stage, 1);
    const mVToothTipStuff tip(tooth, stage, 1);
    const mVToothTorqueStuff torque(tooth, stage, 1);
    const AngleInfo infos[] = {measure.CalculateToothTip(tooth),
                               measure.CalculateToothTorque(tooth)};
    // In this and the following arrays index 0 is the tip label and index 1 the torque label. Both
    // have a red first arrow; the second is blue for tip and green for torque.
    const mVColor secondColors[] = {mVColor(0, 0, 255, 255), mVColor(0, 255, 0, 255)};
    const mVAstArrow* firsts[] = {tip.GetFirstArrow(), torque.GetFirstArrow()};
    const mVAstArrow* seconds[] = {tip.GetSecondArrow(), torque.GetSecondArrow()};
    const mVAstNote* notes[] = {tip.GetNote(), torque.GetNote()};
    for (int i = 0; i < 2; ++i)
    {
        const AngleInfo& info = infos[i];
        ASSERT_TRUE(info.valid) << i;
        // Fatal, because the pointers are dereferenced straight after.
        ASSERT_TRUE(firsts[i] && seconds[i] && notes[i]) << i;
        ExpectPointNear(info.origin, firsts[i]->GetStart());
        // Each arrow runs ten times its direction from the measure's origin; the note sits at five
        // times the second direction, halfway along the second arrow.
        ExpectPointNear(info.origin + info.direction1 * 10.0, firsts[i]->GetEnd());
        EXPECT_FALSE(firsts[i]->IsTwoHeaded());
        EXPECT_EQ(Rgba(mVColor(255, 0, 0, 255)), Rgba(firsts[i]->GetColor()));
        ExpectPointNear(info.origin + info.direction2 * 10.0, seconds[i]->GetEnd());
        EXPECT_EQ(Rgba(secondColors[i]), Rgba(seconds[i]->GetColor()));
        EXPECT_EQ(mVUtility::FormatAngle(info.angle), notes[i]->GetText()->GetInfo());
        ExpectPointNear(info.origin + info.direction2 * 5.0, notes[i]->GetNotePoint());
        EXPECT_TRUE(seconds[i]->IsDrawHidden() && notes[i]->IsDrawHidden());
    }
}

TEST_F(MeasureStuffTest, ArchWidthRunsAcrossTheMidlineInTheJawPlane)
{
    // The tips lie at z = 3 and z = -2, off the jaw plane on either side; the expected points all
    // have z = 2.
    const auto first = TippedTooth(jaw, mVPoint(5, 20, 3));
    const auto second = TippedTooth(jaw, mVPoint(9, -18, -2));
    // The third argument is far from both teeth, so any influence on the note or arrow would show
    // up in the expected points.
    const mVArchWidthStuff label(first.get(), second.get(), mVPoint(100, 100, 100));
    ASSERT_NE(nullptr, label.GetArrow());
    // b = (5, 20, 2), e = (9, -18, 2) meet the midline y = 0 at x = 5 + 4 * 20 / 38.
    const mVPoint c(5.0 + 4.0 * 20.0 / 38.0, 0, 2);
    ExpectPointNear(c, label.GetNote()->GetNotePoint());
    // The width counts only the distance across the midline, 20 - (-18) = 38. The slanted distance
    // between the tips, with 4 more along x, would read 38.21.
    EXPECT_EQ("38.00", label.GetNote()->GetText()->GetInfo());
    // Both ends take the x of the crossing, about 7.11, rather than that of their own tooth, so
    // the arrow stands square to the midline.
    ExpectPointNear(mVPoint(c[0], 20, 2), label.GetArrow()->GetStart());
    ExpectPointNear(mVPoint(c[0], -18, 2), label.GetArrow()->GetEnd());
    EXPECT_TRUE(label.GetArrow()->IsTwoHeaded());
}

TEST_F(MeasureStuffTest, ArchWidthIsEmptyWithoutACrossing)
{
    const auto first = TippedTooth(jaw, mVPoint(5, 20, 3));
    // Both tips have y = 20, so the line between them runs parallel to the midline and never meets
    // it. Solving for a crossing would divide by a zero difference in y.
    const auto parallel = TippedTooth(jaw, mVPoint(9, 20, -2));
    // This tooth has a parent jaw but no buccal feature vertex; it is tried in both positions,
    // since either tooth may lack the point.
    auto bare = PointTooth(26, {mVPoint(1, 1, 1)});
    bare->SetParent(&jaw);
    const struct
    {
        mVTooth* first;
        mVTooth* second;
    } cases[] = {
        {first.get(), parallel.get()}, {first.get(), bare.get()}, {bare.get(), first.get()}};
    for (const auto& c : cases)
    {
        const mVArchWidthStuff label(c.first, c.second, mVPoint());
        EXPECT_EQ(nullptr, label.GetNote());
        EXPECT_EQ(nullptr, label.GetArrow());
    }
}

TEST_F(MeasureStuffTest, ArchDepthMeasuresAlongTheMidline)
{
    const auto tooth = TippedTooth(jaw, mVPoint(-5, 12, 1));
    const mVArchDepthStuff label(tooth.get(), mVPoint(10, 0, 4));
    ASSERT_NE(nullptr, label.GetNote());
    // From x = 10 back to x = -5 is 15; the tooth's 12 units to the side do not count.
    EXPECT_EQ("15.00", label.GetNote()->GetText()->GetInfo());
    // a = (10, 0, 2), b = (-5, 12, 2), c = (-5, 0, 2); note at a - 15 X + (b - c) / 4.
    ExpectPointNear(mVPoint(-5, 3, 2), label.GetNote()->GetNotePoint());
    ExpectPointNear(mVPoint(-5, 0, 2), label.GetArrow()->GetStart());
    ExpectPointNear(mVPoint(10, 0, 2), label.GetArrow()->GetEnd());
    EXPECT_FALSE(label.GetArrow()->IsTwoHeaded());
    // The line joins the foot of the perpendicular on the midline to the tooth's projected tip,
    // showing which tooth the depth was taken from.
    ExpectPointNear(mVPoint(-5, 0, 2), label.GetLine()->StartPoint());
    ExpectPointNear(mVPoint(-5, 12, 2), label.GetLine()->StopPoint());
    EXPECT_TRUE(label.GetLine()->IsDrawHidden());

    auto bare = PointTooth(16, {mVPoint()});
    bare->SetParent(&jaw);
    // As with the arch width, a tooth without a buccal feature vertex gives an empty label.
    EXPECT_EQ(nullptr, mVArchDepthStuff(bare.get(), mVPoint()).GetNote());
}

// A label draws under its owner's main placement in each view and not at all in a view
// that hides a related entity, or anywhere once the entity is invisible.
TEST_F(MeasureStuffTest, DrawFollowsTheOwnerPerView)
{
    mVTooth tooth;
    // Three views of one renderer, each with its own draw infos for the same tooth, so a placement
    // or hiding set in one must not leak into the others.
    mVView moved(render.get(), mVScreenPoint(0, 0), 100, 100);
    mVView hiding(render.get(), mVScreenPoint(100, 0), 100, 100);
    mVView still(render.get(), mVScreenPoint(0, 100), 100, 100);
    mVMatrix shift = test_common::Identity();
    shift[0][3] = 7.0;
    // The last argument picks the instance: false places the main one, true the second.
    moved.GetDrawInfos().UpdateTransform(&tooth, shift, false);
    // A second instance alone does not move the label.
    still.GetDrawInfos().UpdateTransform(&tooth, shift, true);
    hiding.GetDrawInfos().AddHideEntity(&tooth);

    ProbeStuff probe(&tooth);
    probe.AddRelatedEntity(&tooth);
    probe.AddRelatedEntity(nullptr);
    // The null entity was ignored, so only the tooth is listed.
    EXPECT_EQ(1u, probe.GetRelatedEntity().size());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    probe.Draw(&moved);
    EXPECT_EQ(1, probe.calls);
    EXPECT_DOUBLE_EQ(7.0, probe.matrix[12]);
    double after[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    // Draw has to put the matrix back, or the shift would carry over to whatever is drawn next.
    EXPECT_DOUBLE_EQ(0.0, after[12]);

    probe.Draw(&hiding);
    // The count is still 1 from the first view, so DrawCore was not reached here.
    EXPECT_EQ(1, probe.calls);
    probe.Draw(&still);
    EXPECT_EQ(2, probe.calls);
    EXPECT_DOUBLE_EQ(0.0, probe.matrix[12]);

    tooth.SetVisible(false);
    // This view drew the label before, so only the visibility flag can account for the count
    // staying at 2.
    probe.Draw(&moved);
    EXPECT_EQ(2, probe.calls);
}
