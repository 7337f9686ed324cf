#include "app/MultiPlanPage.h"

#include "app/ModelTabView.h"
#include "app/src/MainWindowShared.h"
#include "framework/mVCallOff.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVRestfulRecords.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVWaitCursor.h"
#include "ui_MultiPlanPage.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <vector>

namespace
{
QString PlanTitle(const STTreatmentEntityListResults& group, const STTreatmentEntity& entity)
{
    return MultiPlanPage::tr("Plan") + QString::number(group.treatmentVersionMain) +
           QStringLiteral("-V") + entity.treatmentVersion;
}
} // namespace

MultiPlanPage::MultiPlanPage(int tabBtnId, QWidget* parent)
    : mVPage(tabBtnId, parent), m_ui(std::make_unique<Ui::MultiPlanPage>()),
      m_menuBar(std::make_unique<QMenuBar>())
{
    m_ui->setupUi(this);
    m_planMenu = new QMenu(tr("PlanSelect"), m_menuBar.get());
    m_menuBar->addMenu(m_planMenu);
    m_menuBar->setFixedWidth(80);
    m_ui->horizontalLayout->addWidget(m_menuBar.get());
    m_ui->horizontalLayout->addWidget(new QLabel(tr("rightPlan"), m_ui->widget));
}

MultiPlanPage::~MultiPlanPage()
{
    // The row adopted the menu bar; it goes before the widgets it sits in.
    m_menuBar.reset();
}

QLabel* MultiPlanPage::GetPlanNameLabel() const
{
    return m_ui->left_PlanName;
}

bool MultiPlanPage::FetchPlanList(const QString& caseId, QWidget* parent,
                                  std::vector<STTreatmentEntityListResults>& plans)
{
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    {
        const mVCallOff::UserWait waiting(tr("Fetching the plan list..."));
        const mVWaitCursor wait;
        plans = api->GetPlanListInfo(caseId);
        // Given up, the page does not open and nothing is told.
        if (waiting.IsGivenUp())
            return false;
    }
    // A list that did not come says why, as opening a plan does.
    if (!plans.empty() || api->LastFailure().kind == mVRestFailure::None)
        return true;
    MainWindowShared::Warn(
        parent,
        mVRestfulApi::FailureWarning(tr("The plan list could not be fetched"), api->LastFailure()));
    return false;
}

void MultiPlanPage::FillPlanMenus(const std::vector<STTreatmentEntityListResults>& plans,
                                  QString currentPlanName)
{
    for (const STTreatmentEntityListResults& group : plans)
    {
        QMenu* submenu =
            m_planMenu->addMenu(tr("Plan") + QString::number(group.treatmentVersionMain));
        for (const STTreatmentEntity& entity : group.treatmentEntityList)
        {
            QAction* action = submenu->addAction(QStringLiteral("V") + entity.treatmentVersion);
            // Each action keeps only its own title and address, so that the menus cost what
            // the list does.
            connect(action, &QAction::triggered, this,
                    [this, title = PlanTitle(group, entity), path = entity.treatmentPath]
                    { LoadPlan(title, path); });
        }
    }
    m_ui->left_PlanName->setText(mVUtilityTool::ShortText(currentPlanName));
    // The second view may still show what the page opened last showed.
    NameShownPlan();
    if (!plans.empty() && !plans.front().treatmentEntityList.empty())
    {
        const STTreatmentEntity& first = plans.front().treatmentEntityList.front();
        LoadPlan(PlanTitle(plans.front(), first), first.treatmentPath);
    }
}

void MultiPlanPage::LoadPlan(const QString& title, const QString& path)
{
    // The loading waits, and the page may go meanwhile.
    const QPointer<MultiPlanPage> alive(this);
    emit signLoadMultiPlan(path);
    if (!alive)
        return;
    // The plan shown is named after the entry that asked for it; a loading given up or failed
    // leaves the second view as it was, and so its name.
    ModelTabView* tab = OwnerTab();
    if (tab && !path.isEmpty() && tab->GetSecondPlanAddress() == path)
        tab->SetSecondPlanName(title);
    NameShownPlan();
}

ModelTabView* MultiPlanPage::OwnerTab() const
{
    return dynamic_cast<ModelTabView*>(mVUtilityTool::GetOwnerTabView(this));
}

void MultiPlanPage::NameShownPlan()
{
    const ModelTabView* tab = OwnerTab();
    const QString name = tab ? tab->GetSecondPlanName() : QString();
    m_planMenu->setTitle(name.isEmpty() ? tr("PlanSelect") : name);
}

bool MultiPlanPage::Apply()
{
    emit signCloseMultiPlanView();
    return true;
}

void MultiPlanPage::Cancel()
{
    emit signCloseMultiPlanView();
}

void MultiPlanPage::SetPosition()
{
    if (QWidget* parent = parentWidget())
        setGeometry(parent->width() / 4, parent->height() - height() - 20, parent->width() / 2,
                    height());
}
