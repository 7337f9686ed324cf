// The workbench in the real web engine: a page of the stand-in loads the web channel's
// script from Qt's resources and sends its login token and a plan to open; it then tries to
// go to a page on another port, which would send another token. A workbench page embedding
// frames: only the frame of its own origin loads. The engine runs under the test's Xvfb; its
// sandbox switch comes from the test's environment only. The page's dialogs open no box
// over the window and are logged as a count, and so is its console; what a page sends in a
// loop (console messages, titles, bridge messages) costs the program bounded memory; a page
// whose process ends is replaced, and a renderer that cannot start is tried a few times, then
// told in Qt's own widgets.
#include "framework/mVWebWidget.h"

#include "CaseStandIn.h"
#include "RecordingMainWnd.h"
#include "common/DebugLines.h"
#include "common/ModalWatch.h"
#include "common/ParamNames.h"
#include "common/PeakMemory.h"
#include "common/ScratchDir.h"
#include "framework/mVJsContext.h"
#include "framework/mVRestfulApi.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTouchEvent>
#include <QTranslator>
#include <QWebEnginePage>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <qpa/qwindowsysteminterface.h>
#include <sys/types.h>
#include <vector>

using namespace test_framework;

namespace
{
// The page: the channel, then its messages; with next, it sends the browser there.
QByteArray Page(const QString& token, const QString& next)
{
    QString script =
        QStringLiteral(
            "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
            "  var bridge = channel.objects.qtContext;\n"
            "  bridge.onRecvMsg('sendLoginToken', JSON.stringify({token: '%1', userType: '2'}));\n")
            .arg(token);
    if (!next.isEmpty())
        script += QStringLiteral(
                      "  bridge.onRecvMsg('viewTreatmentPlan', JSON.stringify({patientId: '1001',"
                      " caseId: 42, patientName: 'Li', treatmentId: '4201'}));\n"
                      "  setTimeout(function () { window.location.href = '%1'; }, 100);\n")
                      .arg(next);
    script += QStringLiteral("});\n");
    return QStringLiteral("<!DOCTYPE html><html><head>"
                          "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>"
                          "</head><body>workbench<script>%1</script></body></html>")
        .arg(script)
        .toUtf8();
}

// A page whose script sends the message type with json to the bridge once the page has loaded
// (its frames included); body goes before the script.
QByteArray BridgePage(const QString& body, const QString& type, const QString& json)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head>"
               "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script></head><body>%1"
               "<script>window.onload = function () {\n"
               "  new QWebChannel(qt.webChannelTransport, function (channel) {\n"
               "    channel.objects.qtContext.onRecvMsg('%2', JSON.stringify(%3));\n"
               "  });\n"
               "};</script></body></html>")
        .arg(body, type, json)
        .toUtf8();
}

void SetWebUrl(const QString& url)
{
    QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("webUrl"), url);
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
    {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return done();
}

// Puts a web widget, which loads the configured workbench, into the window and shows it.
mVWebWidget* ShowWorkbench(RecordingMainWnd& window)
{
    auto* web = new mVWebWidget(&window);
    window.setCentralWidget(web);
    window.resize(800, 600);
    window.show();
    return web;
}

int RequestsFor(const CaseStandIn& server, const QString& path)
{
    int count = 0;
    for (const QJsonValue& request : server.Requests())
        count += request.toObject().value(QStringLiteral("path")).toString() == path;
    return count;
}

class WorkbenchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scratch = std::make_unique<test_common::ScratchDir>();
        const StandInOptions open{QString(), {}, {}, false, {}, {}};
        s_home = std::make_unique<CaseStandIn>(QString::fromStdString(s_scratch->File("a")), open);
        s_other = std::make_unique<CaseStandIn>(QString::fromStdString(s_scratch->File("b")), open);
    }
    static void TearDownTestSuite()
    {
        s_home.reset();
        s_other.reset();
        s_scratch.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_home->IsRunning());
        ASSERT_TRUE(s_other->IsRunning());
        s_home->Reset();
        s_other->Reset();
        mVRestfulApi::GetInstance()->SetLoginToken(QString());
    }
    // The program's texts in Chinese, for this test.
    void SpeakChinese()
    {
        ASSERT_TRUE(m_chinese.load(QStringLiteral(":/translations/MolvexAssembly_zh_CN.qm")));
        QCoreApplication::installTranslator(&m_chinese);
    }
    // The workbench address at a page of one word, served by the home stand-in.
    static void ServePlainWorkbench()
    {
        s_home->CannedBytes("/workbench", "<!DOCTYPE html><html><body>workbench</body></html>", 200,
                            QStringLiteral("text/html"));
        SetWebUrl(s_home->Url(QStringLiteral("/workbench")));
    }

    QTranslator m_chinese; // taken out of the application as the test ends
    static std::unique_ptr<test_common::ScratchDir> s_scratch;
    static std::unique_ptr<CaseStandIn> s_home;
    static std::unique_ptr<CaseStandIn> s_other;
};
std::unique_ptr<test_common::ScratchDir> WorkbenchTest::s_scratch;
std::unique_ptr<CaseStandIn> WorkbenchTest::s_home;
std::unique_ptr<CaseStandIn> WorkbenchTest::s_other;

TEST_F(WorkbenchTest, PageOnTheWorkbenchOriginDrivesTheBridgeAndOtherOriginsDoNot)
{
    const QString otherPage = s_other->Url(QStringLiteral("/workbench"));
    s_other->CannedBytes("/workbench", Page(QStringLiteral("other-token"), QString()), 200,
                         QStringLiteral("text/html"));
    s_home->CannedBytes("/workbench", Page(QStringLiteral("home-token"), otherPage), 200,
                        QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));

    RecordingMainWnd window;
    auto* web = ShowWorkbench(window);

    ASSERT_TRUE(WaitFor([&] { return !window.calls.isEmpty(); }, 60000))
        << "the page never called the bridge";
    EXPECT_EQ(window.calls, QStringList{"ViewPlan(1001|Li|42|4201|-1)"});
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "home-token");
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetUserType(), "2");

    // The page's own navigation and one by the program both stay refused.
    WaitFor([] { return false; }, 1500);
    web->page()->load(QUrl(otherPage));
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(RequestsFor(*s_other, QStringLiteral("/workbench")), 0);
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "home-token");
    EXPECT_EQ(web->url().port(), s_home->Port());
}

