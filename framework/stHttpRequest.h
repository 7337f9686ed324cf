#pragma once
// One blocking HTTP request: url, login token and string parameters. Not exported: compiled
// into every deliverable that uses it. Works on any thread: each call waits in a local event
// loop of its own and owns its network access manager.
//
// Safety rules of every call:
// - only http and https URLs are fetched;
// - a non-empty token is sent only over https or over http to a loopback literal
//   (localhost, 127.0.0.0/8, ::1); otherwise the call fails without connecting;
// - https keeps peer verification and asks for TLS 1.2 or later;
// - a reply counts only without a network error and with an HTTP 2xx status;
// - a request ends 60 s after it was sent, and a download after 60 s without a byte received
//   or once it averages less than 1 KiB/s after its first minute (mVHttpPolicy);
// - the body is asked for unencoded, and an encoded one, a repeated Content-Length or one that
//   is not a length is refused;
// - a reply holds at most 1 MiB unread in memory; a request's body is taken up to 16 MiB and
//   a download up to the largest real file of its kind (mVHttpPolicy), longer ones fail;
// - URLs and the token never reach the debug output.

#include "framework/mVRestfulRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class stHttpRequest
{
public:
    stHttpRequest() = default;

    // Replaces the url and removes every parameter.
    void SetRequestUrl(QString url);
    void SetRequestToken(const QString& token);
    // Replaces an earlier value under the same key.
    void AddRequestParam(const QString& key, const QString& value);
    // Appends "?k1=v1&k2=v2..." in ascending key order, unescaped; nothing without params.
    // Each call appends again.
    void BuildQueryString();

    // BuildQueryString, then GET without headers; the body, empty on any failure.
    QByteArray SendGetRequest();
    // POST of the params as one compact JSON object ("Content-Type: application/json",
    // "Authorization" = the token when it is not empty); the body, empty on any failure.
    QByteArray SendPostRequest();
    // The body of SendPostRequest (post) or SendGetRequest as a JSON object; empty when the
    // body is not one.
    QJsonObject RequestJsonObject(bool post);

    // What a download holds, which sets the largest body taken.
    enum class FileKind
    {
        CaseFile,  // a model, plan or measure file, or a CBCT series
        Photo,     // a case photo
        UpdateFile // the program or one of its libraries
    };
    // Downloads url (after BuildQueryString) into localPath, creating its folder. The file is
    // replaced only on success; on failure no new file is left and an earlier one is kept.
    // idleTimeoutMs > 0 ends the transfer (as a failure) after that long without a byte;
    // 0 or less means the default of 60 s; a transfer slower than the floor of
    // mVHttpPolicy::DownloadRateFloor ends too. False when the file cannot be written
    // (nothing is sent then, or the disk refuses the body), the URL is not http(s), the body
    // is longer than the largest file of its kind, or the transfer fails.
    bool DownloadToFile(const QString& localPath, int idleTimeoutMs,
                        FileKind kind = FileKind::CaseFile);
    // After DownloadToFile failed: whether writing the file failed on a full disk (or a quota
    // used up).
    bool DiskFull() const { return m_diskFull; }
    // After a request or download failed: why, for the user's warning (mVRestfulApi::
    // FailureWarning); None when it did not, or when only writing the file failed.
    const mVRestFailure& Failure() const { return m_failure; }
    // After DownloadToFile failed because the file could not be created or written: the
    // system's reason ("No such file or directory"); empty otherwise.
    const QString& WriteError() const { return m_writeError; }

private:
    QString m_url;
    QString m_token;
    QJsonObject m_params; // every value a string
    bool m_diskFull = false;
    mVRestFailure m_failure;
    QString m_writeError;
};
