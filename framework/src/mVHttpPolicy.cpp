#include "framework/src/mVHttpPolicy.h"

#include "framework/src/mVWaitGate.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDevice>
#include <QHostAddress>
#include <QIODevice>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace mVHttpPolicy
{
namespace
{
constexpr int kEndpointTimeoutMs = 15000;
constexpr int kRequestTimeoutMs = 60000;
constexpr int kIdleTimeoutMs = 60000;
// A download that keeps sending, but slower than this, is taken for a server that trickles
// to hold the client: the idle limit alone would let one byte a minute go on for ever. The
// figures lie far below any real link: six photos side by side on a 64 kbit/s line still get
// more than 1 KiB/s each, and the first minute covers a slow start (name lookup, TLS, a
// server preparing the file). The rate is that of the last minute, not an average since the
// start: otherwise every KiB sent at first would buy a second of trickle, and a burst hours.
constexpr RateFloor kDownloadRateFloor{60000, 1024};
// How often a download's rate is checked between chunks.
constexpr int kRateCheckMs = 1000;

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

// The replies waited for now, each registered by its wait, which runs on the reply's thread,
// and the ends of the transfers guarded by a CallOffGuard.
struct Waits
{
    std::mutex mutex;
    std::set<QNetworkReply*> replies;
    std::set<const std::function<void()>*> ends;
    bool closing = false; // CallOff to ResumeCalls
    bool byUser = false;  // CallOffByUser to ResumeAfterUser
    std::atomic<bool> calledOff{false};
};

Waits& CurrentWaits()
{
    static Waits waits;
    return waits;
}

// A reply registered while it is waited for, so that CallOff reaches it; one that starts
// after the call-off is aborted at once.
class WatchedReply
{
public:
    explicit WatchedReply(QNetworkReply& reply) : m_reply(reply)
    {
        Waits& waits = CurrentWaits();
        {
            const std::lock_guard<std::mutex> lock(waits.mutex);
            waits.replies.insert(&m_reply);
        }
        if (waits.calledOff)
            m_reply.abort();
    }
    ~WatchedReply()
    {
        Waits& waits = CurrentWaits();
        const std::lock_guard<std::mutex> lock(waits.mutex);
        waits.replies.erase(&m_reply);
    }
    WatchedReply(const WatchedReply&) = delete;
    WatchedReply& operator=(const WatchedReply&) = delete;

private:
    QNetworkReply& m_reply;
};

// Runs a local event loop until the reply finishes (true) or limitMs pass (false); onData
// runs on each chunk.
bool WaitForReply(QNetworkReply& reply, int limitMs, const std::function<void()>& onData)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // readyRead comes with every chunk; downloadProgress is throttled and could leave a full
    // read buffer undrained.
    QObject::connect(&reply, &QIODevice::readyRead, &loop, onData);
    const WatchedReply watched(reply);
    timer.start(limitMs);
    if (!reply.isFinished())
    {
        const mVWaitGate gate;
        loop.exec();
    }
    return reply.isFinished();
}

// On an action's reply: whether its whole body went out (Post).
const char* const kBodySent = "molvexBodySent";

// A request body read once: sequential, and refusing to be rewound, so that Qt's HTTP channel
// cannot send it again.
class OnceBody : public QIODevice
{
public:
    explicit OnceBody(QByteArray body) : m_body(std::move(body)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // QIODevice's own reset would warn that a sequential device cannot seek.
    bool reset() override { return false; }
    qint64 bytesAvailable() const override
    {
        return m_body.size() - m_read + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return bytesAvailable() == 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_body.size() - m_read);
        std::copy_n(m_body.constData() + m_read, count, data);
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray m_body;
    qint64 m_read = 0;
};
} // namespace

QNetworkReply* Post(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& body,
                    mVRequestEffect effect)
{
    if (effect == mVRequestEffect::Query)
        return manager.post(request, body);
    // Streamed as it is read, with its length given, rather than copied into a buffer of Qt's
    // that could be read again.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* device = new OnceBody(body);
    QNetworkReply* reply = manager.post(request, device);
    device->setParent(reply);
    // Qt reports the upload's progress each time a piece of the body is handed to the socket, so
    // the bytes reported reach the body's size only once all of it went out. The total it gives
    // is no help: for a device that cannot be rewound it equals the bytes sent so far at every
    // step. Nor is the device's end: Qt reads the body ahead of the socket.
    reply->setProperty(kBodySent, false);
    const qint64 size = body.size();
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [reply, size](qint64 sent, qint64)
                     {
                         if (sent >= size)
                             reply->setProperty(kBodySent, true);
                     });
    return reply;
}

