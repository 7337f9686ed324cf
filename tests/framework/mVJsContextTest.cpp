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
// failure told and read, a wait given up, a dialog cancelled), the page's next copy is still
// its own; the same opening after the user's press in the page is his retry and runs again.
TEST(Bridge, AnOpeningRepeatedWhileItRunsIsOneAndARetryAfterAPressIsAnother)
{
    HoldingMainWnd window;
    auto& context = *new mVJsContext(&window);
    const auto send = [&context] { context.onRecvMsg("viewTreatmentPlan", Opening(1)); };
    window.meanwhile = [&]
    {
        for (int copy = 0; copy < 300; ++copy)
            send();
        window.released = true;
    };
    test_common::DebugLines lines;
    send();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.returned == 1; }, 60000))
        << "the opening never returned";
    RunPending(context);
    send();
    RunPending(context);
    EXPECT_EQ(window.calls.join(' ').toStdString(), "ViewPlan(1|Li|42|1|-1)");
    const QStringList dropped = lines.Take().filter("repeated");
    EXPECT_EQ(dropped.size(), 1) << dropped.join('|').toStdString();

    context.NoteUserAction();
    send();
    RunPending(context);
    EXPECT_EQ(window.returned, 2) << "the retry was dropped";
    EXPECT_EQ(window.calls.size(), window.returned);
}

// What the page sends, on the test's own clock: one opening at sentAtMs, and the user's presses
// in the page at pressedAtMs (a press goes before a message due at the same time, as a click
// comes before the message it makes). Each opening takes takesMs (its waits, or a question or
// a box read), during which the page's next messages come.
struct Stream
{
    const char* name;
    std::vector<qint64> sentAtMs;
    std::vector<qint64> pressedAtMs;
    qint64 takesMs;
    int opened;
};

// Every everyMs from 0 to lastMs.
std::vector<qint64> Every(qint64 everyMs, qint64 lastMs)
{
    std::vector<qint64> times;
    for (qint64 at = 0; at <= lastMs; at += everyMs)
        times.push_back(at);
    return times;
}

// Bursts of five, 100 ms apart, with pauseMs between the bursts, until lastMs.
std::vector<qint64> Bursts(qint64 pauseMs, qint64 lastMs)
{
    std::vector<qint64> times;
    for (qint64 burst = 0; burst <= lastMs; burst += 400 + pauseMs)
        for (qint64 copy = 0; copy < 5; ++copy)
            times.push_back(burst + 100 * copy);
    return times;
}

// A question or a failure box read in a second; the user's retry comes retryMs after it.
Stream Retry(const char* name, qint64 retryMs)
{
    return {name, {0, 1000 + retryMs}, {0, 1000 + retryMs}, 1000, 2};
}

const Stream kStreams[] = {
    {"Every100Ms", Every(100, 5000), {}, 0, 1},
    {"Every200MsThroughALongOpening", Every(200, 5000), {}, 3000, 1},
    {"Every600MsOverAQuestion", Every(600, 40000), {}, 1000, 1},
    {"EverySecond", Every(1000, 45000), {}, 0, 1},
    {"EveryTwoSeconds", Every(2000, 60000), {}, 0, 1},
    {"InBurstsWithPauses", Bursts(700, 40000), {}, 0, 1},
    // A page that reloads itself and sends its opening as each load ends.
    {"AtEachOfItsLoads", Every(1700, 20000), {}, 500, 1},
    Retry("ARetryAFifthOfASecondAfterTheBox", 100),
    Retry("ARetryWellAfterTheBox", 600),
    Retry("ARetryLongAfterTheBox", 5000),
    // The page's copy under the box is its own, a press or not: input goes to the box.
    {"ARepeatUnderTheBoxAfterAPress", {0, 500, 1200}, {0, 400}, 1000, 1},
    // A press in the page while its loop goes on: the loop's next copy is taken as the user's,
    // and the copies after it are the page's again.
    {"APressDuringALoop", Every(200, 5000), {0, 2500}, 0, 2},
};

void PrintTo(const Stream& c, std::ostream* os)
{
    *os << c.name;
}

// A main window whose openings take their time on the test's clock, while the page goes on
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
    std::function<void(qint64 untilMs)> sendUntil; // what the page and the user do before untilMs
};

class BridgeStream : public ::testing::TestWithParam<Stream>
{
};

