#include "framework/mVZipWorker.h"

#include "framework/src/mVHttpPolicy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGui/private/qzipwriter_p.h>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <quazip/JlCompress.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <vector>

namespace
{
// What one extraction may hold: entries (files and folders) and unpacked bytes in all.
struct Limits
{
    int entries;
    quint64 bytes;
    int folderDepth; // folders above an entry's name
};

constexpr Limits kGeneral{10000, quint64(2) << 30, std::numeric_limits<int>::max()}; // 2 GiB
// An archive that carries one file: that file, perhaps a note or a folder entry beside it.
constexpr int kSingleFileEntries = 16;
// ... and that file at most a folder or two down. Each folder level costs the unpacking and,
// worse, the removal of the temporary folder afterwards, both on the window's thread: entries
// thousands of folders deep hold it for minutes.
constexpr int kSingleFileFolderDepth = 4;
// Deflate packs ordinary data (a model's coordinates and indices) a few times; a larger ratio
// is a bomb.
constexpr quint64 kSingleFileRatio = 64;

// The archive as the unzip library reads it. It reads an entry's extra field four bytes at a
// time with a seek after each, up to 64 KiB of them per entry and look (past the archive's end
// when the field claims more than is there), and a file drops its buffer at every seek: a
// 230-byte archive held the unpacking for seconds. Here a seek only moves the position; reads
// come from a window of the file that moves when a read leaves it.
class ArchiveReader : public QIODevice
{
public:
    explicit ArchiveReader(const QString& path) : m_file(path) {}

