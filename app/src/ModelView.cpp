/*
 * Turns the active plan's active stage and a step number into what the scene shows: tooth
 * transforms, brackets with their wires, attaches, gums and overlays. ShowStep is the main path:
 * it places the teeth, refreshes the appliances, gaps and IPR, then picks rebuilt or raw gums.
 * Transforms go either to the view manager or to one view's draw infos, while visibility and gum
 * geometry sit on the model's entities, which the views share. A step asked for before OpenGL is
 * ready is deferred, and overlay calls are skipped until then.
 */
#include "app/ModelView.h"

#include "app/CompareViewPage.h"
#include "app/ModelTabView.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVGum.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVPage.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVWaitCursor.h"
#include "kit/mVImage.h"
#include "kit/mVRect.h"
#include "math/mVMatrix.h"
#include "math/mVSplineCurve.h"
#include "render/mVAstImage.h"
#include "render/mVAstThickCurve.h"
#include "render/mVCacheStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Used both to compute the wire's curve and to draw it, so the two must keep the same value.
constexpr double kWireRadius = 0.254;

// The display matrix of a tooth at a step of a stage: its tooth step (inherited from the
// nearest earlier step), jump-converted where the stage asks for it. Null when the stage
// holds no step for the tooth: such a tooth is shown untransformed.
std::unique_ptr<mVMatrix> DisplayMatrix(const mVPlanStage& stage, const mVTooth* tooth, int step)
{
    const mVToothStep* toothStep = stage.GetToothStep(tooth, step, true);
    if (!toothStep)
        return nullptr;
    // A copy is made because the conversion below overwrites it; the stage's stored transform must
    // stay unchanged.
    auto m = std::make_unique<mVMatrix>(toothStep->GetTransform());
    if (stage.IsNeedConvertMatrix(toothStep, step))
        *m = stage.JumpMatrixConvert(*m);
    return m;
}

// Null when the widget has no owner tab or one of another type, so callers test the result.
ModelTabView* OwnerTab(const QWidget* widget)
{
    return dynamic_cast<ModelTabView*>(mVUtilityTool::GetOwnerTabView(widget));
}

// The flag sits on the tooth itself, not on a view, so the tooth disappears everywhere.
// ClearToothTransforms makes such teeth visible again, and this must then run once more.
void HideExtracted(mVPlan& plan)
{
    for (mVTooth* tooth : plan.GetExtractedTooth())
        tooth->SetVisible(false);
}

// The factor about its centre that brings a turned photo's corners into room, less a pixel
// for the corners' truncation; 1 when they lie in it already.
double ShrinkIntoRoom(const mVOrientRect& photo, const mVRect& room)
{
    const mVOrientRect::Corners& corners = photo.GetCornerPoint();
    if (std::all_of(corners.begin(), corners.end(),
                    [&room](const mVScreenPoint& corner) { return room.IsContain(corner); }))
        return 1.0;
    const mVScreenPoint centre = photo.Center();
    // The reach a corner may have from the centre along one axis over the reach it has.
    const auto fraction = [](int from, int to, int low, int high)
    {
        // With the centre at 100, a corner at 40 and low at 50, the reach is -60 and the result
        // (100 - 50 - 1) / 60, about 0.82. A corner at 180 with high at 150 gives 49 / 80, about
        // 0.61. A corner level with the centre sets no limit on this axis.
        const double reach = to - from;
        if (reach < 0.0)
            return (from - low - 1) / -reach;
        return reach > 0.0 ? (high - from - 1) / reach : 1.0;
    };
    const mVScreenPoint& low = room.TopLeft();
    const mVScreenPoint& high = room.BottomRight();
    // The tightest corner and axis decide for the whole photo, which keeps its proportions.
    // Starting at 1 means the photo is never enlarged.
    double shrink = 1.0;
    for (const mVScreenPoint& corner : corners)
        shrink = std::min({shrink, fraction(centre.X(), corner.X(), low.X(), high.X()),
                           fraction(centre.Y(), corner.Y(), low.Y(), high.Y())});
    // A centre on or beyond the room's edge makes a fraction negative; zero is the floor.
    return std::max(shrink, 0.0);
}
} // namespace

