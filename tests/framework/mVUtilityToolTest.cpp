/*
 * Checks the static helpers for paths, zip detection, photo loading, logging, text and widget
 * lookup. Most file tests build their input in a temporary folder, hand its path to the helper and
 * compare the answer with the known source; a loaded photo is compared pixel by pixel, and a
 * refused one also by the debug line it leaves. The export tests set the work folder in the shared
 * configuration singleton, where it stays after the test. The font and widget tests need a running
 * QApplication.
 */
#include "framework/mVUtilityTool.h"

#include "PhotoFixtures.h"
#include "framework/mVMainWnd.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVTabView.h"
#include "kit/mVImage.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
QString AppDir()
{
    return QCoreApplication::applicationDirPath();
}

// Replaces what the file held. The file is closed when the function returns, so a caller can read
// it straight away.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(mVUtilityToolTest, PathsBesideTheProgram)
{
    EXPECT_EQ(mVUtilityTool::GetAttachGeoDir(), AppDir() + "/mva");
    EXPECT_EQ(mVUtilityTool::GetBracketZipFile("kit.zip"), AppDir() + "/mvb/kit.zip");
    // Despite its name this gives the path of the font file, not of a folder.
    EXPECT_EQ(mVUtilityTool::GetFontDir(), AppDir() + "/arial.ttf");
    EXPECT_EQ(mVUtilityTool::GetSampleCaseDir(), AppDir() + "/0001/P1");
    // The path comes back unchanged, with the blank in it.
    EXPECT_EQ(mVUtilityTool::ConvertPathName("/data/case 7/a.mvd"), "/data/case 7/a.mvd");
}

TEST(mVUtilityToolTest, ExportDirIsDatedAndCreated)
{
    QTemporaryDir work;
    // The setting outlives this test while the temporary folder does not, so a test that needs a
    // work folder sets its own.
    mVSystemConfig::GetInstance()->SetWorkDir(work.path());
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString dir = mVUtilityTool::GetExportDir("123");
    EXPECT_EQ(dir, work.path() + "/123/" + today);
    EXPECT_TRUE(QDir(dir).exists());
    EXPECT_EQ(mVUtilityTool::GetExportDir("123"), dir); // an existing folder is kept
}

// An empty work folder puts the subject folder at the file system's root; a subject that names
// a temporary folder from the root keeps the test inside that folder.
TEST(mVUtilityToolTest, EmptyWorkDirStartsAtTheRoot)
{
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The canonical path has no links left in it, and mid(1) drops its leading slash: /tmp/ab
    // becomes tmp/ab, which the empty work folder and a slash turn back into /tmp/ab, with the
    // day's folder below it.
    const QString subject = QFileInfo(scratch.path()).canonicalFilePath().mid(1);
    mVSystemConfig::GetInstance()->SetWorkDir("");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(mVUtilityTool::GetExportDir(subject), '/' + subject + '/' + today);
    EXPECT_TRUE(QDir('/' + subject + '/' + today).exists());
}

struct ZipCase
{
    const char* name;
    QByteArray bytes;
    bool zip;
};

TEST(mVUtilityToolTest, ZipSignature)
{
    QTemporaryDir folder;
    // The lengths are given so that each array ends exactly where the case wants it. Four bytes
    // decide: the signature of a local file header, or of the end record with which an archive
    // without entries begins. The signature of a central directory entry also starts with PK but
    // does not count, and three bytes are too few.
    const ZipCase cases[] = {
        {"local-header", QByteArray("PK\x03\x04rest", 8), true},
        {"empty-archive", QByteArray("PK\x05\x06", 4), true},
        {"three-bytes", QByteArray("PK\x03", 3), false},
        {"empty", QByteArray(), false},
        {"other-record", QByteArray("PK\x01\x02....", 8), false},
        {"text", QByteArray("solid cube\n"), false},
    };
    for (const ZipCase& c : cases)
    {
        const QString path = folder.path() + '/' + c.name;
        WriteBytes(path, c.bytes);
        EXPECT_EQ(mVUtilityTool::IsZipCompressed(path.toStdString()), c.zip) << c.name;
    }
    // A file that cannot be opened is simply no zip.
    EXPECT_FALSE(mVUtilityTool::IsZipCompressed((folder.path() + "/missing").toStdString()));
}

