/*
 * Runs a local HTTP or HTTPS server process over a private copy of the sample case, and steers it
 * from the tests. The constructor copies the case, builds the command line and starts the process;
 * a port above 0 is what marks success. After that the test talks to the process through blocking
 * requests to its control paths, all of which pass through one retrying helper. Reset restores
 * both the server's state and the served folder. The free functions read recorded requests, set
 * the client's API root and make the certificates that a start over https needs first.
 */
#include "CaseStandIn.h"

#include "common/SampleCase.h"
#include "common/StandInProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace test_framework
{
namespace
{
// A control request is answered at once; a busy machine may take seconds.
constexpr int kControlLimitMs = 30000;
// How long a refused control request waits before it is sent again.
constexpr int kRefusedPauseMs = 50;

// True only for a normal exit with code 0 within 60 seconds. A program that cannot be started
// gives false too, and one still running at the limit is killed when process goes out of scope.
bool Run(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}
} // namespace

CaseStandIn::CaseStandIn(const QString& copyRoot, const StandInOptions& options,
                         test_common::FolderCopy::Prepare prepare)
    : m_process(std::make_unique<QProcess>()),
      m_scheme(options.certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https")),
      m_served(test_common::CopySampleCase(copyRoot, std::move(prepare)))
{
    const QString& caseFolder = m_served->Path();
    // Without a copy nothing is started: m_port keeps its 0, IsRunning() says false, and the
    // destructor finds no process to stop.
    if (caseFolder.isEmpty())
        return;
    // Port 0 lets the system choose a free port, so test programs can run side by side; the real
    // number comes back from StartStandIn. The stdin switch is what the destructor relies on to
    // end the process.
    QStringList arguments{QStringLiteral(MOLVEX_TEST_STANDIN),
                          QStringLiteral("--port"),
                          QStringLiteral("0"),
                          QStringLiteral("--exit-on-stdin-eof"),
                          QStringLiteral("--case"),
                          QStringLiteral("%1=%2").arg(kSampleCaseId).arg(caseFolder)};
    if (!options.token.isEmpty())
        arguments << QStringLiteral("--token") << options.token;
    if (!options.certificate.isEmpty())
        arguments << QStringLiteral("--tls") << options.certificate << options.key;
    if (options.tls11Only)
        arguments << QStringLiteral("--tls11");
    // The extra ids all point at the one copied folder, so a file changed by a test changes under
    // each of them.
    for (const int id : options.moreCaseIds)
        arguments << QStringLiteral("--case") << QStringLiteral("%1=%2").arg(id).arg(caseFolder);
    arguments << options.moreArguments;
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_port = test_common::StartStandIn(*m_process, arguments);
}

CaseStandIn::~CaseStandIn()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->closeWriteChannel(); // the stand-in leaves on end of input
    // Five seconds to leave by itself, then a kill. The wait comes before m_served is destroyed,
    // so the process is not left serving a folder whose owner is gone.
    if (!m_process->waitForFinished(5000))
    {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString CaseStandIn::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(path);
}

// Blocks in an event loop of its own until the answer is there. body is used only when post is
// true. Errors other than a refused connection end the wait without a test failure, and the caller
// gets whatever body came.
QByteArray CaseStandIn::Control(const QString& path, const QByteArray& body, bool post) const
{
    // Owns every reply made below, including the refused ones, so reply stays valid until this
    // method returns.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(Url(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // One limit spans all attempts; it is not started again for a retry.
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A stand-in that does not answer fails the test here instead of holding it.
    limit.start(kControlLimitMs);
    QNetworkReply* reply = nullptr;
    // A stand-in away for a moment (the switch dropgone) refuses the connection: it is asked
    // again until it is back.
    std::function<void()> ask;
    ask = [&]()
    {
        // Each attempt replaces reply, so the check after the loop looks at the latest one.
        reply = post ? manager.post(request, body) : manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &loop,
                         [&]()
                         {
                             // With a pause of 50 ms, at most about 600 attempts fit into the
                             // 30,000 ms. The loop is the timer's context, so a retry still
                             // pending when the method returns is dropped with it.
                             if (reply->error() == QNetworkReply::ConnectionRefusedError)
                                 QTimer::singleShot(kRefusedPauseMs, &loop, ask);
                             else
                                 loop.quit();
                         });
    };
    ask();
    loop.exec();
    // A refusal never quits the loop, so finding one here means the limit ran out between two
    // attempts; an unfinished reply means it ran out during one.
    if (!reply->isFinished() || reply->error() == QNetworkReply::ConnectionRefusedError)
    {
        ADD_FAILURE() << "the stand-in did not answer " << path.toStdString() << " within "
                      << kControlLimitMs << " ms";
        reply->abort();
    }
    return reply->readAll();
}

QJsonArray CaseStandIn::Requests() const
{
    // Anything but a JSON array, an empty body included, reads as an empty list.
    return QJsonDocument::fromJson(Control(QStringLiteral("/__control/requests"), {}, false))
        .array();
}

void CaseStandIn::Reset()
{
    // Control waits for the answer, so the folder is put back only after the server has dealt with
    // the reset.
    Control(QStringLiteral("/__control/reset"), "{}", true);
    EXPECT_TRUE(m_served->GiveBack()) << "the served case folder could not be copied again";
}

void CaseStandIn::Release() const
{
    Control(QStringLiteral("/__control/release"), "{}", true);
}

void CaseStandIn::Canned(const QString& path, const QByteArray& body, int status) const
{
    // The body travels as JSON text and so has to be valid UTF-8; CannedBytes sends other bytes as
    // base64.
    const QJsonObject canned{{QStringLiteral("path"), path},
                             {QStringLiteral("status"), status},
                             {QStringLiteral("body"), QString::fromUtf8(body)}};
    Control(QStringLiteral("/__control/canned"), QJsonDocument(canned).toJson(), true);
}

void CaseStandIn::Hold(const QString& path) const
{
    AnswerAs(path, "held");
}

void CaseStandIn::AnswerAs(const QString& path, const char* mode) const
{
    const QJsonObject canned{{QStringLiteral("path"), path},
                             {QStringLiteral("mode"), QLatin1String(mode)}};
    Control(QStringLiteral("/__control/canned"), QJsonDocument(canned).toJson(), true);
}

void CaseStandIn::CannedBytes(const QString& path, const QByteArray& body, int status,
                              const QString& contentType) const
{
    const QJsonObject canned{{QStringLiteral("path"), path},
                             {QStringLiteral("status"), status},
                             {QStringLiteral("contentType"), contentType},
                             {QStringLiteral("base64"), QString::fromLatin1(body.toBase64())}};
    Control(QStringLiteral("/__control/canned"), QJsonDocument(canned).toJson(), true);
}

QString StoppedServerUrl()
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost))
        return QString();
    // Read before close(), since a listener that no longer listens reports port 0.
    const quint16 port = listener.serverPort();
    listener.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void SetApiRoot(const QString& root)
{
    QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("apiRoot"), root);
    settings.sync();
}

