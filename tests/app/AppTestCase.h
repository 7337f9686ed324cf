#pragma once
// The sample case as the program sees it: written once per test program into a scratch folder
// (model, measures, both plan files, appliance libraries), then opened into a view's model the
// way the main window opens a local case, and a case tab hosted by the framework's main window.

#include <QEvent>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ModelTabView;
class ModelView;
class QImage;
class QTcpServer;
class QWidget;
class mVTooth;
class mVMainWnd;
class mVModel;
class mVPlan;
class mVImageButton;
class mVView;

namespace app_test
{
// The case folder of the sample case written for this process; the attachment library and
// the bracket system are loaded.
const std::string& SampleCaseFolder();

// Opens the sample's model and both plans into model; the aligner plan is active when
// aligner is true, the bracket plan otherwise (its brackets get their shapes). False when a
// file does not open.
bool OpenSampleCase(mVModel& model, bool aligner = true);

// A main window holding one case tab with the sample case opened in its first view, shown
// and exposed, filled in the main window's opening order. The window is shown at windowSize;
// a valid resizeBeforePaint is its size from after the tab is added, before the tab's views
// first paint. prepare, when given, changes the opened model before the view first paints.
struct CaseTab
{
    explicit CaseTab(bool aligner = true, bool open = true, QSize windowSize = QSize(1200, 800),
                     QSize resizeBeforePaint = QSize(),
                     const std::function<void(mVModel&)>& prepare = {});
    ~CaseTab();
    CaseTab(const CaseTab&) = delete;
    CaseTab& operator=(const CaseTab&) = delete;

    bool exposed = false;
    std::unique_ptr<mVMainWnd> mainWnd;
    ModelTabView* tab = nullptr; // owned by the main window's tab widget
};

// A case server on 127.0.0.1 that answers every request with an empty list of plans, the
// program's "apiRoot" while it lives, so that a tab's multi-plan page opens (with no plan to
// load). Only for test programs that run relocated: the address goes into the "config.ini"
// beside the program.
class EmptyPlanListServer
{
public:
    EmptyPlanListServer();
    ~EmptyPlanListServer();
    EmptyPlanListServer(const EmptyPlanListServer&) = delete;
    EmptyPlanListServer& operator=(const EmptyPlanListServer&) = delete;

private:
    std::unique_ptr<QTcpServer> m_server;
};

// The tab's tool button of id; null when it has none.
mVImageButton* ToolButtonOf(const ModelTabView& tab, int id);

// Runs the event loop until the tab's first view painted at least once.
void WaitForPaint(ModelTabView& tab);

// The frames of the video's first stream as ffprobe counts them; -1 when it cannot be read.
int VideoFrameCount(const QString& file);
// The video's frames of width x height as packed RGB rows, decoded by ffmpeg, one per frame
// stored; empty when it cannot be decoded.
std::vector<QImage> DecodedFrames(const QString& file, int width, int height);
// Mean squared difference of two packed RGB pictures of one size, over a grid of every third
// pixel.
double Difference(const QImage& a, const QImage& b);

// A mouse event sent to widget through the application, as a user's arrives.
void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held);
// A left press and release at the point.
void Click(QWidget& widget, QPoint at);
// The lit selection gold: red over green well over blue (teeth are grey, gums pink).
bool IsGold(QRgb pixel);
// A widget point well inside the tooth as the view draws it now: the tooth is drawn once
// selected and the point is taken from the frame (where the selection colour shows, nearest
// its centroid); none when it does not show. The tooth's selected bit is left clear. A valid
// `within` (widget points) looks only there, as in one view of several.
std::optional<QPoint> WhereDrawn(ModelView& view, mVTooth& tooth, const QRect& within = QRect());
// The widget points where the view draws a tooth now, in any of its views: the centres of the
// frame's pixels where the selection colour shows once every tooth (with jaws, also the jaw
// scans, which hold the teeth as scanned) is drawn selected and the manipulator hidden. The
// selected bits and the manipulator are left as they were.
std::vector<QPointF> WhereTeethDrawn(ModelView& view, bool jaws = false);
// The same points in another picture of the view taken meanwhile (in its own points).
std::vector<QPointF> WhereTeethDrawn(ModelView& view, const std::function<QImage()>& picture,
                                     bool jaws = false);
// A front tooth whose target position the view picks, and the widget point over it; null
// when none of them can be picked.
std::pair<mVTooth*, QPoint> PickableTooth(ModelView& view);

// The least height, in points, of a note's value as drawn: its digits read.
constexpr double kReadableValueHeight = 10.0;
// Checks, in a picture just grabbed from the view, every note one of its views (the active
// one unless given) draws (gaps, reductions, contacts; a note the layout left out is drawn in
// no place): its box inside the view, clear of the controls over it and of the other notes,
// mostly in the note's colour and with its value's glyphs on it, at least
// kReadableValueHeight high. Answers the number of notes checked.
int ExpectNotesReadWhole(ModelView& view, const QImage& picture, mVView* shown = nullptr);

// A point on a shown arrow of the view's manipulator where the renderer hits that arrow, and
// the arrow's unit direction on screen; arrow -1 when none can be hit.
struct ManipulatorHandle
{
    int arrow = -1;
    QPoint at;
    QPointF along;
};
ManipulatorHandle HitableArrow(ModelView& view);
// Presses on the handle and moves the cursor along its arrow in `moves` steps of 4 pixels
// with the left button held; answers the last cursor point.
QPoint PressAndDrag(ModelView& view, const ManipulatorHandle& handle, int moves);
} // namespace app_test