QNetworkRequest MakeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // A header of our own also turns Qt's own gzip offer and its inflation off.
    request.setRawHeader("Accept-Encoding", "identity");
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

RateFloor DownloadRateFloor()
{
    bool ok = false;
    const int cap = qEnvironmentVariableIntValue("MOLVEX_HTTP_GRACE_CAP_MS", &ok);
    RateFloor floor = kDownloadRateFloor;
    if (ok && cap > 0 && cap < floor.graceMs)
        floor.graceMs = cap;
    return floor;
}

qint64 MaxRestReplyBytes()
{
    return CapSize(kMaxRestReplyBytes);
}

qint64 MaxCaseFileBytes()
{
    return CapSize(kMaxCaseFileBytes);
}

qint64 MaxPhotoBytes()
{
    return CapSize(kMaxPhotoBytes);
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

RestRead ReadRestReply(QNetworkReply& reply, int limitMs, QByteArray& body)
{
    LimitReadBuffer(reply);
    const qint64 largest = MaxRestReplyBytes();
    QString refusal;
    bool screened = false;
    // The buffer is emptied as data arrives, or the reply would stop at the buffer's size.
    const auto drain = [&]()
    {
        if (!reply.isOpen() || !refusal.isEmpty())
            return;
        if (!std::exchange(screened, true))
            refusal = HeaderRefusal(reply, largest);
        if (refusal.isEmpty())
            body += reply.readAll();
        if (refusal.isEmpty() && body.size() > largest)
            refusal = QStringLiteral("longer than %1 bytes").arg(largest);
        if (!refusal.isEmpty())
            reply.abort();
    };
    if (!WaitForReply(reply, limitMs, drain))
    {
        reply.abort();
        return RestRead::TimedOut;
    }
    // A reply without a body brings no chunk: its headers are screened here.
    drain();
    if (!refusal.isEmpty())
    {
        qDebug() << "reply refused:" << qPrintable(refusal);
        return RestRead::Refused;
    }
    // Qt may end a reply whose connection closed mid-body without an error. A status that says
    // no keeps its meaning however its body ended.
    if (Succeeded(reply) && !IsWholeBody(reply, body.size()))
    {
        qDebug() << "reply cut: the body ended before its declared length";
        return RestRead::Cut;
    }
    return RestRead::Finished;
}

QString HeaderRefusal(const QNetworkReply& reply, qint64 largest)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return QStringLiteral("its body is encoded, which was not asked for");
    if (!reply.hasRawHeader("Content-Length"))
        return {};
    // Qt joins repeated headers with commas.
    const QByteArray length = reply.rawHeader("Content-Length").trimmed();
    if (length.contains(','))
        return QStringLiteral("more than one Content-Length");
    bool ok = false;
    const qint64 declared = length.toLongLong(&ok);
    if (!ok || declared < 0)
        return QStringLiteral("its Content-Length is not a length");
    if (declared > largest)
        return QStringLiteral("announced longer than %1 bytes").arg(largest);
    return {};
}

QString RunDownload(QNetworkReply& reply, int idleMs, const RateFloor& floor,
                    const std::function<qint64()>& onData)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QString stop;
    const auto giveUp = [&](QString why)
    {
        stop = std::move(why);
        loop.quit();
    };
    qint64 received = 0;
    // The window is as long as the grace. (time, bytes so far), a sample every step at most:
    // the oldest kept is the last at or before the window's start, so the window's rate is
    // judged over a span at most a step longer than the window.
    const qint64 windowMs = floor.graceMs;
    const qint64 stepMs = std::clamp<qint64>(windowMs / 16, 1, kRateCheckMs);
    std::deque<std::pair<qint64, qint64>> history{{0, 0}};
    const auto checkRate = [&]()
    {
        const qint64 elapsedMs = clock.elapsed();
        if (elapsedMs - history.back().first >= stepMs)
            history.emplace_back(elapsedMs, received);
        while (history.size() > 1 && history[1].first <= elapsedMs - windowMs)
            history.pop_front();
        const auto [sinceMs, bytesThen] = history.front();
        const qint64 spanMs = elapsedMs - sinceMs;
        if (elapsedMs >= windowMs && (received - bytesThen) * 1000 < floor.bytesPerSecond * spanMs)
            giveUp(QStringLiteral("slower than %1 bytes/s over the last %2 ms")
                       .arg(floor.bytesPerSecond)
                       .arg(spanMs));
    };
    QTimer idle;
    idle.setSingleShot(true);
    QTimer pace;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&idle, &QTimer::timeout, &loop,
                     [&]() { giveUp(QStringLiteral("no data for %1 ms").arg(idleMs)); });
    QObject::connect(&pace, &QTimer::timeout, &loop, checkRate);
    QObject::connect(&reply, &QIODevice::readyRead, &loop,
                     [&]()
                     {
                         received = onData();
                         idle.start(idleMs);
                         checkRate();
                     });
    const WatchedReply watched(reply);
    idle.start(idleMs);
    pace.start(kRateCheckMs);
    if (!reply.isFinished())
    {
        const mVWaitGate gate;
        loop.exec();
    }
    if (reply.isFinished())
        return {};
    reply.abort();
    return stop;
}

