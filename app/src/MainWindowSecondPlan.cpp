// The window's side of a second plan: the case's model and measure files and the picked
// plan, fetched for the case tab's second view and opened into it once all have come.
#include "app/MainWindow.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/src/CaseFileOpening.h"
#include "app/src/LoadingCover.h"
#include "app/src/MainWindowShared.h"
#include "core/model/mVModel.h"
#include "framework/mVCallOff.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVReviewPlanForm.h"

#include <QPointer>
#include <functional>
#include <optional>

using CaseFileOpening::CaseFileKind;
using CaseFileOpening::DownloadCaseFile;
using CaseFileOpening::DownloadedFile;
using CaseFileOpening::kMeasureFile;
using CaseFileOpening::kModelFile;
using CaseFileOpening::kPlanFile;
using CaseFileOpening::MeasureOpener;
using CaseFileOpening::MissingAddress;
using CaseFileOpening::ModelOpener;
using CaseFileOpening::OpenCaseFile;
using CaseFileOpening::PlanOpener;
using MainWindowShared::AttachBrackets;
using MainWindowShared::RegisterTeeth;
using MainWindowShared::TurnToFront;
using MainWindowShared::Warn;

namespace
{
// Labels, gaps and colour faces of the view hold teeth of its model. The superimposition goes
// first: turning it off shows the step again, with its overlays.
void HideOverlays(ModelView& view)
{
    view.ShowOverlap(false);
    view.ShowToothFDI(false);
    view.ShowIPR(-1);
    view.ShowGapResult(-1, true, false);
    view.ShowGapResult(-1, false, false);
}

// The files of a second plan, each in a temporary folder of its own.
struct SecondPlanFiles
{
    DownloadedFile model;
    DownloadedFile measure;
    DownloadedFile plan;
};

// Asks for the address of one of the case's files with query and downloads it for the tab's
// second view; an empty path after the warning that says why (notFound when the server answered
// without an address, the download's failure with its cause when the question failed), or
// without a word when the tab went meanwhile.
DownloadedFile DownloadAddressed(QWidget* parent, const QPointer<ModelTabView>& tab,
                                 const std::function<bool(QString& url)>& query,
                                 const char* notFound, const CaseFileKind& kind)
{
    QString url;
    const bool found = query(url);
    if (!tab)
        return {};
    if (!found)
    {
        const mVRestFailure& failure = mVRestfulApi::GetInstance()->LastFailure();
        const char* warning = failure.kind == mVRestFailure::None ? notFound : kind.downloadFailed;
        Warn(parent, mVRestfulApi::FailureWarning(QString::fromUtf8(warning), failure));
        return {};
    }
    return DownloadCaseFile(parent, url, kind, *tab->GetSecondView());
}

// Asks for the case's model and measure addresses and downloads them with the plan at
// planUrl; none after the warning of the step that failed, or without a word when the wait
// was given up or the tab went meanwhile.
std::optional<SecondPlanFiles>
DownloadSecondPlan(QWidget* parent, const QPointer<ModelTabView>& tab, const QString& planUrl)
{
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    const QString caseNo = tab->GetPlanRecord().caseNo;
    SecondPlanFiles files;
    files.model = DownloadAddressed(
        parent, tab, [&](QString& url) { return api->QueryModelFileUrl(caseNo, url, QString()); },
        "未找到模型文件", kModelFile);
    if (files.model.path.isEmpty())
        return std::nullopt;
    files.measure = DownloadAddressed(
        parent, tab, [&](QString& url) { return api->QueryMeasureFileUrl(caseNo, url); },
        "未找到测量文件", kMeasureFile);
    // A file that came means its holder, the tab's second view, is there, and so is the tab.
    if (files.measure.path.isEmpty())
        return std::nullopt;
    files.plan = DownloadCaseFile(parent, planUrl, kPlanFile, *tab->GetSecondView());
    if (files.plan.path.isEmpty())
        return std::nullopt;
    return files;
}

// Opens a second plan's files into model; its plan, null after the warning of the file that
// did not open.
mVPlan* OpenSecondPlan(QWidget* parent, mVModel& model, const SecondPlanFiles& files)
{
    mVPlan* plan = nullptr;
    const bool opened =
        OpenCaseFile(parent, files.model.path, kModelFile.packing,
                     QString::fromUtf8(kModelFile.openFailed), ModelOpener(model)) &&
        OpenCaseFile(parent, files.measure.path, kMeasureFile.packing,
                     QString::fromUtf8(kMeasureFile.openFailed), MeasureOpener(model)) &&
        OpenCaseFile(parent, files.plan.path, kPlanFile.packing,
                     QString::fromUtf8(kPlanFile.openFailed), PlanOpener(model, plan));
    return opened ? plan : nullptr;
}
} // namespace

void MainWindow::viewMultiPlan(QString planFileUrl)
{
    // An older tab's page may ask while a newer tab is the current one.
    const QPointer<ModelTabView> tab = SendingTab();
    if (RefuseWhenBusy() || !tab)
        return;
    // A plan the list gives no address for cannot come: said before anything is asked.
    if (planFileUrl.isEmpty())
        return Warn(this, MissingAddress(kPlanFile));
    const BusyScope busy(*this,
                         tr("The second plan is being loaded. Please wait until it is shown."));
    // Given up at any of its waits, the loading stops there and says nothing.
    const mVCallOff::UserWait waiting(tr("Downloading the second plan..."));
    ModelView* view = tab->GetSecondView();
    // Every file comes before any opens, so that a loading given up or failed leaves the
    // second view as it was; meanwhile the view says what it loads rather than show the plan
    // before as if it were the new one, and its strip shows no steps (the window's note below
    // it names the wait already).
    const LoadingCover viewCover({view}, tr("Downloading the second plan..."));
    const LoadingCover stripCover({tab->GetSecondStrip()}, QString());
    const std::optional<SecondPlanFiles> files = DownloadSecondPlan(this, tab, planFileUrl);
    if (!files || !tab)
        return;
    // Each file opens into a model of its own first: one that does not open leaves the view.
    if (mVModel trial; !OpenSecondPlan(this, trial, *files))
        return;
    // The overlays of the second view hold teeth that the reopened model releases.
    HideOverlays(*view);
    mVModel& model = *view->GetModel();
    mVPlan* plan = OpenSecondPlan(this, model, *files);
    if (!plan)
        return;
    AttachBrackets(*plan, true);
    RegisterTeeth(model);
    tab->SetSecondPlanAddress(planFileUrl);
    tab->RefreshSecondReviewForm();
    TurnToFront(*view);
}