// Keeps a flag per entity address and owns nothing, so the record may outlive an entity.
EntityVisibility::EntityVisibility(const std::vector<mVEntity*>& entities)
{
    for (const mVEntity* entity : entities)
        m_visible[entity] = entity->IsVisible();
}

// Walks the model's present entities rather than the record, so the address of an entity removed
// since is never dereferenced. Entities added after the record was taken keep the visibility they
// have.
void EntityVisibility::Restore(const mVModel& model) const
{
    std::vector<mVEntity*> entities;
    model.GetEntities(entities);
    for (mVEntity* entity : entities)
    {
        const auto found = m_visible.find(entity);
        if (found != m_visible.end())
            entity->SetVisible(found->second);
    }
}

ModelView::ModelView(QWidget* parent) : OpenGLView(parent)
{
    // Loops over the addresses of the two members so that both pointers are set here. The wires
    // start hidden, until PlaceWires has given them a curve.
    for (mVAstThickCurve** wire : {&m_upperWire, &m_lowerWire})
    {
        *wire = new mVAstThickCurve();
        (*wire)->SetColor(mVColor(192, 192, 192, 255));
        (*wire)->SetVisible(false);
        (*wire)->SetHitable(false);
        m_render->AddAssistObject(*wire);
    }
}

// Runs before the base destructor, which deletes the model and the renderer; both are still needed
// here. The tree manager is a singleton that outlives this view, so the entries for these teeth
// have to go while the teeth exist.
ModelView::~ModelView()
{
    makeCurrent();
    for (const mVTooth* tooth : m_model->GetTeeth())
        mVOBBTreeMgr::GetInstance()->RemoveItem(tooth);
    m_render->RemoveAssistObject(m_upperWire, true);
    m_render->RemoveAssistObject(m_lowerWire, true);
}

// The base class calls this when a view's hidden jaws change, so that the appliances follow their
// teeth again. The -1 stands for the step now shown.
void ModelView::UpdateAppliances()
{
    ShowAttaches(-1);
    ShowBrackets(-1);
}

void ModelView::OnStepModified(int step)
{
    ShowGapResult(step, true, true);
}

// Null both without an active plan and for a plan without an active stage, so callers need only
// one test.
mVPlanStage* ModelView::ActiveStage() const
{
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    return plan ? plan->GetActiveStage() : nullptr;
}

bool ModelView::IsToolShown(int id) const
{
    // The view's own tab, not the tab shown: a tab in the background (playing its video while
    // the user looks at another) draws with its own buttons' states.
    const ModelTabView* tab = OwnerTab(this);
    return tab && tab->IsToolChecked(id);
}

void ModelView::SetStageStep(int stageIndex, int step)
{
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    // The cast turns a negative index into a huge one, so a single comparison rejects -1 as well
    // as an index past the end.
    if (!plan || static_cast<unsigned>(stageIndex) >= plan->GetStages().size())
        return;
    // Must come before ShowStep, which reads the active stage instead of taking one as an
    // argument.
    plan->SetActiveStage(stageIndex);
    ShowStep(step);
    if (m_activePage)
        m_activePage->ChangeStepCallback();
    update();
}

void ModelView::ShowStep(int step)
{
    // Before OpenGL is ready only the latest request of this kind is kept, so of several early
    // steps just the last is shown.
    RunWhenReady(Deferred::Step,
                 [this, step]
                 {
                     // Looked up when the work runs, not when it was asked for: a deferred call
                     // may find another plan or stage active by then.
                     mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
                     mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
                     if (!stage)
                         return;
                     HideExtracted(*plan);
                     mVViewMgr& manager = m_render->GetViewMgr();
                     for (mVTooth* tooth : plan->GetValidTooth())
                     {
                         // Removing the transform matters after a change of stage: a tooth without
                         // a step here would otherwise keep the matrix of the stage before.
                         if (const std::unique_ptr<mVMatrix> m = DisplayMatrix(*stage, tooth, step))
                             manager.UpdateTransform(tooth, *m, false);
                         else
                             manager.RemoveTransform(tooth, false);
                     }
                     ShowBrackets(step);
                     ShowAttaches(step);
                     ShowGapResult(step, true, IsToolShown(BtnAdjacentGaps));
                     ShowGapResult(step, false, IsToolShown(BtnOcclusalContact));
                     ShowIPR(step);
                     update();
                     // Only step 0 of stage 0 shows the raw gums. Step 3 of stage 0 and step 0 of
                     // stage 1 both have theirs updated by the stage.
                     if (plan->GetStageIndex(stage) != 0 || step != 0)
                     {
                         stage->UpdateGum(step, true);
                         stage->UpdateGum(step, false);
                     }
                     else
                         m_model->RestoreRawGum();
                 });
}

