// Plan modification of a server plan under review, through the buttons of its case view:
// the modes by recipe type, cancelling, saving, the upload to the object store and the
// submission, against the stand-in; the drags of the tab cut by a wait. Message boxes and the
// comment dialog are answered as they appear.
#include "AppTestCase.h"
#include "MainWindowFixture.h"
#include "PlanModifyFixture.h"
#include "app/FaceProportionMeasurePage.h"
#include "app/OperationForms.h"
#include "app/PlanDialogs.h"
#include "app/StepInfoPane.h"
#include "app/Translations.h"
#include "common/HeldWait.h"
#include "common/ParamNames.h"
#include "common/SmallDisk.h"
#include "common/TemporaryFolderAt.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVEventWait.h"
#include "framework/mVImageButton.h"
#include "framework/mVJsContext.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVTabWidget.h"
#include "framework/mVToolbar.h"
#include "kit/mVImage.h"
#include "kit/mVRect.h"
#include "kit/mVScreenPoint.h"
#include "math/mVFrame.h"
#include "render/mVAstImage.h"
#include "render/mVAstTransform.h"
#include "render/mVCacheStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVRenderProp.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QList>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <qpa/qwindowsysteminterface.h>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using namespace app_test;
using namespace test_framework;

const char* const kTokenPath = "/Upload/cosTemToken";
const char* const kRefused = R"({"resultCode":500,"message":"该方案已被其他医生审核","data":null})";
const char* const kDropQuestion = "方案修改尚未保存，关闭后修改将丢失，是否继续？";

int PickType(const ModelView& view)
{
    return view.GetRender()->GetRenderProp().GetSelectType();
}

mVPlan* ActivePlan(const ModelView& view)
{
    return view.GetModel()->GetPlanMgr().GetActivePlan();
}

mVPlanStage* ActiveStage(const ModelView& view)
{
    mVPlan* plan = ActivePlan(view);
    return plan ? plan->GetActiveStage() : nullptr;
}

// The plan's record as the current plan file version writes it (the file's header would add
// the time of writing).
std::string PlanRecord(const mVPlan& plan)
{
    std::ostringstream out;
    plan.Write(out, 0x502);
    return out.str();
}

// How far apart the translations of two transforms lie, summed over the axes (mm).
double TranslationApart(const mVMatrix& a, const mVMatrix& b)
{
    double apart = 0.0;
    for (int r = 0; r < 3; ++r)
        apart += std::abs(a[r][3] - b[r][3]);
    return apart;
}

void ExpectSameMatrix(const mVMatrix& actual, const mVMatrix& expected, int fdi)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], 1e-9) << fdi << " " << r << "," << c;
}

// Writes the comment and presses submit once the dialog's own loop runs, so that the message
// box of the submission is answered by the next handler. The answerer polls an open dialog
// again: it is answered once.
ModalAnswerer::Handler Comment(const QString& text)
{
    return [text](QWidget* modal)
    {
        auto* dialog = qobject_cast<MultiLineInputDialog*>(modal);
        if (!dialog || dialog->GetTextEdit()->toPlainText() == text)
            return;
        dialog->GetTextEdit()->setPlainText(text);
        QTimer::singleShot(0, dialog, [dialog] { dialog->GetSubmitButton()->click(); });
    };
}

bool IsModifying(const ModelView& view)
{
    return view.GetModifyButton()->isChecked();
}

// Outside modification: nothing can be picked, only the modify button shows, the review
// controls work.
void ExpectOutsideModification(const ModelTabView& tab)
{
    const ModelView& view = *tab.GetFirstView();
    EXPECT_FALSE(IsModifying(view));
    EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("方案修改"));
    EXPECT_EQ(PickType(view), 0);
    EXPECT_FALSE(view.GetSavePlanButton()->isVisible());
    EXPECT_FALSE(view.GetInstructionsButton()->isVisible());
    EXPECT_TRUE(tab.GetFirstStrip()->isEnabled());
}

// Enters modification and selects tooth fdi with a click where the view draws it.
void PickInModification(ModelView& view, int fdi)
{
    view.GetModifyButton()->click();
    mVTooth* tooth = view.GetModel()->GetTooth(fdi);
    ASSERT_NE(tooth, nullptr);
    const std::optional<QPoint> at = WhereDrawn(view, *tooth);
    ASSERT_TRUE(at);
    Click(view, *at);
    ASSERT_EQ(view.GetSelectedTooth(), tooth);
}

// --- who may modify -----------------------------------------------------------------------

struct RightsCase
{
    const char* name;
    const char* checkTag;
    const char* userType;
    bool modifyBar;
};

void PrintTo(const RightsCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlanModifyRightsTest : public PlanModifyTest, public ::testing::WithParamInterface<RightsCase>
{
};

// Only a reviewer (user type "2") gets the modify bar, and only on a plan waiting for review
// (check tag "0"); the save and help buttons wait for modification.
TEST_P(PlanModifyRightsTest, ModifyBarOnlyForAReviewerOfAnUncheckedPlan)
{
    mVRestfulApi::GetInstance()->SetUserType(QString::fromLatin1(GetParam().userType));
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QString::fromLatin1(GetParam().checkTag));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    const ModelView& view = *tab->GetFirstView();
    ASSERT_EQ(view.GetModifyButton() != nullptr, GetParam().modifyBar);
    if (GetParam().modifyBar)
        ExpectOutsideModification(*tab);
}

INSTANTIATE_TEST_SUITE_P(Rights, PlanModifyRightsTest,
                         ::testing::Values(RightsCase{"Reviewer", "0", "2", true},
                                           RightsCase{"NoCheckTag", "-1", "2", false},
                                           RightsCase{"AlreadyChecked", "1", "2", false},
                                           RightsCase{"OtherUser", "0", "1", false},
                                           RightsCase{"NotLoggedIn", "0", "", false}),
                         test_common::ByName());

// --- the modes --------------------------------------------------------------------------

struct ModeCase
{
    const char* name;
    const char* recipeType;
    bool bracketPlan; // the sample's bracket plan, else its aligner plan
    bool finalPositions;
    bool popup;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlanModifyModeTest : public PlanModifyTest, public ::testing::WithParamInterface<ModeCase>
{
};

// Checking the modify button enters the recipe type's mode; unchecking leaves it again.
TEST_P(PlanModifyModeTest, EntersTheRecipesModeAndLeavesIt)
{
    const ModeCase& mode = GetParam();
    ModelTabView* tab =
        Review(mode.bracketPlan ? kBracket : kAligner, QString::fromLatin1(mode.recipeType));
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    const std::string before = PlanRecord(*ActivePlan(view));
    view.GetModifyButton()->click();

    EXPECT_TRUE(IsModifying(view));
    EXPECT_EQ(view.GetModifyButton()->text(),
              mode.finalPositions ? QStringLiteral("取消修改") : QStringLiteral("方案修改"));
    EXPECT_EQ(PickType(view), mode.finalPositions ? 16 : 0);
    EXPECT_EQ(view.GetSavePlanButton()->isVisible(), mode.finalPositions);
    EXPECT_TRUE(view.GetInstructionsButton()->isVisible());
    EXPECT_EQ(tab->GetFirstStrip()->isEnabled(), !mode.finalPositions);
    EXPECT_FALSE(view.IsBracketMode());
    QButtonGroup* group = view.GetAdjustGroup();
    EXPECT_EQ(group && group->button(0)->isVisible(), mode.popup);
    if (group)
        group->button(0)->window()->close();

    // Cancelling, also before the popup's choice, leaves the plan as it was.
    view.GetModifyButton()->click();
    ExpectOutsideModification(*tab);
    EXPECT_EQ(PlanRecord(*ActivePlan(view)), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlanModifyModeTest,
                         ::testing::Values(ModeCase{"Recipe1Aligner", "1", false, true, false},
                                           ModeCase{"Recipe1Brackets", "1", true, true, false},
                                           ModeCase{"Recipe3Aligner", "3", false, false, true},
                                           ModeCase{"Recipe3Brackets", "3", true, false, true},
                                           ModeCase{"Recipe5Aligner", "5", false, true, false},
                                           ModeCase{"Recipe5Brackets", "5", true, false, true},
                                           ModeCase{"Recipe2", "2", false, false, false},
                                           ModeCase{"RecipeNotANumber", "x", true, false, false}),
                         test_common::ByName());

// The popup's choice may change while the button stays checked: the last choice holds.
TEST_F(PlanModifyTest, BracketsThenFinalPositionsEndsInFinalPositions)
{
    ModelTabView* tab = ReviewBrackets();
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("取消修改"));
    EXPECT_EQ(PickType(view), BRACKET_TYPE);
    EXPECT_TRUE(view.IsBracketMode());
    EXPECT_TRUE(view.GetSavePlanButton()->isVisible());
    EXPECT_FALSE(view.GetSavedBrackets().empty());
    EXPECT_FALSE(tab->GetFirstStrip()->isEnabled());

    view.GetAdjustGroup()->button(1)->click();
    EXPECT_EQ(PickType(view), TOOTH_TYPE);
    EXPECT_FALSE(view.IsBracketMode());
}

// Cancelling final positions restores the stage as it was when modification began: its
// target steps and its treat steps.
TEST_F(PlanModifyTest, CancelRestoresTheStageByteForByte)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    const mVModel& model = *view.GetModel();
    view.GetModifyButton()->click();
    const std::string before = PlanRecord(*ActivePlan(view));

    mVPlanStage& stage = *ActiveStage(view);
    mVTooth* tooth = model.GetTooth(11);
    ASSERT_NE(tooth, nullptr);
    mVMatrix moved = stage.GetTargetStep(tooth)->GetTransform();
    moved[0][3] += 1.5;
    stage.GetTargetStep(tooth)->SetTransform(moved);
    stage.AddTreatStep(mV::StepInterpolated);
    ASSERT_NE(PlanRecord(*ActivePlan(view)), before);

    const ModalAnswerer answers({PressButton(QMessageBox::Yes)});
    view.GetModifyButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QString::fromUtf8(kDropQuestion)});
    ExpectOutsideModification(*tab);
    EXPECT_EQ(PlanRecord(*ActivePlan(view)), before);
}

// However modification ends, the gap notes of the moved tooth's step go with it: the view
// shows the plan's steps again, where BtnAdjacentGaps has no button to ask for them.
struct LeaveCase
{
    const char* name;
    bool save;
};

void PrintTo(const LeaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlanModifyLeaveTest : public PlanModifyTest, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(PlanModifyLeaveTest, GapNotesOfTheMovedToothGoWithTheModification)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 1), nullptr);
    const mVCacheStuff& overlays = view.GetRender()->GetCacheStuff();
    ASSERT_FALSE(overlays.GetAdjacentGapNotes().empty());

    if (GetParam().save)
    {
        const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
        view.GetSavePlanButton()->click();
    }
    else
    {
        const ModalAnswerer answers({PressButton(QMessageBox::Yes)});
        view.GetModifyButton()->click();
    }
    ExpectOutsideModification(*tab);
    EXPECT_TRUE(overlays.GetAdjacentGapNotes().empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, PlanModifyLeaveTest,
                         ::testing::Values(LeaveCase{"Cancel", false}, LeaveCase{"Save", true}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info)
                         { return std::string(info.param.name); });

// Pixels of the lit yellow of a handle under the cursor.
int LitHandlePixels(ModelView& view)
{
    const QImage frame = view.grabFramebuffer();
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
        {
            const QRgb p = frame.pixel(x, y);
            count += qRed(p) > 120 && std::abs(qRed(p) - qGreen(p)) < 25 && qBlue(p) < qGreen(p) / 3
                         ? 1
                         : 0;
        }
    return count;
}

// The manipulator goes with the modification: the arrow a drag left lit under the cursor is
// drawn no more once the modification is cancelled, at that step or another.
TEST_F(PlanModifyTest, CancellingLeavesNoHandleDrawn)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 1), nullptr);
    const ManipulatorHandle handle = HitableArrow(view);
    ASSERT_GE(handle.arrow, 0);
    const QPoint end = PressAndDrag(view, handle, 3);
    Mouse(view, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    ASSERT_GT(LitHandlePixels(view), 0);

    const ModalAnswerer answers({PressButton(QMessageBox::Yes)});
    view.GetModifyButton()->click();
    ExpectOutsideModification(*tab);
    EXPECT_EQ(LitHandlePixels(view), 0);
    tab->GetFirstStrip()->SetCurrentStrip(3, 1);
    EXPECT_EQ(LitHandlePixels(view), 0);
}

// --- saving and submitting --------------------------------------------------------------

// The whole way: a tooth's final position is moved with the tooth form, the plan saved,
// uploaded and submitted with a comment; the stored object reopens with the moved target.
TEST_F(PlanModifyTest, MovedFinalPositionIsUploadedAndSubmitted)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    mVTooth* tooth = MovePickedTooth(view, 3);
    ASSERT_NE(tooth, nullptr);
    const mVMatrix moved = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();

    s_server->Reset();
    const QString comment = QStringLiteral("请把 11 再内收\n谢谢");
    const ModalAnswerer answers({Comment(comment), PressButton(QMessageBox::Ok)});
    view.GetSavePlanButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    ExpectOutsideModification(*tab);

    const QList<QJsonObject> submissions = RequestsTo(QLatin1String(kSubmitPath));
    ASSERT_EQ(submissions.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(BodyOf(submissions.front())).object();
    EXPECT_EQ(body.value(QStringLiteral("treatmentId")).toInt(), kAlignerTreatmentId);
    EXPECT_EQ(body.value(QStringLiteral("content")).toString(), comment);
    const QString url = body.value(QStringLiteral("treatmentPath")).toString();
    EXPECT_TRUE(url.contains(QLatin1String("/objects/mvp/p1/"))) << url.toStdString();

    const std::optional<mVMatrix> stored =
        StoredTarget(submissions.front(), tooth->GetFDI(), "stored.mvp");
    ASSERT_TRUE(stored);
    ExpectSameMatrix(*stored, moved, tooth->GetFDI());
}

