// What the tests of one program share (the stand-in, the files beside the program, the process's
// records and environment, its copy of the sample case) is given back between tests. The first
// test leaves its marks on all of it, the second finds none of them; the harness runs the two one
// after the other in one process (test_harness_shared_set_up). Alone, each passes as well.
#include "AppTestCase.h"
#include "MainWindowFixture.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVSystemConfig.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <memory>

namespace
{
using namespace app_test;

const QString kRecordPath = QStringLiteral("/Case/queryCaseWebCheckData");
const QString kTreePath = QStringLiteral("/Case/queryCaseTreatmentTreeData");
constexpr const char* kLimitVariable = "MOLVEX_HTTP_TIMEOUT_CAP_MS";
constexpr const char* kCannedTree = R"({"resultCode": 500, "message": "canned"})";

class SharedSetUpTest : public MainWindowTest
{
protected:
    // The stand-in's answer to a POST of path, or "no answer" after 10 s.
    static QByteArray Answer(const QString& path)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(s_server->Url(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray("{}")));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return reply->isFinished() ? reply->readAll() : QByteArray("no answer");
    }
    static QString ConfigPath()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
    }
    static QString LeftBehind()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/left-behind.txt");
    }
    static QString ServedModel()
    {
        return QString::fromStdString(
            mVSampleCase::ModelPath(s_server->CaseFolder().toStdString()));
    }
    // The model of the process's copy of the sample case, and of the sample itself.
    static QString CopiedModel()
    {
        return QString::fromStdString(mVSampleCase::ModelPath(SampleCaseFolder()));
    }
    static QString SampleModel()
    {
        return QString::fromStdString(
            mVSampleCase::ModelPath(test_common::SampleCaseFolder().toStdString()));
    }
    static QString AddedToTheCopy()
    {
        return QString::fromStdString(SampleCaseFolder()) + QStringLiteral("/added.txt");
    }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
};

TEST_F(SharedSetUpTest, FirstLeavesItsMarks)
{
    s_server->Hold(kRecordPath);
    s_server->Canned(kTreePath, kCannedTree);
    {
        QSettings config(ConfigPath(), QSettings::IniFormat);
        config.setValue(QStringLiteral("webUrl"), s_server->Url(QStringLiteral("/workbench")));
        config.setValue(QStringLiteral("supportOffline"), QStringLiteral("#1"));
    }
    QFile beside(LeftBehind());
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    qputenv(kLimitVariable, "1");
    mVCurrentCase::GetInstance()->SetPlanId(kAligner);
    mVCurrentCase::GetInstance()->SetPatientNo(QStringLiteral("marked"));
    mVRestfulApi::GetInstance()->SetLoginToken(QStringLiteral("marked"));
    ASSERT_TRUE(QFile::remove(ServedModel()));
    QFile copied(CopiedModel());
    ASSERT_TRUE(copied.open(QIODevice::WriteOnly) && copied.write("changed") > 0);
    QFile added(AddedToTheCopy());
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    EXPECT_TRUE(mVSystemConfig::GetInstance()->SupportOffline());
}

TEST_F(SharedSetUpTest, NextFindsNoneOfThem)
{
    // The stand-in answers as it does from the start.
    EXPECT_NE(Answer(kRecordPath).toStdString(), "no answer");
    EXPECT_NE(Answer(kTreePath).toStdString(), kCannedTree);
    // Beside the program only what the suite put there.
    EXPECT_FALSE(QFileInfo::exists(LeftBehind()));
    EXPECT_TRUE(mVSystemConfig::GetInstance()->GetWebUrl().isEmpty());
    EXPECT_FALSE(mVSystemConfig::GetInstance()->SupportOffline());
    EXPECT_NE(qgetenv(kLimitVariable).toStdString(), "1");
    EXPECT_TRUE(mVCurrentCase::GetInstance()->GetPlanId().isEmpty());
    EXPECT_TRUE(mVCurrentCase::GetInstance()->GetPatientNo().isEmpty());
    EXPECT_TRUE(mVRestfulApi::GetInstance()->GetLoginToken().isEmpty());
    // The case is served whole again, and the process's copy of the sample is as it was made.
    EXPECT_TRUE(QFileInfo::exists(ServedModel()));
    EXPECT_TRUE(Read(CopiedModel()) == Read(SampleModel())) << "the copy's model was changed";
    EXPECT_FALSE(QFileInfo::exists(AddedToTheCopy()));
}
} // namespace