void ModelView::ShowBrackets(int step)
{
    // A copy of the list, because RemoveEntity takes each bracket out of the model during the
    // loop.
    const std::vector<mVBracket*> shown = m_model->GetBrackets();
    for (mVBracket* bracket : shown)
        RemoveEntity(bracket);
    // Hidden before any of the returns below, so no wire is left standing without its brackets.
    m_upperWire->SetVisible(false);
    m_lowerWire->SetVisible(false);
    if (!IsToolShown(BtnBrackets))
    {
        update();
        return;
    }
    // A comparison page places its own brackets, so the active stage is not consulted under it.
    if (auto* compare = dynamic_cast<CompareViewPage*>(m_activePage))
    {
        compare->ShowBrackets();
        update();
        return;
    }
    if (step == -1)
        step = GetCurrentStep();
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    auto* stage = plan ? dynamic_cast<mVBracketStage*>(plan->GetActiveStage()) : nullptr;
    if (!stage)
        return;
    // Drops the brackets attached for the previous stage or step before the present ones are
    // attached.
    m_upperWire->ClearAttachedEntity();
    m_lowerWire->ClearAttachedEntity();
    mVViewMgr& manager = m_render->GetViewMgr();
    for (mVBracket* bracket : stage->GetBrackets())
    {
        if (plan->IsToothExtracted(bracket->GetTooth()))
            continue;
        m_model->AddEntity(bracket);
        (bracket->IsUpper() ? m_upperWire : m_lowerWire)->AddAttachedEntity(bracket);
        const std::unique_ptr<mVMatrix> tooth = DisplayMatrix(*stage, bracket->GetTooth(), step);
        // The right-hand factor acts first: the bracket's own transform puts it on the tooth, then
        // the tooth's matrix carries both to the step. Without a step for the tooth, the bracket's
        // transform stands alone.
        manager.UpdateTransform(
            bracket, tooth ? *tooth * bracket->GetTransform() : bracket->GetTransform(), false);
    }
    // The brackets have just been added to the model, so each view's hide list has to be matched
    // to their teeth again.
    for (mVView* view : manager.GetAllViews())
        SyncApplianceVisibility(view);
    // The wires get their new curve even while a modification is on, but stay hidden until it
    // ends.
    PlaceWires(step, !(m_modifyBtn && m_modifyBtn->isChecked()));
    update();
}

// Rebuilds the stage's brackets as ShowBrackets does, but whatever the tool button or page says,
// and puts the saved frames back. The wires are not touched.
void ModelView::RestoreBrackets()
{
    const std::vector<mVBracket*> shown = m_model->GetBrackets();
    for (mVBracket* bracket : shown)
        RemoveEntity(bracket);
    const int step = GetCurrentStep();
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    auto* stage = plan ? dynamic_cast<mVBracketStage*>(plan->GetActiveStage()) : nullptr;
    if (!stage)
        return;
    mVViewMgr& manager = m_render->GetViewMgr();
    for (mVBracket* bracket : stage->GetBrackets())
    {
        if (plan->IsToothExtracted(bracket->GetTooth()))
            continue;
        m_model->AddEntity(bracket);
        // Set before the bracket's transform is read below. A bracket with no saved counterpart
        // keeps its present frame.
        if (const mVBracket* saved = SavedBracket(bracket->GetFDI()))
            bracket->UpdateBaseFrame(saved->GetFrame(true));
        const std::unique_ptr<mVMatrix> tooth = DisplayMatrix(*stage, bracket->GetTooth(), step);
        manager.UpdateTransform(
            bracket, tooth ? *tooth * bracket->GetTransform() : bracket->GetTransform(), false);
    }
}

