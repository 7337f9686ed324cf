#include "app/MainWindow.h"

#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVCaseInfo.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVTooth.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVImageButton.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVTabWidget.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVWaitCursor.h"
#include "framework/mVZipWorker.h"
#include "kit/mV.h"
#include "kit/mVUtility.h"
#include "render/mVOpenGLRender.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QUrl>

namespace
{
void Warn(QWidget* parent, const QString& text, const QString& title = QString())
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

bool Ask(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton) == QMessageBox::Yes;
}

// A bracket system id names a file and a folder: only a plain file name is taken.
bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString DownloadTarget(const QTemporaryDir& folder, const QString& url)
{
    return QStringLiteral("%1/%2").arg(folder.path(), QUrl(url).fileName(QUrl::FullyDecoded));
}

// The single model file of a zip archive unpacked into folder; empty when the archive does
// not unpack or holds no or several model files.
QString SingleModelFileOfZip(const QString& archive, const QTemporaryDir& folder)
{
    if (!folder.isValid() || !mVZipWorker().UnzipFile(archive, folder.path()))
        return QString();
    return QString::fromStdString(
        mVUtility::TryFindSingleFile(mVUtilityTool::ConvertPathName(folder.path()), mV::ModelFile));
}

bool LoadKitZip(const QString& bracketId, bool multi)
{
    if (!IsPlainFileName(bracketId))
        return false;
    const QString zip = mVUtilityTool::GetBracketZipFile(bracketId);
    if (!QFileInfo(zip).isFile())
        return false;
    const QTemporaryDir folder;
    if (!folder.isValid() || !mVZipWorker().UnzipFile(zip, folder.path()))
        return false;
    const std::string id = bracketId.toStdString();
    const std::string path = (folder.path() + QLatin1Char('/') + bracketId).toStdString();
    if (multi)
        mVBracketKit::GetInstance()->LoadMultiBracket(id, path);
    else
        mVBracketKit::GetInstance()->LoadBracket(id, path);
    return true;
}

// Loads the kit of every bracket stage of plan and gives its brackets their shapes.
void AttachBrackets(mVPlan& plan, bool multi)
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

void RegisterTeeth(const mVModel& model)
{
    for (mVTooth* tooth : model.GetTeeth())
        mVOBBTreeMgr::GetInstance()->AddItem(tooth);
}

// Labels, gaps and colour faces of the view hold teeth of its model.
void HideOverlays(ModelView& view)
{
    view.ShowToothFDI(false);
    view.ShowIPR(-1);
    view.ShowGapResult(-1, true, false);
    view.ShowGapResult(-1, false, false);
    view.ShowOverlap(false);
}

void TurnToFront(OpenGLView& view)
{
    view.SetViewOrient(view.GetRender()->GetViewMgr().GetActiveView(), 4);
}
} // namespace

// Marks the window busy for one opening and clears the mark however it ends.
class MainWindow::BusyScope
{
public:
    explicit BusyScope(MainWindow& window) : m_window(window)
    {
        m_window.m_busy = true;
        m_window.GetTabWidget()->tabBar()->setEnabled(false);
    }
    ~BusyScope()
    {
        m_window.m_busy = false;
        m_window.GetTabWidget()->tabBar()->setEnabled(true);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MainWindow& m_window;
};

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
        if (!window || window->IsBusy())
            return;
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("打开病例"), mVSystemConfig::GetInstance()->GetWorkDir(),
            QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return;
        mVCurrentCase::GetInstance()->SetCaseRoot(folder);
        window->OpenLocalCase();
    }
    else if (id == 1002)
    {
        reload();
    }
}

MainWindow::MainWindow(QWidget* parent) : mVMainWnd(parent)
{
    m_webView = new WebView(this);
    GetTabWidget()->addTab(m_webView, QStringLiteral("我的工作台"));
    GetTabWidget()->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    mVAttachGeoKit::GetInstance()->Load(mVUtilityTool::GetAttachGeoDir().toStdString());
}