// Saving carries the final positions into a jump step: upper teeth as they are, lower teeth
// with the jaw's jump; a tooth without a target step keeps its jump step.
TEST_F(PlanModifyTest, SavingCarriesTheTargetsIntoTheJumpStep)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    const mVModel& model = *view.GetModel();
    mVPlanStage& stage = *ActiveStage(view);
    stage.AddTreatStep(mV::StepJump);
    const int jumpIndex = stage.GetJumpStepIndex();
    ASSERT_EQ(jumpIndex, stage.GetStepCount() - 1);
    mVTooth* untargeted = model.GetTooth(16);
    ASSERT_NE(untargeted, nullptr);
    ASSERT_NE(stage.GetTargetStep(untargeted), nullptr);
    // A key step where its target was: the tooth has no target step any more.
    stage.GetTargetStep(untargeted)->SetType(mV::StepKey);
    ASSERT_EQ(stage.GetTargetStep(untargeted), nullptr);
    const std::unique_ptr<mVMatrix> jaw = stage.GetJumpMatrix();
    ASSERT_NE(jaw, nullptr);
    const mVMatrix kept = stage.GetToothStep(untargeted, jumpIndex, false)->GetTransform();

    view.GetModifyButton()->click();
    // The comment dialog is closed, and the word that nothing was submitted taken.
    const ModalAnswerer answers(
        {[](QWidget* modal) { modal->close(); }, PressButton(QMessageBox::Ok)});
    view.GetSavePlanButton()->click();
    ASSERT_EQ(answers.Answered(), 2);
    int carried = 0;
    for (const mVTooth* tooth : model.GetTeeth())
    {
        const mVToothStep* jump = stage.GetToothStep(tooth, jumpIndex, false);
        const mVToothStep* target = stage.GetTargetStep(tooth);
        if (!jump || !target)
            continue;
        ++carried;
        ExpectSameMatrix(jump->GetTransform(),
                         tooth->IsUpper() ? target->GetTransform() : target->GetTransform() * *jaw,
                         tooth->GetFDI());
    }
    EXPECT_GT(carried, 2);
    ExpectSameMatrix(stage.GetToothStep(untargeted, jumpIndex, false)->GetTransform(), kept, 16);
}

// Each tab saves and submits its own plan, whichever tab was opened last.
TEST_F(PlanModifyTest, SavingOnTheEarlierTabSubmitsItsPlan)
{
    ModelTabView* first = Review(kAligner);
    ASSERT_NE(first, nullptr);
    ModelTabView* last = Review(kBracket);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, last);
    ModelView& view = *first->GetFirstView();
    view.GetModifyButton()->click();
    EXPECT_EQ(PickType(view), TOOTH_TYPE);
    EXPECT_EQ(PickType(*last->GetFirstView()), 0);

    s_server->Reset();
    const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
    view.GetSavePlanButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    const QList<QJsonObject> submissions = RequestsTo(QLatin1String(kSubmitPath));
    ASSERT_EQ(submissions.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(BodyOf(submissions.front()))
                  .object()
                  .value(QStringLiteral("treatmentId"))
                  .toInt(),
              kAlignerTreatmentId);
    ExpectOutsideModification(*first);
}

// Back on the older of two tabs: modification there selects the tooth drawn under a click,
// the tooth form moves it, and saving submits that tab's plan with the moved target.
TEST_F(PlanModifyTest, ModificationOnTheOlderTabPicksUnderTheClick)
{
    ModelTabView* first = Review(kAligner);
    ASSERT_NE(first, nullptr);
    ModelTabView* last = Review(kBracket);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, last);
    window->GetTabWidget()->setCurrentWidget(first);
    ModelView& view = *first->GetFirstView();
    ASSERT_NO_FATAL_FAILURE(PickInModification(view, 11));
    mVTooth* tooth = view.GetSelectedTooth();
    const mVMatrix before = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();
    auto* step = view.GetToothForm()->findChild<QPushButton*>("yin_transMoveBtn");
    ASSERT_NE(step, nullptr);
    step->click();
    const mVMatrix moved = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();
    EXPECT_GT(TranslationApart(moved, before), 0.05); // one step of the form's 0.1 mm

    s_server->Reset();
    const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
    view.GetSavePlanButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    const QList<QJsonObject> submissions = RequestsTo(QLatin1String(kSubmitPath));
    ASSERT_EQ(submissions.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(BodyOf(submissions.front())).object();
    EXPECT_EQ(body.value(QStringLiteral("treatmentId")).toInt(), kAlignerTreatmentId);
    const std::optional<mVMatrix> stored = StoredTarget(submissions.front(), 11, "older-tab.mvp");
    ASSERT_TRUE(stored);
    ExpectSameMatrix(*stored, moved, 11);
}

namespace
{
// The relocated test program has no font beside it, as the installed one has: the notes'
// values are drawn with one while this lives.
class FontBesideProgram
{
public:
    FontBesideProgram()
        : m_path(QCoreApplication::applicationDirPath() + QStringLiteral("/arial.ttf")),
          m_copied(!QFileInfo::exists(m_path) &&
                   QFile::copy(QStringLiteral(MOLVEX_TEST_FONT), m_path))
    {
    }
    ~FontBesideProgram()
    {
        if (m_copied)
            QFile::remove(m_path);
    }
    FontBesideProgram(const FontBesideProgram&) = delete;
    FontBesideProgram& operator=(const FontBesideProgram&) = delete;

private:
    QString m_path;
    bool m_copied;
};

struct NoteViewCase
{
    const char* name;
    QSize window;
    mV::ViewOrient orient; // of the one view; five views keep their own and save the plan
    int views = 1;
};

void PrintTo(const NoteViewCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotesReadWholeTest : public PlanModifyTest, public ::testing::WithParamInterface<NoteViewCase>
{
protected:
    FontBesideProgram font;
};
} // namespace

// 11 moved occlusally five times with the tooth numbers on: the gaps between neighbouring
// teeth and the reductions are shown, the tooth form stands over the view's corner, and in
// the front view the posterior gaps of a jaw line up behind one another. In every view and
// window size each note is read whole: inside the view, clear of the direction bar, the
// form, the buttons and the other notes, in its colour with its value on it at a height that
// reads, over the teeth, gums and jaws. In five views each view draws so the notes it has
// room for, the front view some of them: after 保存方案, while the comment is asked for (the
// gaps of the moved tooth shown) and once the plan is submitted.
TEST_P(NotesReadWholeTest, EveryNoteShowsItsValueWhole)
{
    const NoteViewCase& c = GetParam();
    ModelTabView* tab = nullptr;
    if (c.views == 1)
    {
        window->resize(c.window);
        tab = Review(kAligner);
    }
    else
        tab = ShowLayout(c.window, c.views);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(ToolButtonOf(*tab, BtnToothFdi), nullptr);
    ToolButtonOf(*tab, BtnToothFdi)->click();
    ASSERT_NO_FATAL_FAILURE(PickInModification(view, 11));
    auto* step = view.GetToothForm()->findChild<QPushButton*>("h_transMoveBtn");
    ASSERT_NE(step, nullptr);
    for (int i = 0; i < 5; ++i)
        step->click();
    ASSERT_TRUE(view.GetToothForm()->isVisible());
    const mVCacheStuff& overlays = view.GetRender()->GetCacheStuff();
    if (c.views == 1)
    {
        view.SetViewOrient(view.GetRender()->GetViewMgr().GetActiveView(), c.orient);
        const QImage picture = view.grabFramebuffer();
        ASSERT_GT(overlays.GetAdjacentGapNotes().size(), 4u);
        EXPECT_GT(ExpectNotesReadWhole(view, picture), 4);
        return;
    }

    const auto everyView = [&](const char* when)
    {
        SCOPED_TRACE(when);
        const QImage picture = view.grabFramebuffer();
        const std::vector<mVView*> views = view.GetRender()->GetViewMgr().GetAllViews();
        EXPECT_EQ(views.size(), static_cast<size_t>(c.views));
        for (mVView* shown : views)
        {
            const int drawn = ExpectNotesReadWhole(view, picture, shown);
            if (shown->GetId() == 1)
            {
                EXPECT_GT(drawn, 0) << "the front view draws no note";
            }
        }
    };
    ASSERT_GT(overlays.GetAdjacentGapNotes().size(), 4u);
    s_server->Reset();
    bool asked = false;
    const ModalAnswerer answers({[&](QWidget* modal)
                                 {
                                     if (!asked && qobject_cast<MultiLineInputDialog*>(modal))
                                     {
                                         asked = true;
                                         everyView("while the comment is asked for");
                                     }
                                     Comment(QStringLiteral("ok"))(modal);
                                 },
                                 PressButton(QMessageBox::Ok)});
    QTest::mouseClick(view.GetSavePlanButton(), Qt::LeftButton);
    ASSERT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    EXPECT_TRUE(asked);
    ExpectOutsideModification(*tab);
    ASSERT_GT(overlays.GetIPRNotes().size(), 0u);
    everyView("once the plan is submitted");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, NotesReadWholeTest,
    ::testing::Values(NoteViewCase{"WideFront", QSize(1920, 1080), mV::FrontView},
                      NoteViewCase{"LaptopFront", QSize(1366, 754), mV::FrontView},
                      NoteViewCase{"LaptopRight", QSize(1366, 754), mV::RightView},
                      NoteViewCase{"LaptopLeft", QSize(1366, 754), mV::LeftView},
                      NoteViewCase{"LaptopOcclusal", QSize(1366, 754), mV::UpperJawView},
                      NoteViewCase{"ScaledFront", QSize(1280, 706), mV::FrontView},
                      NoteViewCase{"ScaledRight", QSize(1280, 706), mV::RightView},
                      NoteViewCase{"ScaledLeft", QSize(1280, 706), mV::LeftView},
                      NoteViewCase{"ScaledOcclusal", QSize(1280, 706), mV::UpperJawView},
                      NoteViewCase{"FiveViewsSaved1280x720", QSize(1280, 720), mV::FrontView, 5},
                      NoteViewCase{"FiveViewsSaved1366x768", QSize(1366, 768), mV::FrontView, 5}),
    test_common::ByName());

struct SubmitCase
{
    const char* name;
    const char* cannedPath; // answered with a refusal; null: none
    const char* planId;     // replaces the tab's plan id; null: kept
    const char* storeMode;  // the stand-in's switch in front of the object store; null: none
    const char* message;
    bool submitted;
};

void PrintTo(const SubmitCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlanSubmitFailureTest : public PlanModifyTest,
                              public ::testing::WithParamInterface<SubmitCase>
{
};

// A save the server did not take says so once and keeps the plan in modification with its
// edits; a second save, once the server takes it, submits them and leaves modification.
TEST_P(PlanSubmitFailureTest, WarnsAndKeepsTheEditsForAnotherSave)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    const TabPlanRecord kept = tab->GetPlanRecord();
    if (GetParam().planId)
    {
        TabPlanRecord record = kept;
        record.planId = QString::fromLatin1(GetParam().planId);
        tab->SetPlanRecord(record);
    }
    ModelView& view = *tab->GetFirstView();
    view.GetModifyButton()->click();
    mVTooth* tooth = view.GetModel()->GetTooth(11);
    ASSERT_NE(tooth, nullptr);
    mVMatrix moved = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();
    moved[0][3] += 1.5;
    ActiveStage(view)->GetTargetStep(tooth)->SetTransform(moved);
    s_server->Reset();
    if (GetParam().cannedPath)
        s_server->Canned(QString::fromLatin1(GetParam().cannedPath), kRefused);

    {
        // A store that goes silent is given up after the time-outs, shortened here.
        std::optional<ScopedVariable> store;
        std::optional<ScopedVariable> timeouts;
        if (GetParam().storeMode)
        {
            store.emplace("MOLVEX_OBJECT_STORE_ENDPOINT",
                          s_server
                              ->Url(QStringLiteral("/mode/%1/store/{bucket}")
                                        .arg(QLatin1String(GetParam().storeMode)))
                              .toUtf8());
            timeouts.emplace("MOLVEX_HTTP_TIMEOUT_CAP_MS", "1500");
        }
        const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
        view.GetSavePlanButton()->click();
        EXPECT_EQ(answers.Texts(), QStringList{QString::fromUtf8(GetParam().message)});
    }
    EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), GetParam().submitted ? 1 : 0);
    EXPECT_TRUE(IsModifying(view));
    EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("取消修改"));
    EXPECT_TRUE(view.GetSavePlanButton()->isVisible());
    EXPECT_EQ(PickType(view), TOOTH_TYPE);
    ExpectSameMatrix(ActiveStage(view)->GetTargetStep(tooth)->GetTransform(), moved, 11);

    s_server->Reset();
    tab->SetPlanRecord(kept);
    const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
    view.GetSavePlanButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), 1);
    ExpectOutsideModification(*tab);
    ExpectSameMatrix(ActiveStage(view)->GetTargetStep(tooth)->GetTransform(), moved, 11);
}

INSTANTIATE_TEST_SUITE_P(
    Submissions, PlanSubmitFailureTest,
    ::testing::Values(
        SubmitCase{"UploadRefused", kTokenPath, nullptr, nullptr,
                   "上传腾讯云失败\n服务器拒绝了请求（错误码 500）：该方案已被其他医生审核", false},
        SubmitCase{"StoreGoesSilent", nullptr, nullptr, "silent", "上传腾讯云失败\n服务器响应超时",
                   false},
        SubmitCase{"SubmissionRefused", kSubmitPath, nullptr, nullptr,
                   "提交失败\n服务器拒绝了请求（错误码 500）：该方案已被其他医生审核", true},
        SubmitCase{"PlanIdNotANumber", nullptr, "T-4201", nullptr, "提交失败\n方案编号无效",
                   false}),
    test_common::ByName());

struct SubmissionAnswerCase
{
    const char* name;
    const char* mode; // how the stand-in answers the submission it read; null: with status
    int status;       // and body
    const char* body;
    bool unknown;              // the answer does not say no
    const char* cause;         // the warning's second line
    bool overTls = false;      // the submission alone goes to a stand-in over https
    bool retryRefused = false; // 是 at the next save, and that submission is refused
};

