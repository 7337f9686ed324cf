#pragma once

#include "core/model/mVPlanStage.h"
#include "framework/mVToolbar.h"
#include "kit/mV.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

#include <QOpenGLWidget>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BracketOperationForm;
class QButtonGroup;
class QPushButton;
class mVAstTransform;
class mVBracket;
class mVBracketStage;
class mVEntity;
class mVImageButton;
class mVModel;
class mVOpenGLRender;
class mVPage;
class mVScreenPoint;
class mVTooth;
class mVToothStep;
class ToothOperationForm;
class mVView;
class OpenGLView;

// The view-direction bar over the active view: one jaw, or one of the seven orientations.
class ViewOpBar : public mVToolbar
{
    Q_OBJECT

public:
    explicit ViewOpBar(OpenGLView* owner);

    bool Process(int id) override;
    // Places the buttons whole inside area (the active view, widget points), clear of every
    // rectangle of keepClear (the teeth the view draws, the switch button): in as few rows as
    // fit, centred across the view's top, or in a block at its top left or top right corner,
    // beside the arch; with smaller buttons where the full-size ones fit nowhere. Where
    // nothing fits, the smallest buttons in centred rows at the top.
    void PlaceIn(const QRect& area, const std::vector<QRect>& keepClear);

private:
    // The buttons of size buttonSize in rows of perRow, each row centred in block.
    void Arrange(const QRect& block, int perRow, const QSize& buttonSize);

    OpenGLView* m_owner;
};

