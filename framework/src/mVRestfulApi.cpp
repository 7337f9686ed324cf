/*
 * Sends requests to the server and turns a failed one into a cause that can be shown to the user.
 * JSON requests go through PostEndpoint; lookups by key and value and downloads go through
 * stHttpRequest. The sending step records its failure in m_lastFailure, ParseResult then reads the
 * reply's own code, and NoteResultCode adds a cause only where none stands yet, so the three must
 * run in that order. FailureCause, FailureWarning and LeavesOutcomeUnknown work from the cause
 * they are handed, not from the object's state.
 */
#include "framework/mVRestfulApi.h"

#include "framework/mVSystemConfig.h"
#include "framework/mVUtilityTool.h"
#include "framework/src/mVHttpPolicy.h"
#include "framework/src/mVRestfulJson.h"
#include "framework/stHttpRequest.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

mVRestfulApi* mVRestfulApi::GetInstance()
{
    // Built at the first call and kept until the program exits, so the token, the user type and
    // m_lastFailure are shared by everyone who calls GetInstance.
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

// True means there are bytes in reply to parse, not that the server agreed: a timeout also returns
// true, with whatever arrived. On false, reply is left as the caller passed it and m_lastFailure
// holds the cause.
bool mVRestfulApi::PostEndpoint(const QString& path, const QJsonObject& request,
                                mVRequestEffect effect, QByteArray& reply,
                                QJsonDocument::JsonFormat format) const
{
    // Cleared first, because NoteResultCode keeps any cause it finds here: one left by an earlier
    // request would hide this request's refusal.
    m_lastFailure = {};
    const QUrl url(mVSystemConfig::GetInstance()->GetCheckAPIRoot() + path, QUrl::TolerantMode);
    if (!mVHttpPolicy::IsFetchable(url))
    {
        qDebug() << "request refused: not an http or https address";
        m_lastFailure = {mVRestFailure::Address, 0};
        return false;
    }
    // Has to come before the Authorization header is set and the request posted, as the token
    // would otherwise leave for an address it may not go to.
    if (!mVHttpPolicy::MaySendToken(url))
    {
        qDebug() << "request refused: the login token goes only over https or to this machine";
        m_lastFailure = {mVRestFailure::Address, 0};
        return false;
    }
    QNetworkRequest networkRequest = mVHttpPolicy::MakeRequest(url);
    networkRequest.setRawHeader("Authorization", mVHttpPolicy::TokenHeader(m_loginToken));
    networkRequest.setRawHeader("Content-Type", "application/json;charset=utf-8");

    QNetworkAccessManager manager;
    QNetworkReply* networkReply =
        mVHttpPolicy::Post(manager, networkRequest, QJsonDocument(request).toJson(format), effect);
    QByteArray body;
    const mVHttpPolicy::RestRead read =
        mVHttpPolicy::ReadRestReply(*networkReply, mVHttpPolicy::EndpointTimeoutMs(), body);
    if (read == mVHttpPolicy::RestRead::TimedOut)
    {
        // What arrived so far (normally nothing) fails to parse: the caller's failure path,
        // which keeps this cause.
        qDebug() << "network error: no whole reply in time";
        m_lastFailure = {mVRestFailure::TimedOut, 0};
        reply = body;
        return true;
    }
    // The three read outcomes are dealt with before Succeeded is asked, so a reply that was
    // refused or cut keeps that cause and is not judged by its status.
    if (read == mVHttpPolicy::RestRead::Refused)
    {
        m_lastFailure = {mVRestFailure::BadReply, 0};
        return false;
    }
    if (read == mVHttpPolicy::RestRead::Cut)
    {
        m_lastFailure = {mVRestFailure::Dropped, 0};
        return false;
    }
    if (!mVHttpPolicy::Succeeded(*networkReply))
    {
        qDebug() << "network error:" << mVHttpPolicy::DescribeFailure(*networkReply);
        m_lastFailure = mVHttpPolicy::FailureOf(*networkReply);
        return false;
    }
    reply = body;
    return true;
}

// Returns the parsed reply whatever it says, even when "success" is false; only a body that is no
// object, or whose "success" is not a JSON boolean (a 1 or the text "true"), counts as a bad
// reply.
QJsonObject mVRestfulApi::PostLookup(const QString& path,
                                     const std::vector<std::pair<QString, QString>>& params) const
{
    stHttpRequest request;
    request.SetRequestUrl(mVSystemConfig::GetInstance()->GetCheckAPIRoot() + path);
    request.SetRequestToken(m_loginToken);
    for (const auto& [key, value] : params)
        request.AddRequestParam(key, value);
    const QByteArray body = request.SendPostRequest();
    m_lastFailure = request.Failure();
    QJsonObject reply;
    const bool envelope =
        mVRestfulJson::ParseObject(body, reply) && reply.value(QStringLiteral("success")).isBool();
    // A failure of the request itself also leaves no envelope, so its more exact cause is kept and
    // BadReply is set only when there is none.
    if (!envelope && m_lastFailure.kind == mVRestFailure::None)
        m_lastFailure = {mVRestFailure::BadReply};
    return reply;
}

namespace
{
// Shared by case files and photos. Both results are written whether or not the download succeeded,
// and either pointer may be null when the caller does not want that result.
bool Download(const QString& url, const QString& localPath, stHttpRequest::FileKind kind,
              bool* diskFull, mVRestFailure* failure)
{
    stHttpRequest request;
    request.SetRequestUrl(url);
    const bool downloaded = request.DownloadToFile(localPath, -1, kind);
    if (diskFull)
        *diskFull = request.DiskFull();
    if (failure)
        *failure = request.Failure();
    return downloaded;
}
} // namespace

bool mVRestfulApi::DownloadFile(const QString& url, const QString& localPath, bool* diskFull) const
{
    // Records the cause in m_lastFailure, replacing that of the request before it, where
    // DownloadPhoto leaves m_lastFailure alone and writes only to the failure its caller lends.
    return Download(url, localPath, stHttpRequest::FileKind::CaseFile, diskFull, &m_lastFailure);
}

bool mVRestfulApi::DownloadPhoto(const QString& url, const QString& localPath, bool* diskFull,
                                 mVRestFailure* failure) const
{
    return Download(url, localPath, stHttpRequest::FileKind::Photo, diskFull, failure);
}

QString mVRestfulApi::DownloadWarning(const QString& warning, bool diskFull)
{
    // Worded like the program's download warnings.
    return diskFull ? warning + QStringLiteral("\n磁盘已满") : warning;
}

QString mVRestfulApi::FailureWarning(const QString& warning, const mVRestFailure& failure)
{
    // An empty cause gives the warning back unchanged, without a trailing line break.
    const QString cause = FailureCause(failure);
    return cause.isEmpty() ? warning : warning + QLatin1Char('\n') + cause;
}

namespace
{
// Whether an HTTP status says no to the request it answers: a 4xx, or 501 (the server does not
// do it). Any other that is not a success says nothing of whether the request was carried out:
// a 5xx comes from a server or gateway that failed, perhaps after taking it, and a redirect may
// follow a request carried out.
bool SaysNo(int status)
{
    return (status >= 400 && status < 500) || status == 501;
}

QString StatusCause(int status)
{
    // The order of the tests matters: 503 is taken before the general 5xx text, and SaysNo claims
    // 501 before the 500 to 599 range can. So 404 and 501 read as refused, 500 as a server error,
    // 302 as sent elsewhere, and anything left, such as 0, as unrecognised.
    QString cause;
    if (status == 503)
        cause = QStringLiteral("服务器暂时不可用（状态码 %1）");
    else if (SaysNo(status))
        cause = QStringLiteral("服务器拒绝了请求（状态码 %1）");
    else if (status >= 500 && status < 600)
        cause = QStringLiteral("服务器出错（状态码 %1）");
    else if (status >= 300 && status < 400)
        cause = QStringLiteral("服务器将请求转到了别处（状态码 %1）");
    else
        cause = QStringLiteral("服务器的回复无法识别（状态码 %1）");
    return cause.arg(status);
}
} // namespace

QString mVRestfulApi::FailureCause(const mVRestFailure& failure)
{
    // Worded like DownloadWarning, for the clinician: what went wrong, not how.
    QString cause;
    // What code means depends on the kind: the HTTP status for Status, the reply's own result code
    // for Refused and the number of items allowed for TooLong. There is no default case, so a kind
    // not listed here gives an empty cause.
    switch (failure.kind)
    {
    case mVRestFailure::None:
    case mVRestFailure::CalledOff:
        break;
    case mVRestFailure::Unreachable:
        cause = QStringLiteral("无法连接服务器");
        break;
    case mVRestFailure::Dropped:
        cause = QStringLiteral("服务器在答复前断开了连接");
        break;
    case mVRestFailure::TimedOut:
        cause = QStringLiteral("服务器响应超时");
        break;
    case mVRestFailure::Secure:
        cause = QStringLiteral("无法与服务器建立安全连接");
        break;
    case mVRestFailure::Address:
        cause = QStringLiteral("服务器地址设置有误");
        break;
    case mVRestFailure::Status:
        cause = StatusCause(failure.code);
        break;
    case mVRestFailure::Refused:
        cause = QStringLiteral("服务器拒绝了请求（错误码 %1）").arg(failure.code);
        // The server's own reason, when it gave one, says more than its number.
        if (!failure.message.isEmpty())
            cause += QStringLiteral("：") + failure.message;
        break;
    case mVRestFailure::BadReply:
        cause = QStringLiteral("服务器的回复无法识别");
        break;
    case mVRestFailure::TooLong:
        cause = QStringLiteral("服务器发来的列表过长（超过 %1 项）").arg(failure.code);
        break;
    }
    return cause;
}

// Tells whether the server may have carried out a request that failed, which matters before an
// action is repeated. A Status failure is decided by its number: 404 gives false, since the server
// said no, while 500 gives true.
bool mVRestfulApi::LeavesOutcomeUnknown(const mVRestFailure& failure)
{
    switch (failure.kind)
    {
    case mVRestFailure::TimedOut:
    case mVRestFailure::Dropped:
    // A reply that cannot be understood still shows that something answered, so the request may
    // have taken effect.
    case mVRestFailure::BadReply:
    case mVRestFailure::CalledOff:
        return true;
    case mVRestFailure::Status:
        return !SaysNo(failure.code);
    case mVRestFailure::None:
    case mVRestFailure::Unreachable:
    case mVRestFailure::Secure:
    case mVRestFailure::Address:
    case mVRestFailure::Refused:
    case mVRestFailure::TooLong:
        break;
    }
    return false;
}

namespace
{
// A refusal's words as a warning shows them: the first line, cut short (a server may send
// megabytes of text, which a message box would lay out for minutes).
QString ServerWords(const std::string& message)
{
    // Trimmed before the search for a line end, so leading blank lines do not produce an empty
    // result: "\n Busy \nTry later" becomes "Busy". With no line end in the text, the search stops
    // at its end and the whole text goes to ShortText.
    const QString words = QString::fromStdString(message).trimmed();
    const auto lineEnd = std::find_if(words.cbegin(), words.cend(),
                                      [](QChar c)
                                      {
                                          return c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                                                 c == QChar::LineSeparator ||
                                                 c == QChar::ParagraphSeparator;
                                      });
    return mVUtilityTool::ShortText(
        words.left(static_cast<int>(lineEnd - words.cbegin())).trimmed());
}
} // namespace

// The last step after a reply is parsed: only 200 passes. A positive code is a refusal by the
// server, kept with its message; zero or a negative code, which is also what IntOrZero leaves for
// a missing one, counts as a bad reply.
bool mVRestfulApi::NoteResultCode(const STResBase& reply) const
{
    const int resultCode = reply.resultCode;
    if (resultCode == 200)
        return true;
    // After a timeout the partial body usually fails to parse and ends up here; the timeout noted
    // by PostEndpoint must then survive.
    if (m_lastFailure.kind == mVRestFailure::None)
    {
        qDebug() << "reply refused the request: resultCode" << resultCode;
        m_lastFailure = resultCode > 0 ? mVRestFailure{mVRestFailure::Refused, resultCode,
                                                       ServerWords(reply.message)}
                                       : mVRestFailure{mVRestFailure::BadReply};
    }
    return false;
}

bool mVRestfulApi::DoctorSubmitPlan(QString content, int treatmentId, QString treatmentPath)
{
    const QJsonObject request{{QStringLiteral("content"), content},
                              {QStringLiteral("isNeedPresenter"), 0},
                              {QStringLiteral("treatmentId"), treatmentId},
                              {QStringLiteral("treatmentPath"), treatmentPath}};
    QByteArray reply;
    // Sent as an Action, unlike the case queries, because it changes data on the server.
    if (!PostEndpoint(QStringLiteral("/Treatment/doctorSubmitTreatmentPlan"), request,
                      mVRequestEffect::Action, reply))
        return false;
    STResBase result;
    ParseResult(reply, result);
    return NoteResultCode(result);
}

// Leaves result untouched when the reply is not a JSON object, so callers pass a fresh one; a
// reused result would still carry the code of the reply before.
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