void PrintTo(const SubmissionAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class SubmissionAnswerTest : public PlanModifyTest,
                             public ::testing::WithParamInterface<SubmissionAnswerCase>
{
};

// One 提交 is one submission at the server, whatever it answers. An answer that does not say no
// is told as unknown, not as a failure, and the edits stay in modification: the next save asks
// before it submits again (No sends nothing at all, Yes submits once; a refusal of that one
// leaves the question for the save after it), and once the server has taken one, a later save
// asks nothing. A refusal is told as one, and the next save submits without asking.
TEST_P(SubmissionAnswerTest, IsToldAsItSaysAndOnlyAnUnknownOneAsksBeforeTheNextSave)
{
    const SubmissionAnswerCase& c = GetParam();
    const auto translations = InstallTranslations(*QCoreApplication::instance());
    const std::string again = "该方案之前的提交可能已被服务器收到。是否再次提交？";
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 3), nullptr);
    s_server->Reset();
    CaseStandIn* answering = s_server.get();
    std::unique_ptr<CaseStandIn> secure;
    if (c.overTls)
    {
        StandInOptions options;
        options.token.clear();
        secure = StartSecureStandIn(QString::fromStdString(s_scratch->File(std::string(c.name))),
                                    options);
        ASSERT_NE(secure, nullptr);
        answering = secure.get();
    }
    if (c.mode)
        answering->AnswerAs(QLatin1String(kSubmitPath), c.mode);
    else
        answering->Canned(QLatin1String(kSubmitPath), c.body, c.status);
    {
        // The submission's time-out shortened, the upload's left as it is; the upload is over
        // when the comment is asked for, and only the submission goes to the answering stand-in.
        std::optional<ScopedVariable> timeout;
        const ModalAnswerer answers({[&timeout, answering](QWidget* modal)
                                     {
                                         if (!timeout)
                                             timeout.emplace("MOLVEX_HTTP_TIMEOUT_CAP_MS", "1500");
                                         SetApiRoot(answering->Url());
                                         Comment(QStringLiteral("ok"))(modal);
                                     },
                                     PressButton(QMessageBox::Ok)});
        view.GetSavePlanButton()->click();
        EXPECT_EQ(answers.Texts().join('|').toStdString(),
                  c.unknown ? std::string("提交结果未知\n") + c.cause +
                                  "\n服务器可能已收到该方案：请在工作台查看方案状态。"
                                  "再次保存方案时会先询问是否重新提交。"
                            : std::string("提交失败\n") + c.cause);
    }
    SetApiRoot(s_server->Url());
    // A held submission is answered late: the server has it all the same.
    answering->Release();
    int submitted = 0;
    for (const QJsonValue& request : answering->Requests())
        submitted += request.toObject().value("path").toString() == QLatin1String(kSubmitPath);
    EXPECT_EQ(submitted, 1);
    EXPECT_TRUE(IsModifying(view));
    EXPECT_TRUE(tab->HasUnsavedModification());

    if (c.retryRefused)
    {
        s_server->Reset();
        s_server->Canned(QLatin1String(kSubmitPath), kRefused);
        const ModalAnswerer answers({PressButton(QMessageBox::Yes), Comment(QStringLiteral("ok")),
                                     PressButton(QMessageBox::Ok)});
        view.GetSavePlanButton()->click();
        EXPECT_EQ(answers.Texts().join('|').toStdString(),
                  again + "|提交失败\n服务器拒绝了请求（错误码 500）：该方案已被其他医生审核");
        EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), 1);
        EXPECT_TRUE(IsModifying(view));
    }

    s_server->Reset();
    if (c.unknown)
    {
        const ModalAnswerer answers({PressButton(QMessageBox::No)});
        view.GetSavePlanButton()->click();
        EXPECT_EQ(answers.Texts().join('|').toStdString(), again);
        EXPECT_EQ(s_server->Requests().size(), 0) << "sent after No";
        EXPECT_TRUE(IsModifying(view));
    }
    {
        std::vector<ModalAnswerer::Handler> handlers{Comment(QStringLiteral("ok")),
                                                     PressButton(QMessageBox::Ok)};
        if (c.unknown)
            handlers.insert(handlers.begin(), PressButton(QMessageBox::Yes));
        const ModalAnswerer answers(handlers);
        view.GetSavePlanButton()->click();
        EXPECT_EQ(answers.Texts().join('|').toStdString(),
                  (c.unknown ? again + "|" : std::string()) + "提交成功！");
    }
    EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), 1);
    ExpectOutsideModification(*tab);
    if (!c.unknown)
        return;

    s_server->Reset();
    ASSERT_NE(MovePickedTooth(view, 1), nullptr);
    const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
    view.GetSavePlanButton()->click();
    EXPECT_EQ(answers.Texts().join('|').toStdString(), "提交成功！");
    EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SubmissionAnswerTest,
    ::testing::Values(
        SubmissionAnswerCase{"RefusedInItsBody", nullptr, 200, kRefused, false,
                             "服务器拒绝了请求（错误码 500）：该方案已被其他医生审核"},
        SubmissionAnswerCase{"Http401", nullptr, 401, "error", false,
                             "服务器拒绝了请求（状态码 401）"},
        SubmissionAnswerCase{"Http404", nullptr, 404, "error", false,
                             "服务器拒绝了请求（状态码 404）"},
        SubmissionAnswerCase{"Http500", nullptr, 500, "error", true, "服务器出错（状态码 500）"},
        SubmissionAnswerCase{"Http501", nullptr, 501, "error", false,
                             "服务器拒绝了请求（状态码 501）"},
        SubmissionAnswerCase{"Http502", nullptr, 502, "error", true, "服务器出错（状态码 502）"},
        SubmissionAnswerCase{"Http503", nullptr, 503, "error", true,
                             "服务器暂时不可用（状态码 503）"},
        SubmissionAnswerCase{"Http504", nullptr, 504, "error", true, "服务器出错（状态码 504）"},
        SubmissionAnswerCase{"NoneInTime", "held", 0, nullptr, true, "服务器响应超时"},
        SubmissionAnswerCase{"ConnectionCut", "cut", 0, nullptr, true, "服务器在答复前断开了连接"},
        SubmissionAnswerCase{"ConnectionDropped", "drop", 0, nullptr, true,
                             "服务器在答复前断开了连接"},
        SubmissionAnswerCase{"ConnectionDroppedAndServerGone", "dropgone", 0, nullptr, true,
                             "服务器在答复前断开了连接"},
        SubmissionAnswerCase{"Unreadable", "notjson", 0, nullptr, true, "服务器的回复无法识别"},
        // Read whole, then the secure stream broken: an error of the transport, not a close.
        SubmissionAnswerCase{"GarbledAfterItsBody", "garble", 0, nullptr, true,
                             "服务器在答复前断开了连接", true},
        SubmissionAnswerCase{"DroppedThenRetryRefused", "drop", 0, nullptr, true,
                             "服务器在答复前断开了连接", false, true}),
    test_common::ByName());

// The window closed while a submission waits for the server's answer: the question names the
// submission, which the server may take unseen, not edits that would be lost. Yes closes the
// window; No keeps it waiting, and the answer is told when it comes.
class CloseDuringSubmissionTest : public PlanModifyTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CloseDuringSubmissionTest, AsksNamingTheSubmission)
{
    const auto translations = InstallTranslations(*QCoreApplication::instance());
    const std::string question = "方案已发出提交，服务器尚未答复。现在关闭，将无从得知服务器是否"
                                 "收到该方案：请在工作台查看方案状态。是否关闭？";
    const bool closes = GetParam();
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 3), nullptr);
    s_server->Reset();
    s_server->Hold(QLatin1String(kSubmitPath));
    const ModalAnswerer answers({Comment(QStringLiteral("ok")),
                                 PressButton(closes ? QMessageBox::Yes : QMessageBox::No),
                                 PressButton(QMessageBox::Ok)});
    const Watch closing([&] { return !RequestsTo(QLatin1String(kSubmitPath)).isEmpty(); },
                        [&]
                        {
                            window->close();
                            if (!closes)
                                s_server->Release();
                        });
    view.GetSavePlanButton()->click();
    ASSERT_TRUE(closing.Done()) << "the submission was never held";
    s_server->Release();

    EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), 1);
    if (closes)
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 30000))
            << "the window did not close once the submission was called off";
        EXPECT_EQ(answers.Texts().join('|').toStdString(), question);
        return;
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(answers.Texts().join('|').toStdString(), question + "|提交成功！");
    ExpectOutsideModification(*tab);
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringSubmissionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Yes" : "No"); });

// --- what a failure says --------------------------------------------------------------------

enum class Failing
{
    OpeningUnreachable, // the case server's port is closed when a plan is opened
    Credentials,        // the upload credentials are answered with HTTP 500
    SaveOnAFullDisk,    // the plan is saved onto a disk without room
};

struct ReasonCase
{
    const char* name;
    Failing failing;
    const char* warning; // the warning's first line, kept as it was
    const char* cause;   // the line that names the cause
};

void PrintTo(const ReasonCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailureReasonTest : public PlanModifyTest, public ::testing::WithParamInterface<ReasonCase>
{
};

// Each failure is told with its cause, in one warning: its known first line, then the cause.
TEST_P(FailureReasonTest, WarningNamesTheCause)
{
    const ReasonCase& c = GetParam();
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    std::optional<test_common::SmallDisk> disk;
    std::optional<test_common::TemporaryFolderAt> temporary;
    QStringList texts;
    switch (c.failing)
    {
    case Failing::OpeningUnreachable:
    {
        const QString closed = StoppedServerUrl();
        ASSERT_FALSE(closed.isEmpty());
        SetApiRoot(closed);
        // Another case: the question about closing the open one comes first and is answered
        // yes; the open one stays, since the new case's record never came.
        const ModalAnswerer answers({PressButton(QMessageBox::Yes), PressButton(QMessageBox::Ok)});
        window->ViewPlan(QStringLiteral("p2"), QStringLiteral("Other"), kOtherCase, kAligner,
                         QStringLiteral("0"));
        texts = answers.Texts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.takeFirst(),
                  QStringLiteral("The current case will be closed. Do you want to continue?"));
        EXPECT_EQ(window->GetCurrentCaseTab(), tab);
        EXPECT_EQ(CaseTabsShown(), 1);
        break;
    }
    case Failing::Credentials:
    case Failing::SaveOnAFullDisk:
    {
        view.GetModifyButton()->click();
        s_server->Reset();
        if (c.failing == Failing::SaveOnAFullDisk)
        {
            // One page: the plan file does not fit.
            if (disk.emplace(4096).Path().empty())
                GTEST_SKIP() << "a small disk of our own needs root";
            temporary.emplace(QString::fromStdString(disk->Path()));
        }
        else
        {
            s_server->Canned(QLatin1String(kTokenPath), "error", 500);
        }
        // A plan that was not saved asks for no comment.
        const ModalAnswerer answers(
            c.failing == Failing::SaveOnAFullDisk
                ? Ok(2)
                : std::vector<ModalAnswerer::Handler>{Comment(QStringLiteral("ok")),
                                                      PressButton(QMessageBox::Ok)});
        view.GetSavePlanButton()->click();
        texts = answers.Texts();
        EXPECT_TRUE(IsModifying(view));
        break;
    }
    }
    ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
    const QStringList lines = texts.front().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.front(), QString::fromUtf8(c.warning)) << texts.front().toStdString();
    EXPECT_TRUE(lines.size() == 2 && lines.back().contains(QString::fromUtf8(c.cause)))
        << texts.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureReasonTest,
    ::testing::Values(ReasonCase{"OpeningWithTheServerUnreachable", Failing::OpeningUnreachable,
                                 "病例信息获取失败", "无法连接服务器"},
                      ReasonCase{"CredentialsAnswered500", Failing::Credentials, "上传腾讯云失败",
                                 "状态码 500"},
                      ReasonCase{"SaveOnAFullDisk", Failing::SaveOnAFullDisk,
                                 "Scheme saving failure", "The disk is full"}),
    test_common::ByName());

struct CallOffCase
{
    const char* name;
    ModalAnswerer::Handler closing;
};

void PrintTo(const CallOffCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommentCalledOffTest : public PlanModifyTest,
                             public ::testing::WithParamInterface<CallOffCase>
{
};

// Closing the comment dialog calls the submission off: nothing reaches the server, one
// message in the program's language says so, and the modification goes on with its moved
// tooth until a later save submits it.
TEST_P(CommentCalledOffTest, SaysSoAndKeepsTheModification)
{
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(":/translations/MolvexCheck_zh_CN.qm")));
    QCoreApplication::installTranslator(&catalogue);
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    mVTooth* tooth = MovePickedTooth(view, 3);
    ASSERT_NE(tooth, nullptr);
    const mVMatrix moved = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();
    s_server->Reset();
    {
        const ModalAnswerer answers({GetParam().closing, PressButton(QMessageBox::Ok)});
        view.GetSavePlanButton()->click();
        EXPECT_EQ(answers.Texts(),
                  QStringList{QStringLiteral("方案未提交：修改已保留，再次保存方案即可提交。")});
    }
    EXPECT_TRUE(RequestsTo(QLatin1String(kSubmitPath)).isEmpty());
    EXPECT_TRUE(IsModifying(view));
    EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("取消修改"));
    EXPECT_TRUE(view.GetSavePlanButton()->isVisible());
    EXPECT_EQ(PickType(view), TOOTH_TYPE);
    ExpectSameMatrix(ActiveStage(view)->GetTargetStep(tooth)->GetTransform(), moved,
                     tooth->GetFDI());

    const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
    view.GetSavePlanButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), 1);
    ExpectOutsideModification(*tab);
    QCoreApplication::removeTranslator(&catalogue);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, CommentCalledOffTest,
    ::testing::Values(CallOffCase{"Escape",
                                  [](QWidget* modal)
                                  {
                                      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape,
                                                       Qt::NoModifier);
                                      QCoreApplication::sendEvent(modal, &escape);
                                  }},
                      CallOffCase{"CloseButton", [](QWidget* modal) { modal->close(); }}),
    test_common::ByName());

// While the upload waits for a store that takes the plan and never answers, the window goes
// on and says that it uploads: a timer on its thread never waits long, and another case asked
// for meanwhile is refused with a word on the save. Closing the window asks whether the edits
// not yet submitted may go; Yes calls the upload off, the window says that it closes and goes
// within seconds, with no comment asked for and nothing submitted.
TEST_F(PlanModifyTest, SaveToASilentStoreLeavesTheWindowAnsweringAndACloseEndsIt)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    tab->GetFirstView()->GetModifyButton()->click();
    const ScopedVariable store(
        "MOLVEX_OBJECT_STORE_ENDPOINT",
        s_server->Url(QStringLiteral("/mode/silent/store/{bucket}")).toUtf8());
    s_server->Reset();
    // The question, then what a save that did not let the window close would show.
    const ModalAnswerer answers({PressButton(QMessageBox::Yes), PressButton(QMessageBox::Ok),
                                 PressButton(QMessageBox::Ok)});
    QTimer::singleShot(500, window.get(),
                       [this]
                       {
                           window->ViewPlan(QStringLiteral("p2"), QStringLiteral("Other"),
                                            kOtherCase, kAligner, QStringLiteral("0"));
                       });
    QElapsedTimer sinceTick;
    QElapsedTimer sinceBusy;
    QElapsedTimer sinceClose;
    qint64 longestGapMs = 0;
    QString uploading;
    QString refusal;
    QString closing;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, window.get(),
                     [&]
                     {
                         // The plan is written before the first tick of the save.
                         if (!window->IsBusy())
                             return;
                         if (!sinceTick.isValid())
                         {
                             sinceTick.start();
                             sinceBusy.start();
                         }
                         longestGapMs = std::max(longestGapMs, sinceTick.restart());
                         // The close follows the refusal, however late a loaded machine
                         // delivers the page's message.
                         if (refusal.isEmpty())
                             refusal = WaitRefusalText(*window);
                         if (!sinceClose.isValid() && sinceBusy.elapsed() > 1000 &&
                             !refusal.isEmpty())
                         {
                             uploading = WaitNoteText(*window);
                             sinceClose.start();
                             window->close();
                             closing = WaitNoteText(*window);
                         }
                     });
    ticks.start(20);
    tab->GetFirstView()->GetSavePlanButton()->click();
    const qint64 unwoundMs = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    ticks.stop();

    ASSERT_TRUE(sinceClose.isValid()) << "the save ended before the window was closed";
    // Far below the store's time-outs; generous for a loaded machine and the sanitizers.
    EXPECT_LT(longestGapMs, 1000);
    EXPECT_LT(unwoundMs, 4000);
    EXPECT_EQ(uploading.toStdString(), "Uploading the plan...");
    EXPECT_EQ(closing.toStdString(), "Closing the window...");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 5000));
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(refusal.toStdString(), "The plan is being saved. Please wait until it is uploaded.");
    EXPECT_EQ(answers.Texts().join('|').toStdString(), kDropQuestion);
    // The close came while the store held the plan.
    const QJsonArray requests = s_server->Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const QJsonValue& request)
                            { return request.toObject().value("method").toString() == "PUT"; }));
    EXPECT_TRUE(RequestsTo(QLatin1String(kSubmitPath)).isEmpty());
}

