#include "app/MainWindow.h"

#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/PlanDialogs.h"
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
#include "core/model/mVToothStep.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVImageButton.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVTabWidget.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVWaitCursor.h"
#include "framework/mVZipWorker.h"
#include "kit/mV.h"
#include "kit/mVUtility.h"
#include "render/mVOpenGLRender.h"
#include "render/mVRenderProp.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThreadPool>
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

// Each crown's tree is built from its own mesh alone, so they are built side by side; the
// pool ends its threads before the opening goes on.
void RegisterTeeth(const mVModel& model)
{
    QThreadPool pool;
    for (mVTooth* tooth : model.GetTeeth())
        pool.start([tooth] { mVOBBTreeMgr::GetInstance()->AddItem(tooth); });
    pool.waitForDone();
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
    // Only a reviewer, on a plan waiting for review, may change and submit it.
    if (checkTag == QLatin1String("0") &&
        mVRestfulApi::GetInstance()->GetUserType() == QLatin1String("2"))
        ConnectPlanModifyBar(*tab->GetFirstView());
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
    return OpenServerPlan(*m_currentTab->GetFirstView(), planId, url) != nullptr;
}

mVPlan* MainWindow::OpenServerPlan(ModelView& view, const QString& planId, const QString& url)
{
    const QTemporaryDir folder;
    const QString path = DownloadTarget(folder, url);
    if (!mVRestfulApi::GetInstance()->DownloadFile(url, path))
    {
        Warn(this, QStringLiteral("方案文件下载失败"));
        return nullptr;
    }
    mVPlan* plan = view.GetModel()->OpenPlanFile(mVUtilityTool::ConvertPathName(path));
    if (!plan)
    {
        Warn(this, QStringLiteral("方案文件打开失败"));
        return nullptr;
    }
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

// --- plan modification and submission ---------------------------------------------------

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

mVPlanStage* ActiveStageOf(const ModelView& view)
{
    mVPlan* plan = view.GetModel()->GetPlanMgr().GetActivePlan();
    return plan ? plan->GetActiveStage() : nullptr;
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

// Submits the uploaded plan file with the reviewer's comment, under the plan id of the tab
// that saved it; refused is set when the submission failed.
struct PlanSubmission
{
    QString url;
    QString planId;
    QWidget* window;
    bool* refused;

    void operator()(const QString& comment) const
    {
        if (url.isEmpty())
            return Warn(window, QStringLiteral("上传腾讯云失败"));
        bool numeric = false;
        const int treatmentId = planId.toInt(&numeric);
        // A plan id that is no number names no treatment: nothing is sent under it.
        if (numeric && mVRestfulApi::GetInstance()->DoctorSubmitPlan(comment, treatmentId, url))
            return Warn(window, QStringLiteral("提交成功！"));
        *refused = true;
        Warn(window, QStringLiteral("提交失败"));
    }
};
} // namespace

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
    // The plan-modify buttons and the popup's group are children of their view.
    for (ModelTabView* tab : m_caseTabs)
        if (tab && source->parent() == tab->GetFirstView())
            return tab;
    return nullptr;
}

void MainWindow::on_modifyPlanSlot()
{
    ModelTabView* tab = SendingTab();
    QPushButton* button = tab ? tab->GetFirstView()->GetModifyButton() : nullptr;
    if (!button)
        return;
    if (m_busy)
    {
        button->setChecked(!button->isChecked());
        RefuseWhenBusy();
        return;
    }
    if (button->isChecked())
        EnterModification(*tab);
    else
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
    view.SetBracketMode(false);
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
        // The final strip may have made another stage active: that is the one changed.
        stage = ActiveStageOf(view);
        if (!stage)
            return;
        view.SetBackupStage(*stage);
        break;
    case ModifyMode::None:
        break;
    }
    if (view.GetSavedTargetSteps().empty())
        view.SaveTargetStepBackup();
    view.GetInstructionsButton()->show();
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
}

void MainWindow::CancelModification(ModelTabView& tab)
{
    ModelView& view = *tab.GetFirstView();
    if (view.IsBracketMode())
    {
        const BusyScope busy(*this);
        // Without the server's plan the changed brackets are all there is: they stay, and so
        // does the modification.
        if (!ReloadServerPlan(tab))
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
    const stCaseWebCheckData data =
        mVRestfulApi::GetInstance()->QueryCaseWebCheckData(record.planId, record.caseNo);
    mVPlan* plan = OpenServerPlan(view, record.planId, data.treatmentEntity.treatmentPath);
    if (!plan)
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

void MainWindow::on_savePlanSlot()
{
    if (RefuseWhenBusy())
        return;
    ModelTabView* tab = SendingTab();
    if (!tab)
        return;
    const BusyScope busy(*this);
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
    const TabPlanRecord& record = tab->GetPlanRecord();
    const QString url = mVRestfulApi::GetInstance()->GetTencentCloudToken(record.patientNo, path);
    bool refused = false;
    {
        MultiLineInputDialog dialog(this);
        connect(&dialog, &MultiLineInputDialog::submitText, &dialog,
                PlanSubmission{url, record.planId, this, &refused}, Qt::DirectConnection);
        dialog.exec();
    }
    // Edits the server never got stay in modification, so that another save sends them.
    if (url.isEmpty() || refused)
        return;
    // The saved state is the new starting point of later changes.
    view.SaveBracketBackup();
    view.SaveTargetStepBackup();
    view.GetModifyButton()->setChecked(false);
    view.GetModifyButton()->setText(QStringLiteral("方案修改"));
    view.ShowArchWire(false);
    EndModification(*tab);
}

void MainWindow::on_InstructionsSlot()
{
    OperationInstructionsDialog dialog(this);
    dialog.exec();
}
