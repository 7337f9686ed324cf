/*
 * Gathers stateless helpers for paths, widget lookup, text, images and logging. Most paths are
 * built from the executable's folder, while the export folder starts from the configured work
 * directory. Both image loaders end in LoadImageLocal, which turns a QImage into the tightly
 * packed pixels that mVImage takes.
 */
#include "framework/mVUtilityTool.h"

#include "framework/mVMainWnd.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVTabView.h"
#include "framework/src/mVCasePhotos.h"
#include "kit/mVImage.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <iostream>
#include <vector>

namespace
{
QString AppDir()
{
    return QCoreApplication::applicationDirPath();
}

// Packs the rows of image (bytesPerPixel each pixel, scanlines may be padded) one after
// the other, as the kit's image expects them.
std::vector<unsigned char> PackedRows(const QImage& image, int bytesPerPixel)
{
    // Widening before the multiplication keeps the size of a large image from overflowing int.
    const size_t rowBytes = static_cast<size_t>(image.width()) * bytesPerPixel;
    std::vector<unsigned char> bytes(rowBytes * image.height());
    // QImage aligns scanlines to 4 bytes: a 24-bit row 3 pixels wide has 9 bytes of pixels but
    // takes up 12, so one copy of the whole buffer would carry the padding along.
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), rowBytes, bytes.begin() + rowBytes * y);
    return bytes;
}
} // namespace

std::string mVUtilityTool::ConvertPathName(const QString& path)
{
    // The result suits narrow-character file functions; characters the local encoding lacks do not
    // survive.
    return path.toLocal8Bit().toStdString();
}

QString mVUtilityTool::GetAttachGeoDir()
{
    return QStringLiteral("%1/%2").arg(AppDir(), QStringLiteral("mva"));
}

QString mVUtilityTool::GetBracketZipFile(const QString& fileName)
{
    return QStringLiteral("%1/%2/%3").arg(AppDir(), QStringLiteral("mvb"), fileName);
}

QString mVUtilityTool::GetExportDir(const QString& subject)
{
    const QString subjectDir = mVSystemConfig::GetInstance()->GetWorkDir() + '/' + subject;
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QDir dir(subjectDir);
    // mkpath also creates the subject folder and the work directory when they are missing.
    if (!dir.exists(date))
        dir.mkpath(date);
    return subjectDir + '/' + date;
}

QString mVUtilityTool::GetFontDir()
{
    return AppDir() + QStringLiteral("/arial.ttf");
}

QString mVUtilityTool::GetSampleCaseDir()
{
    return AppDir() + QStringLiteral("/0001/P1");
}

mVMainWnd* mVUtilityTool::GetMainWnd()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        if (auto* mainWnd = qobject_cast<mVMainWnd*>(widget))
            return mainWnd;
    }
    return nullptr;
}

mVTabView* mVUtilityTool::GetOwnerTabView(const QWidget* widget)
{
    // The search starts at the parent, so a view passed in yields the view around it, not itself.
    for (QWidget* ancestor = widget ? widget->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget())
    {
        if (auto* view = dynamic_cast<mVTabView*>(ancestor))
            return view;
    }
    return nullptr;
}

int mVUtilityTool::GetTextHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}

QString mVUtilityTool::ShortText(const QString& text, int maxChars)
{
    Q_ASSERT(maxChars > 1);
    if (text.size() <= maxChars)
        return text;
    // Lengths count UTF-16 units, and a surrogate pair must not be split. With maxChars 4, "abc"
    // followed by a two-unit character and "d" has its high surrogate at index 3, so the cut moves
    // to 3 and gives "abc" plus the ellipsis. The result can be one unit longer than maxChars.
    const int cut = text.at(maxChars - 1).isHighSurrogate() ? maxChars - 1 : maxChars;
    return text.left(cut) + QChar(0x2026);
}

bool mVUtilityTool::IsZipCompressed(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::cerr << "无法打开文件：" << path << std::endl;
        return false;
    }
    char magic[4] = {};
    // A file shorter than four bytes cannot hold the signature and counts as not zipped.
    if (!in.read(magic, sizeof magic))
        return false;
    // 3, 4 begins an archive's first entry; 5, 6 is the end record, which comes first in an empty
    // archive.
    return magic[0] == 'P' && magic[1] == 'K' &&
           ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

std::unique_ptr<mVImage> mVUtilityTool::LoadImageFromResource(const QTemporaryDir& folder,
                                                              const QString& resourcePath)
{
    const QString fileName = resourcePath.mid(resourcePath.lastIndexOf('/') + 1);
    const QString target = folder.path() + '/' + fileName;
    // QFile::copy never overwrites, so a second resource with the same file name needs another
    // folder, or the result is null.
    if (!QFile::copy(resourcePath, target))
        return nullptr;
    return LoadImageLocal(target);
}

std::unique_ptr<mVImage> mVUtilityTool::LoadImageLocal(const QString& path)
{
    QImage image = mVCasePhotos::ReadImage(path);
    if (image.isNull())
        return nullptr;

    // The kit's image takes packed rows of B, G, R (A): 32-bit Qt layouts as they are,
    // 24-bit ones as B, G, R, everything else (grey, palette, 16-bit) widened to 32 bits.
    int bitsPerPixel = 32;
    // Both 24-bit layouts come out as BGR888; for an image already in that layout the conversion
    // changes nothing.
    if (image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_BGR888)
    {
        image = image.convertToFormat(QImage::Format_BGR888);
        bitsPerPixel = 24;
    }
    else if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    {
        // Keeping alpha only where the source has it also turns premultiplied colours back into
        // plain ones.
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    }
    const std::vector<unsigned char> bytes = PackedRows(image, bitsPerPixel / 8);
    auto result = std::make_unique<mVImage>();
    result->CreateFromQImageFormat(image.width(), image.height(), bitsPerPixel, bytes.data());
    return result;
}

bool mVUtilityTool::WriteLog(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Append creates a missing file and keeps earlier entries. False means that the file could not
    // be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    file.write("[" + stamp.toUtf8() + "] ");
    file.write(data);
    file.write("\n\n");
    return true;
}
