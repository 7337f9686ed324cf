// The request helper on its own: query strings, what each request sends, downloads with an
// idle limit, and use from a worker thread.
#include "framework/stHttpRequest.h"

#include "RestTestSupport.h"
#include "framework/mVRestfulApi.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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
