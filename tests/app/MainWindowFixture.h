#pragma once
// A shown main window against the stand-in of the case server, which serves the sample case
// (the aligner plan as stage 1, the bracket plan as stage 2); the attachment library and the
// bracket systems are installed beside the program. Message boxes are answered by the tests.

#include "app/MainWindow.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "common/SampleCase.h"
#include "common/ScopedVariable.h"
#include "common/ScratchDir.h"
#include "common/fwTestHelpers.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlanMgr.h"
#include "framework/CaseStandIn.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVJsContext.h"
#include "framework/mVTabWidget.h"
#include "tools/samplecase/mVSampleCase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace app_test
{
inline const QString kCase = QString::number(test_framework::kSampleCaseId);
inline const QString kAligner = QString::number(test_framework::kAlignerTreatmentId);
inline const QString kBracket =
    QString::number(test_framework::kAlignerTreatmentId + 1); // stage 2 on the stand-in
inline const QString kOtherCase = QString::number(test_framework::kSampleCaseId + 1);

inline bool CopyFolder(const QString& from, const QString& to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to}) == 0;
}

// Replaces the file at path by content.
inline bool Overwrite(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

inline std::vector<ModalAnswerer::Handler> Ok(int count)
{
    return std::vector<ModalAnswerer::Handler>(static_cast<size_t>(count),
                                               PressButton(QMessageBox::Ok));
}

inline int PlanCount(const ModelTabView& tab)
{
    return static_cast<int>(tab.GetFirstView()->GetModel()->GetPlanMgr().GetPlanList().size());
}

using test_common::ScopedVariable;

// Runs then once seen answers true, checking every 50 ms from whatever event loop runs, a
// loop that a check runs itself included: each check is a timer of its own, armed before it
// looks (Qt does not run a timer again while its last run is still under way, and a check
// that asks the stand-in waits in an event loop of its own).
class Watch
{
public:
    Watch(std::function<bool()> seen, std::function<void()> then)
        : m_seen(std::move(seen)), m_then(std::move(then))
    {
        Arm();
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool Done() const { return m_done; }

private:
    void Arm()
    {
        QTimer::singleShot(50, m_timers.get(), [this] { Check(); });
    }
    void Check()
    {
        if (m_done)
            return;
        Arm();
        if (!m_seen() || m_done)
            return;
        m_done = true;
        m_then();
    }

    std::function<bool()> m_seen;
    std::function<void()> m_then;
    bool m_done = false;
    std::unique_ptr<QObject> m_timers = std::make_unique<QObject>(); // the checks' context
};

// The workbench page sending one message over and over, every everyMs, into the window's
// bridge, from whatever event loop runs, with no press of the user's between.
class PageStream
{
public:
    static constexpr int kEveryMs = 200;

    // Sends the first message at once, count in all.
    PageStream(MainWindow& window, const QString& type, const QString& json, int count,
               int everyMs = kEveryMs)
        : m_bridge(window.findChild<mVJsContext*>()), m_type(type), m_json(json), m_count(count)
    {
        if (!m_bridge)
        {
            ADD_FAILURE() << "the window has no bridge";
            m_count = 0;
            return;
        }
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Send(); });
        m_timer.start(everyMs);
        Send();
    }
    PageStream(const PageStream&) = delete;
    PageStream& operator=(const PageStream&) = delete;

    // Ends the stream more messages after the latest, unless it ends sooner.
    void EndAfter(int more) { m_count = std::min(m_count, m_sent + more); }
    int Sent() const { return m_sent; }
    bool Ended() const { return m_sent >= m_count; }

private:
    void Send()
    {
        if (!m_bridge || Ended())
            return m_timer.stop();
        ++m_sent;
        m_bridge->onRecvMsg(m_type, m_json);
    }

    QPointer<mVJsContext> m_bridge;
    QString m_type;
    QString m_json;
    int m_count;
    int m_sent = 0;
    QTimer m_timer;
};