// The program's 3D widget: owns one case model, the renderer that draws it, the active
// function page and the view-direction bar, and turns input into view changes.
class OpenGLView : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit OpenGLView(QWidget* parent = nullptr);
    ~OpenGLView() override;
    OpenGLView(const OpenGLView&) = delete;
    OpenGLView& operator=(const OpenGLView&) = delete;

    virtual void UpdateAppliances();
    virtual void OnStepModified(int step);

    mVModel* GetModel() const { return m_model; }
    mVOpenGLRender* GetRender() const { return m_render; }
    mVPage* GetActivePage() const { return m_activePage; }
    mVAstTransform* GetManipulator() const { return m_manipulator; }
    mVBracketStage* GetBracketStage() const { return m_bracketStage; }
    ViewOpBar* GetViewOpBar() const { return m_viewBar; }
    mVImageButton* GetSwitchViewButton() const { return m_switchBtn; }
    QPushButton* GetModifyButton() const { return m_modifyBtn; }

    // Takes ownership of page (may be null); closes the open page first.
    void SetActivePage(mVPage* page);
    // The open page leaves the view without closing: hidden with its bar, it waits with the
    // caller while another page is open. Null when none is open.
    std::unique_ptr<mVPage> SuspendActivePage();
    // A page taken out by SuspendActivePage becomes the open page again; the open page, if
    // any, is closed first.
    void ResumePage(std::unique_ptr<mVPage> page);
    // orient is one of mV::ViewOrient; another value with a view frame only fits the views.
    void SetViewOrient(mVView* view, int orient);
    void SetJawVisible(mVView* view, bool upper, bool lower);
    // False when the view hides every body of the jaw (scan, gum and teeth), as
    // SetJawVisible does.
    bool IsJawShown(const mVView& view, bool upper) const;
    void SwitchSingleOrDoubleView(bool single);
    void SwitchMultiView(bool on);
    void ShowSwitchViewButton(bool show);
    void ShowViewOpBar(bool show);
    void ShowModifyButton(bool show);
    void LayoutOverlayWidgets();
    // The open page's panel, with `above` points above it where its bar stands, keeps the
    // views clear: they are laid out in the largest part of the widget beside, above or below
    // what the panel covers of it, so that the panel covers no tooth. The page tells it as it
    // places itself; closing or suspending the page gives the views the widget back.
    void KeepViewsClearOf(const QWidget& panel, int above);
    void SyncApplianceVisibility(mVView* view);
    void DeselectAll();
    void ClearSelection();
    void RemoveEntity(mVEntity* entity);
    int GetCurrentStep() const;
    void FitView();

    // True once initializeGL has set up the renderer and its first view.
    bool IsGLReady() const { return m_glReady; }

    // Plan modification: the buttons, the forms, the saved poses and the manipulator.
    void CreatePlanModifyBar();
    void ShowAdjustPopup();
    void ShowOperationForms(bool show);
    void SaveBracketBackup();
    void SaveTargetStepBackup();
    void UpdateTransformHandle();
    // The tooth's step matrix at the current step of the active stage; identity without one.
    mVMatrix GetToothStepMatrix(mVTooth* tooth) const;
    // Seats the bracket on its tooth under the bracket stage's system.
    bool SeatBracket(mVBracket* bracket) const;
    QPushButton* GetSavePlanButton() const { return m_savePlanBtn; }
    QPushButton* GetInstructionsButton() const { return m_instructionsBtn; }
    QButtonGroup* GetAdjustGroup() const { return m_adjustGroup; }
    BracketOperationForm* GetBracketForm() const { return m_bracketForm; }
    ToothOperationForm* GetToothForm() const { return m_toothForm; }
    mVBracket* GetSelectedBracket() const { return m_selectedBracket; }
    mVTooth* GetSelectedTooth() const { return m_selectedTooth; }
    const std::vector<mVBracket>& GetSavedBrackets() const { return m_savedBrackets; }
    const std::vector<mVToothStep>& GetSavedTargetSteps() const { return m_savedTargetSteps; }
    // The active plan at one moment: its record as a plan file holds it, its active stage and
    // copies of that stage's brackets and target steps (what the backups would take).
    struct PlanState
    {
        std::string record; // empty without an active plan
        mVPlanStage stage;
        std::vector<mVBracket> brackets;
        std::vector<mVToothStep> targetSteps;
    };
    PlanState CurrentPlanState() const;
    // The active plan's record as a plan file holds it; empty without an active plan.
    std::string ActivePlanRecord() const;
    // A state the server has becomes the saved one: the forms measure offsets from its poses,
    // cancelling a modification of final positions returns to its stage, and the plan counts
    // as changed only once it differs from its record.
    void KeepAsSaved(const PlanState& saved);
    // The active plan as it is now is the one a modification changes: it counts as changed
    // once its record differs from this one (or from the record KeepAsSaved was given).
    void MarkPlanUnchanged() { m_unchangedRecord = ActivePlanRecord(); }
    // Whether the active plan's record differs from the unchanged one: what a cancel or a
    // close would drop.
    bool IsPlanChanged() const { return ActivePlanRecord() != m_unchangedRecord; }
    // The active stage as it was when a modification began; cancelling restores it.
    const mVPlanStage& GetBackupStage() const { return m_backupStage; }
    void SetBackupStage(const mVPlanStage& stage) { m_backupStage = stage; }
    // True while brackets are adjusted, false for final positions.
    bool IsBracketMode() const { return m_bracketMode; }
    void SetBracketMode(bool on) { m_bracketMode = on; }
    // The bracket stage that placing and seating work on (a re-read plan brings a new one).
    void SetBracketStage(mVBracketStage* stage) { m_bracketStage = stage; }

