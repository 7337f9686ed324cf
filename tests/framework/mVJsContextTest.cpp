// The bridge's dispatch: all 23 message types as one table against a main window that
// records its hooks, then the key checks one by one.
#include "framework/mVJsContext.h"

#include "RecordingMainWnd.h"
#include "common/AllocationWatch.h"
#include "common/DebugLines.h"
#include "common/ParamNames.h"
#include "common/fwTestHelpers.h"
#include "framework/mVRestfulApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

using namespace test_framework;

namespace
{
const char* const kOrderKeys[] = {
    "caseId",         "caseNum",       "patientId",   "patientName", "doctorName",
    "technicianName", "salesmanName",  "item1",       "recipeType",  "receiver",
    "telephone",      "clinicName",    "address",     "treatmentId", "bracketSeries",
    "bracketModel",   "bracketGroove", "bracketHook", "item15",      "item15Remark",
    "bracketTorque",  "orderSource"};
const char* const kProductionKeys[] = {"address",
                                       "attachment",
                                       "bracketGroove",
                                       "bracketHook",
                                       "bracketModel",
                                       "bracketSeries",
                                       "buccalTube",
                                       "caseId",
                                       "chargeType",
                                       "clinicName",
                                       "currentTotal",
                                       "cuttingBuckle",
                                       "doctorName",
                                       "endStep",
                                       "lowerJawNumber",
                                       "lowerJawStride",
                                       "lowerTemplateNumber",
                                       "lowerTemplateStride",
                                       "membraneAppliance",
                                       "membraneRetainer",
                                       "membraneTemplate",
                                       "orderProduceId",
                                       "orderRemark",
                                       "orderStage",
                                       "orderType",
                                       "patientId",
                                       "patientName",
                                       "productModel",
                                       "productSpecification",
                                       "productType",
                                       "receiver",
                                       "referencePicture",
                                       "requestTag",
                                       "salesmanName",
                                       "specialNote",
                                       "startStep",
                                       "stepTotal",
                                       "technicianName",
                                       "telephone",
                                       "towingHook",
                                       "treatmentId",
                                       "upperJawNumber",
                                       "upperJawStride",
                                       "upperTemplateNumber",
                                       "upperTemplateStride",
                                       "urgentTag",
                                       "factoryId"};

template <size_t N> QStringList List(const char* const (&keys)[N])
{
    QStringList list;
    for (const char* key : keys)
        list << QString::fromLatin1(key);
    return list;
}

QStringList List(std::initializer_list<const char*> keys)
{
    QStringList list;
    for (const char* key : keys)
        list << QString::fromLatin1(key);
    return list;
}

// Each key's value is "v-" + the key, so every position shows where it came from.
QString MessageOf(const QStringList& keys)
{
    QJsonObject object;
    for (const QString& key : keys)
        object.insert(key, QStringLiteral("v-") + key);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString Call(const char* hook, const QStringList& keys)
{
    QStringList values;
    for (const QString& key : keys)
        values << QStringLiteral("v-") + key;
    return QStringLiteral("%1(%2)").arg(QLatin1String(hook), values.join(QLatin1Char('|')));
}

QString MapCall(const char* hook, QStringList keys)
{
    keys.sort();
    QStringList pairs;
    for (const QString& key : keys)
        pairs << key + QStringLiteral("=v-") + key;
    return QStringLiteral("%1(%2)").arg(QLatin1String(hook), pairs.join(QLatin1Char('|')));
}

struct MessageCase
{
    const char* type;
    QStringList keys;
    QStringList expected; // hooks called, in order
};

std::vector<MessageCase> Cases()
{
    const QStringList case4 = List({"patientId", "caseId", "patientName", "caseCurrentStage"});
    const QStringList hook4 = List({"patientId", "patientName", "caseId", "caseCurrentStage"});
    const QStringList case3 = List({"patientId", "caseId", "patientName"});
    const QStringList hook3 = List({"patientId", "patientName", "caseId"});
    const QStringList retainer = List({"patientId", "caseId", "patientName", "caseCurrentStage",
                                       "modelUpperUrl", "modelLowerUrl"});
    const QStringList retainerHook = List({"patientId", "patientName", "caseId", "caseCurrentStage",
                                           "modelUpperUrl", "modelLowerUrl"});
    const QStringList revisitModel =
        List({"patientId", "patientName", "caseId", "modelUpperUrl", "modelLowerUrl"});
    const QStringList revisitPrepare =
        List({"patientId", "patientName", "caseId", "modelUpperPrepareUrl", "modelLowerPrepareUrl",
              "photo1", "photo2", "photo3", "photo4", "photo5", "photo6", "photo7", "photo8",
              "photo9", "photo10", "photo11"});
    const QStringList revisitRecord =
        List({"patientId", "patientName", "caseId", "diagnosisRecordUrl"});
    const QStringList planRetainer = List({"patientId", "caseId", "patientName", "caseCurrentStage",
                                           "modelUpperPrepareUrl", "modelLowerPrepareUrl"});
    const QString orderPlan =
        QStringLiteral("ViewPlan(v-patientId|v-patientName|v-caseId|v-treatmentId|-1)");
    return {
        {"sendLoginToken", List({"token", "userType"}), {}},
        {"startupPrepare", case3, {Call("StartupPrepareOnline", hook3)}},
        {"viewPrepareModel", case4, {Call("OpenModelFileOnline", hook4)}},
        {"startupDesign", case3, {Call("StartupDesignOnline", hook3)}},
        {"downloadRawStl", case4, {Call("DownloadRawStl", hook4)}},
        {"viewRawStl", case4, {Call("ViewRawStl", hook4)}},
        {"viewModel", case4, {Call("OpenModelFileOnline", hook4)}},
        {"viewTreatmentPlan",
         List({"patientId", "caseId", "patientName", "treatmentId", "checkTag"}),
         {Call("ViewPlan",
               List({"patientId", "patientName", "caseId", "treatmentId", "checkTag"}))}},
        {"downloadProductionOrder", List({"patientId", "patientName", "orderProduceId"}), {}},
        {"createProduceOrder",
         List(kOrderKeys),
         {orderPlan, Call("ShowFillOrderPage", List(kOrderKeys))}},
        {"modifyProduceOrder",
         List(kProductionKeys),
         {QStringLiteral("ViewPlan(v-patientId|v-patientName|v-caseId|v-treatmentId|-1)"),
          Call("FillAndModifyOrder", List(kProductionKeys))}},
        {"compareProcessMonitoringData",
         List({"revisitRecordId"}),
         {Call("ProcessMonitoring", List({"revisitRecordId"}))}},
        {"viewProcessMonitoringData",
         List({"revisitRecordId"}),
         {Call("ProcessMonitoring", List({"revisitRecordId"}))}},
        {"downloadModelRevisit", revisitModel, {MapCall("DownloadModelRevisit", revisitModel)}},
        {"startupPrepareRevisit",
         revisitPrepare,
         {MapCall("StartupPrepareRevisit", revisitPrepare)}},
        {"downloadRecordRevisit", revisitRecord, {MapCall("DownloadRecordRevisit", revisitRecord)}},
        {"downloadCbctData",
         List({"patientId", "caseId", "patientName", "caseCurrentStage", "cbctUrl"}),
         {Call("DownloadCbct",
               List({"patientId", "patientName", "caseId", "caseCurrentStage", "cbctUrl"}))}},
        {"downloadPrimevalStl", case4, {Call("DownloadPreStl", hook4)}},
        {"viewPrimevalDentalModel", case4, {Call("ViewPreStl", hook4)}},
        {"downloadRetainerStl", retainer, {Call("DownloadRetainerStl", retainerHook)}},
        {"viewRetainerData", retainer, {Call("CheckInfo", retainerHook)}},
        {"createRetainerOrder",
         List(kOrderKeys),
         {orderPlan, Call("ShowFillOrderPage", List(kOrderKeys))}},
        {"viewTreatmentPlanRetainer",
         planRetainer,
         {Call("ViewTreatmentPlanRetainer",
               List({"patientId", "patientName", "caseId", "caseCurrentStage",
                     "modelUpperPrepareUrl", "modelLowerPrepareUrl"}))}},
    };
}

// Lets the event loop come round until the bridge has handled every message it took.
void RunPending(const mVJsContext& context)
{
    const auto pending = [&context]
    {
        const QList<QTimer*> timers = context.findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(),
                           [](const QTimer* timer) { return timer->isActive(); });
    };
    while (pending())
        QCoreApplication::processEvents();
}

class BridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mVRestfulApi::GetInstance()->SetLoginToken(QStringLiteral("before"));
        mVRestfulApi::GetInstance()->SetUserType(QStringLiteral("1"));
    }

    QStringList Send(const QString& type, const QString& json)
    {
        window.calls.clear();
        context.onRecvMsg(type, json);
        HandlePending();
        return window.calls;
    }

    void HandlePending() { RunPending(context); }

    RecordingMainWnd window;
    mVJsContext& context = *new mVJsContext(&window);
};

