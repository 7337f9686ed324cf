// Nothing that arrives while the window waits acts on what the wait returns to. Each wait that
// runs the event loop (an opening's server call, its case file and photo downloads, a page's
// download or list, the second plan, the upload, the submission, the server plan reloaded on
// cancelling, the diagnosis record) is held at the stand-in, and meanwhile a user or the page
// takes one road: the control that started it again, every button and tab of every window, the
// keys, the page's opening message, the close, or gives the wait up (the note's 取消, Escape),
// also while the refusal of the page's message is told.
// After the release the program lives, nothing was sent twice, no refusal is left up, and the
// state is what the one action gives (or, after the close, the window has closed; after giving
// up, the state is as before the action, no box was shown and nothing was sent after). A
// submission sent cannot be taken back: its note offers no 取消, and it goes on to the answer.
#include "AppTestCase.h"
#include "MainWindowFixture.h"
#include "PlanModifyFixture.h"
#include "app/ImageMeasurePage.h"
#include "app/MultiPlanPage.h"
#include "app/PlanDialogs.h"
#include "app/TrackJawPage.h"
#include "common/CurrentCaseFields.h"
#include "common/ScratchDir.h"
#include "framework/PhotoFixtures.h"
#include "framework/mVCallOff.h"
#include "framework/mVCaseImageType.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVEventWait.h"
#include "framework/mVImageButton.h"
#include "framework/mVJsContext.h"
#include "framework/mVPage.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVTabView.h"
#include "framework/mVTabWidget.h"
#include "tools/samplecase/mVSampleCase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWebEnginePage>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qpa/qwindowsysteminterface.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using namespace app_test;
using namespace test_framework;

enum class Wait
{
    Opening,    // the case's record, as a plan opens
    CaseFile,   // the model file of the opening
    Photos,     // a case photo of the opening
    JawMotion,  // the jaw-motion page's record
    PlanList,   // the multi-plan page's list
    SecondPlan, // the second plan's files, as the multi-plan page opens
    Upload,     // the saved plan to the object store
    Submission, // the plan and comment to the server, from the comment dialog
    Reload,     // the server's plan, as a bracket modification is cancelled
    Record,     // the diagnosis record to a file
};

enum class Road
{
    SameControl, // a click and a double click on what started the wait, or its message again
    EveryButton, // a click on every button and tab of every window shown, but 取消
    Keys,        // Delete, Ctrl+Z, Enter and Space
    PageMessage, // the workbench asks to open another plan
    Close,       // the window's close, as the window manager delivers it
    // What was open when the wait began (WhatWasOpenTest):
    MenuOpen,       // the tool row's "»" menu, open as the wait begins
    LastWaitsBox,   // a box that the wait before opened, clicked during this one
    WebViewResized, // the window resized during the wait, the workbench shown
    // Giving the wait up, through the window system as a user does.
    GiveUp, // a click on the note's 取消
    Escape, // Escape pressed in the window
    // The same while the refusal of the page's opening is told.
    RefusedGiveUp,
    RefusedEscape,
};

const char* const kWaitNames[] = {"Opening",    "CaseFile", "Photos",     "JawMotion", "PlanList",
                                  "SecondPlan", "Upload",   "Submission", "Reload",    "Record"};
// What the window's note says during each wait.
const char* const kNoteTexts[] = {"Downloading the case files...",
                                  "Downloading the case files...",
                                  "Downloading the case photos...",
                                  "Downloading the jaw motion record...",
                                  "Fetching the plan list...",
                                  "Downloading the second plan...",
                                  "Uploading the plan...",
                                  "Submitting the plan... (once sent, it cannot be called off)",
                                  "Downloading the plan from the server...",
                                  "Downloading the diagnosis record..."};
const char* const kRoadNames[] = {"SameControl", "EveryButton", "Keys",          "PageMessage",
                                  "Close",       "MenuOpen",    "LastWaitsBox",  "WebViewResized",
                                  "GiveUp",      "Escape",      "RefusedGiveUp", "RefusedEscape"};

const QString kOpeningRefusal =
    QStringLiteral("Another case is being opened. Please wait until it is shown.");
const QString kSaveRefusal =
    QStringLiteral("The plan is being saved. Please wait until it is uploaded.");
const QString kSubmitRefusal =
    QStringLiteral("The plan is being submitted. Please wait for the server's answer.");
const QString kTaskRefusal = QStringLiteral("Please finish the current task first.");
const QString kSecondPlanRefusal =
    QStringLiteral("The second plan is being loaded. Please wait until it is shown.");
// A box up, nothing waited for, holds what is asked.
const QString kBoxRefusal = QStringLiteral("Please close the message box first.");
// A wait outside the window's own work (a page's data) is named in its refusal.
const QString kWaitRefusalEnd = QStringLiteral(" Please wait until it is done.");

using Case = std::tuple<Wait, Road>;

// Where the note's 取消 stands in the window.
QRect GiveUpPlace(const MainWindow& window)
{
    const QAbstractButton* giveUp = window.GetWaitGiveUp();
    return {giveUp->mapTo(&window, QPoint()), giveUp->size()};
}

// Gives the window's wait up through the window system, as a user does: a click on the note's
// 取消 (where the user saw it stand: at), or Escape (road).
void GiveUpTheWait(MainWindow& window, Road road, const QRect& at)
{
    QWindow* handle = window.windowHandle();
    if (road == Road::Escape || road == Road::RefusedEscape)
        return QTest::keyClick(handle, Qt::Key_Escape);
    QTest::mouseClick(handle, Qt::LeftButton, {}, at.center());
}

void GiveUpTheWait(MainWindow& window, Road road)
{
    GiveUpTheWait(window, road, GiveUpPlace(window));
}

bool IsRefusal(const QString& text)
{
    return text == kOpeningRefusal || text == kSaveRefusal || text == kSubmitRefusal ||
           text == kTaskRefusal || text == kSecondPlanRefusal || text == kBoxRefusal ||
           text.endsWith(kWaitRefusalEnd);
}

// A refusal of the window is told in its note.
bool RefusalUp(const MainWindow& window)
{
    return IsRefusal(WaitRefusalText(window));
}

// The path of a file address the stand-in serves.
QString PathOf(const QString& url)
{
    return QUrl(url).path(QUrl::FullyEncoded);
}

