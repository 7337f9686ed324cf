#pragma once

#include "framework/mVForm.h"
#include "framework/mVPage.h"

#include <memory>
#include <vector>

class QSlider;
class ModelView;
class mVArchCurve;
class mVAstObject;
class mVAstPlane;
class mVMesh;
class mVPlane;
class mVPoint;
class mVVector;
class mVView;

// A cross section of the teeth perpendicular to the upper dental arch: the slider moves the
// section along the arch; the teeth the view shows near the arch point are cut where they
// stand at the step shown, their outlines drawn and filled per jaw, and the view clipped at the
// section and turned to look along the arch.
class SectionViewPage : public mVPage
{
    Q_OBJECT

public:
    static constexpr double kCutRadius = 25.0;
    static constexpr double kPlaneSize = 25.0;
    static constexpr int kSliderMax = 200;
    // How far in front of the section the view is clipped, in millimetres.
    static constexpr double kClipMargin = 0.01;
    // The panel's width and its margin from the view's right and bottom edges, where the view
    // has room for them; in a narrower view the panel narrows down to kMinPanelWidth and
    // keeps kNarrowMargin from the edges. Pixels.
    static constexpr int kPanelWidth = 600;
    static constexpr int kMargin = 50;
    static constexpr int kNarrowMargin = 10;
    static constexpr int kMinPanelWidth = 120;
    // The slider's distance from the panel's left and right edges.
    static constexpr int kSliderInset = 20;

    SectionViewPage(int tabBtnId, QWidget* parent);
    ~SectionViewPage() override;
    SectionViewPage(const SectionViewPage&) = delete;
    SectionViewPage& operator=(const SectionViewPage&) = delete;

    void Initialize() override;
    void SetPosition() override;
    bool ShowReviewForm() const override { return true; }
    // The teeth moved: the section is cut again where they now stand.
    void ChangeStepCallback() override;
    // Teeth shown or hidden in the view: only those it shows are cut.
    void ChangeEntityVisibleCallback(mVView* view) override;

    // The least-squares plane of every tooth's feature vertices (mesh coordinates); null
    // when fewer than three points or no fit.
    std::unique_ptr<mVPlane> FitOcclusalPlane() const;
    // Fills the closed loop (its last point not repeating the first) lying in plane; null
    // for fewer than three points or when the loop cannot be triangulated.
    static std::unique_ptr<mVMesh> TriangulateLoop(const mVPlane& plane,
                                                   const std::vector<mVPoint>& points);
    void ClearSections();
    void UpdateSection();

    QSlider* GetSlider() const { return m_slider; }
    const mVArchCurve* GetArchCurve() const { return m_archCurve.get(); }
    const mVAstPlane* GetPlaneShape() const { return m_planeShape; }
    const std::vector<mVAstObject*>& GetSections() const { return m_sections; }

public slots:
    void slotSliderValueChanged(int value);

private:
    // The arch point at the slider's position and the arch's tangent there; false when the
    // curve gives no derivative.
    bool ArchPointAt(mVPoint& point, mVVector& tangent) const;
    // Replaces the sections by the cuts of the teeth the active view shows, as it places them,
    // with the plane through point normal to tangent; clips the view there when any tooth is
    // cut.
    void CutTeeth(const mVPoint& point, const mVVector& tangent);
    // CutTeeth at the slider's position, the view left turned as it is.
    void Recut();

    QSlider* m_slider = nullptr; // child
    ModelView* m_view;
    std::unique_ptr<mVArchCurve> m_archCurve;
    mVAstPlane* m_planeShape = nullptr; // handed to the renderer
    std::vector<mVAstObject*> m_sections;
};
