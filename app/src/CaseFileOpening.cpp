/*
 * Brings case files from the server or the disk into a model, warning the user at the step that
 * fails. A fetch runs the download, an unzip where needed and an opener callback in that order; an
 * empty path or a false result stops the chain, so a failure is warned about once. Temporary
 * folders vanish with the object that holds them, so an opener must be done with its file when it
 * returns. Bracket kits take a separate route from an installed zip and fail without a warning.
 */
#include "app/src/CaseFileOpening.h"

#include "app/src/MainWindowShared.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVZipWorker.h"
#include "kit/mV.h"
#include "kit/mVUtility.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

using MainWindowShared::FolderFailure;
using MainWindowShared::Warn;

namespace CaseFileOpening
{
namespace
{
QString DownloadTarget(const QTemporaryDir& folder, const QString& url)
{
    // The two-argument arg fills both places in one pass, so a percent sequence such as %1 in the
    // decoded name stays as it is.
    return QStringLiteral("%1/%2").arg(folder.path(), QUrl(url).fileName(QUrl::FullyDecoded));
}

// The single model file of a zip archive unpacked into folder (made); empty when the archive
// does not unpack (an archive of one file, no larger than the model reader takes; diskFull
// tells whether the disk had no room for it) or holds no or several model files.
QString SingleModelFileOfZip(const QString& archive, const QTemporaryDir& folder, bool& diskFull)
{
    if (!mVZipWorker().UnzipSingleFile(archive, folder.path(), mVFileGuard::kMaxFileSize,
                                       &diskFull))
        return QString();
    // The path returned lies inside folder and is valid only while folder lives.
    return QString::fromStdString(
        mVUtility::TryFindSingleFile(mVUtilityTool::ConvertPathName(folder.path()), mV::ModelFile));
}
} // namespace

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString CauseLine(const QString& path, const QString& cause)
{
    return QFileInfo(path).fileName() + QStringLiteral("：") + cause;
}

QString OpenFailure(const QString& openFailed, const QString& path)
{
    QFile file(path);
    const bool readable = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    return openFailed + QLatin1Char('\n') +
           CauseLine(path, readable ? QStringLiteral("文件已损坏或不完整")
                                    : QStringLiteral("文件无法读取"));
}

bool OpenCaseFile(QWidget* parent, const QString& path, Packing packing, const QString& openFailed,
                  const CaseFileOpener& open)
{
    if (!QFileInfo(path).isFile())
    {
        Warn(parent, OpenFailure(openFailed, path));
        return false;
    }
    // Declared at function level so that the unpacked file still exists when open runs. Its
    // validity is tested only for a zip: a plain file opens even if no temporary folder could be
    // made.
    const QTemporaryDir unpacked;
    bool diskFull = false;
    QString opened = path;
    // The content decides, not the packing alone: a model file that arrives without compression
    // goes to open directly.
    if (packing == Packing::ModelZip &&
        mVUtilityTool::IsZipCompressed(mVUtilityTool::ConvertPathName(path)))
    {
        if (!unpacked.isValid())
        {
            Warn(parent, FolderFailure(openFailed, unpacked));
            return false;
        }
        opened = SingleModelFileOfZip(path, unpacked, diskFull);
    }
    // An archive that gave no single model leaves opened empty, and open is then not called. The
    // warning names path, the file the user knows, not the unpacked one.
    if (opened.isEmpty() || !open(mVUtilityTool::ConvertPathName(opened)))
    {
        Warn(parent, diskFull ? mVRestfulApi::DownloadWarning(openFailed, true)
                              : OpenFailure(openFailed, path));
        return false;
    }
    return true;
}

QString MissingAddress(const CaseFileKind& kind)
{
    return QString::fromUtf8(kind.downloadFailed) + QStringLiteral("\n服务器未提供文件地址");
}

// Defined here, where QTemporaryDir is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete the folder.
DownloadedFile::DownloadedFile() = default;
DownloadedFile::~DownloadedFile() = default;
DownloadedFile::DownloadedFile(DownloadedFile&&) noexcept = default;
DownloadedFile& DownloadedFile::operator=(DownloadedFile&&) noexcept = default;

DownloadedFile DownloadCaseFile(QWidget* parent, const QString& url, const CaseFileKind& kind,
                                const QObject& holder)
{
    DownloadedFile file;
    if (url.isEmpty())
    {
        Warn(parent, MissingAddress(kind));
        return file;
    }
    file.folder = std::make_unique<QTemporaryDir>();
    if (!file.folder->isValid())
    {
        Warn(parent, FolderFailure(QString::fromUtf8(kind.downloadFailed), *file.folder));
        return file;
    }
    const QString path = DownloadTarget(*file.folder, url);
    bool diskFull = false;
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    // Taken before the download, because holder may be destroyed while it runs; the reference
    // itself must not be used after that.
    const QPointer<const QObject> alive(&holder);
    const bool downloaded = api->DownloadFile(url, path, &diskFull);
    // Tested before the result, so that no warning is shown for a case that is gone, even when the
    // download failed.
    if (!alive)
        return file;
    if (!downloaded)
    {
        Warn(parent,
             mVRestfulApi::FailureWarning(
                 mVRestfulApi::DownloadWarning(QString::fromUtf8(kind.downloadFailed), diskFull),
                 api->LastFailure()));
        return file;
    }
    // Set last: every earlier return leaves the path empty, which is how callers recognise a
    // failure, even if the folder was made.
    file.path = path;
    return file;
}

bool FetchCaseFile(QWidget* parent, const QString& url, const CaseFileKind& kind,
                   const CaseFileOpener& open, const QObject& holder)
{
    // Keeps the temporary folder until open has returned. With an empty path open is not called,
    // which matters when holder is gone, as open may refer to a model that went with it.
    const DownloadedFile file = DownloadCaseFile(parent, url, kind, holder);
    return !file.path.isEmpty() &&
           OpenCaseFile(parent, file.path, kind.packing, QString::fromUtf8(kind.openFailed), open);
}

CaseFileOpener ModelOpener(mVModel& model)
{
    // Captures the model by reference, so the opener must not outlive it.
    return [&model](const std::string& path) { return model.OpenModelFile(path); };
}

CaseFileOpener MeasureOpener(mVModel& model)
{
    return [&model](const std::string& path) { return model.OpenMeasureFile(path); };
}

CaseFileOpener PlanOpener(mVModel& model, mVPlan*& plan)
{
    // Both model and the caller's pointer are captured by reference and must outlive the opener.
    // Each call overwrites plan, with null on failure.
    return [&model, &plan](const std::string& path)
    {
        plan = model.OpenPlanFile(path);
        return plan != nullptr;
    };
}

mVPlan* FetchPlanFile(QWidget* parent, mVModel& model, const QString& url, const QObject& holder)
{
    // Starts null because a failed download returns before the opener could set it.
    mVPlan* plan = nullptr;
    FetchCaseFile(parent, url, kPlanFile, PlanOpener(model, plan), holder);
    return plan;
}

bool LoadKitZip(const QString& bracketId, bool multi)
{
    // The id becomes part of two paths, the library zip and the entry inside the unpacked folder,
    // so separators and dot names are refused before either is built.
    if (!IsPlainFileName(bracketId))
        return false;
    const QString zip = mVUtilityTool::GetBracketZipFile(bracketId);
    if (!QFileInfo(zip).isFile())
        return false;
    // Removed on return, so the kit has to be loaded within this function.
    const QTemporaryDir folder;
    if (!folder.isValid() || !mVZipWorker().UnzipFile(zip, folder.path()))
        return false;
    const std::string id = bracketId.toStdString();
    const std::string path = (folder.path() + QLatin1Char('/') + bracketId).toStdString();
    if (multi)
        mVBracketKit::GetInstance()->LoadMultiBracket(id, path);
    else
        mVBracketKit::GetInstance()->LoadBracket(id, path);
    return true;
}
} // namespace CaseFileOpening
