#include "app/MainWindow.h"

#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/src/CaseFileOpening.h"
#include "app/src/MainWindowShared.h"
#include "app/src/WaitNote.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVCaseInfo.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "framework/mVCallOff.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVEventWait.h"
#include "framework/mVImageButton.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVTabWidget.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVWaitCursor.h"
#include "kit/mV.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <algorithm>
#include <memory>

using CaseFileOpening::CauseLine;
using CaseFileOpening::FetchCaseFile;
using CaseFileOpening::FetchPlanFile;
using CaseFileOpening::kMeasureFile;
using CaseFileOpening::kModelFile;
using CaseFileOpening::kPlanFile;
using CaseFileOpening::LoadKitZip;
using CaseFileOpening::MeasureOpener;
using CaseFileOpening::ModelOpener;
using CaseFileOpening::OpenCaseFile;
using CaseFileOpening::OpenFailure;
using CaseFileOpening::Packing;
using MainWindowShared::AttachBrackets;
using MainWindowShared::MayDropModification;
using MainWindowShared::RegisterTeeth;
using MainWindowShared::TurnToFront;
using MainWindowShared::Warn;

namespace
{
// Every question here closes a case when answered Yes: No is the default, so a hurried Enter
// keeps the case.
bool Ask(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

const char* const kCloseLocalCase = "当前病例将被关闭，是否继续？";
const char* const kDropModification = "方案修改尚未保存，关闭后修改将丢失，是否继续？";
const char* const kCutExportShort = "视频正在导出，关闭后视频将不会保存，是否继续？";

// A local case folder's names, read without adopting the folder: the current-case record
// turns to it only once its case has opened.
struct LocalCaseFolder
{
    QString root;
    QString caseNo;
    QString patientNo;
    QString patientName;

    QString FilePath(mV::FileType type) const
    {
        return mVCurrentCase::CaseFilePathName(root, patientNo, caseNo, type);
    }
};

// Opens the folder's model, measures and plans into tab; false after the warning of the
// failed step. A plan file that does not open is skipped after its warning.
bool OpenLocalFiles(QWidget* parent, ModelTabView& tab, const LocalCaseFolder& folder)
{
    mVModel& model = *tab.GetFirstView()->GetModel();
    const QString path = folder.FilePath(mV::ModelFile);
    if (!QFileInfo::exists(path))
    {
        // The file is sought under the folder's names: the user sees which.
        Warn(parent, QStringLiteral("请先完成模型预处理\n") +
                         CauseLine(path, QStringLiteral("文件不存在")));
        return false;
    }
    if (!OpenCaseFile(parent, path, Packing::ModelZip, QStringLiteral("预处理文件打开失败"),
                      ModelOpener(model)))
        return false;
    RegisterTeeth(model);
    const QString measure = folder.FilePath(mV::MeasureFile);
    if (QFileInfo::exists(measure) &&
        !OpenCaseFile(parent, measure, Packing::Plain, QString::fromUtf8(kMeasureFile.openFailed),
                      MeasureOpener(model)))
        return false;
    const QString planSuffix = QString::fromStdString(mV::ConvertFileTypeExtension(mV::PlanFile));
    const QFileInfoList files = QDir(folder.root).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files)
    {
        if (file.suffix() != planSuffix)
            continue;
        mVPlan* plan = model.OpenPlanFile(mVUtilityTool::ConvertPathName(file.absoluteFilePath()));
        if (plan)
            AttachBrackets(*plan, false);
        else
            Warn(parent,
                 OpenFailure(QString::fromUtf8(kPlanFile.openFailed), file.absoluteFilePath()),
                 QStringLiteral(" "));
    }
    return true;
}
} // namespace

MainWindow::BusyScope::BusyScope(MainWindow& window, const QString& refusal) : m_window(window)
{
    m_window.m_busy = true;
    m_window.m_busyRefusal = refusal;
    mVCallOff::Resume();
}

MainWindow::BusyScope::~BusyScope()
{
    m_window.m_busy = false;
    m_window.m_busyRefusal.clear();
    m_window.OnBusyEnded();
}

bool MainWindowShared::MayDropModification(QWidget* parent)
{
    return Ask(parent, QString::fromUtf8(kDropModification));
}

WebView::WebView(MainWindow* window) : mVWebWidget(window), mVTabView()
{
    if (mVSystemConfig::GetInstance()->SupportOffline())
    {
        m_tabButtons.append(new mVImageButton(1001, QStringLiteral("://res/PNG/open_case.png"),
                                              false, QStringLiteral("打开病例"), nullptr, false));
    }
    m_tabButtons.append(new mVImageButton(1002, QStringLiteral("://res/PNG/refresh.png"), false,
                                          QStringLiteral("刷新页面"), nullptr, false));
}

