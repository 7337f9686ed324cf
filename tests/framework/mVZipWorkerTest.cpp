// Zip archives: unpacking, refusing hostile and broken archives whole with a reason, and
// archives that carry one file before anything is written (archives written by python's
// zipfile, fixtures/make_test_zips.py, written at build time); packing a file and a folder,
// read back by python.
#include "framework/mVZipWorker.h"

#include "common/ScratchDir.h"
#include "common/SmallDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace
{
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QString Python(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(MOLVEX_TEST_PYTHON), arguments);
    // No time limit of our own: a loaded machine may be slow, and ctest ends a hung run.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return QStringLiteral("<python failed>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Every file below folder, relative, sorted.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class ZipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = QString::fromStdString(m_scratch.File(""));
        ASSERT_TRUE(WriteFile(Sentinel() + "/keep.txt", "keep"));
    }
    static QString Zips() { return QStringLiteral(MOLVEX_TEST_ZIPS); }
    QString Sentinel() const { return m_root + "/sentinel"; }
    QString Target() const { return m_root + "/out"; }

    test_common::ScratchDir m_scratch;
    QString m_root;
};

TEST_F(ZipTest, UnpacksAnOrdinaryArchive)
{
    ASSERT_TRUE(WriteFile(Target() + "/already.txt", "there"));
    ASSERT_TRUE(mVZipWorker().UnzipFile(Zips() + "/good.zip", Target()));
    EXPECT_EQ(FilesBelow(Target()), QStringList({"a.txt", "already.txt", "sub/b.txt"}));
    EXPECT_EQ(ReadFile(Target() + "/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(Target() + "/sub/b.txt"), "beta");
}

TEST_F(ZipTest, EmptyOrMissingArchiveGivesFalse)
{
    EXPECT_FALSE(mVZipWorker().UnzipFile(Zips() + "/empty.zip", Target()));
    EXPECT_FALSE(mVZipWorker().UnzipFile(Zips() + "/missing.zip", Target()));
    EXPECT_TRUE(FilesBelow(Target()).isEmpty());
}

// The debug lines written while it lives (passed on to the handler before it as well).
class DebugLines
{
public:
    DebugLines()
    {
        s_lines.clear();
        s_next = qInstallMessageHandler(Record);
    }
    ~DebugLines() { qInstallMessageHandler(s_next); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;
    std::string Text() const { return s_lines.join('\n').toStdString(); }

private:
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        s_lines << text;
        s_next(type, context, text);
    }

    inline static QtMessageHandler s_next = nullptr;
    inline static QStringList s_lines;
};

// What a process has written so far (every write call, files and pipes), from the kernel.
qint64 BytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

struct Refusal
{
    const char* archive;
    const char* reason; // in the debug line
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.archive;
}

class HostileZipTest : public ZipTest, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(HostileZipTest, IsRefusedWholeAndTouchesNothingOutside)
{
    const QString archive = Zips() + "/" + GetParam().archive + ".zip";
    ASSERT_TRUE(QFileInfo::exists(archive)) << "a missing archive would be refused as well";
    ASSERT_TRUE(WriteFile(Target() + "/already.txt", "there"));
    const DebugLines lines;
    EXPECT_FALSE(mVZipWorker().UnzipFile(archive, Target()));
    EXPECT_NE(lines.Text().find(GetParam().reason), std::string::npos) << lines.Text();
    EXPECT_EQ(FilesBelow(Sentinel()), QStringList{"keep.txt"});
    EXPECT_EQ(ReadFile(Sentinel() + "/keep.txt"), "keep");
    EXPECT_EQ(FilesBelow(Target()), QStringList{"already.txt"}) << "what it wrote is removed";
    EXPECT_EQ(QDir(Target()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"out", "sentinel"}));
    EXPECT_FALSE(QFileInfo::exists("/tmp/molvex-evil.txt"));
}

constexpr const char* kOutside = "a link or names a place outside the folder";

INSTANTIATE_TEST_SUITE_P(
    Archives, HostileZipTest,
    ::testing::Values(Refusal{"traversal", kOutside}, Refusal{"inner_dotdot", kOutside},
                      Refusal{"absolute", kOutside}, Refusal{"drive_letter", kOutside},
                      Refusal{"backslash", kOutside}, Refusal{"symlink", kOutside},
                      Refusal{"many_entries", "more than 10000 entries"},
                      Refusal{"declared_huge", "the entries declare more than 2147483648 bytes"},
                      Refusal{"bad_crc", "an entry could not be extracted"},
                      Refusal{"not_a_zip", "not a zip archive, or cut short"},
                      Refusal{"truncated", "not a zip archive, or cut short"},
                      Refusal{"bad_directory", "the archive's directory is damaged"},
                      Refusal{"long_folder", "a folder could not be created (File name too long)"},
                      Refusal{"file_then_folder", "a file has the name of a folder"},
                      Refusal{"zero_in_name", kOutside}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.archive); });

