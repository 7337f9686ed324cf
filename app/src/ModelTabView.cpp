#include "app/ModelTabView.h"

#include "app/CephMeasurePage.h"
#include "app/ClinicGuidePane.h"
#include "app/CompareViewPage.h"
#include "app/FaceProfileMeasurePage.h"
#include "app/FaceProportionMeasurePage.h"
#include "app/ModelView.h"
#include "app/MultiPlanPage.h"
#include "app/PageHostRecord.h"
#include "app/SectionViewPage.h"
#include "app/StepInfoPane.h"
#include "app/ToothMoveDataPage.h"
#include "app/TrackJawPage.h"
#include "app/src/MainWindowShared.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "framework/mVCallOff.h"
#include "framework/mVCaseImageGallery.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVImageButton.h"
#include "framework/mVMainWnd.h"
#include "framework/mVPage.h"
#include "framework/mVRestfulRecords.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVTabWidget.h"
#include "framework/mVUtilityTool.h"
#include "kit/mVImage.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <optional>

namespace
{
// A photo opens its page from the gallery, not from a tool button.
constexpr int kNoToolButton = 0;
// The step strips' height: their stage marks stand below the cells, so a strip squeezed by a
// small window would cut them off.
constexpr int kStripHeight = 100;

struct ToolButtonInfo
{
    int id;
    const char* icon;
    const char* title;
};
const ToolButtonInfo kToolButtons[] = {
    {BtnToothFdi, "://res/PNG/show_fdi.png", "牙位"},
    {BtnGrid, "://res/PNG/show_grid.png", "网格"},
    {BtnAttaches, "://res/PNG/show_attach.png", "附件"},
    {BtnBrackets, "://res/PNG/show_bracket.png", "托槽"},
    {BtnOverlap, "://res/PNG/show_overlap.png", "叠加"},
    {BtnCompare, "://res/PNG/compare_view.png", "矫治对比"},
    {BtnSection, "://res/PNG/section_view.png", "截面查看"},
    {BtnIPR, "://res/PNG/show_ipr.png", "邻面去釉"},
    {BtnOcclusalContact, "://res/PNG/occlusal_contact.png", "咬合接触"},
    {BtnToothMove, "://res/PNG/tooth_move_data.png", "牙移动"},
    {BtnMultiPlan, "://res/PNG/multi_plan.png", "多方案"},
    {BtnMultiView, "://res/PNG/multi_view_btn.png", "多视口"},
    {BtnTrackJaw, "://res/PNG/track_jaw.png", "TrackJaw"},
};

mVTabWidget* MainTabWidget()
{
    mVMainWnd* mainWnd = mVUtilityTool::GetMainWnd();
    return mainWnd ? mainWnd->GetTabWidget() : nullptr;
}

bool HasActivePlan(const ModelView* view)
{
    return view->GetModel()->GetPlanMgr().GetActivePlan() != nullptr;
}

// The page of a picked photo: a measuring page for the three measured kinds, else the plain
// photo page; its id is the photo kind.
mVPage* CreateImagePage(mV::CaseImageType type, ModelView* view)
{
    switch (type)
    {
    case mV::FrontalRepose:
        return new FaceProportionMeasurePage(type, view);
    case mV::Profile:
        return new FaceProfileMeasurePage(type, view);
    case mV::Cephalometric:
        return new CephMeasurePage(type, view);
    default:
        return new ImageMeasurePage(type, type, view);
    }
}

// The union of the view's 3D views in its points, moved right by left.
QRect ViewsArea(const ModelView& view, int left)
{
    QRect area;
    for (const mVView* shown : view.GetRender()->GetViewMgr().GetAllViews())
    {
        const mVRect r = shown->ScreenRect();
        area |= QRect(QPoint(r.TopLeft().X(), r.TopLeft().Y()),
                      QPoint(r.BottomRight().X() - 1, r.BottomRight().Y() - 1));
    }
    return area.translated(left, 0);
}

// The frame in the picture's pixels, both its sizes even as the encoder needs: the odd pixel
// goes at the right and at the top, away from the lower edge that the teeth reach.
QRect EvenPixels(const QRect& frame, qreal ratio)
{
    const QRect pixels(
        QPoint(qRound(frame.left() * ratio), qRound(frame.top() * ratio)),
        QPoint(qRound((frame.right() + 1) * ratio) - 1, qRound((frame.bottom() + 1) * ratio) - 1));
    return pixels.adjusted(0, pixels.height() % 2, -(pixels.width() % 2), 0);
}
} // namespace