// Answers the dialogs of the roads by what they are, not by their order: the comment dialog
// gets a comment and its submit, the file dialog the record's target, the question about a
// modification Yes (the close agreed to), any other message box Ok.
class Answers
{
public:
    explicit Answers(QString target) : m_target(std::move(target))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start(10);
    }

    // The texts of the message boxes answered, and whether the comment dialog was.
    const QStringList& Boxes() const { return m_boxes; }
    bool Commented() const { return m_commented; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_answered)
            return;
        if (auto* dialog = qobject_cast<MultiLineInputDialog*>(modal))
        {
            m_answered = modal;
            m_commented = true;
            dialog->GetTextEdit()->setPlainText(QStringLiteral("ok"));
            QTimer::singleShot(0, dialog, [dialog] { dialog->GetSubmitButton()->click(); });
            return;
        }
        if (auto* files = qobject_cast<QFileDialog*>(modal))
        {
            ChooseFile(m_target)(files);
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        m_answered = modal;
        m_boxes << box->text();
        const bool question = box->button(QMessageBox::Yes) != nullptr;
        box->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
    }

    QString m_target;
    QPointer<QWidget> m_answered;
    QStringList m_boxes;
    bool m_commented = false;
    QTimer m_poll;
};

class WaitRoadsTest : public PlanModifyTest, public ::testing::WithParamInterface<Case>
{
protected:
    Wait TheWait() const { return std::get<0>(GetParam()); }
    Road TheRoad() const { return std::get<1>(GetParam()); }

    // Opens what the wait needs before it and holds the wait at the stand-in; the path whose
    // request shows the wait under way.
    QString Prepare()
    {
        switch (TheWait())
        {
        case Wait::Opening:
            SetApiRoot(s_server->Url(QStringLiteral("/mode/held")));
            return QStringLiteral("/Case/queryCaseWebCheckData");
        case Wait::CaseFile:
            return HoldPath(PathOf(WebCheck().dentalSegmentationEntity.dentalPath));
        case Wait::Photos:
        {
            QMap<mV::CaseImageType, QString> urls;
            mVRestfulApi::GetInstance()->QueryPhotoUrl(kCase, urls);
            for (const QString& url : urls)
                m_photoPaths << PathOf(url);
            return HoldPath(PathOf(urls.value(mV::Profile)));
        }
        case Wait::JawMotion:
            m_tab = Review(kAligner);
            return HoldPath(PathOf(WebCheck().trackJawEntity.jawLowerTrackUrl));
        case Wait::PlanList:
            m_tab = Review(kAligner);
            return HoldPath(QStringLiteral("/Case/queryCaseTreatmentTreeData"));
        case Wait::SecondPlan:
            m_tab = Review(kAligner);
            return HoldPath(QStringLiteral("/Case/queryCasePrepareModelLatest"));
        case Wait::Upload:
            m_tab = Review(kAligner);
            m_store.emplace("MOLVEX_OBJECT_STORE_ENDPOINT",
                            s_server->Url(QStringLiteral("/mode/held/store/{bucket}")).toUtf8());
            return MovedTooth() ? QStringLiteral("/store/") : QString();
        case Wait::Submission:
            m_tab = Review(kAligner);
            return MovedTooth() ? HoldPath(QLatin1String(kSubmitPath)) : QString();
        case Wait::Reload:
            m_tab = ReviewBrackets();
            return HoldPath(QStringLiteral("/Case/queryCaseWebCheckData"));
        case Wait::Record:
            // Any file the stand-in serves stands for the record: here the measure file.
            m_recordUrl = WebCheck().diagnosisEntity.diagnosisFile;
            return HoldPath(PathOf(m_recordUrl));
        }
        return {};
    }

    // Starts the one action; it returns once its wait has ended and it has unwound.
    void Start()
    {
        switch (TheWait())
        {
        case Wait::Opening:
        case Wait::CaseFile:
        case Wait::Photos:
            return Open(kAligner);
        case Wait::JawMotion:
            return ToolButtonOf(*m_tab, BtnTrackJaw)->click();
        case Wait::PlanList:
        case Wait::SecondPlan:
            return ToolButtonOf(*m_tab, BtnMultiPlan)->click();
        case Wait::Upload:
        case Wait::Submission:
            return m_tab->GetFirstView()->GetSavePlanButton()->click();
        case Wait::Reload:
            return m_tab->GetFirstView()->GetModifyButton()->click();
        case Wait::Record:
            return window->DownloadRecordRevisit(RecordValues());
        }
    }

    // What started the wait, for a second click; null where a message started it.
    QWidget* Control() const
    {
        switch (TheWait())
        {
        case Wait::JawMotion:
            return ToolButtonOf(*m_tab, BtnTrackJaw);
        case Wait::PlanList:
        case Wait::SecondPlan:
            return ToolButtonOf(*m_tab, BtnMultiPlan);
        case Wait::Upload:
        case Wait::Submission:
            return m_tab->GetFirstView()->GetSavePlanButton();
        case Wait::Reload:
            return m_tab->GetFirstView()->GetModifyButton();
        default:
            return nullptr;
        }
    }

