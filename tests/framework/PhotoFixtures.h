#pragma once
// Hostile photo files built by the tests: an icon wrapping a PNG, JPEGs written marker by
// marker (any size, component count and number of scans in a few hundred bytes), the debug
// lines a refusal prints, and the process's peak memory.

#include "common/PeakMemory.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace test_framework
{
inline void AppendWord(QByteArray& bytes, int word)
{
    bytes.append(char(word >> 8)).append(char(word & 0xFF));
}

inline void AppendLittle(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// An icon file of one entry whose picture is the PNG (the icon's directory states 64 x 64).
inline QByteArray IcoWrapping(const QByteArray& png)
{
    QByteArray ico;
    AppendLittle(ico, 0, 2); // reserved
    AppendLittle(ico, 1, 2); // an icon
    AppendLittle(ico, 1, 2); // one entry
    ico.append(char(64)).append(char(64)).append(char(0)).append(char(0));
    AppendLittle(ico, 1, 2);  // planes
    AppendLittle(ico, 32, 2); // bits a pixel
    AppendLittle(ico, quint32(png.size()), 4);
    AppendLittle(ico, 22, 4); // where the picture starts
    return ico + png;
}

inline QByteArray PngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The PNG with its header chunk stating width x height (and its checksum made again): a
// small file that states a large picture.
inline QByteArray WithPngSize(QByteArray png, quint32 width, quint32 height)
{
    for (int i = 0; i < 4; ++i)
    {
        png[16 + i] = char((width >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = char((height >> (24 - 8 * i)) & 0xFF);
    }
    // CRC-32 of the chunk's type and data, as PNG defines it.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i)
    {
        crc ^= uchar(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return png;
}

// A JPEG of width x height with the given components (the first sampled sampling x sampling,
// the others 1 x 1), baseline or progressive, whose one scan (the DC of every component, or
// the whole of a baseline image) comes `scans` times. Every block codes zero: the few coded
// bytes each scan carries run out, and the decoder fills in the rest with zeros, so the image
// decodes as one flat grey (or colour) whatever its size.
inline QByteArray ForgedJpeg(int width, int height, int components, bool progressive, int scans,
                             int sampling = 1)
{
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg.append("\xFF\xDB", 2); // quantisation table 0: all ones
    AppendWord(jpeg, 67);
    jpeg.append(char(0)).append(QByteArray(64, char(1)));
    jpeg.append(progressive ? "\xFF\xC2" : "\xFF\xC0", 2);
    AppendWord(jpeg, 8 + 3 * components);
    jpeg.append(char(8));
    AppendWord(jpeg, height);
    AppendWord(jpeg, width);
    jpeg.append(char(components));
    for (int c = 0; c < components; ++c)
        jpeg.append(char(c + 1)).append(char(c == 0 ? sampling * 17 : 0x11)).append(char(0));
    // Huffman tables 0 (DC and AC): one code, "0", for the symbol 0 (no difference; end of
    // block).
    for (const char tableClass : {char(0x00), char(0x10)})
    {
        jpeg.append("\xFF\xC4", 2);
        AppendWord(jpeg, 2 + 1 + 16 + 1);
        jpeg.append(tableClass).append(char(1)).append(QByteArray(15, char(0))).append(char(0));
    }
    for (int s = 0; s < scans; ++s)
    {
        jpeg.append("\xFF\xDA", 2);
        AppendWord(jpeg, 6 + 2 * components);
        jpeg.append(char(components));
        for (int c = 0; c < components; ++c)
            jpeg.append(char(c + 1)).append(char(0));
        jpeg.append(char(0)).append(char(progressive ? 0 : 63)).append(char(0));
        jpeg.append(QByteArray(16, char(0)));
    }
    return jpeg.append("\xFF\xD9", 2);
}

// Collects the debug lines the program prints while it lives.
class DebugLines
{
public:
    DebugLines() { s_next = qInstallMessageHandler(Record); }
    ~DebugLines() { qInstallMessageHandler(s_next); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;
    QStringList Take()
    {
        QMutexLocker lock(&Mutex());
        QStringList lines;
        lines.swap(Lines());
        return lines;
    }
    // Whether a line taken so far holds the text.
    bool Saw(const QString& text)
    {
        m_taken += Take();
        return !m_taken.filter(text).isEmpty();
    }
    QString All() const { return m_taken.join(QLatin1Char('|')); }

private:
    static QMutex& Mutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&Mutex());
            Lines().append(message);
        }
        s_next(type, context, message);
    }
    static inline QtMessageHandler s_next = nullptr;
    QStringList m_taken;
};

using test_common::ResetPeakRss;
using test_common::StatusKiB;
} // namespace test_framework