TEST_F(BridgeTest, EveryMessageTypeCallsItsHooksWithItsValues)
{
    const std::vector<MessageCase> cases = Cases();
    ASSERT_EQ(cases.size(), 23u);
    for (const MessageCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        if (QLatin1String(c.type) == QLatin1String("downloadProductionOrder"))
        {
            // No API root here: the export asks nothing and says why.
            ModalAnswerer answer({PressButton(QMessageBox::Ok)});
            EXPECT_EQ(Send(c.type, MessageOf(c.keys)), QStringList());
            EXPECT_EQ(answer.Texts().join('|').toStdString(),
                      "Download Order Failed\n服务器地址设置有误");
            continue;
        }
        EXPECT_EQ(Send(c.type, MessageOf(c.keys)), c.expected);
    }
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "v-token");
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetUserType(), "v-userType");
}

// While the window refuses (it waits on the server, or a dialog waits for its answer), a
// message that would start work reaches no hook and no action; the login's token is taken all
// the same.
TEST_F(BridgeTest, ARefusingWindowGetsOnlyTheLogin)
{
    window.refusing = true;
    const std::vector<MessageCase> cases = Cases();
    for (const MessageCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Send(c.type, MessageOf(c.keys)), QStringList());
    }
    EXPECT_EQ(window.refusalsAsked, static_cast<int>(cases.size()) - 1);
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "v-token");
}