MainWindow::~MainWindow()
{
    CloseCaseTabs();
}

bool MainWindow::RefuseWhenBusy()
{
    if (!m_busy)
        return false;
    Warn(this, tr("Another case is being opened. Please wait until it is shown."));
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_busy)
        event->ignore();
    else
        mVMainWnd::closeEvent(event);
}

void MainWindow::ViewPlan(const QString& patientId, const QString& patientName,
                          const QString& caseId, const QString& treatmentId,
                          const QString& checkTag)
{
    if (RefuseWhenBusy())
        return;
    const BusyScope busy(*this);
    mVCurrentCase* record = mVCurrentCase::GetInstance();
    if (!record->GetCaseNo().isEmpty() && record->GetCaseNo() != caseId)
    {
        if (!Ask(this, tr("The current case will be closed. Do you want to continue?")))
            return;
        CloseCaseTabs();
    }
    const stCaseWebCheckData data =
        mVRestfulApi::GetInstance()->QueryCaseWebCheckData(treatmentId, caseId);
    const int key = data.treatmentEntity.caseCurrentStage;
    if (ModelTabView* old = m_caseTabs.take(key))
    {
        if (m_currentTab == old)
            m_currentTab = nullptr;
        delete old;
    }
    const mVWaitCursor wait;
    ModelTabView* previous = m_currentTab;
    auto* tab = new ModelTabView(this);
    m_currentTab = tab;
    connect(tab, SIGNAL(signTwoPlan(QString)), this, SLOT(viewMultiPlan(QString)));
    m_caseTabs.insert(key, tab);

    if (!DownloadModelFile(data.dentalSegmentationEntity.dentalPath))
        return DropFailedTab(key, previous);
    DownloadMeasureFile(data.diagnosisEntity.diagnosisFile);
    mVPlanMgr& plans = tab->GetFirstView()->GetModel()->GetPlanMgr();
    if (mVPlan* known = plans.FindPlan(treatmentId.toStdString()))
        plans.SetActivePlan(known);
    else if (!DownloadPlanFile(treatmentId, data.treatmentEntity.treatmentPath))
        return DropFailedTab(key, previous);
    mVPlan* plan = plans.GetActivePlan();
    if (!plan)
        return DropFailedTab(key, previous);
    AttachBrackets(*plan, false);
    RegisterTeeth(*tab->GetFirstView()->GetModel());

    // Every opening starts without the photos of the previous case; a server case is online.
    record->Reset();
    record->SetFromOnline(true);
    record->SetPatientNo(patientId);
    record->SetPatientName(patientName);
    record->SetCaseNo(caseId);
    record->SetApproval(checkTag);
    record->SetPlanId(treatmentId);
    record->LoadCasePhoto();
    record->SetJawLowerTrackUrl(data.trackJawEntity.jawLowerTrackUrl);
    record->SetJawUpperUrl(data.trackJawEntity.jawUpperUrl);
    record->SetRecipeType(QString::number(data.recipeEntity.recipeType));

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

void MainWindow::DropFailedTab(int key, ModelTabView* previous)
{
    delete m_caseTabs.take(key);
    // Nothing deletes tabs while an opening runs, so the previous tab is still alive.
    m_currentTab = previous;
    if (previous && GetTabWidget()->indexOf(previous) >= 0)
        GetTabWidget()->setCurrentWidget(previous);
}

bool MainWindow::DownloadModelFile(const QString& url)
{
    if (url.isEmpty())
    {
        Warn(this, tr("Please complete the model preprocessing first"));
        return false;
    }
    const QTemporaryDir folder;
    QString path = DownloadTarget(folder, url);
    if (!mVRestfulApi::GetInstance()->DownloadFile(url, path))
    {
        Warn(this, QStringLiteral("模型文件下载失败"));
        return false;
    }
    const QTemporaryDir unpacked;
    if (mVUtilityTool::IsZipCompressed(mVUtilityTool::ConvertPathName(path)))
        path = SingleModelFileOfZip(path, unpacked);
    if (path.isEmpty() || !m_currentTab->GetFirstView()->GetModel()->OpenModelFile(
                              mVUtilityTool::ConvertPathName(path)))
    {
        Warn(this, QStringLiteral("模型文件打开失败"));
        return false;
    }
    return true;
}

bool MainWindow::DownloadMeasureFile(const QString& url)
{
    if (url.isEmpty())
        return false;
    const QTemporaryDir folder;
    const QString path = DownloadTarget(folder, url);
    if (!mVRestfulApi::GetInstance()->DownloadFile(url, path))
    {
        Warn(this, QStringLiteral("测量文件下载失败"));
        return false;
    }
    if (!m_currentTab->GetFirstView()->GetModel()->OpenMeasureFile(
            mVUtilityTool::ConvertPathName(path)))
    {
        Warn(this, QStringLiteral("测量文件打开失败"));
        return false;
    }
    return true;
}

bool MainWindow::DownloadPlanFile(const QString& planId, const QString& url)
{
    const QTemporaryDir folder;
    const QString path = DownloadTarget(folder, url);
    if (!mVRestfulApi::GetInstance()->DownloadFile(url, path))
    {
        Warn(this, QStringLiteral("方案文件下载失败"));
        return false;
    }
    mVPlan* plan = m_currentTab->GetFirstView()->GetModel()->OpenPlanFile(
        mVUtilityTool::ConvertPathName(path));
    if (!plan)
    {
        Warn(this, QStringLiteral("方案文件打开失败"));
        return false;
    }
    plan->SetId(planId.toStdString());
    return true;
}

bool MainWindow::LoadBracketKitZip(const QString& bracketId)
{
    return LoadKitZip(bracketId, false);
}

bool MainWindow::LoadMultiBracketKitZip(const QString& bracketId)
{
    return LoadKitZip(bracketId, true);
}

void MainWindow::OpenLocalCase()
{
    if (RefuseWhenBusy())
        return;
    const BusyScope busy(*this);
    if (m_currentTab && !Ask(this, QStringLiteral("当前病例将被关闭，是否继续？")))
        return;
    CloseCaseTabs();
    const mVWaitCursor wait;
    auto* tab = new ModelTabView(this);
    m_currentTab = tab;
    if (!OpenLocalFiles(*tab))
    {
        m_currentTab = nullptr;
        delete tab;
        return;
    }
    mVModel& model = *tab->GetFirstView()->GetModel();
    mVPlanMgr& plans = model.GetPlanMgr();
    if (mVPlan* active = plans.GetActivePlan())
        active->SetActiveStage(0);
    else
        plans.CreatePlan(true);

    mVCurrentCase* record = mVCurrentCase::GetInstance();
    // A local case is offline, starts without photos and has no jaw motion of a server case.
    record->Reset();
    record->SetFromOnline(false);
    record->SetJawLowerTrackUrl(QString());
    record->SetJawUpperUrl(QString());
    mVCaseInfo info = model.GetCaseInfo();
    FillCaseInfo(true, &info);
    record->LoadCasePhoto();
    tab->RefreshReviewForm();
    tab->BuildSidePanes();
    GetTabWidget()->addTab(tab, QStringLiteral("方案查看"));
    GetTabWidget()->setCurrentWidget(tab);
    TurnToFront(*tab->GetFirstView());
}

bool MainWindow::OpenLocalFiles(ModelTabView& tab)
{
    mVCurrentCase* record = mVCurrentCase::GetInstance();
    mVModel& model = *tab.GetFirstView()->GetModel();
    QString path = record->GetModelPathName();
    if (!QFileInfo(path).isFile())
    {
        Warn(this, QStringLiteral("请先完成模型预处理"));
        return false;
    }
    const QTemporaryDir unpacked;
    if (mVUtilityTool::IsZipCompressed(mVUtilityTool::ConvertPathName(path)))
        path = SingleModelFileOfZip(path, unpacked);
    if (path.isEmpty() || !model.OpenModelFile(mVUtilityTool::ConvertPathName(path)))
    {
        Warn(this, QStringLiteral("预处理文件打开失败"));
        return false;
    }
    RegisterTeeth(model);
    const QString measure = record->GetMeasurePathName();
    if (QFileInfo(measure).isFile() &&
        !model.OpenMeasureFile(mVUtilityTool::ConvertPathName(measure)))
    {
        Warn(this, QStringLiteral("测量文件打开失败"));
        return false;
    }
    const QString planSuffix = QString::fromStdString(mV::ConvertFileTypeExtension(mV::PlanFile));
    const QFileInfoList files = record->GetCaseRoot().entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files)
    {
        if (file.suffix() != planSuffix)
            continue;
        mVPlan* plan = model.OpenPlanFile(mVUtilityTool::ConvertPathName(file.absoluteFilePath()));
        if (plan)
            AttachBrackets(*plan, false);
        else
            Warn(this, QStringLiteral("方案文件打开失败"), QStringLiteral(" "));
    }
    return true;
}