// A frame of another origin inside the workbench page never loads, so its script never gets
// near the bridge; a frame of the workbench's own origin does load.
TEST_F(WorkbenchTest, OnlyFramesOfTheWorkbenchOriginLoad)
{
    const QString html = QStringLiteral("text/html");
    s_other->CannedBytes("/frame",
                         BridgePage(QString(), QStringLiteral("sendLoginToken"),
                                    QStringLiteral("{token: 'frame-token', userType: '1'}")),
                         200, html);
    s_home->CannedBytes("/frame", "<!DOCTYPE html><html><body>frame</body></html>", 200, html);
    const QString frames =
        QStringLiteral("<iframe src=\"%1\"></iframe><iframe src=\"%2\"></iframe>")
            .arg(s_other->Url(QStringLiteral("/frame")), s_home->Url(QStringLiteral("/frame")));
    s_home->CannedBytes("/workbench",
                        BridgePage(frames, QStringLiteral("sendLoginToken"),
                                   QStringLiteral("{token: 'home-token', userType: '2'}")),
                        200, html);
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));

    RecordingMainWnd window;
    ShowWorkbench(window);

    // The page's message follows the load of its frames.
    ASSERT_TRUE(
        WaitFor([] { return !mVRestfulApi::GetInstance()->GetLoginToken().isEmpty(); }, 60000))
        << "the page never called the bridge";
    EXPECT_EQ(RequestsFor(*s_other, QStringLiteral("/frame")), 0);
    EXPECT_EQ(RequestsFor(*s_home, QStringLiteral("/frame")), 1);
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "home-token");
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetUserType(), "2");
}

// A window whose opening of a plan waits in a local event loop, as the downloads do, until
// another plan is asked for or kWaitMs pass; it records when the waiting opening returned.
class WaitingMainWnd : public RecordingMainWnd
{
public:
    static constexpr int kWaitMs = 20000;

    void ViewPlan(const QString& a, const QString& b, const QString& c, const QString& d,
                  const QString& e) override
    {
        RecordingMainWnd::ViewPlan(a, b, c, d, e);
        if (m_waiting)
            return m_waiting->quit();
        QEventLoop loop;
        m_waiting = &loop;
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_waiting = nullptr;
        calls << QStringLiteral("returned(%1)").arg(d);
    }

private:
    QEventLoop* m_waiting = nullptr;
};

// The page's second message reaches the window while the first one's opening still waits, so
// the window can answer it at once: the web engine does not hold it back until the first
// returns.
TEST_F(WorkbenchTest, MessageArrivesWhileAnEarlierOneWaits)
{
    // The second plan is asked for a little after the first, as a second click.
    const QByteArray page =
        "<!DOCTYPE html><html><head>"
        "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script></head><body><script>\n"
        "function view(id) { return JSON.stringify({patientId: '1001', caseId: '42',"
        " patientName: 'Li', treatmentId: id}); }\n"
        "window.onload = function () {\n"
        "  new QWebChannel(qt.webChannelTransport, function (channel) {\n"
        "    var bridge = channel.objects.qtContext;\n"
        "    bridge.onRecvMsg('viewTreatmentPlan', view('4201'));\n"
        "    setTimeout(function () { bridge.onRecvMsg('viewTreatmentPlan', view('4202')); },"
        " 300);\n"
        "  });\n"
        "};</script></body></html>";
    s_home->CannedBytes("/workbench", page, 200, QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));

    WaitingMainWnd window;
    ShowWorkbench(window);

    ASSERT_TRUE(WaitFor([&] { return window.calls.size() >= 3; }, 60000 + WaitingMainWnd::kWaitMs))
        << window.calls.join(' ').toStdString();
    EXPECT_EQ(window.calls, (QStringList{"ViewPlan(1001|Li|42|4201|-1)",
                                         "ViewPlan(1001|Li|42|4202|-1)", "returned(4201)"}));
}

// The page's alert(), confirm() and prompt() open no box over the window: they are answered at
// once, confirm() and prompt() as cancelled, and the page's message that follows them comes.
TEST_F(WorkbenchTest, PageDialogsOpenNoBoxAndAreAnsweredAsCancelled)
{
    s_home->CannedBytes("/workbench",
                        BridgePage(QString(), QStringLiteral("viewTreatmentPlan"),
                                   QStringLiteral("{patientId: String(alert('told')),"
                                                  " caseId: String(confirm('go on?')),"
                                                  " patientName: String(prompt('name?', 'Li')),"
                                                  " treatmentId: '4201'}")),
                        200, QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));
    const test_common::ModalWatch boxes;

    RecordingMainWnd window;
    ShowWorkbench(window);

    ASSERT_TRUE(WaitFor([&] { return !window.calls.isEmpty(); }, 60000))
        << "the page never called the bridge; " << boxes.Told().toStdString();
    EXPECT_EQ(window.calls, QStringList{"ViewPlan(undefined|null|false|4201|-1)"});
    EXPECT_TRUE(boxes.Seen().isEmpty()) << boxes.Told().toStdString();
}

// A page that asks before it is left, once the user has used it: the question opens no box and
// does not keep the page, so the workbench's reload (its refresh button) loads it again.
TEST_F(WorkbenchTest, PageAskingBeforeItIsLeftIsReloaded)
{
    // The page says when it has loaded and when it has been clicked.
    const QByteArray page =
        "<!DOCTYPE html><html><head>"
        "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script></head><body><script>\n"
        "window.onbeforeunload = function (event) {\n"
        "  event.preventDefault(); event.returnValue = 'stay'; return 'stay'; };\n"
        "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
        "  var say = function (token) { channel.objects.qtContext.onRecvMsg('sendLoginToken',"
        " JSON.stringify({token: token, userType: '2'})); };\n"
        "  say('loaded');\n"
        "  document.onclick = function () { say('clicked'); };\n"
        "});</script></body></html>";
    s_home->CannedBytes("/workbench", page, 200, QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));
    test_common::DebugLines lines;
    const test_common::ModalWatch boxes;
    const auto saidToken = [](const char* token)
    { return mVRestfulApi::GetInstance()->GetLoginToken() == QLatin1String(token); };

    RecordingMainWnd window;
    auto* web = ShowWorkbench(window);
    ASSERT_TRUE(WaitFor([&] { return saidToken("loaded"); }, 60000))
        << "the page never called the bridge";
    // The engine asks only on leaving a page the user has clicked in.
    ASSERT_NE(web->focusProxy(), nullptr);
    QTest::mouseClick(web->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(WaitFor([&] { return saidToken("clicked"); }, 60000))
        << "the page never saw the click";
    web->Reload();

    const bool reloaded =
        WaitFor([] { return RequestsFor(*s_home, QStringLiteral("/workbench")) >= 2; }, 60000);
    EXPECT_TRUE(reloaded) << "the page was not loaded again; " << boxes.Told().toStdString();
    const bool asked = lines.Saw(QStringLiteral("question on leaving"));
    EXPECT_TRUE(asked) << "the engine never asked on leaving the page: "
                       << lines.All().toStdString();
    EXPECT_TRUE(boxes.Seen().isEmpty()) << boxes.Told().toStdString();
}