    void TakeRoad()
    {
        switch (TheRoad())
        {
        case Road::SameControl:
            if (QWidget* control = Control())
            {
                QTest::mouseClick(control, Qt::LeftButton);
                QTest::mouseDClick(control, Qt::LeftButton);
            }
            else if (TheWait() == Wait::Record)
                SendMessage(QStringLiteral("downloadRecordRevisit"), RecordMessage());
            else
                SendMessage(QStringLiteral("viewTreatmentPlan"), OpeningMessage(kAligner));
            return;
        case Road::EveryButton:
            return ClickEverything();
        case Road::Keys:
            return PressKeys();
        case Road::PageMessage:
            return SendMessage(QStringLiteral("viewTreatmentPlan"), OpeningMessage(kBracket));
        case Road::Close:
        {
            // Where a dialog waits over the window, the close reaches that dialog only.
            QWidget* shown = QApplication::activeModalWidget();
            m_windowClosed = !shown;
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                (shown ? shown : window.get())->windowHandle());
            return;
        }
        case Road::MenuOpen:
        case Road::LastWaitsBox:
        case Road::WebViewResized:
            return; // taken by WhatWasOpenTest
        case Road::GiveUp:
        case Road::Escape:
            return GiveUp();
        case Road::RefusedGiveUp:
        case Road::RefusedEscape:
            // The user aims at 取消 as it stood before the refusal came.
            m_giveUpBeforeRefusal = GiveUpPlace(*window);
            SendMessage(QStringLiteral("viewTreatmentPlan"), OpeningMessage(kBracket));
            return GiveUp();
        }
    }

    bool GivesUp() const
    {
        const Road road = TheRoad();
        return road == Road::GiveUp || road == Road::Escape || road == Road::RefusedGiveUp ||
               road == Road::RefusedEscape;
    }
    // The waits for what the server acts on once it is sent, which the user cannot give up.
    bool Firm() const { return TheWait() == Wait::Submission; }

    // The state before the action, without a box and with nothing sent after the wait was
    // given up; webChecks: the case records asked for before it.
    void ExpectAsBefore(int webChecks, const Answers& answers)
    {
        EXPECT_EQ(m_noteText.toStdString(), kNoteTexts[static_cast<int>(TheWait())]);
        EXPECT_TRUE(m_giveUpShown) << "the wait's note had no 取消";
        EXPECT_TRUE(m_givenUp) << "取消 or Escape did not reach the wait";
        EXPECT_EQ(answers.Boxes().join('|').toStdString(), "");
        EXPECT_EQ(s_server->Requests().size(), m_sentWhenGivenUp) << "sent after giving up";
        switch (TheWait())
        {
        case Wait::Opening:
        case Wait::CaseFile:
        case Wait::Photos:
            EXPECT_TRUE(window->GetCaseTabs().isEmpty());
            EXPECT_EQ(window->GetCurrentCaseTab(), nullptr);
            EXPECT_EQ(CaseTabsShown(), 0);
            EXPECT_EQ(WebChecks(), webChecks + 1);
            return;
        case Wait::Record:
            EXPECT_FALSE(QFileInfo::exists(m_target));
            return;
        default:
            break;
        }
        ModelView& view = *m_tab->GetFirstView();
        switch (TheWait())
        {
        case Wait::JawMotion:
            EXPECT_EQ(view.GetActivePage(), nullptr);
            EXPECT_FALSE(window->IsShow(BtnTrackJaw));
            return;
        case Wait::PlanList:
        case Wait::SecondPlan:
            EXPECT_EQ(view.GetActivePage(), nullptr);
            EXPECT_FALSE(window->IsShow(BtnMultiPlan));
            EXPECT_FALSE(m_tab->GetSecondView()->isVisible());
            return;
        case Wait::Upload:
            EXPECT_FALSE(answers.Commented());
            EXPECT_TRUE(m_tab->HasUnsavedModification());
            EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("取消修改"));
            EXPECT_TRUE(view.GetSavePlanButton()->isVisible());
            return;
        case Wait::Reload:
            EXPECT_TRUE(view.GetModifyButton()->isChecked());
            EXPECT_EQ(view.GetModifyButton()->text(), QStringLiteral("取消修改"));
            return;
        default:
            return;
        }
    }

    // The state the one action gives; webChecks: the case records asked for before it.
    void ExpectOneAction(int webChecks)
    {
        switch (TheWait())
        {
        case Wait::Opening:
        case Wait::CaseFile:
        case Wait::Photos:
            EXPECT_EQ(window->GetCaseTabs().keys(), QList<int>{1});
            EXPECT_EQ(CaseTabsShown(), 1);
            EXPECT_EQ(WebChecks(), webChecks + 1);
            return;
        case Wait::JawMotion:
            EXPECT_NE(dynamic_cast<TrackJawPage*>(m_tab->GetFirstView()->GetActivePage()), nullptr);
            EXPECT_TRUE(window->IsShow(BtnTrackJaw));
            return;
        case Wait::PlanList:
        case Wait::SecondPlan:
            EXPECT_NE(dynamic_cast<MultiPlanPage*>(m_tab->GetFirstView()->GetActivePage()),
                      nullptr);
            EXPECT_TRUE(window->IsShow(BtnMultiPlan));
            EXPECT_FALSE(m_tab->GetSecondView()->GetModel()->GetTeeth().empty());
            EXPECT_EQ(RequestsTo(QStringLiteral("/Case/queryCaseTreatmentTreeData")).size(), 1);
            return;
        case Wait::Upload:
        case Wait::Submission:
            EXPECT_EQ(RequestsTo(QLatin1String(kSubmitPath)).size(), 1);
            EXPECT_FALSE(m_tab->HasUnsavedModification());
            EXPECT_EQ(m_tab->GetFirstView()->GetModifyButton()->text(), QStringLiteral("方案修改"));
            return;
        case Wait::Reload:
            EXPECT_FALSE(m_tab->GetFirstView()->GetModifyButton()->isChecked());
            EXPECT_EQ(m_tab->GetFirstView()->GetModifyButton()->text(), QStringLiteral("方案修改"));
            return;
        case Wait::Record:
            EXPECT_EQ(
                QFileInfo(m_target).size(),
                QFileInfo(mVSampleCase::MeasurePath(s_server->CaseFolder().toStdString()).c_str())
                    .size());
            return;
        }
    }

    // The requests whose path holds path.
    int Sent(const QString& path) const
    {
        const QJsonArray requests = s_server->Requests();
        return static_cast<int>(std::count_if(
            requests.begin(), requests.end(),
            [&path](const QJsonValue& request) {
                return request.toObject().value(QStringLiteral("path")).toString().contains(path);
            }));
    }
    int WebChecks() const
    {
        return RequestsTo(QStringLiteral("/Case/queryCaseWebCheckData")).size();
    }
    int CaseTabsShown() const { return window->GetTabWidget()->count() - 1; }

    test_common::ScratchDir m_scratch;
    const QString m_target = QString::fromStdString(m_scratch.File("record.pdf"));
    ModelTabView* m_tab = nullptr;
    QString m_noteText;          // what the note said when the wait was given up
    bool m_giveUpShown = false;  // and whether 取消 was beside it
    QRect m_giveUpWhenGivenUp;   // and where it stood
    QRect m_giveUpBeforeRefusal; // where it stood before the refusal came, on those roads
    int m_sentWhenGivenUp = -1;  // the requests the stand-in had seen then
    bool m_messaged = false;     // the road sent the page's message
    bool m_refused = false;      // and the window refused it
    QString m_refusal;           // saying this
    bool m_windowClosed = false; // the road closed the main window
    bool m_givenUp = false;      // the road gave the wait up

