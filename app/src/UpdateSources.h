#pragma once
// Where the update gate may fetch from: downloaded files are code that will run.

class QString;
class QUrl;

namespace UpdateSources
{
// "localhost" or a loopback address literal (no name lookup).
bool IsLoopbackHost(const QString& host);
// https (whose peer the request verifies), or http to a loopback host.
bool IsTrusted(const QUrl& url);
} // namespace UpdateSources
