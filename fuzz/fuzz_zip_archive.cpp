// The archive unpacker through both of its doors: as a case's model archive (one file, no
// larger than the model reader takes) and as a general archive, each into a scratch folder of
// this process that is gone again after the run. A failed unpacking must leave no trace of it.
#include "FuzzSupport.h"
#include "core/model/mVFileGuard.h"
#include "framework/mVZipWorker.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
// The unpacker writes a debug line for every refusal: thousands a second.
void Silence(QtMsgType, const QMessageLogContext&, const QString&) {}

// Unpacks with unzip into the scratch folder, which does not exist before; a failure that
// leaves the folder behind is a finding. Removes what a success wrote.
template <typename Unzip> void UnpackOnce(const FuzzPath& scratch, const Unzip& unzip)
{
    const bool unpacked = unzip(QString::fromStdString(scratch.Get()));
    std::error_code error;
    if (!unpacked && std::filesystem::exists(scratch.Get(), error))
        std::abort();
    std::filesystem::remove_all(scratch.Get(), error);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QtMessageHandler s_silenced = qInstallMessageHandler(Silence);
    (void)s_silenced;
    const FuzzFile archive(data, size, "zip");
    const FuzzPath scratch("unzipped");
    const QString path = QString::fromStdString(archive.Get());
    UnpackOnce(scratch, [&path](const QString& folder)
               { return mVZipWorker().UnzipSingleFile(path, folder, mVFileGuard::kMaxFileSize); });
    UnpackOnce(scratch,
               [&path](const QString& folder) { return mVZipWorker().UnzipFile(path, folder); });
    return 0;
}
