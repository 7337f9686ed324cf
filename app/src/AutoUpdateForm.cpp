#include "app/AutoUpdateForm.h"

#include "app/src/UpdateSources.h"
#include "framework/mVRestfulApi.h"
#include "framework/stHttpRequest.h"
#include "ui_AutoUpdateForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// A server that stops sending ends the download after this long without a byte.
constexpr int kIdleTimeoutMs = 30000;
// Element levels a list may nest, the document element included; real lists use two or three.
// Deeper documents would exhaust the stack of the XML parser and of the tree it builds.
constexpr int kMaxListDepth = 32;
// An update list names the program's files in a few kilobytes; a larger one is refused before
// it is parsed, as its document tree would take several times its size in memory.
constexpr qint64 kMaxListBytes = 4 * 1024 * 1024;

// A key names a place under the program folder: a relative path of plain segments.
bool IsPlainKey(const QString& key)
{
    if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.contains(QLatin1Char('\\')))
        return false;
    if (std::any_of(key.cbegin(), key.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    const QStringList segments = key.split(QLatin1Char('/'));
    return std::none_of(segments.cbegin(), segments.cend(),
                        [](const QString& segment) {
                            return segment.isEmpty() || segment == QLatin1String(".") ||
                                   segment == QLatin1String("..");
                        });
}

// Downloads url into path; the files are code that will run, so only from a trusted source.
// On failure *cause says why, in the user's words.
bool Fetch(const QString& url, const QString& path, QString* cause)
{
    if (!UpdateSources::IsTrusted(QUrl(url, QUrl::TolerantMode)))
    {
        qDebug() << "update download refused: neither https nor a loopback address";
        *cause = mVRestfulApi::FailureCause({mVRestFailure::Address});
        return false;
    }
    stHttpRequest request;
    request.SetRequestUrl(url);
    if (request.DownloadToFile(path, kIdleTimeoutMs, stHttpRequest::FileKind::UpdateFile))
        return true;
    if (!request.WriteError().isEmpty())
        *cause =
            QCoreApplication::translate("AutoUpdateForm", "The update files cannot be written: %1")
                .arg(request.WriteError());
    else
        *cause = QCoreApplication::translate("AutoUpdateForm",
                                             "The download from the update server failed: %1")
                     .arg(mVRestfulApi::FailureCause(request.Failure()));
    return false;
}

// A streaming pass over the list that keeps no tree: false when the elements nest deeper than
// kMaxListDepth or the text is not well-formed. The device is rewound.
bool IsShallowXml(QIODevice& device)
{
    QXmlStreamReader reader(&device);
    int depth = 0;
    while (!reader.atEnd())
    {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxListDepth)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    const bool wellFormed = !reader.hasError();
    return device.seek(0) && wellFormed;
}
} // namespace

UpdateThread::UpdateThread(QObject* parent) : QThread(parent) {}

void UpdateThread::run()
{
    m_allFetched = false;
    const auto* form = qobject_cast<const AutoUpdateForm*>(parent());
    Q_ASSERT(form);
    const QStringList& due = form->DueFiles();
    const int step = 100 / std::max(1, static_cast<int>(due.size()));
    for (int i = 0; i < due.size(); ++i)
    {
        // One failure already means nothing is installed: the rest need not be fetched.
        QString cause;
        if (!Fetch(form->ServerUrl() + QLatin1Char('/') + due[i],
                   form->CacheFolder() + QLatin1Char('/') + due[i], &cause))
        {
            qDebug() << "update: a due file could not be downloaded:" << qPrintable(cause);
            return;
        }
        emit signalUpdateProress(step * (i + 1));
    }
    m_allFetched = true;
}

AutoUpdateForm::AutoUpdateForm(QString serverUrl, QString appName, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AutoUpdateForm>()), m_appName(std::move(appName)),
      m_thread(std::make_unique<UpdateThread>(this)), m_serverUrl(std::move(serverUrl))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(m_appName + QStringLiteral("Update"));
    // Both signals come from the worker thread: the automatic connections queue them.
    connect(m_thread.get(), &UpdateThread::signalUpdateProress, this,
            &AutoUpdateForm::slotUpdateProgress);
    connect(m_thread.get(), &QThread::finished, this, &AutoUpdateForm::slotFinishUpdate);
}

AutoUpdateForm::~AutoUpdateForm()
{
    // The thread reads this dialog's fields until it ends.
    m_thread->wait();
    m_thread.reset();
}

bool AutoUpdateForm::CheckForUpdates()
{
    Q_ASSERT(!m_updating);
    m_failureCause.clear();
    QMap<QString, int> installed;
    if (!LoadManifest(false, &installed) || !MakeCacheFolder())
        return false;
    QMap<QString, int> offered;
    if (!LoadManifest(true, &offered))
    {
        DropCacheFolder();
        return false;
    }
    m_dueFiles.clear();
    for (auto entry = offered.cbegin(); entry != offered.cend(); ++entry)
    {
        const auto found = installed.constFind(entry.key());
        if (found == installed.cend() || found.value() < entry.value())
            m_dueFiles << entry.key();
    }
    if (m_dueFiles.isEmpty())
    {
        DropCacheFolder();
        return true;
    }
    m_updating = true;
    m_thread->start(QThread::InheritPriority);
    return true;
}

