#include "framework/mVZipWorker.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGui/private/qzipwriter_p.h>
#include <quazip/JlCompress.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <vector>

namespace
{
constexpr int kMaxEntries = 10000;
constexpr quint64 kMaxBytes = quint64(2) << 30; // 2 GiB

// A name that stays inside the target folder whatever the platform reading it.
bool IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// Lists and checks every entry before anything is written.
bool CheckEntries(QuaZip& zip, QStringList& names)
{
    if (zip.getEntriesCount() > kMaxEntries)
    {
        qDebug() << "unzip refused: more than" << kMaxEntries << "entries";
        return false;
    }
    quint64 declared = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile())
    {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return false;
        if (info.isSymbolicLink() || !IsSafeEntryName(info.name))
        {
            qDebug() << "unzip refused: an entry is a link or names a place outside the folder";
            return false;
        }
        declared += info.uncompressedSize;
        if (declared > kMaxBytes)
        {
            qDebug() << "unzip refused: the entries declare more than 2 GiB";
            return false;
        }
        names.append(info.name);
    }
    return zip.getZipError() == UNZ_OK;
}

// What one extraction created, removed again when it fails.
class ExtractionRecord
{
public:
    ~ExtractionRecord()
    {
        if (m_kept)
            return;
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
            QFile::remove(*it);
        for (auto it = m_dirs.rbegin(); it != m_dirs.rend(); ++it)
            QDir().rmdir(*it);
    }
    // Creates dir with its missing parents, remembering the ones it made.
    bool MakeDir(const QString& dir)
    {
        std::vector<QString> missing;
        for (QString path = QDir::cleanPath(dir); !QFileInfo::exists(path);
             path = QFileInfo(path).path())
            missing.push_back(path);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        {
            if (!QDir().mkdir(*it))
                return false;
            m_dirs.push_back(*it);
        }
        return QFileInfo(dir).isDir();
    }
    // A file that was there before is overwritten but never removed.
    void AddFile(const QString& path, bool existed)
    {
        if (!existed)
            m_files.push_back(path);
        ++m_fileCount;
    }
    int FileCount() const { return m_fileCount; }
    void Keep() { m_kept = true; }

private:
    std::vector<QString> m_dirs;
    std::vector<QString> m_files;
    int m_fileCount = 0;
    bool m_kept = false;
};

// The folder a file goes into must resolve inside the target (a link already there could
// point elsewhere).
bool InsideRoot(const QString& dir, const QString& root)
{
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical == root || canonical.startsWith(root + QLatin1Char('/'));
}

bool ExtractCurrent(QuaZip& zip, const QString& target, quint64& written)
{
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;)
    {
        const qint64 count = in.read(buffer.data(), buffer.size());
        if (count < 0)
            return false;
        if (count == 0)
            break;
        written += static_cast<quint64>(count);
        if (written > kMaxBytes)
        {
            qDebug() << "unzip stopped: more than 2 GiB extracted";
            return false;
        }
        if (out.write(buffer.constData(), count) != count)
            return false;
    }
    in.close(); // checks the CRC
    return in.getZipError() == UNZ_OK && out.commit();
}
} // namespace

bool mVZipWorker::UnzipFile(const QString& archive, const QString& folder)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    QStringList names;
    if (!CheckEntries(zip, names))
        return false;

    ExtractionRecord record;
    if (!record.MakeDir(folder))
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    quint64 written = 0;
    int index = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index)
    {
        const QString& name = names.at(index);
        const QString target = root + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1Char('/')))
        {
            if (!record.MakeDir(target) || !InsideRoot(target, root))
                return false;
            continue;
        }
        const QString dir = QFileInfo(target).path();
        if (!record.MakeDir(dir) || !InsideRoot(dir, root))
            return false;
        const bool existed = QFileInfo::exists(target);
        if (!ExtractCurrent(zip, target, written))
        {
            qDebug() << "unzip failed: an entry could not be extracted";
            return false;
        }
        record.AddFile(target, existed);
    }
    if (zip.getZipError() != UNZ_OK || record.FileCount() == 0)
        return false;
    record.Keep();
    return true;
}

bool mVZipWorker::ZipFile(const QString& file, const QString& archive)
{
    return JlCompress::compressFile(archive, file);
}

void mVZipWorker::ZipDir(const QString& folder)
{
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    const QString name = dir.dirName();
    QDir parent(dir);
    parent.cdUp();
    QZipWriter writer(parent.path() + QLatin1Char('/') + name + QStringLiteral(".zip"));
    writer.addDirectory(name);
    for (const QFileInfo& info : files)
    {
        QFile file(info.filePath());
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        writer.addFile(name + QLatin1Char('/') + info.fileName(), content);
    }
    writer.close();
}