bool OpensPage(int toolButtonId)
{
    switch (toolButtonId)
    {
    case BtnCompare:
    case BtnSection:
    case BtnToothMove:
    case BtnMultiPlan:
    case BtnTrackJaw:
        return true;
    default:
        return false;
    }
}

// Records the tab before a page opens, unless the page replaces another (the record of the
// first stays: what the user had before any page); the multi-plan page waits under the new
// one. Way is made for the page before it lays itself out, and again after the page it
// replaced gave back its own changes. When no page opened, the record is given back at once.
class ModelTabView::PageOpening
{
public:
    PageOpening(ModelTabView& tab, int clickedId)
        : m_tab(&tab), m_keepSecondView(clickedId == BtnMultiPlan)
    {
        const mVPage* open = tab.m_firstView->GetActivePage();
        // Records of pages that closed another way than by ok or cancel are no longer true.
        if (!open)
            tab.m_pageRecords.clear();
        const bool keepUnder = dynamic_cast<const MultiPlanPage*>(open) != nullptr;
        if (!open || keepUnder)
        {
            tab.m_pageRecords.push_back(
                std::make_unique<PageHostRecord>(tab, clickedId, keepUnder));
            m_recorded = true;
        }
        if (!tab.m_pageRecords.empty())
            tab.m_pageRecords.back()->MakeWay(m_keepSecondView);
    }
    ~PageOpening()
    {
        // A page's opening may wait on the server: the tab is checked alive after it.
        if (!m_tab || m_tab->m_pageRecords.empty())
            return;
        if (m_tab->m_firstView->GetActivePage())
            m_tab->m_pageRecords.back()->MakeWay(m_keepSecondView);
        else if (m_recorded)
            m_tab->GiveBackNewestRecord();
    }
    PageOpening(const PageOpening&) = delete;
    PageOpening& operator=(const PageOpening&) = delete;

private:
    const QPointer<ModelTabView> m_tab;
    bool m_keepSecondView;
    bool m_recorded = false;
};

ModelTabView::ModelTabView(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(1);
    auto* vertical = new QSplitter(Qt::Vertical);
    addWidget(vertical);
    auto* container = new QWidget(vertical);
    vertical->addWidget(container);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_viewsSplitter = new QSplitter(Qt::Horizontal);
    m_firstView = new ModelView(m_viewsSplitter);
    m_secondView = new ModelView(m_viewsSplitter);
    m_savedViewSizes = m_viewsSplitter->sizes();
    m_secondView->hide();
    m_viewsSplitter->setStretchFactor(0, 1);
    m_viewsSplitter->setStretchFactor(1, 1);
    m_viewsSplitter->setHandleWidth(1);
    layout->addWidget(m_viewsSplitter);

    m_firstStrip = new mVReviewPlanForm(vertical);
    m_secondStrip = new mVReviewPlanForm(vertical);
    vertical->addWidget(m_firstStrip);
    vertical->addWidget(m_secondStrip);
    m_firstStrip->SetSeltType(1);
    m_secondStrip->SetSeltType(2);
    m_secondStrip->hide();
    m_firstStrip->setFixedHeight(kStripHeight);
    m_secondStrip->setFixedHeight(kStripHeight);
    vertical->setSizes({800, kStripHeight, kStripHeight});
    vertical->setHandleWidth(0);
    vertical->handle(1)->setEnabled(false);
    vertical->handle(2)->setEnabled(false);

    m_sideTabs = new QTabWidget(parent);
    m_sideTabs->setTabShape(QTabWidget::Triangular);
    m_sideTabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { height: 50px; width: 100px; font: 10pt 'Microsoft YaHei'; }"));
    addWidget(m_sideTabs);
    // What the window gains or loses goes to the views; the side panes keep their width.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);

    for (const ToolButtonInfo& info : kToolButtons)
    {
        auto* button = new mVImageButton(info.id, QString::fromLatin1(info.icon), true,
                                         QString::fromUtf8(info.title), nullptr, false);
        m_tabButtons.append(button);
        if (info.id == BtnBrackets)
        {
            button->EnableArchWirePopup(true);
            connect(button, &mVImageButton::sigWireSelected, this, &ModelTabView::OnWireSelected);
        }
    }
}

