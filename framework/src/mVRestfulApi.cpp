#include "framework/mVRestfulApi.h"

#include "framework/mVSystemConfig.h"
#include "framework/src/mVHttpPolicy.h"
#include "framework/src/mVRestfulJson.h"
#include "framework/stHttpRequest.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

mVRestfulApi* mVRestfulApi::GetInstance()
{
    static mVRestfulApi instance;
    return &instance;
}

mVRestfulApi::mVRestfulApi() = default;

mVRestfulApi::~mVRestfulApi() = default;

void mVRestfulApi::SetLoginToken(const QString& token)
{
    m_loginToken = token;
}

const QString& mVRestfulApi::GetLoginToken() const
{
    return m_loginToken;
}

void mVRestfulApi::SetUserType(const QString& userType)
{
    m_userType = userType;
}

const QString& mVRestfulApi::GetUserType() const
{
    return m_userType;
}

bool mVRestfulApi::PostEndpoint(const QString& path, const QJsonObject& request, QByteArray& reply,
                                QJsonDocument::JsonFormat format) const
{
    const QUrl url(mVSystemConfig::GetInstance()->GetCheckAPIRoot() + path, QUrl::TolerantMode);
    if (!mVHttpPolicy::IsFetchable(url))
    {
        qDebug() << "request refused: not an http or https address";
        return false;
    }
    if (!mVHttpPolicy::MaySendToken(url))
    {
        qDebug() << "request refused: the login token goes only over https or to this machine";
        return false;
    }
    QNetworkRequest networkRequest = mVHttpPolicy::MakeRequest(url);
    networkRequest.setRawHeader("Authorization", mVHttpPolicy::TokenHeader(m_loginToken));
    networkRequest.setRawHeader("Content-Type", "application/json;charset=utf-8");

    QNetworkAccessManager manager;
    QNetworkReply* networkReply =
        manager.post(networkRequest, QJsonDocument(request).toJson(format));
    QByteArray body;
    const mVHttpPolicy::RestRead read =
        mVHttpPolicy::ReadRestReply(*networkReply, mVHttpPolicy::EndpointTimeoutMs(), body);
    if (read == mVHttpPolicy::RestRead::TimedOut)
    {
        // What arrived so far (normally nothing) fails to parse: the caller's failure path.
        reply = body;
        return true;
    }
    if (read == mVHttpPolicy::RestRead::Refused)
        return false;
    if (!mVHttpPolicy::Succeeded(*networkReply))
    {
        qDebug() << "network error:" << mVHttpPolicy::DescribeFailure(*networkReply);
        return false;
    }
    reply = body;
    return true;
}

QJsonObject mVRestfulApi::PostLookup(const QString& path,
                                     const std::vector<std::pair<QString, QString>>& params) const
{
    stHttpRequest request;
    request.SetRequestUrl(mVSystemConfig::GetInstance()->GetCheckAPIRoot() + path);
    request.SetRequestToken(m_loginToken);
    for (const auto& [key, value] : params)
        request.AddRequestParam(key, value);
    return request.RequestJsonObject(true);
}

bool mVRestfulApi::DownloadFile(const QString& url, const QString& localPath, bool* diskFull) const
{
    stHttpRequest request;
    request.SetRequestUrl(url);
    const bool downloaded = request.DownloadToFile(localPath, -1);
    if (diskFull)
        *diskFull = request.DiskFull();
    return downloaded;
}

bool mVRestfulApi::DownloadPhoto(const QString& url, const QString& localPath) const
{
    stHttpRequest request;
    request.SetRequestUrl(url);
    return request.DownloadToFile(localPath, -1, stHttpRequest::FileKind::Photo);
}

QString mVRestfulApi::DownloadWarning(const QString& warning, bool diskFull)
{
    // Worded like the program's download warnings.
    return diskFull ? warning + QStringLiteral("\n磁盘已满") : warning;
}

bool mVRestfulApi::DoctorSubmitPlan(QString content, int treatmentId, QString treatmentPath)
{
    const QJsonObject request{{QStringLiteral("content"), content},
                              {QStringLiteral("isNeedPresenter"), 0},
                              {QStringLiteral("treatmentId"), treatmentId},
                              {QStringLiteral("treatmentPath"), treatmentPath}};
    QByteArray reply;
    if (!PostEndpoint(QStringLiteral("/Treatment/doctorSubmitTreatmentPlan"), request, reply))
        return false;
    STResBase result;
    ParseResult(reply, result);
    return result.resultCode == 200;
}

void ParseResult(const QByteArray& reply, STResBase& result)
{
    QJsonObject object;
    if (!mVRestfulJson::ParseObject(reply, object))
    {
        qDebug() << "parse error";
        return;
    }
    result.resultCode = mVRestfulJson::IntOrZero(object.value(QStringLiteral("resultCode")));
    result.message =
        mVRestfulJson::PlainText(object.value(QStringLiteral("message"))).toStdString();
    result.data = mVRestfulJson::PlainText(object.value(QStringLiteral("data"))).toStdString();
}
