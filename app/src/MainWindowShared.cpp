// The helpers the main window's case opening, second plan and plan modification share.
#include "app/src/MainWindowShared.h"

#include "app/OpenGLView.h"
#include "app/src/CaseFileOpening.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "framework/mVCallOff.h"
#include "framework/mVRestfulApi.h"
#include "render/mVOpenGLRender.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cerrno>

using CaseFileOpening::IsPlainFileName;

QString MainWindowShared::FolderFailure(const QString& failed, const QTemporaryDir& folder)
{
    const QString error = folder.errorString();
    if (error == qt_error_string(ENOSPC) || error == qt_error_string(EDQUOT))
        return mVRestfulApi::DownloadWarning(failed, true);
    return failed + QLatin1Char('\n') + MainWindow::tr("The temporary folder cannot be written");
}

void MainWindowShared::Warn(QWidget* parent, const QString& text, const QString& title)
{
    // What fails because the window is closing, or because the user gave it up, is no failure
    // to tell.
    if (mVCallOff::IsCalledOff())
        return;
    QMessageBox::warning(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindowShared::AttachBrackets(mVPlan& plan, bool multi)
{
    for (mVPlanStage* stage : plan.GetStages())
    {
        auto* brackets = dynamic_cast<mVBracketStage*>(stage);
        if (!brackets || brackets->GetBracketId().empty())
            continue;
        const QString id = QString::fromStdString(brackets->GetBracketId());
        // An id that is no plain file name reaches neither a path nor the library.
        if (!IsPlainFileName(id))
            continue;
        // A missing kit leaves the brackets without shapes; they are attached all the same.
        if (multi)
            MainWindow::LoadMultiBracketKitZip(id);
        else
            MainWindow::LoadBracketKitZip(id);
        for (mVBracket* bracket : brackets->GetBrackets())
        {
            if (multi)
                bracket->AttachMultiBracketGeo(brackets->GetBracketId());
            else
                bracket->AttachBracketGeo(brackets->GetBracketId());
        }
    }
}

void MainWindowShared::RegisterTeeth(const mVModel& model)
{
    QThreadPool pool;
    for (mVTooth* tooth : model.GetTeeth())
        pool.start([tooth] { mVOBBTreeMgr::GetInstance()->AddItem(tooth); });
    pool.waitForDone();
}

void MainWindowShared::TurnToFront(OpenGLView& view)
{
    view.SetViewOrient(view.GetRender()->GetViewMgr().GetActiveView(), mV::FrontView);
}
