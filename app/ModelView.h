#pragma once

#include "app/OpenGLView.h"

#include <limits>
#include <map>
#include <optional>
#include <vector>

class QString;
class mVAstImage;
class mVAstThickCurve;
class mVCacheStuff;
class mVEntity;
class mVImage;
class mVModel;
class mVPlanStage;

// The visibility some entities had at one moment, to be given back later: a page that hides or
// shows parts of the model puts back exactly what it found. Only entities still in the model
// are touched then; nothing recorded is dereferenced before that check.
class EntityVisibility
{
public:
    explicit EntityVisibility(const std::vector<mVEntity*>& entities);
    void Restore(const mVModel& model) const;

private:
    std::map<const mVEntity*, bool> m_visible;
};

// The 3D view of a case tab: shows the active plan's stage at a step with its appliances,
// arch wires, overlays and deformed gums, and saves the active plan.
class ModelView : public OpenGLView
{
    Q_OBJECT

public:
    explicit ModelView(QWidget* parent = nullptr);
    ~ModelView() override;

    void UpdateAppliances() override;
    void OnStepModified(int step) override;

    void SetStageStep(int stageIndex, int step);
    void ShowStep(int step);
    void ShowBrackets(int step);
    // Shows the stage's brackets again with the saved poses (a cancelled bracket change).
    void RestoreBrackets();
    void ShowAttaches(int step);
    void ShowArchWire(bool visible);
    void ShowToothFDI(bool on);
    void ShowGrid(bool on);
    void ShowIPR(int step);
    void ShowGapResult(int step, bool adjacent, bool show);
    void ShowOverlap(bool on);
    void ShowTargetPosition();
    void ShowStartPositionInView(mVView* view);
    void ShowTargetPositionInView(mVView* view, bool replaceGum);
    // true: every entity of the model, jaws included, is hidden with the view's tool bars and
    // step strip, under a photo; false: each entity gets back the visibility it had then.
    void HideModel(bool hide);
    // A new image overlay fitted into the view (null: the active view), left of the widget x
    // roomRight as FitImageOverlay has it; the caller owns it.
    mVAstImage* CreateImageOverlay(const mVImage& image, mVView* view,
                                   int roomRight = std::numeric_limits<int>::max());
    // Fits the overlay of an image of width x height pixels into the view (null: the active
    // view) again, centred with its aspect kept, as the view is now; its turn is kept, and the
    // turned photo lies whole in the view. The room ends at the widget x roomRight (a panel
    // over the view's right part): the photo keeps left of it. False without a view, an image
    // or room.
    bool FitImageOverlay(mVAstImage& overlay, int width, int height, mVView* view,
                         int roomRight = std::numeric_limits<int>::max());
    void ResetReviewForm(bool primary);
    // Writes the active plan to path; false after a warning saying why it was not saved (no
    // active plan, or the write's cause: a full disk, a folder that cannot be written...). An
    // empty path stands for a folder that could not be made.
    bool SavePlan(const QString& path);

    mVAstThickCurve* GetWire(bool upper) const { return upper ? m_upperWire : m_lowerWire; }

private:
    mVPlanStage* ActiveStage() const;
    // The renderer's overlays with this view's context current; null before the first
    // initializeGL.
    mVCacheStuff* Overlays();
    bool IsToolShown(int id) const;
    void PlaceWires(int step, bool visible);
    // Builds the virtual gums of both jaws from the stage's start or target steps; into the
    // model's gums, or as the replacement gums of one view.
    void ShowVirtualGums(const mVPlanStage& stage, bool target, mVView* replaceIn);
    void ShowStageEnd(mVPlanStage& stage, bool target, mVView* onlyIn);
    void ClearToothTransforms(mVView* onlyIn);

    mVAstThickCurve* m_upperWire = nullptr; // owned; handed to the renderer
    mVAstThickCurve* m_lowerWire = nullptr;
    std::optional<EntityVisibility> m_shownBeforeHide; // while the model is hidden
};
