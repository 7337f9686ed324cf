#include "framework/src/mVHttpPolicy.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace mVHttpPolicy
{
namespace
{
constexpr int kEndpointTimeoutMs = 15000;
constexpr int kRequestTimeoutMs = 60000;
constexpr int kIdleTimeoutMs = 60000;

constexpr qint64 kMiB = 1024 * 1024;
// Case replies are a few kilobytes; the largest real ones stay far below this.
constexpr qint64 kMaxRestReplyBytes = 16 * kMiB;
// A CBCT series, the largest case download, stays well below this.
constexpr qint64 kMaxCaseFileBytes = 4096 * kMiB;
// The program and each of its libraries stay well below this.
constexpr qint64 kMaxUpdateFileBytes = 1024 * kMiB;
constexpr qint64 kReadBufferBytes = 1 * kMiB;

qint64 CapSize(qint64 bytes)
{
    bool ok = false;
    const qint64 cap = qEnvironmentVariable("MOLVEX_HTTP_SIZE_CAP_BYTES").toLongLong(&ok);
    return ok && cap > 0 && cap < bytes ? cap : bytes;
}

bool IsHttps(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool IsHttp(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

bool IsLoopbackLiteral(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literals only; a name never reaches a resolver here.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

QNetworkRequest MakeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    if (IsHttps(url))
    {
        // The process default (system CAs, plus any a caller added) with verification kept on.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
    }
    return request;
}

bool IsFetchable(const QUrl& url)
{
    return url.isValid() && (IsHttp(url) || IsHttps(url)) && !url.host().isEmpty();
}

bool MaySendToken(const QUrl& url)
{
    if (!IsFetchable(url))
        return false;
    return IsHttps(url) || IsLoopbackLiteral(url.host());
}

QByteArray TokenHeader(const QString& token)
{
    QByteArray value = token.toUtf8();
    // Qt drops a header whose value is a null array; an empty token is still sent.
    if (value.isNull())
        value = QByteArray("");
    return value;
}

int CapTimeout(int ms)
{
    bool ok = false;
    const int cap = qEnvironmentVariableIntValue("MOLVEX_HTTP_TIMEOUT_CAP_MS", &ok);
    return ok && cap > 0 && cap < ms ? cap : ms;
}

int EndpointTimeoutMs()
{
    return CapTimeout(kEndpointTimeoutMs);
}

int RequestTimeoutMs()
{
    return CapTimeout(kRequestTimeoutMs);
}

int IdleTimeoutMs()
{
    return CapTimeout(kIdleTimeoutMs);
}

qint64 MaxRestReplyBytes()
{
    return CapSize(kMaxRestReplyBytes);
}

qint64 MaxCaseFileBytes()
{
    return CapSize(kMaxCaseFileBytes);
}

qint64 MaxUpdateFileBytes()
{
    return CapSize(kMaxUpdateFileBytes);
}

void LimitReadBuffer(QNetworkReply& reply)
{
    // The transfer thread learns the size only from a signal connected when the request
    // starts: inside get() for a request without a body, from a queued call for one with a
    // body, so the size is given again after that start. Qt offers no way to hand it over
    // before the start; until the signal arrives the transfer thread reads without a bound.
    reply.setReadBufferSize(kReadBufferBytes);
    QMetaObject::invokeMethod(
        &reply, [&reply]() { reply.setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
}

bool ReadRestReply(QNetworkReply& reply, int limitMs, QByteArray& body)
{
    LimitReadBuffer(reply);
    const qint64 largest = MaxRestReplyBytes();
    // The buffer is emptied as data arrives, or the reply would stop at the buffer's size.
    const auto drain = [&]()
    {
        if (!reply.isOpen())
            return;
        body += reply.readAll();
        if (body.size() > largest)
        {
            qDebug() << "reply refused: longer than" << largest << "bytes";
            reply.abort();
        }
    };
    if (!WaitForReply(reply, limitMs, false, drain))
    {
        reply.abort();
        return false;
    }
    drain();
    return true;
}

bool WaitForReply(QNetworkReply& reply, int limitMs, bool idle, const std::function<void()>& onData)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // readyRead comes with every chunk; downloadProgress is throttled and could leave a full
    // read buffer undrained.
    QObject::connect(&reply, &QIODevice::readyRead, &loop,
                     [&]()
                     {
                         if (onData)
                             onData();
                         if (idle)
                             timer.start(limitMs);
                     });
    timer.start(limitMs);
    if (!reply.isFinished())
        loop.exec();
    return reply.isFinished();
}

bool Succeeded(const QNetworkReply& reply)
{
    if (reply.error() != QNetworkReply::NoError)
        return false;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

bool IsWholeBody(const QNetworkReply& reply, qint64 received)
{
    // A declared length describes the bytes on the wire; an encoded body is decoded by Qt,
    // so its count differs and only the transport's own check applies.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!length.isValid() || !(encoding.isEmpty() || encoding == "identity"))
        return true;
    return length.toLongLong() == received;
}

QString DescribeFailure(const QNetworkReply& reply)
{
    if (reply.error() != QNetworkReply::NoError)
        return QString::fromLatin1(
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error()));
    return QStringLiteral("HTTP status %1")
        .arg(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}
} // namespace mVHttpPolicy
