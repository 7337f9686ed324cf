#include "app/CompareViewPage.h"

#include "app/ModelView.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewDrawInfo.h"
#include "render/mVViewMgr.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace
{
// Rotation, translation and zoom act on both views; orientation commands go to every view.
constexpr int kSyncAll = 15;
constexpr int kSyncZoom = 4;

mVPlan* ActivePlan(const ModelView* view)
{
    return view ? view->GetModel()->GetPlanMgr().GetActivePlan() : nullptr;
}

// Attachments of an aligner stage at a step; a bracket stage has none.
std::vector<mVAttach*> ItemsOf(mVPlanStage* stage, int step, const mVAttach*)
{
    auto* aligner = dynamic_cast<mVAlignerStage*>(stage);
    return aligner ? aligner->GetAttaches(step) : std::vector<mVAttach*>{};
}

// Brackets of a bracket stage; an aligner stage has none.
std::vector<mVBracket*> ItemsOf(mVPlanStage* stage, int, const mVBracket*)
{
    auto* brackets = dynamic_cast<mVBracketStage*>(stage);
    return brackets ? brackets->GetBrackets() : std::vector<mVBracket*>{};
}
} // namespace

struct CompareViewPage::Form
{
    explicit Form(QWidget* page)
    {
        page->setObjectName(QStringLiteral("CompareViewPage"));
        page->setWindowTitle(CompareViewPage::tr("Form"));
        page->resize(330, 70);
        const QFont font(QStringLiteral("Microsoft YaHei"), 12);
        row = new QWidget(page);
        row->setObjectName(QStringLiteral("horizontalLayoutWidget"));
        row->setGeometry(19, 10, 291, 51);
        auto* layout = new QHBoxLayout(row);
        layout->setObjectName(QStringLiteral("horizontalLayout"));
        layout->setContentsMargins(0, 0, 0, 0);
        auto* before = new QLabel(CompareViewPage::tr("init position"), row);
        before->setObjectName(QStringLiteral("labelBefore"));
        combo = new QComboBox(row);
        combo->setObjectName(QStringLiteral("comboBox"));
        auto* after = new QLabel(CompareViewPage::tr("target position"), row);
        after->setObjectName(QStringLiteral("labelAfter"));
        after->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QWidget* w : std::initializer_list<QWidget*>{before, combo, after})
        {
            w->setFont(font);
            layout->addWidget(w);
        }
        auto* pageLayout = new QHBoxLayout(page);
        pageLayout->addWidget(row);
    }

    QWidget* row = nullptr;
    QComboBox* combo = nullptr;
};

CompareViewPage::CompareViewPage(int tabBtnId, QWidget* parent)
    : mVPage(tabBtnId, parent), m_form(std::make_unique<Form>(this)),
      m_view(qobject_cast<ModelView*>(parent))
{
    m_form->combo->addItem(QStringLiteral("全部"));
    if (const mVPlan* plan = ActivePlan(m_view))
    {
        for (size_t i = 0; i < plan->GetStages().size(); ++i)
            m_form->combo->addItem(QStringLiteral("阶段") + QString::number(i + 1));
    }
    connect(m_form->combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CompareViewPage::slotComboxIndexChanged);
}

CompareViewPage::~CompareViewPage()
{
    m_form.reset();
    if (!m_view)
        return;
    m_view->makeCurrent();
    mVViewMgr& manager = m_view->GetRender()->GetViewMgr();
    for (mVView* view : manager.GetAllViews())
        view->SetRelatedStage(nullptr);
    m_view->SwitchSingleOrDoubleView(true);
    manager.SetSynViewType(kSyncZoom);
    m_view->ShowSwitchViewButton(true);
}

QComboBox* CompareViewPage::GetCombo() const
{
    return m_form->combo;
}

mVPlanStage* CompareViewPage::ViewStage(int i) const
{
    mVPlan* plan = ActivePlan(m_view);
    if (!plan || plan->GetStages().empty())
        return nullptr;
    const std::vector<mVPlanStage*>& stages = plan->GetStages();
    const int index = m_form->combo->currentIndex();
    if (index >= 1 && static_cast<size_t>(index) <= stages.size())
        return stages[static_cast<size_t>(index - 1)];
    return i == 0 ? stages.front() : stages.back();
}