void MainWindow::viewMultiPlan(QString planFileUrl)
{
    if (RefuseWhenBusy() || !m_currentTab)
        return;
    const BusyScope busy(*this);
    ModelTabView* tab = m_currentTab;
    ModelView* view = tab->GetSecondView();
    mVModel& model = *view->GetModel();
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    const QString caseNo = mVCurrentCase::GetInstance()->GetCaseNo();

    QString url;
    if (!api->QueryModelFileUrl(caseNo, url, QString()))
        return Warn(this, QStringLiteral("未找到模型文件"));
    const QTemporaryDir folder;
    QString path = DownloadTarget(folder, url);
    if (!api->DownloadFile(url, path))
        return Warn(this, QStringLiteral("模型文件下载失败"));
    const QTemporaryDir unpacked;
    if (mVUtilityTool::IsZipCompressed(mVUtilityTool::ConvertPathName(path)))
        path = SingleModelFileOfZip(path, unpacked);
    // The overlays of the second view hold teeth that the reopened model releases.
    HideOverlays(*view);
    if (path.isEmpty() || !model.OpenModelFile(mVUtilityTool::ConvertPathName(path)))
        return Warn(this, QStringLiteral("模型文件打开失败"));

    url.clear();
    if (!api->QueryMeasureFileUrl(caseNo, url))
        return Warn(this, QStringLiteral("未找到测量文件"));
    path = DownloadTarget(folder, url);
    if (!api->DownloadFile(url, path))
        return Warn(this, QStringLiteral("测量文件下载失败"));
    if (!model.OpenMeasureFile(mVUtilityTool::ConvertPathName(path)))
        return Warn(this, QStringLiteral("测量文件打开失败"));

    path = DownloadTarget(folder, planFileUrl);
    if (!api->DownloadFile(planFileUrl, path))
        return Warn(this, QStringLiteral("方案文件下载失败"));
    mVPlan* plan = model.OpenPlanFile(mVUtilityTool::ConvertPathName(path));
    if (!plan)
        return Warn(this, QStringLiteral("方案文件打开失败"));
    AttachBrackets(*plan, true);
    RegisterTeeth(model);
    tab->RefreshSecondReviewForm();
    TurnToFront(*view);
}

void MainWindow::DownloadRecordRevisit(const QMap<QString, QString>& values)
{
    if (RefuseWhenBusy())
        return;
    const BusyScope busy(*this);
    const QString url = values.value(QStringLiteral("diagnosisRecordUrl"));
    const QString path = QFileDialog::getSaveFileName(this, tr("File save path"), QString(),
                                                      QStringLiteral("pdf files(*.pdf)"));
    if (!mVRestfulApi::GetInstance()->DownloadFile(url, path))
        Warn(this, QStringLiteral("pdf文件下载失败"));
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
