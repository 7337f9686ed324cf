#pragma once
// Fetching and opening a case's files into a case model: the model, measure and plan files
// from the server (downloaded into a temporary folder, a model zip unpacked) or from a local
// folder, and the bracket kits from the installed library. Every failure is warned about
// with the name of the file and its cause.

#include <QString>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QTemporaryDir;
class QWidget;
class mVModel;
class mVPlan;

namespace CaseFileOpening
{
// How a case file arrives: a model file may come as a zip archive that holds it alone.
enum class Packing
{
    Plain,
    ModelZip,
};

// A kind of case file on the server: how it arrives and the warnings (UTF-8) of its two
// failures.
struct CaseFileKind
{
    Packing packing;
    const char* downloadFailed;
    const char* openFailed;
};

inline const CaseFileKind kModelFile{Packing::ModelZip, "模型文件下载失败", "模型文件打开失败"};
inline const CaseFileKind kMeasureFile{Packing::Plain, "测量文件下载失败", "测量文件打开失败"};
inline const CaseFileKind kPlanFile{Packing::Plain, "方案文件下载失败", "方案文件打开失败"};

// Takes the local path of a case file; true when it opened the file.
using CaseFileOpener = std::function<bool(const std::string& path)>;

// A bracket system id names a file and a folder: only a plain file name is taken.
bool IsPlainFileName(const QString& name);

// The line of a warning that tells its cause, after the name of the file at path: the user
// sees which file it was.
QString CauseLine(const QString& path, const QString& cause);

// The warning of a case file at path that did not open, with its cause: a file that can be
// read but holds no whole case file (cut short, empty, another kind) is damaged. Anything but
// a regular file cannot be read: a FIFO's open would wait for ever.
QString OpenFailure(const QString& openFailed, const QString& path);

// Opens the file at path with open; a model zip is unpacked first, and an archive without its
// single model file counts as not opened, as does anything but a regular file. Warns with
// openFailed and the cause (after the file's name) when the file was not opened: the disk
// being full when the archive had no room to unpack.
bool OpenCaseFile(QWidget* parent, const QString& path, Packing packing, const QString& openFailed,
                  const CaseFileOpener& open);

// The warning of a case file the server gave no address for.
QString MissingAddress(const CaseFileKind& kind);

// A case file downloaded into a temporary folder of its own, removed with it.
struct DownloadedFile
{
    DownloadedFile();
    ~DownloadedFile();
    DownloadedFile(DownloadedFile&&) noexcept;
    DownloadedFile& operator=(DownloadedFile&&) noexcept;

    std::unique_ptr<QTemporaryDir> folder;
    QString path; // empty when it did not come
};

// Downloads url into a temporary folder of its own; an empty path after the warning that
// says why it did not come (no address, the server's failure, a full disk). holder owns what
// the file is for: when it is gone after the download, the path is empty, without a word.
DownloadedFile DownloadCaseFile(QWidget* parent, const QString& url, const CaseFileKind& kind,
                                const QObject& holder);

// Downloads url as DownloadCaseFile does and opens it as OpenCaseFile does; false after the
// warning of the failed step.
bool FetchCaseFile(QWidget* parent, const QString& url, const CaseFileKind& kind,
                   const CaseFileOpener& open, const QObject& holder);

CaseFileOpener ModelOpener(mVModel& model);
CaseFileOpener MeasureOpener(mVModel& model);
// Opens a plan file into model as its active plan, which plan then points to (null when the
// file did not open).
CaseFileOpener PlanOpener(mVModel& model, mVPlan*& plan);

// Downloads a plan file and opens it into model, which holder owns (as FetchCaseFile); null
// after a warning.
mVPlan* FetchPlanFile(QWidget* parent, mVModel& model, const QString& url, const QObject& holder);

// Loads the kit of bracketId from the installed library (as a multi-plan kit when multi);
// false when its zip is missing or does not unpack.
bool LoadKitZip(const QString& bracketId, bool multi);
} // namespace CaseFileOpening
