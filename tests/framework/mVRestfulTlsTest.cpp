// https: a peer certified by the test CA is accepted, a self-signed peer and a peer that
// speaks only TLS 1.1 are refused. The CA, made with openssl, is given to this process
// through the TLS defaults; the client itself weakens nothing.
#include "RestTestSupport.h"
#include "framework/mVRestfulApi.h"

#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace test_framework;

namespace
{
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scratch = std::make_unique<test_common::ScratchDir>();
        s_folder = QString::fromStdString(s_scratch->File("tls"));
        QDir().mkpath(s_folder);
        // The CA is trusted only once the certificates exist. The result is kept for SetUp, since
        // without a trusted CA the refusal tests could pass for the wrong reason.
        s_certificates = MakeTestCertificates(s_folder) && TrustTestCa(s_folder + "/ca.crt");
    }
    static void TearDownTestSuite() { s_scratch.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_TRUE(s_certificates);
        mVRestfulApi::GetInstance()->SetLoginToken(QString::fromLatin1(kValidToken));
    }

    std::unique_ptr<CaseStandIn> Start(const char* name, bool tls11Only = false)
    {
        StandInOptions options;
        options.certificate = s_folder + QStringLiteral("/%1.crt").arg(name);
        options.key = s_folder + QStringLiteral("/%1.key").arg(name);
        options.tls11Only = tls11Only;
        // The suffix gives the TLS 1.1 server its own folder: "server" becomes "server11", though
        // both use server.crt.
        auto server =
            std::make_unique<CaseStandIn>(s_folder + "/" + name + (tls11Only ? "11" : ""), options);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(server->IsRunning());
        SetApiRoot(server->Url());
        return server;
    }

    static std::unique_ptr<test_common::ScratchDir> s_scratch;
    static QString s_folder;
    static bool s_certificates;
};

std::unique_ptr<test_common::ScratchDir> TlsTest::s_scratch;
QString TlsTest::s_folder;
bool TlsTest::s_certificates = false;

TEST_F(TlsTest, PeerOfTheTestCaIsAccepted)
{
    const auto server = Start("server");
    mVRestfulApi& api = *mVRestfulApi::GetInstance();
    EXPECT_TRUE(api.DoctorSubmitPlan("c", kAlignerTreatmentId, "p"));
    QString url;
    ASSERT_TRUE(api.QueryModelFileUrl(QString::number(kSampleCaseId), url, "1"));
    ASSERT_TRUE(url.startsWith("https://127.0.0.1:"));
    QTemporaryDir folder;
    ASSERT_TRUE(api.DownloadFile(url, folder.filePath("m.mvd")));
    // The last part of the URL's path names the served file in the case folder.
    QFile original(server->CaseFolder() + "/" + url.section('/', -1));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadFile(folder.filePath("m.mvd")), original.readAll());
}

TEST_F(TlsTest, SelfSignedPeerIsRefused)
{
    const auto server = Start("self");
    mVRestfulApi& api = *mVRestfulApi::GetInstance();
    EXPECT_FALSE(api.DoctorSubmitPlan("c", kAlignerTreatmentId, "p"));
    QString url;
    EXPECT_FALSE(api.QueryModelFileUrl(QString::number(kSampleCaseId), url, "1"));
    QTemporaryDir folder;
    EXPECT_FALSE(api.DownloadFile(server->Url("/dl/any/42/x.mvd"), folder.filePath("x")));
    // Ties the refusals to the handshake, as any other failure would also return false.
    EXPECT_TRUE(DebugOutputGuard::Take().filter("SslHandshakeFailedError").size() >= 1);
}

TEST_F(TlsTest, PeerSpeakingOnlyTls11IsRefused)
{
    // The certificate is the one accepted above, so only the protocol differs.
    const auto server = Start("server", true);
    mVRestfulApi& api = *mVRestfulApi::GetInstance();
    EXPECT_FALSE(api.DoctorSubmitPlan("c", kAlignerTreatmentId, "p"));
    // Filled beforehand to show that a failed query leaves the caller's string untouched.
    QString url = QStringLiteral("kept");
    EXPECT_FALSE(api.QueryModelFileUrl(QString::number(kSampleCaseId), url, "1"));
    EXPECT_EQ(url, "kept");
}
} // namespace
