#include "framework/mVReviewPlanForm.h"

#include "common/HeldWait.h"
#include "common/SmallDisk.h"
#include "common/fwTestHelpers.h"
#include "framework/mVImageButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
using Step = std::tuple<int, int, int>;

StageStep Stage(int upper, int lower, int id, bool aligner = true, int jump = -1)
{
    StageStep stage;
    stage.upperLastStep = upper;
    stage.lowerLastStep = lower;
    stage.stageId = id;
    stage.aligner = aligner;
    stage.jumpStep = jump;
    return stage;
}

class mVReviewPlanFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(900, 200);
        form = new mVReviewPlanForm(&view);
        form->resize(900, 100);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    mVImageButton* Button(int id) const
    {
        for (mVImageButton* button : form->findChildren<mVImageButton*>())
            if (button->GetId() == id)
                return button;
        return nullptr;
    }

    const StepStrip& Cell(int index)
    {
        form->SetCurrentStrip(index, 1);
        return form->GetCurrentStrip();
    }

    // One tick of the playback timer, without waiting for it.
    void Tick()
    {
        ASSERT_NE(form->m_timerId, -1);
        QTimerEvent event(form->m_timerId);
        QApplication::sendEvent(form, &event);
    }

    RecordingTabView view;
    mVReviewPlanForm* form = nullptr;
};

TEST_F(mVReviewPlanFormTest, Construction)
{
    EXPECT_EQ(form->objectName(), "mVReviewPlanForm");
    EXPECT_EQ(form->windowTitle(), "Form");
    EXPECT_FALSE(form->IsValid());
    EXPECT_FALSE(form->IsPlaying());
    EXPECT_EQ(form->m_currentIndex, -1);
    EXPECT_EQ(form->m_seltType, 1);
    EXPECT_TRUE(form->hasMouseTracking());
    for (int id = 0; id < 6; ++id)
    {
        ASSERT_NE(Button(id), nullptr) << id;
        EXPECT_EQ(Button(id)->size(), QSize(32, 32));
        EXPECT_FALSE(Button(id)->isCheckable());
        if (id > 0)
        {
            EXPECT_GT(Button(id)->x(), Button(id - 1)->x());
        }
    }
    // Nothing selected: a harmless answer, and every selection is ignored.
    EXPECT_EQ(form->GetCurrentStrip().stageId, -1);
    EXPECT_EQ(form->GetCurrentStrip().step, -1);
    Button(0)->click();
    Button(2)->click();
    form->SetCurrentStrip(0, 1);
    EXPECT_FALSE(form->IsPlaying());
    EXPECT_TRUE(view.steps.empty());
}

TEST_F(mVReviewPlanFormTest, CellsAndJawStatesOfAStage)
{
    form->Reset({Stage(10, 7, 0)});
    ASSERT_TRUE(form->IsValid());
    struct Expect
    {
        int step, upper, lower;
    };
    const Expect cells[] = {{0, 0, 0}, {1, 3, 3}, {6, 3, 3}, {7, 3, 1}, {8, 3, 2}, {10, 1, 2}};
    for (const Expect& e : cells)
    {
        const StepStrip& cell = Cell(e.step);
        EXPECT_EQ(cell.step, e.step);
        EXPECT_EQ(cell.upperState, e.upper) << e.step;
        EXPECT_EQ(cell.lowerState, e.lower) << e.step;
        EXPECT_FALSE(cell.jump);
        EXPECT_EQ(cell.jumpStageId, -1);
        EXPECT_TRUE(cell.aligner);
    }
    form->SetCurrentStrip(11, 1); // outside: ignored
    EXPECT_EQ(form->m_currentIndex, 10);
    Button(4)->click();
    EXPECT_EQ(form->GetCurrentStrip().step, 10); // 11 cells
}

TEST_F(mVReviewPlanFormTest, JumpStepMarksBothJawsAndEveryCell)
{
    form->Reset({Stage(3, 3, 0), Stage(10, 8, 1, false, 6)});
    const StepStrip& jump = Cell(4 + 6);
    EXPECT_EQ(jump.stageId, 1);
    EXPECT_EQ(jump.step, 6);
    EXPECT_EQ(jump.upperState, 4);
    EXPECT_EQ(jump.lowerState, 4);
    const StepStrip& first = Cell(0);
    EXPECT_TRUE(first.jump);
    EXPECT_EQ(first.jumpStageId, 1);
    EXPECT_EQ(first.jumpStep, 6);
    EXPECT_FALSE(Cell(4).aligner);
}

