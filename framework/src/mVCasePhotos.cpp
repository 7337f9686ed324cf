#include "framework/src/mVCasePhotos.h"

#include "framework/mVRestfulApi.h"
#include "framework/src/mVHttpPolicy.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace mVCasePhotos
{
namespace
{
constexpr int kMaxSide = 10000;
// Decoded pixels a photo may hold, far above any clinical camera: 160 MB at 4 bytes a pixel.
constexpr qint64 kMaxPixels = 40'000'000;
// How many photos download at once, and how often the waiting window handles its events (ms).
constexpr size_t kParallelFetches = 6;
constexpr int kPollMs = 10;

// A progressive JPEG, or one whose first scan leaves components out, is decoded from
// coefficient buffers of the whole image (2 bytes a coefficient, whatever the output scale),
// and every scan runs over all of them. A photo may need at most this much of them: a
// 40-megapixel colour photo with its chroma halved both ways takes 120 MB. The same amount is
// shared by the photos decoding at once, so larger buffers wait for each other.
constexpr int kCoefficientMiB = 128;
// Ordinary progressive JPEGs have about ten scans.
constexpr int kMaxScans = 100;
constexpr qint64 kMiB = 1024 * 1024;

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

// The MiB of coefficient buffers the shared amount has given out.
QSemaphore& CoefficientBudget()
{
    static QSemaphore budget(kCoefficientMiB);
    return budget;
}

// What decoding a JPEG costs, read from its markers: the frame and the scans.
struct JpegLayout
{
    bool progressive = false;
    int width = 0;
    int height = 0;
    struct Component
    {
        int h;
        int v;
    };
    std::vector<Component> components;
    int firstScanComponents = 0;
    int scans = 0;
};

// Reads a device a buffer at a time, counting what it took.
class ByteSource
{
public:
    explicit ByteSource(QIODevice& device) : m_device(device) {}
    // The next byte; -1 at the end.
    int Next()
    {
        if (m_at == m_end)
        {
            const qint64 got = m_device.read(m_buffer.data(), qint64(m_buffer.size()));
            if (got <= 0)
                return -1;
            m_at = 0;
            m_end = size_t(got);
        }
        return static_cast<unsigned char>(m_buffer[m_at++]);
    }
    // A big-endian 16-bit word; -1 at the end.
    int Word()
    {
        const int high = Next();
        const int low = Next();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }
    bool Skip(int count)
    {
        for (int i = 0; i < count; ++i)
            if (Next() < 0)
                return false;
        return true;
    }

private:
    QIODevice& m_device;
    std::vector<char> m_buffer = std::vector<char>(65536);
    size_t m_at = 0;
    size_t m_end = 0;
};

// Walks the markers from SOI to EOI (or the end of the file), skipping each scan's coded data;
// an empty string, or why the JPEG is refused. Only the frame types cameras and editors write
// (baseline, extended sequential and progressive, Huffman-coded) are taken.
QString ReadJpegLayout(QIODevice& device, JpegLayout& layout)
{
    ByteSource in(device);
    if (in.Next() != 0xFF || in.Next() != 0xD8)
        return QStringLiteral("no JPEG start");
    int marker = 0;
    bool framed = false;
    while (true)
    {
        if (marker == 0)
        {
            int byte = in.Next();
            if (byte != 0xFF)
                return byte < 0 ? QString() : QStringLiteral("bytes between its markers");
            while ((byte = in.Next()) == 0xFF)
            {
            }
            if (byte < 0)
                return {};
            marker = byte;
        }
        if (marker == 0xD9)
            return {};
        const int current = std::exchange(marker, 0);
        if (current == 0x01 || (current >= 0xD0 && current <= 0xD7))
            continue; // stand-alone markers
        const int length = in.Word();
        if (length < 2)
            return length < 0 ? QString() : QStringLiteral("a marker segment shorter than 2");
        const bool frame = current >= 0xC0 && current <= 0xCF && current != 0xC4 &&
                           current != 0xC8 && current != 0xCC;
        if (frame)
        {
            if (current > 0xC2)
                return QStringLiteral("a JPEG coding photos do not use");
            if (framed)
                return QStringLiteral("a second frame header");
            framed = true;
            layout.progressive = current == 0xC2;
            const int precision = in.Next();
            layout.height = in.Word();
            layout.width = in.Word();
            const int count = in.Next();
            if (precision < 0 || layout.height < 0 || layout.width < 0 || count < 0 ||
                length != 8 + 3 * count)
                return QStringLiteral("a broken frame header");
            for (int c = 0; c < count; ++c)
            {
                in.Next();
                const int sampling = in.Next();
                if (in.Next() < 0 || sampling < 0)
                    return QStringLiteral("a broken frame header");
                layout.components.push_back(
                    {std::max(1, sampling >> 4), std::max(1, sampling & 15)});
            }
            continue;
        }
        if (current != 0xDA)
        {
            if (!in.Skip(length - 2))
                return {};
            continue;
        }
        if (!framed)
            return QStringLiteral("a scan before the frame header");
        if (++layout.scans > kMaxScans)
            return QStringLiteral("more than %1 scans").arg(kMaxScans);
        const int count = in.Next();
        if (layout.scans == 1)
            layout.firstScanComponents = count;
        if (count < 0 || !in.Skip(length - 3))
            return {};
        // The coded data runs to the next marker other than a stuffed zero or a restart.
        int byte = in.Next();
        while (byte >= 0)
        {
            if (byte != 0xFF)
            {
                byte = in.Next();
                continue;
            }
            byte = in.Next();
            while (byte == 0xFF)
                byte = in.Next();
            if (byte > 0 && (byte < 0xD0 || byte > 0xD7))
            {
                marker = byte;
                break;
            }
            if (byte >= 0)
                byte = in.Next();
        }
        if (byte < 0)
            return {};
    }
}

// The bytes of whole-image coefficient buffers the decoder keeps for the JPEG (as libjpeg
// lays them out: blocks of 64 coefficients, each component's rows and columns of blocks
// rounded up to its sampling factors); 0 when it decodes in one pass.
qint64 CoefficientBytes(const JpegLayout& layout)
{
    if (!layout.progressive && layout.firstScanComponents >= int(layout.components.size()))
        return 0;
    int hMax = 1;
    int vMax = 1;
    for (const JpegLayout::Component& c : layout.components)
    {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    const auto blocks = [](qint64 pixels, int factor, int most, int round)
    {
        const qint64 count = (pixels * factor + 8 * most - 1) / (8 * most);
        return (count + round - 1) / round * round;
    };
    qint64 bytes = 0;
    for (const JpegLayout::Component& c : layout.components)
        bytes += blocks(layout.width, c.h, hMax, c.h) * blocks(layout.height, c.v, vMax, c.v) * 128;
    return bytes;
}

// How many of a photo's budgeted pixels one pixel costs: Qt decodes a PNG of 16-bit colour at
// 8 bytes a pixel, twice the 4 the budget is counted in.
int PixelWeight(const QByteArray& header)
{
    // The header chunk comes first: 8 bytes of signature, length, "IHDR", width, height,
    // then the bit depth and the colour type (0: grey alone).
    if (header.size() < 26 || header.mid(12, 4) != "IHDR")
        return 1;
    const int depth = uchar(header[24]);
    const int colour = uchar(header[25]);
    return depth == 16 && colour != 0 ? 2 : 1;
}

// The size a photo is decoded at within the budget, each pixel counted weight times: its own,
// or half of it for a JPEG, which its decoder scales down while decoding; invalid when the
// photo is refused.
QSize DecodedSize(const QImageReader& reader, const QSize& size, int weight)
{
    if (!size.isValid())
    {
        qDebug() << "photo refused: not an image, or its header does not tell its size";
        return {};
    }
    if (size.width() > kMaxSide || size.height() > kMaxSide)
    {
        qDebug() << "photo refused: more than" << kMaxSide << "pixels on a side";
        return {};
    }
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels * weight <= kMaxPixels)
        return size;
    // A quarter of the pixels is within the budget whenever each side is within kMaxSide.
    static_assert(qint64(kMaxSide / 2 + 1) * (kMaxSide / 2 + 1) <= kMaxPixels);
    if (reader.format() == "jpeg")
        return QSize(size.width() / 2, size.height() / 2);
    // Other decoders would hold the whole image before scaling it.
    if (weight > 1)
        qDebug() << "photo refused: more than" << kMaxPixels / weight << "pixels of 16-bit colour";
    else
        qDebug() << "photo refused: more than" << kMaxPixels << "pixels";
    return {};
}

// Takes the image over, so a large photo is not held twice; a null image gives a null pixmap.
std::unique_ptr<QPixmap> PixmapOf(QImage image)
{
    return std::make_unique<QPixmap>(QPixmap::fromImage(std::move(image)));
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

QImage ReadImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        qDebug() << "photo refused: the file cannot be read";
        return {};
    }
    if (file.size() > mVHttpPolicy::kMaxPhotoBytes)
    {
        qDebug() << "photo refused: more than" << mVHttpPolicy::kMaxPhotoBytes << "bytes";
        return {};
    }
    // Photos come as JPEG or PNG; Qt would pick any of its readers by the content (an icon's
    // directory, for one, tells another size than the picture inside decodes at).
    const QByteArray header = file.peek(26);
    const QByteArray magic = header.left(8);
    QByteArray format;
    if (magic.startsWith("\xFF\xD8\xFF"))
        format = "jpeg";
    else if (magic == QByteArray("\x89PNG\r\n\x1A\n", 8))
        format = "png";
    else
    {
        qDebug() << "photo refused: neither a JPEG nor a PNG";
        return {};
    }
    qint64 coefficientBytes = 0;
    if (format == "jpeg")
    {
        JpegLayout layout;
        const QString refusal = ReadJpegLayout(file, layout);
        if (!refusal.isEmpty())
        {
            qDebug() << "photo refused:" << qPrintable(refusal);
            return {};
        }
        coefficientBytes = CoefficientBytes(layout);
        if (coefficientBytes > kCoefficientMiB * kMiB)
        {
            qDebug() << "photo refused: decoding it takes" << coefficientBytes
                     << "bytes of coefficients, more than" << kCoefficientMiB * kMiB;
            return {};
        }
        if (!file.seek(0))
            return {};
    }
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    const QSize decoded = DecodedSize(reader, size, format == "png" ? PixelWeight(header) : 1);
    if (!decoded.isValid())
        return {};
    if (decoded != size)
        reader.setScaledSize(decoded);
    const int reserved = int((coefficientBytes + kMiB - 1) / kMiB);
    QSemaphoreReleaser release;
    if (reserved > 0)
    {
        CoefficientBudget().acquire(reserved);
        release = QSemaphoreReleaser(CoefficientBudget(), reserved);
    }
    QImage image;
    reader.read(&image);
    return image;
}

std::unique_ptr<QPixmap> Read(const QString& path)
{
    return PixmapOf(ReadImage(path));
}

bool Download(const QMap<mV::CaseImageType, QString>& urls,
              const std::function<void(mV::CaseImageType, std::unique_ptr<QPixmap>)>& store)
{
    QTemporaryDir folder;
    if (!folder.isValid())
    {
        qDebug() << "photos not downloaded: no temporary folder:" << folder.errorString();
        return folder.errorString() == qt_error_string(ENOSPC) ||
               folder.errorString() == qt_error_string(EDQUOT);
    }
    struct Fetch
    {
        mV::CaseImageType type;
        QString url;
        QString local;
        bool arrived = false;
        bool diskFull = false;
        QImage image;
    };
    std::vector<Fetch> fetches;
    for (auto it = urls.cbegin(); it != urls.cend(); ++it)
    {
        const QString name = SafeFileName(it.value());
        // Addresses may end in the same name (one per folder on the server): each photo is
        // stored under its kind as well.
        if (!it.value().isEmpty() && !name.isEmpty())
            fetches.push_back({it.key(), it.value(),
                               folder.filePath(QStringLiteral("%1-%2").arg(it.key()).arg(name)),
                               false, false, QImage()});
    }
    {
        // The photos are fetched and decoded side by side, each on a thread of a pool of our own
        // (every download makes its own network manager), while the window keeps painting. The
        // pool ends its threads before the folder goes.
        QThreadPool pool;
        pool.setMaxThreadCount(
            static_cast<int>(std::min<size_t>(fetches.size(), kParallelFetches)));
        for (Fetch& fetch : fetches)
            pool.start(
                [&fetch]
                {
                    fetch.arrived = mVRestfulApi::GetInstance()->DownloadPhoto(
                        fetch.url, fetch.local, &fetch.diskFull);
                    if (fetch.arrived)
                        fetch.image = ReadImage(fetch.local);
                });
        while (!pool.waitForDone(kPollMs))
            QCoreApplication::processEvents();
    }
    bool diskFull = false;
    for (Fetch& fetch : fetches)
    {
        if (fetch.arrived)
            store(fetch.type, PixmapOf(std::move(fetch.image)));
        diskFull = diskFull || fetch.diskFull;
    }
    return diskFull;
}
} // namespace mVCasePhotos
