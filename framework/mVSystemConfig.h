#pragma once
// The process-wide settings over "config.ini" beside the program (INI format, no groups).

#include "framework/mVAssemblyExport.h"

#include <QString>
#include <memory>

class QSettings;

// Every setting of the system is read and written here; a missing file reads as empty, so
// every getter answers its default. GUI thread only; create after the QCoreApplication.
class MV_ASSEMBLY_EXPORT mVSystemConfig
{
public:
    static mVSystemConfig* GetInstance();

    mVSystemConfig(const mVSystemConfig&) = delete;
    mVSystemConfig& operator=(const mVSystemConfig&) = delete;

    // Both re-open the file first, so edits made while the program runs are seen.
    QString GetCheckAPIRoot();
    QString GetWebUrl();

    QString GetWorkDir() const;
    void SetWorkDir(const QString& dir);
    QString GetCompanyName() const;
    void SetCompanyName(const QString& name);
    bool GetFollowUp() const;
    void SetFollowUp(bool followUp);

    // The text under key; when empty "#ff0000" for index 1, "#0000ff" for any other index.
    QString GetLineColor(const QString& key, int index) const;
    void SetLineColor1(const QString& color);
    void SetLineColor2(const QString& color);

    // Re-opens the file; an empty value answers 0.8 and writes it back, a non-number 0.
    double GetConnectingRodRadius();
    void SetConnectingRodRadius(double radius);
    // 5.0 when absent (not written back).
    double GetRetainerBaseHeight() const;
    // An empty value answers 5 and writes it back, a non-number 0.
    double GetShutDownTime();
    void SetShutDownTime(double minutes);

    // Switches: on only when the stored text is exactly "#1".
    bool ShowDebugTool() const;
    bool SupportOffline() const;

    // By "env": empty -> production root (port 8085); "Local", "Dev", "Test" -> the local
    // server root (port 8080); anything else -> empty.
    QString GetServerRoot() const;
    // Built-in addresses (build settings).
    QString GetUpdateServerUrl() const;
    QString GetPrepareAPIRoot() const;
    QString GetDesignAPIRoot() const;

private:
    mVSystemConfig();
    ~mVSystemConfig();

    void Reopen();
    QString ReadText(const QString& key) const;
    bool ReadSwitch(const QString& key) const;

    std::unique_ptr<QSettings> m_settings;
};
