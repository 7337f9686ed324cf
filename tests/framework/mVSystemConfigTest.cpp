/*
 * Checks how the settings singleton reads config.ini beside the test program, what it answers when
 * a key is absent or odd, and what it writes back. The fixture empties the file before every test;
 * a test then writes its own text, reloads the singleton and asks the getters, or calls the
 * setters and reads the file again. The tests share one singleton and one file, so GetWebUrl is
 * called both to flush pending values and to take up new ones.
 */
#include "framework/mVSystemConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#include <ostream>

namespace
{
QString ConfigPath()
{
    // The folder of the executable, not the current one, so it has to be writable. Qt knows it
    // only once the application object exists.
    return QCoreApplication::applicationDirPath() + "/config.ini";
}

// The singleton re-reads the file in GetWebUrl, so a test writes the file and then
// makes the singleton take it up.
class mVSystemConfigTest : public ::testing::Test
{
protected:
    // Values that an earlier test set through the singleton go with the old text, so the defaults
    // show again.
    void SetUp() override { WriteConfig(""); }

    static void WriteConfig(const QByteArray& text)
    {
        // Has to come before the file is truncated: a value still pending in the singleton could
        // otherwise end up in the new text.
        mVSystemConfig::GetInstance()->GetWebUrl(); // flush what the previous test left
        QFile file(ConfigPath());
        // A failed ASSERT leaves only this helper, which must return void for it; the calling test
        // is marked failed but runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing brings the buffered bytes to the disk before the singleton reloads.
        file.close();
        mVSystemConfig::GetInstance()->GetWebUrl();
    }