private:
    QString HoldPath(const QString& path)
    {
        s_server->Hold(path);
        return path;
    }
    stCaseWebCheckData WebCheck() const
    {
        return mVRestfulApi::GetInstance()->QueryCaseWebCheckData(kAligner, kCase);
    }
    // Enters modification and moves a tooth, so that the save has a change to send.
    bool MovedTooth() { return m_tab && MovePickedTooth(*m_tab->GetFirstView(), 1); }
    void Open(const QString& treatment)
    {
        window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, treatment,
                         QStringLiteral("0"));
    }
    QString OpeningMessage(const QString& treatment) const
    {
        return QStringLiteral(R"({"patientId":"p1","caseId":%1,"patientName":"Sample",)"
                              R"("treatmentId":"%2","checkTag":"0"})")
            .arg(kCase, treatment);
    }
    QMap<QString, QString> RecordValues() const
    {
        return {{QStringLiteral("patientId"), QStringLiteral("p1")},
                {QStringLiteral("patientName"), QStringLiteral("Sample")},
                {QStringLiteral("caseId"), kCase},
                {QStringLiteral("diagnosisRecordUrl"), m_recordUrl}};
    }
    QString RecordMessage() const
    {
        QJsonObject object;
        const QMap<QString, QString> values = RecordValues();
        for (auto value = values.begin(); value != values.end(); ++value)
            object.insert(value.key(), value.value());
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    void SendMessage(const QString& type, const QString& json)
    {
        m_messaged = true;
        auto* bridge = window->findChild<mVJsContext*>();
        ASSERT_NE(bridge, nullptr);
        bridge->onRecvMsg(type, json);
        // The bridge hands the message on from the event loop.
        m_refused = QTest::qWaitFor([this] { return RefusalUp(*window); }, 10000);
        m_refusal = WaitRefusalText(*window);
    }
    void ClickEverything()
    {
        for (QWidget* shown : QApplication::topLevelWidgets())
        {
            if (!shown->isVisible())
                continue;
            // All but the note's 取消, which gives the wait up (a road of its own).
            for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->isEnabled() && button != window->GetWaitGiveUp())
                    QTest::mouseClick(button, Qt::LeftButton);
            for (QTabBar* tabs : shown->findChildren<QTabBar*>())
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isVisible())
                        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        }
    }
    void PressKeys()
    {
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* target : {focus, static_cast<QWidget*>(window.get())})
        {
            if (!target)
                continue;
            QTest::keyClick(target, Qt::Key_Delete);
            QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Space);
        }
    }

    // Clicks the note's 取消, or presses Escape, through the window system.
    void GiveUp()
    {
        QAbstractButton* giveUp = window->GetWaitGiveUp();
        m_noteText = WaitNoteText(*window);
        m_giveUpShown = giveUp->isVisible();
        // The photos download side by side: the stand-in is let see every one asked for
        // before the give-up, so that nothing may rightly be sent after it.
        if (TheWait() == Wait::Photos)
        {
            EXPECT_TRUE(QTest::qWaitFor([this] { return AllPhotosAskedFor(); }, 60000))
                << "the photos other than the held one were not all asked for";
        }
        m_sentWhenGivenUp = s_server->Requests().size();
        m_giveUpWhenGivenUp = GiveUpPlace(*window);
        GiveUpTheWait(*window, TheRoad(),
                      m_giveUpBeforeRefusal.isValid() ? m_giveUpBeforeRefusal
                                                      : m_giveUpWhenGivenUp);
        m_givenUp = mVCallOff::IsCalledOff();
    }

    bool AllPhotosAskedFor() const
    {
        return std::all_of(m_photoPaths.begin(), m_photoPaths.end(),
                           [this](const QString& path) { return Sent(path) > 0; });
    }

    QString m_recordUrl;
    QStringList m_photoPaths; // the case's photos, on the photos' wait
    std::optional<ScopedVariable> m_store;
};

TEST_P(WaitRoadsTest, NothingThatArrivesActsOnWhatTheWaitReturnsTo)
{
    mVRestfulApi::GetInstance()->SetLoginToken(QString::fromLatin1(kValidToken));
    s_server->Reset();
    const QString held = Prepare();
    ASSERT_FALSE(held.isEmpty()) << "the wait could not be prepared";
    const int before = Sent(held);
    const int webChecks = WebChecks();
    Answers answers(m_target);
    bool refused = false;
    std::optional<Watch> watch;
    watch.emplace([&] { return Sent(held) > before; },
                  [&]
                  {
                      TakeRoad();
                      refused = m_refused;
                      // A closing window calls its wait off, and a wait given up ends
                      // without it: nothing is released to them, unless the give-up did not
                      // take, so that the test ends and says so.
                      if (!m_windowClosed && (!GivesUp() || Firm() || !m_givenUp))
                          s_server->Release();
                  });
    Start();
    ASSERT_TRUE(watch->Done()) << "the wait was never held at " << held.toStdString();
    watch.reset();
    s_server->Release();

    if (m_messaged)
    {
        EXPECT_TRUE(refused) << "the page's message was not refused";
        // A save's refusal names the step that is waited for.
        if (TheWait() == Wait::Upload || TheWait() == Wait::Submission)
        {
            EXPECT_EQ(m_refusal.toStdString(),
                      (TheWait() == Wait::Upload ? kSaveRefusal : kSubmitRefusal).toStdString());
        }
    }
    if (m_giveUpBeforeRefusal.isValid())
    {
        const auto text = [](const QRect& r)
        {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .toStdString();
        };
        EXPECT_EQ(text(m_giveUpWhenGivenUp), text(m_giveUpBeforeRefusal))
            << "the refusal moved 取消";
    }
    // The refusal went with its wait.
    EXPECT_FALSE(RefusalUp(*window));
    EXPECT_LE(Sent(held), before + 1) << held.toStdString() << " was sent twice";

    if (m_windowClosed)
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 30000))
            << "the window did not close once its wait was called off";
        return;
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(WaitNoteText(*window).isEmpty()) << "the note outlived its wait";
    if (GivesUp() && !Firm())
        return ExpectAsBefore(webChecks, answers);
    if (GivesUp())
    {
        EXPECT_EQ(m_noteText.toStdString(), kNoteTexts[static_cast<int>(TheWait())]);
        EXPECT_FALSE(m_giveUpShown) << "the note offered 取消 for what cannot be taken back";
        EXPECT_EQ(answers.Boxes().join('|').toStdString(), "提交成功！");
    }
    ExpectOneAction(webChecks);
}