// Loads an image written by Qt and checks the kit's image against the source pixels.
void ExpectSamePixels(const QImage& source, const mVImage& image)
{
    // The sizes are asserted first, since a failure returns here and keeps the loops from asking
    // for pixels the image does not have.
    ASSERT_EQ(image.Width(), source.width());
    ASSERT_EQ(image.Height(), source.height());
    for (int y = 0; y < source.height(); ++y)
    {
        for (int x = 0; x < source.width(); ++x)
        {
            const QRgb expected = source.pixel(x, y);
            // GetPixel takes the row first, QImage::pixel the column.
            const mVPixel& p = image.GetPixel(y, x);
            EXPECT_EQ(p.r, qRed(expected)) << x << "," << y;
            EXPECT_EQ(p.g, qGreen(expected)) << x << "," << y;
            EXPECT_EQ(p.b, qBlue(expected)) << x << "," << y;
        }
    }
}

// Red follows the column, green the row and blue both, so swapped axes or channels show up: column
// 1, row 2 gives 43, 127, 75. In a wider picture red passes 255 and qRgb keeps its low eight bits,
// so column 7 gives 283, stored as 27.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 * x + 3, 60 * y + 7, (x * 17 + y * 29) % 256));
    return image;
}

TEST(mVUtilityToolTest, LoadImageLocalConvertsEveryDepth)
{
    QTemporaryDir folder;
    const QImage colour = Pattern(5, 3);
    QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
    QImage palette = colour.convertToFormat(QImage::Format_Indexed8);
    const struct
    {
        const char* file;
        // Only refers to the images above, which have to live as long as the array.
        const QImage& image;
    } cases[] = {{"colour.png", colour}, {"grey.png", grey}, {"palette.png", palette}};
    for (const auto& c : cases)
    {
        const QString path = folder.path() + '/' + c.file;
        ASSERT_TRUE(c.image.save(path)) << c.file;
        const std::unique_ptr<mVImage> image = mVUtilityTool::LoadImageLocal(path);
        ASSERT_TRUE(image) << c.file;
        // Compares with the file as Qt reads it back, not with the colour pattern, because the
        // conversions to grey and to a palette change the colours.
        ExpectSamePixels(QImage(path), *image);
    }
}

// Both failures come back as a null pointer: a right extension on wrong content, and a file that
// is not there.
TEST(mVUtilityToolTest, LoadImageLocalFailsOnNonImages)
{
    QTemporaryDir folder;
    WriteBytes(folder.path() + "/x.png", "not an image");
    EXPECT_FALSE(mVUtilityTool::LoadImageLocal(folder.path() + "/x.png"));
    EXPECT_FALSE(mVUtilityTool::LoadImageLocal(folder.path() + "/missing.png"));
}

// Decoded within the photo budget of 40 million pixels: a larger JPEG at half its size,
// another format not at all.
TEST(mVUtilityToolTest, LoadImageLocalKeepsToThePhotoBudget)
{
    QTemporaryDir folder;
    // 7000 by 6000 is 42 million pixels, just over the budget; half of each side leaves 3500 by
    // 3000, or 10.5 million. At one byte a pixel the source itself takes about 42 MB.
    QImage large(7000, 6000, QImage::Format_Grayscale8);
    large.fill(128);
    ASSERT_TRUE(large.save(folder.path() + "/large.jpg"));
    ASSERT_TRUE(large.save(folder.path() + "/large.png"));
    // Frees the source before the decoding needs memory of its own.
    large = QImage();
    const std::unique_ptr<mVImage> halved =
        mVUtilityTool::LoadImageLocal(folder.path() + "/large.jpg");
    ASSERT_TRUE(halved);
    EXPECT_EQ(halved->Width(), 3500);
    EXPECT_EQ(halved->Height(), 3000);
    EXPECT_FALSE(mVUtilityTool::LoadImageLocal(folder.path() + "/large.png"));
}