// A user's click on the workbench page, through the window as the platform hands it over: the
// press reaches the page's view as the user's would.
inline void ClickWorkbench(MainWindow& window)
{
    QWidget* view = window.GetWebView();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      view->mapTo(&window, view->rect().center()));
}

// Answers a message box with a key, sent where the keyboard's focus is, as a user types it.
inline ModalAnswerer::Handler PressKey(Qt::Key key)
{
    return [key](QWidget* modal)
    {
        QWidget* focus = modal->focusWidget();
        QTest::keyClick(focus ? focus : modal, key);
    };
}

// What the window's note says it waits for; empty while it shows none.
inline QString WaitNoteText(const MainWindow& window)
{
    const QLabel* note = window.GetWaitNote();
    return note && note->isVisible() ? note->text() : QString();
}

// The refusal the window's note tells; empty while it tells none.
inline QString WaitRefusalText(const MainWindow& window)
{
    const QLabel* refusal = window.GetWaitRefusal();
    return refusal && refusal->isVisible() ? refusal->text() : QString();
}

class MainWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scratch = std::make_unique<test_common::ScratchDir>();
        test_framework::StandInOptions options{
            QString(),
            {},
            {},
            false,
            {test_framework::kSampleCaseId + 1},
            {QStringLiteral("--stage"), kBracket + QStringLiteral("=2")}};
        s_server = std::make_unique<test_framework::CaseStandIn>(
            QString::fromStdString(s_scratch->File("served")), options);
        // The attachment library and the bracket systems are installed beside the program.
        // Saved plans are uploaded to the stand-in's object store.
        qputenv("MOLVEX_OBJECT_STORE_ENDPOINT",
                s_server->Url(QStringLiteral("/store/{bucket}")).toUtf8());
        const QString sampleRoot = test_common::SampleRoot();
        const QString program = QCoreApplication::applicationDirPath();
        CopyFolder(sampleRoot + QStringLiteral("/mva"), program);
        CopyFolder(sampleRoot + QStringLiteral("/mvb"), program);
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_scratch.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->IsRunning());
        s_server->Reset();
        test_framework::SetApiRoot(s_server->Url());
        mVCurrentCase::GetInstance()->SetCaseNo(QString());
        window = std::make_unique<MainWindow>();
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    // A copy of the sample case folder under its patient folder; returns the case folder.
    QString LocalCopy(const QString& name)
    {
        const QString patient =
            QString::fromStdString(s_scratch->File(name.toStdString())) +
            QStringLiteral("/%1-%2").arg(mVSampleCase::PatientNo, mVSampleCase::PatientName);
        QDir().mkpath(patient);
        CopyFolder(s_server->CaseFolder(), patient);
        return patient + QLatin1Char('/') + QLatin1String(mVSampleCase::CaseNo);
    }
    QStringList PlanFiles(const QString& folder) const
    {
        QStringList paths;
        for (const QFileInfo& file :
             QDir(folder).entryInfoList({QStringLiteral("*.mvp")}, QDir::Files, QDir::Name))
            paths << file.absoluteFilePath();
        return paths;
    }
    // Opens a local copy of the sample case without its plan files; its tab, null on failure.
    ModelTabView* OpenCaseWithoutPlans(const QString& name)
    {
        const QString folder = LocalCopy(name);
        for (const QString& plan : PlanFiles(folder))
            QFile::remove(plan);
        window->OpenLocalCase(folder);
        return window->GetCurrentCaseTab();
    }
    int CaseTabsShown() const { return window->GetTabWidget()->count() - 1; }
    // The recorded requests to path (on the stand-in's API root).
    QList<QJsonObject> RequestsTo(const QString& path) const
    {
        QList<QJsonObject> found;
        for (const QJsonValue& request : s_server->Requests())
            if (request.toObject().value(QStringLiteral("path")).toString().endsWith(path))
                found << request.toObject();
        return found;
    }

    std::unique_ptr<MainWindow> window;
    inline static std::unique_ptr<test_common::ScratchDir> s_scratch;
    inline static std::unique_ptr<test_framework::CaseStandIn> s_server;
};
} // namespace app_test
