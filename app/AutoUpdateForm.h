#pragma once
// The start-up update gate: compares the installed update list beside the program
// ("<application name>Update.xml") with the update server's, downloads every newer file into
// a cache folder beside the program on a worker thread while this dialog shows the progress,
// then hands the cache to the update script ("AutoUpdate.sh" beside the program).
// Each check makes a cache folder of its own, "updateCache-" and a unique suffix, so that
// copies of the program started together never remove or overwrite each other's downloads;
// the dialog removes it again on every road except the hand-over to the script.
//
// Update list: <File name="key" verId="n"/> entries, and <Folder name="f"> holding entries
// whose keys are "f/<name>" (a folder inside a folder hands on its whole key as the prefix).
// A key is the file's path relative to the program folder, on the server and in the cache;
// a list with an empty or absolute key, a backslash, a control character, or an empty, "."
// or ".." segment is unreadable, and so is a list whose elements nest deeper than 32 levels. Files
// are fetched only over verified https, or from a loopback address.

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>

class QDomNode;
class QTemporaryDir;
namespace Ui
{
class AutoUpdateForm;
}

// Downloads the due files of its parent AutoUpdateForm into the cache folder, one after the
// other, reporting the progress in whole percent after each file.
class UpdateThread : public QThread
{
    Q_OBJECT

public:
    explicit UpdateThread(QObject* parent);

    // After finished(): every due file arrived whole.
    bool AllFetched() const { return m_allFetched; }

signals:
    void signalUpdateProress(int percent);

protected:
    void run() override;

private:
    bool m_allFetched = false; // written by run, read after finished()
};

class AutoUpdateForm : public QDialog
{
    Q_OBJECT

public:
    AutoUpdateForm(QString serverUrl, QString appName, QWidget* parent);
    // Waits for a running download thread before the dialog goes.
    ~AutoUpdateForm() override;

    // Reads the installed list, makes the cache folder, fetches the server's list and starts
    // the downloads of every key that is new or has a higher version. False when either list
    // cannot be read or the cache folder cannot be made (nothing is downloaded then; see
    // FailureCause).
    bool CheckForUpdates();
    // The installed list (remote false) or the server's, fetched into the cache folder.
    // False when the file is missing, not well-formed XML, nests too deep or holds a bad key
    // (see FailureCause).
    bool LoadManifest(bool remote, QMap<QString, int>* entries);
    // After CheckForUpdates or LoadManifest failed: why, in the user's words.
    const QString& FailureCause() const { return m_failureCause; }
    // Reads node and its following siblings as list entries, keys under prefix.
    void ParseManifestNode(const QDomNode& first, QMap<QString, int>* entries,
                           const QString& prefix);

    // The folders and addresses the download thread reads (fixed while it runs). The cache
    // folder is empty until CheckForUpdates has made it.
    const QStringList& DueFiles() const { return m_dueFiles; }
    QString CacheFolder() const;
    const QString& ServerUrl() const { return m_serverUrl; }

    // Escape and closing the window are ignored while the downloads run.
    void reject() override;

public slots:
    void slotUpdateProgress(int value);
    // Closes the dialog: accepted once the update script has started (the cache folder is
    // the script's then), rejected when a due file failed or the script could not start
    // (nothing is installed then, and the cache folder is removed).
    void slotFinishUpdate();

private:
    // Makes this check's own cache folder; false (with the cause) when it cannot be made.
    bool MakeCacheFolder();
    // Removes the cache folder, unless it went to the script.
    void DropCacheFolder();

    std::unique_ptr<Ui::AutoUpdateForm> m_ui;
    QString m_appName;
    QStringList m_dueFiles;
    std::unique_ptr<UpdateThread> m_thread; // also the dialog's Qt child
    std::unique_ptr<QTemporaryDir> m_cache; // removed with the dialog unless handed over
    QString m_serverUrl;
    QString m_failureCause;
    bool m_updating = false; // from the thread's start until slotFinishUpdate
};