ModelTabView::~ModelTabView()
{
    // A page kept in a record lives in the first view's context.
    m_pageRecords.clear();
    delete m_firstView;
    delete m_firstStrip;
    delete m_sideTabs;
    delete m_secondView;
    delete m_secondStrip;
    // Buttons the main window's tab widget adopted are its children; the others are ours.
    for (mVImageButton* button : m_tabButtons)
    {
        if (button->parent())
            button->deleteLater();
        else
            delete button;
    }
}

QString ModelTabView::GetTitle() const
{
    const mVCurrentCase* current = mVCurrentCase::GetInstance();
    return QStringLiteral("%1 | %2").arg(current->GetPatientName(), current->GetPatientNo());
}

mVImageButton* ModelTabView::FindTabButton(int id) const
{
    for (mVImageButton* button : m_tabButtons)
    {
        if (button->GetId() == id)
            return button;
    }
    return nullptr;
}

bool ModelTabView::IsToolChecked(int id) const
{
    const mVImageButton* button = FindTabButton(id);
    return button && button->GetState() == mV::Checked;
}

// The states are the tab's own buttons': the main window's tab widget holds the buttons of the
// tab shown, which may be another.
bool ModelTabView::IsChecked(int id) const
{
    return IsToolChecked(id);
}

void ModelTabView::CheckButton(int id, bool checked) const
{
    if (mVImageButton* button = FindTabButton(id))
        button->SetState(checked ? mV::Checked : mV::Normal);
    if (mVTabWidget* tabs = MainTabWidget())
        tabs->update();
}

void ModelTabView::EnableButtonState(int id, bool enable) const
{
    for (mVImageButton* button : m_tabButtons)
    {
        if (button->GetId() == id)
            button->SetState(enable ? mV::Normal : mV::Disabled);
    }
    if (mVTabWidget* tabs = MainTabWidget())
        tabs->update();
}

void ModelTabView::DisableWhileOpen(int id, const mVPage* page)
{
    // Only a page the view kept greys the button. However the page closes (OK, Cancel, another
    // page, the tab closing), the button works again and must look so. The tab's own button:
    // another tab may be current.
    if (m_firstView->GetActivePage() != page)
        return;
    EnableButtonState(id, false);
    connect(page, &QObject::destroyed, this,
            [this, id]
            {
                mVImageButton* button = FindTabButton(id);
                if (button && button->GetState() == mV::Disabled)
                    button->SetState(mV::Normal);
            });
}

void ModelTabView::LeaveMultiView()
{
    if (IsChecked(BtnMultiView))
    {
        CheckButton(BtnMultiView, false);
        m_firstView->SwitchMultiView(false);
    }
}

void ModelTabView::RefreshReviewForm()
{
    const mVPage* page = m_firstView->GetActivePage();
    if (!page || page->ShowReviewForm())
    {
        m_firstView->ResetReviewForm(true);
        m_firstStrip->show();
    }
    else
        m_firstStrip->hide();
}

void ModelTabView::RefreshSecondReviewForm()
{
    const mVPage* page = m_secondView->GetActivePage();
    if (!page || page->ShowReviewForm())
    {
        m_secondView->ResetReviewForm(false);
        m_secondStrip->show();
    }
    else
        m_secondStrip->hide();
}