namespace
{
// Turns one switch; turning one on aborts every wait under way.
void Switch(bool Waits::*which, bool on)
{
    Waits& waits = CurrentWaits();
    const std::lock_guard<std::mutex> lock(waits.mutex);
    waits.*which = on;
    waits.calledOff = waits.closing || waits.byUser;
    if (!on)
        return;
    // Each reply is aborted on its own thread; a reply deleted before that takes the call
    // with it, and none is deleted while it is registered here.
    for (QNetworkReply* reply : waits.replies)
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    for (const std::function<void()>* end : waits.ends)
        (*end)();
}
} // namespace

void CallOff()
{
    Switch(&Waits::closing, true);
}

void ResumeCalls()
{
    Switch(&Waits::closing, false);
}

void CallOffByUser()
{
    Switch(&Waits::byUser, true);
}

void ResumeAfterUser()
{
    Switch(&Waits::byUser, false);
}

const std::atomic<bool>& CalledOff()
{
    return CurrentWaits().calledOff;
}

CallOffGuard::CallOffGuard(std::function<void()> end) : m_end(std::move(end))
{
    Waits& waits = CurrentWaits();
    const std::lock_guard<std::mutex> lock(waits.mutex);
    waits.ends.insert(&m_end);
    if (waits.calledOff)
        m_end();
}

CallOffGuard::~CallOffGuard()
{
    Waits& waits = CurrentWaits();
    const std::lock_guard<std::mutex> lock(waits.mutex);
    waits.ends.erase(&m_end);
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
    // Nothing is decoded (MakeRequest), so a declared length counts the bytes received.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return !length.isValid() || length.toLongLong() == received;
}

QString DescribeFailure(const QNetworkReply& reply)
{
    if (reply.error() != QNetworkReply::NoError)
        return QString::fromLatin1(
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error()));
    return QStringLiteral("HTTP status %1")
        .arg(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

mVRestFailure FailureOf(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
        return {mVRestFailure::Status, status.toInt()};
    switch (reply.error())
    {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError: // aborted by a limit of ours, or called off
        return {CalledOff() ? mVRestFailure::CalledOff : mVRestFailure::TimedOut, 0};
    case QNetworkReply::SslHandshakeFailedError:
        return {mVRestFailure::Secure, 0};
    case QNetworkReply::NoError:
        // A 2xx reply does not come here; one with no status at all answered nothing usable.
        return {mVRestFailure::BadReply, 0};
    default:
        break;
    }
    // An action's body that did not go out whole is no request the server could act on; once it
    // did, the connection ended after the request, however the transport names the end (a
    // gateway's reset, a broken secure stream).
    const QVariant bodySent = reply.property(kBodySent);
    if (bodySent.isValid() && !bodySent.toBool())
        return {mVRestFailure::Unreachable, 0};
    switch (reply.error())
    {
    case QNetworkReply::RemoteHostClosedError:
    // An action whose connection closed before the answer, which the transport could not send
    // again (Post).
    case QNetworkReply::ContentReSendError:
        // The server had the connection, and may have read and acted on the request.
        return {mVRestFailure::Dropped, 0};
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return {mVRestFailure::BadReply, 0};
    default:
        // Refused, closed, unknown host, no network, a proxy that cannot be reached; for an
        // action, any end after its whole body.
        return {bodySent.isValid() ? mVRestFailure::Dropped : mVRestFailure::Unreachable, 0};
    }
}

bool WriteAll(QFileDevice& file, const char* data, qint64 count)
{
    while (count > 0)
    {
        const qint64 written = file.write(data, count);
        if (written <= 0)
            return false;
        data += written;
        count -= written;
    }
    return true;
}

bool IsDiskFull(const QFileDevice& file)
{
    // Qt keeps a failed write's errno only as the system's text.
    const QString text = file.errorString();
    return (file.error() == QFileDevice::WriteError ||
            file.error() == QFileDevice::ResourceError) &&
           (text == qt_error_string(ENOSPC) || text == qt_error_string(EDQUOT));
}

QString DescribeWriteFailure(const QFileDevice& file)
{
    if (IsDiskFull(file))
        return QStringLiteral("the disk is full");
    return QStringLiteral("the file could not be written (%1)").arg(file.errorString());
}
} // namespace mVHttpPolicy
