// PDF report pages: the canvas layout through a test accessor, then the written file through
// poppler's pdfinfo (page count, A4) and pdftoppm (where the canvas landed on the page).
#include "framework/mVPdfWorker.h"

#include "common/ScratchDir.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Reads the worker's page state.
class mVPdfWorkerTestAccess
{
public:
    static int Cursor(const mVPdfWorker& worker) { return worker.m_cursor; }
    static QImage Canvas(const mVPdfWorker& worker)
    {
        return worker.m_canvas ? worker.m_canvas->toImage() : QImage();
    }
};

namespace
{
const QColor kBar(0x00, 0x86, 0xcd); // the section bar's colour

bool Near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class PdfWorkerTest : public ::testing::Test
{
protected:
    QString Pdf() const { return QString::fromStdString(m_scratch.File("report.pdf")); }
    test_common::ScratchDir m_scratch;
};

TEST_F(PdfWorkerTest, PageStartsWithHeaderAndRule)
{
    mVPdfWorker worker(Pdf());
    worker.NewPage(true);
    const QImage canvas = mVPdfWorkerTestAccess::Canvas(worker);
    ASSERT_EQ(canvas.size(), QSize(800, 1200));
    EXPECT_EQ(mVPdfWorkerTestAccess::Cursor(worker), 98);
    for (int x : {0, 400, 799})
        EXPECT_EQ(canvas.pixelColor(x, 78), QColor(Qt::black)) << x;
    EXPECT_EQ(canvas.pixelColor(400, 77), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(400, 79), QColor(Qt::white));
    // The header image, 295 x 75, ends one pixel short of the right edge.
    const QImage header = QPixmap("://res/PNG/report_header.png").toImage();
    ASSERT_EQ(header.size(), QSize(295, 75));
    EXPECT_EQ(canvas.copy(504, 0, 295, 75), header.convertToFormat(canvas.format()));
    worker.FinishPage();
}

TEST_F(PdfWorkerTest, SectionsAdvanceByHundredAndItemsStayPut)
{
    mVPdfWorker worker(Pdf());
    worker.NewPage(true);
    worker.AddSection("First");
    worker.AddSection("Second");
    EXPECT_EQ(mVPdfWorkerTestAccess::Cursor(worker), 298);
    worker.AddText(20, "text", Qt::red);
    worker.AddText(420, "more");
    QImage square(20, 10, QImage::Format_RGB32);
    square.fill(Qt::green);
    worker.AddImage(600, square);
    EXPECT_EQ(mVPdfWorkerTestAccess::Cursor(worker), 298);
    worker.MoveY(-50);
    EXPECT_EQ(mVPdfWorkerTestAccess::Cursor(worker), 248);

    const QImage canvas = mVPdfWorkerTestAccess::Canvas(worker);
    for (int top : {98, 198})
    {
        EXPECT_EQ(canvas.pixelColor(430, top), kBar) << top;
        EXPECT_EQ(canvas.pixelColor(430, top + 45), kBar) << top;
        EXPECT_EQ(canvas.pixelColor(430, top - 1), QColor(Qt::white)) << top;
        EXPECT_EQ(canvas.pixelColor(430, top + 46), QColor(Qt::white)) << top;
        EXPECT_EQ(canvas.pixelColor(441, top + 10), QColor(Qt::white)) << "bar is 441 wide";
    }
    EXPECT_EQ(canvas.pixelColor(600, 298), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(619, 307), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(620, 307), QColor(Qt::white));
    // Text sits on its baseline: ink above y = 298, none below the descent.
    bool redAbove = false;
    for (int y = 280; y < 298; ++y)
        for (int x = 20; x < 60; ++x)
            redAbove |= canvas.pixelColor(x, y).red() > 200 && canvas.pixelColor(x, y).green() < 80;
    EXPECT_TRUE(redAbove);
    worker.FinishPage();
}

TEST_F(PdfWorkerTest, WritesA4PagesWithTheCanvasScaledOntoThem)
{
    {
        mVPdfWorker worker(Pdf());
        worker.NewPage(true);
        worker.AddSection("Summary");
        worker.FinishPage();
        worker.NewPage(false);
        worker.FinishPage();
    }
    const QString info = RunTool("pdfinfo", {Pdf()});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << qPrintable(info);
    EXPECT_TRUE(info.contains("(A4)")) << qPrintable(info);

    const QString prefix = QString::fromStdString(m_scratch.File("page"));
    ASSERT_EQ(RunTool("pdftoppm",
                      {"-r", "72", "-f", "1", "-l", "1", "-png", "-singlefile", Pdf(), prefix}),
              "");
    const QImage page(prefix + ".png");
    ASSERT_EQ(page.size(), QSize(595, 842));
    // Where the canvas lands, in points (one pixel at 72 dpi): A4 is 595.3 x 841.9 pt, the
    // margins 30 pt, so the viewport at 300 dpi is 2230 x 3258 px; subtracting the margins
    // again as plain numbers leaves 2170 x 3198 px, wider than 2:3, so the canvas takes the
    // full height: 3198 px = 767.5 pt for 1200 canvas pixels, from (30, 30).
    const double scale = 767.52 / 1200.0;
    const auto at = [&](double x, double y)
    { return page.pixelColor(qRound(30 + x * scale), qRound(30 + y * scale)); };
    EXPECT_TRUE(Near(at(220, 121), kBar)) << "the section bar";
    EXPECT_TRUE(Near(at(600, 121), Qt::white));
    const int ruleRow = qRound(30 + 78 * scale);
    const auto darkest = [&](int x)
    {
        int value = 255;
        for (int y = ruleRow - 1; y <= ruleRow + 1; ++y)
            value = std::min(value, qGray(page.pixel(x, y)));
        return value;
    };
    EXPECT_LT(darkest(300), 160) << "the rule";
    EXPECT_LT(darkest(538), 160) << "the rule reaches the scaled canvas' right edge";
    EXPECT_EQ(darkest(546), 255) << "scaled to the full target width it would reach 550 pt";
}
} // namespace