// While the plan uploads, the tooth form's steps clicked and the keys pressed move nothing: the
// server gets the plan as written, which is then what is saved, and the modification ends.
TEST_F(PlanModifyTest, ToothStepsClickedDuringTheUploadMoveNothing)
{
    const ScopedVariable store("MOLVEX_OBJECT_STORE_ENDPOINT",
                               s_server->Url(QStringLiteral("/mode/held/store/{bucket}")).toUtf8());
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    mVTooth* tooth = MovePickedTooth(view, 1);
    ASSERT_NE(tooth, nullptr);
    const int fdi = tooth->GetFDI();
    const mVMatrix written = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();
    auto* distal = view.GetToothForm()->findChild<QPushButton*>("y_transMoveBtn");
    ASSERT_NE(distal, nullptr);

    s_server->Reset();
    const auto putSent = [this]
    {
        const QJsonArray requests = s_server->Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const QJsonValue& request)
                           { return request.toObject().value("method").toString() == "PUT"; });
    };
    const Watch held(putSent,
                     [&]
                     {
                         for (int i = 0; i < 5; ++i)
                             QTest::mouseClick(distal, Qt::LeftButton);
                         QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
                         s_server->Release();
                     });
    {
        const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
        view.GetSavePlanButton()->click();
        EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    }
    ASSERT_TRUE(held.Done()) << "the upload was never held";
    ExpectSameMatrix(ActiveStage(view)->GetTargetStep(tooth)->GetTransform(), written, fdi);
    const std::optional<mVMatrix> stored = SubmittedTarget(fdi, "held-upload.mvp");
    ASSERT_TRUE(stored);
    ExpectSameMatrix(*stored, written, fdi);
    ExpectOutsideModification(*tab);
}

// A submission the server took is told as information, not as a warning.
TEST_F(PlanModifyTest, ASubmissionTakenIsToldAsInformation)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 1), nullptr);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    const ModalAnswerer answers({Comment(QStringLiteral("ok")), [&icon](QWidget* modal)
                                 {
                                     if (auto* box = qobject_cast<QMessageBox*>(modal))
                                         icon = box->icon();
                                     PressButton(QMessageBox::Ok)(modal);
                                 }});
    view.GetSavePlanButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    EXPECT_EQ(icon, QMessageBox::Information);
}

// Under the comment dialog the upload is over and the submission waits for the comment: what
// is refused then says so.
TEST_F(PlanModifyTest, ARefusalUnderTheCommentDialogNamesTheSubmission)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 1), nullptr);
    QString refusal;
    const ModalAnswerer answers({[this, &refusal](QWidget* modal)
                                 {
                                     if (qobject_cast<MultiLineInputDialog*>(modal) &&
                                         refusal.isEmpty() && window->RefuseWhenBusy())
                                         refusal = WaitRefusalText(*window);
                                     Comment(QStringLiteral("ok"))(modal);
                                 },
                                 PressButton(QMessageBox::Ok)});
    view.GetSavePlanButton()->click();
    EXPECT_EQ(refusal.toStdString(), "The plan is uploaded and waits for its submission.");
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
}

// A page's opening refused under the comment dialog speaks of that dialog: it goes as the
// dialog closes, so that the submission's wait and its answer show without it.
TEST_F(PlanModifyTest, ARefusalUnderTheCommentDialogGoesWithIt)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 1), nullptr);
    auto* bridge = window->findChild<mVJsContext*>();
    ASSERT_NE(bridge, nullptr);
    s_server->Reset();
    s_server->Hold(QLatin1String(kSubmitPath));
    // What the refusal line said: under the dialog, as it closed, during the submission's
    // wait (with the note's words) and under its answer.
    QString underDialog;
    QString dialogClosed = QStringLiteral("the dialog never closed");
    QString duringSubmission = QStringLiteral("the submission was never held");
    QString noteDuringSubmission;
    QString underAnswer = QStringLiteral("no answer was told");
    bool asked = false;
    const auto refuseThenComment = [&](QWidget* modal)
    {
        auto* dialog = qobject_cast<MultiLineInputDialog*>(modal);
        if (!dialog)
            return;
        if (!std::exchange(asked, true))
        {
            QObject::connect(dialog, &QDialog::finished, window.get(),
                             [&] { dialogClosed = WaitRefusalText(*window); });
            bridge->onRecvMsg(QStringLiteral("viewTreatmentPlan"),
                              QStringLiteral(R"({"patientId":"p1","caseId":"%1",)"
                                             R"("patientName":"Sample","treatmentId":"%2"})")
                                  .arg(kCase, kBracket));
            return;
        }
        // The bridge hands the message on from the event loop.
        underDialog = WaitRefusalText(*window);
        if (!underDialog.isEmpty())
            Comment(QStringLiteral("ok"))(modal);
    };
    const Watch held([this] { return !RequestsTo(QLatin1String(kSubmitPath)).isEmpty(); },
                     [&]
                     {
                         duringSubmission = WaitRefusalText(*window);
                         noteDuringSubmission = WaitNoteText(*window);
                         s_server->Release();
                     });
    const ModalAnswerer answers({refuseThenComment, [&](QWidget* modal)
                                 {
                                     underAnswer = WaitRefusalText(*window);
                                     PressButton(QMessageBox::Ok)(modal);
                                 }});
    view.GetSavePlanButton()->click();

    EXPECT_EQ(underDialog.toStdString(), "The plan is uploaded and waits for its submission.");
    EXPECT_EQ(dialogClosed.toStdString(), "") << "the refusal outlived the dialog";
    EXPECT_EQ(duringSubmission.toStdString(), "") << "the refusal outlived the dialog";
    EXPECT_EQ(noteDuringSubmission.toStdString(),
              "Submitting the plan... (once sent, it cannot be called off)");
    EXPECT_EQ(underAnswer.toStdString(), "") << "the refusal outlived the dialog";
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), 1);
}

// A plan that cannot be written is neither uploaded nor submitted, and modification goes on.
TEST_F(PlanModifyTest, APlanThatCannotBeWrittenIsNotUploaded)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    view.GetModifyButton()->click();
    s_server->Reset();
    const ModalAnswerer answers(Ok(2));
    {
        // No temporary folder can be made in /proc (a missing TMPDIR would fall back to "/").
        const test_common::TemporaryFolderAt unwritable(QStringLiteral("/proc"));
        view.GetSavePlanButton()->click();
    }

    EXPECT_EQ(answers.Texts(),
              QStringList{QStringLiteral("Scheme saving failure\nThe folder cannot be written")});
    EXPECT_TRUE(s_server->Requests().isEmpty());
    EXPECT_TRUE(IsModifying(view));
    EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("取消修改"));
    EXPECT_EQ(PickType(view), TOOTH_TYPE);
}

// --- cancelling bracket changes -------------------------------------------------------------

// The brackets come back as the server's plan file has them; the re-read plan replaces the
// modified one everywhere it was shown.
TEST_F(PlanModifyTest, CancellingBracketsRereadsTheServerPlan)
{
    ModelTabView* tab = ReviewBrackets();
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    const size_t shown = view.GetModel()->GetBrackets().size();
    ASSERT_GT(shown, 0u);
    const auto* modifiedStage = dynamic_cast<mVBracketStage*>(ActiveStage(view));
    ASSERT_NE(modifiedStage, nullptr);
    mVBracket* bracket = modifiedStage->GetBrackets().front();
    const int fdi = bracket->GetFDI();
    const mVPoint served = bracket->GetFrame(true).GetOrigin();
    mVFrame frame = bracket->GetFrame(true);
    frame.SetOrigin(served + mVVector(0.0, 0.0, 2.0));
    bracket->UpdateBaseFrame(frame);

    const ModalAnswerer answers({PressButton(QMessageBox::Yes), PressButton(QMessageBox::Ok)});
    view.GetModifyButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QString::fromUtf8(kDropQuestion)})
        << answers.Texts().join('|').toStdString();
    ExpectOutsideModification(*tab);
    EXPECT_EQ(PlanCount(*tab), 1);
    auto* stage = dynamic_cast<mVBracketStage*>(ActiveStage(view));
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(view.GetBracketStage(), stage);
    const auto* info = dynamic_cast<StepInfoPane*>(tab->GetSideTabs()->widget(1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetStepTable()->GetStage(), stage);
    EXPECT_EQ(view.GetModel()->GetBrackets().size(), shown);
    const mVBracket* reread = stage->GetToothBracket(fdi);
    ASSERT_NE(reread, nullptr);
    EXPECT_LT((reread->GetFrame(true).GetOrigin() - served).Magnitude(), 1e-9);
}

// Without the server's plan the changed brackets are all there is: nothing is removed and
// modification goes on.
TEST_F(PlanModifyTest, AFailedRereadKeepsTheChangedBrackets)
{
    ModelTabView* tab = ReviewBrackets();
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    const mVPlan* modified = ActivePlan(view);
    const std::vector<mVBracket*> shown = view.GetModel()->GetBrackets();
    ASSERT_FALSE(shown.empty());

    s_server->Canned(QStringLiteral("/Case/queryCaseWebCheckData"), kRefused);
    const ModalAnswerer answers(Ok(2));
    view.GetModifyButton()->click();
    EXPECT_EQ(answers.Texts(),
              QStringList{QStringLiteral("方案文件下载失败\n服务器未提供文件地址")});
    EXPECT_EQ(ActivePlan(view), modified);
    EXPECT_EQ(PlanCount(*tab), 1);
    EXPECT_EQ(view.GetModel()->GetBrackets(), shown);
    EXPECT_TRUE(IsModifying(view));
    EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("取消修改"));
    EXPECT_EQ(PickType(view), BRACKET_TYPE);
    EXPECT_TRUE(view.IsBracketMode());
}

// --- a drag cut by a wait ------------------------------------------------------------------

// A tooth dragged with the manipulator when the page's opening of the other plan begins to
// wait: the wait ends the drag where it stood, the release that comes during it is held back
// with the rest of the input, and afterwards, back on the plan, the mouse moving with no button
// moves no tooth.
TEST_F(PlanModifyTest, ADragCutByAWaitEndsThereAndTheBareMouseMovesNoTooth)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    const QPointer<ModelTabView> alive(tab);
    ModelView& view = *tab->GetFirstView();
    mVTooth* tooth = MovePickedTooth(view, 0);
    ASSERT_NE(tooth, nullptr);
    const int fdi = tooth->GetFDI();
    const mVMatrix picked = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();
    const ManipulatorHandle handle = HitableArrow(view);
    ASSERT_GE(handle.arrow, 0);
    mVAstTransform& manipulator = *view.GetManipulator();

    // Through the window, as a user's input arrives: the press goes to the view under it and
    // the moves and the release to the view that took it. About 10 pixels along the arrow.
    QWindow* input = window->windowHandle();
    const QPoint pressed = view.mapTo(window.get(), handle.at);
    QTest::mousePress(input, Qt::LeftButton, {}, pressed);
    QPoint at = pressed;
    for (int i = 1; i <= 3; ++i)
    {
        at = pressed + (3.5 * i * handle.along).toPoint();
        QTest::mouseMove(input, at);
    }
    ASSERT_TRUE(manipulator.IsDragging());
    const mVMatrix dragged = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();
    ASSERT_GT(std::abs(dragged[0][3] - picked[0][3]) + std::abs(dragged[1][3] - picked[1][3]) +
                  std::abs(dragged[2][3] - picked[2][3]),
              0.01);

    s_server->Reset();
    const QString record = QStringLiteral("/Case/queryCaseWebCheckData");
    s_server->Hold(record);
    bool endedByTheWait = false;
    const Watch held([&] { return !RequestsTo(record).isEmpty(); },
                     [&]
                     {
                         endedByTheWait = !manipulator.IsDragging();
                         QTest::mouseRelease(input, Qt::LeftButton, {}, at);
                         s_server->Release();
                     });
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kBracket,
                     QStringLiteral("0"));
    ASSERT_TRUE(held.Done()) << "the opening was never held at " << record.toStdString();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(endedByTheWait) << "the drag went on through the wait";

    window->GetTabWidget()->setCurrentWidget(tab);
    WaitForPaint(*tab);
    EXPECT_FALSE(manipulator.IsDragging());
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(input, at + (12.0 * i * handle.along).toPoint());
    EXPECT_FALSE(manipulator.IsDragging());
    ExpectSameMatrix(ActiveStage(view)->GetTargetStep(tooth)->GetTransform(), dragged, fdi);
}

// The two drags of the case tab that a user makes over the plan under review: a face-edge
// landmark of the frontal photo, and the step strip along its cells.
enum class TabDrag
{
    FrontalFaceEdge,
    StepStrip,
};
const char* const kTabDragNames[] = {"FrontalFaceEdge", "StepStrip"};
void PrintTo(TabDrag drag, std::ostream* os)
{
    *os << kTabDragNames[static_cast<int>(drag)];
}