// A real page sends its opening as each of its loads ends, reloading itself three times, and
// then as the user presses a button or a key in it; after each it says how many presses it saw.
// Its loads are one action; each click or key of the user's is one more, and a double click,
// two presses to the page, is one.
TEST_F(WorkbenchTest, APagesOwnRepeatsAreOneActionAndEachOfTheUsersAnother)
{
    const QByteArray page =
        "<!DOCTYPE html><html><head>"
        "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script></head><body><script>\n"
        "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
        "  var bridge = channel.objects.qtContext;\n"
        "  var open = function () { bridge.onRecvMsg('viewTreatmentPlan', JSON.stringify("
        "{patientId: '1001', caseId: '42', patientName: 'Li', treatmentId: '4201'})); };\n"
        "  var say = function (token) { bridge.onRecvMsg('sendLoginToken',"
        " JSON.stringify({token: token, userType: '2'})); };\n"
        "  var loads = Number(sessionStorage.getItem('loads') || 0) + 1;\n"
        "  sessionStorage.setItem('loads', loads);\n"
        "  open();\n"
        "  if (loads < 4) { location.reload(); return; }\n"
        "  var presses = 0;\n"
        "  document.onmousedown = document.onkeydown = function () {\n"
        "    open(); say('pressed ' + ++presses); };\n"
        // Said once a frame has been drawn: the engine takes no input before.
        "  requestAnimationFrame(function () {\n"
        "    requestAnimationFrame(function () { say('loaded ' + loads); }); });\n"
        "});</script></body></html>";
    s_home->CannedBytes("/workbench", page, 200, QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));
    const auto said = [](const char* token)
    { return mVRestfulApi::GetInstance()->GetLoginToken() == QLatin1String(token); };

    RecordingMainWnd window;
    auto* web = ShowWorkbench(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(WaitFor([&] { return said("loaded 4"); }, 60000))
        << "the page never ended its loads; it said "
        << mVRestfulApi::GetInstance()->GetLoginToken().toStdString();
    EXPECT_EQ(window.calls.size(), 1) << "its loads: " << window.calls.join(' ').toStdString();

    QWindow* shown = window.windowHandle();
    const QPoint onPage = web->mapTo(&window, web->rect().center());
    QTest::mouseClick(shown, Qt::LeftButton, {}, onPage);
    ASSERT_TRUE(WaitFor([&] { return said("pressed 1"); }, 60000)) << "the page saw no press";
    EXPECT_EQ(window.calls.size(), 2) << "a click: " << window.calls.join(' ').toStdString();

    QTest::mouseDClick(shown, Qt::LeftButton, {}, onPage);
    ASSERT_TRUE(WaitFor([&] { return said("pressed 3"); }, 60000))
        << "the page saw not both presses of the double click; it said "
        << mVRestfulApi::GetInstance()->GetLoginToken().toStdString();
    EXPECT_EQ(window.calls.size(), 3) << "a double click: " << window.calls.join(' ').toStdString();

    QTest::keyClick(shown, Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return said("pressed 4"); }, 60000)) << "the page saw no key";
    EXPECT_EQ(window.calls.size(), 4) << "a key: " << window.calls.join(' ').toStdString();
}

// A page that asks in a loop, as fast as it is answered, is logged as a count: its first
// dialog in full, then how many followed, once a period, not a line each.
TEST_F(WorkbenchTest, APageAskingInALoopIsLoggedAsACount)
{
    s_home->CannedBytes("/workbench",
                        "<!DOCTYPE html><html><body><script>\n"
                        "(function ask() { alert('again'); setTimeout(ask, 0); })();\n"
                        "</script></body></html>",
                        200, QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));
    test_common::DebugLines lines;

    RecordingMainWnd window;
    ShowWorkbench(window);
    // Until the count comes, or far more lines than a count's period allows.
    QStringList dialogs;
    const auto count = [&dialogs] { return dialogs.filter(QStringLiteral(" more of the page's")); };
    WaitFor(
        [&]
        {
            dialogs += lines.Take().filter(QStringLiteral("the page's"));
            return !count().isEmpty() || dialogs.size() > 20;
        },
        60000);

    ASSERT_EQ(count().size(), 1) << dialogs.size() << " lines, none a count: "
                                 << dialogs.mid(0, 3).join('|').toStdString();
    EXPECT_EQ(dialogs.size(), 2) << dialogs.mid(0, 3).join('|').toStdString();
    EXPECT_TRUE(dialogs[0].endsWith(QStringLiteral("the page's alert, not shown: again")))
        << dialogs[0].toStdString();
    // "workbench: N more of the page's dialogs ..."
    EXPECT_GT(count()[0].section(QLatin1Char(' '), 1, 1).toInt(), 10) << count()[0].toStdString();
}

// A page that logs in a loop reaches the log as its dialogs do. Of 10,000 errors of 1 KB its
// budget passes a few and then one line that tells how many it dropped; the program logs the
// first cut to an excerpt, then counts of the rest, a line each period.
TEST_F(WorkbenchTest, APageLoggingInALoopIsLoggedAsACount)
{
    constexpr int kMessages = 10000;
    s_home->CannedBytes("/workbench",
                        QStringLiteral("<!DOCTYPE html><html><body><script>\n"
                                       "var line = 'e'.repeat(1024);\n"
                                       "for (var i = 0; i < %1; ++i) console.error(line);\n"
                                       "</script></body></html>")
                            .arg(kMessages)
                            .toUtf8(),
                        200, QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));
    test_common::DebugLines lines;

    RecordingMainWnd window;
    ShowWorkbench(window);
    // Until the program logs a count, or far more lines than the periods allow.
    const QString countLine = QStringLiteral(" more of the page's console messages");
    QStringList console;
    int counted = 0;
    WaitFor(
        [&]
        {
            for (const QString& line : lines.Take().filter(QStringLiteral("the page's console")))
            {
                console += line;
                if (line.contains(countLine))
                    counted += line.section(QLatin1Char(' '), 1, 1).toInt();
            }
            return counted > 0 || console.size() > 20;
        },
        60000);

    ASSERT_FALSE(console.isEmpty()) << "the page's console never reached the log";
    EXPECT_GT(counted, 0) << console.size() << " lines, none a count: "
                          << console.mid(0, 3).join('|').left(1000).toStdString();
    EXPECT_LT(counted, kMessages / 10) << "the page's loop reached the program";
    // The one line logged whole: an excerpt. Under the sanitizers, in the second order, a count
    // once came before it.
    const auto whole = std::find_if(console.begin(), console.end(),
                                    [&](const QString& line) { return !line.contains(countLine); });
    ASSERT_NE(whole, console.end()) << "no line of the page's console was logged whole";
    EXPECT_TRUE(whole->endsWith(QStringLiteral("the page's console error: ") +
                                QString(200, QLatin1Char('e')) + QStringLiteral("...")))
        << whole->left(300).toStdString();
    console.erase(whole);
    // "workbench: N more of the page's console messages ..."
    EXPECT_LE(console.size(), 12);
    EXPECT_EQ(console.filter(countLine).size(), console.size())
        << console.mid(0, 3).join('|').left(1000).toStdString();
}