TEST_F(mVReviewPlanFormTest, PlayerButtonsStepThroughTheCells)
{
    form->Reset({Stage(2, 1, 5), Stage(1, 1, 6)});
    view.steps.clear();
    Button(0)->click();
    Button(1)->click(); // at the first cell: nothing
    Button(3)->click();
    Button(4)->click();
    Button(3)->click(); // at the last cell: nothing
    Button(1)->click();
    EXPECT_EQ(view.steps, (std::vector<Step>{{5, 0, 1}, {5, 1, 1}, {6, 1, 1}, {6, 0, 1}}));

    form->SetSeltType(2);
    form->SwitchToStage(6);
    form->UpdateStrip();
    form->SwitchToStage(42); // no such stage
    EXPECT_EQ(view.steps.back(), (Step{6, 0, 2}));
    EXPECT_EQ(view.steps.size(), 6u);
    form->SetCurrentStrip(1, 77); // the program's own reason
    EXPECT_EQ(view.steps.back(), (Step{5, 1, 77}));
}

TEST_F(mVReviewPlanFormTest, FinalStripPassesStagesUpToTheJump)
{
    form->Reset({Stage(3, 2, 0), Stage(4, 4, 1), Stage(2, 5, 2)});
    view.steps.clear();
    form->SetFinalStrip();
    EXPECT_EQ(view.steps, (std::vector<Step>{{0, 3, 1}, {1, 4, 1}, {2, 5, 1}}));

    form->Reset({Stage(3, 2, 0), Stage(6, 6, 1, true, 4), Stage(2, 5, 2)});
    view.steps.clear();
    form->SetFinalStrip();
    EXPECT_EQ(view.steps, (std::vector<Step>{{0, 3, 1}, {1, 3, 1}}));
}

TEST_F(mVReviewPlanFormTest, MaxStripSelectsBracketStagesOnly)
{
    form->Reset({Stage(3, 2, 0, true), Stage(4, 6, 1, false)});
    view.steps.clear();
    form->SetMaxStrip();
    EXPECT_EQ(view.steps, (std::vector<Step>{{1, 6, 1}}));
    EXPECT_EQ(form->m_currentIndex, 4 + 6);
}

TEST_F(mVReviewPlanFormTest, CellsShareTheRowRightOfTheButtons)
{
    form->Reset({Stage(4, 4, 0), Stage(4, 4, 1)});
    const QRect exportButton = Button(5)->geometry();
    const int pitch = (form->width() - exportButton.right() - 10) / 10;
    for (int i = 0; i < 10; ++i)
    {
        const QRect r = Cell(i).rect;
        EXPECT_EQ(r, QRect(exportButton.right() + 10 + i * pitch, exportButton.top(), pitch - 5,
                           exportButton.height()))
            << i;
    }
}