class DragCutByTheOrderExportTest
    : public PlanModifyTest,
      public ::testing::WithParamInterface<std::tuple<TabDrag, test_common::LetGo>>
{
protected:
    // The page's production-order export, held at the stand-in until `during` has run; its
    // failure box, once the stand-in answers, is answered.
    bool HeldOrderExport(const std::function<void()>& during)
    {
        const QString held = QStringLiteral("/Order/exportProduceOrder");
        s_server->Reset();
        s_server->Hold(held);
        const ModalAnswerer answers(Ok(1));
        bool ranInTheWait = false;
        const Watch asked([&] { return !RequestsTo(held).isEmpty(); },
                          [&]
                          {
                              ranInTheWait = mVEventWait::IsWaiting();
                              during();
                              s_server->Release();
                          });
        auto* bridge = window->findChild<mVJsContext*>();
        if (!bridge)
            return false;
        bridge->onRecvMsg(QStringLiteral("downloadProductionOrder"),
                          QStringLiteral(R"({"patientId":"p1","patientName":"Sample",)"
                                         R"("orderProduceId":"77"})"));
        const bool ended = QTest::qWaitFor(
            [&] { return asked.Done() && !window->IsBusy() && answers.Answered() == 1; }, 30000);
        return ended && ranInTheWait;
    }
};

// Pressed, dragged, then the page's order export begins to wait; the mouse goes on and the
// button is let go during the wait or after it: the landmark stays where the wait found it and
// the fifths shown are those of that point, or the strip stays on its cell.
TEST_P(DragCutByTheOrderExportTest, EndsWhereItStood)
{
    const auto& [kind, letGo] = GetParam();
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    mVReviewPlanForm& strip = *tab->GetFirstStrip();
    FaceProportionMeasurePage* page = nullptr;
    int landmark = -1;
    QPoint at;
    QPoint step;
    if (kind == TabDrag::FrontalFaceEdge)
    {
        tab->OnImageSelected(mV::FrontalRepose);
        page = dynamic_cast<FaceProportionMeasurePage*>(view.GetActivePage());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->GetImageShape(), nullptr);
        const std::vector<mVImagePoint>& points = page->GetImageShape()->GetAttachedPoint();
        for (int i = 0; i < static_cast<int>(points.size()); ++i)
            if (points[i].GetTag() == 7)
                landmark = i;
        ASSERT_GE(landmark, 0) << "the sample's frontal measure has no right side hairline";
        const mVScreenPoint on = page->GetImageShape()->GetScreenRect().MapToScreenPoint(
            points[landmark].X(), points[landmark].Y());
        at = view.mapTo(window.get(), QPoint(on.X(), on.Y()));
        step = QPoint(5, 0);
    }
    else
    {
        // From the middle of cell 1, half a cell a step: cell 3 when the wait begins.
        strip.SetCurrentStrip(2, 1);
        const QRect second = strip.GetCurrentStrip().rect;
        strip.SetCurrentStrip(1, 1);
        const QRect first = strip.GetCurrentStrip().rect;
        at = strip.mapTo(window.get(), first.center());
        step = QPoint((second.left() - first.left()) / 2, 0);
    }
    WaitForPaint(*tab);
    const auto moved = [&]() -> std::vector<double>
    {
        if (!page)
            return {double(strip.m_currentIndex), double(strip.GetCurrentStrip().step)};
        const mVImagePoint& point = page->GetImageShape()->GetAttachedPoint(landmark);
        return {point.X(), point.Y()};
    };
    const auto fifths = [&]
    {
        QStringList texts;
        for (int row = 0; page && row < page->GetTableModel()->rowCount(); ++row)
            texts << page->GetTableModel()->index(row, 1).data().toString();
        return texts.join('/').toStdString();
    };

    QWindow* input = window->windowHandle();
    // Hovered first: the view finds the landmark under the cursor.
    QTest::mouseMove(input, at);
    const std::vector<double> before = moved();
    const test_common::Drag drag{input, at, step, Qt::LeftButton};
    const QPoint dragged = test_common::PressAndDrag(drag);
    const std::vector<double> cut = moved();
    ASSERT_NE(cut, before) << "the drag moved nothing before the wait";
    ASSERT_TRUE(test_common::CutByAWait(
        drag, dragged, letGo, [this](const auto& during) { return HeldOrderExport(during); }))
        << "the export was never held, or never ended";
    EXPECT_EQ(moved(), cut);
    const std::string shown = fifths();
    if (page)
        page->FillProportionTable();
    EXPECT_EQ(shown, fifths()) << "the fifths shown are those of another point";
}

INSTANTIATE_TEST_SUITE_P(
    Drags, DragCutByTheOrderExportTest,
    ::testing::Combine(::testing::Values(TabDrag::FrontalFaceEdge, TabDrag::StepStrip),
                       ::testing::Values(test_common::LetGo::InTheWait,
                                         test_common::LetGo::AfterTheWait)),
    [](const auto& info)
    {
        return std::string(kTabDragNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
               test_common::NameOf(std::get<1>(info.param));
    });

// --- edits not yet saved ----------------------------------------------------------------

// What would drop the modification: its own cancel, or what closes its tab.
enum class Closing
{
    Cancel,
    SamePlanAgain,
    OtherCase,
    LocalFolder,
    Window,
};

// How the question is answered: a button, or a key typed into the box.
enum class Answer
{
    Yes,
    No,
    Enter,
    Escape,
};

struct UnsavedCase
{
    const char* name;
    Closing closing;
    Answer answer;
};

void PrintTo(const UnsavedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlanUnsavedTest : public PlanModifyTest, public ::testing::WithParamInterface<UnsavedCase>
{
protected:
    void Close()
    {
        switch (GetParam().closing)
        {
        case Closing::Cancel:
            window->GetCurrentCaseTab()->GetFirstView()->GetModifyButton()->click();
            break;
        case Closing::SamePlanAgain:
            window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                             QStringLiteral("0"));
            break;
        case Closing::OtherCase:
            window->ViewPlan(QStringLiteral("p2"), QStringLiteral("Other"), kOtherCase,
                             QString::number((kSampleCaseId + 1) * 100 + 1), QStringLiteral("-1"));
            break;
        case Closing::LocalFolder:
            window->OpenLocalCase(LocalCopy(QString::fromLatin1(GetParam().name)));
            break;
        case Closing::Window:
        {
            // The event that closing the window sends; really closing the last window would
            // quit the test's event loops.
            QCloseEvent event;
            QApplication::sendEvent(window.get(), &event);
            windowMayClose = event.isAccepted();
            break;
        }
        }
    }
    ModalAnswerer::Handler Answering() const
    {
        switch (GetParam().answer)
        {
        case Answer::Yes:
            return PressButton(QMessageBox::Yes);
        case Answer::No:
            return PressButton(QMessageBox::No);
        case Answer::Enter:
            return PressKey(Qt::Key_Return);
        case Answer::Escape:
            break;
        }
        return PressKey(Qt::Key_Escape);
    }
    // After Yes: the tab closed and another was opened, or the modification was dropped.
    void ExpectDropped(ModelTabView* tab, const QPointer<ModelTabView>& watched)
    {
        if (GetParam().closing == Closing::Window)
        {
            EXPECT_TRUE(windowMayClose);
            return;
        }
        if (GetParam().closing == Closing::Cancel)
        {
            ASSERT_FALSE(watched.isNull());
            ExpectOutsideModification(*tab);
            return;
        }
        EXPECT_TRUE(watched.isNull());
        ASSERT_NE(window->GetCurrentCaseTab(), nullptr);
        EXPECT_EQ(window->GetTabWidget()->currentWidget(), window->GetCurrentCaseTab());
        EXPECT_EQ(CaseTabsShown(), 1);
    }
    bool windowMayClose = false;
};

// A modification whose edits the server has not got is dropped, by its own cancel or with its
// tab, only after the user agreed; No, Enter and Escape keep the tab, the moved tooth and the
// modification with its cancel button.
TEST_P(PlanUnsavedTest, AsksBeforeTheEditsGo)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    mVTooth* tooth = MovePickedTooth(view, 3);
    ASSERT_NE(tooth, nullptr);
    const mVMatrix moved = ActiveStage(view)->GetTargetStep(tooth)->GetTransform();
    const mVMatrix entered = view.GetBackupStage().GetTargetStep(tooth)->GetTransform();
    ASSERT_GT(TranslationApart(moved, entered), 0.2);
    const QPointer<ModelTabView> watched(tab);

    {
        const ModalAnswerer answers(
            {Answering(), PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok)});
        Close();
        ASSERT_FALSE(answers.Texts().isEmpty());
        EXPECT_EQ(answers.Texts().front().toStdString(), kDropQuestion);
        EXPECT_EQ(answers.Texts().size(), 1) << answers.Texts().join('|').toStdString();
    }
    EXPECT_FALSE(window->IsBusy());
    if (GetParam().answer == Answer::Yes)
    {
        ExpectDropped(tab, watched);
        if (GetParam().closing == Closing::Cancel)
            ExpectSameMatrix(ActiveStage(view)->GetTargetStep(tooth)->GetTransform(), entered,
                             tooth->GetFDI());
        return;
    }
    ASSERT_FALSE(watched.isNull());
    EXPECT_EQ(window->GetCurrentCaseTab(), tab);
    EXPECT_FALSE(windowMayClose);
    EXPECT_EQ(window->GetTabWidget()->currentWidget(), tab);
    EXPECT_TRUE(IsModifying(view));
    EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("取消修改"));
    EXPECT_TRUE(view.GetSavePlanButton()->isVisible());
    EXPECT_EQ(PickType(view), TOOTH_TYPE);
    ExpectSameMatrix(ActiveStage(view)->GetTargetStep(tooth)->GetTransform(), moved,
                     tooth->GetFDI());
}

INSTANTIATE_TEST_SUITE_P(
    Closings, PlanUnsavedTest,
    ::testing::Values(UnsavedCase{"CancelNo", Closing::Cancel, Answer::No},
                      UnsavedCase{"CancelEnter", Closing::Cancel, Answer::Enter},
                      UnsavedCase{"CancelEscape", Closing::Cancel, Answer::Escape},
                      UnsavedCase{"CancelYes", Closing::Cancel, Answer::Yes},
                      UnsavedCase{"SamePlanAgainNo", Closing::SamePlanAgain, Answer::No},
                      UnsavedCase{"SamePlanAgainYes", Closing::SamePlanAgain, Answer::Yes},
                      UnsavedCase{"OtherCaseNo", Closing::OtherCase, Answer::No},
                      UnsavedCase{"OtherCaseYes", Closing::OtherCase, Answer::Yes},
                      UnsavedCase{"LocalFolderNo", Closing::LocalFolder, Answer::No},
                      UnsavedCase{"LocalFolderYes", Closing::LocalFolder, Answer::Yes},
                      UnsavedCase{"WindowNo", Closing::Window, Answer::No},
                      UnsavedCase{"WindowEscape", Closing::Window, Answer::Escape},
                      UnsavedCase{"WindowYes", Closing::Window, Answer::Yes}),
    [](const ::testing::TestParamInfo<UnsavedCase>& info) { return std::string(info.param.name); });

// A modification that changed nothing, with a tooth picked, drops nothing: every road goes
// without asking about it (another case is still offered for closing, and agreed to).
class PlanUnchangedTest : public PlanUnsavedTest
{
};

TEST_P(PlanUnchangedTest, GoesWithoutTheQuestion)
{
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 0), nullptr);
    const QPointer<ModelTabView> watched(tab);

    const ModalAnswerer answers(
        {Answering(), PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok)});
    Close();
    QStringList expected;
    if (GetParam().closing == Closing::OtherCase)
        expected << QStringLiteral("The current case will be closed. Do you want to continue?");
    else if (GetParam().closing == Closing::LocalFolder)
        expected << QStringLiteral("当前病例将被关闭，是否继续？");
    EXPECT_EQ(answers.Texts(), expected) << answers.Texts().join('|').toStdString();
    ExpectDropped(tab, watched);
}

INSTANTIATE_TEST_SUITE_P(
    Closings, PlanUnchangedTest,
    ::testing::Values(UnsavedCase{"Cancel", Closing::Cancel, Answer::Yes},
                      UnsavedCase{"SamePlanAgain", Closing::SamePlanAgain, Answer::Yes},
                      UnsavedCase{"OtherCase", Closing::OtherCase, Answer::Yes},
                      UnsavedCase{"LocalFolderUnchanged", Closing::LocalFolder, Answer::Yes},
                      UnsavedCase{"Window", Closing::Window, Answer::Yes}),
    [](const ::testing::TestParamInfo<UnsavedCase>& info) { return std::string(info.param.name); });

// --- a page repeating the opening of the plan under modification -------------------------

// When the window's close comes while the page repeats the opening, if it does.
enum class StreamClose
{
    None,
    AfterTheAnswer,         // once the opening's question was answered No
    WhileTheOpeningWaits,   // while the opening waits for the case's record
    AsTheOpeningIsAnswered, // as above, the record coming while the close's question is up
};