    bool Open()
    {
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        m_size = m_file.size();
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 end = std::min(at + maxSize, m_size);
        if (at >= end)
            return 0;
        if (end - at > kWindowBytes)
            return m_file.seek(at) ? m_file.read(data, end - at) : -1;
        if (at < m_windowStart || end > m_windowStart + m_window.size())
        {
            m_window.resize(kWindowBytes);
            const qint64 read = m_file.seek(at) ? m_file.read(m_window.data(), kWindowBytes) : -1;
            if (read < 0)
                return -1;
            m_window.resize(static_cast<int>(read));
            m_windowStart = at;
        }
        const qint64 count = std::min(end, m_windowStart + m_window.size()) - at;
        std::copy_n(m_window.constData() + (at - m_windowStart), count, data);
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr int kWindowBytes = 1 << 16;
    QFile m_file;
    qint64 m_size = 0;
    QByteArray m_window;
    qint64 m_windowStart = 0;
};

// A name that stays inside the target folder whatever the platform reading it. The system
// cuts a name at a zero byte, so such a name would write a file other than the one checked.
bool IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// How many folders lie above the entry name (a folder entry counts itself); "." and empty
// parts make none.
int FolderDepth(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('/'));
    return static_cast<int>(std::count_if(
        parts.cbegin(), parts.cend() - 1,
        [](const QString& part) { return !part.isEmpty() && part != QLatin1String("."); }));
}

// Says that the archive's directory cannot be read through; returns false.
bool DirectoryDamaged()
{
    qDebug() << "unzip refused: the archive's directory is damaged";
    return false;
}

// Lists and checks every entry before anything is written.
bool CheckEntries(QuaZip& zip, const Limits& limits, QStringList& names)
{
    if (zip.getEntriesCount() > limits.entries)
    {
        qDebug() << "unzip refused: more than" << limits.entries << "entries";
        return false;
    }
    quint64 declared = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile())
    {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return DirectoryDamaged();
        if (info.isSymbolicLink() || !IsSafeEntryName(info.name))
        {
            qDebug() << "unzip refused: an entry is a link or names a place outside the folder";
            return false;
        }
        if (FolderDepth(info.name) > limits.folderDepth)
        {
            qDebug() << "unzip refused: an entry lies more than" << limits.folderDepth
                     << "folders deep";
            return false;
        }
        declared += info.uncompressedSize;
        if (declared > limits.bytes)
        {
            qDebug() << "unzip refused: the entries declare more than" << limits.bytes << "bytes";
            return false;
        }
        names.append(info.name);
    }
    return zip.getZipError() == UNZ_OK || DirectoryDamaged();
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
    // Creates dir with its missing parents, remembering the ones it made; a debug line says
    // why not.
    bool MakeDir(const QString& dir)
    {
        std::vector<QString> missing;
        for (QString path = QDir::cleanPath(dir); !QFileInfo::exists(path);
             path = QFileInfo(path).path())
            missing.push_back(path);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        {
            if (!QDir().mkdir(*it))
            {
                // The system's reason, such as a name longer than it allows.
                qDebug().noquote() << "unzip failed: a folder could not be created (" +
                                          qt_error_string(errno) + ')';
                return false;
            }
            m_dirs.push_back(*it);
        }
        if (!QFileInfo(dir).isDir())
        {
            qDebug() << "unzip failed: a file has the name of a folder";
            return false;
        }
        return true;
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

// Copies the open entry into out, within limit bytes extracted in all, and checks its CRC.
bool CopyEntry(QuaZipFile& in, QFileDevice& out, quint64 limit, quint64& written)
{
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;)
    {
        const qint64 count = in.read(buffer.data(), buffer.size());
        if (count < 0)
            return false;
        if (count == 0)
            break;
        written += static_cast<quint64>(count);
        if (written > limit)
        {
            qDebug() << "unzip stopped: more than" << limit << "bytes extracted";
            return false;
        }
        if (!mVHttpPolicy::WriteAll(out, buffer.constData(), count))
            return false;
    }
    in.close(); // checks the CRC
    return in.getZipError() == UNZ_OK;
}

bool CloseWritten(QFile& file)
{
    file.close();
    return file.error() == QFileDevice::NoError;
}

// Writes the current entry to target. A new file is written in place (plain writes: a failed
// extraction removes it, and it is created exclusively, so a link already there is never
// followed); a file that was there goes through a save file, so a failure leaves it whole.
// On failure diskFull tells whether the disk had no room for it.
bool ExtractCurrent(QuaZip& zip, const QString& target, ExtractionRecord& record, quint64 limit,
                    quint64& written, bool& diskFull)
{
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo info(target);
    const bool existed = info.exists() || info.isSymLink();
    QSaveFile replacement(target);
    QFile fresh(target);
    QFileDevice& out = existed ? static_cast<QFileDevice&>(replacement) : fresh;
    // Unbuffered: every write meets the disk in WriteAll, none is left for the close.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (!out.open(existed ? mode : mode | QIODevice::NewOnly))
        return false;
    record.AddFile(target, existed);
    if (CopyEntry(in, out, limit, written) &&
        (existed ? replacement.commit() : CloseWritten(fresh)))
        return true;
    diskFull = mVHttpPolicy::IsDiskFull(out);
    return false;
}

// *diskFull (when given) tells whether it failed for a full disk.
bool Unzip(const QString& archive, const QString& folder, const Limits& limits, bool* diskFull)
{
    if (diskFull)
        *diskFull = false;
    ArchiveReader reader(archive);
    QuaZip zip(&reader);
    if (!reader.Open() || !zip.open(QuaZip::mdUnzip))
    {
        qDebug() << "unzip refused: not a zip archive, or cut short (no directory end found)";
        return false;
    }
    QStringList names;
    if (!CheckEntries(zip, limits, names))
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
        bool full = false;
        if (!ExtractCurrent(zip, target, record, limits.bytes, written, full))
        {
            qDebug() << (full ? "unzip failed: the disk is full"
                              : "unzip failed: an entry could not be extracted");
            if (diskFull)
                *diskFull = full;
            return false;
        }
    }
    if (zip.getZipError() != UNZ_OK)
        return DirectoryDamaged();
    if (record.FileCount() == 0)
    {
        qDebug() << "unzip refused: the archive holds no file";
        return false;
    }
    record.Keep();
    return true;
}
} // namespace

bool mVZipWorker::UnzipFile(const QString& archive, const QString& folder)
{
    return Unzip(archive, folder, kGeneral, nullptr);
}

bool mVZipWorker::UnzipSingleFile(const QString& archive, const QString& folder,
                                  quint64 largestFile, bool* diskFull)
{
    const quint64 packed = static_cast<quint64>(std::max<qint64>(QFileInfo(archive).size(), 0));
    return Unzip(archive, folder,
                 {kSingleFileEntries, std::min(largestFile, packed * kSingleFileRatio),
                  kSingleFileFolderDepth},
                 diskFull);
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