TEST_F(BridgeTest, CheckTagIsOptionalAndNumbersArriveAsDecimalText)
{
    EXPECT_EQ(Send("viewTreatmentPlan",
                   R"({"patientId":12345,"caseId":"42","patientName":"Li","treatmentId":"4201"})"),
              QStringList{"ViewPlan(12345|Li|42|4201|-1)"});
    EXPECT_EQ(
        Send(
            "viewTreatmentPlan",
            R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4201","checkTag":0})"),
        QStringList{"ViewPlan(1|Li|42|4201|0)"});
    EXPECT_EQ(
        Send(
            "viewTreatmentPlan",
            R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4201","checkTag":true})"),
        QStringList());
}

// The page's call returns before its message is handled; the messages are then handled in
// the order they came, so a login token goes before the plan that follows it.
TEST_F(BridgeTest, MessagesAreHandledFromTheEventLoopInTheirOrder)
{
    context.onRecvMsg("sendLoginToken", R"({"token":"first","userType":"2"})");
    context.onRecvMsg("viewTreatmentPlan",
                      R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4201"})");
    context.onRecvMsg("viewTreatmentPlan",
                      R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4202"})");
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "before");
    HandlePending();
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "first");
    EXPECT_EQ(window.calls,
              (QStringList{"ViewPlan(1|Li|42|4201|-1)", "ViewPlan(1|Li|42|4202|-1)"}));
}