// The client's replies to the requests for a path, as it receives them (through an event
// filter: each reply is handed its data by events).
class RepliesTo : public QObject
{
public:
    explicit RepliesTo(QString path) : m_path(std::move(path))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool AnyFinished() const
    {
        return std::any_of(m_replies.begin(), m_replies.end(),
                           [](const QPointer<QNetworkReply>& reply)
                           { return reply && reply->isFinished(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* reply = qobject_cast<QNetworkReply*>(watched);
        if (reply && reply->url().path().endsWith(m_path) && !m_replies.contains(reply))
            m_replies << reply;
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_path;
    QList<QPointer<QNetworkReply>> m_replies;
};

struct StreamCloseCase
{
    const char* name;
    StreamClose close;
    int everyMs; // the page's pace
};

void PrintTo(const StreamCloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModifiedStreamTest : public PlanModifyTest,
                           public ::testing::WithParamInterface<StreamCloseCase>
{
};

// The page repeats the opening of the plan under modification, faster or slower than the
// question is answered, with no press of the user's between: the question about the unsaved
// edits comes once for the whole stream, and No keeps them. The title bar's
// close meanwhile asks its own question about the edits, and Yes closes the window without
// another, whether the stream's opening was answered or still waits for the server.
TEST_P(ModifiedStreamTest, AsksOnceAndTheCloseIsHonoured)
{
    const char* const webCheck = "/Case/queryCaseWebCheckData";
    const StreamClose close = GetParam().close;
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_NE(MovePickedTooth(view, 3), nullptr);
    const QPointer<ModelTabView> watched(tab);
    const int checksBefore = RequestsTo(QLatin1String(webCheck)).size();
    const bool held =
        close == StreamClose::WhileTheOpeningWaits || close == StreamClose::AsTheOpeningIsAnswered;
    if (held)
        s_server->Hold(QLatin1String(webCheck));
    const RepliesTo records{QString::fromLatin1(webCheck)};
    // The openings' questions are answered No, the close's Yes; more than expected are
    // answered all the same, and counted.
    bool closing = false;
    bool released = false;
    const auto answer = [&](QWidget* modal)
    {
        if (closing && close == StreamClose::AsTheOpeningIsAnswered &&
            !std::exchange(released, true))
        {
            s_server->Release();
            EXPECT_TRUE(QTest::qWaitFor([&] { return records.AnyFinished(); }, 30000))
                << "the case's record never came";
        }
        PressButton(closing ? QMessageBox::Yes : QMessageBox::No)(modal);
    };
    const ModalAnswerer answers(std::vector<ModalAnswerer::Handler>(40, answer));
    const int everyMs = GetParam().everyMs;
    const int fiveSeconds = 5000 / everyMs + 1;
    PageStream stream(*window, QStringLiteral("viewTreatmentPlan"),
                      QStringLiteral(R"({"patientId":"p1","caseId":"%1","patientName":"Sample",)"
                                     R"("treatmentId":"%2","checkTag":"0"})")
                          .arg(kCase, kAligner),
                      close == StreamClose::None ? fiveSeconds : 100 * fiveSeconds, everyMs);
    // The page goes on for a second after the close was answered.
    const auto closeWindow = [&]
    {
        closing = true;
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle());
        stream.EndAfter(1000 / everyMs);
    };
    std::optional<Watch> closer;
    if (close == StreamClose::AfterTheAnswer)
        closer.emplace([&] { return answers.Answered() == 1 && !window->IsBusy(); }, closeWindow);
    else if (held)
        closer.emplace([&] { return RequestsTo(QLatin1String(webCheck)).size() > checksBefore; },
                       closeWindow);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.Ended() && !window->IsBusy(); }, 120000))
        << "the page sent " << stream.Sent() << " messages; "
        << answers.Texts().join('|').toStdString();
    s_server->Release();
    // Whatever was held back would run now.
    QTest::qWait(everyMs);

    EXPECT_EQ(RequestsTo(QLatin1String(webCheck)).size(), checksBefore + 1);
    const int questions = close == StreamClose::AfterTheAnswer ? 2 : 1;
    EXPECT_TRUE(answers.Texts().size() == questions &&
                answers.Texts().count(QString::fromUtf8(kDropQuestion)) == questions)
        << questions << " questions about the edits expected; asked: "
        << answers.Texts().join(QStringLiteral(" | ")).toStdString();
    if (close != StreamClose::None)
    {
        EXPECT_TRUE(closer->Done()) << "the close never came";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000))
            << "the window stayed open";
        return;
    }
    EXPECT_TRUE(window->isVisible());
    ASSERT_FALSE(watched.isNull());
    EXPECT_EQ(window->GetCurrentCaseTab(), tab);
    EXPECT_TRUE(IsModifying(view));
    EXPECT_TRUE(tab->HasUnsavedModification());
}

INSTANTIATE_TEST_SUITE_P(
    Closes, ModifiedStreamTest,
    ::testing::Values(
        StreamCloseCase{"NoClose", StreamClose::None, 200},
        StreamCloseCase{"NoCloseSlowerThanHalfASecond", StreamClose::None, 600},
        StreamCloseCase{"CloseAfterTheAnswer", StreamClose::AfterTheAnswer, 200},
        StreamCloseCase{"CloseWhileTheOpeningWaits", StreamClose::WhileTheOpeningWaits, 200},
        StreamCloseCase{"CloseAsTheOpeningIsAnswered", StreamClose::AsTheOpeningIsAnswered, 200}),
    test_common::ByName());

// --- the modification's buttons in every layout --------------------------------------------

// In one, two and five views, on a large screen and a laptop's, the three buttons of the
// modification show whole beside the views, clear of every view, apart from each other and
// from the view's other controls (the direction bar, the switch button, the forms), and a
// click reaches and works each of them.
struct ButtonsCase
{
    const char* name;
    int views;
    QSize window;
};