std::string WaitRoadName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(kWaitNames[static_cast<int>(std::get<0>(info.param))]) +
           kRoadNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Roads, WaitRoadsTest,
    ::testing::Combine(::testing::Values(Wait::Opening, Wait::CaseFile, Wait::Photos,
                                         Wait::JawMotion, Wait::PlanList, Wait::SecondPlan,
                                         Wait::Upload, Wait::Submission, Wait::Reload,
                                         Wait::Record),
                       ::testing::Values(Road::SameControl, Road::EveryButton, Road::Keys,
                                         Road::PageMessage, Road::Close, Road::GiveUp,
                                         Road::Escape)),
    WaitRoadName);
// A refusal of each kind: of an opening, of a page's own wait, of a save, of another task.
INSTANTIATE_TEST_SUITE_P(
    Refused, WaitRoadsTest,
    ::testing::Combine(::testing::Values(Wait::Photos, Wait::JawMotion, Wait::Upload, Wait::Record),
                       ::testing::Values(Road::RefusedGiveUp, Road::RefusedEscape)),
    WaitRoadName);

// --- what was open when the wait began -------------------------------------------------------
// A wait leaves nothing stuck: the tool row's "»" menu open as it begins is closed by it, and
// no page button is left checked without its page; a box that a wait before it opened takes a
// click during it; the workbench page shown follows a resize of the window during it, drawn
// anew.

constexpr QRgb kPageBefore = qRgb(0, 160, 0);
constexpr QRgb kPageDuring = qRgb(0, 0, 200);
// Both on the virtual screen whole, at the test's scale: what is off it shows nothing.
constexpr QSize kNarrowWindow(800, 560);
constexpr QSize kWideWindow(950, 700);

// Counts the paints of a widget and of everything inside it (the web view draws its page
// through a child of its own), for as long as it lives.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_root || m_root->isAncestorOf(static_cast<QWidget*>(watched))))
            ++m_count;
        return false;
    }

private:
    const QWidget* const m_root;
    int m_count = 0;
};

class WhatWasOpenTest : public WaitRoadsTest
{
protected:
    // The waits whose preparation opens a case tab of its own.
    bool PrepareOpensATab() const
    {
        const Wait wait = TheWait();
        return wait != Wait::Opening && wait != Wait::CaseFile && wait != Wait::Photos &&
               wait != Wait::Record;
    }

    // The window at 1000 x 650, where the case tab's tool row overflows into its "»" menu.
    bool Narrowed()
    {
        window->setWindowState(Qt::WindowNoState);
        window->resize(1000, 650);
        const bool resized = QTest::qWaitFor([this] { return window->size() == QSize(1000, 650); });
        QApplication::processEvents();
        return resized && Overflow()->isVisible();
    }
    QToolButton* Overflow() const { return window->GetTabWidget()->GetOverflowButton(); }

    // The page buttons of every case tab that are checked with no page of theirs open, by
    // title; empty when each is checked exactly while its page is open.
    QStringList PageButtonsAstray() const
    {
        QStringList astray;
        for (const ModelTabView* tab : window->GetCaseTabs())
        {
            const mVPage* page = tab->GetFirstView()->GetActivePage();
            for (const mVImageButton* button : tab->GetTabButtons())
            {
                const int id = button->GetId();
                const bool open = page && page->GetTabBtnId() == id;
                if (OpensPage(id) && (button->GetState() == mV::Checked) != open)
                    astray << button->GetTitle();
            }
        }
        return astray;
    }

    // Starts the action from inside the "»" menu's own loop, as a page's message comes while
    // the menu is open; false when the menu did not open.
    bool StartInTheMenu()
    {
        QMenu* menu = Overflow()->menu();
        bool started = false;
        const QObject context; // no start after this returns, the menu not shown
        QTimer::singleShot(0, &context,
                           [&]
                           {
                               if (!menu->isVisible())
                                   return;
                               started = true;
                               Start();
                               // Not left open for ever where the wait did not close it.
                               menu->close();
                           });
        QTest::mouseClick(Overflow(), Qt::LeftButton);
        return started;
    }

    // A wait of the program's before the action, during which the program opens a message box
    // over the window (as it does a refusal) and leaves it up.
    void LeaveABoxFromAWaitBefore()
    {
        QTimer::singleShot(0, window.get(),
                           [this]
                           {
                               if (!mVEventWait::IsWaiting())
                                   return;
                               auto* box =
                                   new QMessageBox(QMessageBox::Information, QString(),
                                                   QStringLiteral("Opened during the wait before."),
                                                   QMessageBox::Ok, window.get());
                               box->setAttribute(Qt::WA_DeleteOnClose);
                               // Not modal: a modal one would make the window refuse the action.
                               box->setModal(false);
                               box->show();
                               m_box = box;
                           });
        mVRestfulApi::GetInstance()->QueryCaseWebCheckData(kAligner, kCase);
    }

