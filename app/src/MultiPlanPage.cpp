#include "app/MultiPlanPage.h"

#include "framework/mVRestfulApi.h"
#include "framework/mVRestfulRecords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpacerItem>
#include <QVBoxLayout>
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
    : mVPage(tabBtnId, parent), m_menuBar(std::make_unique<QMenuBar>())
{
    setObjectName(QStringLiteral("MultiPlanPage"));
    setWindowTitle(tr("Form"));
    resize(600, 60);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    auto* row = new QHBoxLayout(widget);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    auto* left = new QLabel(tr("leftPlan"), widget);
    left->setObjectName(QStringLiteral("label"));
    m_planName = new QLabel(tr("planName"), widget);
    m_planName->setObjectName(QStringLiteral("left_PlanName"));
    row->addWidget(left);
    row->addWidget(m_planName);
    row->addItem(new QSpacerItem(447, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(widget);

    m_planMenu = new QMenu(tr("PlanSelect"), m_menuBar.get());
    m_menuBar->addMenu(m_planMenu);
    m_menuBar->setFixedWidth(80);
    row->addWidget(m_menuBar.get());
    auto* right = new QLabel(tr("rightPlan"), widget);
    row->addWidget(right);
}

MultiPlanPage::~MultiPlanPage()
{
    // The row adopted the menu bar; it goes before the widgets it sits in.
    m_menuBar.reset();
}

void MultiPlanPage::FillPlanMenus(QString caseId, QString currentPlanName)
{
    const std::vector<STTreatmentEntityListResults> plans =
        mVRestfulApi::GetInstance()->GetPlanListInfo(caseId);
    for (size_t g = 0; g < plans.size(); ++g)
    {
        QMenu* submenu =
            m_planMenu->addMenu(tr("Plan") + QString::number(plans[g].treatmentVersionMain));
        for (size_t e = 0; e < plans[g].treatmentEntityList.size(); ++e)
        {
            QAction* action = submenu->addAction(QStringLiteral("V") +
                                                 plans[g].treatmentEntityList[e].treatmentVersion);
            connect(action, &QAction::triggered, this,
                    [this, plans, g, e]
                    {
                        const STTreatmentEntity& entity = plans[g].treatmentEntityList[e];
                        emit signLoadMultiPlan(entity.treatmentPath);
                        m_planMenu->setTitle(PlanTitle(plans[g], entity));
                    });
        }
    }
    m_planName->setText(currentPlanName);
    if (!plans.empty() && !plans.front().treatmentEntityList.empty())
    {
        const STTreatmentEntity& first = plans.front().treatmentEntityList.front();
        emit signLoadMultiPlan(first.treatmentPath);
        m_planMenu->setTitle(PlanTitle(plans.front(), first));
    }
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
