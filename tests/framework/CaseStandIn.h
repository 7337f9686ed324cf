#pragma once
// The local stand-in of the case server (tools/casestandin) for the client tests: started on
// a free port of 127.0.0.1 with a copy of the sample case under case id 42, stopped with the
// object. Between tests it is reset through its control paths.

#include "common/FolderCopy.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace test_framework
{
constexpr int kSampleCaseId = 42;
constexpr int kAlignerTreatmentId = 4201; // the first plan file, by name
constexpr const char* kValidToken = "tok-SECRET-7f3a9c";

struct StandInOptions
{
    QString token = QString::fromLatin1(kValidToken); // empty: any token is accepted
    QString certificate;                              // with key: https
    QString key;
    bool tls11Only = false;
    QList<int> moreCaseIds;    // the sample case again under these case ids
    QStringList moreArguments; // passed on as they are ("--stage", "4202=2")
};

class CaseStandIn
{
public:
    // Serves a copy of the sample case made under copyRoot, which a test may change; prepare,
    // when given, changes the copy before it is served, and again whenever Reset copies it again.
    CaseStandIn(const QString& copyRoot, const StandInOptions& options = {},
                test_common::FolderCopy::Prepare prepare = {});
    ~CaseStandIn();
    CaseStandIn(const CaseStandIn&) = delete;
    CaseStandIn& operator=(const CaseStandIn&) = delete;

    bool IsRunning() const { return m_port > 0; }
    int Port() const { return m_port; }
    // "http(s)://127.0.0.1:PORT" + path.
    QString Url(const QString& path = QString()) const;
    const QString& CaseFolder() const { return m_served->Path(); }

    // Every request seen since the last Reset (control requests aside).
    QJsonArray Requests() const;
    // The stand-in as it started: no requests, canned replies or held requests, the first
    // credential life, and the served case folder as it was copied and prepared (a test that
    // changed it does not hand the change on; one that did not costs no copy).
    void Reset();
    // The requests held under "/mode/held" go on, and so do later ones until Reset.
    void Release() const;
    // From now on path answers body with status (until Reset).
    void Canned(const QString& path, const QByteArray& body, int status = 200) const;
    // From now on a request to path waits for Release (until Reset).
    void Hold(const QString& path) const;
    // From now on path is answered as under the switch "/mode/<mode>" (until Reset).
    void AnswerAs(const QString& path, const char* mode) const;
    // The same with any bytes as the body.
    void CannedBytes(const QString& path, const QByteArray& body, int status = 200,
                     const QString& contentType = QStringLiteral("application/json")) const;

private:
    QByteArray Control(const QString& path, const QByteArray& body, bool post) const;

    std::unique_ptr<QProcess> m_process;
    QString m_scheme;
    std::unique_ptr<test_common::FolderCopy> m_served;
    int m_port = 0;
};

// "http://127.0.0.1:PORT" of a port of this machine that was just let go: a server that has
// stopped. Empty when no port could be had.
QString StoppedServerUrl();
// Sets "apiRoot" in the config.ini beside the test program.
void SetApiRoot(const QString& root);
// The value of a recorded request's header (case-insensitive name); null when absent.
QString HeaderOf(const QJsonObject& request, const QString& name);
QByteArray BodyOf(const QJsonObject& request);

// A name no resolver knows, which the server certificate of MakeTestCertificates holds beside
// its address.
constexpr const char* kTestCertificateName = "store.molvex.test";
// A test CA and certificates made with openssl in folder: "ca.crt", "server.crt"/"server.key"
// (for 127.0.0.1 and kTestCertificateName, signed by the CA) and "self.crt"/"self.key"
// (self-signed, 127.0.0.1).
bool MakeTestCertificates(const QString& folder);
// Adds the CA to the process-wide TLS defaults the client starts from.
bool TrustTestCa(const QString& caFile);
// A stand-in over https in folder: the test certificates made there, their CA trusted, the
// sample case served from folder + "/case" with options (its certificate and key set here);
// null when any of that failed.
std::unique_ptr<CaseStandIn> StartSecureStandIn(const QString& folder, StandInOptions options = {});
} // namespace test_framework