    // A main window whose workbench shows a page of one colour from the stand-in, at the narrow
    // size; false when it does not show.
    bool ColouredWorkbench()
    {
        const QString page = QStringLiteral("/workbench-colour");
        s_server->CannedBytes(page,
                              "<html><body style=\"margin:0;background:#00a000\"></body></html>",
                              200, QStringLiteral("text/html"));
        QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                           QSettings::IniFormat);
        const QVariant webUrl = settings.value(QStringLiteral("webUrl"));
        settings.setValue(QStringLiteral("webUrl"), s_server->Url(page));
        settings.sync();
        // The window asks for its page as it is made.
        window = std::make_unique<MainWindow>();
        if (webUrl.isValid())
            settings.setValue(QStringLiteral("webUrl"), webUrl);
        else
            settings.remove(QStringLiteral("webUrl"));
        window->setWindowState(Qt::WindowNoState);
        window->resize(kNarrowWindow);
        window->show();
        return QTest::qWaitForWindowExposed(window.get()) &&
               WorkbenchDrawn(kPageBefore, kNarrowWindow, 60000);
    }
    // Waits until the screen shows the workbench page in colour with the window at size, for
    // at most limitMs. The screen is read again only once the web view has painted since it was
    // last read: a read holds the GUI thread, which also draws the page, and reading on and on
    // would starve the very drawing it waits for on a busy machine.
    bool WorkbenchDrawn(QRgb colour, QSize size, int limitMs) const
    {
        const PaintCount paints(window->GetWebView());
        int readAt = -1;
        return QTest::qWaitFor(
            [&]
            {
                if (paints.Count() == readAt)
                    return false;
                readAt = paints.Count();
                return WorkbenchShows(colour, size);
            },
            limitMs);
    }
    // Whether the screen shows the workbench page in colour all over, wherever nothing of the
    // window covers it, with the window at size.
    bool WorkbenchShows(QRgb colour, QSize size) const
    {
        QWidget* web = window->GetWebView();
        if (window->size() != size || !web->isVisible())
            return false;
        const QPoint origin = web->mapTo(window.get(), QPoint(0, 0));
        const QImage shot =
            window->screen()
                ->grabWindow(window->winId(), origin.x(), origin.y(), web->width(), web->height())
                .toImage();
        if (shot.isNull())
            return false;
        const auto near = [](int a, int b) { return std::abs(a - b) <= 16; };
        for (int i = 1; i < 10; ++i)
            for (int j = 1; j < 10; ++j)
            {
                const QPoint at(web->width() * i / 10, web->height() * j / 10);
                const QWidget* over = window->childAt(origin + at);
                if (over != web && !web->isAncestorOf(over))
                    continue;
                const QRgb pixel = shot.pixel(shot.width() * i / 10, shot.height() * j / 10);
                if (!near(qRed(pixel), qRed(colour)) || !near(qGreen(pixel), qGreen(colour)) ||
                    !near(qBlue(pixel), qBlue(colour)))
                    return false;
            }
        return true;
    }

    // The road, during the wait.
    void TakeItDuringTheWait()
    {
        switch (TheRoad())
        {
        case Road::MenuOpen:
            m_closedByTheWait =
                !Overflow()->menu()->isVisible() && !QApplication::activePopupWidget();
            return;
        case Road::LastWaitsBox:
            if (!m_box)
                return;
            QTest::mouseClick(m_box->button(QMessageBox::Ok), Qt::LeftButton);
            m_boxTookTheClick = m_box.isNull() || !m_box->isVisible();
            return;
        case Road::WebViewResized:
            window->GetWebView()->page()->runJavaScript(
                QStringLiteral("document.body.style.background = '#0000c8'"));
            window->resize(kWideWindow);
            m_followed = WorkbenchDrawn(kPageDuring, kWideWindow, 10000);
            return;
        default:
            return;
        }
    }

    QPointer<QMessageBox> m_box;
    bool m_closedByTheWait = false;
    bool m_boxTookTheClick = false;
    bool m_followed = false;
};

TEST_P(WhatWasOpenTest, NothingOpenWhenTheWaitBeganIsLeftStuck)
{
    mVRestfulApi::GetInstance()->SetLoginToken(QString::fromLatin1(kValidToken));
    s_server->Reset();
    const Road road = TheRoad();
    if (road == Road::WebViewResized)
    {
        ASSERT_TRUE(ColouredWorkbench()) << "the workbench page was not shown";
    }
    if (road == Road::MenuOpen && !PrepareOpensATab())
    {
        ASSERT_NE(Review(kAligner), nullptr);
    }
    if (road == Road::LastWaitsBox)
    {
        LeaveABoxFromAWaitBefore();
        ASSERT_TRUE(m_box) << "no box was opened during the wait before";
    }
    const QString held = Prepare();
    ASSERT_FALSE(held.isEmpty()) << "the wait could not be prepared";
    if (road == Road::MenuOpen)
    {
        ASSERT_TRUE(Narrowed()) << "the tool row has no \"»\" menu";
    }
    const int before = Sent(held);
    const int webChecks = WebChecks();
    Answers answers(m_target);
    std::optional<Watch> watch;
    watch.emplace([&] { return Sent(held) > before; },
                  [&]
                  {
                      TakeItDuringTheWait();
                      s_server->Release();
                  });
    if (road == Road::MenuOpen)
    {
        ASSERT_TRUE(StartInTheMenu()) << "the \"»\" menu did not open";
    }
    else
    {
        Start();
    }
    ASSERT_TRUE(watch->Done()) << "the wait was never held at " << held.toStdString();
    watch.reset();
    s_server->Release();

    switch (road)
    {
    case Road::MenuOpen:
        EXPECT_TRUE(m_closedByTheWait) << "the menu stayed open through the wait";
        EXPECT_EQ(PageButtonsAstray(), QStringList());
        break;
    case Road::LastWaitsBox:
        EXPECT_TRUE(m_boxTookTheClick) << "the box took no click during the wait";
        break;
    case Road::WebViewResized:
        EXPECT_TRUE(m_followed) << "the workbench page did not follow the resize during the wait";
        break;
    default:
        break;
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_LE(Sent(held), before + 1) << held.toStdString() << " was sent twice";
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->IsBusy());
    ExpectOneAction(webChecks);
}

INSTANTIATE_TEST_SUITE_P(WhatWasOpen, WhatWasOpenTest,
                         ::testing::Combine(::testing::Values(Wait::Opening, Wait::CaseFile,
                                                              Wait::Photos, Wait::JawMotion,
                                                              Wait::PlanList, Wait::SecondPlan,
                                                              Wait::Upload, Wait::Submission,
                                                              Wait::Reload, Wait::Record),
                                            ::testing::Values(Road::MenuOpen, Road::LastWaitsBox)),
                         WaitRoadName);
// The workbench is shown in the waits that start from it.
INSTANTIATE_TEST_SUITE_P(WorkbenchShown, WhatWasOpenTest,
                         ::testing::Combine(::testing::Values(Wait::Opening, Wait::CaseFile,
                                                              Wait::Photos, Wait::Record),
                                            ::testing::Values(Road::WebViewResized)),
                         WaitRoadName);
// --- an opening given up over a case already open ----------------------------------------------
// With a case open (the aligner plan under review), an opening given up at any of its waits
// leaves what was open as it was: the tabs and the one shown (a case tab, whichever was opened
// last, or the workbench), the current case tab, the current case's record and its photos,
// and a modification not saved that the user agreed to drop; a photo of the case shown then
// opens its page. While the opening could still be given up, it replaced none of the tabs
// shown.