TEST_F(WorkbenchTest, WorkbenchAddressMustBeHttpsOrLoopbackHttp)
{
    EXPECT_TRUE(mVWebWidget::IsAllowedWorkbench(QUrl("https://bench.example.org/x")));
    EXPECT_TRUE(mVWebWidget::IsAllowedWorkbench(QUrl("http://127.0.0.1:8080/x")));
    EXPECT_FALSE(mVWebWidget::IsAllowedWorkbench(QUrl("http://bench.example.org/x")));
    EXPECT_FALSE(mVWebWidget::IsAllowedWorkbench(QUrl("file:///etc/passwd")));
    EXPECT_TRUE(mVWebWidget::IsSameOrigin(QUrl("https://A.example.org/y"),
                                          QUrl("https://a.example.org:443/x")));
    EXPECT_FALSE(
        mVWebWidget::IsSameOrigin(QUrl("http://a.example.org/y"), QUrl("https://a.example.org/x")));
    EXPECT_FALSE(mVWebWidget::IsSameOrigin(QUrl("https://a.example.org:444/y"),
                                           QUrl("https://a.example.org/x")));

    SetWebUrl(QStringLiteral("http://192.0.2.7/workbench"));
    RecordingMainWnd window;
    mVWebWidget web(&window);
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(web.url().isEmpty() || web.url().host().isEmpty());
}

// The text the page shows, once the engine has given it.
QString PageText(QWebEnginePage& page)
{
    auto text = std::make_shared<QString>();
    auto given = std::make_shared<bool>(false);
    page.toPlainText(
        [text, given](const QString& plain)
        {
            *text = plain;
            *given = true;
        });
    WaitFor([given] { return *given; }, 10000);
    return *text;
}

// A workbench whose server does not answer: the program's own page in Chinese says what to
// do, never the engine's English one; pressing reload then loads the workbench once it is
// back.
TEST_F(WorkbenchTest, UnreachableWorkbenchShowsTheProgramsPageUntilItLoads)
{
    SpeakChinese();
    // A port of this machine that was just let go: the server has stopped.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    SetWebUrl(QStringLiteral("http://127.0.0.1:%1/workbench").arg(port));

    RecordingMainWnd window;
    auto* web = ShowWorkbench(window);
    const QString advice =
        QStringLiteral("无法连接服务器。请检查网络连接，然后点击“刷新页面”重新打开工作台。");
    QString shown;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            shown = PageText(*web->page());
            return shown.contains(advice);
        },
        60000))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("工作台无法打开"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("reached"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("ERR_"))) << shown.toStdString();
    QCoreApplication::removeTranslator(&m_chinese);

    // The server is back: each connection gets the workbench.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&server]
                     {
                         while (QTcpSocket* socket = server.nextPendingConnection())
                             QObject::connect(
                                 socket, &QTcpSocket::readyRead, socket,
                                 [socket]
                                 {
                                     socket->readAll();
                                     socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                                   "Content-Length: 35\r\nConnection: close\r\n"
                                                   "\r\n<html><body>workbench</body></html>");
                                     socket->disconnectFromHost();
                                 });
                     });
    web->Reload();
    EXPECT_TRUE(WaitFor(
        [&]
        {
            shown = PageText(*web->page());
            return shown == QLatin1String("workbench");
        },
        60000))
        << shown.toStdString();
    EXPECT_EQ(web->url().port(), port);
}

// Whether the widget shows, in Qt's own widgets, a label with text.
bool ShowsLabel(const mVWebWidget& web, const QString& text)
{
    const QList<QLabel*> labels = web.findChildren<QLabel*>();
    return std::any_of(labels.cbegin(), labels.cend(),
                       [&text](const QLabel* label)
                       { return label->isVisible() && label->text() == text; });
}

// A workbench page whose process ends (it crashed, or grew until it was killed) gives way to the
// program's page, which says so in Chinese; the tab's refresh loads the workbench again.
TEST_F(WorkbenchTest, APageWhoseProcessEndedSaysSoUntilItIsRefreshed)
{
    SpeakChinese();
    ServePlainWorkbench();
    RecordingMainWnd window;
    auto* web = ShowWorkbench(window);
    // Whether the page comes to show text, and what it showed last.
    QString shown;
    const auto shows = [&](const QString& text)
    {
        return WaitFor(
            [&]
            {
                shown = PageText(*web->page());
                return shown.contains(text);
            },
            60000);
    };
    ASSERT_TRUE(shows(QStringLiteral("workbench"))) << "the workbench never loaded";

    const qint64 process = web->page()->renderProcessPid();
    ASSERT_GT(process, 0);
    const QSignalSpy ended(web->page(), &QWebEnginePage::renderProcessTerminated);
    ASSERT_EQ(::kill(static_cast<pid_t>(process), SIGKILL), 0);
    // The page of a process that has ended gives no text: asking it would wait out PageText.
    ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }, 60000)) << "the process never ended";
    const QString stopped = QStringLiteral("工作台页面已停止运行");
    const QString advice = QStringLiteral("页面意外终止。请点击“刷新页面”重新打开工作台。");
    EXPECT_TRUE(shows(stopped) && shown.contains(advice)) << "shown: " << shown.toStdString();
    // The page, not the notice of a renderer that cannot start.
    EXPECT_FALSE(ShowsLabel(*web, stopped));
    QCoreApplication::removeTranslator(&m_chinese);

    web->Reload();
    EXPECT_TRUE(
        WaitFor([&] { return PageText(*web->page()) == QLatin1String("workbench"); }, 60000))
        << PageText(*web->page()).toStdString();
    EXPECT_EQ(RequestsFor(*s_home, QStringLiteral("/workbench")), 2);
}

