/*
 * Shows a staged plan as a row of step cells, lets the user pick or play through them, and can
 * record the playback as an mp4. Reset turns the stages into cells, and buttons, mouse and timer
 * all select through SetCurrentStrip, which switches the owning tab view to the step. Recording
 * rides on that path: while m_writer exists, each selection that reaches the view also captures a
 * frame. ExportMp4 writes the first frame and starts the playback, and StopPlay closes the file
 * through FinishExport. To abandon a recording, m_writer must be reset before StopPlay is called.
 */
#include "framework/mVReviewPlanForm.h"

#include "framework/mVImageButton.h"
#include "framework/mVTabView.h"
#include "framework/mVUtilityTool.h"
#include "framework/src/mVWaitGate.h"
#include "kit/mVImage.h"
#include "kit/mVMp4Worker.h"
#include "ui_mVReviewPlanForm.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace
{
// The values serve both as button ids and as indexes into m_buttons, so they must keep the order
// of the icons array in the constructor.
enum PlayerButton
{
    kFirst = 0,
    kPrevious = 1,
    kPlay = 2,
    kNext = 3,
    kLast = 4,
    kExport = 5
};

const char* const kPlayIcon = "://res/PNG/play.png";
const char* const kStopIcon = "://res/PNG/stop.png";
const int kPlaybackIntervalMs = 1000;
const int kCellGap = 5;

// The jaw with more steps sets the length of the stage. Steps count from 0 to this value
// inclusive: upper 10 and lower 14 give 14, hence 15 cells.
int LastStep(const StageStep& stage)
{
    return std::max(stage.upperLastStep, stage.lowerLastStep);
}

// 0 is the start, 3 a step on the way, 1 the jaw's last step and 2 a step beyond it, which occurs
// when the other jaw goes on longer. With lastStep 10, steps 0, 4, 10 and 12 give 0, 3, 1 and 2.
// Step 0 is tested first, so a jaw without steps still has a start.
int JawState(int step, int lastStep)
{
    if (step == 0)
        return 0;
    if (step == lastStep)
        return 1;
    return step < lastStep ? 3 : 2;
}

// State 4 is the jump cell, which Reset sets and JawState does not return. The start and the steps
// past a jaw's end are grey whatever the cell state is.
QColor BarColor(int jawState, int cellState)
{
    const bool strong = cellState == 3;
    switch (jawState)
    {
    case 4:
        return strong ? QColor(252, 219, 0) : QColor(244, 233, 162);
    case 1:
    case 3:
        return strong ? QColor(0, 134, 205) : QColor(178, 218, 240);
    default:
        return QColor(220, 220, 220);
    }
}

// The picture at the video's size, for frames of a view resized during an export: scaled to
// fit and centred, so that nothing in it is stretched; the room left at either side continues
// the picture's own background (the colours of its outer pixels).
mVImage Scaled(const mVImage& image, const QSize& size)
{
    QImage picture(image.Width(), image.Height(), QImage::Format_ARGB32);
    for (int row = 0; row < image.Height(); ++row)
    {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
        for (int column = 0; column < image.Width(); ++column)
        {
            const mVPixel& p = image.GetPixel(row, column);
            line[column] = qRgba(p.r, p.g, p.b, 255);
        }
    }
    // Scaling 800x400 into 400x400 gives a 400x200 picture placed at (0, 100), with 100 rows to
    // fill above it and 100 below.
    const QImage scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage frame(size, QImage::Format_ARGB32);
    frame.fill(Qt::black);
    const QRect at(
        QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2),
        scaled.size());
    QPainter painter(&frame);
    // A null image has no pixels to read for the borders; the frame then stays black, as filled
    // above.
    if (!scaled.isNull())
    {
        // Beside the picture each row's outer pixel, above and below its corners' colours.
        painter.drawImage(QRect(0, at.top(), at.left(), at.height()), scaled,
                          QRect(0, 0, 1, scaled.height()));
        // QRect::right() is the last column inside the rectangle, hence the +1 and -1. A picture
        // 200 wide at column 100 of a 400 wide frame has right() 299, so this strip starts at 300
        // and is 100 wide.
        painter.drawImage(
            QRect(at.right() + 1, at.top(), size.width() - at.right() - 1, at.height()), scaled,
            QRect(scaled.width() - 1, 0, 1, scaled.height()));
        painter.fillRect(QRect(0, 0, size.width(), at.top()), scaled.pixel(0, 0));
        painter.fillRect(QRect(0, at.bottom() + 1, size.width(), size.height() - at.bottom() - 1),
                         scaled.pixel(0, scaled.height() - 1));
    }
    painter.drawImage(at, scaled);
    // The painter has to let go of the frame before its bits are read below.
    painter.end();
    mVImage result;
    // 32-bit rows are never padded, so the scanlines are the packed layout.
    result.CreateFromQImageFormat(size.width(), size.height(), 32, frame.constBits());
    return result;
}
} // namespace

