// The object-store client: the signer against openssl, and uploads to the stand-in's store
// with the credentials it issued: the same bytes come back; a wrong key, token, body, date
// or an expired credential is refused; a silent store ends after the capped time-out, or at
// once when the upload is called off, one that answers without end after its bound or
// deadline, one that trickles its TLS handshake at the deadline too; the store's host name
// is looked up aside, so that a lookup that hangs ends at its time-out or the call-off, and
// retries wait for that lookup instead of starting their own.
#include "framework/src/mVObjectStore.h"

#include "RestTestSupport.h"
#include "framework/mVCallOff.h"
#include "framework/mVRestfulApi.h"
#include "framework/src/mVHttpPolicy.h"
#include "framework/src/mVWaitGate.h"
#include "framework/stHttpRequest.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace test_framework;

namespace
{
const ::testing::Environment* const g_guard =
    ::testing::AddGlobalTestEnvironment(new DebugOutputGuard);

// Values of fixtures/object_store_signature.sh.
TEST(ObjectStoreSigner, MatchesOpenssl)
{
    const QByteArray hash = mVObjectStore::Sha1Hex("plan bytes");
    EXPECT_EQ(hash, "18d7974d4250444fb9c2085c8aa219da481fd321");
    const QByteArray text =
        mVObjectStore::StringToSign("PUT", "/store/standin-bucket/mvp/1001/a.mvp", "127.0.0.1:8080",
                                    "Sat, 12 Dec 2026 23:00:00 GMT", hash, "session-token-1");
    EXPECT_EQ(mVObjectStore::Signature("secret-key-1", text),
              "dcd77cd055326efebc103243c3689cc5350dcf4d");
    EXPECT_EQ(mVObjectStore::HttpDate(QDateTime(QDate(2026, 12, 12), QTime(23, 0), Qt::UTC)),
              "Sat, 12 Dec 2026 23:00:00 GMT");
}

TEST(ObjectStoreSigner, SignedRequestCarriesNoSecretKey)
{
    const mVObjectStore::SignedRequest request = mVObjectStore::Sign(
        {QStringLiteral("id-1"), QStringLiteral("secret-key-1"), QStringLiteral("tok-1")},
        QStringLiteral("http://127.0.0.1:8080/store/b"), QStringLiteral("mvp/a b.mvp"), "x",
        QDateTime::currentDateTimeUtc());
    EXPECT_EQ(request.url.path(QUrl::FullyEncoded), "/store/b/mvp/a%20b.mvp");
    for (const auto& header : request.headers)
        EXPECT_FALSE(header.second.contains("secret-key-1")) << header.first.constData();
}

struct Issued
{
    mVObjectStore::Credentials credentials;
    QString bucket;
    QString region;
    QString fileKey;
    QString urlPrefix;
};

// A name lookup that answers only once released, or after 20 s (so that a client that waits
// for it fails its test late instead of hanging it). Its resolvers share it, as a lookup that
// the upload leaves running must own what it uses.
class HeldLookup
{
public:
    // Answers any name with address once held is released.
    static mVObjectStore::Resolver Resolver(const std::shared_ptr<HeldLookup>& held,
                                            std::string address)
    {
        return [held, address](const std::string&)
        {
            std::unique_lock<std::mutex> lock(held->m_mutex);
            ++held->m_entries;
            held->m_changed.wait_for(lock, std::chrono::seconds(20),
                                     [&] { return held->m_released; });
            return mVObjectStore::HostAddresses{{address}, {}};
        };
    }
    // Releases held, which is then shared by no resolver (held itself aside) once every lookup
    // it holds has answered and ended; true when that happens within seconds.
    static bool ReleaseAndAwaitTheEnd(const std::shared_ptr<HeldLookup>& held)
    {
        mVObjectStore::SetResolver({});
        held->Release();
        return QTest::qWaitFor([&] { return held.use_count() == 1; }, 5000);
    }

    // Every lookup held answers now, and every later one at once.
    void Release()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    bool Asked() { return Entries() > 0; }
    // How many lookups have asked.
    int Entries()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entries = 0;
    bool m_released = false;
};

class ObjectStoreTest : public StandInSuite
{
protected:
    void SetUp() override
    {
        StandInSuite::SetUp();
        qputenv("MOLVEX_OBJECT_STORE_ENDPOINT", Server().Url("/store/{bucket}").toUtf8());
        SetCredentialLife(1800);
    }
    void TearDown() override { mVObjectStore::SetResolver({}); }