// What the window shows as the opening begins.
enum class Shown
{
    LastOpened, // the aligner plan's tab, opened last
    EarlierTab, // the aligner plan's tab, the bracket plan's opened after it
    Workbench,  // the workbench, the aligner plan's tab behind it
};

enum class Over
{
    SamePlan,    // the plan opened last, opened again
    OtherStage,  // the bracket plan of the same case, a stage without a tab yet
    OtherCase,   // another case; the open one's unsaved modification agreed away
    LocalFolder, // a case folder (打开病例), whose photos decode slowly
};

const char* const kOverNames[] = {"SamePlan", "OtherStage", "OtherCase", "LocalFolder"};

using GivenUpCase = std::tuple<Shown, Over, Wait, Road>;

const QString kOtherTreatment = QString::number((test_framework::kSampleCaseId + 1) * 100 + 1);

// The tabs of the window, in their order, and the one shown.
struct TabsShown
{
    QList<QWidget*> tabs;
    QWidget* shown = nullptr;
    std::string shownTitle; // for a failure to name it
};

TabsShown TabsOf(const MainWindow& window)
{
    TabsShown tabs;
    const QTabWidget& widget = *window.GetTabWidget();
    for (int i = 0; i < widget.count(); ++i)
        tabs.tabs << widget.widget(i);
    tabs.shown = widget.currentWidget();
    tabs.shownTitle = widget.tabText(widget.currentIndex()).toStdString();
    return tabs;
}

// Every field of the current case's record, its folder and its online flag.
std::string RecordFields()
{
    const mVCurrentCase& record = *mVCurrentCase::GetInstance();
    QStringList fields;
    for (const test_common::CurrentCaseField& field : test_common::kCurrentCaseFields)
        fields << (record.*field.get)();
    fields << record.GetCaseRoot().path()
           << (record.IsFromOnline() ? QStringLiteral("online") : QStringLiteral("offline"));
    return fields.join(QStringLiteral(" | ")).toStdString();
}

// The current case's photos: each kind with a digest of its pixels.
std::string RecordPhotos()
{
    QStringList photos;
    const auto& held = mVCurrentCase::GetInstance()->GetPhoto();
    for (auto it = held.cbegin(); it != held.cend(); ++it)
    {
        const QImage image = it.value()->toImage();
        photos << QStringLiteral("%1:%2").arg(it.key()).arg(
            qHashBits(image.constBits(), static_cast<size_t>(image.sizeInBytes())));
    }
    return photos.join(QLatin1Char(' ')).toStdString();
}

class GivenUpOverACaseTest : public PlanModifyTest,
                             public ::testing::WithParamInterface<GivenUpCase>
{
protected:
    Shown TheShown() const { return std::get<0>(GetParam()); }
    Over TheOpening() const { return std::get<1>(GetParam()); }
    Wait TheWait() const { return std::get<2>(GetParam()); }
    Road TheRoad() const { return std::get<3>(GetParam()); }

    // The plan the opening asks for (none for a case folder).
    QString Treatment() const
    {
        switch (TheOpening())
        {
        case Over::SamePlan:
            return TheShown() == Shown::EarlierTab ? kBracket : kAligner;
        case Over::OtherStage:
            return kBracket;
        case Over::OtherCase:
            return kOtherTreatment;
        case Over::LocalFolder:
            return {};
        }
        return {};
    }

    // Opens the aligner plan and what the window shows besides; the aligner plan's tab, null
    // when it did not open.
    ModelTabView* OpenWhatIsShown()
    {
        ModelTabView* open = Review(kAligner);
        if (!open || (TheShown() == Shown::EarlierTab && !Review(kBracket)))
            return nullptr;
        QTabWidget& tabs = *window->GetTabWidget();
        tabs.setCurrentWidget(
            TheShown() == Shown::Workbench ? static_cast<QWidget*>(window->GetWebView()) : open);
        return open;
    }

    // Holds the wait at the stand-in; the path whose request shows it under way (empty for a
    // case folder, whose photos are read from the disk).
    QString Hold()
    {
        const bool other = TheOpening() == Over::OtherCase;
        const QString caseId = other ? kOtherCase : kCase;
        QString path;
        switch (TheWait())
        {
        case Wait::Opening:
            path = QStringLiteral("/Case/queryCaseWebCheckData");
            break;
        case Wait::CaseFile:
            path = QUrl(mVRestfulApi::GetInstance()
                            ->QueryCaseWebCheckData(Treatment(), caseId)
                            .dentalSegmentationEntity.dentalPath)
                       .path(QUrl::FullyEncoded);
            break;
        case Wait::Photos:
        {
            if (TheOpening() == Over::LocalFolder)
                return {};
            QMap<mV::CaseImageType, QString> urls;
            mVRestfulApi::GetInstance()->QueryPhotoUrl(caseId, urls);
            path = QUrl(urls.value(mV::Profile)).path(QUrl::FullyEncoded);
            break;
        }
        default:
            return {};
        }
        s_server->Hold(path);
        return path;
    }

    // A case folder whose photos are among the slowest to decode that the bounds admit; empty
    // when it could not be made.
    QString SlowFolder()
    {
        const QString folder =
            LocalCopy(QStringLiteral("given-up-by-") + kRoadNames[static_cast<int>(TheRoad())]);
        const QByteArray slow = RefinementScansJpeg(10000, kAdmittedRefinementScans);
        for (const QFileInfo& photo :
             QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files))
            if (!Overwrite(photo.absoluteFilePath(), slow))
                return {};
        return folder;
    }

    void Start(const QString& folder)
    {
        switch (TheOpening())
        {
        case Over::SamePlan:
        case Over::OtherStage:
            return window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase,
                                    Treatment(), QStringLiteral("0"));
        case Over::OtherCase:
            return window->ViewPlan(QStringLiteral("p2"), QStringLiteral("Other"), kOtherCase,
                                    Treatment(), QStringLiteral("0"));
        case Over::LocalFolder:
            return window->OpenLocalCase(folder);
        }
    }

    // The questions the opening asks before it fetches anything, each answered Yes.
    QStringList Questions() const
    {
        switch (TheOpening())
        {
        case Over::OtherCase:
            return {QStringLiteral("方案修改尚未保存，关闭后修改将丢失，是否继续？")};
        case Over::LocalFolder:
            return {QStringLiteral("当前病例将被关闭，是否继续？")};
        default:
            return {};
        }
    }
};

