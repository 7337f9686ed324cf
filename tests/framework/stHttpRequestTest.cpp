// The request helper on its own: query strings, what each request sends, downloads with an
// idle limit, the bounds on endless replies, and use from a worker thread.
#include "framework/stHttpRequest.h"

#include "RestTestSupport.h"
#include "common/FileSizeLimit.h"
#include "common/ParamNames.h"
#include "common/ScopedVariable.h"
#include "common/SmallDisk.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVRestfulRecords.h"
#include "framework/src/mVHttpPolicy.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

using namespace test_framework;

namespace
{
const ::testing::Environment* const g_guard =
    ::testing::AddGlobalTestEnvironment(new DebugOutputGuard);

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HttpRequestTest : public StandInSuite
{
protected:
    QJsonObject OnlyRequest()
    {
        const QJsonArray requests = Server().Requests();
        EXPECT_EQ(requests.size(), 1);
        return requests.at(0).toObject();
    }
    QString ModelUrl()
    {
        QString url;
        EXPECT_TRUE(mVRestfulApi::GetInstance()->QueryModelFileUrl(QString::number(kSampleCaseId),
                                                                   url, QStringLiteral("1")));
        Server().Reset();
        return url;
    }
};

TEST_F(HttpRequestTest, GetAppendsTheParamsInKeyOrderWithoutHeaders)
{
    stHttpRequest request;
    request.SetRequestUrl(Server().Url("/echo"));
    request.SetRequestToken(QString::fromLatin1(kValidToken));
    request.AddRequestParam("b", "2");
    request.AddRequestParam("a", "0");
    request.AddRequestParam("a", "1");
    EXPECT_TRUE(request.SendGetRequest().isEmpty()) << "the stand-in has no such path";
    const QJsonObject sent = OnlyRequest();
    EXPECT_EQ(sent.value("method").toString(), "GET");
    EXPECT_EQ(sent.value("path").toString(), "/echo?a=1&b=2");
    EXPECT_TRUE(HeaderOf(sent, "Authorization").isNull());
    EXPECT_TRUE(HeaderOf(sent, "Content-Type").isNull());
}

TEST_F(HttpRequestTest, QueryIsAppendedOnEveryBuildAndUrlResetClearsParams)
{
    stHttpRequest request;
    request.SetRequestUrl(Server().Url("/echo"));
    request.AddRequestParam("a", "1");
    request.BuildQueryString();
    request.SendGetRequest();
    EXPECT_EQ(OnlyRequest().value("path").toString(), "/echo?a=1?a=1");

    Server().Reset();
    request.SetRequestUrl(Server().Url("/echo"));
    request.BuildQueryString();
    request.SendGetRequest();
    EXPECT_EQ(OnlyRequest().value("path").toString(), "/echo");
}

TEST_F(HttpRequestTest, PostSendsTheParamsAsCompactJson)
{
    stHttpRequest request;
    request.SetRequestUrl(Server().Url("/Case/queryCaseTreatmentById"));
    request.SetRequestToken(QString::fromLatin1(kValidToken));
    request.AddRequestParam("treatmentId", QString::number(kAlignerTreatmentId));
    request.AddRequestParam("note", QString::fromUtf8("a \"b\" \xc3\xa9"));
    const QJsonObject reply = request.RequestJsonObject(true);
    EXPECT_EQ(reply.value("success").toBool(), true);
    const QJsonObject sent = OnlyRequest();
    EXPECT_EQ(BodyOf(sent),
              QByteArray(R"({"note":"a \"b\" )") + "\xc3\xa9" + R"(","treatmentId":"4201"})");
    EXPECT_EQ(HeaderOf(sent, "Content-Type"), "application/json");
    EXPECT_EQ(HeaderOf(sent, "Authorization"), QLatin1String(kValidToken));
}

TEST_F(HttpRequestTest, ReplyThatIsNotAnObjectReadsAsEmpty)
{
    for (const char* mode : {"/mode/array", "/mode/notjson", "/mode/http500"})
    {
        stHttpRequest request;
        request.SetRequestUrl(Server().Url(QLatin1String(mode) + "/Case/queryCaseTreatmentById"));
        EXPECT_TRUE(request.RequestJsonObject(true).isEmpty()) << mode;
    }
}

TEST_F(HttpRequestTest, DownloadEndsAfterItsIdleLimitWithoutAFile)
{
    const QString url = ModelUrl();
    QTemporaryDir folder;
    stHttpRequest request;
    request.SetRequestUrl(url.left(url.indexOf("/dl/")) + "/mode/stall" +
                          url.mid(url.indexOf("/dl/")));
    EXPECT_FALSE(request.DownloadToFile(folder.filePath("sub/m.mvd"), 200));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("sub/m.mvd")));
    EXPECT_TRUE(QFileInfo(folder.filePath("sub")).isDir()) << "the folder is made first";
}