QString HeaderOf(const QJsonObject& request, const QString& name)
{
    for (const QJsonValue& header : request.value(QStringLiteral("headers")).toArray())
    {
        const QJsonArray pair = header.toArray();
        // The first matching pair wins. A match without a string value gives an empty string that
        // is not null, which keeps it apart from an absent header.
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.at(1).toString(QStringLiteral(""));
    }
    return QString();
}

QByteArray BodyOf(const QJsonObject& request)
{
    return QByteArray::fromBase64(request.value(QStringLiteral("body")).toString().toLatin1());
}

bool MakeTestCertificates(const QString& folder)
{
    const QString ext = folder + QStringLiteral("/ip.ext");
    QFile file(ext);
    // The folder must exist already, as opening a file does not create it.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QByteArray("subjectAltName=IP:127.0.0.1,DNS:") + kTestCertificateName +
                   "\nbasicConstraints=CA:FALSE\n") < 0)
        return false;
    // Closing flushes the buffered text to disk before openssl reads it.
    file.close();
    const QString openssl = QStringLiteral("openssl");
    // With -nodes the keys are stored unencrypted, so openssl does not stop to ask for a
    // passphrase.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
    const QStringList selfSigned{QStringLiteral("req"), QStringLiteral("-x509"),
                                 QStringLiteral("-days"), QStringLiteral("2")};
    // The order matters: signing server.csr needs the CA's key and certificate, and the first
    // failure skips the rest. The alternative names are given at signing through the extension
    // file, because the request carries none.
    return Run(openssl,
               selfSigned + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                               QStringLiteral("-out"), QStringLiteral("ca.crt"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Molvex Test CA")},
               folder) &&
           Run(openssl,
               QStringList{QStringLiteral("req")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                               QStringLiteral("-out"), QStringLiteral("server.csr"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
               folder) &&
           Run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), ext, QStringLiteral("-out"),
                QStringLiteral("server.crt")},
               folder) &&
           Run(openssl,
               selfSigned + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("self.key"),
                               QStringLiteral("-out"), QStringLiteral("self.crt"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                               QStringLiteral("-addext"),
                               QStringLiteral("subjectAltName=IP:127.0.0.1")},
               folder);
}

bool TrustTestCa(const QString& caFile)
{
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(caFile);
    if (ca.isEmpty())
        return false;
    // This is a copy, so the change takes effect only once it is set back; configurations created
    // earlier keep their old CA list.
    QSslConfiguration defaults = QSslConfiguration::defaultConfiguration();
    defaults.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(defaults);
    return true;
}

std::unique_ptr<CaseStandIn> StartSecureStandIn(const QString& folder, StandInOptions options)
{
    if (!QDir().mkpath(folder) || !MakeTestCertificates(folder) ||
        !TrustTestCa(folder + QStringLiteral("/ca.crt")))
        return nullptr;
    // A certificate path that is not empty is also what makes the constructor choose https.
    options.certificate = folder + QStringLiteral("/server.crt");
    options.key = folder + QStringLiteral("/server.key");
    auto standIn = std::make_unique<CaseStandIn>(folder + QStringLiteral("/case"), options);
    // On failure the object is destroyed here, which stops a process that may still be running.
    return standIn->IsRunning() ? std::move(standIn) : nullptr;
}
} // namespace test_framework