// A jaw for which the stage yields no curve is skipped with its wire unchanged, which is why the
// callers hide both wires first.
void ModelView::PlaceWires(int step, bool visible)
{
    const auto* stage = dynamic_cast<const mVBracketStage*>(ActiveStage());
    if (!stage)
        return;
    for (const bool upper : {true, false})
    {
        const std::unique_ptr<mVSplineCurve> curve =
            stage->CreateWireCurve(upper, step, kWireRadius);
        if (!curve)
            continue;
        mVAstThickCurve* wire = upper ? m_upperWire : m_lowerWire;
        makeCurrent();
        wire->SetInfo(*curve, kWireRadius);
        wire->SetVisible(visible);
    }
}

// Follows the same course as ShowBrackets, except that the stage is asked for the attaches of one
// step, so the set itself can change from step to step.
void ModelView::ShowAttaches(int step)
{
    const std::vector<mVAttach*> shown = m_model->GetAttaches();
    for (mVAttach* attach : shown)
        RemoveEntity(attach);
    if (!IsToolShown(BtnAttaches))
    {
        update();
        return;
    }
    if (auto* compare = dynamic_cast<CompareViewPage*>(m_activePage))
    {
        compare->ShowAttaches();
        update();
        return;
    }
    if (step == -1)
        step = GetCurrentStep();
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    auto* stage = plan ? dynamic_cast<mVAlignerStage*>(plan->GetActiveStage()) : nullptr;
    if (!stage)
        return;
    mVViewMgr& manager = m_render->GetViewMgr();
    for (mVAttach* attach : stage->GetAttaches(step))
    {
        if (plan->IsToothExtracted(attach->GetTooth()))
            continue;
        m_model->AddEntity(attach);
        const std::unique_ptr<mVMatrix> tooth = DisplayMatrix(*stage, attach->GetTooth(), step);
        manager.UpdateTransform(
            attach, tooth ? *tooth * attach->GetTransform() : attach->GetTransform(), false);
    }
    for (mVView* view : manager.GetAllViews())
        SyncApplianceVisibility(view);
    update();
}

void ModelView::ShowArchWire(bool visible)
{
    // Needed even when the wires are to be shown: PlaceWires leaves a jaw without a curve as it
    // was.
    m_upperWire->SetVisible(false);
    m_lowerWire->SetVisible(false);
    mVWaitCursor busy;
    PlaceWires(GetCurrentStep(), visible);
}

// The result points into the renderer and is not the caller's to delete. This view's context is
// current on return, so callers need not see to it.
mVCacheStuff* ModelView::Overlays()
{
    // The overlays upload textures: they are built in this view's context, which exists from
    // the first initializeGL on; the step display refreshes them after it.
    if (!IsGLReady())
        return nullptr;
    makeCurrent();
    return &m_render->GetCacheStuff();
}

void ModelView::ShowToothFDI(bool on)
{
    if (mVCacheStuff* overlays = Overlays())
        overlays->ShowToothFDI(on);
    update();
}

void ModelView::ShowGrid(bool on)
{
    if (mVCacheStuff* overlays = Overlays())
        overlays->ShowGrid(on);
    update();
}

void ModelView::ShowIPR(int step)
{
    mVPlanStage* stage = ActiveStage();
    mVCacheStuff* overlays = Overlays();
    // Called with the button off too, so that an earlier display can be taken away.
    if (stage && overlays)
        overlays->ShowIPR(stage, step, IsToolShown(BtnIPR));
    update();
}

void ModelView::ShowGapResult(int step, bool adjacent, bool show)
{
    std::vector<mVGapInfo*> results;
    mVPlanStage* stage = ActiveStage();
    // With show off or no active stage the list stays empty, and the overlay is still called with
    // it.
    if (show && stage)
        stage->GetGapSolver().GetStepResult(step, adjacent, results);
    if (mVCacheStuff* overlays = Overlays())
    {
        if (adjacent)
            overlays->ShowAdjacentGap(results, show);
        else
            overlays->ShowOcclusalContact(results, show);
    }
    update();
}

