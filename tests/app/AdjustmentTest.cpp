// The adjustment forms and the bracket seating: step commands, offsets, the side rule, and
// the placing of frames and brackets on tooth surfaces (free functions, no GL context).
#include "AppTestCase.h"
#include "app/BracketSeating.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/OpenGLView.h"
#include "app/OperationForms.h"
#include "common/MeshBuilders.h"
#include "common/ParamNames.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothRef.h"
#include "core/model/mVToothStep.h"
#include "framework/mVMainWnd.h"
#include "framework/mVTabWidget.h"
#include "kit/mV.h"
#include "kit/mVScreenPoint.h"
#include "math/mVBox.h"
#include "math/mVFrame.h"
#include "render/mVAstArrow.h"
#include "render/mVAstTransform.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
void ExpectNear(const mVVector& actual, const mVVector& expected, double tolerance)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// --- RelativeEulerAngles against scipy (fixtures/adjust_literals.py) ---

struct EulerCase
{
    const char* name;
    std::array<mVVector, 6> axes; // saved X Y Z, current X Y Z
    mVVector expected;            // degrees
};

void PrintTo(const EulerCase& c, std::ostream* os)
{
    *os << c.name;
}

const EulerCase kEulerCases[] = {
    {"random0",
     {{{0.92162217551289094, -0.041552883882996799, 0.38585738744242365},
       {-0.31036253552300008, -0.67583554624065545, 0.66852181040062519},
       {0.23299712905231457, -0.73588020239615171, -0.63576148481547545},
       {0.26357960349300064, 0.24192831589722016, 0.93380751902606085},
       {0.2202060896095541, 0.92738907098582102, -0.30242154208145366},
       {-0.93916722191595947, 0.2853422523622996, 0.19116675520463317}}},
     {177.89848801342683, -87.462344894097285, 34.234776247848906}},
    {"random1",
     {{{-0.62211272107185434, -0.70480182930688662, 0.34092542246984098},
       {0.19683413855438681, -0.562260290541161, -0.80319343098665941},
       {0.75778102653743296, -0.43257108905500774, 0.4885183402223901},
       {-0.57792303420788238, -0.80994225447397017, 0.099992554470706541},
       {0.20558903815130047, -0.26306742293904756, -0.94261799175500105},
       {0.78977092496747292, -0.52420327679806666, 0.318547972321582}}},
     {3.1450858643436592, 0.36419912588659942, 18.767797326143221}},
    {"random2",
     {{{-0.88743856610521676, -0.11994940588217382, -0.44504486449978264},
       {-0.016713086193238823, -0.95653621988745463, 0.29113421783314297},
       {-0.46062290883000356, 0.26580180599825143, 0.84686240664529067},
       {-0.9526056179094734, -0.25557433932083901, -0.16499786001044764},
       {-0.066745101524142939, 0.70476244899088381, -0.70629666707050509},
       {0.29679559995027299, -0.6618093740444364, -0.68841900342528983}}},
     {36.220455392092511, -28.380931282928106, 144.37989693166855}},
    {"random3",
     {{{-0.81633298714067559, 0.55068646712291125, -0.17419778710898776},
       {0.19906060743003121, -0.0148763195047063, -0.97987426218243978},
       {-0.5421949176039631, -0.83457960078453908, -0.09747595231004863},
       {0.077536341935537295, 0.58447099189459961, 0.80770153851097592},
       {0.90975220544060398, 0.28993364686426193, -0.29713533130872483},
       {-0.40784683445530334, 0.75784704264761205, -0.50924337951028475}}},
     {-67.794685515871748, 26.256611332920393, 77.107938448102161}},
    // A quarter turn about Y: the angle about X is set to 0 and the third comes from the
    // second formula (analytic).
    {"quarterTurnAboutY",
     {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
     {0.0, 90.0, 0.0}},
};

class EulerTable : public ::testing::TestWithParam<EulerCase>
{
};

TEST_P(EulerTable, MatchesScipy)
{
    const auto& a = GetParam().axes;
    // The constants of the conversion are rounded: 1e-9 degrees is their reach.
    ExpectNear(RelativeEulerAngles(a[0], a[1], a[2], a[3], a[4], a[5]), GetParam().expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Adjust, EulerTable, ::testing::ValuesIn(kEulerCases),
                         test_common::ByName());

// --- the forms' step buttons ---

struct ButtonCase
{
    const char* name;
    bool toothForm;
    const char* button;
    int index;
    bool translate;
    bool positive;
};

void PrintTo(const ButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

const ButtonCase kButtons[] = {
    {"bracket_j_trans", false, "j_transMoveBtn", 0, true, false},
    {"bracket_y_trans", false, "y_transMoveBtn", 0, true, true},
    {"bracket_yin_trans", false, "yin_transMoveBtn", 1, true, true},
    {"bracket_h_trans", false, "h_transMoveBtn", 1, true, false},
    {"bracket_j_rotate", false, "j_rotateBtn", 4, false, true},
    {"bracket_y_rotate", false, "y_rotateBtn", 5, false, false},
    {"bracket_s_rotate", false, "s_rotateBtn", 0, false, false},
    {"bracket_c_rotate", false, "c_rotateBtn", 1, false, true},
    {"tooth_j_trans", true, "j_transMoveBtn", 0, true, false},
    {"tooth_y_trans", true, "y_transMoveBtn", 0, true, true},
    {"tooth_yin_trans", true, "yin_transMoveBtn", 2, true, true},
    {"tooth_h_trans", true, "h_transMoveBtn", 2, true, false},
    {"tooth_s_trans", true, "s_transMoveBtn", 1, true, false},
    {"tooth_cj_trans", true, "cj_transMoveBtn", 1, true, true},
    {"tooth_j_rotate", true, "j_rotateBtn", 2, false, true},
    {"tooth_y_rotate", true, "y_rotateBtn", 3, false, false},
    {"tooth_jz_rotate", true, "jz_rotateBtn", 5, false, true},
    {"tooth_yz_rotate", true, "yz_rotateBtn", 4, false, false},
    {"tooth_s_rotate", true, "s_rotateBtn", 1, false, false},
    {"tooth_c_rotate", true, "c_rotateBtn", 0, false, true},
};

std::unique_ptr<mVForm> MakeForm(bool tooth)
{
    if (tooth)
        return std::make_unique<ToothOperationForm>();
    return std::make_unique<BracketOperationForm>();
}

const char* SignalOf(bool tooth)
{
    return tooth ? SIGNAL(UpdateToothSlot(int, bool, bool, double))
                 : SIGNAL(UpdateBracketSign(int, bool, bool, double));
}

class ButtonTable : public ::testing::TestWithParam<ButtonCase>
{
};

// Each button sends its handle command with its row's step and changes no display: with no
// view behind the form nothing is selected, so every display keeps "0".
TEST_P(ButtonTable, SendsItsCommand)
{
    const ButtonCase& c = GetParam();
    std::unique_ptr<mVForm> form = MakeForm(c.toothForm);
    QSignalSpy spy(form.get(), SignalOf(c.toothForm));
    auto* button = form->findChild<QPushButton*>(c.button);
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    EXPECT_EQ(args[0].toInt(), c.index);
    EXPECT_EQ(args[1].toBool(), c.translate);
    EXPECT_EQ(args[2].toBool(), c.positive);
    EXPECT_DOUBLE_EQ(args[3].toDouble(), c.translate ? 0.1 : 0.5);
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
    {
        if (edit->isReadOnly())
        {
            EXPECT_EQ(edit->text(), "0") << edit->objectName().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adjust, ButtonTable, ::testing::ValuesIn(kButtons), test_common::ByName());

// Under a German locale the spin box shows "0,50"; the amount is still 0.5.
TEST(AdjustForms, GermanLocaleStepIsHalfMillimetre)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        BracketOperationForm form;
        auto* step = form.findChild<QDoubleSpinBox*>("transStep");
        ASSERT_NE(step, nullptr);
        step->setValue(0.5);
        EXPECT_EQ(step->text(), "0,50");
        QSignalSpy spy(&form, SIGNAL(UpdateBracketSign(int, bool, bool, double)));
        form.findChild<QPushButton*>("y_transMoveBtn")->click();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_DOUBLE_EQ(spy.first()[3].toDouble(), 0.5);
    }
    QLocale::setDefault(previous);
}

mVMatrix PoseMatrix(const mVFrame& f)
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int r = 0; r < 3; ++r)
    {
        m[r][0] = f.DirX()[r];
        m[r][1] = f.DirY()[r];
        m[r][2] = f.DirZ()[r];
        m[r][3] = f.GetOrigin()[r];
    }
    return m;
}

QString Shown(const QWidget& form, const char* name)
{
    return form.findChild<QLineEdit*>(name)->text();
}

// A target turned by 2 degrees about Z and moved shows the turn as twist only; the opposite
// turn and move show the same numbers.
TEST(AdjustForms, ToothOffsetsAreAbsolute)
{
    const double turn = 2.0 * M_PI / 180.0;
    const mVFrame saved(mVPoint(1, 2, 3), mVVector(1, 0, 0), mVVector(0, 1, 0));
    for (double sign : {1.0, -1.0})
    {
        ToothOperationForm form;
        const mVFrame current(mVPoint(1 + sign * 0.25, 2 - sign * 0.5, 3 + sign * 1.25),
                              mVVector(std::cos(turn), sign * std::sin(turn), 0),
                              mVVector(-sign * std::sin(turn), std::cos(turn), 0));
        form.ShowOffset(mVFrame::World(), PoseMatrix(saved), PoseMatrix(current));
        EXPECT_EQ(Shown(form, "jz_rotate_lineEdit"), "2.0");
        EXPECT_EQ(Shown(form, "jy_rotate_lineEdit"), "0.0");
        EXPECT_EQ(Shown(form, "sc_rotate_lineEdit"), "0.0");
        EXPECT_EQ(Shown(form, "jy_lineEdit"), "0.3"); // 0.25 to one decimal
        EXPECT_EQ(Shown(form, "sc_lineEdit"), "0.5");
        EXPECT_EQ(Shown(form, "yh_lineEdit"), "1.3");
    }
}

TEST(AdjustForms, PlaceAtTopRight)
{
    QWidget parent;
    parent.resize(800, 600);
    BracketOperationForm form(&parent);
    PlaceAtTopRight(&form);
    EXPECT_EQ(form.pos(), QPoint(800 - form.width(), 0));
    EXPECT_EQ(form.size(), QSize(250, 300));
}

// --- the side rule ---

struct MirrorCase
{
    const char* name;
    int fdi;
    int index;
    bool translate;
    bool inverted;
};

void PrintTo(const MirrorCase& c, std::ostream* os)
{
    *os << c.name;
}

const MirrorCase kMirror[] = {
    {"trans0_13", 13, 0, true, true},  {"trans0_23", 23, 0, true, false},
    {"trans0_33", 33, 0, true, true},  {"trans0_43", 43, 0, true, false},
    {"trans1_13", 13, 1, true, false}, {"trans2_33", 33, 2, true, false},
    {"rot0_17", 17, 0, false, false},  {"rot1_27", 27, 1, false, false},
    {"rot0_31", 31, 0, false, true},   {"rot1_46", 46, 1, false, true},
    {"rot4_11", 11, 4, false, true},   {"rot5_39", 39, 5, false, true},
    {"rot4_21", 21, 4, false, false},  {"rot5_41", 41, 5, false, false},
    {"rot2_13", 13, 2, false, false},  {"rot3_33", 33, 3, false, false},
};

class MirrorTable : public ::testing::TestWithParam<MirrorCase>
{
};

TEST_P(MirrorTable, InvertsOnItsSide)
{
    const MirrorCase& c = GetParam();
    for (bool positive : {true, false})
        EXPECT_EQ(MirrorPositive(c.fdi, c.index, c.translate, positive), positive != c.inverted);
}

INSTANTIATE_TEST_SUITE_P(Adjust, MirrorTable, ::testing::ValuesIn(kMirror), test_common::ByName());

// --- placing a frame on a surface (numpy's SVD, fixtures/adjust_literals.py) ---

TEST(AdjustSeating, PlaceFrameOnSurfaceFitsTheRing)
{
    const std::vector<mVPoint> fan = {
        {0, 0, 0.10000000000000001},
        {1, 0, 0.050000000000000003},
        {0.50000000000000011, 0.86602540378443849, 0.025000000000000033},
        {-0.49999999999999972, 0.86602540378443871, -0.025000000000000036},
        {-1, 1.2246467991473532e-16, -0.049999999999999926},
        {-0.50000000000000033, -0.86602540378443826, -0.025000000000000116},
        {0.49999999999999922, -0.86602540378443904, 0.025000000000000442},
    };
    auto mesh = test_common::MakeMesh(
        fan, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1}});
    const mVPoint hit(0.40000000000000002, 0.1732050807568877, 0.070000000000000007);
    mVFrame frame(mVPoint(hit[0], hit[1], -5.0), mVVector(1, 0, 0), mVVector(0, 1, 0));
    ASSERT_TRUE(PlaceFrameOnSurface(mesh.get(), frame));
    ExpectNear(frame.GetOrigin() - mVPoint(), hit - mVPoint(), 1e-12);
    ExpectNear(frame.DirX(), {0.99853908712903305, -9.2484861994356039e-05, 0.054034090369576203},
               1e-9);
    ExpectNear(frame.DirY(), {1.3552527156068805e-20, 0.99999853521236148, 0.0017115995826173247},
               1e-9);
    ExpectNear(frame.DirZ(), {-0.054034169518159772, -0.0017090990847571375, 0.99853762448132177},
               1e-9);

    // Looking away from every face: nothing is hit and the frame stays.
    const mVFrame away(mVPoint(0.4, 0.17, 5.0), mVVector(0, 1, 0), mVVector(1, 0, 0));
    mVFrame kept = away;
    EXPECT_FALSE(PlaceFrameOnSurface(mesh.get(), kept));
    ExpectNear(kept.DirZ(), away.DirZ(), 0.0);
}