void PrintTo(const ButtonsCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlanButtonsTest : public PlanModifyTest, public ::testing::WithParamInterface<ButtonsCase>
{
};

TEST_P(PlanButtonsTest, ShowWholeApartAndWorkInEveryLayout)
{
    const ButtonsCase& c = GetParam();
    ModelTabView* tab = ShowLayout(c.window, c.views);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    const std::vector<mVView*> views = view.GetRender()->GetViewMgr().GetAllViews();
    ASSERT_EQ(views.size(), static_cast<size_t>(c.views));
    QPushButton* modify = view.GetModifyButton();
    ASSERT_EQ(view.childAt(modify->geometry().center()), modify);
    QTest::mouseClick(modify, Qt::LeftButton);
    ASSERT_TRUE(IsModifying(view));
    EXPECT_EQ(modify->text(), QStringLiteral("取消修改"));
    // The forms of a picked tooth or bracket show at the top right meanwhile.
    view.ShowOperationForms(true);
    QApplication::processEvents();

    const std::vector<QPushButton*> buttons{view.GetInstructionsButton(), modify,
                                            view.GetSavePlanButton()};
    for (QPushButton* button : buttons)
    {
        SCOPED_TRACE(button->text().toStdString());
        const QRect shown = button->geometry();
        EXPECT_TRUE(button->isVisible());
        const auto rectOf = [](const mVView* v)
        {
            const mVRect r = v->ScreenRect();
            return QRect(QPoint(r.TopLeft().X(), r.TopLeft().Y()),
                         QPoint(r.BottomRight().X() - 1, r.BottomRight().Y() - 1));
        };
        EXPECT_TRUE(view.rect().contains(shown) &&
                    std::none_of(views.begin(), views.end(),
                                 [&](const mVView* v) { return rectOf(v).intersects(shown); }))
            << "not beside the views: " << shown.x() << "," << shown.y();
        for (QObject* child : view.children())
        {
            const auto* other = qobject_cast<QWidget*>(child);
            if (!other || other == button || other->isWindow() || !other->isVisible() ||
                qobject_cast<const mVToolbar*>(other))
                continue;
            EXPECT_FALSE(other->geometry().intersects(shown))
                << "meets " << other->metaObject()->className() << " "
                << other->objectName().toStdString();
        }
        EXPECT_EQ(view.childAt(shown.center()), button);
    }

    const ModalAnswerer help({[](QWidget* modal) { modal->close(); }});
    QTest::mouseClick(view.GetInstructionsButton(), Qt::LeftButton);
    EXPECT_EQ(help.Answered(), 1);
    s_server->Reset();
    const ModalAnswerer answers({Comment(QStringLiteral("ok")), PressButton(QMessageBox::Ok)});
    QTest::mouseClick(view.GetSavePlanButton(), Qt::LeftButton);
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
    ExpectOutsideModification(*tab);
    EXPECT_TRUE(modify->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlanButtonsTest,
                         ::testing::Values(ButtonsCase{"OneView1920x1080", 1, QSize(1920, 1080)},
                                           ButtonsCase{"TwoViews1920x1080", 2, QSize(1920, 1080)},
                                           ButtonsCase{"FiveViews1920x1080", 5, QSize(1920, 1080)},
                                           ButtonsCase{"OneView1280x720", 1, QSize(1280, 720)},
                                           ButtonsCase{"TwoViews1280x720", 2, QSize(1280, 720)},
                                           ButtonsCase{"FiveViews1280x720", 5, QSize(1280, 720)}),
                         [](const ::testing::TestParamInfo<ButtonsCase>& info)
                         { return std::string(info.param.name); });

// In one, two and five views, on a laptop's window and a large one, outside a modification
// and during one with a tooth picked by a click (its form shown), every widget over the case
// view stands whole in it and clear of the teeth every view draws, and a click on the tooth
// drawn farthest right (where the form stood) picks it. With the tooth-movement table (牙移动,
// across the tab's foot) or the jaw-motion panel open, the views stand clear of the page and
// its bar: no tooth, nor a jaw scan there, under them. In five views each view is made active
// in turn, the direction bar standing over it; in the upper occlusal view a click on each upper
// incisor picks it.
enum class OpenPage
{
    None,
    ToothMove,
    TrackJaw,
};

struct LayoutCase
{
    const char* name;
    int views;
    bool modifying;
    QSize window;
    OpenPage page = OpenPage::None;
    // The view a click makes active before anything else; -1 leaves the layout's own.
    int active = -1;
};

// The five-view rows, each view active in turn, modifying or not, on the smallest window
// supported and a laptop's.
std::vector<LayoutCase> FiveViewsEachActive()
{
    static const char* const kNames[] = {
        "FiveViewsRightActive1280x720", "FiveViewsRightActiveModifying1280x720",
        "FiveViewsFrontActive1280x720", "FiveViewsFrontActiveModifying1280x720",
        "FiveViewsLeftActive1280x720",  "FiveViewsLeftActiveModifying1280x720",
        "FiveViewsUpperActive1280x720", "FiveViewsUpperActiveModifying1280x720",
        "FiveViewsLowerActive1280x720", "FiveViewsLowerActiveModifying1280x720",
        "FiveViewsRightActive1366x768", "FiveViewsRightActiveModifying1366x768",
        "FiveViewsFrontActive1366x768", "FiveViewsFrontActiveModifying1366x768",
        "FiveViewsLeftActive1366x768",  "FiveViewsLeftActiveModifying1366x768",
        "FiveViewsUpperActive1366x768", "FiveViewsUpperActiveModifying1366x768",
        "FiveViewsLowerActive1366x768", "FiveViewsLowerActiveModifying1366x768"};
    std::vector<LayoutCase> rows;
    for (const QSize window : {QSize(1280, 720), QSize(1366, 768)})
        for (int active = 0; active < 5; ++active)
            for (const bool modifying : {false, true})
                rows.push_back({kNames[rows.size()], 5, modifying, window, OpenPage::None, active});
    return rows;
}

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class WidgetsClearOfTeethTest : public PlanModifyTest,
                                public ::testing::WithParamInterface<LayoutCase>
{
};

// A widget over the case view, in the view's points.
struct Cover
{
    std::string name;
    QRect shown;
};

// Every widget shown over the case view; of a bar, which paints nothing of its own, its buttons.
std::vector<Cover> CoversOf(const ModelView& view)
{
    std::vector<Cover> covers;
    const auto add = [&](const QWidget& widget)
    {
        covers.push_back({std::string(widget.metaObject()->className()) + " " +
                              widget.property("text").toString().toStdString(),
                          QRect(widget.mapTo(&view, QPoint()), widget.size())});
    };
    for (const QObject* child : view.children())
    {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (!widget || widget->isWindow() || !widget->isVisible())
            continue;
        if (!qobject_cast<const mVToolbar*>(widget))
            add(*widget);
        else
            for (const QWidget* button :
                 widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (button->isVisible())
                    add(*button);
    }
    return covers;
}

// The open page and its bar when the page stands over the tab, not in the case view (the
// tooth-movement table), in the view's points. A page in the view is among CoversOf.
std::vector<Cover> PageCoversOf(const ModelView& view)
{
    const mVPage* page = view.GetActivePage();
    if (!page || !page->isVisible() || page->parentWidget() == &view)
        return {};
    std::vector<Cover> covers;
    const auto add = [&](const QWidget& widget)
    {
        covers.push_back({std::string(widget.metaObject()->className()),
                          QRect(view.mapFromGlobal(widget.mapToGlobal(QPoint())), widget.size())});
    };
    add(*page);
    for (const QWidget* button :
         page->parentWidget()->findChildren<mVImageButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->isVisible())
            add(*button);
    return covers;
}

QRectF AreaOf(const mVView& shown)
{
    const mVRect r = shown.ScreenRect();
    return QRectF(QPointF(r.TopLeft().X(), r.TopLeft().Y()),
                  QPointF(r.BottomRight().X(), r.BottomRight().Y()));
}

TEST_P(WidgetsClearOfTeethTest, NoWidgetCoversAToothAndTheFarthestToothIsPicked)
{
    const LayoutCase& c = GetParam();
    ModelTabView* tab = ShowLayout(c.window, c.views);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    mVViewMgr& manager = view.GetRender()->GetViewMgr();
    if (c.active >= 0)
    {
        // A click near the view's lower left corner, where it draws no tooth.
        const mVView* chosen = manager.GetView(c.active);
        ASSERT_NE(chosen, nullptr);
        Click(view, AreaOf(*chosen).bottomLeft().toPoint() + QPoint(4, -4));
        ASSERT_EQ(manager.GetActiveView(), chosen);
    }
    mVTooth* picked = nullptr;
    if (c.modifying)
    {
        picked = MovePickedTooth(view, 0);
        ASSERT_NE(picked, nullptr);
        ASSERT_TRUE(view.GetToothForm()->isVisible());
        // Checked whole below: a hidden button would stand nowhere.
        ASSERT_TRUE(view.GetInstructionsButton()->isVisible());
        ASSERT_TRUE(view.GetSavePlanButton()->isVisible());
    }
    ASSERT_TRUE(view.GetModifyButton()->isVisible());
    const ModalAnswerer answers(Ok(1));
    if (c.page != OpenPage::None)
    {
        const int id = c.page == OpenPage::ToothMove ? BtnToothMove : BtnTrackJaw;
        ASSERT_NE(ToolButtonOf(*tab, id), nullptr);
        ToolButtonOf(*tab, id)->click();
        ASSERT_NE(view.GetActivePage(), nullptr);
        ASSERT_EQ(view.GetActivePage()->GetTabBtnId(), id);
        ASSERT_EQ(view.GetRender()->GetViewMgr().GetAllViews().size(),
                  static_cast<size_t>(c.views));
    }
    QApplication::processEvents();

    std::vector<Cover> covers = CoversOf(view);
    for (const Cover& cover : covers)
        EXPECT_TRUE(view.rect().contains(cover.shown))
            << cover.name << " reaches out of the case view";
    for (Cover& cover : PageCoversOf(view))
        covers.push_back(std::move(cover));
    // What stands beside the views covers no tooth whatever the case: during a modification
    // its form and buttons, in five views the modify button.
    std::vector<const QWidget*> beside;
    if (c.modifying)
        beside = {view.GetToothForm(), view.GetInstructionsButton(), view.GetModifyButton(),
                  view.GetSavePlanButton()};
    else if (c.views == 5)
        beside = {view.GetModifyButton()};
    const std::vector<mVView*> views = view.GetRender()->GetViewMgr().GetAllViews();
    for (const QWidget* widget : beside)
        for (const mVView* shown : views)
            EXPECT_FALSE(AreaOf(*shown).intersects(QRectF(widget->geometry())))
                << widget->metaObject()->className() << " "
                << widget->property("text").toString().toStdString() << " stands over view "
                << shown->GetId();
    // The jaw-motion page shows the jaw scans alone in the first view.
    const std::vector<QPointF> teeth = WhereTeethDrawn(view, c.page == OpenPage::TrackJaw);
    for (const mVView* shown : views)
    {
        const QRectF area = AreaOf(*shown);
        EXPECT_GT(std::count_if(teeth.begin(), teeth.end(),
                                [&](const QPointF& p) { return area.contains(p); }),
                  0)
            << "view " << shown->GetId() << " draws no teeth";
        for (const Cover& cover : covers)
        {
            const QRectF over = QRectF(cover.shown) & area;
            EXPECT_EQ(std::count_if(teeth.begin(), teeth.end(),
                                    [&](const QPointF& p) { return over.contains(p); }),
                      0)
                << cover.name << " covers teeth of view " << shown->GetId();
        }
    }
    if (!c.modifying)
        return;

    // Each upper incisor of the upper occlusal view, active with the bar over it, clicked
    // through the window where that view draws it, is picked: no button stands over it.
    const mVView* active = manager.GetActiveView();
    if (c.views == 5 && active && active->GetId() == 3)
        for (const int fdi : {11, 12, 21, 22})
        {
            mVTooth* incisor = view.GetModel()->GetTooth(fdi);
            ASSERT_NE(incisor, nullptr);
            view.ClearSelection();
            const std::optional<QPoint> at =
                WhereDrawn(view, *incisor, AreaOf(*active).toAlignedRect());
            ASSERT_TRUE(at) << "tooth " << fdi << " is not drawn in the upper occlusal view";
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                              view.mapTo(window.get(), *at));
            EXPECT_EQ(view.GetSelectedTooth(), incisor)
                << "tooth " << fdi << " at " << at->x() << "," << at->y() << " not picked";
            EXPECT_EQ(manager.GetActiveView(), active);
        }

    // The tooth drawn farthest right, a few points inside its edge, clicked through the window
    // as a user's click arrives: a widget over it would take the click.
    std::vector<QPointF> byRight = teeth;
    std::sort(byRight.begin(), byRight.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() > b.x(); });
    view.makeCurrent();
    mVTooth* farthest = nullptr;
    QPoint at;
    for (const QPointF& edge : byRight)
    {
        at = (edge - QPointF(4.0, 0.0)).toPoint();
        farthest = dynamic_cast<mVTooth*>(
            view.GetRender()->SelectModelObject(mVScreenPoint(at.x(), at.y())));
        if (farthest)
            break;
    }
    ASSERT_NE(farthest, nullptr);
    ASSERT_NE(farthest, picked);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, view.mapTo(window.get(), at));
    EXPECT_EQ(view.GetSelectedTooth(), farthest)
        << "tooth " << farthest->GetFDI() << " at " << at.x() << "," << at.y() << " not picked";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WidgetsClearOfTeethTest,
    ::testing::Values(
        LayoutCase{"OneView1280x720", 1, false, QSize(1280, 720)},
        LayoutCase{"OneViewModifying1280x720", 1, true, QSize(1280, 720)},
        LayoutCase{"TwoViews1280x720", 2, false, QSize(1280, 720)},
        LayoutCase{"TwoViewsModifying1280x720", 2, true, QSize(1280, 720)},
        LayoutCase{"FiveViews1280x720", 5, false, QSize(1280, 720)},
        LayoutCase{"FiveViewsModifying1280x720", 5, true, QSize(1280, 720)},
        LayoutCase{"OneView1920x1080", 1, false, QSize(1920, 1080)},
        LayoutCase{"OneViewModifying1920x1080", 1, true, QSize(1920, 1080)},
        LayoutCase{"TwoViews1920x1080", 2, false, QSize(1920, 1080)},
        LayoutCase{"TwoViewsModifying1920x1080", 2, true, QSize(1920, 1080)},
        LayoutCase{"FiveViews1920x1080", 5, false, QSize(1920, 1080)},
        LayoutCase{"FiveViewsModifying1920x1080", 5, true, QSize(1920, 1080)},
        LayoutCase{"OneViewToothMove1280x720", 1, false, QSize(1280, 720), OpenPage::ToothMove},
        LayoutCase{"TwoViewsToothMove1280x720", 2, false, QSize(1280, 720), OpenPage::ToothMove},
        LayoutCase{"OneViewToothMove1366x768", 1, false, QSize(1366, 768), OpenPage::ToothMove},
        LayoutCase{"TwoViewsToothMove1366x768", 2, false, QSize(1366, 768), OpenPage::ToothMove},
        LayoutCase{"OneViewTrackJaw1280x720", 1, false, QSize(1280, 720), OpenPage::TrackJaw},
        LayoutCase{"TwoViewsTrackJaw1280x720", 2, false, QSize(1280, 720), OpenPage::TrackJaw},
        LayoutCase{"TwoViewsTrackJaw1366x768", 2, false, QSize(1366, 768), OpenPage::TrackJaw}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(ActiveViews, WidgetsClearOfTeethTest,
                         ::testing::ValuesIn(FiveViewsEachActive()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info)
                         { return std::string(info.param.name); });

// In a window too narrow for the column beside the views, the column gives way during a
// modification: every view keeps a width of its own, the views together at least half the
// case view's, and a click on a tooth, through the window, picks it.
class NarrowWindowTest : public WidgetsClearOfTeethTest
{
};

TEST_P(NarrowWindowTest, ViewsKeepAWidthOfTheirOwn)
{
    const LayoutCase& c = GetParam();
    ModelTabView* tab = ShowLayout(c.window, c.views);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    view.GetModifyButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(view.GetInstructionsButton()->isVisible());
    int right = 0;
    for (const mVView* shown : view.GetRender()->GetViewMgr().GetAllViews())
    {
        EXPECT_GT(shown->Width(), 0) << "view " << shown->GetId();
        right = std::max(right, shown->Origin().X() + shown->Width());
    }
    EXPECT_GE(2 * right, view.width() - 1)
        << "the views end at " << right << " of " << view.width();

    // A tooth drawn where no widget stands (a window this narrow leaves the direction bar
    // over some teeth), clicked through the window as a user's click arrives.
    const std::vector<QPointF> teeth = WhereTeethDrawn(view);
    view.makeCurrent();
    mVTooth* tooth = nullptr;
    QPoint at;
    for (const QPointF& drawn : teeth)
    {
        at = drawn.toPoint();
        if (view.childAt(at))
            continue;
        tooth = dynamic_cast<mVTooth*>(
            view.GetRender()->SelectModelObject(mVScreenPoint(at.x(), at.y())));
        if (tooth)
            break;
    }
    ASSERT_NE(tooth, nullptr) << "no tooth drawn clear of the widgets where the renderer picks it";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, view.mapTo(window.get(), at));
    EXPECT_EQ(view.GetSelectedTooth(), tooth)
        << "tooth " << tooth->GetFDI() << " at " << at.x() << "," << at.y() << " not picked";
    EXPECT_TRUE(view.GetToothForm()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Windows, NarrowWindowTest,
                         ::testing::Values(LayoutCase{"OneView700x600", 1, true, QSize(700, 600)},
                                           LayoutCase{"FiveViews700x600", 5, true,
                                                      QSize(700, 600)}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info)
                         { return std::string(info.param.name); });

// --- a double-click is one action ------------------------------------------------------------

// A button's centre in the window's points.
QPoint CentreIn(const QWidget& window, const QWidget& widget)
{
    return widget.mapTo(&window, widget.rect().center());
}

// A user's double-click at the point of the window, as the platform hands it over: both
// presses a few milliseconds apart, well within the double-click interval.
void DoubleClickAt(QWidget& window, QPoint at)
{
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

// A click through the window at the point, later than a double-click's interval (the test's
// clock moves on by more than it between clicks).
void ClickAt(QWidget& window, QPoint at)
{
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

// Closes whatever modal opens, counted.
std::vector<ModalAnswerer::Handler> CloseAll(int count)
{
    return std::vector<ModalAnswerer::Handler>(static_cast<size_t>(count),
                                               [](QWidget* modal) { modal->close(); });
}

// What is double-clicked: 方案修改 (entering final positions, or the mode popup of recipe
// type 3), 取消修改, 保存方案. Each brings up or moves the row's buttons under the pointer.
enum class Twice
{
    Modify,
    ModifyToPopup,
    Cancel,
    Save,
};

struct TwiceCase
{
    const char* name;
    int views;
    Twice button;
};

void PrintTo(const TwiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class DoubleClickTest : public PlanModifyTest, public ::testing::WithParamInterface<TwiceCase>
{
};

// At 1280 x 720, in one, two and five views, a double-click on a plan-modify button does what
// one click does: the button that its first click brings under the pointer takes nothing of
// the second, and nothing else is sent or asked. A later click there is taken.
TEST_P(DoubleClickTest, DoesWhatOneClickDoes)
{
    const TwiceCase& c = GetParam();
    ModelTabView* tab = ShowLayout(QSize(1280, 720), c.views);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    QPushButton* modify = view.GetModifyButton();
    if (c.button == Twice::ModifyToPopup)
    {
        TabPlanRecord record = tab->GetPlanRecord();
        record.recipeType = QStringLiteral("3");
        tab->SetPlanRecord(record);
    }
    if (c.button == Twice::Cancel || c.button == Twice::Save)
    {
        ClickAt(*window, CentreIn(*window, *modify));
        ASSERT_TRUE(IsModifying(view));
        ASSERT_TRUE(view.GetSavePlanButton()->isVisible());
    }
    QPushButton* target = c.button == Twice::Save ? view.GetSavePlanButton() : modify;
    const QPoint at = CentreIn(*window, *target);
    s_server->Reset();
    {
        const ModalAnswerer answers(
            c.button == Twice::Save
                ? std::vector<ModalAnswerer::Handler>{Comment("ok"), PressButton(QMessageBox::Ok)}
                : CloseAll(3));
        DoubleClickAt(*window, at);
        QApplication::processEvents();
        switch (c.button)
        {
        case Twice::Modify:
            EXPECT_TRUE(IsModifying(view));
            EXPECT_EQ(modify->text(), QStringLiteral("取消修改"));
            EXPECT_EQ(PickType(view), TOOTH_TYPE);
            EXPECT_EQ(answers.Answered(), 0) << "a dialog opened";
            break;
        case Twice::ModifyToPopup:
        {
            EXPECT_TRUE(IsModifying(view));
            QButtonGroup* group = view.GetAdjustGroup();
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->button(0)->window()->isVisible()) << "the popup closed";
            EXPECT_EQ(modify->text(), QStringLiteral("方案修改")) << "a mode was chosen";
            EXPECT_EQ(PickType(view), 0);
            EXPECT_EQ(answers.Answered(), 0) << "a dialog opened";
            break;
        }
        case Twice::Cancel:
            ExpectOutsideModification(*tab);
            EXPECT_EQ(answers.Answered(), 0) << "a dialog opened";
            break;
        case Twice::Save:
            EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("提交成功！")});
            ExpectOutsideModification(*tab);
            break;
        }
    }
    // One save uploads once and submits once; the rest sends nothing.
    const int saves = c.button == Twice::Save ? 1 : 0;
    EXPECT_EQ(RequestsTo(QLatin1String(kTokenPath)).size(), saves);
    EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), saves);
    if (!saves)
    {
        EXPECT_TRUE(s_server->Requests().isEmpty())
            << QJsonDocument(s_server->Requests()).toJson().toStdString();
    }

    // The user's later click is taken, where the double-click was or on the popup's choice.
    if (c.button == Twice::ModifyToPopup)
    {
        QAbstractButton* finals = view.GetAdjustGroup()->button(1);
        QWidget* popup = finals->window();
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, CentreIn(*popup, *finals));
        EXPECT_EQ(PickType(view), TOOTH_TYPE);
        EXPECT_FALSE(popup->isVisible());
        return;
    }
    auto* under = qobject_cast<QPushButton*>(window->childAt(at));
    if (!under)
        return;
    QSignalSpy clicked(under, &QAbstractButton::clicked);
    const ModalAnswerer answers(CloseAll(3));
    ClickAt(*window, at);
    EXPECT_EQ(clicked.size(), 1) << under->text().toStdString() << " took no later click";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, DoubleClickTest,
    ::testing::Values(
        TwiceCase{"ModifyOneView", 1, Twice::Modify}, TwiceCase{"ModifyTwoViews", 2, Twice::Modify},
        TwiceCase{"ModifyFiveViews", 5, Twice::Modify},
        TwiceCase{"ModifyToPopupOneView", 1, Twice::ModifyToPopup},
        TwiceCase{"ModifyToPopupFiveViews", 5, Twice::ModifyToPopup},
        TwiceCase{"CancelOneView", 1, Twice::Cancel},
        TwiceCase{"CancelFiveViews", 5, Twice::Cancel}, TwiceCase{"SaveOneView", 1, Twice::Save},
        TwiceCase{"SaveTwoViews", 2, Twice::Save}, TwiceCase{"SaveFiveViews", 5, Twice::Save}),
    [](const ::testing::TestParamInfo<TwiceCase>& info) { return std::string(info.param.name); });

// A front bracket of the active bracket stage that the view picks, and the widget point over
// it; null when none can be picked.
std::pair<mVBracket*, QPoint> PickableBracket(ModelView& view)
{
    const auto* stage = dynamic_cast<const mVBracketStage*>(ActiveStage(view));
    mVView* shown = view.GetRender()->GetViewMgr().GetActiveView();
    if (!stage || !shown)
        return {nullptr, QPoint()};
    view.makeCurrent();
    for (int fdi : {11, 21, 12, 22, 13, 23, 41, 31})
    {
        mVBracket* bracket = stage->GetToothBracket(fdi);
        if (!bracket)
            continue;
        const mVPoint centre = view.GetToothStepMatrix(bracket->GetTooth()) *
                               (bracket->GetTransform() * bracket->GetBox().Center());
        double depth = 0.0;
        const mVScreenPoint s = shown->MapModelPointToScreen(centre, depth);
        if (view.GetRender()->SelectModelObject(s) == bracket)
            return {bracket, QPoint(s.X(), s.Y())};
    }
    return {nullptr, QPoint()};
}

// The mode popup closes on its choice, and the next click, through the window, picks a bracket.
TEST_F(PlanModifyTest, ThePopupClosesOnItsChoiceAndTheNextClickPicks)
{
    ModelTabView* tab = Review(kBracket, QStringLiteral("3"));
    ASSERT_NE(tab, nullptr);
    window->GetTabWidget()->CheckToolBtn(BtnBrackets, true);
    ModelView& view = *tab->GetFirstView();
    ClickAt(*window, CentreIn(*window, *view.GetModifyButton()));
    QButtonGroup* group = view.GetAdjustGroup();
    ASSERT_NE(group, nullptr);
    QAbstractButton* brackets = group->button(0);
    QWidget* popup = brackets->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, CentreIn(*popup, *brackets));
    EXPECT_FALSE(popup->isVisible()) << "the popup stays after the choice";
    EXPECT_EQ(PickType(view), BRACKET_TYPE);

    const auto [bracket, at] = PickableBracket(view);
    ASSERT_NE(bracket, nullptr) << "no front bracket drawn where the renderer picks it";
    ClickAt(*window, view.mapTo(window.get(), at));
    EXPECT_EQ(view.GetSelectedBracket(), bracket)
        << "bracket " << bracket->GetFDI() << " at " << at.x() << "," << at.y() << " not picked";
    EXPECT_TRUE(view.GetBracketForm()->isVisible());
}

