#pragma once
// The step strip under a 3D case view: six player buttons (first, previous, play/stop,
// next, last, export video) and one cell per treatment step of every stage. Selecting a
// cell calls the owning tab view's SwitchStepCallback; playback moves one cell a second;
// an export records one video frame per shown step.

#include "framework/mVAssemblyExport.h"
#include "framework/mVForm.h"
#include "kit/mVMp4Worker.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <array>
#include <memory>

class mVImage;
class mVImageButton;

namespace Ui
{
class mVReviewPlanForm;
}

// One stage as handed to Reset.
struct StageStep
{
    int upperLastStep = 0; // last step at which the upper jaw moves
    int lowerLastStep = 0; // the same for the lower jaw
    int stageId = 0;       // the stage's index in the plan
    bool aligner = true;   // false for a bracket stage
    int jumpStep = -1;     // first jump step of the stage, -1 when none
};

// One cell of the strip.
struct StepStrip
{
    QRect rect; // form coordinates; empty until placed
    bool aligner = false;
    int stageId = -1;
    int step = -1;     // 0 .. max(upper, lower last step) of the stage
    int cellState = 1; // 3 selected or passed, 1 otherwise
    // Per jaw: 0 the stage's start, 1 the jaw's last step, 3 before it (moves),
    // 2 after it (rests), 4 the stage's jump step.
    int upperState = 0;
    int lowerState = 0;
    bool jump = false; // some stage of the strip has a jump step
    int jumpStageId = -1;
    int jumpStep = -1;
};

class MV_ASSEMBLY_EXPORT mVReviewPlanForm : public mVForm
{
    Q_OBJECT

public:
    // Reasons passed to SwitchStepCallback besides the selection type.
    static constexpr int kReasonPlayback = 3;

    explicit mVReviewPlanForm(QWidget* parent = nullptr);
    ~mVReviewPlanForm() override;

    // Ends a running playback and rebuilds the cells; a running export is cut short, told
    // so, and leaves no file.
    void Reset(const QList<StageStep>& stages);
    // True iff there is at least one cell.
    bool IsValid() const;
    // The selected cell; with nothing selected a cell with stage id and step -1.
    const StepStrip& GetCurrentStrip() const;
    // Selects a cell (indices outside the cells are ignored) and tells the owning tab view.
    void SetCurrentStrip(int index, int reason);
    // The first cell of that stage, with the selection type.
    void SwitchToStage(int stageId);
    // Passes every stage's last cell in order up to the first jump stage, whose cell before
    // the jump ends the walk.
    void SetFinalStrip();
    // Selects the last cell of every bracket stage in order.
    void SetMaxStrip();
    // Selects the current cell again.
    void UpdateStrip();
    void SetSeltType(int type) { m_seltType = type; }
    // True iff the playback timer runs.
    bool IsPlaying() const { return m_timerId != -1; }
    // True while a video is being recorded; the form's end then leaves no file.
    bool IsExporting() const { return m_writer != nullptr; }

    void UpdateLocation() override;

    // Read by the program directly: the selected cell, -1 when none; the playback timer,
    // -1 when none. Set by the program: the reason of user-driven selections (1 or 2).
    int m_currentIndex = -1;
    int m_timerId = -1;
    int m_seltType = 1;

public slots:
    void slotButtonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void StartPlay();
    void StopPlay();
    void ExportMp4();
    // Adds the frame, scaled to the video's size when the views changed theirs; a failed write
    // stops the export.
    void AddExportFrame(const mVImage& image);
    // Stops the export without a file and tells the cause.
    void FailExport(const QString& cause);
    void FinishExport();
    static QString CauseOf(mVMp4Worker::Failure failure);
    // The failure box's text: the failure, its cause and the file.
    QString FailureText(const QString& cause) const;
    int PickCell(int x) const;
    // labelled: a stage's end names its step, unless the current step's bubble stands over it.
    void PaintCell(QPainter& painter, const StepStrip& cell, bool labelled) const;
    void PaintBubble(QPainter& painter, const StepStrip& cell) const;
    QString StepLabel(const StepStrip& cell) const;

    std::unique_ptr<Ui::mVReviewPlanForm> m_ui;
    std::array<mVImageButton*, 6> m_buttons{}; // children
    QList<StepStrip> m_strips;
    bool m_playing = false;
    QList<StageStep> m_stages;
    std::unique_ptr<mVMp4Worker> m_writer; // only while an export runs
    QSize m_exportSize;                    // frame size of the running export
    QString m_exportFile;                  // the running or last export's file
    int m_jumpStageId = -1;
    int m_jumpStep = -1;
};