// --- seating a bracket ---

// A bracket whose base is a 10 x 2 strip of 20 vertices at z = 0 (base normal +z), over a
// tooth made of one small flat square at z = -1 under each of the first `under` base
// vertices.
struct StripBracket
{
    explicit StripBracket(int under)
    {
        std::vector<mVPoint> points;
        std::vector<test_common::Triangle> triangles;
        for (int i = 0; i < 10; ++i)
        {
            points.emplace_back(i, 0, 0);
            points.emplace_back(i, 1, 0);
        }
        for (int i = 0; i + 1 < 10; ++i)
        {
            const int a = 2 * i;
            triangles.push_back({a, a + 2, a + 1});
            triangles.push_back({a + 1, a + 2, a + 3});
        }
        test_common::BuildMesh(shape, points, triangles);
        for (int32_t f = 0; f < shape.GetFaceCount(); ++f)
            shape.GetFace(f).SetFaceStyle(FACE_STYLE_BRACKET_BASE);
        shape.SetBaseFrame(mVFrame::World());
        shape.SetSlotFrame(mVFrame::World());

        std::vector<mVPoint> pads;
        std::vector<test_common::Triangle> padFaces;
        for (int k = 0; k < under; ++k)
        {
            const mVPoint& p = points[static_cast<size_t>(k)];
            const int base = static_cast<int>(pads.size());
            for (auto [dx, dy] : {std::pair{-0.2, -0.2}, {0.2, -0.2}, {0.2, 0.2}, {-0.2, 0.2}})
                pads.emplace_back(p[0] + dx, p[1] + dy, -1.0);
            padFaces.push_back({base, base + 1, base + 2});
            padFaces.push_back({base, base + 2, base + 3});
        }
        test_common::BuildMesh(tooth, pads, padFaces);

        bracket.SetBracketGeo(&shape);
        bracket.SetTooth(&tooth);
        mVMatrix identity(4, 4);
        identity.SetIdentity();
        bracket.SetTransform(identity);
    }

