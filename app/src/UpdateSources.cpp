/*
 * Judges a URL by its scheme and host alone, without fetching anything, before the update uses it.
 */
#include "app/src/UpdateSources.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace UpdateSources
{
bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literals only; a name never reaches a resolver here.
    const QHostAddress address(host);
    // A name other than localhost does not parse, which leaves the address null and the answer
    // false.
    return !address.isNull() && address.isLoopback();
}

bool IsTrusted(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && IsLoopbackHost(url.host()));
}
} // namespace UpdateSources