// Builds each jaw's gum around its teeth at the stage's start or target. With replaceIn the mesh
// goes to that view alone; otherwise it overwrites the model's own gum, which RestoreRawGum brings
// back.
void ModelView::ShowVirtualGums(const mVPlanStage& stage, bool target, mVView* replaceIn)
{
    const mVPlan* plan = stage.GetParentPlan();
    if (!plan)
        return;
    for (const bool upper : {true, false})
    {
        // The two lists run in parallel: entry i of the matrices belongs to tooth i, so a tooth
        // without a step must be left out of both.
        std::vector<mVTooth*> teeth;
        std::vector<mVMatrix> matrices;
        for (mVTooth* tooth : plan->GetValidTooth())
        {
            if (tooth->IsUpper() != upper)
                continue;
            const mVToothStep* s = target ? stage.GetTargetStep(tooth) : stage.GetStartStep(tooth);
            if (!s)
                continue;
            teeth.push_back(tooth);
            matrices.push_back(s->GetTransform());
        }
        mVGum* gum = m_model->GetGum(upper);
        mVVirtualGumCommand command(teeth, matrices);
        // A failed build has no mesh: the gum keeps what it showed.
        if (!gum || !command.Execute() || !command.GetMesh())
            continue;
        if (replaceIn)
            replaceIn->GetDrawInfos().AddReplaceGum(gum, *command.GetMesh());
        else
        {
            gum->CopyGeometry(*command.GetMesh());
            // Marks the changed geometry for upload; the buffers would otherwise still hold the
            // old gum.
            gum->SetUpdateVBO(true);
        }
    }
}

// Moves the teeth to the stage's start or target, in one view or through the view manager. A tooth
// without such a step keeps the transform it had, and extracted teeth are hidden in other views
// too.
void ModelView::ShowStageEnd(mVPlanStage& stage, bool target, mVView* onlyIn)
{
    mVPlan* plan = stage.GetParentPlan();
    if (!plan)
        return;
    HideExtracted(*plan);
    for (mVTooth* tooth : plan->GetValidTooth())
    {
        const mVToothStep* s = target ? stage.GetTargetStep(tooth) : stage.GetStartStep(tooth);
        if (!s)
            continue;
        if (onlyIn)
            onlyIn->GetDrawInfos().UpdateTransform(tooth, s->GetTransform(), false);
        else
            m_render->GetViewMgr().UpdateTransform(tooth, s->GetTransform(), false);
    }
}

// Only the transforms are limited to onlyIn. Selection and visibility belong to the tooth, so they
// change for the other views as well, and extracted teeth reappear.
void ModelView::ClearToothTransforms(mVView* onlyIn)
{
    for (mVTooth* tooth : m_model->GetTeeth())
    {
        tooth->SetSelected(false);
        tooth->SetVisible(true);
        if (onlyIn)
            onlyIn->GetDrawInfos().RemoveTransform(tooth);
        else
            m_render->GetViewMgr().RemoveTransform(tooth);
    }
}

void ModelView::ShowTargetPosition()
{
    mVPlanStage* stage = ActiveStage();
    if (!stage)
        return;
    ShowStageEnd(*stage, true, nullptr);
    ShowVirtualGums(*stage, true, nullptr);
}

// Shows each tooth twice: the target as its ordinary transform and the start as a second one, set
// with the last argument true. Turning it off must therefore remove both.
void ModelView::ShowOverlap(bool on)
{
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
    if (on && stage)
    {
        ShowTargetPosition();
        for (mVTooth* tooth : plan->GetValidTooth())
        {
            const mVToothStep* start = stage->GetStartStep(tooth);
            if (!start)
                continue;
            mVMatrix m = start->GetTransform();
            // The start counts as step 0 when the stage decides whether a jump conversion is
            // needed.
            if (stage->IsNeedConvertMatrix(start, 0))
                m = stage->JumpMatrixConvert(m);
            m_render->GetViewMgr().UpdateTransform(tooth, m, true);
        }
    }
    else if (!on)
    {
        // This makes extracted teeth visible as well; the ShowStep below hides them again.
        ClearToothTransforms(nullptr);
        m_model->RestoreRawGum();
        if (plan)
        {
            for (mVTooth* tooth : plan->GetValidTooth())
                m_render->GetViewMgr().RemoveTransform(tooth, true);
        }
        // The step the strip shows comes back, its teeth in their own gums.
        ShowStep(GetCurrentStep());
    }
    // The teeth stand elsewhere now: a page that follows the step shown follows them too.
    if (m_activePage)
        m_activePage->ChangeStepCallback();
    update();
}

