#pragma once

#include "framework/mVMainWnd.h"
#include "framework/mVTabView.h"
#include "framework/mVWebWidget.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

class MainWindow;
class ModelTabView;
class ModelView;
class QAbstractButton;
class QLabel;
class WaitNote;
class mVCaseInfo;
class mVPlan;

// The workbench tab: the case server's workbench page, with the open-case button (when
// offline work is configured) and the reload button.
class WebView : public mVWebWidget, public mVTabView
{
    Q_OBJECT

public:
    explicit WebView(MainWindow* window);
    ~WebView() override;

    void OnTabButtonClicked(int id) override;
};

// The program's window: the workbench tab and one case tab per opened case, filled by the
// workbench page through the web bridge or from a local case folder.
class MainWindow : public mVMainWnd
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Opens a server case's plan. Another case is offered for closing before anything of it is
    // fetched; the tabs the plan replaces, the current-case record and its photos stay as they
    // are until everything the new tab shows has come, and stay so when the opening fails or
    // is given up.
    void ViewPlan(const QString& patientId, const QString& patientName, const QString& caseId,
                  const QString& treatmentId, const QString& checkTag) override;
    void DownloadRecordRevisit(const QMap<QString, QString>& values) override;
    // Opens the case of a local case folder. The open case, its tabs and the current-case
    // record with its photos stay as they are until the user agreed and the folder's case and
    // its photos have come, and stay so when the opening fails or is given up.
    void OpenLocalCase(const QString& folder);

    bool DownloadModelFile(const QString& url);
    bool DownloadMeasureFile(const QString& url);
    bool DownloadPlanFile(const QString& planId, const QString& url);
    static bool LoadBracketKitZip(const QString& bracketId);
    static bool LoadMultiBracketKitZip(const QString& bracketId);
    void FillCaseInfo(bool toCurrentCase, mVCaseInfo* info);
    void CloseCaseTabs();

    ModelTabView* GetCurrentCaseTab() const { return m_currentTab; }
    const QMap<int, ModelTabView*>& GetCaseTabs() const { return m_caseTabs; }
    WebView* GetWebView() const { return m_webView; }
    // True while an opening, a plan's save or any other work runs that waits on the server;
    // another is refused meanwhile, and closing the window calls it off (after the question
    // about unsaved modifications): the window closes once it has unwound.
    bool IsBusy() const;
    // While the window is busy or a dialog waits for an answer, says so and answers true:
    // every road to an opening and every page message asks this first, so a second one is
    // refused at once. The refusal is a line of the note at the window's foot, under the wait
    // it names, saying what holds the action (the work under way, or the box up); it returns
    // at once, a later refusal replaces it, and it goes with what held the action: the wait,
    // the dialog or the box. True without a word once the window is closing.
    bool RefuseWhenBusy() override;
    // The note at the window's foot that says what the wait under way waits for (or that the
    // window is closing); hidden while nothing is waited for. Its button gives the wait up.
    const QLabel* GetWaitNote() const;
    QAbstractButton* GetWaitGiveUp() const;
    // The note's line that tells the refusal; hidden while none is told.
    const QLabel* GetWaitRefusal() const;

public slots:
    // Loads the plan at planFileUrl into the second view of the tab that asked, with its
    // case's model and measures; the current tab for a direct call.
    void viewMultiPlan(QString planFileUrl);
    // Plan modification of a server plan; each acts on the tab whose buttons were used.
    void on_modifyPlanSlot();
    void on_savePlanSlot();
    void on_InstructionsSlot();
    void on_PlanModifySelect(int id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class BusyScope;
    // Once nothing is busy any more: the refusal goes, and a close agreed to meanwhile is
    // carried out.
    void OnBusyEnded();
    // "<the shown case's title> - <application name>", or the application name alone while
    // no case tab is shown.
    void UpdateWindowTitle();
    // Takes a failed server opening back: the new tab goes and the previous current case tab is
    // current again; the tab shown is left as it was.
    void DropFailedTab(ModelTabView* tab, ModelTabView* previous);
    // The case tabs open now: those in the map and a local one.
    QList<ModelTabView*> OpenCaseTabs() const;
    // Asks before tabs close: whether edits not yet saved may go when one of them holds
    // some and whether a video being exported may be dropped, else question (none: nothing
    // to ask). True when they may close.
    bool MayClose(const QList<ModelTabView*>& tabs, const QString& question);
    // Asks before the window closes; while a submission waits for the server's answer, first
    // whether it may close without knowing whether the server took the plan.
    bool MayCloseWindow();
    // Downloads a plan file and opens it into view's model as the active plan; null after a
    // warning.
    mVPlan* OpenServerPlan(ModelView& view, const QString& planId, const QString& url);
    // The server tab that sent the signal (itself, or through its plan-modify buttons); the
    // current tab for a direct call.
    ModelTabView* SendingTab() const;
    void ConnectPlanModifyBar(ModelView& view);
    void EnterModification(ModelTabView& tab);
    void CancelModification(ModelTabView& tab);
    // Replaces the modified plan by the server's; false (nothing changed) when it fails.
    bool ReloadServerPlan(ModelTabView& tab);
    // What cancelling and saving share when modification ends.
    void EndModification(ModelTabView& tab);

    WebView* m_webView = nullptr;         // child
    ModelTabView* m_currentTab = nullptr; // owned (in the map or a local tab)
    QMap<int, ModelTabView*> m_caseTabs;  // owned
    bool m_busy = false;
    QString m_busyRefusal;          // what a refusal says while m_busy
    bool m_closeRequested = false;  // agreed while busy: closes when the work has unwound
    WaitNote* m_waitNote = nullptr; // child: the note of the wait under way and the refusal
    // The plan ids whose last submission went out with no answer saying whether the server
    // took it: the next save of one asks before it submits again.
    QSet<QString> m_unsettledPlans;
    // The tab whose plan was sent for submission, while the server's answer is waited for.
    QPointer<ModelTabView> m_submitting;
};
