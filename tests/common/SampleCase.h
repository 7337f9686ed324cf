#pragma once
// The tests' sample case: what mvsamplecase writes (the patient folder holding the case folder,
// and the appliance libraries "mva" and "mvb"), written once a ctest run by the "sample_case"
// fixture under MOLVEX_TEST_SAMPLE_ROOT and read by every test program that needs it. Nothing
// writes into it: tests work on a copy of the case folder (CopySampleCase), given back as it was
// made before the next test finds it. A program run by hand before that fixture ever ran, or
// after mvsamplecase changed, writes its own once, into a temporary folder of the process.

#include "common/FolderCopy.h"
#include "tools/samplecase/mVSampleCase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <utility>

namespace test_common
{
// The case folder's path under a root written by mvsamplecase.
inline QString SampleCaseFolderUnder(const QString& root)
{
    return QStringLiteral("%1/%2-%3/%4")
        .arg(root, QLatin1String(mVSampleCase::PatientNo), QLatin1String(mVSampleCase::PatientName),
             QLatin1String(mVSampleCase::CaseNo));
}

// The root of the shared sample; empty when it could not be written.
inline QString SampleRoot()
{
    static std::unique_ptr<QTemporaryDir> own;
    static const QString root = []
    {
        const QString shared = QStringLiteral(MOLVEX_TEST_SAMPLE_ROOT);
        const QFileInfo written(shared + QStringLiteral("/mvb"));
        if (written.isDir() && written.lastModified() >=
                                   QFileInfo(QStringLiteral(MOLVEX_TEST_SAMPLECASE)).lastModified())
            return shared;
        own = std::make_unique<QTemporaryDir>();
        QProcess writer;
        writer.start(QStringLiteral(MOLVEX_TEST_SAMPLECASE),
                     {QStringLiteral("--out"), own->path()});
        const bool wrote = own->isValid() && writer.waitForFinished(300000) &&
                           writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
        return wrote ? own->path() : QString();
    }();
    return root;
}

inline QString SampleCaseFolder()
{
    const QString root = SampleRoot();
    return root.isEmpty() ? QString() : SampleCaseFolderUnder(root);
}

// A copy of the sample's case folder at parent/<patient folder>/<case folder>, which tests may
// change and which is given back as it was made (FolderCopy); its path is empty when it could not
// be made.
inline std::unique_ptr<FolderCopy>
CopySampleCase(const QString& parent, FolderCopy::Prepare prepare = {},
               FolderCopy::GivenBack when = FolderCopy::GivenBack::ByOwner)
{
    return std::make_unique<FolderCopy>(SampleCaseFolder(),
                                        QFileInfo(SampleCaseFolderUnder(parent)).path(),
                                        std::move(prepare), when);
}
} // namespace test_common
