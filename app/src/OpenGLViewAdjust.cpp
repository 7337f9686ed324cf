// The case view's side of plan modification: the plan-modify buttons and the mode popup, the
// pick of a bracket or tooth, the manipulator on it, dragging, nudging, the form steps, and
// the saved poses the forms measure from.
#include "app/BracketSeating.h"
#include "app/OpenGLView.h"
#include "app/OperationForms.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVFacc.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVClickGuard.h"
#include "math/mVFrame.h"
#include "render/mVAstTransform.h"
#include "render/mVOpenGLRender.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kAdjustPopupStyle =
    "QPushButton { min-width: 60px; padding: 8px 16px; font-size: 14px;    border: 1px solid "
    "#DCDFE6; background: #FFFFFF; color: #606266; outline: none; } QPushButton:checked { "
    "background: #409EFF; color: #FFFFFF; } QPushButton:hover { color: #409EFF; } "
    "QPushButton:checked:hover { color: #FFFFFF; }";

// The plan-modify buttons take one another's place in their row as a click shows or hides
// them: none takes the rest of the click that brought it there.
QPushButton* MakePlanButton(QWidget* parent, const char* text, bool shown)
{
    // The labels are Chinese literals, so their bytes are decoded explicitly as UTF-8.
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setFixedSize(80, 40);
    button->setFont(QFont("Microsoft YaHei", 12));
    button->setVisible(shown);
    mVClickGuard::Guard(button);
    return button;
}

mVMatrix Identity()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

// Null for a null model, for a model with no active plan and for a plan with no active stage;
// callers test this one result instead of each link.
mVPlanStage* ActiveStageOf(const mVModel* model)
{
    mVPlan* plan = model ? model->GetPlanMgr().GetActivePlan() : nullptr;
    return plan ? plan->GetActiveStage() : nullptr;
}

// The version a saved plan file is written in.
const char* const kPlanFileVersion = "2.0";

// A null stage gives an empty list, which SaveBracketBackup and KeepAsSaved take as nothing to
// save.
std::vector<mVBracket> BracketCopies(const mVBracketStage* stage)
{
    std::vector<mVBracket> copies;
    if (stage)
        for (const mVBracket* bracket : stage->GetBrackets())
            copies.push_back(*bracket);
    return copies;
}

// Copies of the target steps of the model's teeth in the active stage, in the model's order.
std::vector<mVToothStep> TargetStepCopies(const mVModel& model)
{
    std::vector<mVToothStep> copies;
    const mVPlanStage* stage = ActiveStageOf(&model);
    if (!stage)
        return copies;
    // A tooth with no target step is left out, so a position in the list says nothing about the
    // tooth; SavedTargetStep searches by FDI number instead.
    for (const mVTooth* tooth : model.GetTeeth())
        if (const mVToothStep* target = stage->GetTargetStep(tooth))
            copies.push_back(*target);
    return copies;
}
} // namespace

void OpenGLView::CreatePlanModifyBar()
{
    // The modify button doubles as the mark that the bar exists: a second call would make every
    // widget and connection twice.
    if (m_modifyBtn)
        return;
    m_modifyBtn = MakePlanButton(this, "方案修改", true);
    m_modifyBtn->setCheckable(true);
    m_savePlanBtn = MakePlanButton(this, "保存方案", false);
    m_instructionsBtn = MakePlanButton(this, "操作说明", false);

    m_bracketForm = new BracketOperationForm(this);
    PlaceAtTopRight(m_bracketForm);
    m_bracketForm->hide();
    // Signal and slot are matched by their text at run time, so a changed parameter list must be
    // changed here too; the compiler does not notice a mismatch.
    connect(m_bracketForm, SIGNAL(UpdateBracketSign(int, bool, bool, double)), this,
            SLOT(UpdateBracketSlot(int, bool, bool, double)));
    m_toothForm = new ToothOperationForm(this);
    PlaceAtTopRight(m_toothForm);
    m_toothForm->hide();
    connect(m_toothForm, SIGNAL(UpdateToothSlot(int, bool, bool, double)), this,
            SLOT(UpdateToothSlot(int, bool, bool, double)));
    LayoutOverlayWidgets();
}