// An endless reply that the caller's thread cannot read for a while (other work) fills only the
// bounded read buffer; the transfer thread waits instead of taking the whole stream.
TEST_F(HttpRequestTest, ReadBufferBoundHoldsWhileTheCallerIsBusy)
{
    QString url = ModelUrl();
    url.insert(url.indexOf(QLatin1String("/dl/")), QLatin1String("/mode/endless"));
    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply(manager.get(mVHttpPolicy::MakeRequest(QUrl(url))));
    mVHttpPolicy::LimitReadBuffer(*reply);
    QObject work;
    QMetaObject::invokeMethod(
        &work, [] { QThread::msleep(1500); }, Qt::QueuedConnection);

    QEventLoop loop;
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(reply->isFinished());
    // The buffer is 1 MiB; the margin allows for a stalled start (see the stand-in).
    EXPECT_LT(reply->bytesAvailable(), 32 * 1024 * 1024) << "bytes held unread";
    reply->abort();
}

enum class Call
{
    DownloadFile,
    DownloadToFile,
    Lookup,  // style B: QueryModelFileUrl
    Endpoint // style A: LoadCaseRawData
};

struct EndlessCase
{
    const char* name;
    const char* mode; // "endless", "trickle", "burst" or "gzip"
    Call call;
    const char* reason; // the start of the call's debug line that names the failure
};
void PrintTo(const EndlessCase& c, std::ostream* out)
{
    *out << c.name;
}

class EndlessReply : public HttpRequestTest, public ::testing::WithParamInterface<EndlessCase>
{
protected:
    void SetUp() override
    {
        HttpRequestTest::SetUp();
        // Small bounds, so the bound ends each call long before the stand-in gives up.
        m_size.emplace("MOLVEX_HTTP_SIZE_CAP_BYTES", QByteArray::number(kCapBytes));
        m_grace.emplace("MOLVEX_HTTP_GRACE_CAP_MS", "1000");
    }
    void TearDown() override
    {
        m_grace.reset();
        m_size.reset();
    }
    std::optional<test_common::ScopedVariable> m_size;
    std::optional<test_common::ScopedVariable> m_grace;

    // Runs the call against the switch; true when it reported success.
    bool Run(const EndlessCase& c, const QString& target)
    {
        const QString prefix = QStringLiteral("/mode/") + QLatin1String(c.mode);
        const QString caseId = QString::number(kSampleCaseId);
        mVRestfulApi* api = mVRestfulApi::GetInstance();
        if (c.call == Call::Lookup || c.call == Call::Endpoint)
        {
            SetApiRoot(Server().Url(prefix));
            if (c.call == Call::Endpoint)
                return api->LoadCaseRawData(caseId).resultCode == 200;
            QString url;
            return api->QueryModelFileUrl(caseId, url, QStringLiteral("1"));
        }
        QString url = ModelUrl();
        url.insert(url.indexOf(QLatin1String("/dl/")), prefix);
        if (c.call == Call::DownloadFile)
            return api->DownloadFile(url, target);
        stHttpRequest request;
        request.SetRequestUrl(url);
        return request.DownloadToFile(target, 0);
    }

    static constexpr qint64 kCapBytes = 2 * 1024 * 1024;
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer keeps freed blocks resident (its quarantine) and the network
    // thread's start-up is larger; an unbounded reply still shows as the stand-in giving up
    // first, which is checked on its own.
    static constexpr qint64 kPeakKiB = 192 * 1024;
#else
    static constexpr qint64 kPeakKiB = 64 * 1024;
#endif
};

TEST_P(EndlessReply, EndsWithinItsBoundsLeavingNoFile)
{
    const EndlessCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(ResetPeakRss());
    const qint64 before = StatusKiB("VmRSS");

    EXPECT_FALSE(Run(c, folder.filePath("sub/m.mvd")));

    EXPECT_LT(StatusKiB("VmHWM") - before, kPeakKiB) << "KiB held at the peak";
    const QJsonArray requests = Server().Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_NE(requests.last().toObject().value("ended").toString(), "server")
        << "the stand-in gave up before the client did";
    EXPECT_EQ(HeaderOf(requests.last().toObject(), "Accept-Encoding"), "identity");
    const QStringList lines = DebugOutputGuard::Take();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(),
                            [&](const QString& line)
                            { return line.startsWith(QLatin1String(c.reason)); }))
        << qPrintable(lines.join('|'));
    QDirIterator files(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << qPrintable(files.next());
}