TEST_F(mVReviewPlanFormTest, MousePicksCellsAndTheGapBelongsToTheNext)
{
    form->Reset({Stage(4, 4, 0), Stage(4, 4, 1)});
    const QRect cell3 = Cell(3).rect;
    const int y = cell3.center().y();
    struct Pick
    {
        int x, index;
    };
    const Pick picks[] = {{cell3.left(), 3},      {cell3.right(), 3},     {cell3.right() + 1, 3},
                          {cell3.right() + 2, 3}, {cell3.right() + 3, 4}, {cell3.center().x(), 3}};
    for (const Pick& p : picks)
    {
        Cell(0);
        QTest::mousePress(form, Qt::LeftButton, Qt::NoModifier, QPoint(p.x, y));
        QTest::mouseRelease(form, Qt::LeftButton, Qt::NoModifier, QPoint(p.x, y));
        EXPECT_EQ(form->m_currentIndex, p.index) << p.x;
    }
    // Past the last cell: nothing; a right-button press picks as well.
    Cell(0);
    QTest::mousePress(form, Qt::LeftButton, Qt::NoModifier, QPoint(form->width() + 400, y));
    EXPECT_EQ(form->m_currentIndex, 0);
    QTest::mousePress(form, Qt::RightButton, Qt::NoModifier, QPoint(cell3.center().x(), y));
    EXPECT_EQ(form->m_currentIndex, 3);

    // Dragging with the left button selects each new cell once.
    view.steps.clear();
    const QRect cell5 = Cell(5).rect;
    view.steps.clear();
    QMouseEvent move(QEvent::MouseMove, QPointF(cell5.center().x(), y), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &move);
    EXPECT_TRUE(view.steps.empty());
    QMouseEvent moveOn(QEvent::MouseMove, QPointF(cell5.center().x() + cell5.width() + 5, y),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &moveOn);
    EXPECT_EQ(view.steps, (std::vector<Step>{{1, 1, 1}}));
    QMouseEvent hover(QEvent::MouseMove, QPointF(cell3.center().x(), y), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(form, &hover);
    EXPECT_EQ(form->m_currentIndex, 6);
}

// 2001 cells in about 600 pixels: the pitch floors to one pixel, so each pixel right of the
// first cell's left edge picks the next cell (a cell of no width lies left of the press),
// up to the last cell; left of the first cell nothing is picked.
TEST_F(mVReviewPlanFormTest, MoreCellsThanPixelsPickOneCellPerPixel)
{
    form->Reset({Stage(2000, 10, 0)});
    const int left = Cell(0).rect.left();
    ASSERT_LT(form->width() - left, 2000);
    const struct
    {
        int x, index;
    } picks[] = {{left, 1},
                 {left + 1, 2},
                 {600, 600 - left + 1},
                 {form->width() - 5, form->width() - 5 - left + 1}};
    for (const auto& p : picks)
    {
        Cell(0);
        QTest::mousePress(form, Qt::LeftButton, Qt::NoModifier, QPoint(p.x, 50));
        EXPECT_EQ(form->m_currentIndex, p.index) << p.x;
    }
    Cell(7);
    QTest::mousePress(form, Qt::LeftButton, Qt::NoModifier, QPoint(left - 1, 50));
    EXPECT_EQ(form->m_currentIndex, 7);
}

TEST_F(mVReviewPlanFormTest, PlaybackStepsOncePerTickAndStopsAtTheEnd)
{
    form->Reset({Stage(2, 2, 0), Stage(1, 1, 1)});
    Cell(4); // at the last cell: play wraps to the first
    view.steps.clear();
    Button(2)->click();
    ASSERT_TRUE(form->IsPlaying());
    const QImage stopIcon = Button(2)->icon().pixmap(32, 32).toImage();
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_TRUE(form->IsPlaying());
    Tick();
    EXPECT_FALSE(form->IsPlaying());
    EXPECT_EQ(view.steps,
              (std::vector<Step>{{0, 0, 3}, {0, 1, 3}, {0, 2, 3}, {1, 0, 3}, {1, 1, 3}}));
    EXPECT_NE(Button(2)->icon().pixmap(32, 32).toImage(), stopIcon); // back to play

    // The stop button ends playback early.
    Cell(0);
    Button(2)->click();
    Tick();
    Button(2)->click();
    EXPECT_FALSE(form->IsPlaying());
    EXPECT_EQ(form->m_currentIndex, 1);
}

// While the window waits on the server, the playback holds still: its ticks change no step (nor
// add a frame to a video), and it goes on once the wait is over.
TEST_F(mVReviewPlanFormTest, PlaybackHoldsStillWhileTheWindowWaits)
{
    form->Reset({Stage(3, 3, 0)});
    Cell(0);
    Button(2)->click();
    ASSERT_TRUE(form->IsPlaying());
    int stepDuringTheWait = -1;
    ASSERT_TRUE(test_common::RunHeldWait(
        [&]
        {
            Tick();
            stepDuringTheWait = form->m_currentIndex;
        }));
    EXPECT_EQ(stepDuringTheWait, 0);
    Tick();
    EXPECT_EQ(form->m_currentIndex, 1);
}

// A drag along the cells cut by a wait ends at the cell where the wait found it: the moves and
// the release that come during the wait, or the moves of the button held through it, select no
// other cell and tell the tab view no other step.
class mVReviewPlanFormCutTest : public mVReviewPlanFormTest,
                                public ::testing::WithParamInterface<test_common::LetGo>
{
};

TEST_P(mVReviewPlanFormCutTest, ADragCutByAWaitEndsAtItsCell)
{
    form->Reset({Stage(9, 9, 0)});
    const QRect first = Cell(1).rect;
    const int pitch = Cell(2).rect.left() - first.left();
    // From the middle of cell 1, half a cell a step: cell 3 when the wait begins.
    const test_common::Drag drag{view.windowHandle(), form->mapTo(&view, first.center()),
                                 QPoint(pitch / 2, 0), Qt::LeftButton};
    const QPoint dragged = test_common::PressAndDrag(drag);
    ASSERT_EQ(form->m_currentIndex, 3);
    view.steps.clear();
    ASSERT_TRUE(test_common::CutByAWait(drag, dragged, GetParam())) << "the download never waited";
    EXPECT_EQ(form->m_currentIndex, 3);
    EXPECT_TRUE(view.steps.empty());
}

INSTANTIATE_TEST_SUITE_P(LetGo, mVReviewPlanFormCutTest,
                         ::testing::Values(test_common::LetGo::InTheWait,
                                           test_common::LetGo::AfterTheWait),
                         [](const auto& info) { return test_common::NameOf(info.param); });

TEST_F(mVReviewPlanFormTest, ResetEndsPlayback)
{
    form->Reset({Stage(3, 3, 0)});
    Button(2)->click();
    const int timer = form->m_timerId;
    ASSERT_TRUE(form->IsPlaying());
    form->Reset({});
    EXPECT_FALSE(form->IsPlaying());
    // A tick that was already queued finds nothing to do.
    QTimerEvent stale(timer);
    QApplication::sendEvent(form, &stale);
    EXPECT_EQ(form->m_currentIndex, -1);
    Button(2)->click(); // no cells: ignored
    EXPECT_FALSE(form->IsPlaying());
}

TEST_F(mVReviewPlanFormTest, PaintedBarsFollowTheJawStates)
{
    form->Reset({Stage(10, 7, 0)});
    std::vector<QRect> rects;
    for (int i = 0; i < 11; ++i)
        rects.push_back(Cell(i).rect);
    form->SetCurrentStrip(9, 1);
    const QImage shot = form->grab().toImage();
    auto barColour = [&](int index, bool upper)
    {
        const QRect& r = rects[index];
        const int y0 = r.top() + (r.height() - 24) / 2 + (upper ? 0 : 12);
        return QColor(shot.pixel(r.center().x(), y0 + 3)).rgb() & 0xffffff;
    };
    // Passed cells (up to the selection) are strong, later ones pale; resting jaws grey.
    EXPECT_EQ(barColour(5, true), QColor(0, 134, 205).rgb() & 0xffffff);
    EXPECT_EQ(barColour(7, false), QColor(0, 134, 205).rgb() & 0xffffff);
    EXPECT_EQ(barColour(8, false), QColor(220, 220, 220).rgb() & 0xffffff);
    EXPECT_EQ(barColour(10, false), QColor(220, 220, 220).rgb() & 0xffffff);
    EXPECT_EQ(barColour(10, true), QColor(178, 218, 240).rgb() & 0xffffff);
    EXPECT_EQ(barColour(0, true), QColor(220, 220, 220).rgb() & 0xffffff);
}

// The first and the last column of the current step's bubble over index: where the band above
// the cells is blue (below the band are the bars, in it the dark labels). {-1, -1} without one.
std::pair<int, int> BubbleColumns(mVReviewPlanForm& form, int index)
{
    form.SetCurrentStrip(index, 1);
    const QImage shot = form.grab().toImage();
    // The bubble stands up to 27 px above the cells.
    const int top = form.GetCurrentStrip().rect.top();
    std::pair<int, int> columns{-1, -1};
    for (int x = 0; x < shot.width(); ++x)
        for (int y = std::max(0, top - 27); y < top; ++y)
            if (const QColor pixel(shot.pixel(x, y)); pixel.blue() > 150 && pixel.red() < 100)
            {
                columns.first = columns.first == -1 ? x : columns.first;
                columns.second = x;
                break;
            }
    return columns;
}

// The bubble of the last step is as wide as one in the middle of the strip, with as many
// digits, where the strip's cells reach the form's right edge: it is drawn inside the form,
// not cut at its edge.
TEST_F(mVReviewPlanFormTest, TheLastStepsNumberIsShownWhole)
{
    form->Reset({Stage(39, 39, 0)});
    const int last = 39;
    // A width at which the cells share the row with nothing left over: no more than the gap
    // between two cells is right of the last.
    const auto fills = [&]
    {
        const int gap = Cell(1).rect.left() - Cell(0).rect.right();
        return form->width() - Cell(last).rect.right() <= gap;
    };
    for (int width = 900; width > 860 && !fills(); --width)
        form->resize(width, form->height());
    ASSERT_TRUE(fills());
    const auto [middleFirst, middleLast] = BubbleColumns(*form, 20);
    ASSERT_NE(middleFirst, -1) << "no bubble over the middle step";
    const auto [lastFirst, lastLast] = BubbleColumns(*form, last);
    EXPECT_EQ(lastLast - lastFirst, middleLast - middleFirst) << "the last step's bubble is cut";

    // Nor does the stage end's own label show beside it, in its dark grey.
    const QImage shot = form->grab().toImage();
    const QRect& r = form->GetCurrentStrip().rect;
    int labelPixels = 0;
    for (int x = r.left() - 30; x < shot.width(); ++x)
        for (int y = r.top() - 20; y <= r.top() + 2; ++y)
            labelPixels += shot.pixel(x, y) == qRgb(64, 64, 64);
    EXPECT_EQ(labelPixels, 0) << "the label shows beside the bubble";
}

int FrameCount(const QString& file)
{
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=nb_read_frames,width,height", "-of", "csv=p=0", file});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    const QStringList fields =
        QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(',');
    return fields.size() == 3 ? fields[2].toInt() : -1;
}

class mVReviewPlanExportTest : public mVReviewPlanFormTest
{
protected:
    QString Export(int ticks, const std::function<void(int)>& beforeTick = {})
    {
        const QString file = folder.path() + "/steps.mp4";
        ModalAnswerer answer({ChooseFile(file), PressButton(QMessageBox::Ok)});
        Button(5)->click();
        for (int i = 0; i < ticks && form->IsPlaying(); ++i)
        {
            if (beforeTick)
                beforeTick(i);
            Tick();
        }
        messages = answer.Texts();
        return file;
    }

    QTemporaryDir folder;
    QStringList messages;
};

TEST_F(mVReviewPlanExportTest, OneFramePerShownStep)
{
    form->Reset({Stage(2, 1, 0), Stage(2, 2, 1)});
    Cell(1);
    view.snapshotSize = QSize(96, 64);
    const QString file = Export(10);
    EXPECT_FALSE(form->IsPlaying());
    EXPECT_EQ(messages, QStringList{"AninimationExportFinish"});
    EXPECT_EQ(FrameCount(file), 1 + 4); // the start cell, then cells 2 to 5
}

// The video's frames as packed RGB rows of the size given, decoded by ffmpeg; empty when it
// cannot be decoded.
std::vector<QImage> DecodedFrames(const QString& file, const QSize& size)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const int frameBytes = size.width() * size.height() * 3;
    std::vector<QImage> frames;
    for (int offset = 0; offset + frameBytes <= bytes.size(); offset += frameBytes)
        frames.push_back(QImage(reinterpret_cast<const uchar*>(bytes.constData() + offset),
                                size.width(), size.height(), size.width() * 3,
                                QImage::Format_RGB888)
                             .copy());
    return frames;
}