void ModelTabView::BuildSidePanes()
{
    while (m_sideTabs->count() > 0)
    {
        QWidget* page = m_sideTabs->widget(0);
        m_sideTabs->removeTab(0);
        delete page;
    }
    // Made inside the side tabs: a child of the splitter itself would join it as a pane for a
    // moment and make the 3D view lay out again.
    auto* gallery = new mVCaseImageGallery(m_sideTabs);
    gallery->Initialize();
    m_sideTabs->addTab(gallery, QStringLiteral("影像资料"));
    m_sideTabs->addTab(new StepInfoPane(m_firstView, m_sideTabs), QStringLiteral("分步信息"));
    m_sideTabs->addTab(new ClinicGuidePane(m_firstView, m_sideTabs), QStringLiteral("矫治说明"));
    // The panes get the gallery's width whatever the window's size, and keep it: the views
    // take the rest (their stretch), so that the layout follows the size shown, not the size
    // the tab opened at.
    const int total = parentWidget() ? parentWidget()->width() : width();
    const int side = gallery->GetDefaultWidth() + 30;
    setSizes({std::max(total - side, 1), side});
    connect(gallery, &mVCaseImageGallery::itemClicked, this, &ModelTabView::OnImageSelected);
}

void ModelTabView::ShowReviewForm(bool show)
{
    m_firstStrip->setVisible(show);
    if (show && m_firstStrip->IsValid())
    {
        const StepStrip& strip = m_firstStrip->GetCurrentStrip();
        m_firstView->SetStageStep(strip.stageId, strip.step);
    }
}

void ModelTabView::CheckAlignerButtons()
{
    CheckButton(BtnAttaches, true);
    CheckButton(BtnIPR, true);
    // The first view may have drawn its first step already (the side panes' layout resizes
    // it): the attachments and reductions of the shown step join it now.
    m_firstView->ShowAttaches(-1);
    m_firstView->ShowIPR(m_firstView->GetCurrentStep());
}

void ModelTabView::RemoveTrackJawButton()
{
    if (mVCurrentCase::GetInstance()->IsShowTrackBtn())
        return;
    mVImageButton* button = FindTabButton(BtnTrackJaw);
    if (!button)
        return;
    m_tabButtons.removeOne(button);
    // The main window's tab widget may show this tab's buttons already: it gets the list
    // without the button before the button goes.
    mVTabWidget* tabs = MainTabWidget();
    if (tabs && tabs->GetCurrentView() == this)
    {
        tabs->Reset();
        tabs->AddToolBtn(m_tabButtons);
        tabs->UpdateButtonPosition();
    }
    delete button;
}

bool ModelTabView::IsSecondPlanShown() const
{
    return IsChecked(BtnMultiPlan) && HasActivePlan(m_secondView);
}

bool ModelTabView::HasUnsavedModification() const
{
    const QPushButton* modify = m_firstView->GetModifyButton();
    return modify && modify->isChecked() && m_firstView->IsPlanChanged();
}

bool ModelTabView::IsExporting() const
{
    return m_firstStrip->IsExporting() || m_secondStrip->IsExporting();
}

