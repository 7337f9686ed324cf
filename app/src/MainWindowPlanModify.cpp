// The window's side of plan modification: the plan-modify bar's slots, entering, cancelling
// and ending a modification, and reloading the server's plan (saving: MainWindowPlanSave).
#include "app/MainWindow.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/PlanDialogs.h"
#include "app/src/MainWindowShared.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "framework/mVCallOff.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVReviewPlanForm.h"
#include "render/mVOpenGLRender.h"
#include "render/mVRenderProp.h"

#include <QButtonGroup>
#include <QPointer>
#include <QPushButton>

using MainWindowShared::ActiveStageOf;
using MainWindowShared::AttachBrackets;
using MainWindowShared::MayDropModification;

namespace
{
// What the renderer lets the user pick.
constexpr int kPickNothing = 0;

enum class ModifyMode
{
    None,           // only the instructions
    FinalPositions, // the target step's teeth are dragged at once
    Choice,         // the popup offers brackets or final positions
};

ModifyMode ModeOf(const QString& recipeType, const mVPlanStage& stage)
{
    switch (recipeType.toInt())
    {
    case 1:
        return ModifyMode::FinalPositions;
    case 3:
        return ModifyMode::Choice;
    case 5:
        if (dynamic_cast<const mVBracketStage*>(&stage))
            return ModifyMode::Choice;
        if (dynamic_cast<const mVAlignerStage*>(&stage))
            return ModifyMode::FinalPositions;
        return ModifyMode::None;
    default:
        return ModifyMode::None;
    }
}

void SetPickType(ModelView& view, int type)
{
    view.GetRender()->GetRenderProp().SetSelectType(type);
}

// The review controls are locked while a plan is changed, so the shown stage stays the one
// being changed.
void LockReview(ModelTabView& tab, bool locked)
{
    tab.GetFirstStrip()->setEnabled(!locked);
    tab.SetCompareButtonsEnabled(!locked);
}
} // namespace

mVPlanStage* MainWindowShared::ActiveStageOf(const ModelView& view)
{
    mVPlan* plan = view.GetModel()->GetPlanMgr().GetActivePlan();
    return plan ? plan->GetActiveStage() : nullptr;
}

void MainWindow::ConnectPlanModifyBar(ModelView& view)
{
    view.CreatePlanModifyBar();
    connect(view.GetModifyButton(), &QPushButton::clicked, this, &MainWindow::on_modifyPlanSlot);
    connect(view.GetSavePlanButton(), &QPushButton::clicked, this, &MainWindow::on_savePlanSlot);
    connect(view.GetInstructionsButton(), &QPushButton::clicked, this,
            &MainWindow::on_InstructionsSlot);
}

ModelTabView* MainWindow::SendingTab() const
{
    const QObject* source = sender();
    if (!source)
        return m_currentTab;
    // The plan-modify buttons and the popup's group are children of their view; a tab sends
    // the multi-plan page's choice itself.
    for (ModelTabView* tab : m_caseTabs)
        if (tab && (source == tab || source->parent() == tab->GetFirstView()))
            return tab;
    return nullptr;
}

void MainWindow::on_modifyPlanSlot()
{
    ModelTabView* tab = SendingTab();
    QPushButton* button = tab ? tab->GetFirstView()->GetModifyButton() : nullptr;
    if (!button)
        return;
    if (IsBusy())
    {
        button->setChecked(!button->isChecked());
        RefuseWhenBusy();
        return;
    }
    if (button->isChecked())
        return EnterModification(*tab);
    // Changes not yet saved go only once the user agreed; No keeps the modification as it is.
    const QPointer<ModelTabView> asked(tab);
    if (tab->GetFirstView()->IsPlanChanged() && !MayDropModification(this))
    {
        if (asked)
            button->setChecked(true);
        return;
    }
    // The question's wait may have seen the tab go.
    if (asked)
        CancelModification(*tab);
}

void MainWindow::EnterModification(ModelTabView& tab)
{
    ModelView& view = *tab.GetFirstView();
    mVPlanStage* stage = ActiveStageOf(view);
    if (!stage)
        return;
    // Every entry starts from the stage as it is now, so cancelling before a mode is chosen
    // changes nothing (an older copy would bring back a state already saved over).
    view.SetBackupStage(*stage);
    view.MarkPlanUnchanged();
    view.SetBracketMode(false);
    // First: in five views the buttons then move beside the views, and the mode's popup
    // opens at the modify button's new place.
    view.GetInstructionsButton()->show();
    switch (ModeOf(tab.GetPlanRecord().recipeType, *stage))
    {
    case ModifyMode::Choice:
        view.ShowAdjustPopup();
        connect(view.GetAdjustGroup(), &QButtonGroup::idClicked, this,
                &MainWindow::on_PlanModifySelect);
        break;
    case ModifyMode::FinalPositions:
        view.GetModifyButton()->setText(QStringLiteral("取消修改"));
        tab.GetFirstStrip()->SetFinalStrip();
        view.GetSavePlanButton()->show();
        SetPickType(view, TOOTH_TYPE);
        LockReview(tab, true);
        // The final strip may have made another stage active: that is the one changed, and
        // turning to it changes nothing.
        stage = ActiveStageOf(view);
        if (!stage)
            return;
        view.SetBackupStage(*stage);
        view.MarkPlanUnchanged();
        break;
    case ModifyMode::None:
        break;
    }
    if (view.GetSavedTargetSteps().empty())
        view.SaveTargetStepBackup();
    if (stage->GetJumpStepIndex() != -1)
    {
        if (const std::unique_ptr<mVMatrix> jump = stage->GetJumpMatrix())
            stage->m_jumpMatrix = *jump;
    }
}

