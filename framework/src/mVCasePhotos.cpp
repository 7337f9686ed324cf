#include "framework/src/mVCasePhotos.h"

#include "framework/mVRestfulApi.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>

namespace mVCasePhotos
{
namespace
{
constexpr int kMaxSide = 10000;

const char* const kFileNames[] = {"FrontalRepose.jpg", "FrontalSmile.jpg", "Profile.jpg",
                                  "ProfileSmile.jpg",  "Upper.jpg",        "Lower.jpg",
                                  "Right.jpg",         "Anterior.jpg",     "Left.jpg",
                                  "Cephalometric.jpg", "Panoramic.jpg"};
// The server's key number of each kind, FrontalRepose first.
constexpr int kServerKeys[] = {2, 3, 1, 11, 4, 5, 6, 7, 8, 9, 10};

// The address's file name when it stays inside a folder; empty otherwise.
QString SafeFileName(const QString& url)
{
    const QString name = QUrl(url).fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return {};
    return name;
}
} // namespace

QString FileName(int type)
{
    if (type < mV::FrontalRepose || type > mV::Panoramic)
        return {};
    return QString::fromLatin1(kFileNames[type - 1]);
}

QString ServerKey(mV::CaseImageType type)
{
    return QStringLiteral("photo%1").arg(kServerKeys[type - 1]);
}

std::unique_ptr<QPixmap> Read(const QString& path)
{
    auto pixmap = std::make_unique<QPixmap>();
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        return pixmap;
    QImage image;
    if (reader.read(&image))
        pixmap->convertFromImage(image);
    return pixmap;
}

void Download(const QMap<mV::CaseImageType, QString>& urls,
              const std::function<void(mV::CaseImageType, std::unique_ptr<QPixmap>)>& store)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return;
    for (auto it = urls.cbegin(); it != urls.cend(); ++it)
    {
        const QString name = SafeFileName(it.value());
        if (it.value().isEmpty() || name.isEmpty())
            continue;
        const QString local = QStringLiteral("%1/%2").arg(folder.path(), name);
        if (mVRestfulApi::GetInstance()->DownloadFile(it.value(), local))
            store(it.key(), Read(local));
    }
}
} // namespace mVCasePhotos