int CompareViewPage::ViewStep(int i) const
{
    const mVPlanStage* stage = ViewStage(i);
    return i == 0 || !stage ? 0 : std::max(0, stage->GetStepCount() - 1);
}

void CompareViewPage::ShowStageEnds(mVPlan& plan, mVView& left, mVView& right)
{
    const int index = m_form->combo->currentIndex();
    const int count = static_cast<int>(plan.GetStages().size());
    if (index >= 1 && index <= count)
    {
        plan.SetActiveStage(index - 1);
        left.SetRelatedStage(nullptr);
    }
    else
    {
        left.SetRelatedStage(plan.GetStages().front());
        plan.SetActiveStage(count - 1);
    }
    right.SetRelatedStage(nullptr);
    m_view->ShowStartPositionInView(&left);
    m_view->ShowTargetPositionInView(&right, true);
    m_view->ShowAttaches(-1);
    m_view->ShowBrackets(-1);
}

void CompareViewPage::ShowStages()
{
    mVPlan* plan = ActivePlan(m_view);
    mVViewMgr& manager = m_view->GetRender()->GetViewMgr();
    mVView* left = manager.GetView(0);
    mVView* right = manager.GetView(1);
    if (!left || !right)
        return;
    // Without stages both views show the model as it is.
    if (plan && !plan->GetStages().empty())
        ShowStageEnds(*plan, *left, *right);
    // The two-view layout showed one jaw in each view; both views compare whole dentitions,
    // and the view kept when the page closes shows both jaws again.
    for (mVView* view : {left, right})
        m_view->SetViewOrient(view, mV::FrontView);
}

void CompareViewPage::Initialize()
{
    if (!m_view)
        return;
    m_view->SwitchSingleOrDoubleView(false);
    m_view->GetRender()->GetViewMgr().SetSynViewType(kSyncAll);
    m_view->ShowSwitchViewButton(false);
    ShowStages();
}

void CompareViewPage::slotComboxIndexChanged(int)
{
    if (!m_view)
        return;
    m_view->makeCurrent();
    ShowStages();
}

template <typename Stage, typename Item> void CompareViewPage::PlaceAppliances()
{
    mVViewMgr& manager = m_view->GetRender()->GetViewMgr();
    mVView* views[2] = {manager.GetView(0), manager.GetView(1)};
    if (!views[0] || !views[1])
        return;
    std::vector<Item*> shown[2];
    std::vector<Item*> all;
    for (int i = 0; i < 2; ++i)
    {
        mVPlanStage* stage = ViewStage(i);
        if (!dynamic_cast<Stage*>(stage))
            continue;
        const int step = ViewStep(i);
        shown[i] = ItemsOf(stage, step, static_cast<const Item*>(nullptr));
        for (Item* item : shown[i])
        {
            const mVToothStep* toothStep = stage->GetToothStep(item->GetTooth(), step, true);
            views[i]->GetDrawInfos().UpdateTransform(
                item,
                toothStep ? toothStep->GetTransform() * item->GetTransform() : item->GetTransform(),
                false);
            if (std::find(all.begin(), all.end(), item) == all.end())
                all.push_back(item);
        }
    }
    mVModel* model = m_view->GetModel();
    for (Item* item : all)
        model->AddEntity(item);
    for (int i = 0; i < 2; ++i)
    {
        mVViewDrawInfo& infos = views[i]->GetDrawInfos();
        for (Item* item : all)
        {
            const mVTooth* tooth = item->GetTooth();
            const bool own = std::find(shown[i].begin(), shown[i].end(), item) != shown[i].end();
            if (!own || (tooth && (!tooth->IsVisible() || infos.IsHideEntity(tooth))))
                infos.AddHideEntity(item);
            else
                infos.RemoveHideEntity(item);
        }
    }
    m_view->update();
}

void CompareViewPage::ShowAttaches()
{
    if (m_view)
        PlaceAppliances<mVAlignerStage, mVAttach>();
}

void CompareViewPage::ShowBrackets()
{
    if (m_view)
        PlaceAppliances<mVBracketStage, mVBracket>();
}

void CompareViewPage::SetPosition()
{
    if (QWidget* parent = parentWidget())
    {
        setFixedWidth(parent->width() / 2);
        move(parent->width() / 4, parent->height() - height() - 50);
    }
}
