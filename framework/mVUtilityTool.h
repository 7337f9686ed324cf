#pragma once
// Static helpers of the framework: folders beside the program, the dated export folder,
// owner lookups in the widget tree, the zip signature test, image loading and a log line.

#include "framework/mVAssemblyExport.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

class QFont;
class QTemporaryDir;
class QWidget;
class mVImage;
class mVMainWnd;
class mVTabView;

class MV_ASSEMBLY_EXPORT mVUtilityTool
{
public:
    // The text in the local 8-bit encoding, for the narrow paths of the core library.
    static std::string ConvertPathName(const QString& path);
    // <program folder>/mva
    static QString GetAttachGeoDir();
    // <program folder>/mvb/<fileName>
    static QString GetBracketZipFile(const QString& fileName);
    // <workDir>/<subject>/<yyyy-MM-dd> of today, created with its parents when missing
    // (creation failures show up later at the caller's file writes).
    static QString GetExportDir(const QString& subject);
    // <program folder>/arial.ttf
    static QString GetFontDir();
    // <program folder>/0001/P1
    static QString GetSampleCaseDir();
    // The first top-level widget that is an mVMainWnd; null when none is.
    static mVMainWnd* GetMainWnd();
    // The nearest ancestor (never the widget itself) that is an mVTabView; null when none is.
    static mVTabView* GetOwnerTabView(const QWidget* widget);
    static int GetTextHeight(const QFont& font);
    // Text from a file or a server as the window shows it: the first maxChars UTF-16 units
    // (one fewer where the cut would split a surrogate pair) and "…" when it is longer. What
    // a person writes fits whole; megabytes are never laid out. The stored text is unchanged.
    static QString ShortText(const QString& text, int maxChars = kShortTextChars);
    static constexpr int kShortTextChars = 200;
    // True when the file begins with "PK\3\4" or "PK\5\6"; false for unreadable or short files.
    static bool IsZipCompressed(const std::string& path);
    // Copies the resource into folder and loads it; null when the copy (also onto an existing
    // file) or the load fails.
    static std::unique_ptr<mVImage> LoadImageFromResource(const QTemporaryDir& folder,
                                                          const QString& resourcePath);
    // Decodes a JPEG or PNG file within the photo budget (a JPEG above 40 million pixels at
    // half size) and the photo bounds of the case photos; null when it cannot be decoded or is
    // refused (another format among them). Grey and palette images become
    // 32 bits per pixel, 24-bit images keep 24.
    static std::unique_ptr<mVImage> LoadImageLocal(const QString& path);
    // Appends "[yyyy-MM-dd hh:mm:ss] " + data + "\n\n"; false when the file cannot be opened.
    static bool WriteLog(const QString& path, const QByteArray& data);
};
