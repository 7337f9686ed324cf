#pragma once

#include "core/model/mVImageMeasureTypes.h"
#include "framework/mVCaseImageType.h"
#include "framework/mVForm.h"
#include "framework/mVGuideWorker.h"
#include "framework/mVPage.h"

#include <memory>
#include <tuple>
#include <utility>

class OpenGLView;
class mVAstImage;
class mVImage;
class mVImageMeasure;
class mVImagePoint;
class mVMeasureData;
class mVOpenGLRender;
class mVScreenPoint;
class mVVector;
class mVView;

// Shows one case photo over the case view with the model hidden; the base of the measuring
// pages, which place landmarks on the photo. Without a loaded photo the page holds no image
// shape and every callback does nothing.
class ImageMeasurePage : public mVPage
{
    Q_OBJECT

public:
    // parent: the case view.
    ImageMeasurePage(mV::CaseImageType imageType, int tabBtnId, QWidget* parent);
    ~ImageMeasurePage() override;
    ImageMeasurePage(const ImageMeasurePage&) = delete;
    ImageMeasurePage& operator=(const ImageMeasurePage&) = delete;

    // The photo keeps this far left of the panel beside it (points); a room narrower than
    // kLeastPhotoWidth left of that gap is no room: the photo then takes the whole view.
    static constexpr int kPhotoPanelGap = 10;
    static constexpr int kLeastPhotoWidth = 120;

    void Initialize() override;
    bool IsDummy() const override;
    // Places the panel near the view's right edge, no taller than the room below its place
    // (its table then scrolls); when the view's size or the panel's place changed since the
    // photo was fitted (a resized window, another layout), fits the photo again, whole beside
    // the panel.
    void SetPosition() override;
    // A press on a landmark starts dragging it.
    void MousePressCallback(const mVScreenPoint& point, Qt::MouseButton button) override;

    // The description of the landmark under the cursor, or no tool tip.
    void UpdateToolTip(const mVScreenPoint& point);
    // "请选择：" and the next landmark to place; hidden when none is left (or no measure).
    void UpdateWizard(const mVImageMeasure* measure);

    mVAstImage* GetImageShape() const { return m_imageShape; }
    const mVImage* GetImage() const { return m_image.get(); }

protected:
    // The form's layout widget follows the page's size from now on, so that a shortened
    // panel shortens its table, which then scrolls. Call after setupUi; the form's height is
    // the most the panel takes.
    void FollowPageSize(QWidget* content);
    OpenGLView* HostView() const;
    mVOpenGLRender* Render() const;
    mVView* ActiveView() const;
    // The case model's measure data; null without a host view.
    mVMeasureData* MeasureData() const;
    // The shape's landmark under the press; -1 when the photo or no landmark is hit.
    int PressedLandmark() const;
    // Places the measure's next landmark at point; false outside the photo or when none is
    // left.
    bool PlaceLandmark(mVImageMeasure& measure, const mVScreenPoint& point);
    // Moves the shown landmark at index and the measure's landmark of its tag to point.
    void DragLandmark(mVImageMeasure& measure, int index, const mVScreenPoint& point);
    // With the left button held during a drag, moves the pressed landmark of measure to
    // point; false when nothing was moved.
    bool DragPressed(mVImageMeasure* measure, const mVScreenPoint& point, Qt::MouseButtons buttons);
    // Ends a drag on release; false when none was under way.
    bool EndDrag();
    // The model's measure of type, its landmarks shown on the photo; without one a new
    // measure, held in created until OK hands it over.
    template <class Measure>
    Measure* FindOrCreateMeasure(ImageMeasureType type, std::unique_ptr<mVImageMeasure>& created)
    {
        if (auto* stored = dynamic_cast<Measure*>(StoredMeasure(type)))
        {
            ShowLandmarks(*stored);
            return stored;
        }
        auto fresh = std::make_unique<Measure>();
        Measure* measure = fresh.get();
        created = std::move(fresh);
        return measure;
    }
    // The screen point of a landmark on the photo as shown.
    mVScreenPoint ScreenPointOf(const mVImagePoint& point) const;
    // The direction from landmark first to landmark second on the photo itself (its pixels,
    // y down) and its perpendicular: the same wherever and however the photo is shown. False
    // unless both are placed apart.
    bool AxesBetween(const mVImageMeasure* measure, ImagePointTag first, ImagePointTag second,
                     mVVector& u, mVVector& v) const;
    // A direction on the photo (its pixels) as the unit direction it is shown in on screen.
    mVVector OnScreen(const mVVector& direction) const;
    // Turns the photo so that u lies level (true), or back to angle 0.
    void LevelPhoto(bool level, const mVVector& u);
    // OK: a complete measure goes to the model when it holds none of its kind yet (created
    // is then handed over); else the warning, and false.
    bool StoreMeasure(const mVImageMeasure& working, std::unique_ptr<mVImageMeasure>& created);
    // Cancel: the model's measure of the backup's kind gets the backup's landmarks.
    void RestoreMeasure(const mVImageMeasure& backup);

    mV::CaseImageType m_imageType;
    std::unique_ptr<mVImage> m_image;   // null until Initialize and when loading failed
    mVAstImage* m_imageShape = nullptr; // owned; handed to the renderer
    mVGuideWorker m_guide;

private:
    mVImageMeasure* StoredMeasure(ImageMeasureType type) const;
    void ShowLandmarks(const mVImageMeasure& measure);
    // Fits the photo, as it is turned, into the active view left of RoomRight. Only the
    // display changes: landmarks keep their places on the photo.
    void FitPhoto();
    // The view's x where the photo's room ends: short of the panel and its operation bar;
    // unbounded for a page without a panel.
    int RoomRight() const;
    // The active view's size and RoomRight now; zeros without a view.
    std::tuple<int, int, int> FitRoom() const;

    int m_dragIndex = -1;                   // the shown landmark being dragged, or -1
    int m_formHeight = 0;                   // the form's own height; 0 for a page without a panel
    std::tuple<int, int, int> m_fittedTo{}; // the FitRoom the photo was last fitted into
};
