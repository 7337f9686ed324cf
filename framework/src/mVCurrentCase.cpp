#include "framework/mVCurrentCase.h"

#include "framework/mVCallOff.h"
#include "framework/mVMainWnd.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVRestfulRecords.h"
#include "framework/mVUtilityTool.h"
#include "framework/src/mVCasePhotos.h"
#include "kit/mV.h"
#include "kit/mVImage.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QStringList>
#include <memory>
#include <vector>

namespace
{
// A photo as a line of a warning: its kind's file name in a case folder and why it is
// missing, when that is known.
QString PhotoLine(mV::CaseImageType type, const QString& cause)
{
    const QString name = mVCasePhotos::FileName(type);
    return cause.isEmpty() ? name : name + QStringLiteral("：") + cause;
}

// The cause of a photo the reader refused: a file at path that cannot be opened (or is no
// regular file, whose open could wait for ever) cannot be read; any other was refused by the
// reader.
QString RefusalCause(const QString& path = QString())
{
    QFile file(path);
    const bool unreadable =
        !path.isEmpty() && !(QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly));
    return unreadable ? QStringLiteral("文件无法读取") : QStringLiteral("照片已损坏或过大");
}

// Over the window that opens the case (none in a program without one).
void WarnOverWindow(const QString& text)
{
    QMessageBox::warning(mVUtilityTool::GetMainWnd(), QString(), text, QMessageBox::Ok);
}

// One warning for a batch of photos, not one a photo: the downloads that met a full disk or
// failed, and the photos the reader refused (their slots stay empty), each photo named on a
// line of its own under its failure.
void WarnAboutPhotos(const mVCasePhotos::DownloadFailures& download, const QStringList& refused)
{
    QStringList missed;
    for (auto it = download.missed.cbegin(); it != download.missed.cend(); ++it)
        missed << PhotoLine(it.key(), mVRestfulApi::FailureCause(it.value()));
    QStringList lines;
    if (download.diskFull || !missed.isEmpty())
        lines << mVRestfulApi::DownloadWarning(QStringLiteral("病例照片下载失败"),
                                               download.diskFull)
              << missed;
    if (!refused.isEmpty())
        lines << QStringLiteral("病例照片无法读取") << refused;
    if (!lines.isEmpty())
        WarnOverWindow(lines.join(QLatin1Char('\n')));
}
} // namespace

mVCurrentCase* mVCurrentCase::GetInstance()
{
    static mVCurrentCase instance;
    return &instance;
}

mVCurrentCase::mVCurrentCase() = default;

mVCurrentCase::~mVCurrentCase()
{
    Reset();
}

void mVCurrentCase::SetCaseRoot(const QString& path)
{
    m_online = false;
    m_caseRoot = QDir(path);
    if (!SplitCaseRoot(path, m_caseNo, m_patientNo, m_patientName))
    {
        QMessageBox::warning(mVUtilityTool::GetMainWnd(), QString(),
                             QString::fromUtf8("确认文件夹名称: 病例编号-患者姓名"),
                             QMessageBox::Ok);
    }
}

bool mVCurrentCase::SplitCaseRoot(const QString& path, QString& caseNo, QString& patientNo,
                                  QString& patientName)
{
    const QDir root(path);
    caseNo = root.dirName();
    const QString parentName =
        QFileInfo(QDir::cleanPath(root.absolutePath() + QStringLiteral("/.."))).fileName();
    const int hyphen = parentName.lastIndexOf(QLatin1Char('-'));
    if (hyphen < 0)
        return false;
    patientNo = parentName.left(hyphen);
    patientName = parentName.mid(hyphen + 1);
    return true;
}

QString mVCurrentCase::CaseFilePathName(const QString& root, const QString& patientNo,
                                        const QString& caseNo, mV::FileType type)
{
    return QStringLiteral("%1/%2-%3.%4")
        .arg(root, patientNo, caseNo, QString::fromStdString(mV::ConvertFileTypeExtension(type)));
}

QPixmap* mVCurrentCase::GetPhoto(mV::CaseImageType type) const
{
    return m_photos.value(type, nullptr);
}

QString mVCurrentCase::GetModelPathName() const
{
    return CaseFilePathName(m_caseRoot.path(), m_patientNo, m_caseNo, mV::ModelFile);
}

QString mVCurrentCase::GetMeasurePathName() const
{
    return CaseFilePathName(m_caseRoot.path(), m_patientNo, m_caseNo, mV::MeasureFile);
}

QString mVCurrentCase::GetFaceModelPathName() const
{
    return m_caseRoot.path() + QStringLiteral("/scan_face.ply");
}

QString mVCurrentCase::GetRawSTLPathName(bool upper) const
{
    return m_caseRoot.path() +
           (upper ? QStringLiteral("/raw_upperJaw.stl") : QStringLiteral("/raw_lowerJaw.stl"));
}

QString mVCurrentCase::GetRefinedSTLPathName(bool upper) const
{
    return m_caseRoot.path() +
           (upper ? QStringLiteral("/upperJaw.stl") : QStringLiteral("/lowerJaw.stl"));
}

QString mVCurrentCase::GetPhotoPathName(mV::CaseImageType type) const
{
    return m_caseRoot.path() + QLatin1Char('/') + mVCasePhotos::FileName(type);
}

bool mVCurrentCase::IsSameCase(const QString& patientNo, const QString& caseNo) const
{
    return patientNo == m_patientNo && caseNo == m_caseNo;
}

bool mVCurrentCase::IsShowTrackBtn() const
{
    return !m_jawLowerTrackUrl.isEmpty() && !m_jawUpperUrl.isEmpty();
}

bool mVCurrentCase::LoadCasePhoto()
{
    return m_online ? LoadCasePhotoOnline() : LoadCasePhotoOffline();
}

