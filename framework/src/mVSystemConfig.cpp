/*
 * Keeps the program's settings in config.ini beside the executable, through one QSettings object
 * held by a single shared instance. Setters store into that object and getters read from it, so a
 * new value is visible at once, before it reaches the disk. Some getters reopen the file first;
 * the others use the object already held. The server addresses are macros fixed at build time, and
 * for the server root the env setting chooses between them.
 */
#include "framework/mVSystemConfig.h"

#include <QCoreApplication>
#include <QSettings>

namespace
{
// applicationDirPath() needs a living application object, so GetInstance() must not be called
// before one exists.
QString ConfigFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
}

// Renaming a key here makes a value already stored under the old name read as missing.
const char* const kApiRoot = "apiRoot";
const char* const kWebUrl = "webUrl";
const char* const kWorkDir = "workDir";
const char* const kSupportOffline = "supportOffline";
const char* const kShowDebugTool = "showDebugTool";
const char* const kEnv = "env";
const char* const kCompanyName = "CompanyName";
const char* const kFollowUp = "FollowUp";
const char* const kLineColor1 = "LineColor1";
const char* const kLineColor2 = "LineColor2";
const char* const kConnectingRodRadius = "connectingRodRadius";
const char* const kRetainerBaseHeight = "retainerBaseHeight";
const char* const kShutDownTime = "ShutDownTime";
} // namespace

mVSystemConfig* mVSystemConfig::GetInstance()
{
    static mVSystemConfig instance;
    return &instance;
}

mVSystemConfig::mVSystemConfig()
{
    Reopen();
}

mVSystemConfig::~mVSystemConfig() = default;

void mVSystemConfig::Reopen()
{
    // The held object writes its pending changes when it is replaced.
    m_settings = std::make_unique<QSettings>(ConfigFilePath(), QSettings::IniFormat);
}

QString mVSystemConfig::ReadText(const QString& key) const
{
    return m_settings->value(key).toString();
}

bool mVSystemConfig::ReadSwitch(const QString& key) const
{
    // The match is exact: "#1" is on, while a missing key, "1" or "true" is off.
    return ReadText(key) == QStringLiteral("#1");
}

QString mVSystemConfig::GetCheckAPIRoot()
{
    // Reopening first picks up an edit made to config.ini while the program runs.
    Reopen();
    return ReadText(kApiRoot);
}

QString mVSystemConfig::GetWebUrl()
{
    Reopen();
    return ReadText(kWebUrl);
}

QString mVSystemConfig::GetWorkDir() const
{
    return ReadText(kWorkDir);
}

void mVSystemConfig::SetWorkDir(const QString& dir)
{
    m_settings->setValue(kWorkDir, dir);
}

QString mVSystemConfig::GetCompanyName() const
{
    return ReadText(kCompanyName);
}

void mVSystemConfig::SetCompanyName(const QString& name)
{
    m_settings->setValue(kCompanyName, name);
}

bool mVSystemConfig::GetFollowUp() const
{
    // Qt's conversion applies here, not ReadSwitch: a missing key, "0" or "false" gives false,
    // other text true.
    return m_settings->value(kFollowUp).toBool();
}

void mVSystemConfig::SetFollowUp(bool followUp)
{
    m_settings->setValue(kFollowUp, followUp);
}

QString mVSystemConfig::GetLineColor(const QString& key, int index) const
{
    // The key alone selects the stored colour. The index matters only when nothing is stored: 1
    // gives red, any other number blue.
    const QString color = ReadText(key);
    if (!color.isEmpty())
        return color;
    return index == 1 ? QStringLiteral("#ff0000") : QStringLiteral("#0000ff");
}

void mVSystemConfig::SetLineColor1(const QString& color)
{
    m_settings->setValue(kLineColor1, color);
}

void mVSystemConfig::SetLineColor2(const QString& color)
{
    m_settings->setValue(kLineColor2, color);
}

double mVSystemConfig::GetConnectingRodRadius()
{
    Reopen();
    const QString text = ReadText(kConnectingRodRadius);
    // The default is written back, so after the first read the key stands in the file, ready to be
    // edited. Text that is not a number gives 0, not the default.
    if (text.isEmpty())
    {
        SetConnectingRodRadius(0.8);
        return 0.8;
    }
    return text.toDouble();
}

void mVSystemConfig::SetConnectingRodRadius(double radius)
{
    m_settings->setValue(kConnectingRodRadius, radius);
}

double mVSystemConfig::GetRetainerBaseHeight() const
{
    const QVariant value = m_settings->value(kRetainerBaseHeight);
    // Here the default is only returned, never stored, so the key stays absent until something
    // else writes it.
    if (value.toString().isEmpty())
        return 5.0;
    return value.toDouble();
}

double mVSystemConfig::GetShutDownTime()
{
    const QString text = ReadText(kShutDownTime);
    if (text.isEmpty())
    {
        SetShutDownTime(5);
        return 5;
    }
    return text.toDouble();
}

void mVSystemConfig::SetShutDownTime(double minutes)
{
    m_settings->setValue(kShutDownTime, minutes);
}

bool mVSystemConfig::ShowDebugTool() const
{
    return ReadSwitch(kShowDebugTool);
}

bool mVSystemConfig::SupportOffline() const
{
    return ReadSwitch(kSupportOffline);
}

QString mVSystemConfig::GetServerRoot() const
{
    // The comparison is case-sensitive. No env means production, "Dev" means the local server, and
    // an unknown name such as "dev" gives an empty string.
    const QString env = ReadText(kEnv);
    if (env.isEmpty())
        return QStringLiteral(MOLVEX_PRODUCTION_SERVER_ROOT);
    if (env == QLatin1String("Local") || env == QLatin1String("Dev") ||
        env == QLatin1String("Test"))
        return QStringLiteral(MOLVEX_LOCAL_SERVER_ROOT);
    return QString();
}

QString mVSystemConfig::GetUpdateServerUrl() const
{
    return QStringLiteral(MOLVEX_UPDATE_SERVER_URL);
}

QString mVSystemConfig::GetPrepareAPIRoot() const
{
    return QStringLiteral(MOLVEX_PREPARE_API_ROOT);
}

QString mVSystemConfig::GetDesignAPIRoot() const
{
    return GetPrepareAPIRoot();
}
