// The relocation of a test program that keeps files beside itself: only its own temporary copy is
// ever changed. A program run in place, even with the copy's variable set, makes its copy and runs
// there; the helper that gives the files back refuses any folder but the copy's.
#include "common/Relocation.h"

#include "common/ParamNames.h"
#include "common/ScratchDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Set in the program run by the in-place test: the file its case writes its folder to.
constexpr const char* kReportVariable = "MV_TEST_RELOCATION_REPORT";
constexpr int kRunLimitMs = 240000;

// The file's inode and link count; a file deleted and copied back has another inode.
struct Identity
{
    ino_t inode = 0;
    nlink_t links = 0;
};

Identity IdentityOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, info.st_nlink};
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::string Listing(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
        .join(QLatin1Char(' '))
        .toStdString();
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// What the case does where it is run: writes beside the program, changes its configuration,
// and says where the program ran.
void LeaveMarksBesideTheProgram(const QString& report)
{
    const QString folder = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(Write(folder + QStringLiteral("/written-by-the-case.txt"), "case"));
    QSettings(folder + QStringLiteral("/config.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("webUrl"), QStringLiteral("http://changed.invalid"));
    ASSERT_TRUE(Write(report, QFile::encodeName(folder)));
}

struct InPlaceRun
{
    const char* name;
    bool ownFolder; // the variable names the folder the program runs in; else it is "1"
};

class RelocationInPlaceTest : public ::testing::TestWithParam<InPlaceRun>
{
};

const InPlaceRun kInPlaceRuns[] = {{"VariableSet", false}, {"VariableNamingItsFolder", true}};
INSTANTIATE_TEST_SUITE_P(Relocation, RelocationInPlaceTest, ::testing::ValuesIn(kInPlaceRuns),
                         test_common::ByName());

// A copy of this program in a folder with other files, run in place with the copy's variable
// set: it runs relocated, and its folder keeps every file as it was, none deleted and copied
// back (a file linked from outside keeps its inode and its second link).
TEST_P(RelocationInPlaceTest, ItRunsInACopyAndLeavesItsFolderAlone)
{
    if (qEnvironmentVariableIsSet(kReportVariable))
        return LeaveMarksBesideTheProgram(qEnvironmentVariable(kReportVariable));

    const test_common::ScratchDir scratch;
    const QString folder = QString::fromStdString(scratch.File("in-place"));
    const QString outside = QString::fromStdString(scratch.File("precious.txt"));
    const QString program =
        folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString linked = folder + QStringLiteral("/precious.txt");
    const QString config = folder + QStringLiteral("/config.ini");
    const QByteArray configText("[General]\nwebUrl=http://kept.invalid\n");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    ASSERT_TRUE(Write(outside, "precious") && Write(config, configText));
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(linked).constData()),
              0);
    const std::string before = Listing(folder);
    const Identity kept = IdentityOf(linked);

    const QString report = QString::fromStdString(scratch.File("report"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The run writes no report of the runner's.
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("GTEST_")))
            environment.remove(name);
    environment.insert(QLatin1String(kReportVariable), report);
    environment.insert(QLatin1String(test_common::relocation::kVariable),
                       GetParam().ownFolder ? QFileInfo(folder).canonicalFilePath()
                                            : QStringLiteral("1"));
    const ::testing::TestInfo& self = *::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(program,
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QLatin1String(self.test_suite_name()), QLatin1String(self.name()))});
    ASSERT_TRUE(run.waitForFinished(kRunLimitMs))
        << "the program run in place did not end within " << kRunLimitMs << " ms";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    const QString ranIn = QString::fromLocal8Bit(Read(report));
    EXPECT_NE(ranIn.toStdString(), QFileInfo(folder).canonicalFilePath().toStdString())
        << "the case ran in place";
    EXPECT_TRUE(ranIn.startsWith(QFileInfo(QDir::tempPath()).canonicalFilePath()))
        << ranIn.toStdString();
    EXPECT_EQ(Listing(folder), before);
    EXPECT_EQ(Read(config).toStdString(), configText.toStdString());
    const Identity now = IdentityOf(linked);
    EXPECT_EQ(now.inode, kept.inode) << "the file beside the program was deleted and copied back";
    EXPECT_EQ(now.links, 2u) << "the file beside the program was deleted and copied back";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(ranIn).path())) << "the copy's folder was left";
}

// The helper that gives the files beside the program back, made where the variable alone says
// "relocated" (the program's folder is not the one it names): each test fails saying so, and
// nothing beside the program is deleted or copied back.
TEST(Relocation, TheHelperOutsideItsCopyRefusesAndTouchesNothing)
{
    const test_common::ScratchDir scratch;
    const QString folder = QCoreApplication::applicationDirPath();
    const QString outside = QString::fromStdString(scratch.File("precious.txt"));
    const QString linked = folder + QStringLiteral("/precious.txt");
    ASSERT_TRUE(Write(outside, "precious"));
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(linked).constData()),
              0);
    qputenv(test_common::relocation::kVariable, "1");
    test_common::KeepBesideTheProgram helper;
    const ::testing::TestInfo& self = *::testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_NONFATAL_FAILURE(helper.OnTestStart(self), "nothing was touched");
    const QString written = folder + QStringLiteral("/written-by-the-case.txt");
    ASSERT_TRUE(Write(written, "case"));
    helper.OnTestEnd(self);

    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(IdentityOf(linked).links, 2u) << "the file was deleted and copied back";
    EXPECT_EQ(Read(linked).toStdString(), "precious");
}
} // namespace