// The engine's renderer cannot start (its command prefix exits at once), so the program's page
// of an ended process cannot show either. The widget tries a few times, then says so in Qt's own
// widgets and starts no renderer until the tab's refresh, which tries as few times again. The
// flags reach the engine when it first starts: this test runs in a process of its own.
TEST_F(WorkbenchTest, ARendererThatCannotStartIsTriedAFewTimesThenTold)
{
    const QString starts = QString::fromStdString(s_scratch->File("renderer-starts"));
    const QString prefix = QString::fromStdString(s_scratch->File("renderer-prefix"));
    {
        QFile script(prefix);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\necho started >> '%1'\nexit 1\n").arg(starts).toUtf8());
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --renderer-cmd-prefix=" + prefix.toUtf8());
    // How many renderers were started so far.
    const auto started = [&starts]
    {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    SpeakChinese();
    ServePlainWorkbench();
    const QString stopped = QStringLiteral("工作台页面已停止运行");
    const QString advice = QStringLiteral("页面意外终止。请点击“刷新页面”重新打开工作台。");

    RecordingMainWnd window;
    auto* web = ShowWorkbench(window);
    ASSERT_TRUE(WaitFor([&] { return ShowsLabel(*web, stopped); }, 60000))
        << "no notice after " << started() << " renderer starts";
    EXPECT_TRUE(ShowsLabel(*web, advice));
    // A few tries: more than one, so that one that failed by chance is tried again.
    const auto few = [](int tries) { return tries >= 2 && tries <= 5; };
    const int tried = started();
    EXPECT_TRUE(few(tried)) << tried << " renderer starts";
    // Left alone, a renderer that cannot start was started again some 30 times a second here.
    WaitFor([] { return false; }, 5000);
    EXPECT_EQ(started(), tried) << "renderers started after the notice";
    EXPECT_TRUE(ShowsLabel(*web, stopped));

    web->Reload();
    EXPECT_FALSE(ShowsLabel(*web, stopped));
    EXPECT_TRUE(WaitFor([&] { return started() > tried && ShowsLabel(*web, stopped); }, 60000))
        << "after the refresh: " << started() - tried << " renderer starts, notice "
        << (ShowsLabel(*web, stopped) ? "shown" : "not shown");
    WaitFor([] { return false; }, 5000);
    EXPECT_TRUE(few(started() - tried))
        << started() - tried << " renderer starts after the refresh";
    QCoreApplication::removeTranslator(&m_chinese);
}

TEST_F(WorkbenchTest, BridgeIsDeletedOnceWhicheverOwnerGoesFirst)
{
    SetWebUrl(QString());
    RecordingMainWnd window;
    {
        auto web = std::make_unique<mVWebWidget>(&window);
        EXPECT_EQ(window.findChildren<mVJsContext*>().size(), 1);
    }
    EXPECT_TRUE(window.findChildren<mVJsContext*>().isEmpty());

    auto web = std::make_unique<mVWebWidget>(&window);
    delete window.findChild<mVJsContext*>();
    web.reset(); // the bridge is gone already: not deleted twice
    EXPECT_TRUE(window.findChildren<mVJsContext*>().isEmpty());
}

// The user's input that reaches the view or a widget in it, as the bridge is told of it: the
// page's opening sent again after it is a new action, or not.
struct InputCase
{
    const char* name;
    std::function<void(QWidget& target)> give;
    bool acted;
};

void Send(QWidget& target, QEvent&& event)
{
    QCoreApplication::sendEvent(&target, &event);
}

void Mouse(QWidget& target, QEvent::Type type)
{
    Send(target, QMouseEvent(type, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

void Key(QWidget& target, int key, Qt::KeyboardModifiers held = Qt::NoModifier,
         bool autoRepeat = false)
{
    Send(target, QKeyEvent(QEvent::KeyPress, key, held, QString(), autoRepeat));
}

const InputCase kInputs[] = {
    {"AMousePress", [](QWidget& target) { Mouse(target, QEvent::MouseButtonPress); }, true},
    {"ATouch",
     [](QWidget& target)
     { Send(target, QTouchEvent(QEvent::TouchBegin, nullptr, Qt::NoModifier)); },
     true},
    {"APensPress",
     [](QWidget& target)
     {
         Send(target, QTabletEvent(QEvent::TabletPress, QPointF(5, 5), QPointF(5, 5),
                                   QTabletEvent::Stylus, QTabletEvent::Pen, 1, 0, 0, 0, 0, 0,
                                   Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton));
     },
     true},
    {"Return", [](QWidget& target) { Key(target, Qt::Key_Return); }, true},
    {"KeypadEnter", [](QWidget& target) { Key(target, Qt::Key_Enter, Qt::KeypadModifier); }, true},
    {"CtrlReturn", [](QWidget& target) { Key(target, Qt::Key_Return, Qt::ControlModifier); }, true},
    // AltGr as X11 gives it; Windows gives Ctrl+Alt.
    {"AltGrReturn", [](QWidget& target) { Key(target, Qt::Key_Return, Qt::GroupSwitchModifier); },
     true},
    {"CtrlAltShiftReturn",
     [](QWidget& target)
     { Key(target, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier); },
     true},
    {"ShiftSpace", [](QWidget& target) { Key(target, Qt::Key_Space, Qt::ShiftModifier); }, true},
    {"Ctrl", [](QWidget& target) { Key(target, Qt::Key_Control, Qt::ControlModifier); }, false},
    {"ALetter", [](QWidget& target) { Key(target, Qt::Key_A); }, false},
    {"Tab", [](QWidget& target) { Key(target, Qt::Key_Tab); }, false},
    {"AFunctionKey", [](QWidget& target) { Key(target, Qt::Key_F2); }, false},
    {"ReturnHeldDown", [](QWidget& target) { Key(target, Qt::Key_Return, Qt::NoModifier, true); },
     false},
    {"ShiftReturnHeldDown",
     [](QWidget& target) { Key(target, Qt::Key_Return, Qt::ShiftModifier, true); }, false},
    {"AMouseRelease", [](QWidget& target) { Mouse(target, QEvent::MouseButtonRelease); }, false},
    {"AMouseMove", [](QWidget& target) { Mouse(target, QEvent::MouseMove); }, false},
};

void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkbenchInputTest : public WorkbenchTest, public ::testing::WithParamInterface<InputCase>
{
};

// Lets the event loop come round until the bridge has handled what it took.
void HandleMessages(const mVJsContext& bridge)
{
    const auto pending = [&bridge]
    {
        const QList<QTimer*> timers = bridge.findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(),
                           [](const QTimer* timer) { return timer->isActive(); });
    };
    while (pending())
        QCoreApplication::processEvents();
}

// On the view itself and on a widget put in it after it was made, as the engine puts the one
// that takes the page's input (and its touches).
TEST_P(WorkbenchInputTest, TellsTheBridgeOfTheUsersActions)
{
    SetWebUrl(QString());
    RecordingMainWnd window;
    mVWebWidget web(&window);
    QWidget later(&web);
    auto* bridge = window.findChild<mVJsContext*>();
    ASSERT_NE(bridge, nullptr);
    int treatment = 4201;
    for (QWidget* target : {static_cast<QWidget*>(&web), &later})
    {
        target->setAttribute(Qt::WA_AcceptTouchEvents);
        const QString opening =
            QStringLiteral(
                R"({"patientId":"1001","caseId":"42","patientName":"Li","treatmentId":"%1"})")
                .arg(treatment++);
        window.calls.clear();
        bridge->onRecvMsg(QStringLiteral("viewTreatmentPlan"), opening);
        HandleMessages(*bridge);
        GetParam().give(*target);
        bridge->onRecvMsg(QStringLiteral("viewTreatmentPlan"), opening);
        HandleMessages(*bridge);
        EXPECT_EQ(window.calls.size(), 1 + GetParam().acted)
            << (target == &web ? "on the view: " : "on a widget in it: ")
            << window.calls.join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, WorkbenchInputTest, ::testing::ValuesIn(kInputs),
                         test_common::ByName());

// --- the user's input as a device gives it: through the platform layer into the window ------

// A page with a button that has its focus; the page tells, through the bridge's login token,
// all it saw so far, joined by '|': when it first drew (the engine takes no input before), each
// press, a pen's move, a wheel's turn, key (with Ctrl, Alt and Shift as held) and the button's
// click.
const char kInputPage[] =
    "<!DOCTYPE html><html><head>"
    "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script></head><body>"
    "<button id=\"button\" style=\"position:absolute;left:8px;top:8px\">open</button><script>\n"
    "var button = document.getElementById('button');\n"
    "button.focus();\n"
    "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
    "  var seen = [];\n"
    "  var say = function (what) { seen.push(what);"
    " channel.objects.qtContext.onRecvMsg('sendLoginToken',"
    " JSON.stringify({token: seen.join('|'), userType: '2'})); };\n"
    "  button.addEventListener('click', function () { say('click'); });\n"
    "  document.addEventListener('pointerdown', function (e) {"
    " say('pointerdown ' + e.pointerType); }, true);\n"
    "  document.addEventListener('pointermove', function (e) {"
    " if (e.pointerType !== 'mouse') say('pointermove ' + e.pointerType); }, true);\n"
    "  document.addEventListener('wheel', function () { say('wheel'); }, true);\n"
    "  document.addEventListener('keydown', function (e) {\n"
    "    say('keydown ' + (e.ctrlKey ? 'Ctrl+' : '') + (e.altKey ? 'Alt+' : '') +"
    " (e.shiftKey ? 'Shift+' : '') + (e.key === ' ' ? 'Space' : e.key) +"
    " (e.repeat ? ' repeat' : '')); }, true);\n"
    "  requestAnimationFrame(function () {\n"
    "    requestAnimationFrame(function () { say('drawn'); }); });\n"
    "});</script></body></html>";

// The view and a line edit beside it in one shown window, as the user meets them.
struct DeviceScene
{
    RecordingMainWnd window;
    mVWebWidget* web = nullptr;
    QLineEdit* sibling = nullptr;
    QWindow* shown = nullptr;

    QPointF CentreOf(const QWidget& widget) const
    {
        return widget.mapTo(&window, widget.rect().center());
    }
};

using DeviceInput = std::function<void(DeviceScene&)>;

void Mouse(DeviceScene& scene, const QPointF& at, QEvent::Type type)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        scene.shown, at, scene.shown->mapToGlobal(at.toPoint()), held, Qt::LeftButton, type);
}

void Click(DeviceScene& scene, const QWidget& widget)
{
    const QPointF at = scene.CentreOf(widget);
    Mouse(scene, at, QEvent::MouseButtonPress);
    Mouse(scene, at, QEvent::MouseButtonRelease);
}

void Touch(DeviceScene& scene, Qt::TouchPointState state)
{
    static QTouchDevice* const screen = QTest::createTouchDevice();
    QWindowSystemInterface::TouchPoint point;
    const QPointF global = scene.shown->mapToGlobal(scene.CentreOf(*scene.web).toPoint());
    point.area = QRectF(global - QPointF(2, 2), QSizeF(4, 4));
    point.normalPosition = QPointF(0.5, 0.5);
    point.pressure = state == Qt::TouchPointReleased ? 0 : 1;
    point.state = state;
    QWindowSystemInterface::handleTouchEvent<QWindowSystemInterface::SynchronousDelivery>(
        scene.shown, screen, {point});
}

// The pen at offset from the view's centre, its tip down with held, or hovering.
void Pen(DeviceScene& scene, Qt::MouseButtons held, const QPointF& offset = QPointF())
{
    const QPointF at = scene.CentreOf(*scene.web) + offset;
    QWindowSystemInterface::handleTabletEvent(
        scene.shown, at, scene.shown->mapToGlobal(at.toPoint()), QTabletEvent::Stylus,
        QTabletEvent::Pen, held, held ? 0.5 : 0, 0, 0, 0, 0, 0, 1);
    QWindowSystemInterface::flushWindowSystemEvents();
}

void Wheel(DeviceScene& scene)
{
    const QPointF at = scene.CentreOf(*scene.web);
    QWindowSystemInterface::handleWheelEvent(
        scene.shown, at, scene.shown->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120));
    QWindowSystemInterface::flushWindowSystemEvents();
}

void Type(DeviceScene& scene, int key, const QString& text, Qt::KeyboardModifiers held,
          bool autoRepeat = false)
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            scene.shown, type, key, held, text, autoRepeat && type == QEvent::KeyPress);
}