mVReviewPlanForm::mVReviewPlanForm(QWidget* parent)
    : mVForm(parent), m_ui(std::make_unique<Ui::mVReviewPlanForm>())
{
    m_ui->setupUi(this);
    m_ui->horizontalLayout->setAlignment(Qt::AlignLeft);

    // Listed in the order of PlayerButton, because the loop uses the position as the button's id
    // and slotButtonClicked switches on that id.
    const char* const icons[] = {
        "://res/PNG/first_step.png", "://res/PNG/prev_step.png", kPlayIcon,
        "://res/PNG/next_step.png",  "://res/PNG/last_step.png", "://res/PNG/export_mp4.png"};
    for (int id = 0; id < static_cast<int>(m_buttons.size()); ++id)
    {
        auto* button = new mVImageButton(id, QString::fromLatin1(icons[id]), false, this, false);
        // Fixes the button at the size it gave itself, so the layout cannot stretch it.
        button->setFixedSize(button->size());
        m_ui->horizontalLayout->addWidget(button);
        connect(button, &mVImageButton::clicked, this, &mVReviewPlanForm::slotButtonClicked);
        m_buttons[id] = button;
    }

    setMouseTracking(true);
    // The playback, and the video it records, hold still while the window waits.
    mVWaitGate::PauseTimersOf(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ui->horizontalLayoutWidget);
}

// An export still running goes with its writer, unfinished: a video cut short by the tab's
// end is no video of the plan, so no file is left.
mVReviewPlanForm::~mVReviewPlanForm() = default;

// Rebuilds the strip for new stages. Nothing is selected afterwards: m_currentIndex stays -1 until
// SetCurrentStrip is called with a valid index.
void mVReviewPlanForm::Reset(const QList<StageStep>& stages)
{
    // The cells an export plays are going: what it recorded is no whole video of the plan.
    const bool cutShort = m_writer != nullptr;
    // Must come before StopPlay, which would otherwise finish the file through FinishExport and
    // announce it as complete.
    m_writer.reset();
    StopPlay();
    if (cutShort)
        QMessageBox::warning(this, QString(), tr("AnimationExportCutShort"), QMessageBox::Ok);
    m_currentIndex = -1;
    m_playing = false;
    m_strips.clear();
    m_stages = stages;
    m_jumpStageId = -1;
    m_jumpStep = -1;

    for (const StageStep& stage : stages)
    {
        for (int step = 0; step <= LastStep(stage); ++step)
        {
            StepStrip cell;
            cell.aligner = stage.aligner;
            cell.stageId = stage.stageId;
            cell.step = step;
            cell.upperState = JawState(step, stage.upperLastStep);
            cell.lowerState = JawState(step, stage.lowerLastStep);
            // The jump cell overrides the states of both jaws. A jumpStep of -1 matches no cell,
            // since steps start at 0. If several stages had a jump, the members would keep the
            // last one.
            if (step == stage.jumpStep)
            {
                cell.upperState = 4;
                cell.lowerState = 4;
                m_jumpStageId = stage.stageId;
                m_jumpStep = step;
            }
            m_strips.append(cell);
        }
    }
    // A second pass is needed because the jump may lie in a later stage than cells already
    // appended; only now can all cells get the same jump values.
    const bool jump = m_jumpStageId != -1 && m_jumpStep != -1;
    for (StepStrip& cell : m_strips)
    {
        cell.jumpStageId = m_jumpStageId;
        cell.jumpStep = m_jumpStep;
        cell.jump = jump;
    }
    UpdateLocation();
    update();
}

bool mVReviewPlanForm::IsValid() const
{
    return !m_strips.isEmpty();
}

// Returns a shared default cell when nothing is selected. Otherwise the reference points into
// m_strips, so it must not be kept across a Reset, which clears the list.
const StepStrip& mVReviewPlanForm::GetCurrentStrip() const
{
    static const StepStrip none;
    if (m_currentIndex < 0 || m_currentIndex >= m_strips.size())
        return none;
    return m_strips[m_currentIndex];
}

