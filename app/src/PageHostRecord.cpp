#include "app/PageHostRecord.h"

#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/OperationForms.h"
#include "core/model/mVBracket.h"
#include "core/model/mVTooth.h"
#include "framework/mVImageButton.h"
#include "framework/mVPage.h"
#include "framework/mVReviewPlanForm.h"
#include "render/mVAstTransform.h"
#include "render/mVOpenGLRender.h"
#include "render/mVRenderProp.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"

#include <QCoreApplication>
#include <QPushButton>

namespace
{
// The button's look before a click switched it.
mV::ButtonState BeforeClick(const mVImageButton& button)
{
    if (!button.isCheckable())
        return button.GetState();
    return button.GetState() == mV::Checked ? mV::Normal : mV::Checked;
}

// The modification's buttons, which no page may leave over itself.
std::vector<QWidget*> PlanButtons(const ModelView& view)
{
    return {view.GetModifyButton(), view.GetSavePlanButton(), view.GetInstructionsButton()};
}
} // namespace

PageHostRecord::PageHostRecord(ModelTabView& tab, int clickedId, bool keepPageUnder)
    : m_tab(tab), m_stripIndex(tab.GetFirstStrip()->m_currentIndex),
      m_stripEnabled(tab.GetFirstStrip()->isEnabled())
{
    for (mVImageButton* button : tab.GetTabButtons())
    {
        const mV::ButtonState state =
            button->GetId() == clickedId ? BeforeClick(*button) : button->GetState();
        m_buttons.push_back({button, state, button->isEnabled()});
    }
    ModelView& view = *tab.GetFirstView();
    std::vector<QWidget*> widgets = PlanButtons(view);
    widgets.insert(widgets.end(), {view.GetToothForm(), view.GetBracketForm(), view.GetViewOpBar(),
                                   view.GetSwitchViewButton(), tab.GetFirstStrip(),
                                   tab.GetSecondView(), tab.GetSecondStrip()});
    for (QWidget* widget : widgets)
    {
        if (widget)
            m_widgets.push_back({widget, !widget->isHidden()});
    }
    m_pickType = view.GetRender()->GetRenderProp().GetSelectType();
    m_manipulatorShown = view.GetManipulator() && view.GetManipulator()->IsVisible();
    for (const mVView* shown : view.GetRender()->GetViewMgr().GetAllViews())
        m_cameras.push_back(shown->GetXForm());
    m_twoViews = m_cameras.size() == 2;
    if (keepPageUnder)
        m_pageUnder = view.SuspendActivePage();
}

PageHostRecord::~PageHostRecord()
{
    // A page kept under another lives in the first view's context.
    if (m_pageUnder)
        m_tab.GetFirstView()->makeCurrent();
}

void PageHostRecord::MakeWay(bool keepSecondView) const
{
    ModelView& view = *m_tab.GetFirstView();
    for (QWidget* button : PlanButtons(view))
    {
        if (button)
            button->hide();
    }
    view.ShowOperationForms(false);
    if (mVAstTransform* manipulator = view.GetManipulator())
        manipulator->SetVisible(false);
    if (!keepSecondView && !m_tab.GetSecondView()->isHidden())
    {
        m_tab.GetSecondView()->hide();
        m_tab.GetSecondStrip()->hide();
        // The first view takes the whole width before the page lays itself out in it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    view.update();
}

void PageHostRecord::GiveBack()
{
    std::vector<int> switched;
    for (const ButtonLook& look : m_buttons)
    {
        if (!look.button)
            continue;
        const bool checked = look.button->GetState() == mV::Checked;
        look.button->SetState(look.state);
        look.button->setEnabled(look.enabled);
        const int id = look.button->GetId();
        // A display the page switched off is switched on again through its button's own road.
        if (checked != (look.state == mV::Checked) && !OpensPage(id))
            switched.push_back(id);
    }
    for (const Shown& shown : m_widgets)
    {
        if (shown.widget)
            shown.widget->setVisible(shown.shown);
    }
    // The views take their sizes now, so that no later fitting replaces the cameras below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    GiveBackStep();
    for (const int id : switched)
        m_tab.OnTabButtonClicked(id);

    ModelView& view = *m_tab.GetFirstView();
    // A photo shows alone over the whole view: the two views it found come back.
    if (m_twoViews && view.GetRender()->GetViewMgr().GetAllViews().size() == 1)
        view.SwitchSingleOrDoubleView(false);
    view.GetRender()->GetRenderProp().SetSelectType(m_pickType);
    // Closing the page deselected every entity: the tooth or bracket being modified is
    // picked again.
    if (mVBracket* bracket = view.GetSelectedBracket())
        bracket->SetSelected(true);
    else if (mVTooth* tooth = view.GetSelectedTooth())
        tooth->SetSelected(true);
    if (m_manipulatorShown)
        view.UpdateTransformHandle();
    const std::vector<mVView*> views = view.GetRender()->GetViewMgr().GetAllViews();
    if (views.size() == m_cameras.size())
    {
        for (size_t i = 0; i < views.size(); ++i)
            views[i]->SetXForm(m_cameras[i]);
    }
    if (m_pageUnder)
        view.ResumePage(std::move(m_pageUnder));
    view.update();
}

void PageHostRecord::GiveBackStep() const
{
    mVReviewPlanForm& strip = *m_tab.GetFirstStrip();
    strip.setEnabled(m_stripEnabled);
    // The step shown is the strip's: selecting it again shows that step of its stage.
    if (m_stripIndex >= 0)
        strip.SetCurrentStrip(m_stripIndex, strip.m_seltType);
}