void ModelView::ShowStartPositionInView(mVView* view)
{
    if (!view)
        return;
    // A view tied to a stage shows that one, so views side by side can show different stages.
    mVPlanStage* stage = view->GetRelatedStage() ? view->GetRelatedStage() : ActiveStage();
    if (!stage)
        return;
    const mVPlan* plan = stage->GetParentPlan();
    // The first stage has its teeth where the scan holds them, so transforms are cleared and the
    // raw gums return. A stage without a plan is treated the same way.
    if (plan && plan->GetStageIndex(stage) != 0)
    {
        ShowStageEnd(*stage, false, view);
        ShowVirtualGums(*stage, false, nullptr);
    }
    else
    {
        ClearToothTransforms(view);
        m_model->RestoreRawGum();
    }
}

// With replaceGum the target gums stay in this view, and another view can keep its own at the same
// time. Without it the model's gums are overwritten.
void ModelView::ShowTargetPositionInView(mVView* view, bool replaceGum)
{
    if (!view)
        return;
    mVPlanStage* stage = view->GetRelatedStage() ? view->GetRelatedStage() : ActiveStage();
    if (!stage)
        return;
    ShowStageEnd(*stage, true, view);
    ShowVirtualGums(*stage, true, replaceGum ? view : nullptr);
}

void ModelView::HideModel(bool hide)
{
    const bool visible = !hide;
    ShowViewOpBar(visible);
    ShowSwitchViewButton(visible);
    ShowModifyButton(visible);
    std::vector<mVEntity*> entities;
    m_model->GetEntities(entities);
    if (hide)
    {
        // The photo lies behind the scene: any entity left visible, the jaw scans too, would
        // cover it. A second hide keeps the first record.
        if (!m_shownBeforeHide)
            m_shownBeforeHide.emplace(entities);
        for (mVEntity* entity : entities)
            entity->SetVisible(false);
    }
    else if (m_shownBeforeHide)
    {
        // Comes before the appliances are synchronized, since they copy the visibility of their
        // teeth. Clearing the record lets the next hide take a new one.
        m_shownBeforeHide->Restore(*m_model);
        m_shownBeforeHide.reset();
        // Appliances shown while the model was hidden followed their hidden teeth.
        for (mVView* view : m_render->GetViewMgr().GetAllViews())
            SyncApplianceVisibility(view);
    }
    if (ModelTabView* tab = OwnerTab(this))
        tab->ShowReviewForm(visible);
}

// The caller owns the overlay returned and must expect null when there is no view or no room.
mVAstImage* ModelView::CreateImageOverlay(const mVImage& image, mVView* view, int roomRight)
{
    auto overlay = std::make_unique<mVAstImage>();
    if (!FitImageOverlay(*overlay, image.Width(), image.Height(), view, roomRight))
        return nullptr;
    overlay->SetInfo(image);
    return overlay.release();
}

bool ModelView::FitImageOverlay(mVAstImage& overlay, int width, int height, mVView* view,
                                int roomRight)
{
    if (!view)
        view = m_render->GetViewMgr().GetActiveView();
    if (!view || width <= 0 || height <= 0)
        return false;
    // The photo page hides the step strip: the view grows by its height.
    const ModelTabView* tab = OwnerTab(this);
    const bool stripShown = tab && !tab->GetFirstStrip()->isHidden();
    const double h = view->Height() + (stripShown ? tab->GetFirstStrip()->height() : 0);
    const int left0 = view->Origin().X();
    // roomRight is in the same coordinates as the view's origin: with the view starting at 100,
    // 800 wide, and roomRight at 500, the photo gets 400.
    const double w = std::min<double>(view->Width(), static_cast<double>(roomRight) - left0);
    if (w < 1.0 || h < 1.0)
        return false;
    const double iw = width;
    const double ih = height;
    // The width the photo takes at full height. In 800 by 600, a 300 by 400 photo gives 450, so it
    // spans 175 to 625. A 400 by 200 photo would need 1200, so the width limits it: 400 high, from
    // 100 to 500.
    const double fw = h / ih * iw;
    mVRect rect;
    if (w > fw)
    {
        const int left = static_cast<int>((w - fw) * 0.5);
        rect = mVRect(left, 0, static_cast<int>(left + fw), static_cast<int>(h));
    }
    else
    {
        const double fh = w / iw * ih;
        const int top = static_cast<int>((h - fh) * 0.5);
        rect = mVRect(0, top, static_cast<int>(w), static_cast<int>(top + fh));
    }
    rect.Translate(left0, view->Origin().Y());
    // The new rectangle is upright: turned back first, it is turned again as it was.
    const double angle = overlay.GetRotateAngle();
    overlay.SetRotateAngle(0.0);
    overlay.SetScreenRect(rect);
    overlay.SetRotateAngle(angle);
    const mVRect room(left0, view->Origin().Y(), left0 + static_cast<int>(w),
                      view->Origin().Y() + static_cast<int>(h));
    // The fit was made for an upright photo; turned again, its corners may stick out and the whole
    // is scaled down.
    const double shrink = ShrinkIntoRoom(overlay.GetScreenRect(), room);
    if (shrink < 1.0)
        overlay.Scale(shrink);
    return true;
}