void ModelTabView::OnTabButtonClicked(int id)
{
    // A click that turns a page's button off closes its page whole, as the page's ✗ does.
    if (OpensPage(id) && !IsChecked(id) && CancelPageOf(id))
        return;
    // A page whose data did not come does not open: its button goes off again and the view
    // stays as it was.
    std::vector<STTreatmentEntityListResults> plans;
    const QPointer<ModelTabView> alive(this);
    const bool fetched = FetchPageData(id, plans);
    if (!alive)
        return;
    if (!fetched)
        return CheckButton(id, false);
    std::optional<PageOpening> opening;
    if (OpensPage(id))
        opening.emplace(*this, id);
    const bool checked = IsChecked(id);
    const bool second = IsSecondPlanShown();
    const auto both = [this, second](const std::function<void(ModelView*)>& call)
    {
        call(m_firstView);
        if (second)
            call(m_secondView);
    };
    switch (id)
    {
    case BtnToothFdi:
        both([checked](ModelView* v) { v->ShowToothFDI(checked); });
        break;
    case BtnGrid:
        both([checked](ModelView* v) { v->ShowGrid(checked); });
        break;
    case BtnAttaches:
        both([](ModelView* v) { v->ShowAttaches(-1); });
        break;
    case BtnBrackets:
        m_firstView->ShowBrackets(-1);
        if (checked)
            FindTabButton(BtnBrackets)->SetArchWireState(true);
        if (second)
            m_secondView->ShowBrackets(-1);
        break;
    case BtnOverlap:
        both([checked](ModelView* v) { v->ShowOverlap(checked); });
        break;
    case BtnCompare:
        LeaveMultiView();
        if (IsChecked(BtnMultiPlan))
        {
            CheckButton(BtnCompare, false);
            break;
        }
        {
            auto* page = new CompareViewPage(BtnCompare, m_firstView);
            m_firstView->SetActivePage(page);
            DisableWhileOpen(BtnMultiPlan, page);
            break;
        }
    case BtnSection:
        LeaveMultiView();
        m_firstView->SetActivePage(new SectionViewPage(BtnSection, m_firstView));
        break;
    case BtnAdjacentGaps:
        both([checked](ModelView* v) { v->ShowGapResult(v->GetCurrentStep(), true, checked); });
        break;
    case BtnOcclusalContact:
        both([checked](ModelView* v) { v->ShowGapResult(v->GetCurrentStep(), false, checked); });
        break;
    case BtnIPR:
        // Each view at its own step: the second plan's strip may stand elsewhere.
        both([](ModelView* v) { v->ShowIPR(v->GetCurrentStep()); });
        break;
    case BtnToothMove:
        m_firstView->SetActivePage(new ToothMoveDataPage(
            m_firstView, BtnToothMove, m_firstView->parentWidget()->parentWidget()));
        break;
    case BtnMultiPlan:
        if (mVPage* page = OpenMultiPlanPage(BtnMultiPlan, plans))
        {
            m_firstView->SetActivePage(page);
            DisableWhileOpen(BtnCompare, page);
        }
        break;
    case BtnMultiView:
        if (!IsChecked(BtnCompare) && !IsChecked(BtnSection) && !m_firstView->GetActivePage())
        {
            m_firstView->SwitchMultiView(checked);
            break;
        }
        CheckButton(BtnMultiView, false);
        // The photo takes the view whole, and the second plan takes the second view: the click
        // is told why it changes nothing.
        if (dynamic_cast<const ImageMeasurePage*>(m_firstView->GetActivePage()))
            MainWindowShared::Warn(this, tr("Close the photo first to show the five views."));
        else if (dynamic_cast<const MultiPlanPage*>(m_firstView->GetActivePage()))
            MainWindowShared::Warn(this,
                                   tr("Close the multi-plan view first to show the five views."));
        break;
    case BtnTrackJaw:
        if (!checked)
        {
            CheckButton(BtnTrackJaw, true);
            break;
        }
        SetToolButtonsEnabled(false);
        m_firstView->SetActivePage(new TrackJawPage(BtnTrackJaw, m_firstView));
        break;
    default:
        break;
    }
}

bool ModelTabView::FetchPageData(int id, std::vector<STTreatmentEntityListResults>& plans)
{
    switch (id)
    {
    case BtnTrackJaw:
        return !IsChecked(BtnTrackJaw) || TrackJawPage::FetchRecord(*m_firstView);
    case BtnMultiPlan:
        // Only for a page that opens (not refused, not turned off from its button).
        return !IsChecked(BtnMultiPlan) || IsChecked(BtnCompare) ||
               MultiPlanPage::FetchPlanList(mVCurrentCase::GetInstance()->GetCaseNo(), this, plans);
    default:
        return true;
    }
}