const EndlessCase kEndlessCases[] = {
    {"DownloadFile", "endless", Call::DownloadFile, "download refused: longer than"},
    {"DownloadToFile", "endless", Call::DownloadToFile, "download refused: longer than"},
    {"Lookup", "endless", Call::Lookup, "reply refused: longer than"},
    {"Endpoint", "endless", Call::Endpoint, "reply refused: longer than"},
    {"LookupTrickle", "trickle", Call::Lookup, "request gave up: no whole reply within"},
    // A call out of time hands on what arrived, which does not parse.
    {"EndpointTrickle", "trickle", Call::Endpoint, "parse error"},
    // Each byte comes in time for the idle limit; the lowest rate ends the transfer.
    {"DownloadFileTrickle", "trickle", Call::DownloadFile, "download gave up: slower than"},
    {"DownloadToFileTrickle", "trickle", Call::DownloadToFile, "download gave up: slower than"},
    // A mebibyte at once buys no more than the rate's window (the grace, capped at 1 s): the
    // trickle after it ends as soon, not after a second for every KiB of the burst.
    {"DownloadFileBurst", "burst", Call::DownloadFile, "download gave up: slower than"},
    // A gibibyte of zeros in a megabyte of gzip, sent although it was not asked for.
    {"DownloadFileGzip", "gzip", Call::DownloadFile, "download refused: its body is encoded"},
    {"DownloadToFileGzip", "gzip", Call::DownloadToFile, "download refused: its body is encoded"},
    {"EndpointGzip", "gzip", Call::Endpoint, "reply refused: its body is encoded"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EndlessReply, ::testing::ValuesIn(kEndlessCases),
                         test_common::ByName());

// Where a download is written.
enum class Target
{
    Plain,       // a temporary folder
    SizeLimited, // the same, the file may grow to 64 KiB only
    FullDisk     // a disk of 16 KiB (root only)
};

struct RefusalCase
{
    const char* name;
    const char* mode;   // the stand-in's switch; empty: none
    bool download;      // DownloadToFile, else a style A endpoint (LoadCaseRawData)
    Target target;      // a download's
    const char* reason; // the one debug line of the failure
};
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class Refusal : public HttpRequestTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// Each refusal is one debug line naming its reason; a download leaves no file.
TEST_P(Refusal, FailsWithItsReason)
{
    const RefusalCase& c = GetParam();
    const QString prefix = *c.mode ? QStringLiteral("/mode/") + QLatin1String(c.mode) : QString();
    const QTemporaryDir temporary;
    std::optional<test_common::SmallDisk> disk;
    if (c.target == Target::FullDisk && disk.emplace().Path().empty())
        GTEST_SKIP() << "a small disk of our own needs root";
    const QString folder = disk ? QString::fromStdString(disk->Path()) : temporary.path();
    if (c.download)
    {
        QString url = ModelUrl();
        url.insert(url.indexOf(QLatin1String("/dl/")), prefix);
        stHttpRequest request;
        request.SetRequestUrl(url);
        DebugOutputGuard::Take();
        std::optional<test_common::FileSizeLimit> limit;
        if (c.target == Target::SizeLimited)
        {
            ASSERT_TRUE(limit.emplace(64 * 1024).IsSet());
        }
        EXPECT_FALSE(request.DownloadToFile(folder + QStringLiteral("/m.mvd"), 0));
        EXPECT_EQ(request.DiskFull(), c.target == Target::FullDisk);
        // The system's reason, for a warning; none when the reply itself was refused.
        const char* const writeError = c.target == Target::SizeLimited ? "File too large"
                                       : c.target == Target::FullDisk  ? "No space left on device"
                                                                       : "";
        EXPECT_EQ(request.WriteError(), writeError);
    }
    else
    {
        SetApiRoot(Server().Url(prefix));
        EXPECT_EQ(
            mVRestfulApi::GetInstance()->LoadCaseRawData(QString::number(kSampleCaseId)).resultCode,
            -1);
    }
    EXPECT_EQ(DebugOutputGuard::Take(), QStringList{QLatin1String(c.reason)});
    EXPECT_TRUE(QDir(folder).isEmpty());
}

const RefusalCase kRefusals[] = {
    {"NegativeLength", "neglength", true, Target::Plain,
     "download refused: its Content-Length is not a length"},
    {"HugeLength", "hugelength", true, Target::Plain,
     "download refused: announced longer than 4294967296 bytes"},
    {"TwoLengths", "twolengths", true, Target::Plain,
     "download refused: more than one Content-Length"},
    {"EndpointNegativeLength", "neglength", false, Target::Plain,
     "reply refused: its Content-Length is not a length"},
    {"EndpointHugeLength", "hugelength", false, Target::Plain,
     "reply refused: announced longer than 16777216 bytes"},
    {"EndpointTwoLengths", "twolengths", false, Target::Plain,
     "reply refused: more than one Content-Length"},
    // A full disk is named so, any other write failure by the system's text.
    {"FullDisk", "", true, Target::FullDisk, "download failed: the disk is full"},
    {"FileSizeLimit", "", true, Target::SizeLimited,
     "download failed: the file could not be written (File too large)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::ValuesIn(kRefusals), test_common::ByName());

// A write the kernel refuses for want of space (/dev/full answers ENOSPC) is named a full
// disk; one refused for another reason is not.
TEST(WriteFailure, FullDiskIsNamedSo)
{
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_EQ(full.write("x", 1), -1);
    EXPECT_TRUE(mVHttpPolicy::IsDiskFull(full));
    EXPECT_EQ(mVHttpPolicy::DescribeWriteFailure(full), "the disk is full");

    QTemporaryDir folder;
    QFile limited(folder.filePath("f"));
    ASSERT_TRUE(limited.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    {
        const test_common::FileSizeLimit limit(0);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_EQ(limited.write("x", 1), -1);
    }
    EXPECT_FALSE(mVHttpPolicy::IsDiskFull(limited));
    EXPECT_EQ(mVHttpPolicy::DescribeWriteFailure(limited),
              "the file could not be written (File too large)");
}

// A reply that has already ended, as Qt ends one: its status, an optional Content-Length, and
// what arrived of its body.
class EndedReply : public QNetworkReply
{
public:
    EndedReply(int status, const char* declaredLength, QByteArray body) : m_body(std::move(body))
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (*declaredLength)
            setRawHeader("Content-Length", declaredLength);
        open(QIODevice::ReadOnly);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override
    {
        return m_body.size() + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const QByteArray part = m_body.left(maxSize);
        std::copy(part.begin(), part.end(), data);
        m_body.remove(0, part.size());
        return part.size();
    }

private:
    QByteArray m_body; // what is left to read
};

struct EndingCase
{
    const char* name;
    int status;
    const char* declaredLength; // empty: none
    mVHttpPolicy::RestRead read;
    const char* line; // the debug line it leaves; empty: none
};
void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplyEnding : public ::testing::TestWithParam<EndingCase>
{
};

// Qt may end a reply without an error when its connection closes mid-body; the declared
// length tells it from a whole one. A status that says no says it whatever followed it.
TEST_P(ReplyEnding, AShortBodyIsACutConnection)
{
    EndedReply reply(GetParam().status, GetParam().declaredLength, "{\"a\":1}");
    QByteArray body;
    DebugOutputGuard::Take();
    EXPECT_EQ(mVHttpPolicy::ReadRestReply(reply, 1000, body), GetParam().read);
    EXPECT_EQ(body, "{\"a\":1}");
    const QStringList line = *GetParam().line ? QStringList{GetParam().line} : QStringList();
    EXPECT_EQ(DebugOutputGuard::Take(), line);
}

const EndingCase kEndings[] = {
    {"WholeBody", 200, "7", mVHttpPolicy::RestRead::Finished, ""},
    {"NoDeclaredLength", 200, "", mVHttpPolicy::RestRead::Finished, ""},
    {"ShortOfItsLength", 200, "14", mVHttpPolicy::RestRead::Cut,
     "reply cut: the body ended before its declared length"},
    {"RefusalShortOfItsLength", 404, "14", mVHttpPolicy::RestRead::Finished, ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, ReplyEnding, ::testing::ValuesIn(kEndings), test_common::ByName());

TEST_F(HttpRequestTest, WorksOnAWorkerThread)
{
    const QString url = ModelUrl();
    QTemporaryDir folder;
    bool downloaded = false;
    QJsonObject reply;
    std::unique_ptr<QThread> worker(QThread::create(
        [&]
        {
            stHttpRequest download;
            download.SetRequestUrl(url);
            downloaded = download.DownloadToFile(folder.filePath("m.mvd"), 0);
            stHttpRequest lookup;
            lookup.SetRequestUrl(Server().Url("/Case/queryCaseTreatmentById"));
            lookup.SetRequestToken(QString::fromLatin1(kValidToken));
            lookup.AddRequestParam("treatmentId", QString::number(kAlignerTreatmentId));
            reply = lookup.RequestJsonObject(true);
        }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_TRUE(downloaded);
    EXPECT_EQ(ReadFile(folder.filePath("m.mvd")), CaseFile(CaseFileName("mvd")));
    EXPECT_TRUE(reply.value("success").toBool());
}
} // namespace
