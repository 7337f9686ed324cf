// The start-up update gate against the local stand-in's update server. The test program runs
// from its own temporary copy (the installed list, the cache folder and the update script
// live beside the program); the script there is a stub that records its arguments.
#include "app/AutoUpdateForm.h"

#include "app/UpdateCheck.h"
#include "common/FileSizeLimit.h"
#include "common/ParamNames.h"
#include "common/ScopedVariable.h"
#include "common/ScratchDir.h"
#include "common/StandInProcess.h"
#include "framework/mVSystemConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>

// Readable values in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace
{
const QString kAppName = QStringLiteral("MolvexCheck");
const QString kListName = QStringLiteral("MolvexCheckUpdate.xml");

QString AppDir()
{
    return QCoreApplication::applicationDirPath();
}

// The download folders beside the program ("updateCache" and "updateCache-<suffix>"), by name.
QStringList CacheFolders()
{
    return QDir(AppDir()).entryList({QStringLiteral("updateCache*")},
                                    QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString ScriptRecord()
{
    return AppDir() + QStringLiteral("/script-args");
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray List(const QByteArray& entries)
{
    return "<?xml version=\"1.0\"?>\n<Update>" + entries + "</Update>\n";
}

// A list entry inside levels nested folders.
QByteArray Nested(int levels)
{
    return QByteArray(R"(<Folder name="d">)").repeated(levels) + R"(<File name="x" verId="1"/>)" +
           QByteArray("</Folder>").repeated(levels);
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// Every file under folder, as sorted paths relative to it.
QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The stand-in serving folder as the update server, stopped with the object.
class UpdateServer
{
public:
    explicit UpdateServer(const QString& folder)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_port = test_common::StartStandIn(
            m_process,
            {QStringLiteral(MOLVEX_TEST_STANDIN), QStringLiteral("--port"), QStringLiteral("0"),
             QStringLiteral("--update"), folder, QStringLiteral("--exit-on-stdin-eof")});
    }
    ~UpdateServer()
    {
        m_process.closeWriteChannel(); // the stand-in leaves on end of input
        if (!m_process.waitForFinished(5000))
        {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    int Port() const { return m_port; }
    QString Root() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString Url() const { return Root() + QStringLiteral("/client/MolvexCheckUpdate"); }

    // The file under key never answers from now on.
    void Silence(const QString& key) const
    {
        Control(QStringLiteral("canned"),
                {{QStringLiteral("path"), QStringLiteral("/client/MolvexCheckUpdate/") + key},
                 {QStringLiteral("silent"), true}});
    }
    // The file under key answers as under the stand-in's switch from now on.
    void Switch(const QString& key, const QString& mode) const
    {
        Control(QStringLiteral("canned"),
                {{QStringLiteral("path"), QStringLiteral("/client/MolvexCheckUpdate/") + key},
                 {QStringLiteral("mode"), mode}});
    }
    // The requests the stand-in saw.
    QJsonArray Requests() const
    {
        return QJsonDocument::fromJson(Control(QStringLiteral("requests"), {})).array();
    }

private:
    // POSTs body to a control path of the stand-in; its reply.
    QByteArray Control(const QString& name, const QJsonObject& body) const
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(Root() + QStringLiteral("/__control/") + name));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(manager.post(request, QJsonDocument(body).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return reply->readAll();
    }

    QProcess m_process;
    int m_port = 0;
};

class AutoUpdate : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A silent server ends the downloads after this long instead of the 30 s, a trickling
        // one after this long instead of the minute.
        qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "1500");
        qputenv("MOLVEX_HTTP_GRACE_CAP_MS", "1500");
    }

    void SetUp() override
    {
        for (const QString& folder : CacheFolders())
            ASSERT_TRUE(QDir(AppDir() + '/' + folder).removeRecursively());
        QFile::remove(AppDir() + '/' + kListName);
        QFile::remove(ScriptRecord());
        ASSERT_TRUE(WriteFile(AppDir() + QStringLiteral("/AutoUpdate.sh"),
                              "#!/bin/sh\n"
                              "echo \"$@\" > \"$(dirname \"$0\")/script-args.part\"\n"
                              "mv \"$(dirname \"$0\")/script-args.part\" "
                              "\"$(dirname \"$0\")/script-args\"\n"));
        QFile::setPermissions(AppDir() + QStringLiteral("/AutoUpdate.sh"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(ServerDir()));
        m_server = std::make_unique<UpdateServer>(ServerDir());
        ASSERT_GT(m_server->Port(), 0);
    }

    void Install(const QByteArray& entries) const
    {
        ASSERT_TRUE(WriteFile(AppDir() + '/' + kListName, List(entries)));
    }
    void Serve(const QByteArray& entries, const QStringList& files = {}) const
    {
        ASSERT_TRUE(WriteFile(ServerDir() + '/' + kListName, List(entries)));
        for (const QString& key : files)
            ASSERT_TRUE(WriteFile(ServerDir() + '/' + key, "new " + key.toUtf8()));
    }
    QString ServerDir() const { return QString::fromStdString(m_serverFolder.File("srv")); }

    // The stub script's arguments, once it has run (empty after 10 s).
    static QString ScriptArguments()
    {
        for (int i = 0; i < 200 && !QFile::exists(ScriptRecord()); ++i)
            QTest::qWait(50);
        return QString::fromUtf8(ReadFile(ScriptRecord())).trimmed();
    }

    test_common::ScratchDir m_serverFolder;
    std::unique_ptr<UpdateServer> m_server;
};

struct ListCase
{
    const char* name;
    QByteArray installed; // entries; null: no installed list
    QByteArray served;    // entries of the server's list
    QStringList files;    // files the server holds
    bool passes;          // RunUpdateCheck's answer
    QStringList due;      // the files that reach the cache (sorted)
    QString cause = {};   // when the check fails: why, as the warning names it
};
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class AutoUpdateLists : public AutoUpdate, public ::testing::WithParamInterface<ListCase>
{
};

// The causes a list that cannot be used is named with.
const char* const kBadServerList = "The update server's list is not valid";
const char* const kBadInstalledList = "The installed update list is not valid";

const QByteArray kBase =
    R"(<File name="MolvexCheck" verId="3"/><File name="arial.ttf" verId="1"/>)";

const ListCase kListCases[] = {
    {"SameList", kBase, kBase, {}, true, {}},
    {"NewKey",
     kBase,
     kBase + R"(<File name="lib/libnew.so" verId="1"/>)",
     {"lib/libnew.so"},
     true,
     {"lib/libnew.so"}},
    {"LowerAndEqualVersions",
     kBase,
     R"(<File name="MolvexCheck" verId="2"/><File name="arial.ttf" verId="1"/>)",
     {},
     true,
     {}},
    {"HigherVersion",
     kBase,
     R"(<File name="MolvexCheck" verId="4"/>)",
     {"MolvexCheck"},
     true,
     {"MolvexCheck"}},
    // Not a number counts as 0: above an installed "x", not above an installed 1.
    {"NonNumericVersion",
     R"(<File name="a.dat" verId="x"/><File name="b.dat" verId="1"/>)",
     R"(<File name="a.dat" verId="1"/><File name="b.dat" verId="7b"/>)",
     {"a.dat"},
     true,
     {"a.dat"}},
    {"FolderEntries",
     kBase,
     R"(<Folder name="bin"><File name="lib.so" verId="2"/><!-- note -->)"
     R"(<Folder name="plugins"><File name="p.so" verId="1"/></Folder></Folder>)"
     R"(<Other name="skipped" verId="9"/>)",
     {"bin/lib.so", "bin/plugins/p.so"},
     true,
     {"bin/lib.so", "bin/plugins/p.so"}},
    {"NoInstalledList",
     QByteArray(),
     kBase,
     {},
     false,
     {},
     "The installed update list cannot be opened: No such file or directory"},
    {"ServerListNotXml", kBase, "<File name=", {}, false, {}, kBadServerList},
    // The update fails as a whole, and the installed version starts.
    {"DueFileMissing",
     kBase,
     kBase + R"(<File name="a.dat" verId="1"/><File name="z.dat" verId="1"/>)",
     {"z.dat"},
     true,
     {}},
    {"EmptyKey", kBase, R"(<File name="" verId="1"/>)", {}, false, {}, kBadServerList},
    {"AbsoluteKey", kBase, R"(<File name="/tmp/x" verId="1"/>)", {}, false, {}, kBadServerList},
    {"BackslashKey", kBase, R"(<File name="bin\x" verId="1"/>)", {}, false, {}, kBadServerList},
    {"EmptySegment", kBase, R"(<File name="bin//x" verId="1"/>)", {}, false, {}, kBadServerList},
    {"DotSegment", kBase, R"(<File name="./x" verId="1"/>)", {}, false, {}, kBadServerList},
    {"DotDotSegment",
     kBase,
     R"(<File name="bin/../../x" verId="1"/>)",
     {},
     false,
     {},
     kBadServerList},
    {"DotDotFolder",
     kBase,
     R"(<Folder name=".."><File name="x" verId="1"/></Folder>)",
     {},
     false,
     {},
     kBadServerList},
    {"UnnamedFolder",
     kBase,
     R"(<Folder><File name="x" verId="1"/></Folder>)",
     {},
     false,
     {},
     kBadServerList},
    {"BadInstalledKey",
     R"(<File name="../x" verId="1"/>)",
     kBase,
     {},
     false,
     {},
     kBadInstalledList},
    {"TabInKey", kBase, R"(<File name="a&#9;b" verId="1"/>)", {"a\tb"}, false, {}, kBadServerList},
    {"LineFeedInFolder",
     kBase,
     R"(<Folder name="a&#10;"><File name="b" verId="1"/></Folder>)",
     {},
     false,
     {},
     kBadServerList},
    {"DeleteInKey",
     kBase,
     R"(<File name="a&#127;b" verId="1"/>)",
     {"a\x7f"
      "b"},
     false,
     {},
     kBadServerList},
    {"NulInKey", kBase, R"(<File name="a&#0;b" verId="1"/>)", {}, false, {}, kBadServerList},
    // Nesting this deep once overflowed the stack, in the parser and in the walk.
    {"DeepServerList", kBase, Nested(50000), {}, false, {}, kBadServerList},
    {"DeepInstalledList", Nested(10000), kBase, {}, false, {}, kBadInstalledList},
    // Its document tree would take several times its size in memory.
    {"OversizedServerList",
     kBase,
     "<!--" + QByteArray(5 * 1024 * 1024, 'x') + R"(--><File name="MolvexCheck" verId="4"/>)",
     {"MolvexCheck"},
     false,
     {},
     kBadServerList},
};

TEST_P(AutoUpdateLists, ComparesTheInstalledListWithTheServers)
{
    const ListCase& c = GetParam();
    if (!c.installed.isNull())
        Install(c.installed);
    Serve(c.served, c.files);
    const QByteArray installedBefore = ReadFile(AppDir() + '/' + kListName);

    QString cause;
    EXPECT_EQ(RunUpdateCheck(m_server->Url(), kAppName, &cause), c.passes);

    if (!c.passes)
    {
        EXPECT_EQ(cause, c.cause);
    }
    EXPECT_EQ(ReadFile(AppDir() + '/' + kListName), installedBefore);
    if (c.due.isEmpty())
    {
        // Nothing is left for the script, which is not started.
        EXPECT_EQ(CacheFolders(), QStringList());
        QTest::qWait(200);
        EXPECT_FALSE(QFile::exists(ScriptRecord()));
        return;
    }
    const QStringList folders = CacheFolders();
    ASSERT_EQ(folders.size(), 1);
    const QString cache = AppDir() + '/' + folders.first();
    EXPECT_EQ(FilesUnder(cache), Sorted(QStringList(c.due) << kListName));
    for (const QString& key : c.due)
        EXPECT_EQ(ReadFile(cache + '/' + key), "new " + key.toUtf8()) << key.toStdString();
    EXPECT_EQ(ScriptArguments(), QStringLiteral("%1 %2 MolvexCheck")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(folders.first()));
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoUpdateLists, ::testing::ValuesIn(kListCases),
                         test_common::ByName());

TEST_F(AutoUpdate, ProgressAdvancesInWholePercentPerFile)
{
    const std::map<int, QList<int>> expected{{1, {100}}, {3, {33, 66, 99}}};
    Install(kBase);
    for (const auto& [count, steps] : expected)
    {
        QByteArray entries = kBase;
        QStringList keys;
        for (int i = 0; i < count; ++i)
        {
            keys << QStringLiteral("f%1_%2.dat").arg(count).arg(i);
            entries += "<File name=\"" + keys.last().toUtf8() + "\" verId=\"1\"/>";
        }
        Serve(entries, keys);
        AutoUpdateForm form(m_server->Url(), kAppName, nullptr);
        auto* bar = form.findChild<QProgressBar*>(QStringLiteral("progressBar"));
        ASSERT_NE(bar, nullptr);
        QList<int> values;
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { values << value; });
        ASSERT_TRUE(form.CheckForUpdates());
        EXPECT_EQ(form.DueFiles(), keys);
        EXPECT_EQ(form.exec(), QDialog::Accepted);
        EXPECT_EQ(values, steps) << count << " files";
        ASSERT_FALSE(ScriptArguments().isEmpty());
        QFile::remove(ScriptRecord());
    }
}

// How the server holds a due file back: it stops answering, or sends a byte now and then,
// never idle for long.
enum class Stall
{
    Silent,
    Trickle
};

class AutoUpdateStall : public AutoUpdate, public ::testing::WithParamInterface<Stall>
{
};

// A due file that the server holds back: the dialog stays up through Escape and close until
// the download's limit (no data, or too slow), then nothing is installed and the script is
// not started.
TEST_P(AutoUpdateStall, EndsTheUpdateWithNothingInstalled)
{
    Install(kBase);
    Serve(kBase + R"(<File name="a.dat" verId="1"/><File name="b.dat" verId="1"/>)",
          {"a.dat", "b.dat"});
    if (GetParam() == Stall::Silent)
        m_server->Silence(QStringLiteral("b.dat"));
    else
        m_server->Switch(QStringLiteral("b.dat"), QStringLiteral("trickle"));
    AutoUpdateForm form(m_server->Url(), kAppName, nullptr);
    ASSERT_TRUE(form.CheckForUpdates());
    bool visibleAfterDismissal = false;
    QTimer::singleShot(300,
                       [&]
                       {
                           QTest::keyClick(&form, Qt::Key_Escape);
                           form.close();
                           visibleAfterDismissal = form.isVisible();
                       });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_TRUE(visibleAfterDismissal);
    EXPECT_EQ(CacheFolders(), QStringList());
    EXPECT_EQ(ReadFile(AppDir() + '/' + kListName), List(kBase));
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(ScriptRecord()));
    for (const QJsonValue request : m_server->Requests())
        EXPECT_NE(request.toObject().value(QStringLiteral("ended")).toString(), "server")
            << "the stand-in gave up before the client did";
}

INSTANTIATE_TEST_SUITE_P(Servers, AutoUpdateStall, ::testing::Values(Stall::Silent, Stall::Trickle),
                         [](const ::testing::TestParamInfo<Stall>& info)
                         { return info.param == Stall::Silent ? "Silent" : "Trickle"; });

// The check fails against url; its cause, once no download folder is left.
QString FailedCheckCause(const QString& url)
{
    QString cause;
    EXPECT_FALSE(RunUpdateCheck(url, kAppName, &cause));
    EXPECT_EQ(CacheFolders(), QStringList());
    return cause;
}

TEST_F(AutoUpdate, SilentServerListFailsTheCheck)
{
    Install(kBase);
    Serve(kBase);
    m_server->Silence(kListName);
    EXPECT_EQ(FailedCheckCause(m_server->Url()),
              "The download from the update server failed: 服务器响应超时");
}

TEST_F(AutoUpdate, MissingServerListNamesTheStatus)
{
    Install(kBase);
    EXPECT_EQ(FailedCheckCause(m_server->Url()),
              "The download from the update server failed: 服务器拒绝了请求（状态码 404）");
}

// The server's list cannot be written beside the program: the system's reason is named.
TEST_F(AutoUpdate, UnwritableListNamesTheReason)
{
    Install(kBase);
    Serve(kBase + "<!--" + QByteArray(4096, 'x') + "-->");
    const test_common::FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.IsSet());
    EXPECT_EQ(FailedCheckCause(m_server->Url()),
              "The update files cannot be written: File too large");
}

// The dialog goes while its thread still waits on a silent server: the destructor waits.
TEST_F(AutoUpdate, DestroyingTheDialogWaitsForTheDownloads)
{
    Install(kBase);
    Serve(kBase + R"(<File name="a.dat" verId="1"/>)", {"a.dat"});
    m_server->Silence(QStringLiteral("a.dat"));
    auto form = std::make_unique<AutoUpdateForm>(m_server->Url(), kAppName, nullptr);
    ASSERT_TRUE(form->CheckForUpdates());
    form.reset();
    // Nothing was handed to the script: the dialog's download folder goes with it.
    EXPECT_EQ(CacheFolders(), QStringList());
}

// A download folder of another copy of the program, running or ended (an earlier version's
// shared one among them), is neither removed nor handed on: each check fetches into its own.
TEST_F(AutoUpdate, OtherCopiesFoldersAreLeftAlone)
{
    Install(kBase);
    for (const QString& other :
         {QStringLiteral("updateCache"), QStringLiteral("updateCache-Ab12Cd")})
    {
        SCOPED_TRACE(other.toStdString());
        const QString stale = AppDir() + '/' + other + QStringLiteral("/bin/other.so");
        ASSERT_TRUE(WriteFile(stale, "other"));

        Serve(kBase);
        EXPECT_TRUE(RunUpdateCheck(m_server->Url(), kAppName));
        EXPECT_EQ(CacheFolders(), QStringList{other});

        Serve(kBase + R"(<File name="a.dat" verId="1"/>)", {"a.dat"});
        EXPECT_TRUE(RunUpdateCheck(m_server->Url(), kAppName));
        const QString args = ScriptArguments();
        const QString handed = args.section(' ', 1, 1);
        EXPECT_TRUE(handed.startsWith(QStringLiteral("updateCache-"))) << args.toStdString();
        EXPECT_NE(handed, other);
        EXPECT_EQ(FilesUnder(AppDir() + '/' + handed),
                  Sorted({QStringLiteral("a.dat"), kListName}));
        EXPECT_EQ(ReadFile(stale), "other");
        ASSERT_TRUE(QDir(AppDir() + '/' + other).removeRecursively());
        ASSERT_TRUE(QDir(AppDir() + '/' + handed).removeRecursively());
        QFile::remove(ScriptRecord());
    }
}

// Downloaded files will run: plain http only from a loopback address (nothing connects).
TEST_F(AutoUpdate, PlainHttpToAnotherHostIsRefused)
{
    Install(kBase);
    EXPECT_EQ(
        FailedCheckCause(
            QStringLiteral("http://192.0.2.7:%1/client/MolvexCheckUpdate").arg(m_server->Port())),
        "服务器地址设置有误");
}

struct UrlCase
{
    const char* name;
    const char* variable; // null: unset
    bool replaces;
};
void PrintTo(const UrlCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpdateServerAddress : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(UpdateServerAddress, EnvironmentReplacesTheBuiltInOnlyForLoopback)
{
    const UrlCase& c = GetParam();
    // An empty variable is no variable.
    const test_common::ScopedVariable url("MOLVEX_UPDATE_URL", c.variable ? c.variable : "");
    const QString built = mVSystemConfig::GetInstance()->GetUpdateServerUrl();
    EXPECT_TRUE(built.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(UpdateServerUrl(), c.replaces ? QString::fromUtf8(c.variable) : built);
}

const UrlCase kUrlCases[] = {
    {"Unset", nullptr, false},
    {"Empty", "", false},
    {"LoopbackV4", "http://127.0.0.1:8123/client/MolvexCheckUpdate", true},
    {"LoopbackV4Other", "http://127.4.5.6:80/u", true},
    {"LoopbackV6", "http://[::1]:8123/u", true},
    {"Localhost", "https://localhost/u", true},
    {"OtherHost", "https://update.elsewhere.example/u", false},
    {"LoopbackLookalike", "http://127.0.0.1.elsewhere.example/u", false},
    {"PrivateAddress", "http://10.0.0.1/u", false},
    {"NotAUrl", "127.0.0.1:80", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, UpdateServerAddress, ::testing::ValuesIn(kUrlCases),
                         test_common::ByName());
} // namespace