// The video's first frame, in one, two and five views, modifying or not, on a laptop's window
// and a large one, holds every pixel where the views draw a tooth. The frame is a piece of the
// views' own pixels, so it holds them all when it holds as many.
// The video's first frame, in one, two and five views, modifying or not, on laptops' windows
// and a large one, holds every pixel where the views draw a tooth, and every pixel of the
// reduction values drawn beside the teeth. The frame is a piece of the views' own pixels, so it
// holds them all when it holds as many.
class VideoFrameTest : public PlanModifyTest, public ::testing::WithParamInterface<LayoutCase>
{
protected:
    FontBesideProgram font;
};

// The frame's pixels drawn differently once the view's reduction notes are taken away: where
// the notes are drawn. The notes come back as the tab's button has them.
int ReductionPixels(ModelView& view, const std::function<QImage()>& picture)
{
    const QImage with = picture();
    mVPlan* plan = view.GetModel()->GetPlanMgr().GetActivePlan();
    view.makeCurrent();
    view.GetRender()->GetCacheStuff().ShowIPR(plan ? plan->GetActiveStage() : nullptr,
                                              view.GetCurrentStep(), false);
    const QImage without = picture();
    view.ShowIPR(view.GetCurrentStep());
    if (with.size() != without.size())
        return -1;
    int count = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            count += with.pixel(x, y) != without.pixel(x, y);
    return count;
}

TEST_P(VideoFrameTest, HoldsEveryToothTheViewsDraw)
{
    const LayoutCase& c = GetParam();
    ModelTabView* tab = ShowLayout(c.window, c.views);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    if (c.modifying)
    {
        ASSERT_NE(MovePickedTooth(view, 0), nullptr);
    }
    QApplication::processEvents();

    const std::vector<QPointF> drawn = WhereTeethDrawn(view);
    ASSERT_FALSE(drawn.empty());
    QSize frameSize;
    const std::vector<QPointF> framed =
        WhereTeethDrawn(view,
                        [&]
                        {
                            // The export's first frame is the snapshot it takes as it starts.
                            const std::unique_ptr<mVImage> frame = tab->GetViewSnapshot();
                            if (!frame)
                                return QImage();
                            frameSize = QSize(frame->Width(), frame->Height());
                            const std::unique_ptr<unsigned char[]> bytes = frame->ToQImageBits();
                            return QImage(bytes.get(), frame->Width(), frame->Height(),
                                          frame->Width() * 4, QImage::Format_ARGB32)
                                .copy();
                        });
    ASSERT_FALSE(frameSize.isEmpty());
    EXPECT_EQ(frameSize.width() % 2, 0);
    EXPECT_EQ(frameSize.height() % 2, 0);
    EXPECT_EQ(framed.size(), drawn.size())
        << drawn.size() - framed.size() << " of the " << drawn.size()
        << " tooth pixels drawn are left out of the " << frameSize.width() << " x "
        << frameSize.height() << " frame";

    ASSERT_TRUE(tab->IsToolChecked(BtnIPR));
    const int valuesDrawn = ReductionPixels(view, [&] { return view.grabFramebuffer(); });
    ASSERT_GT(valuesDrawn, 0);
    const int valuesFramed =
        ReductionPixels(view,
                        [&]
                        {
                            const std::unique_ptr<mVImage> frame = tab->GetViewSnapshot();
                            if (!frame)
                                return QImage();
                            const std::unique_ptr<unsigned char[]> bytes = frame->ToQImageBits();
                            return QImage(bytes.get(), frame->Width(), frame->Height(),
                                          frame->Width() * 4, QImage::Format_ARGB32)
                                .copy();
                        });
    EXPECT_EQ(valuesFramed, valuesDrawn)
        << valuesDrawn - valuesFramed << " of the " << valuesDrawn
        << " pixels of the reduction values drawn are left out of the frame";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, VideoFrameTest,
    ::testing::Values(LayoutCase{"OneView1280x720", 1, false, QSize(1280, 720)},
                      LayoutCase{"TwoViews1280x720", 2, false, QSize(1280, 720)},
                      LayoutCase{"FiveViews1280x720", 5, false, QSize(1280, 720)},
                      LayoutCase{"OneView1366x768", 1, false, QSize(1366, 768)},
                      LayoutCase{"TwoViews1366x768", 2, false, QSize(1366, 768)},
                      LayoutCase{"FiveViews1366x768", 5, false, QSize(1366, 768)},
                      LayoutCase{"OneView1920x1080", 1, false, QSize(1920, 1080)},
                      LayoutCase{"TwoViews1920x1080", 2, false, QSize(1920, 1080)},
                      LayoutCase{"FiveViews1920x1080", 5, false, QSize(1920, 1080)},
                      LayoutCase{"OneViewModifying1280x720", 1, true, QSize(1280, 720)},
                      LayoutCase{"TwoViewsModifying1280x720", 2, true, QSize(1280, 720)},
                      LayoutCase{"FiveViewsModifying1280x720", 5, true, QSize(1280, 720)},
                      LayoutCase{"OneViewModifying1920x1080", 1, true, QSize(1920, 1080)},
                      LayoutCase{"TwoViewsModifying1920x1080", 2, true, QSize(1920, 1080)},
                      LayoutCase{"FiveViewsModifying1920x1080", 5, true, QSize(1920, 1080)}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The window made lower during an export (the picture's aspect changes): the later frames are
// the new picture scaled to fit the video and centred, never stretched. The teeth, drawn in the
// selection's gold, keep their width-to-height ratio in every frame.
TEST_F(PlanModifyTest, ResizeDuringTheExportKeepsTheTeethsAspect)
{
    ModelTabView* tab = ShowLayout(QSize(1366, 768), 1);
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    for (mVTooth* tooth : view.GetModel()->GetTeeth())
        tooth->SetSelected(true);
    mVReviewPlanForm& strip = *tab->GetFirstStrip();
    strip.SetCurrentStrip(mVSamplePlans::AlignerSteps - 4, 1);
    const std::unique_ptr<mVImage> first = tab->GetViewSnapshot();
    ASSERT_NE(first, nullptr);
    const int height = view.height();
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/plan.mp4");
    {
        const ModalAnswerer answers({ChooseFile(file), PressButton(QMessageBox::Ok)});
        for (mVImageButton* button : strip.findChildren<mVImageButton*>())
            if (button->GetId() == 5)
                button->click();
        for (int tick = 0; tick < 5 && strip.IsPlaying(); ++tick)
        {
            QTimerEvent event(strip.m_timerId);
            QApplication::sendEvent(&strip, &event);
            if (tick != 0)
                continue;
            window->resize(1366, 568);
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.height() <= height - 150; }, 30000));
        }
        EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("AninimationExportFinish")});
    }
    for (mVTooth* tooth : view.GetModel()->GetTeeth())
        tooth->SetSelected(false);

    const std::vector<QImage> frames = DecodedFrames(file, first->Width(), first->Height());
    ASSERT_EQ(frames.size(), 4u);
    std::vector<double> ratios;
    for (const QImage& frame : frames)
    {
        QRect teeth;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (IsGold(frame.pixel(x, y)))
                    teeth |= QRect(x, y, 1, 1);
        ASSERT_GT(teeth.height(), 20);
        ratios.push_back(double(teeth.width()) / teeth.height());
    }
    for (size_t k = 1; k < ratios.size(); ++k)
        EXPECT_NEAR(ratios[k] / ratios.front(), 1.0, 0.05)
            << "frame " << k + 1 << ": the teeth are " << ratios[k] << " times as wide as high, "
            << "in the first frame " << ratios.front();
}

// On a small screen (1000 x 650) the tool buttons that do not fit are offered by the "»" menu,
// which greys each as the row does: under the jaw-motion page 叠加 to 多视口 (no gaps button),
// during a modification the compare buttons and 多方案.
enum class Greying
{
    JawMotion,
    Modification
};

class OverflowMenuTest : public PlanModifyTest, public ::testing::WithParamInterface<Greying>
{
};

TEST_P(OverflowMenuTest, GreysItsActionsAsTheRow)
{
    const ModalAnswerer answers(Ok(2));
    ModelTabView* tab = Review(kAligner);
    ASSERT_NE(tab, nullptr);
    window->setWindowState(Qt::WindowNoState);
    window->resize(1000, 650);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1000, 650); }));
    QApplication::processEvents();
    std::set<int> greyed;
    if (GetParam() == Greying::JawMotion)
    {
        ASSERT_NE(ToolButtonOf(*tab, BtnTrackJaw), nullptr);
        ToolButtonOf(*tab, BtnTrackJaw)->click();
        ASSERT_NE(tab->GetFirstView()->GetActivePage(), nullptr);
        greyed = {BtnOverlap,         BtnCompare,   BtnSection,   BtnIPR,
                  BtnOcclusalContact, BtnToothMove, BtnMultiPlan, BtnMultiView};
    }
    else
    {
        tab->GetFirstView()->GetModifyButton()->click();
        ASSERT_TRUE(IsModifying(*tab->GetFirstView()));
        greyed = {BtnOverlap, BtnCompare, BtnSection, BtnMultiPlan};
    }
    const auto looksGreyed = [](const mVImageButton& button)
    { return !button.isEnabled() || button.GetState() == mV::Disabled; };
    const auto titled = [tab](const QString& title) -> const mVImageButton*
    {
        for (const mVImageButton* button : tab->GetTabButtons())
            if (button->GetTitle() == title)
                return button;
        return nullptr;
    };
    for (const mVImageButton* button : tab->GetTabButtons())
    {
        if (button->isVisible())
        {
            EXPECT_EQ(looksGreyed(*button), greyed.count(button->GetId()) > 0)
                << "row: " << button->GetTitle().toStdString();
        }
    }

    QToolButton* overflow = window->GetTabWidget()->GetOverflowButton();
    ASSERT_TRUE(overflow->isVisible());
    emit overflow->menu()->aboutToShow();
    int greyedInMenu = 0;
    for (const QAction* action : overflow->menu()->actions())
    {
        const mVImageButton* button = titled(action->text());
        ASSERT_NE(button, nullptr) << action->text().toStdString();
        const bool grey = greyed.count(button->GetId()) > 0;
        EXPECT_EQ(action->isEnabled(), !grey) << "menu: " << action->text().toStdString();
        greyedInMenu += grey ? 1 : 0;
    }
    EXPECT_GT(greyedInMenu, 0);
}

INSTANTIATE_TEST_SUITE_P(States, OverflowMenuTest,
                         ::testing::Values(Greying::JawMotion, Greying::Modification),
                         [](const ::testing::TestParamInfo<Greying>& info) {
                             return std::string(info.param == Greying::JawMotion ? "JawMotion"
                                                                                 : "Modification");
                         });

// --- the dialogs ------------------------------------------------------------------------

class PlanDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_translator.load(QStringLiteral(":/translations/MolvexCheck_zh_CN.qm")));
        QCoreApplication::installTranslator(&m_translator);
    }
    void TearDown() override { QCoreApplication::removeTranslator(&m_translator); }

private:
    QTranslator m_translator;
};

// An empty comment is refused with the dialog left open; white space alone is a comment.
TEST_F(PlanDialogsTest, CommentMustNotBeEmpty)
{
    MultiLineInputDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("方案审核"));
    EXPECT_EQ(dialog.GetTextEdit()->placeholderText(), QStringLiteral("在此输入内容..."));
    EXPECT_EQ(dialog.GetSubmitButton()->text(), QStringLiteral("提交"));
    QSignalSpy submitted(&dialog, &MultiLineInputDialog::submitText);
    dialog.show();

    QString title;
    const ModalAnswerer answers({[&title](QWidget* modal)
                                 {
                                     title = modal->windowTitle();
                                     PressButton(QMessageBox::Ok)(modal);
                                 }});
    dialog.GetSubmitButton()->click();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("内容不能为空")});
    EXPECT_EQ(title, QStringLiteral("提示"));
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    dialog.GetTextEdit()->setPlainText(QStringLiteral("  "));
    dialog.GetSubmitButton()->click();
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted.front().front().toString(), QStringLiteral("  "));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PlanDialogsTest, InstructionsShowTheHelpAndCloseOnConfirm)
{
    OperationInstructionsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("操作说明"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.minimumSize(), QSize(600, 500));
    EXPECT_EQ(dialog.maximumSize(), QSize(600, 500));
    EXPECT_TRUE(dialog.GetTextView()->isReadOnly());
    const QString text = dialog.GetTextView()->toPlainText();
    for (const char* part :
         {"选择托槽/牙齿：", "鼠标单击选中", "取消选择托槽/牙齿：", "鼠标点击非模型区域",
          "操作方式一：", "操作方式二：", "按住左键进行拖动"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    EXPECT_EQ(dialog.GetConfirmButton()->text(), QStringLiteral("确认"));
    EXPECT_TRUE(dialog.GetConfirmButton()->isDefault());

    dialog.show();
    dialog.GetConfirmButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

// The help tells the forms' step buttons as they look: grey, named by their texts.
TEST_F(PlanDialogsTest, InstructionsTellTheStepButtonsAsTheyLook)
{
    const QString help = OperationInstructionsDialog().GetTextView()->toPlainText();
    EXPECT_FALSE(help.contains(QStringLiteral("蓝色"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("灰色按钮"))) << help.toStdString();
    BracketOperationForm bracketForm(nullptr);
    ToothOperationForm toothForm(nullptr);
    for (QWidget* form : {static_cast<QWidget*>(&bracketForm), static_cast<QWidget*>(&toothForm)})
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        for (const char* name : {"j_transMoveBtn", "y_transMoveBtn"})
        {
            auto* step = form->findChild<QPushButton*>(QLatin1String(name));
            ASSERT_NE(step, nullptr) << name;
            EXPECT_TRUE(help.contains(step->text())) << step->text().toStdString();
            // Grey: hardly a pixel of the button shows a colour of its own.
            const QImage look = step->grab().toImage();
            int coloured = 0;
            for (int y = 0; y < look.height(); ++y)
                for (int x = 0; x < look.width(); ++x)
                {
                    const QColor pixel = look.pixelColor(x, y);
                    coloured += pixel.hsvSaturation() > 40 && pixel.value() > 60;
                }
            EXPECT_LT(coloured * 20, look.width() * look.height())
                << step->text().toStdString() << ": " << coloured << " coloured pixels";
        }
    }
}
} // namespace