WebView::~WebView() = default;

void WebView::OnTabButtonClicked(int id)
{
    if (id == 1001)
    {
        auto* window = dynamic_cast<MainWindow*>(mVUtilityTool::GetMainWnd());
        if (!window || window->RefuseWhenBusy())
            return;
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("打开病例"), mVSystemConfig::GetInstance()->GetWorkDir(),
            QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty())
            window->OpenLocalCase(folder);
    }
    else if (id == 1002)
    {
        Reload();
    }
}

MainWindow::MainWindow(QWidget* parent) : mVMainWnd(parent)
{
    m_webView = new WebView(this);
    GetTabWidget()->addTab(m_webView, QStringLiteral("我的工作台"));
    GetTabWidget()->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    mVAttachGeoKit::GetInstance()->Load(mVUtilityTool::GetAttachGeoDir().toStdString());
    m_waitNote = new WaitNote(*this);
    mVEventWait::OnLastEnded(this, [this] { OnBusyEnded(); });
    // After the base's own handler, which gives the tab widget the shown tab's title.
    connect(GetTabWidget(), &QTabWidget::currentChanged, this, &MainWindow::UpdateWindowTitle);
    UpdateWindowTitle();
}

void MainWindow::UpdateWindowTitle()
{
    // The case shown names the window, as a document does its program's window: the title bar
    // keeps it readable where the tool row's end has no room left. The workbench shows none.
    const QString application = QCoreApplication::applicationName();
    const QString shown = GetTabWidget()->GetCurrentView() ? GetTabWidget()->GetTitle() : QString();
    setWindowTitle(shown.isEmpty() ? application : shown + QStringLiteral(" - ") + application);
}

MainWindow::~MainWindow()
{
    CloseCaseTabs();
}

bool MainWindow::IsBusy() const
{
    return m_busy || mVEventWait::IsWaiting();
}

const QLabel* MainWindow::GetWaitNote() const
{
    return m_waitNote->GetText();
}

QAbstractButton* MainWindow::GetWaitGiveUp() const
{
    return m_waitNote->GetGiveUpButton();
}

const QLabel* MainWindow::GetWaitRefusal() const
{
    return m_waitNote->GetRefusal();
}

bool MainWindow::RefuseWhenBusy()
{
    // A window that is closing starts nothing more, and says nothing of it.
    if (m_closeRequested)
        return true;
    // A dialog that waits for its answer runs an event loop too: what it returns to must
    // still be there when it is answered.
    QWidget* dialog = QApplication::activeModalWidget();
    if (!IsBusy() && !dialog)
        return false;
    // What holds the action: a wait under way (it holds the dialogs open when it began too),
    // else the dialog that waits for its answer, else the busy work. The refusal goes when
    // that ends, and names it: a box, which says nothing of the work that showed it; else
    // what is under way, the busy work or the wait the note names.
    QWidget* holder = mVEventWait::IsWaiting() ? nullptr : dialog;
    const QString waited = mVCallOff::LatestWait();
    const QString text = qobject_cast<QMessageBox*>(holder)
                             ? tr("Please close the message box first.")
                         : m_busy           ? m_busyRefusal
                         : waited.isEmpty() ? tr("Please finish the current task first.")
                                            : tr("%1 Please wait until it is done.").arg(waited);
    // Told in the note, without a box or a local event loop: 取消 and Escape still reach the
    // wait, and a page that repeats its message gets the one line.
    m_waitNote->Refuse(text, holder);
    return true;
}

void MainWindow::OnBusyEnded()
{
    if (IsBusy())
        return;
    m_waitNote->CloseRefusal();
    if (!m_closeRequested)
        return;
    // Nothing waits any more. The window closes from the event loop, once the called-off work
    // below has unwound too: until then its failures stay called off and untold.
    QMetaObject::invokeMethod(
        this,
        [this]
        {
            mVCallOff::Resume();
            close();
        },
        Qt::QueuedConnection);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    mVMainWnd::resizeEvent(event);
    // A resize may come before the note exists.
    if (m_waitNote)
        m_waitNote->Update();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Once agreed, the close waits only for the opening to unwind; it is not asked again.
    if (m_closeRequested ? IsBusy() : !MayCloseWindow())
        return event->ignore();
    if (IsBusy())
    {
        // The work that waits runs below this event's loop and still uses its tabs: it is
        // called off and unwinds as a failure, and its end closes the window (OnBusyEnded).
        m_closeRequested = true;
        m_waitNote->SetClosing();
        mVCallOff::CallOff();
        return event->ignore();
    }
    mVMainWnd::closeEvent(event);
}