// The page sending one message again while it still waits asks once; another message between
// two of them does not make the third a request of its own.
TEST_F(BridgeTest, AMessageRepeatedAtOnceIsOneRequest)
{
    const QString first =
        R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4201"})";
    const QString second =
        R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4202"})";
    for (const QString& json : {first, first, first, second, first, first})
        context.onRecvMsg("viewTreatmentPlan", json);
    HandlePending();
    EXPECT_EQ(window.calls.join(' ').toStdString(),
              "ViewPlan(1|Li|42|4201|-1) ViewPlan(1|Li|42|4202|-1)");
}

struct EqualMessage
{
    const char* name;
    const char* json;
};

void PrintTo(const EqualMessage& c, std::ostream* os)
{
    *os << c.name;
}

// Each is the opening {"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4201"}
// as the page may word it again.
const EqualMessage kEqual[] = {
    {"KeysInAnotherOrder",
     R"({"treatmentId":"4201","patientName":"Li","caseId":"42","patientId":"1"})"},
    {"AKeyNotRead",
     R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4201","clicked":17})"},
    {"ANumberForItsText", R"({"patientId":1,"caseId":42.2,"patientName":"Li","treatmentId":4201})"},
    {"OtherSpacing", "{ \"patientId\" : \"1\",\n \"caseId\":\"42\", \"patientName\":\"Li\", "
                     "\"treatmentId\":\"4201\" }"},
};

class BridgeEqualMessage : public BridgeTest, public ::testing::WithParamInterface<EqualMessage>
{
};

// A message equal in its values to one that waits is the same request, however it is worded.
TEST_P(BridgeEqualMessage, IsOneRequest)
{
    context.onRecvMsg("viewTreatmentPlan",
                      R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"4201"})");
    context.onRecvMsg("viewTreatmentPlan", QString::fromUtf8(GetParam().json));
    HandlePending();
    EXPECT_EQ(window.calls.join(' ').toStdString(), "ViewPlan(1|Li|42|4201|-1)");
}

INSTANTIATE_TEST_SUITE_P(Wordings, BridgeEqualMessage, ::testing::ValuesIn(kEqual),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedMessage
{
    const char* name;
    const char* type;
    const char* json;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RefusedMessage& c, std::ostream* os)
{
    *os << c.name;
}

const RefusedMessage kRefused[] = {
    {"WrongLetterCase", "viewtreatmentplan",
     R"({"patientId":"1","caseId":"2","patientName":"a","treatmentId":"3"})"},
    {"UnknownType", "openEverything", R"({"patientId":"1"})"},
    {"EmptyObject", "startupPrepare", "{}"},
    {"Array", "startupPrepare", R"(["1","2","3"])"},
    {"NotJson", "startupPrepare", "patientId=1"},
    {"MissingMiddleKey", "startupPrepare", R"({"patientId":"1","patientName":"a"})"},
    {"BooleanValue", "startupPrepare", R"({"patientId":"1","caseId":true,"patientName":"a"})"},
    {"NullValue", "startupPrepare", R"({"patientId":"1","caseId":null,"patientName":"a"})"},
    {"NumberBeyond32Bits", "startupPrepare",
     R"({"patientId":4294967303,"caseId":"2","patientName":"a"})"},
    {"MissingTreatmentId", "viewTreatmentPlan",
     R"({"patientId":"1","caseId":"2","patientName":"a","checkTag":"1"})"},
};

class BridgeRefusal : public BridgeTest, public ::testing::WithParamInterface<RefusedMessage>
{
};

TEST_P(BridgeRefusal, CallsNothing)
{
    EXPECT_EQ(Send(GetParam().type, QString::fromUtf8(GetParam().json)), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Messages, BridgeRefusal, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, LoginTokenNeedsBothKeysAndIgnoresOthers)
{
    Send("sendLoginToken", R"({"token":"t2","userType":"3","extra":"x"})");
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "t2");
    Send("sendLoginToken", R"({"token":"t3"})");
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "t2");
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetUserType(), "3");
}

