#include "RestTestSupport.h"

#include "framework/mVRestfulApi.h"

#include <QDir>
#include <QFile>
#include <QMutex>

namespace test_framework
{
namespace
{
QMutex g_mutex;
QStringList g_thisCase;     // logged since the running case began, checked as it ends
QStringList g_outsideCases; // logged outside any case, checked at the end
QStringList g_recent;
QtMessageHandler g_next = nullptr; // prints, and checks the connections

void Record(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&g_mutex);
        g_thisCase.append(message);
        g_recent.append(message);
    }
    g_next(type, context, message);
}

// Fails the case running (outside any case: the environment's tear-down) for every message
// that holds the token or a file address.
void ExpectNoSecretIn(const QStringList& messages)
{
    for (const QString& message : messages)
    {
        EXPECT_FALSE(message.contains(QLatin1String("SECRET")))
            << "token in: " << qPrintable(message);
        EXPECT_FALSE(message.contains(QLatin1String("/dl/")))
            << "address in: " << qPrintable(message);
    }
}

QStringList Taken(QStringList& messages)
{
    QMutexLocker lock(&g_mutex);
    QStringList taken;
    taken.swap(messages);
    return taken;
}

// A case's messages are checked as it ends, so that a leak fails the case that made it.
class CheckEachCase : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QMutexLocker lock(&g_mutex);
        g_outsideCases += g_thisCase;
        g_thisCase.clear();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { ExpectNoSecretIn(Taken(g_thisCase)); }
};
} // namespace

void DebugOutputGuard::SetUp()
{
    qputenv("MOLVEX_HTTP_TIMEOUT_CAP_MS", "1000");
    g_next = qInstallMessageHandler(Record);
    m_eachCase = new CheckEachCase;
    ::testing::UnitTest::GetInstance()->listeners().Append(m_eachCase);
}

void DebugOutputGuard::TearDown()
{
    delete ::testing::UnitTest::GetInstance()->listeners().Release(m_eachCase);
    qInstallMessageHandler(g_next);
    ExpectNoSecretIn(Taken(g_outsideCases) + Taken(g_thisCase));
}

QStringList DebugOutputGuard::Take()
{
    QMutexLocker lock(&g_mutex);
    QStringList messages;
    messages.swap(g_recent);
    return messages;
}

std::unique_ptr<test_common::ScratchDir> StandInSuite::s_scratch;
std::unique_ptr<CaseStandIn> StandInSuite::s_server;

void StandInSuite::SetUpTestSuite()
{
    s_scratch = std::make_unique<test_common::ScratchDir>();
    // Only the profile photo is served, so the photo lookups see a partial answer.
    const auto onlyTheProfilePhoto = [](const QString& caseFolder)
    {
        QDir folder(caseFolder);
        for (const QString& photo : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files))
            if (photo != QLatin1String("Profile.jpg"))
                folder.remove(photo);
    };
    s_server = std::make_unique<CaseStandIn>(QString::fromStdString(s_scratch->File("sample")),
                                             StandInOptions(), onlyTheProfilePhoto);
}

void StandInSuite::TearDownTestSuite()
{
    s_server.reset();
    s_scratch.reset();
}

void StandInSuite::SetUp()
{
    ASSERT_TRUE(s_server->IsRunning());
    s_server->Reset();
    SetApiRoot(s_server->Url());
    mVRestfulApi::GetInstance()->SetLoginToken(QString::fromLatin1(kValidToken));
    DebugOutputGuard::Take();
}

QByteArray StandInSuite::CaseFile(const QString& name)
{
    QFile file(s_server->CaseFolder() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString StandInSuite::CaseFileName(const QString& extension)
{
    const QStringList names =
        QDir(s_server->CaseFolder())
            .entryList({QStringLiteral("*.") + extension}, QDir::Files, QDir::Name);
    return names.value(0);
}
} // namespace test_framework