// An index out of range is ignored without a word. Callers lean on this: "previous" with nothing
// selected asks for -2.
void mVReviewPlanForm::SetCurrentStrip(int index, int reason)
{
    if (index < 0 || index >= m_strips.size())
        return;
    m_currentIndex = index;
    for (int i = 0; i < m_strips.size(); ++i)
        m_strips[i].cellState = i == index ? 3 : 1;

    // Copied before the callback, which may reset the strip and so replace the cells these values
    // come from.
    const int stageId = m_strips[index].stageId;
    const int step = m_strips[index].step;
    if (mVTabView* view = mVUtilityTool::GetOwnerTabView(this))
    {
        // The view has to show the new step before the snapshot is taken, or the frame would hold
        // the previous one. m_writer is tested only after the callback, because a Reset from there
        // drops it.
        view->SwitchStepCallback(stageId, step, reason);
        if (m_writer)
        {
            // A step without its frame would make the video skip it unseen.
            if (const std::unique_ptr<mVImage> snapshot = view->GetViewSnapshot())
                AddExportFrame(*snapshot);
            else
                FailExport(tr("The views cannot be captured"));
        }
    }
    update();
}

// Selects the first cell with this stage id, which is the stage's step 0 as Reset appends the
// steps in ascending order. An unknown id changes nothing.
void mVReviewPlanForm::SwitchToStage(int stageId)
{
    for (int i = 0; i < m_strips.size(); ++i)
    {
        if (m_strips[i].stageId == stageId)
        {
            SetCurrentStrip(i, m_seltType);
            return;
        }
    }
}

// k is the index of the current stage's first cell. Without a jump each stage's last cell is
// selected in turn and the final call wins: last steps 4 and 6 select cells 4 and then 11. A jump
// at step 3 of the second stage stops at 5 + 3 - 1 = 7, the cell just before the jump.
void mVReviewPlanForm::SetFinalStrip()
{
    const QList<StageStep> stages = m_stages; // the callback may reset the strip
    int k = 0;
    for (const StageStep& stage : stages)
    {
        if (stage.jumpStep != -1)
        {
            SetCurrentStrip(k + stage.jumpStep - 1, m_seltType);
            return;
        }
        k += LastStep(stage);
        SetCurrentStrip(k, m_seltType);
        k += 1;
    }
}

// Walks the cells like SetFinalStrip but selects only in stages that are not aligner stages, so
// the last such stage wins. If there is none, the selection stays as it was.
void mVReviewPlanForm::SetMaxStrip()
{
    const QList<StageStep> stages = m_stages;
    int k = 0;
    for (const StageStep& stage : stages)
    {
        k += LastStep(stage);
        if (!stage.aligner)
            SetCurrentStrip(k, m_seltType);
        k += 1;
    }
}

// Selects the current cell again, which makes the view run its step callback once more for the
// same step.
void mVReviewPlanForm::UpdateStrip()
{
    if (m_currentIndex != -1)
        SetCurrentStrip(m_currentIndex, m_seltType);
}

// Shares the width right of the export button evenly. For a form 1010 wide, a button whose right()
// is 200 and 40 cells, the pitch is 800 / 40 = 20: each cell is 15 wide with a gap of 5. The
// division drops the remainder, so some pixels may stay free at the right end.
void mVReviewPlanForm::UpdateLocation()
{
    if (m_strips.isEmpty())
        return;
    const QRect exportButton = m_buttons[kExport]->geometry();
    const int pitch = (width() - exportButton.right() - 10) / m_strips.size();
    int x = exportButton.right() + 10;
    for (StepStrip& cell : m_strips)
    {
        cell.rect = QRect(x, exportButton.top(), pitch - kCellGap, exportButton.height());
        x += pitch;
    }
}

void mVReviewPlanForm::slotButtonClicked()
{
    auto* button = qobject_cast<mVImageButton*>(sender());
    if (!button || std::find(m_buttons.begin(), m_buttons.end(), button) == m_buttons.end() ||
        m_strips.isEmpty())
        return;
    const int last = m_strips.size() - 1;
    switch (button->GetId())
    {
    case kFirst:
        SetCurrentStrip(0, m_seltType);
        break;
    case kPrevious:
        // Neither "previous" nor "next" wraps round at the ends. With nothing selected, "next"
        // starts at cell 0, since -1 + 1 is 0.
        if (m_currentIndex != 0)
            SetCurrentStrip(m_currentIndex - 1, m_seltType);
        break;
    case kPlay:
        if (m_playing)
            StopPlay();
        else
            StartPlay();
        break;
    case kNext:
        if (m_currentIndex + 1 != m_strips.size())
            SetCurrentStrip(m_currentIndex + 1, m_seltType);
        break;
    case kLast:
        SetCurrentStrip(last, m_seltType);
        break;
    case kExport:
        ExportMp4();
        break;
    default:
        break;
    }
}