    mVBracketGeo shape;
    mVTooth tooth;
    mVBracket bracket;
};

struct SeatCase
{
    const char* name;
    int hits;
    const char* system;
    bool seats;
    double baseZ; // the base frame's origin after the seat
};

void PrintTo(const SeatCase& c, std::ostream* os)
{
    *os << c.name;
}

const SeatCase kSeats[] = {
    {"nineHits", 9, "SampleMBT", false, 0.0},
    {"tenHits", 10, "SampleMBT", true, -1.0},
    {"allHits", 20, "SampleMBT", true, -1.0},
    {"allHitsValdrinoC", 20, "Valdrino-C", true, -1.7},
    {"allHitsValdrinoM", 20, "Valdrino-M", true, -1.7},
};

class SeatTable : public ::testing::TestWithParam<SeatCase>
{
};

// Every hit lies at the same distance: counting hits, not distinct distances, seats a flat
// base on a flat surface once half of the base vertices hit.
TEST_P(SeatTable, SeatsWithHalfTheBase)
{
    const SeatCase& c = GetParam();
    StripBracket strip(c.hits);
    EXPECT_EQ(SeatBracket(&strip.bracket, c.system), c.seats);
    const mVFrame base = strip.bracket.GetFrame(true);
    ExpectNear(base.GetOrigin() - mVPoint(), {0.0, 0.0, c.baseZ}, 1e-12);
    ExpectNear(base.DirZ(), {0, 0, 1}, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Adjust, SeatTable, ::testing::ValuesIn(kSeats), test_common::ByName());

TEST(AdjustSeating, WithoutShapeOrToothNothingMoves)
{
    mVBracket bare;
    EXPECT_FALSE(SeatBracket(&bare, "SampleMBT"));
    EXPECT_FALSE(SeatBracket(nullptr, "SampleMBT"));
    EXPECT_FALSE(PlaceFrameOnSurface(nullptr, *std::make_unique<mVFrame>()));
}

// The sample case's brackets seat on their teeth; a second seat then moves nothing, since the
// deepest base vertex already lies on the surface.
TEST(AdjustSeating, SampleBracketsSeat)
{
    mVModel model;
    ASSERT_TRUE(app_test::OpenSampleCase(model, false));
    auto* stage =
        dynamic_cast<mVBracketStage*>(model.GetPlanMgr().GetActivePlan()->GetActiveStage());
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->GetBracketId(), "SampleMBT");
    ASSERT_FALSE(stage->GetBrackets().empty());
    int seated = 0;
    for (mVBracket* bracket : stage->GetBrackets())
    {
        if (!SeatBracket(bracket, stage->GetBracketId()))
            continue;
        ++seated;
        const mVFrame first = bracket->GetFrame(true);
        ASSERT_TRUE(SeatBracket(bracket, stage->GetBracketId()));
        ExpectNear(bracket->GetFrame(true).GetOrigin() - first.GetOrigin(), {0, 0, 0}, 1e-9);
    }
    EXPECT_GT(seated, 0);
}
// A bracket stage without brackets gets them when its view first paints: one per valid tooth
// whose system has a shape for it, in the plan's order, its base facing the way the tooth's
// third direction does.
TEST(AdjustAutoPlacement, EmptyBracketStageIsFilledAtFirstPaint)
{
    const auto stageOf = [](mVModel& model)
    { return dynamic_cast<mVBracketStage*>(model.GetPlanMgr().GetActivePlan()->GetActiveStage()); };
    const app_test::CaseTab tab(false, true, QSize(1200, 800), QSize(),
                                [&](mVModel& model)
                                {
                                    ASSERT_NE(stageOf(model), nullptr);
                                    stageOf(model)->ClearBracket();
                                });
    ASSERT_TRUE(tab.exposed);
    mVModel& model = *tab.tab->GetFirstView()->GetModel();
    mVBracketStage& stage = *stageOf(model);

    std::vector<int> expected;
    for (mVTooth* tooth : model.GetPlanMgr().GetActivePlan()->GetValidTooth())
        if (mVBracketKit::GetInstance()->GetBracketGeo(stage.GetBracketId(), tooth->GetFDI()) &&
            tooth->GetToothRef().GetFacc())
            expected.push_back(tooth->GetFDI());
    std::vector<int> placed;
    for (mVBracket* bracket : stage.GetBrackets())
        placed.push_back(bracket->GetTooth()->GetFDI());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(placed, expected);

    for (mVBracket* bracket : stage.GetBrackets())
    {
        SCOPED_TRACE(bracket->GetTooth()->GetFDI());
        const mVTooth& tooth = *bracket->GetTooth();
        EXPECT_EQ(bracket->GetBracketGeo(),
                  mVBracketKit::GetInstance()->GetBracketGeo(stage.GetBracketId(), tooth.GetFDI()));
        // The sample's facial-axis frames face both ways, so both sides of the turn are met.
        EXPECT_GT(bracket->GetFrame(true).DirZ().Dot(tooth.Direction(2)), 0.0);
    }
}