// The key typed, with text as X11 gives it, while held's keys are down; the keys of held are
// modifierKeys, pressed in that order and let go in the other.
DeviceInput Keys(int key, const QString& text, Qt::KeyboardModifiers held = Qt::NoModifier,
                 std::initializer_list<int> modifierKeys = {})
{
    const std::vector<int> modifiers(modifierKeys);
    return [=](DeviceScene& scene)
    {
        using QWSI = QWindowSystemInterface;
        for (const int modifier : modifiers)
            QWSI::handleKeyEvent<QWSI::SynchronousDelivery>(scene.shown, QEvent::KeyPress, modifier,
                                                            held);
        Type(scene, key, text, held);
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
            QWSI::handleKeyEvent<QWSI::SynchronousDelivery>(scene.shown, QEvent::KeyRelease,
                                                            *modifier, Qt::NoModifier);
    };
}

enum class Focus
{
    InPage,
    OnTheLineEdit
};

struct DeviceCase
{
    const char* name;
    Focus before; // the keyboard's
    DeviceInput give;
    // What the page says it saw of the input, in order; empty where it sees none.
    const char* pageSees;
    Focus after;
    bool acted;
};

const QString kReturn = QStringLiteral("\r");
const QString kSpace = QStringLiteral(" ");

const DeviceCase kDeviceInputs[] = {
    {"Nothing", Focus::InPage, [](DeviceScene&) {}, "", Focus::InPage, false},
    {"AMousePress", Focus::InPage, [](DeviceScene& scene) { Click(scene, *scene.web); },
     "pointerdown mouse", Focus::InPage, true},
    {"ATouch", Focus::InPage,
     [](DeviceScene& scene)
     {
         Touch(scene, Qt::TouchPointPressed);
         Touch(scene, Qt::TouchPointReleased);
     },
     "pointerdown touch", Focus::InPage, true},
    {"APensPress", Focus::InPage,
     [](DeviceScene& scene)
     {
         Pen(scene, Qt::LeftButton);
         Pen(scene, Qt::NoButton);
     },
     "pointerdown pen", Focus::InPage, true},
    {"APensHover", Focus::InPage,
     [](DeviceScene& scene)
     {
         Pen(scene, Qt::NoButton);
         Pen(scene, Qt::NoButton, QPointF(10, 10));
     },
     "pointermove pen", Focus::InPage, false},
    {"AWheel", Focus::InPage, Wheel, "wheel", Focus::InPage, false},
    // The activating keys on the page's button, which each clicks.
    {"Return", Focus::InPage, Keys(Qt::Key_Return, kReturn), "keydown Enter|click", Focus::InPage,
     true},
    {"KeypadEnter", Focus::InPage, Keys(Qt::Key_Enter, kReturn, Qt::KeypadModifier),
     "keydown Enter|click", Focus::InPage, true},
    {"Space", Focus::InPage, Keys(Qt::Key_Space, kSpace), "keydown Space|click", Focus::InPage,
     true},
    {"ShiftReturn", Focus::InPage,
     Keys(Qt::Key_Return, kReturn, Qt::ShiftModifier, {Qt::Key_Shift}), "keydown Shift+Enter|click",
     Focus::InPage, true},
    {"CtrlReturn", Focus::InPage,
     Keys(Qt::Key_Return, kReturn, Qt::ControlModifier, {Qt::Key_Control}),
     "keydown Ctrl+Enter|click", Focus::InPage, true},
    {"AltReturn", Focus::InPage, Keys(Qt::Key_Return, kReturn, Qt::AltModifier, {Qt::Key_Alt}),
     "keydown Alt+Enter|click", Focus::InPage, true},
    {"AltGrReturn", Focus::InPage,
     Keys(Qt::Key_Return, kReturn, Qt::GroupSwitchModifier, {Qt::Key_AltGr}),
     "keydown AltGraph|keydown Enter|click", Focus::InPage, true},
    {"CtrlShiftEnter", Focus::InPage,
     Keys(Qt::Key_Enter, kReturn, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier,
          {Qt::Key_Control, Qt::Key_Shift}),
     "keydown Ctrl+Shift+Enter|click", Focus::InPage, true},
    {"ShiftSpace", Focus::InPage, Keys(Qt::Key_Space, kSpace, Qt::ShiftModifier, {Qt::Key_Shift}),
     "keydown Shift+Space|click", Focus::InPage, true},
    // X11's text of Ctrl+Space is a NUL.
    {"CtrlSpace", Focus::InPage,
     Keys(Qt::Key_Space, QString(1, QChar()), Qt::ControlModifier, {Qt::Key_Control}),
     "keydown Ctrl+Space|click", Focus::InPage, true},
    // The page clicks again as the key repeats, but a key held down is one action.
    {"ReturnHeldDown", Focus::InPage,
     [](DeviceScene& scene) { Type(scene, Qt::Key_Return, kReturn, Qt::NoModifier, true); },
     "keydown Enter repeat|click", Focus::InPage, false},
    {"Shift", Focus::InPage, Keys(Qt::Key_Shift, QString(), Qt::ShiftModifier),
     "keydown Shift+Shift", Focus::InPage, false},
    {"Ctrl", Focus::InPage, Keys(Qt::Key_Control, QString(), Qt::ControlModifier),
     "keydown Ctrl+Control", Focus::InPage, false},
    {"Alt", Focus::InPage, Keys(Qt::Key_Alt, QString(), Qt::AltModifier), "keydown Alt+Alt",
     Focus::InPage, false},
    {"Escape", Focus::InPage, Keys(Qt::Key_Escape, QStringLiteral("\x1b")), "keydown Escape",
     Focus::InPage, false},
    {"ALetter", Focus::InPage, Keys(Qt::Key_A, QStringLiteral("a")), "keydown a", Focus::InPage,
     false},
    {"APressOnTheLineEdit", Focus::InPage, [](DeviceScene& scene) { Click(scene, *scene.sibling); },
     "", Focus::OnTheLineEdit, false},
    {"ReturnOnTheLineEdit", Focus::OnTheLineEdit, Keys(Qt::Key_Return, kReturn), "",
     Focus::OnTheLineEdit, false},
};