    // Gives the raw bytes, so that a test can check the text as it is stored. A missing file and
    // an empty one both give an empty array.
    static QByteArray ReadConfig()
    {
        QFile file(ConfigPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static mVSystemConfig* Config() { return mVSystemConfig::GetInstance(); }
};

TEST_F(mVSystemConfigTest, FileLivesBesideTheProgram)
{
    // The keys stand under no section, where QSettings finds them by their bare names.
    WriteConfig("apiRoot=http://a.test/api\nwebUrl=http://a.test/web\nworkDir=/data/cases\n");
    EXPECT_EQ(Config()->GetCheckAPIRoot(), "http://a.test/api");
    EXPECT_EQ(Config()->GetWebUrl(), "http://a.test/web");
    EXPECT_EQ(Config()->GetWorkDir(), "/data/cases");
}

TEST_F(mVSystemConfigTest, MissingFileGivesEveryDefault)
{
    QFile::remove(ConfigPath());
    // Makes the singleton take up the file's absence, as WriteConfig does with new text.
    Config()->GetWebUrl();
    EXPECT_EQ(Config()->GetCheckAPIRoot(), "");
    EXPECT_EQ(Config()->GetWorkDir(), "");
    EXPECT_EQ(Config()->GetCompanyName(), "");
    EXPECT_FALSE(Config()->GetFollowUp());
    EXPECT_FALSE(Config()->SupportOffline());
    EXPECT_FALSE(Config()->ShowDebugTool());
    EXPECT_DOUBLE_EQ(Config()->GetRetainerBaseHeight(), 5.0);
    EXPECT_EQ(Config()->GetServerRoot(), MOLVEX_TEST_PRODUCTION_SERVER_ROOT);
}

// The name becomes the end of the test's name, so it has to be unique and made of letters and
// digits. The stored text goes into the file as it stands, quotes included.
struct SwitchCase
{
    const char* name;
    const char* stored;
    bool on;
};

std::ostream& operator<<(std::ostream& out, const SwitchCase& c)
{
    // The brackets make an empty value or a trailing blank visible in a failure message.
    return out << "[" << c.stored << "]";
}

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class mVSystemConfigSwitchTest : public mVSystemConfigTest,
                                 public ::testing::WithParamInterface<SwitchCase>
{
};

// QSettings trims unquoted values, so a trailing blank has to be written quoted.
TEST_P(mVSystemConfigSwitchTest, OnlyExactlyHashOneIsOn)
{
    const QByteArray value = GetParam().stored;
    WriteConfig("supportOffline=" + value + "\nshowDebugTool=" + value + "\n");
    EXPECT_EQ(Config()->SupportOffline(), GetParam().on);
    EXPECT_EQ(Config()->ShowDebugTool(), GetParam().on);
}

// "#10" shows that a matching beginning is not enough, and "1" and "true" that the usual spellings
// of yes leave a switch off.
INSTANTIATE_TEST_SUITE_P(
    Values, mVSystemConfigSwitchTest,
    ::testing::Values(SwitchCase{"HashOne", "\"#1\"", true},
                      SwitchCase{"HashOneBlank", "\"#1 \"", false}, SwitchCase{"One", "1", false},
                      SwitchCase{"True", "true", false}, SwitchCase{"HashTen", "\"#10\"", false},
                      SwitchCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// The line is the whole content of the file, its line break included.
struct EnvCase
{
    const char* name;
    const char* line;
    const char* root;
};

std::ostream& operator<<(std::ostream& out, const EnvCase& c)
{
    // Trimming drops the line break, so "env=Local\n" prints as [env=Local].
    return out << "[" << QByteArray(c.line).trimmed().constData() << "]";
}

class mVSystemConfigEnvTest : public mVSystemConfigTest,
                              public ::testing::WithParamInterface<EnvCase>
{
};

TEST_P(mVSystemConfigEnvTest, EnvChoosesServerRoot)
{
    WriteConfig(GetParam().line);
    EXPECT_EQ(Config()->GetServerRoot(), GetParam().root);
}

// An absent or empty env means production. The names are matched with their capitals, and one that
// is not known, "Prod" among them, gives an empty root and no fallback.
INSTANTIATE_TEST_SUITE_P(
    Values, mVSystemConfigEnvTest,
    ::testing::Values(EnvCase{"Missing", "", MOLVEX_TEST_PRODUCTION_SERVER_ROOT},
                      EnvCase{"Empty", "env=\n", MOLVEX_TEST_PRODUCTION_SERVER_ROOT},
                      EnvCase{"Local", "env=Local\n", MOLVEX_TEST_LOCAL_SERVER_ROOT},
                      EnvCase{"Dev", "env=Dev\n", MOLVEX_TEST_LOCAL_SERVER_ROOT},
                      EnvCase{"Test", "env=Test\n", MOLVEX_TEST_LOCAL_SERVER_ROOT},
                      EnvCase{"LowerCaseLocal", "env=local\n", ""},
                      EnvCase{"Prod", "env=Prod\n", ""}),
    [](const ::testing::TestParamInfo<EnvCase>& info) { return std::string(info.param.name); });

// Checks mostly the scheme and the ending of the addresses, so a host can change without touching
// the test.
TEST_F(mVSystemConfigTest, BuiltInAddressesFollowTheirForms)
{
    EXPECT_TRUE(Config()->GetUpdateServerUrl().startsWith("https://"));
    EXPECT_TRUE(Config()->GetUpdateServerUrl().endsWith("/client/MolvexCheckUpdate"));
    EXPECT_TRUE(Config()->GetPrepareAPIRoot().startsWith("https://"));
    EXPECT_EQ(Config()->GetDesignAPIRoot(), Config()->GetPrepareAPIRoot());
    EXPECT_TRUE(QString(MOLVEX_TEST_PRODUCTION_SERVER_ROOT).startsWith("http://"));
    EXPECT_TRUE(QString(MOLVEX_TEST_PRODUCTION_SERVER_ROOT).endsWith(":8085"));
    EXPECT_TRUE(QString(MOLVEX_TEST_LOCAL_SERVER_ROOT).endsWith(":8080"));
}

// Reading has a side effect here: the getter stores the default it hands out.
TEST_F(mVSystemConfigTest, ShutDownTimeDefaultIsWrittenBack)
{
    EXPECT_DOUBLE_EQ(Config()->GetShutDownTime(), 5.0);
    Config()->GetWebUrl(); // the replaced settings object writes the file
    EXPECT_EQ(QSettings(ConfigPath(), QSettings::IniFormat).value("ShutDownTime").toDouble(), 5.0);

    // A key without a value counts as absent and gives 5.0, not 0.0.
    WriteConfig("ShutDownTime=\n");
    EXPECT_DOUBLE_EQ(Config()->GetShutDownTime(), 5.0);
}

// Text that is no number reads as 0.0, not as the default, and the default is not written over it:
// "soon" is still in the file after the flush.
TEST_F(mVSystemConfigTest, NonNumericNumbersGiveZeroAndStay)
{
    WriteConfig("ShutDownTime=soon\nconnectingRodRadius=thick\n");
    EXPECT_DOUBLE_EQ(Config()->GetShutDownTime(), 0.0);
    EXPECT_DOUBLE_EQ(Config()->GetConnectingRodRadius(), 0.0);
    Config()->GetWebUrl();
    const QByteArray text = ReadConfig();
    EXPECT_TRUE(text.contains("ShutDownTime=soon"));
    EXPECT_TRUE(text.contains("connectingRodRadius=thick"));
}

TEST_F(mVSystemConfigTest, ConnectingRodRadiusDefaultAndSetter)
{
    EXPECT_DOUBLE_EQ(Config()->GetConnectingRodRadius(), 0.8);
    Config()->GetWebUrl();
    EXPECT_EQ(QSettings(ConfigPath(), QSettings::IniFormat).value("connectingRodRadius").toDouble(),
              0.8);
    // The getter gives the new value at once, with no reload between.
    Config()->SetConnectingRodRadius(1.25);
    EXPECT_DOUBLE_EQ(Config()->GetConnectingRodRadius(), 1.25);
}

// While the key is absent the index picks the colour: LineColor2 gives blue for 2, then red for 1,
// so the first answer was not stored. Once a colour is set the key alone decides, and LineColor1
// with index 2 gives its own "#00ff00".
TEST_F(mVSystemConfigTest, LineColourFallbackFollowsTheIndex)
{
    EXPECT_EQ(Config()->GetLineColor("LineColor2", 2), "#0000ff");
    EXPECT_EQ(Config()->GetLineColor("LineColor2", 1), "#ff0000");
    EXPECT_EQ(Config()->GetLineColor("LineColor1", 1), "#ff0000");
    Config()->SetLineColor1("#00ff00");
    Config()->SetLineColor2("#123456");
    EXPECT_EQ(Config()->GetLineColor("LineColor1", 2), "#00ff00");
    EXPECT_EQ(Config()->GetLineColor("LineColor2", 1), "#123456");
}

TEST_F(mVSystemConfigTest, SettersWriteTheFile)
{
    Config()->SetWorkDir("/work/dir");
    Config()->SetCompanyName("Clinic");
    Config()->SetFollowUp(true);
    Config()->SetShutDownTime(12.5);
    Config()->GetWebUrl();
    // Looks the values up by the keys of the file, whose first letters differ in case: workDir,
    // but CompanyName.
    QSettings stored(ConfigPath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("workDir").toString(), "/work/dir");
    EXPECT_EQ(stored.value("CompanyName").toString(), "Clinic");
    EXPECT_TRUE(stored.value("FollowUp").toBool());
    EXPECT_EQ(stored.value("ShutDownTime").toDouble(), 12.5);
    EXPECT_EQ(Config()->GetWorkDir(), "/work/dir");
    EXPECT_TRUE(Config()->GetFollowUp());
    EXPECT_DOUBLE_EQ(Config()->GetShutDownTime(), 12.5);
}

TEST_F(mVSystemConfigTest, EditsWhileRunningAreSeenByTheNextApiRoot)
{
    WriteConfig("apiRoot=http://first.test\n");
    EXPECT_EQ(Config()->GetCheckAPIRoot(), "http://first.test");
    // Written by hand, since WriteConfig would end in a reload and hide whether GetCheckAPIRoot
    // reads the file anew by itself. The second text is longer than the first, so the change shows
    // in the file's size even if both writes get the same time.
    QFile file(ConfigPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("apiRoot=http://second.test/longer\n");
    file.close();
    EXPECT_EQ(Config()->GetCheckAPIRoot(), "http://second.test/longer");
}

TEST_F(mVSystemConfigTest, RetainerBaseHeightIsANumber)
{
    WriteConfig("retainerBaseHeight=3.5\n");
    EXPECT_DOUBLE_EQ(Config()->GetRetainerBaseHeight(), 3.5);
    // The file still holds exactly the bytes that were written.
    EXPECT_EQ(ReadConfig(), "retainerBaseHeight=3.5\n");
}
} // namespace