// Ten thousand entries are within the limits of an archive: unpacked (each written plainly,
// not synced one by one).
TEST_F(ZipTest, UnpacksTenThousandEntries)
{
    ASSERT_TRUE(mVZipWorker().UnzipFile(Zips() + "/ten_thousand.zip", Target()));
    EXPECT_EQ(QDir(Target()).entryList(QDir::Files).size(), 10000);
}

// An archive that carries one file is refused before its first entry is written when it holds
// many entries, unpacks to far more than its size or names a deep folder: an entry already in the
// folder keeps its bytes, and the process writes next to nothing.
struct EarlyRefusal
{
    const char* archive;
    const char* firstEntry;
    const char* reason;
};

void PrintTo(const EarlyRefusal& r, std::ostream* os)
{
    *os << r.archive;
}

class SingleFileZipTest : public ZipTest, public ::testing::WithParamInterface<EarlyRefusal>
{
};

TEST_P(SingleFileZipTest, IsRefusedBeforeAnythingIsWritten)
{
    const QString archive = Zips() + "/" + GetParam().archive + ".zip";
    ASSERT_TRUE(QFileInfo::exists(archive));
    const QString first = Target() + "/" + GetParam().firstEntry;
    ASSERT_TRUE(WriteFile(first, "there"));
    const DebugLines lines;
    const qint64 before = BytesWritten();
    ASSERT_GE(before, 0);
    EXPECT_FALSE(mVZipWorker().UnzipSingleFile(archive, Target(), quint64(2) << 30));
    EXPECT_LT(BytesWritten() - before, 64 * 1024);
    EXPECT_NE(lines.Text().find(GetParam().reason), std::string::npos) << lines.Text();
    EXPECT_EQ(FilesBelow(Target()), QStringList{GetParam().firstEntry});
    EXPECT_EQ(ReadFile(first), "there");
}

INSTANTIATE_TEST_SUITE_P(
    Archives, SingleFileZipTest,
    ::testing::Values(EarlyRefusal{"ten_thousand", "f0.txt", "more than 16 entries"},
                      EarlyRefusal{"bomb", "model.mvd", "the entries declare more than"},
                      EarlyRefusal{"deep", "model.mvd", "an entry lies more than 4 folders deep"}),
    [](const ::testing::TestParamInfo<EarlyRefusal>& info)
    { return std::string(info.param.archive); });

// Its unpacked bytes may reach the largest file the caller takes, no more.
TEST_F(ZipTest, SingleFileArchiveIsBoundByTheLargestFile)
{
    EXPECT_FALSE(mVZipWorker().UnzipSingleFile(Zips() + "/good.zip", Target(), 8));
    EXPECT_TRUE(FilesBelow(Target()).isEmpty());
    ASSERT_TRUE(mVZipWorker().UnzipSingleFile(Zips() + "/good.zip", Target(), 9));
    EXPECT_EQ(FilesBelow(Target()), QStringList({"a.txt", "sub/b.txt"}));
}