// --- the case view in bracket mode ---

using app_test::Mouse;

class AdjustViewTest : public ::testing::Test
{
protected:
    AdjustViewTest() : tab(false) {}
    void SetUp() override
    {
        ASSERT_TRUE(tab.exposed);
        tab.mainWnd->GetTabWidget()->CheckToolBtn(BtnBrackets, true);
        View().SetStageStep(0, 0);
        View().CreatePlanModifyBar();
        View().GetModifyButton()->setChecked(true);
        View().GetRender()->GetRenderProp().SetSelectType(BRACKET_TYPE);
        View().repaint();
    }
    void TearDown() override { View().GetRender()->GetRenderProp().SetSelectType(0); }

    ModelView& View() { return *tab.tab->GetFirstView(); }
    mVBracketStage& Stage()
    {
        return dynamic_cast<mVBracketStage&>(
            *View().GetModel()->GetPlanMgr().GetActivePlan()->GetActiveStage());
    }
    // A widget point over a front bracket that the renderer picks; null point when none.
    std::pair<mVBracket*, QPoint> PickableBracket()
    {
        View().makeCurrent();
        mVView& view = *View().GetRender()->GetViewMgr().GetActiveView();
        for (int fdi : {11, 21, 12, 22, 13, 23, 41, 31})
        {
            mVBracket* bracket = Stage().GetToothBracket(fdi);
            if (!bracket)
                continue;
            const mVPoint centre = View().GetToothStepMatrix(bracket->GetTooth()) *
                                   (bracket->GetTransform() * bracket->GetBox().Center());
            double depth = 0.0;
            const mVScreenPoint s = view.MapModelPointToScreen(centre, depth);
            if (View().GetRender()->SelectModelObject(s) == bracket)
                return {bracket, QPoint(s.X(), s.Y())};
        }
        return {nullptr, QPoint()};
    }
    // A widget point over a front tooth at its target position that the renderer picks.
    std::pair<mVTooth*, QPoint> PickableTooth() { return app_test::PickableTooth(View()); }
    void Click(QPoint at) { app_test::Click(View(), at); }

