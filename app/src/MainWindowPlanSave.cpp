// The window's side of saving a modified plan: the plan written to a temporary file, uploaded
// to the object store with the server's temporary credentials, commented by the reviewer and
// submitted. The save is a busy state, which a close calls off like an opening; while the
// upload and the submission wait, the window and the comment dialog take no input.
#include "app/MainWindow.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/PlanDialogs.h"
#include "app/src/MainWindowShared.h"
#include "core/model/mVBracket.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVCallOff.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVWaitCursor.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTemporaryDir>

using MainWindowShared::ActiveStageOf;
using MainWindowShared::Warn;

namespace
{
// The jump step carries the final positions: upper teeth as they are, lower teeth with the
// jaw's jump. A tooth without a target step keeps its jump step.
void CarryTargetsIntoJump(const mVModel& model, mVPlanStage& stage)
{
    const int jump = stage.GetJumpStepIndex();
    if (jump == -1)
        return;
    for (const mVTooth* tooth : model.GetTeeth())
    {
        const mVToothStep* target = stage.GetTargetStep(tooth);
        mVToothStep* step = stage.GetToothStep(tooth, jump, false);
        // A lower tooth needs the jaw's jump, which a stage without an earlier lower step lacks.
        if (!target || !step || (!tooth->IsUpper() && stage.m_jumpMatrix.GetRow() != 4))
            continue;
        step->SetTransform(tooth->IsUpper() ? target->GetTransform()
                                            : target->GetTransform() * stage.m_jumpMatrix);
    }
}

enum class Submission
{
    Taken,
    Refused,   // by the server's answer: told
    NotSent,   // nothing reached the server: told
    Unsettled, // sent, and no answer says whether the server took it: told
};

// Submits the uploaded plan file (at url, empty when the upload failed for uploadFailure)
// with the reviewer's comment, under the plan id of the tab that saved it.
Submission Submit(QWidget* window, const QString& url, const mVRestFailure& uploadFailure,
                  const QString& planId, const QString& comment)
{
    if (url.isEmpty())
    {
        Warn(window, mVRestfulApi::FailureWarning(QStringLiteral("上传腾讯云失败"), uploadFailure));
        return Submission::NotSent;
    }
    bool numeric = false;
    const int treatmentId = planId.toInt(&numeric);
    // A plan id that is no number names no treatment: nothing is sent under it.
    if (!numeric)
    {
        Warn(window, QStringLiteral("提交失败\n方案编号无效"));
        return Submission::NotSent;
    }
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    bool taken = false;
    {
        // Giving up the wait would not take the submission back: only the close ends it.
        const mVCallOff::UserWait waiting(
            MainWindow::tr("Submitting the plan... (once sent, it cannot be called off)"),
            mVCallOff::UserWait::Kind::Firm);
        taken = api->DoctorSubmitPlan(comment, treatmentId, url);
    }
    if (taken)
    {
        QMessageBox::information(window, QString(), QStringLiteral("提交成功！"));
        return Submission::Taken;
    }
    const mVRestFailure failure = api->LastFailure();
    if (mVRestfulApi::LeavesOutcomeUnknown(failure))
    {
        Warn(window, mVRestfulApi::FailureWarning(
                         MainWindow::tr("The outcome of the submission is unknown"), failure) +
                         QLatin1Char('\n') +
                         MainWindow::tr("The server may already have the plan: check it on the "
                                        "workbench. Saving the plan again asks before it is "
                                        "submitted again."));
        return Submission::Unsettled;
    }
    Warn(window, mVRestfulApi::FailureWarning(QStringLiteral("提交失败"), failure));
    return Submission::Refused;
}

// Asks whether a plan is submitted again while an earlier submission of it may have been
// taken: the last one may have been answered (a refusal of a later one says nothing of the
// earlier), so the question names only what is unknown. No is the default, and Escape
// answers No.
bool MaySubmitAgain(QWidget* window)
{
    return QMessageBox::question(window, QString(),
                                 MainWindow::tr("An earlier submission of this plan may have "
                                                "reached the server. Submit the plan again?"),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}
} // namespace

void MainWindow::on_savePlanSlot()
{
    if (RefuseWhenBusy())
        return;
    const QPointer<ModelTabView> tab = SendingTab();
    if (!tab)
        return;
    const BusyScope busy(*this, tr("The plan is being saved. Please wait until it is uploaded."));
    // A submission of this plan whose outcome is unknown may have been taken: another goes
    // out only when the reviewer says so.
    if (m_unsettledPlans.contains(tab->GetPlanRecord().planId) &&
        (!MaySubmitAgain(this) || m_closeRequested || !tab))
        return;
    ModelView& view = *tab->GetFirstView();
    mVPlanStage* stage = ActiveStageOf(view);
    if (!stage)
        return;
    CarryTargetsIntoJump(*view.GetModel(), *stage);
    const QTemporaryDir folder;
    // Without its folder the plan has nowhere to go: saving to no path reports the failure.
    const QString path = folder.isValid() ? folder.filePath(QStringLiteral("temp.mvp")) : QString();
    // A plan that was not written is neither uploaded nor submitted; the modification goes on.
    if (!view.SavePlan(path))
        return;
    // The plan as written is what the server gets, and what is saved once it got it.
    const OpenGLView::PlanState written = view.CurrentPlanState();
    const TabPlanRecord record = tab->GetPlanRecord();
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    QString url;
    mVRestFailure uploadFailure;
    {
        const mVCallOff::UserWait waiting(tr("Uploading the plan..."));
        const mVWaitCursor wait;
        url = api->GetTencentCloudToken(record.patientNo, path);
        uploadFailure = api->LastFailure();
        // Given up, the upload asks for no comment and sends nothing: the modification goes on.
        if (waiting.IsGivenUp())
            return;
    }
    // A close agreed to during the upload called it off: nothing is asked or submitted, and
    // the window closes once the save has unwound.
    if (m_closeRequested || !tab)
        return;
    // The dialog only takes the comment: the submission waits over the window, where it can
    // be given up.
    QString comment;
    bool commented = false;
    {
        // The upload is over: what is refused meanwhile waits for the comment.
        const QScopedValueRollback<QString> refusal(
            m_busyRefusal, tr("The plan is uploaded and waits for its submission."));
        MultiLineInputDialog dialog(this);
        connect(
            &dialog, &MultiLineInputDialog::submitText, &dialog,
            [&comment](const QString& text) { comment = text; }, Qt::DirectConnection);
        commented = dialog.exec() == QDialog::Accepted;
    }
    if (!tab)
        return;
    // A closed comment dialog is a submission called off: the uploaded file reached no one.
    if (!commented)
        return Warn(this, tr("The plan was not submitted. The changes are kept: save the plan "
                             "again to submit it."));
    Submission submission = Submission::NotSent;
    {
        const QScopedValueRollback<QPointer<ModelTabView>> submitting(m_submitting, tab);
        // The upload is over: what is refused meanwhile waits for the server's answer.
        const QScopedValueRollback<QString> refusal(
            m_busyRefusal, tr("The plan is being submitted. Please wait for the server's answer."));
        submission = Submit(this, url, uploadFailure, record.planId, comment);
    }
    // Only a submission the server took settles an earlier one whose outcome is unknown: a
    // refusal of the next says nothing of whether the server has the earlier.
    if (submission == Submission::Unsettled)
        m_unsettledPlans.insert(record.planId);
    else if (submission == Submission::Taken)
        m_unsettledPlans.remove(record.planId);
    // Edits the server did not take stay in modification, so that another save sends them.
    if (submission != Submission::Taken || !tab)
        return;
    // The plan the server got is the new starting point of later changes.
    view.KeepAsSaved(written);
    view.GetModifyButton()->setChecked(false);
    view.GetModifyButton()->setText(QStringLiteral("方案修改"));
    view.ShowArchWire(false);
    EndModification(*tab);
}