mVPage* ModelTabView::OpenMultiPlanPage(int tabBtnId,
                                        const std::vector<STTreatmentEntityListResults>& plans)
{
    if (IsChecked(BtnCompare))
    {
        CheckButton(BtnMultiPlan, false);
        return nullptr;
    }
    if (!IsChecked(BtnMultiPlan))
    {
        CheckButton(BtnMultiPlan, true);
        return nullptr;
    }
    // The plans are compared view for view, one each: the five views (and their button's
    // check) give way, and the page's record brings them back when it closes.
    LeaveMultiView();
    m_firstView->ShowSwitchViewButton(false);
    m_secondView->ShowSwitchViewButton(false);
    m_secondView->show();
    m_secondStrip->show();
    if (!m_secondView->isVisible())
        return nullptr;
    m_viewsSplitter->setSizes(m_savedViewSizes);
    auto* page = new MultiPlanPage(tabBtnId, m_firstView->parentWidget()->parentWidget());
    connect(page, &MultiPlanPage::signLoadMultiPlan, this, &ModelTabView::signTwoPlan);
    connect(page, &MultiPlanPage::signCloseMultiPlanView, this,
            &ModelTabView::OnCloseMultiPlanView);
    const mVPlan* plan = m_firstView->GetModel()->GetPlanMgr().GetActivePlan();
    // The first plan loads at once, which waits on the server; given up, the page does not
    // open.
    const QPointer<MultiPlanPage> opened(page);
    const mVCallOff::UserWait loading(tr("Downloading the second plan..."));
    page->FillPlanMenus(plans, plan ? QString::fromLocal8Bit(plan->GetName().c_str()) : QString());
    if (!loading.IsGivenUp())
        return opened;
    delete opened;
    OnCloseMultiPlanView();
    return nullptr;
}

void ModelTabView::OnCloseMultiPlanView()
{
    m_secondView->hide();
    m_secondStrip->hide();
    m_firstView->ShowSwitchViewButton(true);
}

void ModelTabView::OnImageSelected(mV::CaseImageType type)
{
    const PageOpening opening(*this, kNoToolButton);
    LeaveMultiView();
    // A photo shows once, over the whole view; the page's record gives the two views back.
    if (m_firstView->GetRender()->GetViewMgr().GetAllViews().size() == 2)
        m_firstView->SwitchSingleOrDoubleView(true);
    m_firstView->SetActivePage(CreateImagePage(type, m_firstView));
}

void ModelTabView::EnterFunction(int id)
{
    if (mVPage* page = m_firstView->GetActivePage())
        page->ProcessOperation(id);
}

void ModelTabView::ExitFunction()
{
    m_firstView->SetActivePage(nullptr);
    // A page opened past the tab's buttons has no record: only the strip comes back.
    if (m_pageRecords.empty())
        RefreshReviewForm();
    else
        GiveBackNewestRecord();
}

bool ModelTabView::CancelPageOf(int id)
{
    const mVPage* open = m_firstView->GetActivePage();
    if (!open)
        return false;
    if (open->GetTabBtnId() != id)
    {
        const mVPage* under =
            m_pageRecords.empty() ? nullptr : m_pageRecords.back()->GetPageUnder();
        if (!under || under->GetTabBtnId() != id)
            return false;
        // Closing the page over it brings the page back, which then closes in turn.
        EnterFunction(mVPage::OperCancel);
    }
    EnterFunction(mVPage::OperCancel);
    return true;
}

void ModelTabView::GiveBackNewestRecord()
{
    const std::unique_ptr<PageHostRecord> record = std::move(m_pageRecords.back());
    m_pageRecords.pop_back();
    record->GiveBack();
}

void ModelTabView::SetToolButtonsEnabled(bool enable)
{
    m_firstStrip->setEnabled(enable);
    if (!enable)
    {
        LeaveMultiView();
        const int step = m_firstView->GetCurrentStep();
        if (IsChecked(BtnOcclusalContact))
        {
            CheckButton(BtnOcclusalContact, false);
            m_firstView->ShowGapResult(step, false, false);
        }
        if (IsChecked(BtnIPR))
        {
            CheckButton(BtnIPR, false);
            m_firstView->ShowIPR(step);
        }
        if (IsChecked(BtnOverlap))
        {
            CheckButton(BtnOverlap, false);
            m_firstView->ShowOverlap(false);
        }
    }
    for (mVImageButton* button : m_tabButtons)
    {
        const int id = button->GetId();
        if (id >= BtnOverlap && id <= BtnMultiView && id != BtnAdjacentGaps)
            button->setEnabled(enable);
    }
}