// A main window whose openings wait in a local event loop, as one waits for the case server,
// until they are let go.
class HoldingMainWnd : public RecordingMainWnd
{
public:
    void ViewPlan(const QString& a, const QString& b, const QString& c, const QString& d,
                  const QString& e) override
    {
        RecordingMainWnd::ViewPlan(a, b, c, d, e);
        deepest = std::max(deepest, ++running);
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
        EXPECT_TRUE(QTest::qWaitFor([this] { return released; }, 120000));
        --running;
        ++returned;
    }

    bool released = false;
    int running = 0; // openings waiting now, one inside another
    int deepest = 0;
    int returned = 0;
    std::function<void()> meanwhile; // called once, by the next opening as it begins to wait
};

QString Opening(int treatment)
{
    return QStringLiteral(
               R"({"patientId":"1","caseId":"42","patientName":"Li","treatmentId":"%1"})")
        .arg(treatment);
}

// A page that sends 200 openings at once while they wait: what waits is bounded (the
// rest dropped with one debug line), and a waiting hook holds the queue rather than nesting
// hook after hook until the stack runs out. Once the hooks return, the messages kept are
// handled in their order, and a message after them is taken again.
TEST(Bridge, AFloodWaitsBoundedAndHooksNestOnlyOnce)
{
    HoldingMainWnd window;
    auto& context = *new mVJsContext(&window);
    test_common::DebugLines lines;
    for (int treatment = 1; treatment <= 200; ++treatment)
        context.onRecvMsg("viewTreatmentPlan", Opening(treatment));
    const QStringList dropped = lines.Take().filter("page message dropped");
    EXPECT_EQ(dropped.size(), 1) << dropped.join('|').toStdString();

    // Let go once the second opening has waited a while: long enough for hooks to pile up
    // if they could.
    int callsWhileWaiting = -1;
    QElapsedTimer sinceSecond;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window,
                     [&]
                     {
                         if (window.calls.size() >= 2 && !sinceSecond.isValid())
                             sinceSecond.start();
                         if (!sinceSecond.isValid() || sinceSecond.elapsed() < 300)
                             return;
                         poll.stop();
                         callsWhileWaiting = static_cast<int>(window.calls.size());
                         window.released = true;
                     });
    poll.start(5);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.released && window.calls.size() >= mVJsContext::kMaxPending; },
        120000));
    QTest::qWait(100);

    EXPECT_EQ(callsWhileWaiting, mVJsContext::kMaxNested);
    EXPECT_EQ(window.deepest, mVJsContext::kMaxNested);
    QStringList expected;
    for (int treatment = 1; treatment <= mVJsContext::kMaxPending; ++treatment)
        expected << QStringLiteral("ViewPlan(1|Li|42|%1|-1)").arg(treatment);
    EXPECT_EQ(window.calls.join(' ').toStdString(), expected.join(' ').toStdString());

    context.onRecvMsg("viewTreatmentPlan", Opening(2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.calls.size() > expected.size(); }, 10000));
    EXPECT_EQ(window.calls.value(expected.size()).toStdString(), "ViewPlan(1|Li|42|2000|-1)");
    EXPECT_TRUE(lines.Take().filter("page message dropped").isEmpty());
}

// The page repeats an opening 300 times while it waits: it runs once. Once it has ended (a
// failure told and read, a wait given up, a dialog cancelled) and the page has paused, the same
// opening sent at once is the user's retry and runs again.
TEST(Bridge, AnOpeningRepeatedWhileItRunsIsOneAndARetryAfterItIsAnother)
{
    HoldingMainWnd window;
    auto& context = *new mVJsContext(&window);
    qint64 now = 0;
    context.SetClock([&now] { return now; });
    const auto send = [&context] { context.onRecvMsg("viewTreatmentPlan", Opening(1)); };
    window.meanwhile = [&]
    {
        now = 100;
        for (int copy = 0; copy < 300; ++copy)
            send();
        // As long as the user takes to read a failure: longer than a double click.
        now += 2 * mVJsContext::kRepeatPauseMs;
        window.released = true;
    };
    send();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.returned == 1; }, 60000))
        << "the opening never returned";
    RunPending(context);
    EXPECT_EQ(window.calls.join(' ').toStdString(), "ViewPlan(1|Li|42|1|-1)");

    send();
    RunPending(context);
    EXPECT_EQ(window.returned, 2) << "the retry was dropped";
    EXPECT_EQ(window.calls.size(), window.returned);
}

