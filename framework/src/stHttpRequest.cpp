/*
 * Sends a blocking GET or POST and returns the body, or streams a GET into a file. A caller sets
 * the url first, since that clears the parameters, then adds parameters and calls one of the
 * sending methods. GET and download append the parameters to the stored url, while POST leaves the
 * url alone and sends them as JSON. Address rules, limits and waiting are left to mVHttpPolicy;
 * the code here turns its verdicts into the failure state that callers read after an empty body or
 * a false result.
 */
#include "framework/stHttpRequest.h"

#include "framework/src/mVHttpPolicy.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>
#include <memory>
#include <utility>

namespace
{
// The reply is released with its manager when the call ends; failure tells why it failed.
QByteArray BodyOf(QNetworkReply* reply, mVRestFailure& failure)
{
    QByteArray body;
    // Blocks until the read ends. The read verdict is handled before the HTTP status, so a timeout
    // or a cut body keeps its own cause.
    const mVHttpPolicy::RestRead read =
        mVHttpPolicy::ReadRestReply(*reply, mVHttpPolicy::RequestTimeoutMs(), body);
    if (read == mVHttpPolicy::RestRead::TimedOut)
    {
        qDebug() << "request gave up: no whole reply within" << mVHttpPolicy::RequestTimeoutMs()
                 << "ms";
        failure = {mVRestFailure::TimedOut};
        return {};
    }
    if (read == mVHttpPolicy::RestRead::Refused)
    {
        failure = {mVRestFailure::BadReply};
        return {};
    }
    if (read == mVHttpPolicy::RestRead::Cut)
    {
        failure = {mVRestFailure::Dropped};
        return {};
    }
    // A body read whole can still belong to an error status; it is dropped here, so callers never
    // take an error page for data.
    if (!mVHttpPolicy::Succeeded(*reply))
    {
        qDebug() << "request failed:" << mVHttpPolicy::DescribeFailure(*reply);
        failure = mVHttpPolicy::FailureOf(*reply);
        return {};
    }
    return body;
}
} // namespace

void stHttpRequest::SetRequestUrl(QString url)
{
    // The token is kept, so it also applies to later POSTs to another url.
    m_url = std::move(url);
    m_params = QJsonObject();
}

void stHttpRequest::SetRequestToken(const QString& token)
{
    m_token = token;
}

void stHttpRequest::AddRequestParam(const QString& key, const QString& value)
{
    m_params.insert(key, value);
}

void stHttpRequest::BuildQueryString()
{
    // QJsonObject iterates in ascending key order.
    int index = 0;
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it, ++index)
    {
        m_url += index == 0 ? QLatin1Char('?') : QLatin1Char('&');
        m_url += QStringLiteral("%1=%2").arg(it.key(), it.value().toString());
    }
}

QByteArray stHttpRequest::SendGetRequest()
{
    // Clears the cause left by an earlier call, which would otherwise outlive a success.
    m_failure = {};
    BuildQueryString();
    const QUrl url(m_url, QUrl::TolerantMode);
    if (!mVHttpPolicy::IsFetchable(url))
    {
        qDebug() << "request refused: not an http or https address";
        m_failure = {mVRestFailure::Address};
        return {};
    }
    QNetworkAccessManager manager;
    // The manager owns the reply, so it has to live until BodyOf returns.
    return BodyOf(manager.get(mVHttpPolicy::MakeRequest(url)), m_failure);
}

QByteArray stHttpRequest::SendPostRequest()
{
    m_failure = {};
    const QUrl url(m_url, QUrl::TolerantMode);
    if (!mVHttpPolicy::IsFetchable(url))
    {
        qDebug() << "request refused: not an http or https address";
        m_failure = {mVRestFailure::Address};
        return {};
    }
    // Checked before a manager exists, so a refused token opens no connection. Without a token,
    // plain http passes to any host.
    if (!m_token.isEmpty() && !mVHttpPolicy::MaySendToken(url))
    {
        qDebug() << "request refused: the login token goes only over https or to this machine";
        m_failure = {mVRestFailure::Address};
        return {};
    }
    QNetworkRequest request = mVHttpPolicy::MakeRequest(url);
    request.setRawHeader("Content-Type", "application/json");
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", m_token.toUtf8());
    const QByteArray body = QJsonDocument(m_params).toJson(QJsonDocument::Compact);
    QNetworkAccessManager manager;
    return BodyOf(manager.post(request, body), m_failure);
}