void MainWindow::on_PlanModifySelect(int id)
{
    ModelTabView* tab = SendingTab();
    if (!tab || !tab->GetFirstView()->GetModifyButton())
        return;
    ModelView& view = *tab->GetFirstView();
    // Turning to the mode's stage is no change of the plan.
    const bool unchanged = !view.IsPlanChanged();
    view.GetModifyButton()->setText(QStringLiteral("取消修改"));
    view.GetSavePlanButton()->show();
    view.ShowArchWire(false);
    LockReview(*tab, true);
    if (id == 0)
    {
        tab->GetFirstStrip()->SetMaxStrip();
        SetPickType(view, BRACKET_TYPE);
        if (view.GetSavedBrackets().empty())
            view.SaveBracketBackup();
        view.SetBracketMode(true);
    }
    else if (id == 1)
    {
        tab->GetFirstStrip()->SetFinalStrip();
        SetPickType(view, TOOTH_TYPE);
        if (view.GetSavedTargetSteps().empty())
            view.SaveTargetStepBackup();
        view.SetBracketMode(false);
    }
    if (const mVPlanStage* stage = ActiveStageOf(view))
        view.SetBackupStage(*stage);
    if (unchanged)
        view.MarkPlanUnchanged();
}

void MainWindow::CancelModification(ModelTabView& tab)
{
    ModelView& view = *tab.GetFirstView();
    if (view.IsBracketMode())
    {
        const QPointer<ModelTabView> alive(&tab);
        const BusyScope busy(*this, tr("Please finish the current task first."));
        // Given up, the reload changes nothing and says nothing: the modification goes on.
        const mVCallOff::UserWait waiting(tr("Downloading the plan from the server..."));
        const bool reloaded = ReloadServerPlan(tab);
        if (!alive)
            return;
        // Without the server's plan the changed brackets are all there is: they stay, and so
        // does the modification.
        if (!reloaded)
        {
            view.GetModifyButton()->setChecked(true);
            return;
        }
    }
    else if (mVPlanStage* stage = ActiveStageOf(view))
    {
        *stage = view.GetBackupStage();
        tab.GetFirstStrip()->SetFinalStrip();
    }
    view.GetModifyButton()->setText(QStringLiteral("方案修改"));
    EndModification(tab);
}

bool MainWindow::ReloadServerPlan(ModelTabView& tab)
{
    ModelView& view = *tab.GetFirstView();
    const TabPlanRecord& record = tab.GetPlanRecord();
    mVPlanMgr& plans = view.GetModel()->GetPlanMgr();
    mVPlan* modified = plans.GetActivePlan();
    const QPointer<ModelTabView> alive(&tab);
    const stCaseWebCheckData data =
        mVRestfulApi::GetInstance()->QueryCaseWebCheckData(record.planId, record.caseNo);
    if (!alive || mVCallOff::IsCalledOff())
        return false;
    mVPlan* plan = OpenServerPlan(view, record.planId, data.treatmentEntity.treatmentPath);
    if (!alive || !plan)
        return false;

    view.ClearSelection();
    const std::vector<mVBracket*> shown = view.GetModel()->GetBrackets();
    for (mVBracket* bracket : shown)
        view.RemoveEntity(bracket);
    AttachBrackets(*plan, false);
    const int stageIndex = modified ? modified->GetActiveStageIndex() : -1;
    if (stageIndex >= 0 && stageIndex < static_cast<int>(plan->GetStages().size()))
        plan->SetActiveStage(stageIndex);
    view.SetBracketStage(dynamic_cast<mVBracketStage*>(plan->GetActiveStage()));
    // The view, the step table and the guide pane move to the re-read stage before the
    // modified plan, which they still hold, is released.
    tab.SwitchStepCallback(plan->GetActiveStageIndex(), view.GetCurrentStep(), 1);
    plans.DeletePlan(modified);
    view.RestoreBrackets();
    view.ShowArchWire(true);
    return true;
}

void MainWindow::EndModification(ModelTabView& tab)
{
    ModelView& view = *tab.GetFirstView();
    view.GetSavePlanButton()->hide();
    view.GetInstructionsButton()->hide();
    view.ClearSelection();
    SetPickType(view, kPickNothing);
    LockReview(tab, false);
    view.ShowOperationForms(false);
    // A moved tooth showed the gaps of its step; outside modification they follow the
    // step display's own switch, as at every step change.
    view.ShowGapResult(view.GetCurrentStep(), true, IsShow(BtnAdjacentGaps));
    view.update();
}

void MainWindow::on_InstructionsSlot()
{
    OperationInstructionsDialog dialog(this);
    dialog.exec();
}