void MainWindow::ViewPlan(const QString& patientId, const QString& patientName,
                          const QString& caseId, const QString& treatmentId,
                          const QString& checkTag)
{
    if (RefuseWhenBusy())
        return;
    const BusyScope busy(*this, tr("Another case is being opened. Please wait until it is shown."));
    mVCurrentCase* record = mVCurrentCase::GetInstance();
    // Another case replaces every open tab: the user is asked before anything of it is fetched.
    const bool otherCase = !record->GetCaseNo().isEmpty() && record->GetCaseNo() != caseId;
    if (otherCase &&
        !MayClose(OpenCaseTabs(), tr("The current case will be closed. Do you want to continue?")))
        return;
    // Without the case's record there is nothing to open: the tabs shown stay.
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    stCaseWebCheckData data;
    {
        const mVCallOff::UserWait waiting(tr("Downloading the case files..."));
        data = api->QueryCaseWebCheckData(treatmentId, caseId);
        // A close agreed meanwhile has asked about the edits already.
        if (m_closeRequested || waiting.IsGivenUp())
            return;
    }
    if (data.resultCode != 200)
        return Warn(this, mVRestfulApi::FailureWarning(QStringLiteral("病例信息获取失败"),
                                                       api->LastFailure()));
    // The same case replaces only the tab of the same stage.
    const int key = data.treatmentEntity.caseCurrentStage;
    if (ModelTabView* same = otherCase ? nullptr : m_caseTabs.value(key);
        same && !MayClose({same}, QString()))
        return;
    const mVWaitCursor wait;
    // Given up at any of its waits, the opening stops there and says nothing: what was open
    // stays as it was, since what it replaces goes only once everything it shows has come.
    const mVCallOff::UserWait waiting(tr("Downloading the case files..."));
    const QPointer<ModelTabView> previous = m_currentTab;
    auto* tab = new ModelTabView(this);
    m_currentTab = tab;
    connect(tab, &ModelTabView::signTwoPlan, this, &MainWindow::viewMultiPlan);

    if (!DownloadModelFile(data.dentalSegmentationEntity.dentalPath))
        return DropFailedTab(tab, previous);
    DownloadMeasureFile(data.diagnosisEntity.diagnosisFile);
    if (m_closeRequested || waiting.IsGivenUp())
        return DropFailedTab(tab, previous);
    mVPlanMgr& plans = tab->GetFirstView()->GetModel()->GetPlanMgr();
    if (mVPlan* known = plans.FindPlan(treatmentId.toStdString()))
        plans.SetActivePlan(known);
    else if (!DownloadPlanFile(treatmentId, data.treatmentEntity.treatmentPath))
        return DropFailedTab(tab, previous);
    mVPlan* plan = plans.GetActivePlan();
    if (!plan || m_closeRequested)
        return DropFailedTab(tab, previous);
    // Only a reviewer, on a plan waiting for review, may change and submit it.
    if (checkTag == QLatin1String("0") &&
        mVRestfulApi::GetInstance()->GetUserType() == QLatin1String("2"))
        ConnectPlanModifyBar(*tab->GetFirstView());
    AttachBrackets(*plan, false);
    RegisterTeeth(*tab->GetFirstView()->GetModel());

    // The photos are fetched for the new case, which starts without those of the previous one
    // and is online; given up, the record is given back whole.
    const mVCurrentCase::Snapshot shown = record->MakeSnapshot();
    record->Reset();
    record->SetFromOnline(true);
    record->SetPatientNo(patientId);
    record->SetPatientName(patientName);
    record->SetCaseNo(caseId);
    record->SetApproval(checkTag);
    record->SetPlanId(treatmentId);
    {
        const mVCallOff::UserWait photos(tr("Downloading the case photos..."));
        record->LoadCasePhoto();
    }
    if (m_closeRequested || waiting.IsGivenUp())
    {
        record->Restore(shown);
        return DropFailedTab(tab, previous);
    }

    // Everything the new tab shows has come: now the tabs it replaces go.
    m_currentTab = previous;
    if (otherCase)
        CloseCaseTabs();
    else if (ModelTabView* same = m_caseTabs.take(key))
        delete same;
    m_currentTab = tab;
    m_caseTabs.insert(key, tab);
    record->SetJawLowerTrackUrl(data.trackJawEntity.jawLowerTrackUrl);
    record->SetJawUpperUrl(data.trackJawEntity.jawUpperUrl);
    record->SetRecipeType(QString::number(data.recipeEntity.recipeType));
    tab->SetPlanRecord(
        {patientId, caseId, treatmentId, QString::number(data.recipeEntity.recipeType)});

    tab->RemoveTrackJawButton();
    GetTabWidget()->insertTab(m_caseTabs.size(), tab,
                              QStringLiteral("方案查看") + QString::number(key));
    GetTabWidget()->setCurrentIndex(GetTabWidget()->indexOf(tab));
    tab->RefreshReviewForm();
    tab->BuildSidePanes();
    TurnToFront(*tab->GetFirstView());
    if (dynamic_cast<mVAlignerStage*>(plan->GetActiveStage()))
        tab->CheckAlignerButtons();
}