// A model archive that does not fit on the disk fails for a full disk and says so; one that
// fails for another reason on the same disk does not. Neither leaves anything behind.
TEST_F(ZipTest, SingleFileArchiveOnAFullDiskSaysTheDiskIsFull)
{
    const test_common::SmallDisk disk(16384);
    if (disk.Path().empty())
        GTEST_SKIP() << "a small disk of our own needs root";
    const QString target = QString::fromStdString(disk.Path()) + "/out";
    const struct
    {
        const char* archive;
        bool diskFull;
        const char* reason;
    } cases[] = {{"model_64k", true, "unzip failed: the disk is full"},
                 {"bad_crc", false, "unzip failed: an entry could not be extracted"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.archive);
        const DebugLines lines;
        bool diskFull = !c.diskFull;
        EXPECT_FALSE(mVZipWorker().UnzipSingleFile(Zips() + "/" + c.archive + ".zip", target,
                                                   quint64(1) << 20, &diskFull));
        EXPECT_EQ(diskFull, c.diskFull);
        EXPECT_NE(lines.Text().find(c.reason), std::string::npos) << lines.Text();
        EXPECT_FALSE(QFileInfo::exists(target)) << "what it wrote is removed";
    }
}

// Processor seconds this process has used, in user and system mode.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sixteen notes whose extra fields hold 64 KiB of zeros each: the unzip library reads such a
// field four bytes at a time with a seek after each, several times per entry. Read from a file
// that drops its buffer at every seek, either door took seconds of processor time over it (and
// an archive of many such entries minutes); now a fraction of one.
TEST_F(ZipTest, LongExtraFieldsUnpackQuickly)
{
#ifdef __SANITIZE_ADDRESS__
    constexpr double kBoundSeconds = 4.0;
#else
    constexpr double kBoundSeconds = 1.0;
#endif
    const QString archive = Zips() + "/extra_fields.zip";
    for (const bool single : {true, false})
    {
        SCOPED_TRACE(single ? "model archive" : "general archive");
        const QString target = m_root + (single ? "/single" : "/general");
        const double before = CpuSeconds();
        EXPECT_TRUE(single ? mVZipWorker().UnzipSingleFile(archive, target, 1 << 20)
                           : mVZipWorker().UnzipFile(archive, target));
        EXPECT_LT(CpuSeconds() - before, kBoundSeconds);
        EXPECT_EQ(FilesBelow(target).size(), 16);
    }
}

// Four folders above the model are within the depth an archive of one file may have.
TEST_F(ZipTest, SingleFileArchiveMayHoldFourFolders)
{
    ASSERT_TRUE(mVZipWorker().UnzipSingleFile(Zips() + "/four_folders.zip", Target(), 1024));
    EXPECT_EQ(FilesBelow(Target()), QStringList{"1/2/3/4/model.mvd"});
}

TEST_F(ZipTest, ZipFileHoldsTheOneFile)
{
    ASSERT_TRUE(WriteFile(m_root + "/in/model.mvd", "model bytes"));
    ASSERT_TRUE(mVZipWorker().ZipFile(m_root + "/in/model.mvd", m_root + "/one.zip"));
    EXPECT_EQ(Python({"-c",
                      "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                      "print([(n, z.read(n).decode()) for n in z.namelist()])",
                      m_root + "/one.zip"}),
              "[('model.mvd', 'model bytes')]");
}

TEST_F(ZipTest, ZipDirPacksThePlainFilesBesideTheFolder)
{
    const QString folder = m_root + "/case1";
    ASSERT_TRUE(WriteFile(folder + "/a.txt", "A"));
    ASSERT_TRUE(WriteFile(folder + "/b.stl", "solid"));
    ASSERT_TRUE(WriteFile(folder + "/sub/c.txt", "left out"));
    ASSERT_TRUE(WriteFile(folder + "/.hidden", "left out"));
    mVZipWorker().ZipDir(folder);
    EXPECT_EQ(Python({"-c",
                      "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                      "print(sorted((n, z.read(n).decode()) for n in z.namelist()))",
                      m_root + "/case1.zip"}),
              "[('case1/', ''), ('case1/a.txt', 'A'), ('case1/b.stl', 'solid')]");
}
} // namespace