void OpenGLView::ShowAdjustPopup()
{
    if (!m_modifyBtn)
        return;
    // Each call builds a fresh popup; the previous one (closed by now) goes with its group.
    delete m_adjustGroup;
    delete m_adjustPopup;
    m_adjustPopup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    m_adjustPopup->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(m_adjustPopup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_btnBracketModify = new QPushButton(tr("AdjustBracket"), m_adjustPopup);
    m_btnFinalPosition = new QPushButton(tr("AdjustFinalPosition"), m_adjustPopup);
    // The group belongs to the view, not to the popup, so deleting the popup would not take it
    // along; that is why it has a delete of its own above.
    m_adjustGroup = new QButtonGroup(this);
    m_adjustGroup->setExclusive(true);
    // Ids follow the order of the list, 0 for the bracket button and 1 for the final position, so
    // reordering the list changes what idClicked reports.
    int id = 0;
    for (QPushButton* button : {m_btnBracketModify, m_btnFinalPosition})
    {
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        m_adjustGroup->addButton(button, id++);
        layout->addWidget(button);
        mVClickGuard::Guard(button);
    }
    // The popup opens on the modify button's click: the rest of that double-click neither
    // closes it nor chooses. A choice closes it, so the next click reaches the view.
    mVClickGuard::Guard(m_adjustPopup);
    // A click on the button that is already checked still raises idClicked, so confirming the
    // preselected mode closes the popup as well. The setChecked below does not raise it.
    connect(m_adjustGroup, &QButtonGroup::idClicked, m_adjustPopup, &QWidget::close);
    m_btnBracketModify->setObjectName("btnBracketModify");
    m_btnFinalPosition->setObjectName("btnFinalPosition");
    m_btnBracketModify->setChecked(true);
    m_adjustPopup->setStyleSheet(kAdjustPopupStyle);
    // The popup has not been shown yet, so its size must be settled here, after the style sheet
    // with its padding, before width and height are read below.
    m_adjustPopup->adjustSize();

    const QPoint g = m_modifyBtn->mapToGlobal(QPoint(0, 0));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = m_adjustPopup->width();
    const int h = m_adjustPopup->height();
    // The popup goes 5 pixels above the button, or below it if the screen ends first. With the
    // button at y 30, a popup 35 high and the screen top at 0, y is -10, so it becomes 30 + 40 + 5
    // = 75.
    int y = g.y() - h - 5;
    if (y < area.top())
        y = g.y() + m_modifyBtn->height() + 5;
    // Centred on the button, then pushed inside the screen: a popup 240 wide over the 80 wide
    // button at x 20 gives 20 - 80 = -60, which becomes the left edge. The right edge is tested
    // last and wins if the popup is wider than the screen.
    int x = g.x() + (m_modifyBtn->width() - w) / 2;
    if (x < area.left())
        x = area.left();
    if (x + w > area.right())
        x = area.right() - w;
    m_adjustPopup->move(x, y);
    m_adjustPopup->show();
}

void OpenGLView::ShowOperationForms(bool show)
{
    // The forms exist only once CreatePlanModifyBar has run; before that there is nothing to show
    // or hide.
    if (m_bracketForm)
        m_bracketForm->setVisible(show);
    if (m_toothForm)
        m_toothForm->setVisible(show);
}

void OpenGLView::SaveBracketBackup()
{
    std::vector<mVBracket> copies = BracketCopies(m_bracketStage);
    // An empty list does not replace the earlier backup, so a missing or empty bracket stage
    // cannot wipe the poses the form measures from.
    if (!copies.empty())
        m_savedBrackets = std::move(copies);
}

void OpenGLView::SaveTargetStepBackup()
{
    // Unlike the brackets, an empty result does replace the earlier backup here.
    if (m_model)
        m_savedTargetSteps = TargetStepCopies(*m_model);
}

// Writes the active plan into memory in the file format of kPlanFileVersion. The text is empty
// without an active plan; KeepAsSaved stores such a record in m_unchangedRecord.
std::string OpenGLView::ActivePlanRecord() const
{
    const mVPlan* plan = m_model ? m_model->GetPlanMgr().GetActivePlan() : nullptr;
    if (!plan)
        return {};
    std::ostringstream record;
    plan->Write(record, mVFileGuard::ReadMVPVersion(kPlanFileVersion));
    return record.str();
}

// Gathers by value all that KeepAsSaved later adopts. Where the plan, stage or model is missing,
// the matching part keeps its default.
OpenGLView::PlanState OpenGLView::CurrentPlanState() const
{
    PlanState state;
    state.record = ActivePlanRecord();
    if (const mVPlanStage* stage = ActiveStageOf(m_model))
        state.stage = *stage;
    state.brackets = BracketCopies(m_bracketStage);
    if (m_model)
        state.targetSteps = TargetStepCopies(*m_model);
    return state;
}

// Adopts the snapshot it is given, not the plan as it stands, so a change made after the snapshot
// still counts as a difference from the saved pose.
void OpenGLView::KeepAsSaved(const PlanState& saved)
{
    if (!saved.brackets.empty())
        m_savedBrackets = saved.brackets;
    if (m_model)
        m_savedTargetSteps = saved.targetSteps;
    m_backupStage = saved.stage;
    m_unchangedRecord = saved.record;
    // An open form measures from the saved pose.
    ShowBracketOffset();
    ShowToothOffset();
}

// The pointer leads into m_savedBrackets and is good only until the next backup replaces that
// list, so use it at once and do not store it.
const mVBracket* OpenGLView::SavedBracket(int fdi) const
{
    for (const mVBracket& saved : m_savedBrackets)
        if (saved.GetFDI() == fdi)
            return &saved;
    return nullptr;
}

const mVToothStep* OpenGLView::SavedTargetStep(int fdi) const
{
    // A saved step may have no tooth; it is passed over, since it has no number to compare.
    for (const mVToothStep& saved : m_savedTargetSteps)
        if (saved.GetTooth() && saved.GetTooth()->GetFDI() == fdi)
            return &saved;
    return nullptr;
}

// Without a stage or step the tooth counts as unmoved, so callers can multiply by the result or
// invert it without a test.
mVMatrix OpenGLView::GetToothStepMatrix(mVTooth* tooth) const
{
    const mVPlanStage* stage = ActiveStageOf(m_model);
    const mVToothStep* step = stage ? stage->GetToothStep(tooth, GetCurrentStep(), true) : nullptr;
    return step ? step->GetTransform() : Identity();
}

bool OpenGLView::SeatBracket(mVBracket* bracket) const
{
    // The active stage need not be a bracket stage; then the cast gives null and an empty kit id
    // is passed on. The leading :: picks the free function, as the plain name would call this
    // member again.
    const auto* stage = dynamic_cast<const mVBracketStage*>(ActiveStageOf(m_model));
    return ::SeatBracket(bracket, stage ? stage->GetBracketId() : std::string());
}

void OpenGLView::UpdateTransformHandle()
{
    if (!m_manipulator)
        return;
    if (m_selectedBracket)
    {
        // A bracket's frames are kept relative to its tooth, so the slot is carried through the
        // tooth's current step to stand where the bracket is drawn. BracketFollowsManipulator
        // undoes this with the inverse.
        mVFrame slot = m_selectedBracket->GetFrame(false);
        slot.Transform(GetToothStepMatrix(m_selectedBracket->GetTooth()));
        m_manipulator->SetInfo(slot, 0.75 * m_selectedBracket->GetBox().Diagonal());
        m_manipulator->SetVisible(true);
        m_manipulator->SetAttachedEntity(m_selectedBracket);
        return;
    }
    // A tooth is modified in its target step, whatever step is current, so the handle stands at
    // the target pose. A tooth without a target step gets no handle.
    const mVPlanStage* stage = ActiveStageOf(m_model);
    const mVToothStep* target =
        m_selectedTooth && stage ? stage->GetTargetStep(m_selectedTooth) : nullptr;
    if (target)
    {
        mVFrame own = m_selectedTooth->GetFrame();
        own.Transform(target->GetTransform());
        m_manipulator->SetInfo(own, 0.5 * m_selectedTooth->GetBox().Diagonal());
        m_manipulator->ResetCunstomStyle();
        m_manipulator->SetVisible(true);
        m_manipulator->SetAttachedEntity(m_selectedTooth);
        return;
    }
    // A drag under way ends here too, as there is no longer an entity for it to move.
    m_manipulator->SetVisible(false);
    m_manipulator->ExitDrag();
    // The drawing asks the attached entity whether it is shown; a bracket of a replaced plan
    // is gone by then.
    m_manipulator->SetAttachedEntity(nullptr);
}

void OpenGLView::ShowBracketOffset()
{
    if (!m_bracketForm || !m_selectedBracket)
        return;
    // If no bracket was saved under this number, the form keeps the figures it had.
    if (const mVBracket* saved = SavedBracket(m_selectedBracket->GetFDI()))
        m_bracketForm->ShowOffset(*saved, m_selectedBracket);
}

void OpenGLView::ShowToothOffset()
{
    const mVPlanStage* stage = ActiveStageOf(m_model);
    const mVToothStep* saved =
        m_selectedTooth ? SavedTargetStep(m_selectedTooth->GetFDI()) : nullptr;
    // The target is looked up only when a saved step was found, so a non-null target vouches for
    // both pointers and for the selected tooth.
    const mVToothStep* target = saved && stage ? stage->GetTargetStep(m_selectedTooth) : nullptr;
    if (m_toothForm && target)
        m_toothForm->ShowOffset(m_selectedTooth->GetFrame(), saved->GetTransform(),
                                target->GetTransform());
}

// Needs a selected bracket, which the callers have checked. Seating comes first because the
// handle, the drawing and the form all read the pose it leaves.
void OpenGLView::ReseatSelectedBracket()
{
    SeatBracket(m_selectedBracket);
    UpdateTransformHandle();
    m_render->GetViewMgr().UpdateTransform(m_selectedBracket,
                                           GetToothStepMatrix(m_selectedBracket->GetTooth()) *
                                               m_selectedBracket->GetTransform(),
                                           false);
    ShowBracketOffset();
}

void OpenGLView::ModificationPick(const mVScreenPoint& point)
{
    makeCurrent();
    DeselectAll();
    // Both picks are made, but a handle hit wins over the model object behind it, so a drag can
    // start on a handle that lies in front of another tooth.
    mVObject* found = m_render->SelectModelObject(point);
    if (m_render->SelectAstObject(point))
    {
        // A manipulator handle: the object under it stays selected.
        if (m_selectedBracket)
            m_selectedBracket->SetSelected(true);
        else if (m_selectedTooth)
            m_selectedTooth->SetSelected(true);
        return;
    }
    if (found)
    {
        found->SetSelected(true);
        // Setting one pointer clears the other, so at most one is set. Anything that is neither
        // bracket nor tooth is highlighted without changing either pointer.
        if (auto* bracket = dynamic_cast<mVBracket*>(found))
        {
            m_selectedBracket = bracket;
            m_selectedTooth = nullptr;
            if (m_bracketForm)
                m_bracketForm->show();
            ShowBracketOffset();
        }
        else if (auto* tooth = dynamic_cast<mVTooth*>(found))
        {
            m_selectedTooth = tooth;
            m_selectedBracket = nullptr;
            if (m_toothForm)
                m_toothForm->show();
            ShowToothOffset();
        }
    }
    else
    {
        if (m_bracketForm)
            m_bracketForm->hide();
        // With both pointers cleared, the UpdateTransformHandle call below takes its last branch
        // and hides the manipulator.
        m_selectedBracket = nullptr;
        m_selectedTooth = nullptr;
    }
    UpdateTransformHandle();
}

// Needs a selected bracket and a manipulator. The handle is brought into the tooth's coordinates,
// the move from slot to handle is found there, and the same move is applied to the base, which is
// the frame the bracket is set by. With the tooth shifted 2 along X, a slot at 5 and the handle at
// 7.5, the handle becomes 5.5, the move is 0.5, and a base at 4 goes to 4.5.
void OpenGLView::BracketFollowsManipulator()
{
    mVBracket* bracket = m_selectedBracket;
    const mVMatrix toothMatrix = GetToothStepMatrix(bracket->GetTooth());
    mVMatrix inverse = toothMatrix;
    // A matrix with no inverse leaves the bracket where it was.
    if (!inverse.Inverse())
        return;
    mVFrame handle = m_manipulator->GetFrame();
    handle.Transform(inverse);
    const mVMatrix move = bracket->GetFrame(false).GetTransformToFrame(handle).ToMatrix();
    mVFrame base = bracket->GetFrame(true);
    base.Transform(move);
    bracket->UpdateBaseFrame(base);
    m_render->GetViewMgr().UpdateTransform(bracket, toothMatrix * bracket->GetTransform(), false);
}

void OpenGLView::ToothFollowsManipulator()
{
    mVPlanStage* stage = ActiveStageOf(m_model);
    mVToothStep* target = stage ? stage->GetTargetStep(m_selectedTooth) : nullptr;
    if (!target)
        return;
    // The transform is worked out afresh from the tooth's own frame to the handle and replaces the
    // old one, so repeated drag events do not add up. With the own frame at x 10 and the handle at
    // 10.3, the shift is 0.3 however many events led there.
    target->SetTransform(
        m_selectedTooth->GetFrame().GetTransformToFrame(m_manipulator->GetFrame()).ToMatrix());
    m_render->GetViewMgr().UpdateTransform(m_selectedTooth, target->GetTransform(), false);
}

// During the drag a bracket follows the handle without being seated; seating waits for
// EndDragAdjust. The tooth has its appliances updated with each move.
void OpenGLView::DragAdjust(const mVScreenPoint& last, const mVScreenPoint& point, bool constrain)
{
    if (m_selectedBracket)
    {
        m_manipulator->Drag(last, point, constrain);
        BracketFollowsManipulator();
    }
    else if (m_selectedTooth)
    {
        m_manipulator->Drag(last, point, constrain);
        ToothFollowsManipulator();
        UpdateAppliances();
    }
}

void OpenGLView::EndDragAdjust()
{
    if (m_selectedBracket)
    {
        ReseatSelectedBracket();
        if (m_bracketForm)
            m_bracketForm->show();
    }
    else if (m_selectedTooth)
    {
        mVPlanStage* stage = ActiveStageOf(m_model);
        if (!stage)
            return;
        const int index = stage->GetTargetStepIndex();
        // Only the gum of the tooth's own jaw is updated. Gum and gaps are dealt with before
        // OnStepModified is told of the step.
        stage->UpdateGum(index, m_selectedTooth->IsUpper());
        stage->GetGapSolver().ModifyStep(index, m_selectedTooth);
        OnStepModified(index);
        ShowToothOffset();
    }
}

// Needs a selected bracket and a manipulator. A key other than W or S moves nothing, and the
// bracket just takes the handle's pose again.
void OpenGLView::NudgeBracket(int key)
{
    if (key == Qt::Key_S)
        m_manipulator->KeyMove(false);
    else if (key == Qt::Key_W)
        m_manipulator->KeyMove(true);
    BracketFollowsManipulator();
    update();
}

void OpenGLView::UpdateBracketSlot(int index, bool translate, bool positive, double amount)
{
    if (!m_manipulator || !m_selectedBracket)
        return;
    makeCurrent();
    // The same button can mean opposite signs on different teeth, so the flag may come back
    // reversed for this FDI number.
    positive = MirrorPositive(m_selectedBracket->GetFDI(), index, translate, positive);
    m_manipulator->SetMoveHandle(index, translate, positive, amount);
    BracketFollowsManipulator();
    update();
    // Seating can shift the bracket from where the step put it. This call also sets the handle
    // back on the seated bracket, so the next step starts from there, and the form shows the
    // seated offset.
    ReseatSelectedBracket();
    update();
}

void OpenGLView::UpdateToothSlot(int index, bool translate, bool positive, double amount)
{
    if (!m_manipulator || !m_selectedTooth)
        return;
    mVPlanStage* stage = ActiveStageOf(m_model);
    if (!stage)
        return;
    makeCurrent();
    positive = MirrorPositive(m_selectedTooth->GetFDI(), index, translate, positive);
    m_manipulator->SetMoveHandle(index, translate, positive, amount);
    ToothFollowsManipulator();
    // The handle needs no resetting here, because the target transform was derived from it and the
    // tooth already stands at it.
    OnStepModified(stage->GetTargetStepIndex());
    ShowToothOffset();
    update();
}

void OpenGLView::PlaceBracketsAutomatically()
{
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    // Works only on a bracket stage that is still empty, so a repeated call leaves brackets
    // already placed or adjusted alone.
    if (!plan || !m_bracketStage || !m_bracketStage->GetBrackets().empty())
        return;
    for (mVTooth* tooth : plan->GetValidTooth())
    {
        mVBracketGeo* shape = mVBracketKit::GetInstance()->GetBracketGeo(
            m_bracketStage->GetBracketId(), tooth->GetFDI());
        const mVFacc* facc = tooth->GetToothRef().GetFacc();
        // A tooth lacking a bracket shape or a facc is skipped, and the others still get theirs.
        if (!shape || !facc)
            continue;
        mVFrame frame = facc->GetFAFrame();
        // Makes Z point the same way as the tooth's Direction(2). Negating X alone turns Z round
        // as well, since Z is X cross Y: (-1,0,0) cross (0,1,0) is (0,0,-1). Y stays and the frame
        // remains right-handed.
        if (frame.DirZ().Dot(tooth->Direction(2)) < 0.0)
            frame.SetFrame(-frame.DirX(), frame.DirY());
        auto bracket = std::make_unique<mVBracket>();
        bracket->SetBracketGeo(shape);
        bracket->SetTooth(tooth);
        bracket->SetTransform(Identity());
        bracket->CalculateBox();
        // The frame is put on the tooth's surface before the bracket takes it as its base, and
        // SeatBracket then starts from that pose.
        PlaceFrameOnSurface(tooth, frame);
        bracket->UpdateBaseFrame(frame);
        SeatBracket(bracket.get());
        // The stage takes ownership only when it accepts the bracket; a refused one is destroyed
        // by the unique_ptr. Releasing before the call would leak it.
        if (m_bracketStage->AddBracket(bracket.get()))
            bracket.release();
    }
}