// Looks at x only, so a press at any height of the form picks the cell in that column. It must use
// the same pitch as UpdateLocation, which it recovers from the first cell's width plus the gap.
int mVReviewPlanForm::PickCell(int x) const
{
    if (m_strips.isEmpty())
        return -1;
    const QRect& first = m_strips.front().rect;
    // With more cells than pixels the pitch shrinks to nothing; one pixel keeps it finite.
    const int pitch = std::max(1, first.width() + kCellGap);
    int k = (x - first.left()) / pitch;
    if (k < 0 || k > m_strips.size() - 1)
        return -1;
    // The first two pixels of a gap belong to the cell on their left and the rest to the next one.
    // With the first cell at 210, pitch 20 and width 15, cell 2 ends at 264: x = 266 still gives 2
    // and x = 267 gives 3.
    if (x > m_strips[k].rect.right() + 2)
        k = std::min(k + 1, static_cast<int>(m_strips.size()) - 1);
    return k;
}

void mVReviewPlanForm::mousePressEvent(QMouseEvent* event)
{
    const int k = PickCell(event->pos().x());
    if (k == -1)
        return;
    SetCurrentStrip(k, m_seltType);
    update();
}

void mVReviewPlanForm::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int k = PickCell(event->pos().x());
    // A drag sends many moves within one cell; selecting only on a change keeps the view from
    // switching, and a running export from recording, the same step for each of them.
    if (k != -1 && k != m_currentIndex)
        SetCurrentStrip(k, m_seltType);
}

// Only starts the timer: the step shown now stays for one interval before the first advance. Does
// nothing if the playback already runs, so an export begun meanwhile just records from there on.
void mVReviewPlanForm::StartPlay()
{
    if (m_playing)
        return;
    m_playing = true;
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = startTimer(kPlaybackIntervalMs, Qt::CoarseTimer);
    m_buttons[kPlay]->SwitchIcon(QString::fromLatin1(kStopIcon));
}

// Ends the playback and with it a running export, so pressing stop closes the video with the steps
// shown so far. FinishExport comes last because it opens a message box, and by then the timer and
// icon are already in their stopped state.
void mVReviewPlanForm::StopPlay()
{
    if (!m_playing)
        return;
    m_playing = false;
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    m_buttons[kPlay]->SwitchIcon(QString::fromLatin1(kPlayIcon));
    FinishExport();
}

void mVReviewPlanForm::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId && m_timerId != -1)
    {
        if (m_strips.isEmpty())
        {
            StopPlay();
        }
        else
        {
            // The modulo lets a playback begun on the last cell start over: with 12 cells, index
            // 11 goes to 0. Nothing selected also leads to 0. The empty strip is handled above, so
            // the divisor is not zero here.
            SetCurrentStrip((m_currentIndex + 1) % m_strips.size(), kReasonPlayback);
            // The playback runs once and does not loop. This is also where a recording normally
            // ends, through StopPlay.
            if (m_currentIndex == m_strips.size() - 1)
                StopPlay();
        }
    }
    update();
}