TEST_P(GivenUpOverACaseTest, LeavesWhatWasOpen)
{
    mVRestfulApi::GetInstance()->SetLoginToken(QString::fromLatin1(kValidToken));
    s_server->Reset();
    ModelTabView* open = OpenWhatIsShown();
    ASSERT_NE(open, nullptr);
    // The current case tab is the one opened last, which need not be the one shown.
    ModelTabView* const current = window->GetCurrentCaseTab();
    const bool modified = TheOpening() == Over::OtherCase;
    if (modified)
    {
        ASSERT_NE(MovePickedTooth(*open->GetFirstView(), 1), nullptr);
    }
    const QString folder = TheOpening() == Over::LocalFolder ? SlowFolder() : QString();
    if (TheOpening() == Over::LocalFolder)
    {
        ASSERT_FALSE(folder.isEmpty()) << "the case folder could not be made";
    }
    const TabsShown tabs = TabsOf(*window);
    const QMap<int, ModelTabView*> caseTabs = window->GetCaseTabs();
    const std::string fields = RecordFields();
    const std::string photos = RecordPhotos();
    const std::string title = window->windowTitle().toStdString();
    ASSERT_EQ(mVCurrentCase::GetInstance()->GetPhoto().size(), 11);
    ASSERT_EQ(tabs.shown,
              TheShown() == Shown::Workbench ? static_cast<QWidget*>(window->GetWebView()) : open);

    const QString held = Hold();
    const int before = held.isEmpty() ? 0 : RequestsTo(held).size();
    const auto underWay = [&]
    {
        return held.isEmpty()
                   ? WaitNoteText(*window) == QStringLiteral("Reading the case photos...")
                   : RequestsTo(held).size() > before;
    };
    Answers answers{QString()};
    TabsShown during;
    std::optional<Watch> watch;
    watch.emplace(underWay,
                  [&]
                  {
                      during = TabsOf(*window);
                      GiveUpTheWait(*window, TheRoad());
                  });
    Start(folder);
    ASSERT_TRUE(watch->Done()) << "the wait was never under way";
    watch.reset();
    s_server->Release();

    EXPECT_EQ(during.tabs, tabs.tabs) << "the tabs changed while the opening could be given up";
    EXPECT_EQ(during.shown, tabs.shown) << during.shownTitle << " shown, not " << tabs.shownTitle;
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(answers.Boxes().join('|').toStdString(), Questions().join('|').toStdString());
    const TabsShown after = TabsOf(*window);
    EXPECT_EQ(after.tabs, tabs.tabs);
    EXPECT_EQ(after.shown, tabs.shown) << after.shownTitle << " shown, not " << tabs.shownTitle;
    EXPECT_EQ(window->GetCaseTabs(), caseTabs);
    EXPECT_EQ(window->GetCurrentCaseTab(), current);
    EXPECT_EQ(window->windowTitle().toStdString(), title);
    EXPECT_EQ(RecordFields(), fields);
    EXPECT_EQ(RecordPhotos(), photos);
    EXPECT_EQ(open->HasUnsavedModification(), modified);
    if (after.shown != open)
        return;

    // The first photo of the case shown opens its page, with its picture.
    QWidget* gallery = open->GetSideTabs()->widget(0);
    auto* thumbnail = gallery->findChild<QLabel*>(QString::number(mV::FrontalRepose));
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_TRUE(thumbnail->isVisible());
    Click(*thumbnail, thumbnail->rect().center());
    const auto* page = dynamic_cast<ImageMeasurePage*>(open->GetFirstView()->GetActivePage());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->GetImage(), nullptr);
    EXPECT_EQ(answers.Boxes().join('|').toStdString(), Questions().join('|').toStdString());
}

// The instantiation names what the window shows; the case, the opening, its wait and the road.
std::string GivenUpName(const ::testing::TestParamInfo<GivenUpCase>& info)
{
    return std::string(kOverNames[static_cast<int>(std::get<1>(info.param))]) +
           kWaitNames[static_cast<int>(std::get<2>(info.param))] +
           kRoadNames[static_cast<int>(std::get<3>(info.param))];
}

const auto kGivenUpRoads = ::testing::Values(Road::GiveUp, Road::Escape);
const auto kServerWaits = ::testing::Values(Wait::Opening, Wait::CaseFile, Wait::Photos);

INSTANTIATE_TEST_SUITE_P(Server, GivenUpOverACaseTest,
                         ::testing::Combine(::testing::Values(Shown::LastOpened),
                                            ::testing::Values(Over::SamePlan, Over::OtherStage,
                                                              Over::OtherCase),
                                            kServerWaits, kGivenUpRoads),
                         GivenUpName);
// A case folder's only wait is its photos.
INSTANTIATE_TEST_SUITE_P(Local, GivenUpOverACaseTest,
                         ::testing::Combine(::testing::Values(Shown::LastOpened),
                                            ::testing::Values(Over::LocalFolder),
                                            ::testing::Values(Wait::Photos), kGivenUpRoads),
                         GivenUpName);
// The tab opened last, behind the one shown, opened again.
INSTANTIATE_TEST_SUITE_P(FromAnEarlierTab, GivenUpOverACaseTest,
                         ::testing::Combine(::testing::Values(Shown::EarlierTab),
                                            ::testing::Values(Over::SamePlan), kServerWaits,
                                            kGivenUpRoads),
                         GivenUpName);
// An opening from the workbench, where 打开病例 is too.
INSTANTIATE_TEST_SUITE_P(FromTheWorkbench, GivenUpOverACaseTest,
                         ::testing::Combine(::testing::Values(Shown::Workbench),
                                            ::testing::Values(Over::OtherStage), kServerWaits,
                                            kGivenUpRoads),
                         GivenUpName);
INSTANTIATE_TEST_SUITE_P(LocalFromTheWorkbench, GivenUpOverACaseTest,
                         ::testing::Combine(::testing::Values(Shown::Workbench),
                                            ::testing::Values(Over::LocalFolder),
                                            ::testing::Values(Wait::Photos), kGivenUpRoads),
                         GivenUpName);
} // namespace