void PrintTo(const DeviceCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkbenchDeviceTest : public WorkbenchTest, public ::testing::WithParamInterface<DeviceCase>
{
};

// The page's opening, then the input as the platform hands it to the window, then the same
// opening again: a new action after a gesture in the page, the page's repeat after anything
// else, the same input on a widget beside the page included.
TEST_P(WorkbenchDeviceTest, OnlyAGestureInThePageMakesTheRepeatAnAction)
{
    s_home->CannedBytes("/workbench", kInputPage, 200, QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));
    const auto pageSaid = [](const QString& what)
    {
        const QString said = '|' + mVRestfulApi::GetInstance()->GetLoginToken() + '|';
        return said.contains('|' + what + '|');
    };
    const auto pageSays = [] { return mVRestfulApi::GetInstance()->GetLoginToken().toStdString(); };

    DeviceScene scene;
    auto* central = new QWidget(&scene.window);
    auto* layout = new QHBoxLayout(central);
    scene.web = new mVWebWidget(&scene.window);
    scene.web->setAttribute(Qt::WA_AcceptTouchEvents);
    scene.sibling = new QLineEdit(central);
    layout->addWidget(scene.web, 1);
    layout->addWidget(scene.sibling);
    scene.window.setCentralWidget(central);
    scene.window.resize(800, 600);
    scene.window.show();
    scene.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.window));
    scene.shown = scene.window.windowHandle();
    ASSERT_TRUE(WaitFor([&] { return pageSaid(QStringLiteral("drawn")); }, 60000))
        << "the page never drew";

    const auto focusIs = [&scene](Focus where)
    {
        const QWidget* has = QApplication::focusWidget();
        const QWidget* focus =
            where == Focus::InPage ? static_cast<QWidget*>(scene.web) : scene.sibling;
        return has && (has == focus || focus->isAncestorOf(has));
    };
    (GetParam().before == Focus::InPage ? static_cast<QWidget*>(scene.web) : scene.sibling)
        ->setFocus();
    ASSERT_TRUE(WaitFor([&] { return focusIs(GetParam().before); }, 60000))
        << "the keyboard's focus never came";

    auto* bridge = scene.window.findChild<mVJsContext*>();
    ASSERT_NE(bridge, nullptr);
    const QString opening = QStringLiteral(
        R"({"patientId":"1001","caseId":"42","patientName":"Li","treatmentId":"4201"})");
    bridge->onRecvMsg(QStringLiteral("viewTreatmentPlan"), opening);
    HandleMessages(*bridge);
    ASSERT_EQ(scene.window.calls.size(), 1);

    const QString sees = QString::fromUtf8(GetParam().pageSees);
    const QString siblingText = scene.sibling->text();
    GetParam().give(scene);
    if (!sees.isEmpty())
    {
        ASSERT_TRUE(WaitFor([&] { return pageSaid(sees); }, 60000))
            << "the page never saw \"" << sees.toStdString() << "\"; it said \"" << pageSays()
            << '"';
    }
    else
    {
        EXPECT_EQ(pageSays(), "drawn");
    }
    EXPECT_TRUE(focusIs(GetParam().after)) << "the keyboard's focus is elsewhere";
    EXPECT_EQ(scene.sibling->text(), siblingText);

    bridge->onRecvMsg(QStringLiteral("viewTreatmentPlan"), opening);
    HandleMessages(*bridge);
    EXPECT_EQ(scene.window.calls.size(), 1 + GetParam().acted)
        << scene.window.calls.join(' ').toStdString() << "; the page saw \"" << pageSays() << '"';
}

INSTANTIATE_TEST_SUITE_P(Inputs, WorkbenchDeviceTest, ::testing::ValuesIn(kDeviceInputs),
                         test_common::ByName());
// --- a page sending as fast as it can: console messages, titles, bridge messages ------------