void mVCurrentCase::StorePhoto(mV::CaseImageType type, QPixmap* photo)
{
    delete m_photos.value(type, nullptr);
    m_photos.insert(type, photo);
}

bool mVCurrentCase::LoadCasePhotoOffline()
{
    QMap<mV::CaseImageType, QString> paths;
    for (int type = mV::FrontalRepose; type <= mV::Panoramic; ++type)
    {
        const auto kind = static_cast<mV::CaseImageType>(type);
        const QString path = GetPhotoPathName(kind);
        if (QFileInfo::exists(path))
            paths.insert(kind, path);
    }
    QStringList refused;
    mVCasePhotos::ReadAll(
        paths,
        [this, &refused, &paths](mV::CaseImageType type, std::unique_ptr<QPixmap> photo)
        {
            if (photo->isNull())
                refused << PhotoLine(type, RefusalCause(paths.value(type)));
            StorePhoto(type, photo.release());
        });
    WarnAboutPhotos({}, refused);
    return m_photos.size() == 11;
}

bool mVCurrentCase::LoadCasePhotoOnline()
{
    QMap<mV::CaseImageType, QString> urls;
    const mVRestfulApi* api = mVRestfulApi::GetInstance();
    if (!api->QueryPhotoUrl(m_caseNo, urls))
    {
        // Without their addresses no photo comes: the case is not taken for one without photos.
        // A closing window called the query off, which is no failure to tell.
        if (!mVCallOff::IsCalledOff())
            WarnOverWindow(mVRestfulApi::FailureWarning(QStringLiteral("病例照片获取失败"),
                                                        api->LastFailure()));
        return false;
    }
    DownloadPhotos(urls);
    return m_photos.size() == 11;
}

bool mVCurrentCase::LoadCasePhotoFromRaw(const stCaseRawData& data)
{
    DownloadPhotos(mVCasePhotos::AddressesOf(data.recipe));
    return m_photos.size() == 11;
}

void mVCurrentCase::DownloadPhotos(const QMap<mV::CaseImageType, QString>& urls)
{
    QStringList refused;
    const mVCasePhotos::DownloadFailures failures = mVCasePhotos::Download(
        urls,
        [this, &refused](mV::CaseImageType type, std::unique_ptr<QPixmap> photo)
        {
            if (photo->isNull())
                refused << PhotoLine(type, RefusalCause());
            StorePhoto(type, photo.release());
        });
    WarnAboutPhotos(failures, refused);
}

void mVCurrentCase::SetMonitorPhotos(const QMap<QString, QString>& photos)
{
    QMap<mV::CaseImageType, QString> urls;
    for (int type = mV::FrontalRepose; type <= mV::Panoramic; ++type)
    {
        const auto kind = static_cast<mV::CaseImageType>(type);
        const QString url = photos.value(mVCasePhotos::ServerKey(kind));
        if (!url.isEmpty())
            urls.insert(kind, url);
    }
    DownloadPhotos(urls);
}

mVImage* mVCurrentCase::LoadCaseImage(mV::CaseImageType type) const
{
    const QPixmap* photo = GetPhoto(type);
    if (photo == nullptr)
        return nullptr;
    // The kit takes packed rows of B, G, R, A: a 32-bit layout for every photo.
    const QImage image = photo->toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<unsigned char> bytes;
    const int rowBytes = image.width() * 4;
    bytes.reserve(static_cast<size_t>(rowBytes) * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        bytes.insert(bytes.end(), image.constScanLine(y), image.constScanLine(y) + rowBytes);
    auto* result = new mVImage;
    result->CreateFromQImageFormat(image.width(), image.height(), 32, bytes.data());
    return result;
}

void mVCurrentCase::Reset()
{
    m_online = true;
    qDeleteAll(m_photos);
    m_photos.clear();
}

const std::vector<QString mVCurrentCase::*>& mVCurrentCase::TextFields()
{
    static const std::vector<QString mVCurrentCase::*> fields{
        &mVCurrentCase::m_patientNo,        &mVCurrentCase::m_caseNo,
        &mVCurrentCase::m_patientName,      &mVCurrentCase::m_approval,
        &mVCurrentCase::m_planId,           &mVCurrentCase::m_recipeType,
        &mVCurrentCase::m_upperModelUrl,    &mVCurrentCase::m_lowerModelUrl,
        &mVCurrentCase::m_jawLowerTrackUrl, &mVCurrentCase::m_jawUpperUrl,
        &mVCurrentCase::m_doctorName,       &mVCurrentCase::m_caseCurrentStage,
        &mVCurrentCase::m_caseId,           &mVCurrentCase::m_treatmentVersionMain};
    return fields;
}

mVCurrentCase::Snapshot mVCurrentCase::MakeSnapshot() const
{
    Snapshot snapshot;
    snapshot.m_online = m_online;
    snapshot.m_caseRoot = m_caseRoot;
    for (QString mVCurrentCase::*field : TextFields())
        snapshot.m_texts.push_back(this->*field);
    for (auto it = m_photos.cbegin(); it != m_photos.cend(); ++it)
        snapshot.m_photos.insert(it.key(), *it.value());
    return snapshot;
}

void mVCurrentCase::Restore(const Snapshot& snapshot)
{
    m_online = snapshot.m_online;
    m_caseRoot = snapshot.m_caseRoot;
    const std::vector<QString mVCurrentCase::*>& fields = TextFields();
    for (size_t i = 0; i < fields.size(); ++i)
        this->*fields[i] = snapshot.m_texts[i];
    qDeleteAll(m_photos);
    m_photos.clear();
    for (auto it = snapshot.m_photos.cbegin(); it != snapshot.m_photos.cend(); ++it)
        m_photos.insert(it.key(), new QPixmap(it.value()));
}