// A page's stream of one message is one action whatever its pace, during its handling and
// after it; a press in the page makes the next equal message the user's.
TEST_P(BridgeStream, IsOneActionPerPress)
{
    TimedMainWnd window;
    window.takesMs = GetParam().takesMs;
    auto& context = *new mVJsContext(&window);
    const std::vector<qint64>& sent = GetParam().sentAtMs;
    const std::vector<qint64>& pressed = GetParam().pressedAtMs;
    auto nextSent = sent.begin();
    auto nextPress = pressed.begin();
    window.sendUntil = [&](qint64 untilMs)
    {
        while (nextSent != sent.end() && *nextSent < untilMs)
        {
            if (nextPress != pressed.end() && *nextPress <= *nextSent)
            {
                window.now = std::max(window.now, *nextPress++);
                context.NoteUserAction();
                continue;
            }
            window.now = std::max(window.now, *nextSent++);
            context.onRecvMsg("viewTreatmentPlan", Opening(1));
            RunPending(context);
        }
    };
    window.sendUntil(std::numeric_limits<qint64>::max());
    EXPECT_EQ(window.calls.size(), GetParam().opened) << window.calls.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, BridgeStream, ::testing::ValuesIn(kStreams), test_common::ByName());

// What the user and the page do, in order: P a press in the page, M the page's opening. A
// double click comes to the bridge as one press: its second is the double click alone.
struct Clicks
{
    const char* name;
    const char* done;
    int opened;
};

const Clicks kClicks[] = {
    {"ADoubleClick", "PMM", 1},
    {"ADoubleClickThenAClick", "PMMPM", 2},
    {"TwoClicks", "PMPM", 2},
};

void PrintTo(const Clicks& c, std::ostream* os)
{
    *os << c.name;
}

class BridgeClicks : public ::testing::TestWithParam<Clicks>
{
};

TEST_P(BridgeClicks, OpenOncePerAction)
{
    RecordingMainWnd window;
    auto& context = *new mVJsContext(&window);
    for (const char* step = GetParam().done; *step; ++step)
    {
        if (*step == 'P')
            context.NoteUserAction();
        else
            context.onRecvMsg("viewTreatmentPlan", Opening(1));
        RunPending(context);
    }
    EXPECT_EQ(window.calls.size(), GetParam().opened) << window.calls.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Users, BridgeClicks, ::testing::ValuesIn(kClicks), test_common::ByName());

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
    bool pressed; // the user pressed in the page before the next message
    int opened;
};

const BusySpell kBusySpells[] = {
    {"ACopyIsTheSameAction", false, 1},
    {"ARetryIsTaken", true, 2},
};

class BridgeBusyThread : public ::testing::TestWithParam<BusySpell>
{
};

// However late a thread too busy to listen takes the page's next message, what it takes is
// judged by what happened: a retry after the user's press is taken, a copy without one is not.
TEST_P(BridgeBusyThread, JudgesByWhatHappenedNotWhen)
{
    BusyMainWnd window;
    window.busyMs = 750;
    auto& context = *new mVJsContext(&window);
    context.onRecvMsg("viewTreatmentPlan", Opening(1));
    RunPending(context);
    if (GetParam().pressed)
        context.NoteUserAction();
    context.onRecvMsg("viewTreatmentPlan", Opening(1));
    RunPending(context);
    EXPECT_EQ(window.calls.size(), GetParam().opened) << window.calls.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Spells, BridgeBusyThread, ::testing::ValuesIn(kBusySpells),
                         test_common::ByName());

QString Token(int token)
{
    return QStringLiteral(R"({"token":"t%1","userType":"2"})").arg(token);
}

// A page that sends ever new messages, long ones, without the user acting: the bridge keeps a
// bounded memory of them from the first on, far less than their texts (a megabyte as they
// fill it), forgetting the oldest, which is then taken again; the latest it
// still knows as repeats.
TEST_F(BridgeTest, WhatItRemembersWithoutAPressIsBounded)
{
    const QString padding(4000, QLatin1Char('x'));
    int sent = 0;
    const auto sendNew = [&](int count)
    {
        for (const int end = sent + count; sent < end; ++sent)
        {
            context.onRecvMsg(
                "startupPrepare",
                QStringLiteral(R"({"patientId":"%1","caseId":"%2","patientName":"a"})")
                    .arg(sent)
                    .arg(padding));
            HandlePending();
            window.calls.clear(); // what the window was told is the window's, not the bridge's
        }
    };
    const int64_t before = test_common::HeapBytes();
    sendNew(mVJsContext::kMaxRemembered);
    EXPECT_LT(test_common::HeapBytes() - before, 160 * 1024) << "as the memory filled";
    sendNew(4 * mVJsContext::kMaxRemembered);
    EXPECT_LT(test_common::HeapBytes() - before, 160 * 1024) << "once it was full";

    context.onRecvMsg("sendLoginToken", Token(0));
    sendNew(mVJsContext::kMaxRemembered - 1);
    Send("sendLoginToken", Token(1));
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "t1");
    // The oldest one is forgotten now: taken again. The latest is still a repeat.
    mVRestfulApi::GetInstance()->SetLoginToken(QStringLiteral("before"));
    Send("sendLoginToken", Token(0));
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "t0") << "the oldest was remembered";
    Send("sendLoginToken", Token(1));
    EXPECT_EQ(mVRestfulApi::GetInstance()->GetLoginToken(), "t0") << "the latest was forgotten";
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
