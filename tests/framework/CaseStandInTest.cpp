// The stand-in's served case folder between the tests of a suite: a test's changes are not handed
// on, and a folder no test changed is not copied again (the suite's own preparation, which leaves
// all photos but the profile out, is no change).
#include "RestTestSupport.h"
#include "common/FolderCopy.h"
#include "common/SampleCase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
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
} // namespace