void ModelTabView::SetCompareButtonsEnabled(bool enable)
{
    for (mVImageButton* button : m_tabButtons)
    {
        const int id = button->GetId();
        if (id == BtnOverlap || id == BtnCompare || id == BtnSection || id == BtnMultiPlan)
            button->setEnabled(enable);
    }
}

void ModelTabView::SwitchStepCallback(int stage, int step, int reason)
{
    if (reason == 1)
        m_firstView->SetStageStep(stage, step);
    else if (reason == 2)
    {
        if (HasActivePlan(m_secondView))
            m_secondView->SetStageStep(stage, step);
    }
    else if (reason == mVReviewPlanForm::kReasonPlayback)
    {
        if (m_firstStrip->m_timerId != -1)
        {
            m_firstView->SetStageStep(stage, step);
            if (HasActivePlan(m_secondView))
                m_secondStrip->SetCurrentStrip(m_firstStrip->m_currentIndex, 2);
        }
        else if (m_secondStrip->m_timerId != -1)
        {
            if (HasActivePlan(m_secondView))
                m_secondView->SetStageStep(stage, step);
            m_firstStrip->SetCurrentStrip(m_secondStrip->m_currentIndex, 1);
        }
    }
    const mVImageButton* brackets = FindTabButton(BtnBrackets);
    if (brackets && !brackets->GetArchWireState())
        m_firstView->ShowArchWire(false);
    if (reason == 1)
    {
        if (auto* info = dynamic_cast<StepInfoPane*>(m_sideTabs->widget(1)))
            info->UpdateStep(step);
        if (auto* guide = dynamic_cast<ClinicGuidePane*>(m_sideTabs->widget(2)))
            guide->UpdateGuide(step);
    }
}

void ModelTabView::OnWireSelected(bool on)
{
    m_firstView->ShowArchWire(on && IsChecked(BtnBrackets));
    m_firstView->update();
}

std::unique_ptr<mVImage> ModelTabView::GetViewSnapshot() const
{
    // Not isVisible: a tab in the background still records both plans.
    const bool second = !m_secondView->isHidden();
    const int w1 = m_firstView->width();
    const int w2 = second ? m_secondView->width() : 0;
    const int h = m_firstView->height();
    const int secondLeft = m_secondView->x() - m_firstView->x();
    // The frame is the views whole, in every layout: every tooth, and every value drawn beside
    // the teeth, lies in them wherever the layout puts it (the views draw nothing outside
    // themselves).
    QRect frame = ViewsArea(*m_firstView, 0);
    if (second)
        frame |= ViewsArea(*m_secondView, secondLeft);
    if (frame.isEmpty())
        return nullptr;

    // Each view paints the state just set before it is read: a view left to paint when the
    // event loop comes round would still hold the step before.
    const QImage first = m_firstView->grabFramebuffer();
    if (first.isNull())
        return nullptr;
    const qreal ratio = first.devicePixelRatio();
    QImage views(QSize(second ? secondLeft + w2 : w1, h) * ratio, QImage::Format_RGB32);
    views.setDevicePixelRatio(ratio);
    views.fill(Qt::black);
    QPainter painter(&views);
    painter.drawImage(QPoint(0, 0), first);
    if (second)
        painter.drawImage(QPoint(secondLeft, 0), m_secondView->grabFramebuffer());
    painter.end();

    const QRect pixels = EvenPixels(frame, ratio);
    if (pixels.isEmpty())
        return nullptr;
    const QImage picture = views.copy(pixels);
    auto image = std::make_unique<mVImage>();
    // 32-bit rows are never padded, so the scanlines are the packed layout.
    image->CreateFromQImageFormat(picture.width(), picture.height(), 32, picture.constBits());
    return image;
}
