#include "app/UpdateCheck.h"

#include "app/AutoUpdateForm.h"
#include "app/src/UpdateSources.h"
#include "framework/mVSystemConfig.h"

#include <QDebug>
#include <QUrl>
#include <utility>

QString UpdateServerUrl()
{
    const QString built = mVSystemConfig::GetInstance()->GetUpdateServerUrl();
    const QString local = qEnvironmentVariable("MOLVEX_UPDATE_URL");
    if (local.isEmpty())
        return built;
    // Only a stand-in on this machine may take the server's place.
    if (!UpdateSources::IsLoopbackHost(QUrl(local, QUrl::StrictMode).host()))
    {
        qDebug() << "MOLVEX_UPDATE_URL ignored: its host is not a loopback address";
        return built;
    }
    return local;
}

bool RunUpdateCheck(QString serverUrl, QString appName, QString* cause)
{
    AutoUpdateForm form(std::move(serverUrl), std::move(appName), nullptr);
    if (!form.CheckForUpdates())
    {
        if (cause)
            *cause = form.FailureCause();
        return false;
    }
    if (form.DueFiles().isEmpty())
        return true;
    // A failed update installs nothing; the installed version still runs, and the next start
    // tries again.
    if (form.exec() != QDialog::Accepted)
        qWarning() << "update failed: starting the installed version";
    return true;
}