void mVReviewPlanForm::ExportMp4()
{
    if (m_writer)
    {
        QMessageBox::information(this, QString(), tr("ExportMP4Running"), QMessageBox::Ok);
        return;
    }
    // The filter names mp4 files: a name typed without the suffix gets it, as the container
    // is chosen by the name.
    QFileDialog dialog(this, tr("ExportMP4"), QString(), QStringLiteral("mp4 files(*.mp4)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("mp4"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().constFirst();
    if (fileName.isEmpty())
        return;
    mVTabView* view = mVUtilityTool::GetOwnerTabView(this);
    // The view is captured as it stands after the dialog closes, so the video begins with the step
    // shown then. From cell 3 of 12 that is this frame plus cells 4 to 11, nine frames or nine
    // seconds.
    const std::unique_ptr<mVImage> first = view ? view->GetViewSnapshot() : nullptr;
    if (!first || first->IsNull())
        return;

    // Set before the writer is tried, since FailureText names this file.
    m_exportFile = fileName;
    // Kept in a local until it has accepted its first frame. If it fails, it goes out of scope and
    // m_writer stays empty, so another export can be started.
    auto writer = std::make_unique<mVMp4Worker>(fileName.toUtf8().toStdString(), first->Width(),
                                                first->Height());
    writer->SetFrameRate(1); // one shown step per second of video
    if (!writer->Initialize() || !writer->AddFrame(*first))
    {
        QMessageBox::warning(this, QString(), FailureText(CauseOf(writer->GetFailure())),
                             QMessageBox::Ok);
        return;
    }
    m_writer = std::move(writer);
    // The size of the video is fixed by its first frame; AddExportFrame scales later ones that
    // differ.
    m_exportSize = QSize(first->Width(), first->Height());
    StartPlay();
}

// Needs a live m_writer. The view may be resized during the recording, so only frames of another
// size take the slower way through Scaled.
void mVReviewPlanForm::AddExportFrame(const mVImage& image)
{
    const bool sameSize =
        image.Width() == m_exportSize.width() && image.Height() == m_exportSize.height();
    const bool added =
        sameSize ? m_writer->AddFrame(image) : m_writer->AddFrame(Scaled(image, m_exportSize));
    // CauseOf makes the text before FailExport is entered, which matters because FailExport
    // destroys the writer the cause was read from.
    if (!added)
        FailExport(CauseOf(m_writer->GetFailure()));
}

void mVReviewPlanForm::FailExport(const QString& cause)
{
    // The video stops at its first missing frame: no file is left, and the user learns why now,
    // not at the end of the playback.
    m_writer.reset();
    // With the writer gone, the FinishExport inside StopPlay returns at once, so the user sees
    // only the box below.
    StopPlay();
    QMessageBox::warning(this, QString(), FailureText(cause), QMessageBox::Ok);
}

void mVReviewPlanForm::FinishExport()
{
    if (!m_writer)
        return;
    // Only a finished writer leaves its file.
    const bool finished = m_writer->Finish();
    // Read before the reset destroys the writer. The reset in turn comes before the boxes, so a
    // step switched while one is open is no longer recorded.
    const mVMp4Worker::Failure failure = m_writer->GetFailure();
    m_writer.reset();
    if (finished)
        QMessageBox::information(this, QString(), tr("AninimationExportFinish"), QMessageBox::Ok);
    else
        QMessageBox::warning(this, QString(), FailureText(CauseOf(failure)), QMessageBox::Ok);
}

// The causes without a text of their own are listed instead of using a default, which lets the
// compiler warn when a Failure value is added and not handled here.
QString mVReviewPlanForm::CauseOf(mVMp4Worker::Failure failure)
{
    switch (failure)
    {
    case mVMp4Worker::Failure::DiskFull:
        return tr("The disk is full");
    case mVMp4Worker::Failure::CannotCreate:
        return tr("The folder cannot be written");
    case mVMp4Worker::Failure::WriteError:
        return tr("The file cannot be written");
    case mVMp4Worker::Failure::NoContainer:
        return tr("The file name does not end in .mp4");
    case mVMp4Worker::Failure::None:
    case mVMp4Worker::Failure::Encoder:
    case mVMp4Worker::Failure::FrameSize:
    case mVMp4Worker::Failure::NotOpen:
        break;
    }
    return tr("The video cannot be encoded");
}

QString mVReviewPlanForm::FailureText(const QString& cause) const
{
    return tr("AnimationExportFailed") + QLatin1Char('\n') + cause + QLatin1Char('\n') +
           QDir::toNativeSeparators(m_exportFile);
}

QString mVReviewPlanForm::StepLabel(const StepStrip& cell) const
{
    // The jump cell is numbered after the step before it: step 7 reads "6-1".
    if (cell.upperState == 4)
        return QString::number(cell.step - 1) + QStringLiteral("-1");
    if (cell.lowerState == 1 && cell.stageId == cell.jumpStageId && cell.jump &&
        cell.step > cell.jumpStep)
        return QString::number(cell.step - 1);
    return QString::number(cell.step);
}

void mVReviewPlanForm::PaintCell(QPainter& painter, const StepStrip& cell, bool labelled) const
{
    const QRect& r = cell.rect;
    painter.setPen(QColor(255, 255, 255, 10));
    // Places the two bars from the middle of the cell: with top 10 and height 44, y0 is 20, so the
    // upper jaw's bar starts at 20 and the lower jaw's at 32.
    const int y0 = r.top() + (r.height() - 24) / 2;
    painter.setBrush(BarColor(cell.upperState, cell.cellState));
    painter.drawRect(r.left(), y0, r.width(), 6);
    painter.setBrush(BarColor(cell.lowerState, cell.cellState));
    painter.drawRect(r.left(), y0 + 12, r.width(), 6);

    // Numbers appear only at a jaw's last step and at the jump. The current cell is passed as not
    // labelled, because PaintBubble writes its number in the same place.
    if (labelled && (cell.upperState == 1 || cell.upperState == 4 || cell.lowerState == 1 ||
                     cell.lowerState == 4))
    {
        const QFont font(QStringLiteral("Microsoft YaHei"), 12);
        painter.setFont(font);
        painter.setPen(QColor(64, 64, 64));
        const QString text = StepLabel(cell);
        const int textWidth = QFontMetrics(font).boundingRect(text).width();
        // The y of drawText is the baseline, so the number stands above the cell.
        painter.drawText(r.left() + (r.width() - textWidth) / 2, r.top(), text);
    }
    // State 0 marks a stage's first cell; the icon below it shows which kind of stage begins
    // there.
    if (cell.upperState == 0 || cell.lowerState == 0)
    {
        const QPixmap icon(cell.aligner ? QStringLiteral("://res/PNG/aligner_stage.png")
                                        : QStringLiteral("://res/PNG/bracket_stage.png"));
        painter.drawPixmap(r.left() + (r.width() - icon.width()) / 2, r.top() + r.height(), icon);
    }
}

void mVReviewPlanForm::PaintBubble(QPainter& painter, const StepStrip& cell) const
{
    // The jump cell takes no number of its own, so later steps of its stage count one less. With
    // the jump at 7, steps 6, 7 and 8 read "6", "6-1" and "7"; other stages keep their plain
    // numbers.
    QString text = QString::number(cell.step);
    if (cell.stageId == m_jumpStageId && cell.step == m_jumpStep)
        text = QString::number(cell.step - 1) + QStringLiteral("-1");
    else if (cell.stageId == m_jumpStageId && m_jumpStep != -1 && cell.step > m_jumpStep)
        text = QString::number(cell.step - 1);

    const QFont font(QStringLiteral("Microsoft YaHei"), 12);
    const int textWidth = QFontMetrics(font).boundingRect(text).width();
    QPixmap bubble(QStringLiteral("://res/PNG/step_container.png"));
    if (textWidth > 10)
    {
        // Wider numbers need a wider bubble: a text 15, 22 or 30 pixels wide gets 40, 46 or 52. Up
        // to 10 pixels the picture keeps its own size.
        const int bubbleWidth = textWidth < 20 ? 40 : (textWidth <= 24 ? 46 : 52);
        bubble = bubble.scaled(bubbleWidth, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The inner max keeps the upper bound from going below 0 when the bubble is wider than the
    // form; std::clamp requires that its bounds are in order.
    const QRect& r = cell.rect;
    // Over its cell, but inside the form: the number of a step at either end is read whole.
    const int left = std::clamp(r.left() + (r.width() - bubble.width()) / 2, 0,
                                std::max(0, width() - bubble.width()));
    painter.drawPixmap(left, r.top() - bubble.height() + 5, bubble);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 255));
    painter.drawText(left + (bubble.width() - textWidth) / 2, r.top() - 2, text);
}

void mVReviewPlanForm::paintEvent(QPaintEvent* event)
{
    mVForm::paintEvent(event);
    QPainter painter(this);
    for (int i = 0; i < m_strips.size(); ++i)
    {
        // The strong colours run from the first cell up to the current one, like a progress bar,
        // and not just on the selected cell.
        m_strips[i].cellState = i <= m_currentIndex ? 3 : 1;
        PaintCell(painter, m_strips[i], i != m_currentIndex);
    }
    // Drawn after all cells, so the bubble covers its neighbours' labels where they overlap.
    if (m_currentIndex >= 0 && m_currentIndex < m_strips.size())
        PaintBubble(painter, m_strips[m_currentIndex]);
}

void mVReviewPlanForm::resizeEvent(QResizeEvent* event)
{
    mVForm::resizeEvent(event);
    UpdateLocation();
}

void mVReviewPlanForm::showEvent(QShowEvent* event)
{
    mVForm::showEvent(event);
    // The cells are placed from the export button's geometry, which the layout may have changed
    // since the last call, so they are placed again when the form is shown.
    UpdateLocation();
}