// A double click on an opening that ends at once opens it once.
TEST(Bridge, ADoubleClickOpensOnce)
{
    HoldingMainWnd window;
    window.released = true;
    auto& context = *new mVJsContext(&window);
    qint64 now = 0;
    context.SetClock([&now] { return now; });
    const auto send = [&context] { context.onRecvMsg("viewTreatmentPlan", Opening(1)); };
    send();
    RunPending(context);
    ASSERT_EQ(window.returned, 1);
    now = mVJsContext::kRepeatPauseMs - 1;
    send();
    RunPending(context);
    EXPECT_EQ(window.returned, 1) << "a double click opened twice";
}

// A page's opening message sent at given times (ms) on the bridge's clock; each opening takes
// takesMs from its start (its waits, a failure box read), during which the page's next
// messages come.
struct Stream
{
    const char* name;
    std::vector<qint64> sentAtMs;
    qint64 takesMs;
    int opened;
};

std::vector<qint64> Every200MsUntil(qint64 lastMs, std::vector<qint64> after = {})
{
    std::vector<qint64> times;
    for (qint64 at = 0; at <= lastMs; at += 200)
        times.push_back(at);
    times.insert(times.end(), after.begin(), after.end());
    return times;
}

const Stream kStreams[] = {
    {"EveryFifthOfASecondForFiveSeconds", Every200MsUntil(5000), 0, 1},
    {"ThroughAndAfterALongOpening", Every200MsUntil(5000), 3000, 1},
    {"ThenAClickAfterAPause", Every200MsUntil(5000, {5000 + mVJsContext::kRepeatPauseMs}), 0, 2},
    {"AClickAfterAPause", {0, mVJsContext::kRepeatPauseMs}, 0, 2},
    // The failure box closes after a second; the retry comes 0.2 s later.
    {"ARetryAfterTheFailureBox", {0, 1200}, 1000, 2},
    // The page sent it again while the box was up: 0.2 s after the box, the page has not paused.
    {"ARetryAfterTheFailureBoxAndARepeatUnderIt", {0, 900, 1200}, 1000, 1},
};

void PrintTo(const Stream& c, std::ostream* os)
{
    *os << c.name;
}

// A main window whose openings take their time on the bridge's clock, while the page goes on
// sending.
class TimedMainWnd : public RecordingMainWnd
{
public:
    void ViewPlan(const QString& a, const QString& b, const QString& c, const QString& d,
                  const QString& e) override
    {
        RecordingMainWnd::ViewPlan(a, b, c, d, e);
        const qint64 ends = now + takesMs;
        sendUntil(ends);
        now = ends;
    }

    qint64 now = 0;
    qint64 takesMs = 0;
    std::function<void(qint64 untilMs)> sendUntil; // the page's messages due before untilMs
};

class BridgeStream : public ::testing::TestWithParam<Stream>
{
};

// A page's stream of one message is one action, however long it goes on, during its handling
// and after it; once the page has paused, the same message is taken at once.
TEST_P(BridgeStream, IsOneAction)
{
    TimedMainWnd window;
    window.takesMs = GetParam().takesMs;
    auto& context = *new mVJsContext(&window);
    context.SetClock([&window] { return window.now; });
    const std::vector<qint64>& times = GetParam().sentAtMs;
    auto next = times.begin();
    window.sendUntil = [&](qint64 untilMs)
    {
        while (next != times.end() && *next < untilMs)
        {
            window.now = std::max(window.now, *next++);
            context.onRecvMsg("viewTreatmentPlan", Opening(1));
            RunPending(context);
        }
    };
    window.sendUntil(std::numeric_limits<qint64>::max());
    EXPECT_EQ(window.calls.size(), GetParam().opened) << window.calls.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, BridgeStream, ::testing::ValuesIn(kStreams), test_common::ByName());