bool AutoUpdateForm::LoadManifest(bool remote, QMap<QString, int>* entries)
{
    const QString name = m_appName + QStringLiteral("Update.xml");
    QString path;
    if (remote)
    {
        path = CacheFolder() + QLatin1Char('/') + name;
        QString cause;
        if (!Fetch(m_serverUrl + QLatin1Char('/') + name, path, &cause))
        {
            qDebug() << "update check: the server's update list could not be downloaded";
            m_failureCause = cause;
            return false;
        }
    }
    else
        path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    const QString invalid = remote ? tr("The update server's list is not valid")
                                   : tr("The installed update list is not valid");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        qDebug() << "update check: the update list cannot be opened:" << name;
        m_failureCause = (remote ? tr("The update server's list cannot be opened: %1")
                                 : tr("The installed update list cannot be opened: %1"))
                             .arg(file.errorString());
        return false;
    }
    if (file.size() > kMaxListBytes)
    {
        qDebug() << "update check: the update list is too large:" << name;
        m_failureCause = invalid;
        return false;
    }
    if (!IsShallowXml(file))
    {
        qDebug() << "update check: the update list is not well-formed XML or nests too deep:"
                 << name;
        m_failureCause = invalid;
        return false;
    }
    QDomDocument document;
    const bool parsed = document.setContent(&file, false);
    file.close();
    if (!parsed)
    {
        qDebug() << "update check: the update list is not well-formed XML:" << name;
        m_failureCause = invalid;
        return false;
    }
    QMap<QString, int> read;
    ParseManifestNode(document.documentElement().firstChild(), &read, QString());
    const QList<QString> keys = read.keys();
    if (!std::all_of(keys.cbegin(), keys.cend(), IsPlainKey))
    {
        qDebug() << "update check: the update list holds a key that is not a plain relative "
                    "path:"
                 << name;
        m_failureCause = invalid;
        return false;
    }
    entries->insert(read);
    return true;
}

void AutoUpdateForm::ParseManifestNode(const QDomNode& first, QMap<QString, int>* entries,
                                       const QString& prefix)
{
    // Folders are walked with a stack of their own, in document order: a later entry under
    // the same key wins.
    std::vector<std::pair<QDomNode, QString>> pending{{first, prefix}};
    while (!pending.empty())
    {
        auto [node, nodePrefix] = pending.back();
        pending.pop_back();
        for (; !node.isNull(); node = node.nextSibling())
        {
            const QDomElement element = node.toElement();
            if (element.isNull())
                continue;
            const QString name = element.attribute(QStringLiteral("name"));
            const QString key = nodePrefix.isEmpty() ? name : nodePrefix + QLatin1Char('/') + name;
            if (element.tagName() == QLatin1String("File"))
                (*entries)[key] = element.attribute(QStringLiteral("verId")).toInt();
            else if (element.tagName() == QLatin1String("Folder"))
            {
                // A folder with a bad name is entered under its own key, which the list check
                // then refuses; its entries would otherwise pass for top-level ones.
                if (!IsPlainKey(key))
                    (*entries)[key] = 0;
                else if (!element.firstChild().isNull())
                {
                    pending.emplace_back(node.nextSibling(), nodePrefix);
                    pending.emplace_back(element.firstChild(), key);
                    break;
                }
            }
        }
    }
}

bool AutoUpdateForm::MakeCacheFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/updateCache-XXXXXX"));
    if (!folder->isValid())
    {
        qDebug() << "update check: the cache folder cannot be made:" << folder->errorString();
        m_failureCause = tr("The update folder cannot be created: %1").arg(folder->errorString());
        return false;
    }
    m_cache = std::move(folder);
    return true;
}

QString AutoUpdateForm::CacheFolder() const
{
    return m_cache ? m_cache->path() : QString();
}

void AutoUpdateForm::DropCacheFolder()
{
    m_cache.reset();
}

void AutoUpdateForm::slotUpdateProgress(int value)
{
    m_ui->progressBar->setValue(value);
}

void AutoUpdateForm::slotFinishUpdate()
{
    m_updating = false;
    if (!m_thread->AllFetched())
    {
        qDebug() << "update: nothing is installed";
        DropCacheFolder();
        done(Rejected);
        return;
    }
    const QStringList arguments{QString::number(QCoreApplication::applicationPid()),
                                QDir(CacheFolder()).dirName(), m_appName};
    const QString script =
        QCoreApplication::applicationDirPath() + QStringLiteral("/AutoUpdate.sh");
    if (!QProcess::startDetached(script, arguments))
    {
        qDebug() << "update: the update script could not be started";
        DropCacheFolder();
        done(Rejected);
        return;
    }
    // The script installs from the folder and removes it.
    m_cache->setAutoRemove(false);
    done(Accepted);
}

void AutoUpdateForm::reject()
{
    if (m_updating)
        return;
    QDialog::reject();
}