// Fills the first or the second strip with one record per stage, or with the active stage alone
// while a page is open.
void ModelView::ResetReviewForm(bool primary)
{
    ModelTabView* tab = OwnerTab(this);
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    if (!tab || !plan)
        return;
    QList<StageStep> records;
    const auto add = [&records, plan](int index)
    {
        const mVPlanStage* stage = plan->GetStage(index);
        StageStep record;
        // Steps count from 0 and each jaw has its own number: 12 steps give 11 as the last, and
        // none gives -1.
        record.upperLastStep = stage->GetStepCount(true) - 1;
        record.lowerLastStep = stage->GetStepCount(false) - 1;
        // The index in the plan, not in the list: under a page with stage 2 active, the only
        // record stands at position 0 but carries 2.
        record.stageId = index;
        record.aligner = stage->GetApplianceType() == mVPlanStage::ApplianceAligner;
        record.jumpStep = stage->GetJumpStepIndex();
        records.append(record);
    };
    if (m_activePage)
    {
        if (plan->GetActiveStage())
            add(plan->GetActiveStageIndex());
    }
    else
    {
        for (int i = 0; i < static_cast<int>(plan->GetStages().size()); ++i)
            add(i);
    }
    mVReviewPlanForm* strip = primary ? tab->GetFirstStrip() : tab->GetSecondStrip();
    strip->Reset(records);
    if (plan->GetActiveStageIndex() != -1)
        strip->SwitchToStage(plan->GetActiveStageIndex());
}

// Tells the user about a failure itself, so a caller given false need not warn again.
bool ModelView::SavePlan(const QString& path)
{
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    if (!plan)
    {
        QMessageBox::warning(this, QString(), tr("Select a solution to save"), QMessageBox::Ok);
        return false;
    }
    bool saved = false;
    mVFileGuard::WriteFailure why = mVFileGuard::WriteFailure::None;
    {
        // The inner block ends the wait cursor before a message box can open.
        mVWaitCursor busy;
        plan->SetDesigner(2);
        saved = m_model->SavePlanFile(mVUtilityTool::ConvertPathName(path), *plan, &why);
    }
    if (saved)
        return true;
    QString cause;
    // An empty path is reported as a folder that cannot be written, whatever the save returned. A
    // failure without a reason adds no second line to the message.
    switch (path.isEmpty() ? mVFileGuard::WriteFailure::CannotCreate : why)
    {
    case mVFileGuard::WriteFailure::None:
        break;
    case mVFileGuard::WriteFailure::CannotCreate:
        cause = tr("The folder cannot be written");
        break;
    case mVFileGuard::WriteFailure::DiskFull:
        cause = tr("The disk is full");
        break;
    case mVFileGuard::WriteFailure::TooLarge:
        cause = tr("The plan is too large to be saved");
        break;
    case mVFileGuard::WriteFailure::WriteError:
        cause = tr("The file cannot be written");
        break;
    }
    const QString text = tr("Scheme saving failure");
    QMessageBox::warning(this, QString(), cause.isEmpty() ? text : text + QLatin1Char('\n') + cause,
                         QMessageBox::Ok);
    return false;
}