// A main window whose opening works for a while without coming back to the event loop (as
// building a case's tab does on a slow machine): the page's messages sent meanwhile wait, and
// come all at once as it returns.
class BusyMainWnd : public RecordingMainWnd
{
public:
    void ViewPlan(const QString& a, const QString& b, const QString& c, const QString& d,
                  const QString& e) override
    {
        RecordingMainWnd::ViewPlan(a, b, c, d, e);
        QThread::msleep(busyMs);
    }

    unsigned long busyMs = 0;
};

struct BusySpell
{
    const char* name;
    // The page's next messages after the opening's return, each after the event loop has run
    // this long.
    std::vector<int> listenedMs;
    int opened;
};

const BusySpell kBusySpells[] = {
    // The next message was sent while the opening worked, well within the pause.
    {"AMessageHeldUpByItIsNoPause", {0}, 1},
    // The stream goes on: the held-up message came when it came, and the next one is within a
    // pause of it.
    {"AStreamGoingOnAfterItIsOneAction", {0, mVJsContext::kRepeatPauseMs / 2}, 1},
    // Once the thread has listened again and nothing came, the page had paused.
    {"ThePagesSilenceOnceItListensAgainIsAPause", {mVJsContext::kRepeatPauseMs}, 2},
};

class BridgeBusyThread : public ::testing::TestWithParam<BusySpell>
{
};

// The pause is the page's: a thread too busy to take the page's messages cannot tell whether it
// paused. A message that waited out such a spell may have been sent as early as the spell began,
// and as late as it came.
TEST_P(BridgeBusyThread, CountsThePauseOnlyWhileItListens)
{
    BusyMainWnd window;
    window.busyMs = 3 * mVJsContext::kRepeatPauseMs / 2;
    auto& context = *new mVJsContext(&window);
    context.onRecvMsg("viewTreatmentPlan", Opening(1));
    RunPending(context);
    for (const int listenedMs : GetParam().listenedMs)
    {
        QTest::qWait(listenedMs);
        context.onRecvMsg("viewTreatmentPlan", Opening(1));
        RunPending(context);
    }
    EXPECT_EQ(window.calls.size(), GetParam().opened) << window.calls.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Spells, BridgeBusyThread, ::testing::ValuesIn(kBusySpells),
                         test_common::ByName());

// A page that sends a new message every millisecond for as long as it likes: the bridge
// remembers those of the last pause, not all it was sent.
TEST_F(BridgeTest, WhatItRemembersOfAPageIsBoundedByThePause)
{
    qint64 now = 0;
    context.SetClock([&now] { return now; });
    const auto sendFor = [&](qint64 ms)
    {
        for (const qint64 end = now + ms; now < end; ++now)
        {
            context.onRecvMsg("sendLoginToken",
                              QStringLiteral(R"({"token":"t%1","userType":"2"})").arg(now));
            HandlePending();
        }
    };
    sendFor(2 * mVJsContext::kRepeatPauseMs);
    const int64_t before = test_common::LiveBytes();
    sendFor(40 * mVJsContext::kRepeatPauseMs);
    EXPECT_LT(test_common::LiveBytes() - before, 64 * 1024);
}

TEST(Bridge, WithoutMainWindowParentHooksAreNotCalled)
{
    QObject plain;
    mVJsContext context(&plain);
    context.onRecvMsg("startupPrepare", R"({"patientId":"1","caseId":"2","patientName":"a"})");
    QStringList values;
    EXPECT_TRUE(mVJsContext::ParseJsMessageFields(R"({"a":-7.4,"b":"x"})", {"a", "b"}, values));
    EXPECT_EQ(values, (QStringList{"-7", "x"}));
}
} // namespace
