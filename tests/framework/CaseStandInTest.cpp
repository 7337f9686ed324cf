// The stand-in itself: its served case folder between the tests of a suite (a test's changes are
// not handed on, and a folder no test changed is not copied again; the suite's own preparation,
// which leaves all photos but the profile out, is no change), and the switches that end a
// connection without an answer.
#include "RestTestSupport.h"
#include "common/FolderCopy.h"
#include "common/ParamNames.h"
#include "common/SampleCase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace
{
using namespace test_framework;

// The folder's entries by name, one a line.
std::string Names(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
        .join(QLatin1Char('\n'))
        .toStdString();
}

// Every entry under the folder with its size and time of change, one a line.
std::string Entries(const QString& folder)
{
    return test_common::EntriesUnder(folder).join(QLatin1Char('\n')).toStdString();
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

class ServedCaseTest : public StandInSuite
{
};

TEST_F(ServedCaseTest, ResetCopiesTheCaseAgainOnlyWhenATestChangedIt)
{
    const QString folder = Server().CaseFolder();
    const QString modelName = CaseFileName(QStringLiteral("mvd"));
    ASSERT_FALSE(modelName.isEmpty());
    const QString model = folder + QLatin1Char('/') + modelName;
    const QString sampleModel = test_common::SampleCaseFolder() + QLatin1Char('/') + modelName;
    ASSERT_TRUE(QFileInfo(sampleModel).isFile());
    const std::string asServed = Entries(folder);
    const std::string names = Names(folder);
    ASSERT_EQ(names.find("Panoramic.jpg"), std::string::npos) << "the suite serves one photo";
    ASSERT_NE(names.find("Profile.jpg"), std::string::npos);

    // Nothing changed: every file stays as it is, none copied again.
    Server().Reset();
    EXPECT_EQ(Entries(folder), asServed);

    // A file rewritten, one removed and one added: the next test finds the case as served.
    QFile rewritten(model);
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly) && rewritten.write("changed") > 0);
    rewritten.close();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Profile.jpg")));
    QFile added(folder + QStringLiteral("/added.txt"));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    Server().Reset();
    EXPECT_EQ(Names(folder), names);
    EXPECT_TRUE(Read(model) == Read(sampleModel)) << "the model is not the sample's";
}

struct DropCase
{
    const char* name;
    const char* mode;
    bool gone; // the server stops taking connections for a moment
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class DropSwitchTest : public StandInSuite, public ::testing::WithParamInterface<DropCase>
{
};

// The request is read whole and its connection closed without a byte of answer. Gone, the
// stand-in first stops taking connections, so the next is refused, and then comes back on its
// port.
TEST_P(DropSwitchTest, ClosesWithoutAByteOfAnswer)
{
    // Far below the 2 s the stand-in stays away, above what a connection takes on this machine.
    constexpr int kAwayMs = 1500;
    constexpr int kLimitMs = 30000;
    const QByteArray body = R"({"caseId":"42"})";
    const QByteArray path = QByteArray("/mode/") + GetParam().mode + "/Case/queryCaseWebCheckData";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(Server().Port()));
    ASSERT_TRUE(socket.waitForConnected(kLimitMs)) << "no connection to the stand-in";
    socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(socket.state() == QAbstractSocket::UnconnectedState ||
                socket.waitForDisconnected(kLimitMs))
        << "the connection was not closed within " << kLimitMs << " ms";
    QElapsedTimer sinceClosed;
    sinceClosed.start();
    EXPECT_EQ(socket.readAll().toStdString(), "") << "an answer came";

    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, quint16(Server().Port()));
    const bool refused =
        !next.waitForConnected(kLimitMs) && next.error() == QAbstractSocket::ConnectionRefusedError;
    if (!GetParam().gone)
    {
        EXPECT_FALSE(refused) << "the next connection was refused";
    }
    else if (sinceClosed.elapsed() < kAwayMs)
    {
        EXPECT_TRUE(refused) << "the next connection was taken at once";
    }
    next.abort();

    // Asked until it is back.
    const QJsonArray requests = Server().Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).toObject().value("path").toString().toUtf8(), path);
    EXPECT_EQ(BodyOf(requests.at(0).toObject()), body) << "the request was not read whole";
}

INSTANTIATE_TEST_SUITE_P(Switches, DropSwitchTest,
                         ::testing::Values(DropCase{"Drop", "drop", false},
                                           DropCase{"DropGone", "dropgone", true}),
                         test_common::ByName());
} // namespace
