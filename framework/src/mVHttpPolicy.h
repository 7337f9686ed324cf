#pragma once
// What every request of the server client obeys: which URLs may be fetched and may carry the
// login token, the TLS settings, how long a wait may last and what counts as a good reply.
// Compiled together with stHttpRequest into every deliverable that uses it.

#include <QByteArray>
#include <QString>
#include <functional>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace mVHttpPolicy
{
// A request of the client: the URL parsed in tolerant mode, with the TLS settings applied.
QNetworkRequest MakeRequest(const QUrl& url);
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

// The largest bodies taken, in bytes: a REST reply (held in memory); a case download (a
// model, plan, measure or photo file, or a CBCT series, the largest of them); an update file
// (the program or one of its libraries). The environment variable MOLVEX_HTTP_SIZE_CAP_BYTES
// (tests) can only lower them.
qint64 MaxRestReplyBytes();
qint64 MaxCaseFileBytes();
qint64 MaxUpdateFileBytes();
// Bounds what the reply holds in memory: once that much is unread, the socket is not read
// until the reader takes some. Set before the event loop runs.
void LimitReadBuffer(QNetworkReply& reply);
// Runs a REST reply to its end, collecting its body: its read buffer limited, the body at
// most MaxRestReplyBytes (a longer one aborts the reply, which then counts as failed) and the
// whole call at most limitMs, however slowly the data trickles. False when the limit passed
// first; the reply is then aborted and body holds what arrived.
bool ReadRestReply(QNetworkReply& reply, int limitMs, QByteArray& body);

// Runs a local event loop until the reply finishes (true) or the limit passes (false).
// With idle set the limit restarts on every received chunk; onData runs on each chunk.
bool WaitForReply(QNetworkReply& reply, int limitMs, bool idle,
                  const std::function<void()>& onData = {});
// No network error and an HTTP 2xx status.
bool Succeeded(const QNetworkReply& reply);
// False when the reply declared a length (without a content encoding) and received bytes
// fell short of it or passed it: a body cut off mid-way is never taken for the whole file.
bool IsWholeBody(const QNetworkReply& reply, qint64 received);
// A debug text naming the failure (the error's enum name or the status); never the URL.
QString DescribeFailure(const QNetworkReply& reply);
} // namespace mVHttpPolicy