    static void SetCredentialLife(double seconds)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(Server().Url("/__control/credential-life")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(
            manager.post(request, QJsonDocument(QJsonObject{{"seconds", seconds}}).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }

    static Issued Issue(const CaseStandIn& server = Server())
    {
        stHttpRequest request;
        request.SetRequestUrl(server.Url("/Upload/cosTemToken"));
        request.SetRequestToken(QString::fromLatin1(kValidToken));
        request.AddRequestParam(QStringLiteral("patientId"), QStringLiteral("1001"));
        const QJsonObject data = request.RequestJsonObject(true).value("data").toObject();
        return {{data.value("tmpSecretId").toString(), data.value("tmpSecretKey").toString(),
                 data.value("sessionToken").toString()},
                data.value("bucketName").toString(),
                data.value("region").toString(),
                data.value("fileKey").toString(),
                data.value("urlPrefix").toString()};
    }

    QString PlanFile(const QByteArray& content)
    {
        const QString path = QString::fromStdString(m_scratch.File("plan.mvp"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QByteArray Fetch(const QString& url)
    {
        stHttpRequest request;
        request.SetRequestUrl(url);
        return request.SendGetRequest();
    }

    // The tests' CA and a certificate from it for 127.0.0.1 in TlsFolder(); Qt trusts the CA
    // (the control requests).
    bool MakeTlsFolder()
    {
        return QDir().mkpath(TlsFolder()) && MakeTestCertificates(TlsFolder()) &&
               TrustTestCa(TlsFolder() + "/ca.crt");
    }
    QString TlsFolder() { return QString::fromStdString(m_scratch.File("tls")); }
    // A stand-in over https with the certificate of MakeTlsFolder.
    std::unique_ptr<CaseStandIn> StartTlsStandIn()
    {
        StandInOptions options{
            QString(), TlsFolder() + "/server.crt", TlsFolder() + "/server.key", false, {}, {}};
        return std::make_unique<CaseStandIn>(TlsFolder() + "/case", options);
    }

    test_common::ScratchDir m_scratch;
};

TEST_F(ObjectStoreTest, TokenAndUploadGiveTheUrlThatServesTheSameBytes)
{
    const QByteArray content("plan \x01\x02 bytes", 14);
    const QString url = mVRestfulApi::GetInstance()->GetTencentCloudToken(QStringLiteral("1001"),
                                                                          PlanFile(content));
    ASSERT_FALSE(url.isEmpty());
    EXPECT_TRUE(url.contains(QLatin1String("/objects/mvp/1001/")));
    EXPECT_EQ(Fetch(url), content);
    // The plan's address (prefix and key) stays out of the debug output.
    for (const QString& message : DebugOutputGuard::Take())
        EXPECT_FALSE(message.contains(QLatin1String("/objects/"))) << qPrintable(message);
}

TEST_F(ObjectStoreTest, UploadReturnsPrefixAndKeyConcatenated)
{
    const Issued issued = Issue();
    const QString url = mVRestfulApi::GetInstance()->UploadFileWithToken(
        issued.credentials.secretId, issued.credentials.secretKey, issued.credentials.sessionToken,
        issued.region, issued.bucket, PlanFile("abc"), issued.fileKey, issued.urlPrefix, 0);
    EXPECT_EQ(url, issued.urlPrefix + issued.fileKey);
    EXPECT_EQ(Fetch(url), "abc");
}

struct RefusedCase
{
    const char* name;
    std::function<void(Issued&, QByteArray& sentBody, QDateTime& date)> spoil;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

const RefusedCase kRefused[] = {
    {"OtherSecretKey", [](Issued& i, QByteArray&, QDateTime&) { i.credentials.secretKey += "0"; }},
    {"OtherSessionToken",
     [](Issued& i, QByteArray&, QDateTime&) { i.credentials.sessionToken += "0"; }},
    {"UnknownSecretId", [](Issued& i, QByteArray&, QDateTime&) { i.credentials.secretId += "0"; }},
    {"BodyChangedAfterSigning", [](Issued&, QByteArray& body, QDateTime&) { body[0] = 'X'; }},
    {"DateSixteenMinutesOld",
     [](Issued&, QByteArray&, QDateTime& date) { date = date.addSecs(-16 * 60); }},
};

class ObjectStoreRefusal : public ObjectStoreTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(ObjectStoreRefusal, StoresNothing)
{
    Issued issued = Issue();
    const Issued original = issued;
    const QByteArray body("plan bytes");
    QByteArray sent = body;
    QDateTime date = QDateTime::currentDateTimeUtc();
    GetParam().spoil(issued, sent, date);
    QString error;
    const QString endpoint = mVObjectStore::Endpoint(issued.bucket, issued.region, error);
    // Signed with the spoilt values; for the body case the other bytes go.
    const auto request =
        mVObjectStore::Sign(issued.credentials, endpoint, issued.fileKey, body, date);
    EXPECT_FALSE(mVObjectStore::Put(request, sent, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(original.credentials.secretKey));
    EXPECT_TRUE(Fetch(issued.urlPrefix + issued.fileKey).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Spoilt, ObjectStoreRefusal, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectStoreTest, CredentialsUsedAfterTheirLifeGiveAnEmptyResult)
{
    SetCredentialLife(1);
    const Issued issued = Issue();
    QThread::msleep(1500);
    EXPECT_TRUE(mVRestfulApi::GetInstance()
                    ->UploadFileWithToken(issued.credentials.secretId, issued.credentials.secretKey,
                                          issued.credentials.sessionToken, issued.region,
                                          issued.bucket, PlanFile("late"), issued.fileKey,
                                          issued.urlPrefix, 0)
                    .isEmpty());
    // The store's refusal is the cause the warning names.
    EXPECT_EQ(mVRestfulApi::GetInstance()->LastFailure().kind, mVRestFailure::Status);
    EXPECT_EQ(mVRestfulApi::GetInstance()->LastFailure().code, 403);
}

TEST_F(ObjectStoreTest, SilentStoreFailsAfterTheCappedTimeout)
{
    qputenv("MOLVEX_OBJECT_STORE_ENDPOINT", Server().Url("/mode/silent/store/{bucket}").toUtf8());
    const Issued issued = Issue();
    EXPECT_TRUE(mVRestfulApi::GetInstance()
                    ->UploadFileWithToken(issued.credentials.secretId, issued.credentials.secretKey,
                                          issued.credentials.sessionToken, issued.region,
                                          issued.bucket, PlanFile("quiet"), issued.fileKey,
                                          issued.urlPrefix, 0)
                    .isEmpty());
    EXPECT_TRUE(DebugOutputGuard::Take().filter(QStringLiteral("ErrorMsg=")).size() == 1);
    EXPECT_EQ(mVRestfulApi::GetInstance()->LastFailure().kind, mVRestFailure::TimedOut);
}

// The PUT runs beside the caller's event loop: a silent store leaves the caller's timers
// running, and calling off (the window closing) ends the upload at once, long before its
// time-outs (lifted to 20 s here), as a connection the client hung up.
TEST_F(ObjectStoreTest, SilentStoreLeavesTheEventLoopRunningAndACallOffEndsTheUpload)
{
    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "20000");
    qputenv("MOLVEX_OBJECT_STORE_ENDPOINT", Server().Url("/mode/silent/store/{bucket}").toUtf8());
    const Issued issued = Issue();
    const QString plan = PlanFile("quiet");
    QElapsedTimer sinceCallOff;
    QTimer callOff;
    callOff.setSingleShot(true);
    QObject::connect(&callOff, &QTimer::timeout,
                     [&]
                     {
                         sinceCallOff.start();
                         mVCallOff::CallOff();
                     });
    callOff.start(500);
    const QString url = mVRestfulApi::GetInstance()->UploadFileWithToken(
        issued.credentials.secretId, issued.credentials.secretKey, issued.credentials.sessionToken,
        issued.region, issued.bucket, plan, issued.fileKey, issued.urlPrefix, 0);
    const qint64 endedMs = sinceCallOff.isValid() ? sinceCallOff.elapsed() : -1;
    mVCallOff::Resume();
    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "1000");
    EXPECT_TRUE(url.isEmpty());
    ASSERT_GE(endedMs, 0) << "no timer ran while the upload waited";
    EXPECT_LT(endedMs, 3000);
    EXPECT_EQ(DebugOutputGuard::Take().filter(QStringLiteral("ErrorMsg=")),
              QStringList{QStringLiteral("ErrorMsg=the upload was called off")});
    const QJsonArray requests = Server().Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().toObject().value("method").toString(), "PUT");
}

// The store's host name is looked up where the call-off reaches it: with a lookup that hangs
// (its time-outs lifted to 20 s), the upload called off 1 s in returns at once, as called off,
// having sent nothing; the lookup left running ends by itself once it answers. (This program's
// own copy of the client: its call-off switch is the one in mVHttpPolicy.)
TEST_F(ObjectStoreTest, CallOffDuringAHangingNameLookupEndsTheUploadAtOnce)
{
    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "20000");
    qputenv("MOLVEX_OBJECT_STORE_ENDPOINT",
            Server().Url("/store/{bucket}").replace("127.0.0.1", "localhost").toUtf8());
    auto lookup = std::make_shared<HeldLookup>();
    mVObjectStore::SetResolver(HeldLookup::Resolver(lookup, "127.0.0.1"));
    const Issued issued = Issue();
    const QString plan = PlanFile("plan bytes");
    Server().Reset();
    QElapsedTimer sinceCallOff;
    QTimer::singleShot(1000,
                       [&]
                       {
                           sinceCallOff.start();
                           mVHttpPolicy::CallOff();
                       });
    QString error;
    mVRestFailure failure;
    const bool stored =
        mVObjectStore::UploadFile(issued.credentials, issued.region, issued.bucket, plan,
                                  issued.fileKey, QDateTime::currentDateTimeUtc(), error, &failure);
    const qint64 endedMs = sinceCallOff.isValid() ? sinceCallOff.elapsed() : -1;
    mVHttpPolicy::ResumeCalls();
    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "1000");
    EXPECT_FALSE(stored);
    EXPECT_TRUE(lookup->Asked());
    ASSERT_GE(endedMs, 0) << "the upload ended before it was called off: " << error.toStdString();
    EXPECT_LT(endedMs, 2000);
    EXPECT_EQ(error, QStringLiteral("the upload was called off"));
    EXPECT_EQ(failure.kind, mVRestFailure::CalledOff);
    EXPECT_TRUE(HeldLookup::ReleaseAndAwaitTheEnd(lookup));
    EXPECT_TRUE(Server().Requests().isEmpty());
}

// One lookup of a host at a time: while it hangs, each retry waits for it instead of starting
// another (20 tries, each failing at its shortened time, leave the resolver asked once); a
// retry that waits while the answer comes takes it; once the lookup has ended, the next upload
// looks the name up anew.
TEST_F(ObjectStoreTest, RetriesWhileTheNameLookupHangsWaitForItAndTakeItsAnswer)
{
    qputenv("MOLVEX_OBJECT_STORE_ENDPOINT",
            Server().Url("/store/{bucket}").replace("127.0.0.1", "localhost").toUtf8());
    const auto held = std::make_shared<HeldLookup>();
    mVObjectStore::SetResolver(HeldLookup::Resolver(held, "127.0.0.1"));
    const Issued issued = Issue();
    const QString plan = PlanFile("plan bytes");
    const auto upload = [&](mVRestFailure& failure)
    {
        QString error;
        return mVObjectStore::UploadFile(issued.credentials, issued.region, issued.bucket, plan,
                                         issued.fileKey, QDateTime::currentDateTimeUtc(), error,
                                         &failure);
    };
    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "100");
    constexpr int kTries = 20;
    for (int attempt = 1; attempt <= kTries; ++attempt)
    {
        mVRestFailure failure;
        EXPECT_FALSE(upload(failure)) << "try " << attempt;
        EXPECT_EQ(failure.kind, mVRestFailure::TimedOut) << "try " << attempt;
    }
    EXPECT_EQ(held->Entries(), 1) << "lookups started by " << kTries << " tries";

    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "20000");
    // Let go once the retry has waited a while: its lookup has been joined by then.
    QElapsedTimer waiting;
    QTimer letGo;
    QObject::connect(&letGo, &QTimer::timeout,
                     [&]
                     {
                         if (!mVWaitGate::IsWaiting())
                             return;
                         if (!waiting.isValid())
                             waiting.start();
                         if (waiting.elapsed() >= 1000)
                             held->Release();
                     });
    letGo.start(10);
    mVRestFailure failure;
    const bool stored = upload(failure);
    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "1000");
    EXPECT_TRUE(stored) << "the retry waiting when the answer came; cause " << failure.kind;
    EXPECT_EQ(held->Entries(), 1) << "lookups started once a retry took the answer";