// Only JPEG and PNG files are decoded, told by their content, and a JPEG only within the
// photo bounds: an icon wrapping a PNG, a PPM, a progressive JPEG of too many scans or one
// whose coefficients pass the decoding bound is refused, with a debug line saying why,
// whatever the file's name. The PNG inside the icon decodes as a file of its own.
TEST(mVUtilityToolTest, LoadImageLocalDecodesOnlyJpegAndPngWithinThePhotoBounds)
{
    QTemporaryDir folder;
    const QImage colour = Pattern(64, 48);
    // Used twice: wrapped in an icon, where it is refused, and at the end as a file of its own,
    // where it loads.
    const QByteArray png = test_framework::PngOf(colour);
    QByteArray ppm;
    {
        QBuffer buffer(&ppm);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(colour.convertToFormat(QImage::Format_RGB888).save(&buffer, "PPM"));
    }
    // The reason is the text expected after "photo refused: ". The scan case has 101 scans, one
    // more than allowed. The last case comes to 10000 x 10000 pixels x 4 components x 2 bytes a
    // coefficient = 800000000 bytes, although the forged file need not hold that much data.
    const struct
    {
        const char* file;
        QByteArray bytes;
        const char* reason;
    } refused[] = {
        {"icon.jpg", test_framework::IcoWrapping(png), "neither a JPEG nor a PNG"},
        {"rgb24.ppm", ppm, "neither a JPEG nor a PNG"},
        {"scans.jpg", test_framework::ForgedJpeg(64, 64, 1, true, 101), "more than 100 scans"},
        {"cmyk.jpg", test_framework::ForgedJpeg(10000, 10000, 4, true, 1),
         "decoding it takes 800000000 bytes of coefficients"},
    };
    // Stands before the loop, so that it is in place when the first photo is refused.
    test_framework::DebugLines lines;
    for (const auto& c : refused)
    {
        const QString path = folder.path() + '/' + c.file;
        WriteBytes(path, c.bytes);
        EXPECT_FALSE(mVUtilityTool::LoadImageLocal(path)) << c.file;
        EXPECT_TRUE(lines.Saw(QStringLiteral("photo refused: ") + c.reason))
            << c.file << ": " << qPrintable(lines.All());
    }
    // A PNG under a .jpg name loads, so the name plays no part and the icon was refused for its
    // wrapping. PNG loses nothing, hence the comparison with the pattern itself.
    WriteBytes(folder.path() + "/inner.jpg", png);
    const std::unique_ptr<mVImage> inner =
        mVUtilityTool::LoadImageLocal(folder.path() + "/inner.jpg");
    ASSERT_TRUE(inner);
    ExpectSamePixels(colour, *inner);
}

// The picture is copied into the folder under its own file name. Asking again with the copy in
// place gives null, so a caller has to keep the first image or use a fresh folder. A resource that
// does not exist gives null as well.
TEST(mVUtilityToolTest, LoadImageFromResourceCopiesOnce)
{
    QTemporaryDir folder;
    const std::unique_ptr<mVImage> first =
        mVUtilityTool::LoadImageFromResource(folder, "://res/PNG/step_container.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Width(), 32);
    EXPECT_EQ(first->Height(), 32);
    EXPECT_TRUE(QFile::exists(folder.path() + "/step_container.png"));
    EXPECT_FALSE(mVUtilityTool::LoadImageFromResource(folder, "://res/PNG/step_container.png"));
    EXPECT_FALSE(mVUtilityTool::LoadImageFromResource(folder, ":/res/PNG/no_such.png"));
}

TEST(mVUtilityToolTest, WriteLogAppendsStampedEntries)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/log.txt";
    // Text already in the file has to survive, which shows that entries are appended.
    WriteBytes(path, "head\n");
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(mVUtilityTool::WriteLog(path, "first"));
    ASSERT_TRUE(mVUtilityTool::WriteLog(path, "second"));
    const QDateTime after = QDateTime::currentDateTime();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Anchored at both ends, so nothing else may stand in the file: each entry is a stamp in
    // brackets, a blank, the text and an empty line. The second stamp is checked only for its 19
    // characters, the length of "yyyy-MM-dd hh:mm:ss".
    const QRegularExpression entry("^head\\n\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\] "
                                   "first\\n\\n\\[(.{19})\\] second\\n\\n$");
    const QRegularExpressionMatch match = entry.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyy-MM-dd hh:mm:ss");
    // The stamp holds whole seconds while the times around it carry milliseconds, so the bounds
    // leave some room on either side.
    EXPECT_GE(stamp.secsTo(before), -1);
    EXPECT_LE(stamp.secsTo(before), 1);
    EXPECT_LE(stamp.secsTo(after), 2);
    // Missing folders are not created for a log; the call reports failure.
    EXPECT_FALSE(mVUtilityTool::WriteLog(folder.path() + "/no/such/dir/log.txt", "x"));
}