void MainWindow::DropFailedTab(ModelTabView* tab, ModelTabView* previous)
{
    // The tab never entered the tab widget: the tab shown stays the one the user was looking
    // at, which need not be the previous current case tab (that is the tab opened last).
    delete tab;
    // previous is null when it went while the opening waited.
    m_currentTab = previous;
}

bool MainWindow::DownloadModelFile(const QString& url)
{
    if (url.isEmpty())
    {
        Warn(this, tr("Please complete the model preprocessing first"));
        return false;
    }
    ModelView& view = *m_currentTab->GetFirstView();
    return FetchCaseFile(this, url, kModelFile, ModelOpener(*view.GetModel()), view);
}

bool MainWindow::DownloadMeasureFile(const QString& url)
{
    if (url.isEmpty())
        return false;
    ModelView& view = *m_currentTab->GetFirstView();
    return FetchCaseFile(this, url, kMeasureFile, MeasureOpener(*view.GetModel()), view);
}

bool MainWindow::DownloadPlanFile(const QString& planId, const QString& url)
{
    return OpenServerPlan(*m_currentTab->GetFirstView(), planId, url) != nullptr;
}

mVPlan* MainWindow::OpenServerPlan(ModelView& view, const QString& planId, const QString& url)
{
    mVPlan* plan = FetchPlanFile(this, *view.GetModel(), url, view);
    if (plan)
        plan->SetId(planId.toStdString());
    return plan;
}

bool MainWindow::LoadBracketKitZip(const QString& bracketId)
{
    return LoadKitZip(bracketId, false);
}

bool MainWindow::LoadMultiBracketKitZip(const QString& bracketId)
{
    return LoadKitZip(bracketId, true);
}

void MainWindow::OpenLocalCase(const QString& folder)
{
    if (RefuseWhenBusy())
        return;
    const BusyScope busy(*this, tr("Another case is being opened. Please wait until it is shown."));
    LocalCaseFolder local{folder, {}, {}, {}};
    // The names locate the case files: without them another patient's files would be sought.
    // A folder that cannot be opened is told before the open case is offered for closing.
    if (!mVCurrentCase::SplitCaseRoot(folder, local.caseNo, local.patientNo, local.patientName))
        return Warn(this, QString::fromUtf8("确认文件夹名称: 病例编号-患者姓名"));
    if (!MayClose(OpenCaseTabs(), QString::fromUtf8(kCloseLocalCase)))
        return;
    mVCurrentCase* record = mVCurrentCase::GetInstance();
    const mVWaitCursor wait;
    auto tab = std::make_unique<ModelTabView>(this);
    if (!OpenLocalFiles(this, *tab, local))
        return;
    mVModel& model = *tab->GetFirstView()->GetModel();
    mVPlanMgr& plans = model.GetPlanMgr();
    if (mVPlan* active = plans.GetActivePlan())
        active->SetActiveStage(0);
    else
        plans.CreatePlan(true);

    // The folder's case has opened: the record turns to it for its photos, and is given back
    // whole when they are given up. A local case is offline, starts without photos and has no
    // jaw motion of a server case.
    const mVCurrentCase::Snapshot shown = record->MakeSnapshot();
    record->Reset();
    record->SetCaseRoot(folder);
    record->SetFromOnline(false);
    record->SetJawLowerTrackUrl(QString());
    record->SetJawUpperUrl(QString());
    mVCaseInfo info = model.GetCaseInfo();
    FillCaseInfo(true, &info);
    bool givenUp = false;
    {
        const mVCallOff::UserWait photos(tr("Reading the case photos..."));
        record->LoadCasePhoto();
        givenUp = photos.IsGivenUp();
    }
    if (m_closeRequested || givenUp)
        return record->Restore(shown);

    // Everything the case shows has come: now the case it replaces goes.
    CloseCaseTabs();
    m_currentTab = tab.release();
    m_currentTab->RefreshReviewForm();
    m_currentTab->BuildSidePanes();
    GetTabWidget()->addTab(m_currentTab, QStringLiteral("方案查看"));
    GetTabWidget()->setCurrentWidget(m_currentTab);
    TurnToFront(*m_currentTab->GetFirstView());
}