    ASSERT_TRUE(HeldLookup::ReleaseAndAwaitTheEnd(held)) << "the lookup did not end";
    mVObjectStore::SetResolver(HeldLookup::Resolver(held, "127.0.0.1"));
    EXPECT_TRUE(upload(failure)) << "the upload after the lookup ended; cause " << failure.kind;
    EXPECT_EQ(held->Entries(), 2) << "lookups started once the first had ended";
    EXPECT_EQ(Fetch(issued.urlPrefix + issued.fileKey), "plan bytes");
}

struct LookupFailure
{
    const char* name;
    std::optional<mVObjectStore::HostAddresses> answer; // none: the lookup hangs
    const char* error;
    mVRestFailure::Kind kind;
};

void PrintTo(const LookupFailure& c, std::ostream* os)
{
    *os << c.name;
}

class ObjectStoreLookupFailure : public ObjectStoreTest,
                                 public ::testing::WithParamInterface<LookupFailure>
{
};

// A name that cannot be looked up fails the upload as no connection, with the resolver's
// reason; one whose lookup does not answer as timed out, once the (capped) time to look it up
// has passed.
TEST_P(ObjectStoreLookupFailure, FailsWithItsCause)
{
    std::shared_ptr<HeldLookup> held;
    if (const auto& answer = GetParam().answer)
    {
        mVObjectStore::SetResolver([answer = *answer](const std::string&) { return answer; });
    }
    else
    {
        held = std::make_shared<HeldLookup>();
        mVObjectStore::SetResolver(HeldLookup::Resolver(held, "127.0.0.1"));
    }
    const auto request =
        mVObjectStore::Sign({"id", "key", "token"}, QStringLiteral("https://nowhere.molvex.test/b"),
                            "k.mvp", "x", QDateTime::currentDateTimeUtc());
    QString error;
    mVRestFailure failure;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(mVObjectStore::Put(request, "x", error, &failure));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(error.toStdString(), GetParam().error);
    EXPECT_EQ(failure.kind, GetParam().kind);
    if (held)
    {
        EXPECT_TRUE(HeldLookup::ReleaseAndAwaitTheEnd(held));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, ObjectStoreLookupFailure,
    ::testing::Values(LookupFailure{"Unknown", mVObjectStore::HostAddresses{{}, "no such name"},
                                    "the store's host name could not be looked up: no such name",
                                    mVRestFailure::Unreachable},
                      LookupFailure{"NoAddress", mVObjectStore::HostAddresses{{"store"}, {}},
                                    "the store's host name could not be looked up: no address",
                                    mVRestFailure::Unreachable},
                      LookupFailure{"Silent", std::nullopt,
                                    "the store's host name was not looked up within 1000 ms",
                                    mVRestFailure::TimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

// The system's resolver: the store named by a name is reached at its address, and the request
// goes under the name (the stand-in checks the signature over the Host header it got).
TEST_F(ObjectStoreTest, UploadToAStoreByNameReachesItUnderThatName)
{
    const QString byName = Server().Url("/store/{bucket}").replace("127.0.0.1", "localhost");
    qputenv("MOLVEX_OBJECT_STORE_ENDPOINT", byName.toUtf8());
    const QString url = mVRestfulApi::GetInstance()->GetTencentCloudToken(QStringLiteral("1001"),
                                                                          PlanFile("by name"));
    ASSERT_FALSE(url.isEmpty());
    EXPECT_EQ(Fetch(url), "by name");
    const QJsonArray requests = Server().Requests();
    const auto put = std::find_if(requests.begin(), requests.end(),
                                  [](const QJsonValue& request) {
                                      return request.toObject().value("method").toString() == "PUT";
                                  });
    ASSERT_NE(put, requests.end());
    EXPECT_EQ(HeaderOf(put->toObject(), "Host"), QUrl(byName).authority());
}

struct EndlessAnswer
{
    const char* mode;   // the stand-in's switch
    const char* reason; // the upload's debug line
};

void PrintTo(const EndlessAnswer& c, std::ostream* os)
{
    *os << c.mode;
}

class ObjectStoreEndlessAnswer : public ObjectStoreTest,
                                 public ::testing::WithParamInterface<EndlessAnswer>
{
protected:
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer keeps freed blocks resident for a while (its quarantine).
    static constexpr qint64 kPeakKiB = 64 * 1024;
#else
    static constexpr qint64 kPeakKiB = 8 * 1024;
#endif
};

// The store takes the plan and answers 200 with a body without end: 32 MiB/s, or a byte every
// 50 ms (each in time for any time-out of a single read). The upload fails once the answer
// passes its bound or the whole PUT its deadline (twice the idle time capped at 1 s: 2 s),
// long before the stand-in
// gives up (after 256 MiB or 20 s), holding next to nothing of the answer.
TEST_P(ObjectStoreEndlessAnswer, FailsWithinItsBoundsHoldingLittle)
{
    qputenv("MOLVEX_OBJECT_STORE_ENDPOINT",
            Server().Url(QStringLiteral("/mode/%1/store/{bucket}").arg(GetParam().mode)).toUtf8());
    const Issued issued = Issue();
    const QString plan = PlanFile("plan bytes");
    ASSERT_TRUE(ResetPeakRss());
    const qint64 before = StatusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(mVRestfulApi::GetInstance()
                    ->UploadFileWithToken(issued.credentials.secretId, issued.credentials.secretKey,
                                          issued.credentials.sessionToken, issued.region,
                                          issued.bucket, plan, issued.fileKey, issued.urlPrefix, 0)
                    .isEmpty());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_LT(StatusKiB("VmHWM") - before, kPeakKiB) << "KiB held at the peak";
    EXPECT_EQ(DebugOutputGuard::Take().filter(QStringLiteral("ErrorMsg=")).join('|').toStdString(),
              std::string("ErrorMsg=") + GetParam().reason);
    const QJsonArray requests = Server().Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().toObject().value("method").toString(), "PUT");
    EXPECT_NE(requests.last().toObject().value("ended").toString(), "server")
        << "the stand-in gave up before the client did";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ObjectStoreEndlessAnswer,
    ::testing::Values(EndlessAnswer{"endless", "the store's answer is longer than 4096 bytes"},
                      EndlessAnswer{"trickle", "the store did not finish the PUT within 2000 ms"}),
    [](const auto& info) { return std::string(info.param.mode); });

TEST_F(ObjectStoreTest, EndpointOverrideForOtherHostsAndPlainNamesAreEnforced)
{
    QString error;
    qputenv("MOLVEX_OBJECT_STORE_ENDPOINT", "http://store.example.org/{bucket}");
    EXPECT_EQ(mVObjectStore::Endpoint("b", "r1", error), "https://b.objects.r1.molvex.example");
    EXPECT_TRUE(mVObjectStore::Endpoint("evil.org/x", "r1", error).isEmpty());
    EXPECT_TRUE(mVObjectStore::Endpoint("b", "r1?x", error).isEmpty());
    // Plain http to another host is never sent.
    const auto request = mVObjectStore::Sign({"i", "k", "t"}, "http://192.0.2.1/b", "k.mvp", "x",
                                             QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(mVObjectStore::Put(request, "x", error));
}

// A TLS peer on loopback that never completes its handshake: it answers the ClientHello with
// the header of a 16 KiB handshake record and then sends that record a byte at a time, each
// in time for any time-out of a single read, until it is stopped.
class TricklingHandshakePeer
{
public:
    explicit TricklingHandshakePeer(std::chrono::milliseconds interval) : m_interval(interval)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_serve = std::thread([this] { Serve(); });
    }
    ~TricklingHandshakePeer()
    {
        Stop();
        if (m_serve.joinable())
            m_serve.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    TricklingHandshakePeer(const TricklingHandshakePeer&) = delete;
    TricklingHandshakePeer& operator=(const TricklingHandshakePeer&) = delete;

    int Port() const { return m_port; }
    // Closes the connection; the client then fails at once, whatever it was waiting for.
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
    }

private:
    // Waits for interval or Stop; true when stopped.
    bool Wait(std::chrono::milliseconds interval)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_wake.wait_for(lock, interval, [this] { return m_stopped; });
    }
    void Serve()
    {
        pollfd waiting{m_listener, POLLIN, 0};
        while (::poll(&waiting, 1, 0) == 0)
            if (Wait(std::chrono::milliseconds(20)))
                return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::array<char, 4096> hello{};
        pollfd reading{client, POLLIN, 0};
        while (::poll(&reading, 1, 0) == 0)
            if (Wait(std::chrono::milliseconds(20)))
                break;
        if (::recv(client, hello.data(), hello.size(), MSG_DONTWAIT) > 0)
        {
            const unsigned char header[] = {0x16, 0x03, 0x03, 0x40, 0x00};
            bool sent = ::send(client, header, sizeof header, MSG_NOSIGNAL) > 0;
            while (sent && !Wait(m_interval))
                sent = ::send(client, "\x02", 1, MSG_NOSIGNAL) == 1;
        }
        ::close(client);
    }

    const std::chrono::milliseconds m_interval;
    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_serve; // last: it starts once the members above exist
};

// Connecting, the handshake and the request count towards the PUT's deadline (twice the idle
// time capped at 1 s: 2 s): a peer that trickles its handshake faster than any single read times
// out fails the upload as late, a few seconds after the deadline at most.
TEST_F(ObjectStoreTest, HandshakeTrickleEndsAtTheDeadline)
{
    // The client's TLS context is made at its first secure connection, reading the system's
    // authorities: work of its own, seconds long under a sanitizer on a busy machine, and not
    // what is timed here. A handshake with the plain-http stand-in makes it.
    QString refused;
    EXPECT_FALSE(mVObjectStore::Put(
        mVObjectStore::Sign({"id", "key", "token"},
                            Server().Url("/store/b").replace("http://", "https://"), "k.mvp", "x",
                            QDateTime::currentDateTimeUtc()),
        "x", refused));
    TricklingHandshakePeer peer(std::chrono::milliseconds(400));
    ASSERT_NE(peer.Port(), 0);
    const auto request = mVObjectStore::Sign(
        {"id", "key", "token"}, QStringLiteral("https://127.0.0.1:%1/store/b").arg(peer.Port()),
        "k.mvp", "x", QDateTime::currentDateTimeUtc());
    QString error;
    mVRestFailure failure;
    QElapsedTimer clock;
    clock.start();
    auto put = std::async(std::launch::async,
                          [&] { return mVObjectStore::Put(request, "x", error, &failure); });
    // Far past the deadline the peer gives up, so that a client that outlives it fails here
    // instead of hanging.
    const bool ended = put.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    peer.Stop();
    EXPECT_FALSE(put.get());
    EXPECT_TRUE(ended) << "the upload outlived its deadline by more than 18 s";
    EXPECT_LT(clock.elapsed(), 7000);
    EXPECT_EQ(failure.kind, mVRestFailure::TimedOut);
    EXPECT_EQ(error, QStringLiteral("the store did not finish the PUT within 2000 ms"));
}

// A loopback listener that never accepts: the kernel takes its connections, and of their
// bytes as many as a small receive buffer holds.
class DeafListener
{
public:
    DeafListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 ||
            ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small) != 0 ||
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 1) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~DeafListener()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    DeafListener(const DeafListener&) = delete;
    DeafListener& operator=(const DeafListener&) = delete;

    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A store that takes no bytes: a plan larger than what the connection buffers leaves the
// send waiting, and the upload fails as idle once no byte went for the capped idle time
// (1 s), before the deadline (2 s).
TEST_F(ObjectStoreTest, StoreThatTakesNoBytesFailsAsTimedOut)
{
    const DeafListener store;
    ASSERT_NE(store.Port(), 0);
    const QByteArray body(16 * 1024 * 1024, 'p');
    const auto request = mVObjectStore::Sign(
        {"id", "key", "token"}, QStringLiteral("http://127.0.0.1:%1/store/b").arg(store.Port()),
        "k.mvp", body, QDateTime::currentDateTimeUtc());
    QString error;
    mVRestFailure failure;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(mVObjectStore::Put(request, body, error, &failure));
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(failure.kind, mVRestFailure::TimedOut);
    EXPECT_EQ(error, QStringLiteral("the store took or sent no bytes for 1000 ms"));
}

// The store's peer is checked against the system's authorities only: a certificate of the
// tests' own CA fails, and the handler rejects it rather than asking on the console.
TEST_F(ObjectStoreTest, HttpsPeerOutsideTheSystemAuthoritiesIsRejected)
{
    ASSERT_TRUE(MakeTlsFolder());
    const std::unique_ptr<CaseStandIn> tls = StartTlsStandIn();
    ASSERT_TRUE(tls->IsRunning());
    QString error;
    const auto request =
        mVObjectStore::Sign({"id", "key", "token"}, tls->Url("/store/standin-bucket"), "k.mvp", "x",
                            QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(mVObjectStore::Put(request, "x", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(tls->Requests().isEmpty());
}

// With the tests' CA among the system's authorities (OpenSSL's SSL_CERT_FILE, read once, when
// the client's context is made: this test runs as a program of its own), a store whose certificate
// names the URL's host takes the plan over https, by its address or by a name looked up to it (the
// request under that name); the same store under a name its certificate lacks is refused before
// the request.
TEST_F(ObjectStoreTest, HttpsStoreIsVerifiedForTheHostOfItsUrl)
{
    ASSERT_TRUE(MakeTlsFolder());
    qputenv("SSL_CERT_FILE", QFile::encodeName(TlsFolder() + "/ca.crt"));
    const std::unique_ptr<CaseStandIn> tls = StartTlsStandIn();
    ASSERT_TRUE(tls->IsRunning());
    const Issued issued = Issue(*tls);
    const QString store = tls->Url("/store/") + issued.bucket;
    const QByteArray body("plan over https");
    QString error;
    mVRestFailure failure;
    EXPECT_TRUE(mVObjectStore::Put(mVObjectStore::Sign(issued.credentials, store, issued.fileKey,
                                                       body, QDateTime::currentDateTimeUtc()),
                                   body, error, &failure))
        << error.toStdString();
    const QJsonArray requests = tls->Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().toObject().value("method").toString(), "PUT");
    EXPECT_EQ(BodyOf(requests.last().toObject()), body);

    tls->Reset();
    QString certifiedName = store;
    certifiedName.replace(QLatin1String("127.0.0.1"), QLatin1String(kTestCertificateName));
    mVObjectStore::SetResolver(
        [](const std::string&) {
            return mVObjectStore::HostAddresses{{"127.0.0.1"}, {}};
        });
    EXPECT_TRUE(
        mVObjectStore::Put(mVObjectStore::Sign(issued.credentials, certifiedName, issued.fileKey,
                                               body, QDateTime::currentDateTimeUtc()),
                           body, error, &failure))
        << error.toStdString();
    ASSERT_FALSE(tls->Requests().isEmpty());
    EXPECT_EQ(HeaderOf(tls->Requests().last().toObject(), "Host"), QUrl(certifiedName).authority());
    mVObjectStore::SetResolver({});

    tls->Reset();
    QString otherName = store;
    otherName.replace(QLatin1String("127.0.0.1"), QLatin1String("localhost"));
    EXPECT_FALSE(
        mVObjectStore::Put(mVObjectStore::Sign(issued.credentials, otherName, issued.fileKey, body,
                                               QDateTime::currentDateTimeUtc()),
                           body, error, &failure));
    EXPECT_EQ(failure.kind, mVRestFailure::Secure) << error.toStdString();
    EXPECT_TRUE(tls->Requests().isEmpty());
}

TEST_F(ObjectStoreTest, TokenReplyWithoutStringMembersUploadsNothing)
{
    Server().Canned("/Upload/cosTemToken",
                    R"({"resultCode":200,"data":{"bucketName":1,"fileKey":"k","region":"r"}})");
    EXPECT_TRUE(mVRestfulApi::GetInstance()->GetTencentCloudToken("1001", PlanFile("x")).isEmpty());
    Server().Canned("/Upload/cosTemToken", R"({"resultCode":500})");
    EXPECT_TRUE(mVRestfulApi::GetInstance()->GetTencentCloudToken("1001", PlanFile("x")).isEmpty());
}
} // namespace