// A page that, once told, sends one kind of thing in a loop a fixed number of times and counts
// its iterations; a press in it opens a plan. Through the page's own console, title and bridge
// the loop ends and what reached the program stays bounded; past them (a frame made for the
// purpose, whose first document the program's script has not reached, or the title element's
// text), the program ends the page's process instead.
struct FloodCase
{
    const char* name;
    const char* setup; // run once before the loop: line holds 1 KB, long 4 KB
    const char* body;  // one iteration: i counts them
    int iterations;    // enough for the old program to pass the bound of memory or of lines
    bool ended;        // the page's process is ended before its loop ends
};

const FloodCase kFloods[] = {
    {"ConsoleErrors", "", "console.error(line);", 2000000, false},
    {"Titles", "", "document.title = i + line;", 2000000, false},
    {"BridgeMessages", "",
     "bridge.onRecvMsg('sendLoginToken', JSON.stringify({token: i + long, userType: '2'}));",
     300000, false},
    {"ConsoleErrorsOfAFreshFrame",
     "var error = document.body.appendChild(document.createElement('iframe'))"
     ".contentWindow.console.error;",
     "error(line);", 2000000, true},
    {"TitleText",
     "var text = document.head.appendChild(document.createElement('title'))"
     ".appendChild(document.createTextNode(''));",
     "text.data = i + line;", 2000000, true},
};

QByteArray FloodPage(const FloodCase& flood)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head>"
               "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script></head><body><script>\n"
               "var line = 'e'.repeat(1024), long = line.repeat(4), i = 0, bridge = null;\n"
               "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
               "  bridge = channel.objects.qtContext;\n"
               "  document.onmousedown = function () { bridge.onRecvMsg('viewTreatmentPlan',"
               " JSON.stringify({patientId: '1001', caseId: '42', patientName: 'Li',"
               " treatmentId: '4201'})); };\n"
               "});\n"
               "function flood(total) {\n"
               "  %1\n"
               "  setTimeout(function () { for (; i < total; ++i) { %2 } }, 0);\n"
               "}\n"
               "</script></body></html>")
        .arg(QLatin1String(flood.setup), QLatin1String(flood.body))
        .toUtf8();
}

// The page's console messages that reached the program, as its log tells them: each logged
// one, and the counts of the rest.
int ConsoleMessagesLogged(const QStringList& lines)
{
    int messages = 0;
    messages += lines.filter(QStringLiteral("the page's console")).size();
    for (const QString& line : lines.filter(QStringLiteral(" more of the page's console messages")))
        messages += line.section(QLatin1Char(' '), 1, 1).toInt() - 1;
    return messages;
}

class WorkbenchFloodTest : public WorkbenchTest, public ::testing::WithParamInterface<FloodCase>
{
};

// The program's resident size, sampled as the page sends and after it is done, stays within
// 200 MB of what it was before; of the page's loop, a few hundred console messages and titles
// at most reach the program, and a press in the page still opens its plan.
TEST_P(WorkbenchFloodTest, WhatAPageSendsInALoopCostsBoundedMemory)
{
    const FloodCase& flood = GetParam();
    s_home->CannedBytes("/workbench", FloodPage(flood), 200, QStringLiteral("text/html"));
    SetWebUrl(s_home->Url(QStringLiteral("/workbench")));
    test_common::DebugLines lines;
    auto window = std::make_unique<RecordingMainWnd>();
    auto* web = ShowWorkbench(*window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    qRegisterMetaType<QWebEnginePage::RenderProcessTerminationStatus>(
        "RenderProcessTerminationStatus");
    const QSignalSpy ended(web->page(), &QWebEnginePage::renderProcessTerminated);
    int titles = 0;
    QObject::connect(web->page(), &QWebEnginePage::titleChanged, [&titles] { ++titles; });

    // The page's answer to script (null when its process ended), waited for while the resident
    // size is sampled and what reached the program of the page's loop is counted. A page whose
    // process is ended still reaches the program with what the engine held of it.
    constexpr qint64 kBoundKiB = 200 * 1024;
    constexpr int kMostReaching = 1000;
    qint64 start = 0, most = 0;
    QStringList logged;
    const auto reached = [&]
    {
        logged += lines.Take();
        return std::max(ConsoleMessagesLogged(logged), titles);
    };
    const auto over = [&] {
        return start > 0 &&
               (most - start > kBoundKiB || (!flood.ended && reached() > kMostReaching));
    };
    const auto evaluate = [&](const QString& script)
    {
        // Held by the answer too, which may come after this wait has given up.
        const auto answer = std::make_shared<std::optional<QVariant>>();
        web->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
        WaitFor(
            [&]
            {
                most = std::max(most, test_common::StatusKiB("VmRSS"));
                return answer->has_value() || over() || !ended.isEmpty();
            },
            60000);
        return answer->value_or(QVariant());
    };
    ASSERT_TRUE(
        WaitFor([&] { return evaluate(QStringLiteral("bridge !== null")).toBool(); }, 60000))
        << "the page's channel never came up";

    lines.Take();
    titles = 0;
    start = most = test_common::StatusKiB("VmRSS");
    evaluate(QStringLiteral("flood(%1)").arg(flood.iterations));
    int done = 0;
    WaitFor(
        [&]
        {
            done = std::max(done, evaluate(QStringLiteral("i")).toInt());
            return done >= flood.iterations || over() || !ended.isEmpty();
        },
        300000);
    ASSERT_FALSE(over()) << "grew by " << (most - start) / 1024 << " MB, " << reached()
                         << " console messages or titles reached it, after " << done
                         << " iterations of the page's";
    if (flood.ended)
    {
        ASSERT_FALSE(ended.isEmpty()) << "the page's process went on for " << done << " iterations";
        // The program's page comes in its place.
        WaitFor(
            [&]
            {
                most = std::max(most, test_common::StatusKiB("VmRSS"));
                return PageText(*web->page()).contains(QStringLiteral("stopped"));
            },
            60000);
        EXPECT_LE(most - start, kBoundKiB) << "grew by " << (most - start) / 1024 << " MB";
        return;
    }
    ASSERT_TRUE(ended.isEmpty()) << "the page's process ended after " << done << " iterations";
    ASSERT_EQ(done, flood.iterations) << "the page never ended its loop";
    // What the engine still holds of the loop comes before the page's next answer.
    evaluate(QStringLiteral("i"));
    EXPECT_LE(most - start, kBoundKiB) << "grew by " << (most - start) / 1024 << " MB";

    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      web->mapTo(window.get(), web->rect().center()));
    EXPECT_TRUE(
        WaitFor([&] { return window->calls.contains("ViewPlan(1001|Li|42|4201|-1)"); }, 60000))
        << "a press in the page opened no plan: " << window->calls.join(' ').toStdString();
    EXPECT_LE(test_common::StatusKiB("VmRSS") - start, kBoundKiB);
    // The page's log ends with the window: the count of the last period comes then.
    window.reset();
    EXPECT_LE(reached(), kMostReaching);
}

INSTANTIATE_TEST_SUITE_P(Floods, WorkbenchFloodTest, ::testing::ValuesIn(kFloods),
                         test_common::ByName());
} // namespace