void MainWindow::DownloadRecordRevisit(const QMap<QString, QString>& values)
{
    if (RefuseWhenBusy())
        return;
    const BusyScope busy(*this, tr("Please finish the current task first."));
    const QString url = values.value(QStringLiteral("diagnosisRecordUrl"));
    const QString path = QFileDialog::getSaveFileName(this, tr("File save path"), QString(),
                                                      QStringLiteral("pdf files(*.pdf)"));
    // A dialog cancelled asks for no record.
    if (path.isEmpty())
        return;
    bool diskFull = false;
    bool downloaded = false;
    bool givenUp = false;
    {
        const mVCallOff::UserWait waiting(tr("Downloading the diagnosis record..."));
        downloaded = mVRestfulApi::GetInstance()->DownloadFile(url, path, &diskFull);
        givenUp = waiting.IsGivenUp();
    }
    // Given up, the file is not written and nothing is told.
    if (!downloaded && !givenUp)
        Warn(this, mVRestfulApi::DownloadWarning(QStringLiteral("pdf文件下载失败"), diskFull));
}

void MainWindow::FillCaseInfo(bool toCurrentCase, mVCaseInfo* info)
{
    mVCurrentCase* record = mVCurrentCase::GetInstance();
    if (toCurrentCase)
    {
        record->SetPatientNo(QString::fromStdString(info->GetPatientNo()));
        record->SetPatientName(QString::fromStdString(info->GetPatientName()));
        record->SetCaseNo(QString::fromStdString(info->GetCaseNo()));
        return;
    }
    mVCaseInfo filled;
    filled.SetPatientNo(record->GetPatientNo().toStdString());
    filled.SetPatientName(record->GetPatientName().toStdString());
    filled.SetCaseNo(record->GetCaseNo().toStdString());
    *info = filled;
}

void MainWindow::CloseCaseTabs()
{
    for (ModelTabView* tab : qAsConst(m_caseTabs))
        delete tab;
    if (!m_caseTabs.isEmpty())
    {
        m_currentTab = nullptr;
        m_caseTabs.clear();
        return;
    }
    delete m_currentTab;
    m_currentTab = nullptr;
}

bool MainWindow::MayCloseWindow()
{
    if (!m_submitting)
        return MayClose(OpenCaseTabs(), QString());
    // The plan being submitted has left: its edits are the server's to keep or not, which the
    // user will not learn from this window once it is closed.
    QList<ModelTabView*> others = OpenCaseTabs();
    others.removeAll(m_submitting.data());
    return Ask(this, tr("The plan has been sent and the server has not answered yet. Closed "
                        "now, the window will not learn whether the server took it: check the "
                        "plan on the workbench. Close the window?")) &&
           MayClose(others, QString());
}

QList<ModelTabView*> MainWindow::OpenCaseTabs() const
{
    QList<ModelTabView*> tabs = m_caseTabs.values();
    if (m_currentTab && !tabs.contains(m_currentTab))
        tabs.append(m_currentTab);
    return tabs;
}

bool MainWindow::MayClose(const QList<ModelTabView*>& tabs, const QString& question)
{
    const auto unsaved = [](const ModelTabView* tab)
    { return tab && tab->HasUnsavedModification(); };
    const auto exporting = [](const ModelTabView* tab) { return tab && tab->IsExporting(); };
    const bool dropsEdits = std::any_of(tabs.begin(), tabs.end(), unsaved);
    const bool cutsExport = std::any_of(tabs.begin(), tabs.end(), exporting);
    if (dropsEdits || cutsExport)
        return (!dropsEdits || MayDropModification(this)) &&
               (!cutsExport || Ask(this, QString::fromUtf8(kCutExportShort)));
    return tabs.isEmpty() || question.isEmpty() || Ask(this, question);
}