public slots:
    void OnBtnClickedSwitchView();
    void UpdateBracketSlot(int index, bool translate, bool positive, double amount);
    void UpdateToothSlot(int index, bool translate, bool positive, double amount);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    // A child widget shown, hidden, moved or resized changes what it covers of the views:
    // the notes are laid out anew.
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Work that needs the views waits for the first initializeGL; of each kind only the
    // latest request is kept, and the kinds run in this order.
    enum class Deferred
    {
        Layout,
        Step,
    };
    void RunWhenReady(Deferred kind, std::function<void()> work);

    // The steps of plan modification run by the input handlers.
    void ModificationPick(const mVScreenPoint& point);
    void DragAdjust(const mVScreenPoint& last, const mVScreenPoint& point, bool constrain);
    void EndDragAdjust();
    // Ends a drag of the manipulator, when one is under way, as a left release does.
    void EndManipulatorDrag();
    void NudgeBracket(int key);
    void PlaceBracketsAutomatically();
    // The saved copy with the FDI number; null when none.
    const mVBracket* SavedBracket(int fdi) const;
    const mVToothStep* SavedTargetStep(int fdi) const;

    QPushButton* m_modifyBtn = nullptr; // plan modification; null until it is created
    QPushButton* m_savePlanBtn = nullptr;
    QPushButton* m_instructionsBtn = nullptr;
    mVAstTransform* m_manipulator = nullptr; // owned; handed to the renderer
    mVBracket* m_selectedBracket = nullptr;
    mVTooth* m_selectedTooth = nullptr;
    mVBracketStage* m_bracketStage = nullptr;
    std::vector<mVBracket> m_savedBrackets;
    std::vector<mVToothStep> m_savedTargetSteps;
    mVPlanStage m_backupStage;
    std::string m_unchangedRecord; // the active plan's record at a modification's start or save
    bool m_bracketMode = false;
    QWidget* m_adjustPopup = nullptr; // child; the latest popup
    QPushButton* m_btnBracketModify = nullptr;
    QPushButton* m_btnFinalPosition = nullptr;
    QButtonGroup* m_adjustGroup = nullptr;         // child
    BracketOperationForm* m_bracketForm = nullptr; // child
    ToothOperationForm* m_toothForm = nullptr;     // child
    QString m_bkgResource;
    mVOpenGLRender* m_render = nullptr;   // owned; borrows the model
    mVModel* m_model = nullptr;           // owned
    mVPage* m_activePage = nullptr;       // owned; null when no page is open
    ViewOpBar* m_viewBar = nullptr;       // owned
    mVImageButton* m_switchBtn = nullptr; // child

private:
    void ArcballRotate(const mVScreenPoint& point);
    void BracketFollowsManipulator();
    void ToothFollowsManipulator();
    void ShowBracketOffset();
    void ShowToothOffset();
    // Seats the selected bracket where it was moved to and shows it there with its offset.
    void ReseatSelectedBracket();
    void AfterLayoutChange();
    // Lays the views out over ViewsArea.
    void LayoutViews();
    // Where the views go, in widget points: the widget left of SideColumnWidth, less what the
    // open page's panel takes (KeepViewsClearOf).
    QRect ViewsArea() const;
    // Sets what the page's panel covers (empty: nothing) and lays the views out anew.
    void SetPageArea(const QRect& taken);
    // The width of the column at the right, beside the views, that holds a modification's
    // buttons and form while it runs, and the modify button alone in five views; 0 otherwise.
    // It takes at most half the widget, so the views keep a width of their own.
    int SideColumnWidth() const;
    // The plan-modify buttons not hidden, from the right.
    std::vector<QPushButton*> ShownPlanButtons() const;
    // A layout of two or five views records the single view as it found it (camera and
    // jaws shown), and leaving it gives that view back, whichever view was active.
    void RecordSingleView();
    void LeaveLayout();
    // The plan-modify buttons in a row at the bottom right of the view in the drawing area's
    // bottom-right corner, or of the column beside the views: in every layout clear of
    // the direction bar and the switch button (over the active view's top) and of the forms
    // (top right), and still while the reviewer clicks from view to view.
    void PlacePlanButtons();
    // Gives every view the rectangles the child widgets shown over it cover (the direction
    // bar's and the plan buttons, the forms, a page with its bar), in widget points.
    void SetCoveredRects();
    mVView* ActiveView() const;
    // For every tooth the view draws, the rectangle (widget points) that holds it under the
    // view's camera as it stands now, at the step shown, at the start and at the active
    // stage's target.
    std::vector<QRect> TeethRectsIn(const mVView& view) const;
    // Frees the renderer's GL objects while the context that holds them is about to end.
    void ReleaseGL();

    bool m_glReady = false;
    QRect m_pageArea; // widget points the open page's panel and bar cover; empty for none
    std::map<Deferred, std::function<void()>> m_deferred;
    struct SingleViewRecord
    {
        mVXForm camera;
        bool upper;
        bool lower;
    };
    std::optional<SingleViewRecord> m_singleView; // while a layout is shown
};