// The box around the white pixels of a frame.
QRect WhiteBox(const QImage& frame)
{
    QRect box;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
        {
            const QRgb p = frame.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Frames of views that changed their size during the export are scaled to the video's size
// keeping their aspect (a wider view, then a taller one): the square they show stays square,
// and the room beside it is the picture's background, not black.
TEST_F(mVReviewPlanExportTest, ResizedViewFramesKeepTheirAspect)
{
    form->Reset({Stage(3, 3, 0)});
    Cell(0);
    view.snapshotSize = QSize(96, 64);
    view.picture = RecordingTabView::Picture::Square;
    const QString file = Export(10,
                                [this](int tick)
                                {
                                    if (tick == 1)
                                        view.snapshotSize = QSize(130, 50);
                                    else if (tick == 2)
                                        view.snapshotSize = QSize(60, 80);
                                });
    EXPECT_EQ(messages, QStringList{"AninimationExportFinish"});
    const std::vector<QImage> frames = DecodedFrames(file, QSize(96, 64));
    ASSERT_EQ(frames.size(), 4u);
    for (size_t k = 0; k < frames.size(); ++k)
    {
        const QRect square = WhiteBox(frames[k]);
        ASSERT_FALSE(square.isEmpty()) << "frame " << k;
        EXPECT_NEAR(double(square.width()) / square.height(), 1.0, 0.15)
            << "frame " << k << ": the square shows " << square.width() << " x " << square.height();
        // Every snapshot's background has green 128; black bars would have none.
        for (const QPoint corner : {QPoint(1, 1), QPoint(94, 62)})
            EXPECT_NEAR(qGreen(frames[k].pixel(corner)), 128, 24) << "frame " << k;
    }
}

// A name typed without the suffix of the dialog's filter gets it: the container is chosen by
// the name.
TEST_F(mVReviewPlanExportTest, NameWithoutSuffixGetsIt)
{
    form->Reset({Stage(1, 1, 0)});
    Cell(0);
    view.snapshotSize = QSize(64, 48);
    const QString file = folder.path() + "/steps";
    ModalAnswerer answer({ChooseFile(file), PressButton(QMessageBox::Ok)});
    Button(5)->click();
    for (int i = 0; i < 3 && form->IsPlaying(); ++i)
        Tick();
    EXPECT_EQ(answer.Texts(), QStringList{"AninimationExportFinish"});
    EXPECT_EQ(FrameCount(file + ".mp4"), 2);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(mVReviewPlanExportTest, SecondExportIsRefused)
{
    form->Reset({Stage(3, 3, 0)});
    Cell(0);
    view.snapshotSize = QSize(64, 48);
    const QString file = folder.path() + "/first.mp4";
    {
        ModalAnswerer answer({ChooseFile(file)});
        Button(5)->click();
    }
    ASSERT_TRUE(form->IsPlaying());
    {
        ModalAnswerer answer({PressButton(QMessageBox::Ok)});
        Button(5)->click();
        EXPECT_EQ(answer.Texts(), QStringList{"ExportMP4Running"});
    }
    ModalAnswerer answer({PressButton(QMessageBox::Ok)});
    Button(2)->click(); // stop finishes the running export
    EXPECT_EQ(answer.Texts(), QStringList{"AninimationExportFinish"});
    EXPECT_EQ(FrameCount(file), 1);
}

// The failure box names the cause and the file, at the first write that failed: a folder that
// cannot be written as the export starts, a disk that fills up at the frame it refuses (the
// playback stops there; no file is left).
enum class Target
{
    MissingFolder,
    ReadOnlyDisk,
    FullDisk
};

struct FailureCase
{
    const char* name;
    Target target;
    const char* cause;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class mVReviewPlanFailureTest : public mVReviewPlanExportTest,
                                public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(mVReviewPlanFailureTest, BoxNamesTheCauseAtTheFirstFailedWrite)
{
    const FailureCase& c = GetParam();
    constexpr int kCells = 20;
    form->Reset({Stage(kCells - 1, kCells - 1, 0)});
    Cell(0);
    std::unique_ptr<test_common::SmallDisk> disk;
    QString file = folder.path() + "/missing/dir/x.mp4";
    view.snapshotSize = QSize(64, 48);
    if (c.target != Target::MissingFolder)
    {
        // Frames of noise fill a disk of 64 KiB in a few steps, after the first frame.
        const bool full = c.target == Target::FullDisk;
        disk = std::make_unique<test_common::SmallDisk>(64 * 1024, 0, !full);
        if (disk->Path().empty())
            GTEST_SKIP() << "no small disk without root";
        file = QString::fromStdString(disk->Path()) + "/steps.mp4";
        if (full)
        {
            view.snapshotSize = QSize(320, 240);
            view.picture = RecordingTabView::Picture::Noise;
        }
    }
    ModalAnswerer answer({ChooseFile(file), PressButton(QMessageBox::Ok)});
    Button(5)->click();
    int ticks = 0;
    for (; ticks < kCells && form->IsPlaying(); ++ticks)
    {
        ASSERT_TRUE(answer.Texts().isEmpty()) << "told before the failure";
        Tick();
    }
    EXPECT_FALSE(form->IsPlaying());
    EXPECT_FALSE(form->IsExporting());
    const QString text = QStringLiteral("AnimationExportFailed\n%1\n%2")
                             .arg(c.cause, QDir::toNativeSeparators(file));
    EXPECT_EQ(answer.Texts(), QStringList{text});
    if (c.target == Target::FullDisk)
    {
        // The frame refused was the last taken: the playback stopped there.
        EXPECT_GT(ticks, 0) << "the first frame already failed";
        EXPECT_LT(ticks, kCells - 1);
        EXPECT_EQ(view.snapshots, ticks + 1);
        EXPECT_TRUE(QDir(QString::fromStdString(disk->Path())).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, mVReviewPlanFailureTest,
    ::testing::Values(
        FailureCase{"MissingFolder", Target::MissingFolder, "The folder cannot be written"},
        FailureCase{"ReadOnlyDisk", Target::ReadOnlyDisk, "The folder cannot be written"},
        FailureCase{"FullDisk", Target::FullDisk, "The disk is full"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(mVReviewPlanExportTest, NoFileOrNoSnapshotEndsSilently)
{
    form->Reset({Stage(3, 3, 0)});
    Cell(0);
    view.snapshotSize = QSize(64, 48);
    {
        ModalAnswerer answer({ChooseFile(QString())});
        Button(5)->click();
        EXPECT_EQ(answer.Answered(), 1);
    }
    EXPECT_FALSE(form->IsPlaying());
    view.snapshotSize = QSize();
    ModalAnswerer answer({ChooseFile(folder.path() + "/none.mp4")});
    Button(5)->click();
    EXPECT_FALSE(form->IsPlaying());
    EXPECT_FALSE(QFile::exists(folder.path() + "/none.mp4"));
}

// An export that ends before its last cell is no video of the plan: it leaves no file (nor a
// temporary one beside it) and says so unless the form itself goes.
enum class CutShort
{
    ByReset,
    ByTheFormsEnd,
    ByAMissingSnapshot
};

struct CutShortCase
{
    const char* name;
    CutShort road;
    QStringList texts;
};

void PrintTo(const CutShortCase& c, std::ostream* os)
{
    *os << c.name;
}

class mVReviewPlanCutShortTest : public mVReviewPlanExportTest,
                                 public ::testing::WithParamInterface<CutShortCase>
{
};

TEST_P(mVReviewPlanCutShortTest, LeavesNoFile)
{
    form->Reset({Stage(3, 3, 0)});
    Cell(0);
    view.snapshotSize = QSize(64, 48);
    const QString file = folder.path() + "/cut.mp4";
    ModalAnswerer answer({ChooseFile(file), PressButton(QMessageBox::Ok)});
    Button(5)->click();
    ASSERT_TRUE(form->IsExporting());
    Tick();
    switch (GetParam().road)
    {
    case CutShort::ByReset:
        form->Reset({Stage(1, 1, 0)});
        break;
    case CutShort::ByTheFormsEnd:
        delete form;
        form = nullptr;
        break;
    case CutShort::ByAMissingSnapshot:
        // The step without its frame ends the export at once.
        view.snapshotSize = QSize();
        Tick();
        EXPECT_FALSE(form->IsPlaying());
        break;
    }
    EXPECT_TRUE(!form || !form->IsExporting());
    QStringList texts = GetParam().texts;
    texts.replaceInStrings(QStringLiteral("%1"), QDir::toNativeSeparators(file));
    EXPECT_EQ(answer.Texts(), texts);
    EXPECT_TRUE(QDir(folder.path()).isEmpty())
        << QDir(folder.path()).entryList().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, mVReviewPlanCutShortTest,
    ::testing::Values(CutShortCase{"ByReset", CutShort::ByReset, {"AnimationExportCutShort"}},
                      CutShortCase{"ByTheFormsEnd", CutShort::ByTheFormsEnd, {}},
                      CutShortCase{"ByAMissingSnapshot",
                                   CutShort::ByAMissingSnapshot,
                                   {"AnimationExportFailed\nThe views cannot be captured\n%1"}}),
    [](const ::testing::TestParamInfo<CutShortCase>& info)
    { return std::string(info.param.name); });
} // namespace
