// Zip archives: unpacking, and refusing hostile archives whole (archives written by python's
// zipfile, fixtures/make_test_zips.py, written at build time); packing a file and a folder,
// read back by python.
#include "framework/mVZipWorker.h"

#include "common/ScratchDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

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

class HostileZipTest : public ZipTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(HostileZipTest, IsRefusedWholeAndTouchesNothingOutside)
{
    const QString archive = Zips() + "/" + GetParam() + ".zip";
    ASSERT_TRUE(QFileInfo::exists(archive)) << "a missing archive would be refused as well";
    ASSERT_TRUE(WriteFile(Target() + "/already.txt", "there"));
    EXPECT_FALSE(mVZipWorker().UnzipFile(archive, Target()));
    EXPECT_EQ(FilesBelow(Sentinel()), QStringList{"keep.txt"});
    EXPECT_EQ(ReadFile(Sentinel() + "/keep.txt"), "keep");
    EXPECT_EQ(FilesBelow(Target()), QStringList{"already.txt"}) << "what it wrote is removed";
    EXPECT_EQ(QDir(Target()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"out", "sentinel"}));
    EXPECT_FALSE(QFileInfo::exists("/tmp/molvex-evil.txt"));
}

INSTANTIATE_TEST_SUITE_P(Archives, HostileZipTest,
                         ::testing::Values("traversal", "inner_dotdot", "absolute", "drive_letter",
                                           "backslash", "symlink", "many_entries", "declared_huge",
                                           "bad_crc"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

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