QJsonObject stHttpRequest::RequestJsonObject(bool post)
{
    const QByteArray body = post ? SendPostRequest() : SendGetRequest();
    // An empty or malformed body gives a null document and so an empty object, as does a JSON
    // array. Failure() stays None when the body arrived but was not an object.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

bool stHttpRequest::DownloadToFile(const QString& localPath, int idleTimeoutMs, FileKind kind)
{
    m_diskFull = false;
    m_failure = {};
    m_writeError.clear();
    // The result is not tested: a folder that could not be created makes the open below fail,
    // which records the reason.
    QDir().mkpath(QFileInfo(localPath).absolutePath());
    // The file appears under its name only once the whole body has arrived. Unbuffered, a
    // write the disk refuses fails at once, with the system's reason.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    {
        m_writeError = file.errorString();
        qDebug() << "download refused: cannot write the target file:" << qPrintable(m_writeError);
        return false;
    }
    BuildQueryString();
    const QUrl url(m_url, QUrl::TolerantMode);
    if (!mVHttpPolicy::IsFetchable(url))
    {
        // The address came from a reply or a caller: no transfer to name a cause for.
        qDebug() << "download refused: not an http or https address";
        return false;
    }
    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is destroyed first; the other way round it would be
    // deleted twice.
    std::unique_ptr<QNetworkReply> reply(manager.get(mVHttpPolicy::MakeRequest(url)));
    mVHttpPolicy::LimitReadBuffer(*reply);
    const qint64 largest = kind == FileKind::UpdateFile ? mVHttpPolicy::MaxUpdateFileBytes()
                           : kind == FileKind::Photo    ? mVHttpPolicy::MaxPhotoBytes()
                                                        : mVHttpPolicy::MaxCaseFileBytes();
    QString refusal; // why the reply was refused, once it was
    bool screened = false;
    bool written = true;
    qint64 received = 0;
    // Moves what has arrived into the file and returns the running total. Headers are screened
    // once, before the first byte is written. With a limit of 100, 60 bytes followed by 50 make
    // 110: the second chunk is not written and the transfer is aborted. Later calls then change
    // nothing.
    const auto drain = [&]()
    {
        if (!reply->isOpen() || !refusal.isEmpty() || !written)
            return received;
        if (!std::exchange(screened, true))
            refusal = mVHttpPolicy::HeaderRefusal(*reply, largest);
        if (refusal.isEmpty())
        {
            const QByteArray chunk = reply->readAll();
            received += chunk.size();
            if (received > largest)
                refusal = QStringLiteral("longer than %1 bytes").arg(largest);
            else
                written = mVHttpPolicy::WriteAll(file, chunk.constData(), chunk.size());
        }
        if (!refusal.isEmpty() || !written)
            reply->abort();
        return received;
    };
    const int idle =
        idleTimeoutMs > 0 ? mVHttpPolicy::CapTimeout(idleTimeoutMs) : mVHttpPolicy::IdleTimeoutMs();
    // Drain has to run during the transfer, because the capped read buffer holds back a reply
    // nobody reads.
    const QString stopped =
        mVHttpPolicy::RunDownload(*reply, idle, mVHttpPolicy::DownloadRateFloor(), drain);
    if (!stopped.isEmpty())
    {
        qDebug() << "download gave up:" << qPrintable(stopped);
        m_failure = {mVRestFailure::TimedOut};
        return false;
    }
    // Takes bytes still buffered at the end, and screens the headers if no earlier call did.
    drain();
    // Refusals and write errors are tested before the reply's status, because drain aborted the
    // reply for them and the status would show only that abort.
    if (!refusal.isEmpty())
    {
        qDebug() << "download refused:" << qPrintable(refusal);
        m_failure = {mVRestFailure::BadReply};
        return false;
    }
    // Leaves m_failure at None, which tells callers that the disk and not the transfer failed.
    const auto writeFailed = [&]()
    {
        m_diskFull = mVHttpPolicy::IsDiskFull(file);
        m_writeError = file.errorString();
        qDebug() << "download failed:" << qPrintable(mVHttpPolicy::DescribeWriteFailure(file));
        return false;
    };
    if (!written)
        return writeFailed();
    if (!mVHttpPolicy::Succeeded(*reply))
    {
        qDebug() << "download failed:" << mVHttpPolicy::DescribeFailure(*reply);
        m_failure = mVHttpPolicy::FailureOf(*reply);
        return false;
    }
    // Must come before commit, or a shortened body would replace the earlier file.
    if (!mVHttpPolicy::IsWholeBody(*reply, received))
    {
        qDebug() << "download failed: the body ended before its declared length";
        m_failure = {mVRestFailure::Dropped};
        return false;
    }
    // Until this succeeds the bytes sit in a temporary file, which QSaveFile discards on the early
    // returns above.
    if (!file.commit())
        return writeFailed();
    return true;
}