// The height a one-line label in that font needs, and it grows with the point size.
TEST(mVUtilityToolTest, TextHeightIsTheHeightOfOneLineOfText)
{
    const QFont font("Microsoft YaHei", 12);
    QLabel label(QStringLiteral("Xg"));
    label.setFont(font);
    // Without margins the label's size hint comes down to the line of text, and one pixel is left
    // for rounding.
    label.setContentsMargins(0, 0, 0, 0);
    EXPECT_NEAR(mVUtilityTool::GetTextHeight(font), label.sizeHint().height(), 1);
    const int twice = mVUtilityTool::GetTextHeight(QFont("Microsoft YaHei", 24));
    // Twice the point size gives about twice the height, not exactly, since font metrics are
    // rounded to pixels. A height of 20 at 12 points would allow 33 to 47 at 24 points.
    EXPECT_GT(twice, 1.6 * mVUtilityTool::GetTextHeight(font));
    EXPECT_LT(twice, 2.4 * mVUtilityTool::GetTextHeight(font));
}

// A text that fits stays whole; a longer one keeps its first characters, never half of a
// surrogate pair, and ends in "…".
TEST(mVUtilityToolTest, ShortTextCutsWhatIsLongerThanItsBound)
{
    // One character to the reader but two QChars, and the bound counts QChars.
    const QString pair = QString::fromUcs4(U"\U0001F9B7");
    const QChar ellipsis(0x2026);
    // The ellipsis comes on top of the bound, so a cut text may be one longer than maxChars. In
    // PairAtTheCut a cut after 5 would fall inside the pair, so only "abcd" is kept; in
    // PairBeforeTheCut the first pair ends exactly at 5 and stays.
    const struct
    {
        const char* name;
        QString text;
        int maxChars;
        QString shown;
    } cases[] = {
        {"Empty", QString(), 5, QString()},
        {"JustFits", QStringLiteral("上齿槽座点"), 5, QStringLiteral("上齿槽座点")},
        {"OneOver", QStringLiteral("上齿槽座点角"), 5, QStringLiteral("上齿槽座点") + ellipsis},
        {"PairAtTheCut", QStringLiteral("abcd") + pair, 5, QStringLiteral("abcd") + ellipsis},
        {"PairBeforeTheCut", QStringLiteral("abc") + pair + pair, 5,
         QStringLiteral("abc") + pair + ellipsis},
        {"FourMillion", QString(4000000, QLatin1Char('w')), 200,
         QString(200, QLatin1Char('w')) + ellipsis},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mVUtilityTool::ShortText(c.text, c.maxChars), c.shown) << c.name;
    // Without a bound given, kShortTextChars applies, and the ellipsis adds the one.
    EXPECT_EQ(mVUtilityTool::ShortText(QString(4000000, QLatin1Char('w'))).size(),
              mVUtilityTool::kShortTextChars + 1);
}

// A widget that is also a tab view, the combination the search through the parents has to
// recognise.
class TabView : public QWidget, public mVTabView
{
};

TEST(mVUtilityToolTest, OwnerTabViewIsTheNearestAncestor)
{
    QWidget plain;
    auto* lone = new QWidget(&plain);
    // With no tab view among the ancestors the answer is null, and so it is for a null widget.
    EXPECT_EQ(mVUtilityTool::GetOwnerTabView(lone), nullptr);
    EXPECT_EQ(mVUtilityTool::GetOwnerTabView(nullptr), nullptr);

    TabView outer;
    // The inner widgets are made with new because their parents delete them; outer, on the stack,
    // takes the whole chain with it.
    auto* inner = new TabView;
    inner->setParent(&outer);
    auto* middle = new QWidget(inner);
    auto* leaf = new QWidget(middle);
    // The cast gives the address of the mVTabView part, which differs from that of the widget
    // because it is the second base.
    EXPECT_EQ(mVUtilityTool::GetOwnerTabView(leaf), static_cast<mVTabView*>(inner));
    // The search starts at the parent, so a tab view is not its own owner: inner gives outer, and
    // outer, without a parent, gives null.
    EXPECT_EQ(mVUtilityTool::GetOwnerTabView(inner), static_cast<mVTabView*>(&outer));
    EXPECT_EQ(mVUtilityTool::GetOwnerTabView(&outer), nullptr);
}

TEST(mVUtilityToolTest, MainWndIsFoundAmongTopLevelWidgets)
{
    // Holds only while no main window left by another test is alive.
    EXPECT_EQ(mVUtilityTool::GetMainWnd(), nullptr);
    QWidget other;
    // Found without being shown, and the plain top-level widget made before it is passed over.
    mVMainWnd mainWnd;
    EXPECT_EQ(mVUtilityTool::GetMainWnd(), &mainWnd);
}
} // namespace
