#pragma once

#include "framework/mVCaseImageType.h"
#include "framework/mVTabView.h"

#include <QList>
#include <QSplitter>
#include <QString>
#include <memory>
#include <vector>

class QTabWidget;
class ModelView;
struct STTreatmentEntityListResults;
class mVImageButton;
class mVPage;
class mVReviewPlanForm;
class PageHostRecord;

// The ids of a case tab's tool buttons, which also name the pages they open and the overlays
// a view asks its own tab for (IsToolChecked). Adjacent gaps has no button: a modified step
// asks for them. No underlying type is written: Qt's translation extractor misreads one and
// loses the class below, whose texts then go unchecked.
enum ToolButton
{
    BtnToothFdi = 4001,
    BtnGrid = 4002,
    BtnAttaches = 4003,
    BtnBrackets = 4004,
    BtnOverlap = 4005,
    BtnCompare = 4006,
    BtnSection = 4007,
    BtnAdjacentGaps = 4008,
    BtnOcclusalContact = 4009,
    BtnIPR = 4010,
    BtnToothMove = 4011,
    BtnMultiPlan = 4012,
    BtnMultiView = 4013,
    BtnTrackJaw = 4014,
};

// Whether the tool button opens a page; the others switch a display of the case on or off.
bool OpensPage(int toolButtonId);

// The server plan a case tab shows, as it was opened: what a modified plan is saved and
// submitted under, whichever tab was opened last.
struct TabPlanRecord
{
    QString patientNo;
    QString caseNo;
    QString planId;
    QString recipeType;
};

// The content of one case tab: two case views side by side (the second only while a second
// plan is compared), a stage strip under each, and the photo gallery and side panes on the
// right. Receives the tool-button clicks and the strips' step changes.
class ModelTabView : public QSplitter, public mVTabView
{
    Q_OBJECT

public:
    explicit ModelTabView(QWidget* parent = nullptr);
    ~ModelTabView() override;
    ModelTabView(const ModelTabView&) = delete;
    ModelTabView& operator=(const ModelTabView&) = delete;

    QString GetTitle() const override;
    void OnTabButtonClicked(int id) override;
    void EnterFunction(int id) override;
    void ExitFunction() override;
    void SwitchStepCallback(int stage, int step, int reason) override;
    std::unique_ptr<mVImage> GetViewSnapshot() const override;

    void RefreshReviewForm();
    void RefreshSecondReviewForm();
    void BuildSidePanes();
    void CheckAlignerButtons();
    void RemoveTrackJawButton();
    void ShowReviewForm(bool show);
    void SetToolButtonsEnabled(bool enable);
    void SetCompareButtonsEnabled(bool enable);
    bool IsSecondPlanShown() const;
    // Whether this tab's tool button of id is checked, whichever tab is shown: its views draw
    // with their own tab's states. False for an id without a button.
    bool IsToolChecked(int id) const;
    // A plan modification is under way and has changed the plan since it began or was last
    // saved: its edits reach the server only when it is saved.
    bool HasUnsavedModification() const;
    // A strip is recording a video, which the tab's end would cut short.
    bool IsExporting() const;
    // Shows the second view and makes the multi-plan page over the case's plans; null (and
    // nothing shown) when the page is refused.
    mVPage* OpenMultiPlanPage(int tabBtnId, const std::vector<STTreatmentEntityListResults>& plans);
    void SetPlanRecord(const TabPlanRecord& record) { m_planRecord = record; }
    const TabPlanRecord& GetPlanRecord() const { return m_planRecord; }
    // The plan the second view shows: its address, and the name the multi-plan page's menu
    // gave it, which outlives the page. Both are empty until a plan was shown.
    void SetSecondPlanAddress(const QString& address) { m_secondPlanAddress = address; }
    const QString& GetSecondPlanAddress() const { return m_secondPlanAddress; }
    void SetSecondPlanName(const QString& name) { m_secondPlanName = name; }
    const QString& GetSecondPlanName() const { return m_secondPlanName; }

    ModelView* GetFirstView() const { return m_firstView; }
    ModelView* GetSecondView() const { return m_secondView; }
    mVReviewPlanForm* GetFirstStrip() const { return m_firstStrip; }
    mVReviewPlanForm* GetSecondStrip() const { return m_secondStrip; }
    QTabWidget* GetSideTabs() const { return m_sideTabs; }

signals:
    void signTwoPlan(QString planFileUrl);

public slots:
    void OnImageSelected(mV::CaseImageType type);
    void OnCloseMultiPlanView();

private:
    mVImageButton* FindTabButton(int id) const;
    bool IsChecked(int id) const;
    void CheckButton(int id, bool checked) const;
    void EnableButtonState(int id, bool enable) const;
    // Greys the button of id while page is the first view's active page, and gives it its
    // normal look again when page is destroyed, if it still looks disabled then.
    void DisableWhileOpen(int id, const mVPage* page);
    void OnWireSelected(bool on);
    // The multi-view layout is left before a page or a photo opens over the first view.
    void LeaveMultiView();
    // Brackets the opening of a page (defined with the tab).
    class PageOpening;
    // Fetches what the page of the tool button id needs before it opens (the jaw motion's
    // record into the first model, the case's plans); false after the warning that says why
    // it did not come. True for a button that opens no page now.
    bool FetchPageData(int id, std::vector<STTreatmentEntityListResults>& plans);
    // The newest record leaves the list and is given back.
    void GiveBackNewestRecord();
    // Closes the page the button of id opened as the page's cancel does, the page open over
    // it first; false when no such page is open or waiting.
    bool CancelPageOf(int id);

    ModelView* m_firstView = nullptr;          // owned
    mVReviewPlanForm* m_firstStrip = nullptr;  // owned
    QTabWidget* m_sideTabs = nullptr;          // owned
    QSplitter* m_viewsSplitter = nullptr;      // child
    ModelView* m_secondView = nullptr;         // owned
    mVReviewPlanForm* m_secondStrip = nullptr; // owned
    QList<int> m_savedViewSizes;
    TabPlanRecord m_planRecord;
    QString m_secondPlanAddress;
    QString m_secondPlanName;
    // What each page found, the open page's last; a page opened over the multi-plan page
    // keeps that page in its record.
    std::vector<std::unique_ptr<PageHostRecord>> m_pageRecords;
};
