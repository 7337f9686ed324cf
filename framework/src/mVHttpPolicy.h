#pragma once
// What every request of the server client obeys: which URLs may be fetched and may carry the
// login token, the TLS settings, how long a wait may last and what counts as a good reply.
// Compiled together with stHttpRequest into every deliverable that uses it.

#include "framework/mVRestfulRecords.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class QFileDevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace mVHttpPolicy
{
// A request of the client: the URL parsed in tolerant mode, with the TLS settings applied and
// the body asked for unencoded ("Accept-Encoding: identity"): Qt would otherwise offer gzip
// and inflate what arrives in its transfer thread, before any bound here sees it.
QNetworkRequest MakeRequest(const QUrl& url);
// POSTs body with request through manager. Qt's HTTP channel sends a request again by itself
// when its connection closes before the answer begins; an action's body is therefore read from
// a device that cannot be rewound, so that it goes out once and its reply then ends with
// QNetworkReply::ContentReSendError. An action's reply also notes whether the body went out
// whole, which FailureOf reads. A query's body is sent as it is.
QNetworkReply* Post(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& body,
                    mVRequestEffect effect);
// http or https with a host.
bool IsFetchable(const QUrl& url);
// https, or http to a loopback literal (no name lookup).
bool MaySendToken(const QUrl& url);
// The token as a header value: never null, so an empty token still sends an empty header.
QByteArray TokenHeader(const QString& token);

// Waits: a whole endpoint call 15 s, a whole request-object call 60 s, a download 60 s
// without a byte. The environment variable MOLVEX_HTTP_TIMEOUT_CAP_MS (tests) can only
// shorten them.
int EndpointTimeoutMs();
int RequestTimeoutMs();
int IdleTimeoutMs();
int CapTimeout(int ms);

// The slowest a download may run: once graceMs have passed since it was sent, the bytes
// received over the last graceMs (a sliding window as long as the grace) must average at
// least bytesPerSecond.
struct RateFloor
{
    int graceMs;
    qint64 bytesPerSecond;
};
// The floor of every download (a case, photo or update file): 1 KiB/s after 60 s. The
// environment variable MOLVEX_HTTP_GRACE_CAP_MS (tests) can only shorten the grace.
RateFloor DownloadRateFloor();

// A case photo's file, downloaded or in a case folder, is at most this long: a clinical
// camera's JPEG or a radiograph's PNG takes a few megabytes (a 40-megapixel JPEG at a
// camera's finest quality about 20 MB), and six photos download side by side.
constexpr qint64 kMaxPhotoBytes = 32 * 1024 * 1024;

// The largest bodies taken, in bytes: a REST reply (held in memory); a case download (a
// model, plan or measure file, or a CBCT series, the largest of them); a case photo
// (kMaxPhotoBytes); an update file (the program or one of its libraries). The environment
// variable MOLVEX_HTTP_SIZE_CAP_BYTES (tests) can only lower them.
qint64 MaxRestReplyBytes();
qint64 MaxCaseFileBytes();
qint64 MaxPhotoBytes();
qint64 MaxUpdateFileBytes();
// Bounds what the reply holds in memory: once that much is unread, the socket is not read
// until the reader takes some. Set before the event loop runs.
void LimitReadBuffer(QNetworkReply& reply);
// How ReadRestReply ended.
enum class RestRead
{
    Finished, // the reply ended by itself (successfully or not: see Succeeded)
    TimedOut, // the limit passed first; body holds what arrived
    Refused,  // its headers or its length were refused, with a debug line
    Cut       // a 2xx reply ended without an error short of its declared length: the connection
              // dropped
};
// Runs a REST reply to its end, collecting its body: its read buffer limited, its headers
// screened (HeaderRefusal), the body at most MaxRestReplyBytes and the whole call at most
// limitMs, however slowly the data trickles. A reply that does not finish is aborted.
RestRead ReadRestReply(QNetworkReply& reply, int limitMs, QByteArray& body);

// Why a reply is refused on its headers alone, for the debug output; empty when it is not: a
// body encoded although none was asked for, more than one Content-Length, one that is not a
// length, or one above largest.
QString HeaderRefusal(const QNetworkReply& reply, qint64 largest);

// Calling off (for a window closed while a case opens): every reply that ReadRestReply or
// RunDownload waits for, on any thread, is aborted, and each wait that starts later aborts its
// reply at once, until ResumeCalls. Each deliverable that compiles this in has a switch of its
// own.
void CallOff();
void ResumeCalls();
// The user's giving up of the wait under way: the same, with a switch of its own, so that
// ResumeAfterUser (once that wait has ended) leaves a close's call-off in force.
void CallOffByUser();
void ResumeAfterUser();
// True while either switch is on; read from any thread, for as long as the program runs.
const std::atomic<bool>& CalledOff();
// A transfer outside Qt's network layer (the object store's socket), ended by either call-off
// while the guard exists: end runs on the calling-off thread, or at once when the calls are
// off already. end must neither block nor call back into this switch.
class CallOffGuard
{
public:
    explicit CallOffGuard(std::function<void()> end);
    ~CallOffGuard();
    CallOffGuard(const CallOffGuard&) = delete;
    CallOffGuard& operator=(const CallOffGuard&) = delete;

private:
    const std::function<void()> m_end;
};

// Runs a download's reply to its end; onData runs on each chunk and returns the bytes taken
// so far. Empty when the reply finished; otherwise the reply is aborted and the text says
// why, for the debug output: idleMs passed without a byte, or the transfer fell below floor.
QString RunDownload(QNetworkReply& reply, int idleMs, const RateFloor& floor,
                    const std::function<qint64()>& onData);
// No network error and an HTTP 2xx status.
bool Succeeded(const QNetworkReply& reply);
// False when the reply declared a length and received bytes fell short of it or passed it: a
// body cut off mid-way is never taken for the whole file.
bool IsWholeBody(const QNetworkReply& reply, qint64 received);
// A debug text naming the failure (the error's enum name or the status); never the URL.
QString DescribeFailure(const QNetworkReply& reply);
// The cause of a reply that did not succeed, for the user's warning: a non-2xx status, or
// the transport's error as no connection, a timeout, a failed secure connection or a
// connection that ended after the request was sent. An action (Post) is told by what was sent:
// once its body went out whole, every error of the transport but a timeout is a connection
// that ended after the request (Dropped), and before that, the request never arrived
// (Unreachable, or Secure).
mVRestFailure FailureOf(const QNetworkReply& reply);

// Writes all count bytes of data: a short write is followed by another, so a disk that refuses
// the rest leaves its reason (a full disk, say) in the file's error. False when some of it was
// refused.
bool WriteAll(QFileDevice& file, const char* data, qint64 count);
// After a write to file failed: whether the disk was full or the user's quota used up.
bool IsDiskFull(const QFileDevice& file);
// After a write to file failed: why, for the debug output ("the disk is full", or the
// system's text); never the path.
QString DescribeWriteFailure(const QFileDevice& file);
} // namespace mVHttpPolicy