    using Handle = app_test::ManipulatorHandle;
    Handle HitableArrow() { return app_test::HitableArrow(View()); }
    QPoint PressAndDrag(const Handle& handle, int moves)
    {
        return app_test::PressAndDrag(View(), handle, moves);
    }
    // A tooth picked for a drag of its final position (the saved target kept first) and an
    // arrow of the manipulator to drag it by; a null tooth when none could be picked.
    std::pair<mVTooth*, Handle> PickToothToDrag()
    {
        View().GetRender()->GetRenderProp().SetSelectType(TOOTH_TYPE);
        View().SaveTargetStepBackup();
        const auto [tooth, at] = PickableTooth();
        if (!tooth)
            return {nullptr, Handle()};
        Click(at);
        if (View().GetSelectedTooth() != tooth)
            return {nullptr, Handle()};
        return {tooth, HitableArrow()};
    }

    app_test::CaseTab tab;
};

// A press picks the bracket (its form shows, the manipulator sits on it); a form step moves
// and reseats it and shows the offset; restoring brings back the saved pose; a press on
// empty space hides the bracket form.
TEST_F(AdjustViewTest, StepAndRestoreABracket)
{
    View().SaveBracketBackup();
    ASSERT_EQ(View().GetSavedBrackets().size(), Stage().GetBrackets().size());
    const auto [bracket, at] = PickableBracket();
    ASSERT_NE(bracket, nullptr);
    const mVMatrix before = bracket->GetTransform();

    Mouse(View(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(View(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(View().GetSelectedBracket(), bracket);
    EXPECT_EQ(View().GetSelectedTooth(), nullptr);
    EXPECT_TRUE(View().GetBracketForm()->isVisible());
    EXPECT_TRUE(View().GetManipulator()->IsVisible());

    View().GetBracketForm()->findChild<QDoubleSpinBox*>("transStep")->setValue(0.5);
    View().GetBracketForm()->findChild<QPushButton*>("y_transMoveBtn")->click();
    const mVFrame moved = bracket->GetFrame(true);
    double shift = 0.0;
    for (const mVBracket& copy : View().GetSavedBrackets())
        if (copy.GetFDI() == bracket->GetFDI())
            shift = (moved.GetOrigin() - copy.GetFrame(true).GetOrigin()).Magnitude();
    EXPECT_GT(shift, 0.3);
    EXPECT_NE(View().GetBracketForm()->findChild<QLineEdit*>("jy_lineEdit")->text(), "0");

    View().RestoreBrackets();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(bracket->GetTransform()[i][j], before[i][j], 1e-9);

    Mouse(View(), QEvent::MouseButtonPress, QPoint(2, View().height() - 2), Qt::LeftButton,
          Qt::LeftButton);
    EXPECT_EQ(View().GetSelectedBracket(), nullptr);
    EXPECT_FALSE(View().GetBracketForm()->isVisible());
    EXPECT_FALSE(View().GetManipulator()->IsVisible());
}

// Whether a read-only offset display of the form shows something other than "0.0".
bool ShowsAnOffset(const QWidget& form)
{
    for (const QLineEdit* edit : form.findChildren<QLineEdit*>())
        if (edit->isReadOnly() && edit->text() != "0.0")
            return true;
    return false;
}

mVPoint SlotOriginShown(const OpenGLView& view, const mVBracket& bracket)
{
    mVFrame slot = bracket.GetFrame(false);
    slot.Transform(view.GetToothStepMatrix(bracket.GetTooth()));
    return slot.GetOrigin();
}

// Dragging an arrow of the manipulator moves the picked bracket along that arrow, its slot
// on the manipulator's origin; the release seats it on its tooth (a further seat moves
// nothing) and the form shows the offset from the saved pose.
TEST_F(AdjustViewTest, DragBracketHandleMovesAndSeats)
{
    View().SaveBracketBackup();
    const auto [bracket, at] = PickableBracket();
    ASSERT_NE(bracket, nullptr);
    Click(at);
    ASSERT_EQ(View().GetSelectedBracket(), bracket);
    EXPECT_FALSE(ShowsAnOffset(*View().GetBracketForm()));
    const Handle handle = HitableArrow();
    ASSERT_GE(handle.arrow, 0);
    mVAstTransform& manipulator = *View().GetManipulator();
    const mVVector axis = manipulator.GetArrow(handle.arrow).Direction();
    const mVPoint handleStart = manipulator.GetFrame().GetOrigin();
    const mVPoint baseStart = bracket->GetFrame(true).GetOrigin();

    const QPoint end = PressAndDrag(handle, 3);
    ASSERT_TRUE(manipulator.IsDragging());
    EXPECT_EQ(View().GetSelectedBracket(), bracket);
    const mVVector handleMove = manipulator.GetFrame().GetOrigin() - handleStart;
    EXPECT_GT(handleMove.Dot(axis), 0.1);
    ExpectNear(handleMove * axis, {0, 0, 0}, 1e-9); // along the arrow only
    ExpectNear(SlotOriginShown(View(), *bracket) - manipulator.GetFrame().GetOrigin(), {0, 0, 0},
               1e-9);
    EXPECT_NEAR((bracket->GetFrame(true).GetOrigin() - baseStart).Magnitude(),
                handleMove.Magnitude(), 1e-9);
    mVBracket seated = *bracket;
    ASSERT_TRUE(SeatBracket(&seated, Stage().GetBracketId()));

    Mouse(View(), QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(manipulator.IsDragging());
    const mVFrame released = bracket->GetFrame(true);
    ExpectNear(released.GetOrigin() - seated.GetFrame(true).GetOrigin(), {0, 0, 0}, 1e-9);
    ASSERT_TRUE(SeatBracket(bracket, Stage().GetBracketId()));
    ExpectNear(bracket->GetFrame(true).GetOrigin() - released.GetOrigin(), {0, 0, 0}, 1e-9);
    ExpectNear(SlotOriginShown(View(), *bracket) - manipulator.GetFrame().GetOrigin(), {0, 0, 0},
               1e-9);
    EXPECT_TRUE(View().GetBracketForm()->isVisible());
    EXPECT_TRUE(ShowsAnOffset(*View().GetBracketForm()));
}

// Final positions: dragging an arrow of the manipulator on a picked tooth moves its target
// step with the manipulator; the release shows the offset from the saved target.
TEST_F(AdjustViewTest, DragToothHandleMovesTheTarget)
{
    const auto [tooth, handle] = PickToothToDrag();
    ASSERT_NE(tooth, nullptr);
    ASSERT_GE(handle.arrow, 0);
    EXPECT_FALSE(ShowsAnOffset(*View().GetToothForm()));
    mVAstTransform& manipulator = *View().GetManipulator();
    const mVToothStep& target = *Stage().GetTargetStep(tooth);
    const mVPoint before = target.GetTransform() * tooth->GetFrame().GetOrigin();

    const QPoint end = PressAndDrag(handle, 3);
    ASSERT_TRUE(manipulator.IsDragging());
    const mVPoint during = target.GetTransform() * tooth->GetFrame().GetOrigin();
    EXPECT_GT((during - before).Dot(manipulator.GetArrow(handle.arrow).Direction()), 0.1);
    ExpectNear(during - manipulator.GetFrame().GetOrigin(), {0, 0, 0}, 1e-9);

    Mouse(View(), QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(manipulator.IsDragging());
    EXPECT_EQ(View().GetSelectedTooth(), tooth);
    EXPECT_TRUE(ShowsAnOffset(*View().GetToothForm()));
}

// A drag moves only while its button is down. When the left release went elsewhere, the next
// move, with no button held, ends the drag where it stood as the release would have (the
// offset shown), instead of moving the tooth with the bare mouse.
TEST_F(AdjustViewTest, AMoveWithoutTheButtonEndsTheToothDrag)
{
    const auto [tooth, handle] = PickToothToDrag();
    ASSERT_NE(tooth, nullptr);
    ASSERT_GE(handle.arrow, 0);
    mVAstTransform& manipulator = *View().GetManipulator();
    const QPoint end = PressAndDrag(handle, 3);
    ASSERT_TRUE(manipulator.IsDragging());
    const mVMatrix dragged = Stage().GetTargetStep(tooth)->GetTransform();

    for (int i = 1; i <= 3; ++i)
        Mouse(View(), QEvent::MouseMove, end + (12.0 * i * handle.along).toPoint(), Qt::NoButton,
              Qt::NoButton);
    EXPECT_FALSE(manipulator.IsDragging());
    const mVMatrix after = Stage().GetTargetStep(tooth)->GetTransform();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(after[i][j], dragged[i][j]) << i << "," << j;
    EXPECT_TRUE(ShowsAnOffset(*View().GetToothForm()));
}

// While an arrow is held, S steps the bracket 0.1 back along the arrow and W 0.1 forward;
// other keys, and keys after the release, move nothing.
TEST_F(AdjustViewTest, KeysNudgeTheDraggedBracket)
{
    const auto [bracket, at] = PickableBracket();
    ASSERT_NE(bracket, nullptr);
    Click(at);
    ASSERT_EQ(View().GetSelectedBracket(), bracket);
    const Handle handle = HitableArrow();
    ASSERT_GE(handle.arrow, 0);
    mVAstTransform& manipulator = *View().GetManipulator();
    const mVVector axis = manipulator.GetArrow(handle.arrow).Direction();
    Mouse(View(), QEvent::MouseButtonPress, handle.at, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(manipulator.IsDragging());

    const auto press = [this](Qt::Key key, const char* text)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(&View(), &event);
    };
    struct Nudge
    {
        Qt::Key key;
        const char* text;
        double along;
    };
    std::vector<mVVector> baseMoves;
    for (const Nudge& n :
         {Nudge{Qt::Key_S, "s", -0.1}, Nudge{Qt::Key_W, "w", 0.1}, Nudge{Qt::Key_A, "a", 0.0}})
    {
        SCOPED_TRACE(n.text);
        const mVPoint handleBefore = manipulator.GetFrame().GetOrigin();
        const mVPoint baseBefore = bracket->GetFrame(true).GetOrigin();
        press(n.key, n.text);
        ExpectNear(manipulator.GetFrame().GetOrigin() - handleBefore, axis * n.along, 1e-9);
        ExpectNear(SlotOriginShown(View(), *bracket) - manipulator.GetFrame().GetOrigin(),
                   {0, 0, 0}, 1e-9);
        baseMoves.push_back(bracket->GetFrame(true).GetOrigin() - baseBefore);
        EXPECT_NEAR(baseMoves.back().Magnitude(), std::abs(n.along), 1e-9);
    }
    ExpectNear(baseMoves[0] + baseMoves[1], {0, 0, 0}, 1e-9);

    Mouse(View(), QEvent::MouseButtonRelease, handle.at, Qt::LeftButton, Qt::NoButton);
    ASSERT_FALSE(manipulator.IsDragging());
    const mVPoint handleReleased = manipulator.GetFrame().GetOrigin();
    const mVPoint baseReleased = bracket->GetFrame(true).GetOrigin();
    press(Qt::Key_W, "w");
    ExpectNear(manipulator.GetFrame().GetOrigin() - handleReleased, {0, 0, 0}, 0.0);
    ExpectNear(bracket->GetFrame(true).GetOrigin() - baseReleased, {0, 0, 0}, 0.0);
}

// The mode popup: two exclusive checkable buttons, bracket mode first and checked.
TEST_F(AdjustViewTest, PopupOffersBothModes)
{
    View().ShowAdjustPopup();
    QButtonGroup* group = View().GetAdjustGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->exclusive());
    EXPECT_EQ(group->button(0)->objectName(), "btnBracketModify");
    EXPECT_EQ(group->button(1)->objectName(), "btnFinalPosition");
    EXPECT_EQ(group->checkedId(), 0);
    group->button(0)->window()->close();
}

// Final positions: a picked tooth takes the tooth form's steps into its target step, and
// the form shows the offset from the saved target.
TEST_F(AdjustViewTest, ToothStepMovesTheTarget)
{
    View().GetRender()->GetRenderProp().SetSelectType(TOOTH_TYPE);
    View().SaveTargetStepBackup();
    ASSERT_FALSE(View().GetSavedTargetSteps().empty());
    mVPlanStage& stage = Stage();
    const auto [picked, at] = PickableTooth();
    ASSERT_NE(picked, nullptr);
    const mVMatrix before = stage.GetTargetStep(picked)->GetTransform();

    Click(at);
    ASSERT_EQ(View().GetSelectedTooth(), picked);
    EXPECT_TRUE(View().GetToothForm()->isVisible());
    View().GetToothForm()->findChild<QPushButton*>("yin_transMoveBtn")->click();
    const mVMatrix after = stage.GetTargetStep(picked)->GetTransform();
    double moved = 0.0;
    for (int r = 0; r < 3; ++r)
        moved += std::pow(after[r][3] - before[r][3], 2);
    EXPECT_NEAR(std::sqrt(moved), 0.1, 1e-6);
    EXPECT_EQ(View().GetToothForm()->findChild<QLineEdit*>("jz_rotate_lineEdit")->text(), "0.0");

    // A press on empty space leaves the tooth form as it was.
    Mouse(View(), QEvent::MouseButtonPress, QPoint(2, View().height() - 2), Qt::LeftButton,
          Qt::LeftButton);
    EXPECT_EQ(View().GetSelectedTooth(), nullptr);
    EXPECT_TRUE(View().GetToothForm()->isVisible());
}

// --- what the forms read after the steps ---

struct RowStep
{
    const char* button;
    const char* row; // the display that tells this button's movement
};

// Tooth form: each button and the row it moves; the rows it leaves read 0.0.
const RowStep kToothSteps[] = {
    {"j_transMoveBtn", "jy_lineEdit"},      {"y_transMoveBtn", "jy_lineEdit"},
    {"yin_transMoveBtn", "yh_lineEdit"},    {"h_transMoveBtn", "yh_lineEdit"},
    {"s_transMoveBtn", "sc_lineEdit"},      {"cj_transMoveBtn", "sc_lineEdit"},
    {"j_rotateBtn", "jy_rotate_lineEdit"},  {"y_rotateBtn", "jy_rotate_lineEdit"},
    {"jz_rotateBtn", "jz_rotate_lineEdit"}, {"yz_rotateBtn", "jz_rotate_lineEdit"},
    {"s_rotateBtn", "sc_rotate_lineEdit"},  {"c_rotateBtn", "sc_rotate_lineEdit"},
};

const RowStep kBracketSteps[] = {
    {"j_transMoveBtn", "jy_lineEdit"},     {"y_transMoveBtn", "jy_lineEdit"},
    {"yin_transMoveBtn", "yh_lineEdit"},   {"h_transMoveBtn", "yh_lineEdit"},
    {"j_rotateBtn", "jy_rotate_lineEdit"}, {"y_rotateBtn", "jy_rotate_lineEdit"},
    {"s_rotateBtn", "sc_rotate_lineEdit"}, {"c_rotateBtn", "sc_rotate_lineEdit"},
};

// An incisor, a canine and a molar of each jaw.
const int kStepTeeth[] = {11, 13, 16, 31, 33, 36};

constexpr int kSteps = 5;

class FormRowsTest : public AdjustViewTest
{
protected:
    // Shows tooth fdi's jaw from its occlusal side, so a click on it picks what the renderer
    // lets through (the tooth or its bracket).
    void ShowJawOf(int fdi)
    {
        View().SetViewOrient(View().GetRender()->GetViewMgr().GetActiveView(),
                             fdi < 30 ? mV::UpperJawView : mV::LowerJawView);
        View().repaint();
    }
    // A click where the model point shows, from a fresh selection.
    void ClickOn(const mVPoint& point)
    {
        View().ClearSelection();
        View().makeCurrent();
        double depth = 0.0;
        const mVScreenPoint at =
            View().GetRender()->GetViewMgr().GetActiveView()->MapModelPointToScreen(point, depth);
        Click(QPoint(at.X(), at.Y()));
    }
    // Five steps of the button: its own row reads five steps, every other row 0.0.
    static void ExpectRows(const QWidget& form, const RowStep& step, const char* expected)
    {
        for (const QLineEdit* edit : form.findChildren<QLineEdit*>())
        {
            if (!edit->isReadOnly())
                continue;
            EXPECT_EQ(edit->text(),
                      edit->objectName() == QLatin1String(step.row) ? expected : "0.0")
                << step.button << " " << edit->objectName().toStdString();
        }
    }
    static void StepFiveTimes(QWidget& form, const RowStep& step)
    {
        auto* button = form.findChild<QPushButton*>(step.button);
        ASSERT_NE(button, nullptr) << step.button;
        for (int i = 0; i < kSteps; ++i)
            button->click();
    }
    // Five steps of 0.1 mm read 0.5, five of 0.5 degrees 2.5.
    static const char* FiveSteps(const RowStep& step)
    {
        return QByteArray(step.button).contains("trans") ? "0.5" : "2.5";
    }
};

// The tooth form tells each movement in the row of the button that made it, for the teeth
// of both jaws and both sides of each button.
TEST_F(FormRowsTest, ToothRowsFollowTheirButtons)
{
    View().GetRender()->GetRenderProp().SetSelectType(TOOTH_TYPE);
    mVPlanStage& stage = Stage();
    // The teeth are picked where the target step shows them.
    View().SetStageStep(View().GetModel()->GetPlanMgr().GetActivePlan()->GetActiveStageIndex(),
                        stage.GetTargetStepIndex());
    for (int fdi : kStepTeeth)
    {
        SCOPED_TRACE(fdi);
        mVTooth* tooth = View().GetModel()->GetTooth(fdi);
        const mVToothStep* target = tooth ? stage.GetTargetStep(tooth) : nullptr;
        ASSERT_NE(target, nullptr);
        ShowJawOf(fdi);
        for (const RowStep& step : kToothSteps)
        {
            View().SaveTargetStepBackup();
            ClickOn(target->GetTransform() * tooth->GetBox().Center());
            ASSERT_EQ(View().GetSelectedTooth(), tooth);
            StepFiveTimes(*View().GetToothForm(), step);
            ExpectRows(*View().GetToothForm(), step, FiveSteps(step));
        }
    }
}

// The bracket form likewise, along and about the bracket's own axes.
TEST_F(FormRowsTest, BracketRowsFollowTheirButtons)
{
    for (int fdi : kStepTeeth)
    {
        SCOPED_TRACE(fdi);
        mVBracket* bracket = Stage().GetToothBracket(fdi);
        ASSERT_NE(bracket, nullptr);
        ShowJawOf(fdi);
        for (const RowStep& step : kBracketSteps)
        {
            View().SaveBracketBackup();
            ClickOn(View().GetToothStepMatrix(bracket->GetTooth()) *
                    (bracket->GetTransform() * bracket->GetBox().Center()));
            ASSERT_EQ(View().GetSelectedBracket(), bracket);
            StepFiveTimes(*View().GetBracketForm(), step);
            ExpectRows(*View().GetBracketForm(), step, FiveSteps(step));
        }
    }
}
} // namespace
