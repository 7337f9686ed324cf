/*
 * Builds the fixtures that the application tests share and reads the drawn result back out of
 * pixels. One scratch copy of the sample case feeds OpenSampleCase, which fills a view's model,
 * and CaseTab puts that model on screen in a real main window. Most of the other helpers work on a
 * painted view: they draw teeth selected and look for the selection gold, ask the renderer what it
 * picks at a point, or send mouse events. Helpers that grab or pick therefore need a tab that has
 * painted first. Failures come back as empty, null or -1 results, or as non-fatal gtest failures,
 * so callers must look at what they receive.
 */
#include "AppTestCase.h"

#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "common/GlyphGrey.h"
#include "common/SampleCase.h"
#include "common/ScratchDir.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVImageButton.h"
#include "framework/mVMainWnd.h"
#include "framework/mVTabWidget.h"
#include "framework/mVToolbar.h"
#include "kit/mVScreenPoint.h"
#include "math/mVPlane.h"
#include "render/mVAstArrow.h"
#include "render/mVAstNote.h"
#include "render/mVAstText.h"
#include "render/mVAstTransform.h"
#include "render/mVCacheStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "tools/samplecase/mVSampleAppliances.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <QApplication>
#include <QImage>
#include <QLineF>
#include <QMouseEvent>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace app_test
{
namespace
{
// A copy of the shared sample case with its appliance libraries loaded. A test may change the
// copy: each test finds it as it was made.
struct SampleFiles
{
    SampleFiles()
        : copy(test_common::CopySampleCase(QString::fromStdString(scratch.File("sample")), {},
                                           test_common::FolderCopy::GivenBack::AtEachTest))
    {
        // Each early return leaves folder empty, which is the failure sign that OpenSampleCase
        // tests for.
        const std::string root = test_common::SampleRoot().toStdString();
        if (root.empty() || copy->Path().isEmpty())
            return;
        mVAttachGeoKit::GetInstance()->Load(root + "/mva");
        const std::string zip = root + "/mvb/" + mVSampleAppliances::SystemName;
        const std::string unpacked = scratch.File("mvb-unpacked");
        // The archive is unpacked by the external unzip command, so the machine needs it on its
        // path; a non-zero status ends the setup.
        if (std::system(("unzip -q '" + zip + "' -d '" + unpacked + "'").c_str()) != 0)
            return;
        mVBracketKit::GetInstance()->LoadBracket(mVSampleAppliances::SystemName,
                                                 unpacked + "/" + mVSampleAppliances::SystemName);
        // Set last, so a non-empty folder means that the case was copied and the bracket archive
        // unpacked.
        folder = copy->Path().toStdString();
    }
    // Must stay declared before copy: members are initialised in declaration order and copy's
    // initialiser asks scratch for a path. Destruction runs in reverse, so copy goes before the
    // directory that holds it.
    test_common::ScratchDir scratch;
    std::unique_ptr<test_common::FolderCopy> copy;
    std::string folder;
};
} // namespace

const std::string& SampleCaseFolder()
{
    // Built at the first call and kept until the program ends, so the copying and unpacking happen
    // once however many tests ask. A failed setup is not tried again.
    static SampleFiles files;
    return files.folder;
}

bool OpenSampleCase(mVModel& model, bool aligner)
{
    // Asking for the folder also loads the appliance libraries on first use, which must come
    // before the brackets get their geometry below.
    const std::string& folder = SampleCaseFolder();
    if (folder.empty() || !model.OpenModelFile(mVSampleCase::ModelPath(folder)))
        return false;
    // Both plans are opened whichever one is to be active, so a test can switch between them
    // later.
    for (const char* id : {mVSamplePlans::AlignerPlanId, mVSamplePlans::BracketPlanId})
    {
        mVPlan* plan = model.OpenPlanFile(mVSamplePlans::PlanPath(folder, id));
        if (!plan)
            return false;
        for (mVPlanStage* stage : plan->GetStages())
        {
            // The cast picks out the bracket stages; stages of another type give null and are
            // passed over.
            if (auto* brackets = dynamic_cast<mVBracketStage*>(stage))
            {
                for (mVBracket* bracket : brackets->GetBrackets())
                    bracket->AttachBracketGeo(brackets->GetBracketId());
            }
        }
    }
    mVPlanMgr& plans = model.GetPlanMgr();
    plans.SetActivePlan(
        plans.FindPlan(aligner ? mVSamplePlans::AlignerPlanId : mVSamplePlans::BracketPlanId));
    mVPlan* active = plans.GetActivePlan();
    // Catches the case where the wanted plan could not be made active, before the pointer is used.
    if (!active)
        return false;
    active->SetActiveStage(0);
    return true;
}

CaseTab::CaseTab(bool aligner, bool open, QSize windowSize, QSize resizeBeforePaint,
                 const std::function<void(mVModel&)>& prepare)
    : mainWnd(std::make_unique<mVMainWnd>())
{
    // The current case is a process-wide singleton, so these values outlive this tab.
    mVCurrentCase::GetInstance()->SetPatientName(QString::fromLatin1(mVSampleCase::PatientName));
    mVCurrentCase::GetInstance()->SetPatientNo(QString::fromLatin1(mVSampleCase::PatientNo));
    // The workbench window is up before a case opens into a new tab.
    mainWnd->setWindowState(Qt::WindowNoState);
    mainWnd->resize(windowSize);
    mainWnd->show();
    // Stored and not checked here, since a constructor has no result to return; the test decides
    // what an unexposed window means.
    exposed = QTest::qWaitForWindowExposed(mainWnd.get());
    tab = new ModelTabView(mainWnd->GetTabWidget());
    // ADD_FAILURE marks the test as failed but lets construction go on, so the steps below also
    // run on a model that opened only in part.
    if (open && !OpenSampleCase(*tab->GetFirstView()->GetModel(), aligner))
        ADD_FAILURE() << "the sample case did not open";
    // Runs even when open is false, and before the teeth are registered, so the loop below goes
    // over the teeth as prepare left them.
    if (prepare)
        prepare(*tab->GetFirstView()->GetModel());
    // The main window registers the teeth for the gap measures; the view unregisters them.
    for (mVTooth* tooth : tab->GetFirstView()->GetModel()->GetTeeth())
        mVOBBTreeMgr::GetInstance()->AddItem(tooth);
    mainWnd->GetTabWidget()->addTab(tab, tab->GetTitle());
    mainWnd->GetTabWidget()->setCurrentWidget(tab);
    if (open)
    {
        tab->RemoveTrackJawButton();
        tab->RefreshReviewForm();
        tab->BuildSidePanes();
        if (aligner)
            tab->CheckAlignerButtons();
    }
    // A default QSize is -1 by -1 and so not valid, which is how "no resize" is told from a real
    // size.
    if (resizeBeforePaint.isValid())
        mainWnd->resize(resizeBeforePaint);
    WaitForPaint(*tab);
}

// Defaulted here and not in the header, where mVMainWnd is only forward declared: the unique_ptr
// needs the complete type to delete it.
CaseTab::~CaseTab() = default;

namespace
{
void SetApiRoot(const QString& root)
{
    // The settings object is local, so its destructor writes the change to the file before the
    // function returns.
    QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("apiRoot"), root);
}

// Answers once the request's headers and its declared body have come.
void AnswerWhenRead(QTcpSocket& socket, const QByteArray& body)
{
    // Peeking leaves the bytes in the socket. If the request is still incomplete, the function
    // returns and the next readyRead looks at it again from its start.
    const QByteArray request = socket.peek(socket.bytesAvailable());
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray lengthKey("content-length:");
    int length = 0;
    // Splitting at the newline leaves a carriage return on the line, which trimmed() removes
    // before the number is read. Without such a header the length stays 0 and the headers alone
    // complete the request.
    for (const QByteArray& line : request.left(end).split('\n'))
        if (line.toLower().startsWith(lengthKey))
            length = line.mid(lengthKey.size()).trimmed().toInt();
    // The 4 is the blank-line separator. With end at 100 and a declared body of 20, the answer
    // waits until 124 bytes have come.
    if (request.size() < end + 4 + length)
        return;
    // Empties the buffer, so a later readyRead does not find the same request and answer it twice.
    socket.readAll();
    socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                 "Content-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Qt closes the connection only after the pending bytes are written, so the answer is not cut
    // short. The disconnected signal then deletes the socket.
    socket.disconnectFromHost();
}
} // namespace

EmptyPlanListServer::EmptyPlanListServer() : m_server(std::make_unique<QTcpServer>())
{
    // No port is given, so the system picks a free one, which the address below reads back. If
    // listening fails, apiRoot is left as it was.
    if (!m_server->listen(QHostAddress::LocalHost))
        return;
    QTcpServer* server = m_server.get();
    QObject::connect(
        server, &QTcpServer::newConnection, server,
        [server]
        {
            // One signal may stand for several waiting connections, so the queue is drained. The
            // lambdas run from the event loop of this thread: a test that blocks it gets no
            // answers.
            while (QTcpSocket* socket = server->nextPendingConnection())
            {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QIODevice::readyRead, socket,
                                 [socket]
                                 {
                                     AnswerWhenRead(*socket, R"({"resultCode":200,)"
                                                             R"("message":"ok","data":[]})");
                                 });
            }
        });
    SetApiRoot(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

EmptyPlanListServer::~EmptyPlanListServer()
{
    // Runs before m_server is destroyed, so the setting stops naming the port before the port
    // closes. The key is left with an empty value; an earlier value is not restored.
    SetApiRoot(QString());
}

mVImageButton* ToolButtonOf(const ModelTabView& tab, int id)
{
    for (mVImageButton* button : tab.GetTabButtons())
    {
        if (button->GetId() == id)
            return button;
    }
    return nullptr;
}

void WaitForPaint(ModelTabView& tab)
{
    // Generous: a software renderer on a loaded machine; it returns once the view is ready,
    // and callers check that it is.
    static_cast<void>(QTest::qWaitFor([&] { return tab.GetFirstView()->IsGLReady(); }, 30000));
}

int VideoFrameCount(const QString& file)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
    // waitForFinished is also false when the program could not be started, so a missing ffprobe
    // gives -1 as a timeout does. Output that is not a number becomes 0 below.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toInt();
}

std::vector<QImage> DecodedFrames(const QString& file, int width, int height)
{
    QProcess ffmpeg;
    // Passthrough keeps the frames as stored, with none repeated or dropped to hold a steady rate,
    // so the index in the result is the frame's index in the video.
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-fps_mode", "passthrough", "-f", "rawvideo",
                            "-pix_fmt", "rgb24", "-"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // Nothing here scales the video, so width and height must be its real size, or the raw stream
    // is cut at the wrong places. At 640 by 480 a frame is 921600 bytes; a shorter remainder at
    // the end is dropped.
    const int frameBytes = width * height * 3;
    std::vector<QImage> frames;
    // A QImage made over foreign memory does not own it. The copy() gives each frame its own
    // pixels, because bytes is gone once the function returns.
    for (int offset = 0; offset + frameBytes <= bytes.size(); offset += frameBytes)
        frames.push_back(QImage(reinterpret_cast<const uchar*>(bytes.constData() + offset), width,
                                height, width * 3, QImage::Format_RGB888)
                             .copy());
    return frames;
}

double Difference(const QImage& a, const QImage& b)
{
    // The three channels are summed but count grows once per pixel, so pictures that differ by 2
    // in every channel give 12, not 4. b must be at least as large as a, since only a's size
    // bounds the loops.
    double sum = 0.0;
    int count = 0;
    for (int row = 0; row < a.height(); row += 3)
    {
        const uchar* lineA = a.constScanLine(row);
        const uchar* lineB = b.constScanLine(row);
        // A step of 9 bytes is three pixels of 3 bytes, matching the row step of 3.
        for (int byte = 0; byte < 3 * a.width(); byte += 9)
        {
            for (int channel = 0; channel < 3; ++channel)
            {
                const int d = lineA[byte + channel] - lineB[byte + channel];
                sum += d * d;
            }
            ++count;
        }
    }
    // An empty picture gives 0, the same as two equal ones.
    return count == 0 ? 0.0 : sum / count;
}

void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held)
{
    // Qt tells the button that caused the event from the buttons down after it: a press has its
    // button in both, a release has it only in the first, and a move has NoButton as its cause.
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack
    // and its effects are there on return.
    QApplication::sendEvent(&widget, &event);
}

void Click(QWidget& widget, QPoint at)
{
    Mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

bool IsGold(QRgb pixel)
{
    // For example (200, 160, 60) passes, as 160 exceeds 100. Grey (180, 180, 180) and pink (220,
    // 150, 150) fail, since their green is not more than 40 above blue.
    return qRed(pixel) >= qGreen(pixel) && qGreen(pixel) > qBlue(pixel) + 40;
}

namespace
{

// The gold pixel nearest the gold area's centroid whose neighbourhood is all gold.
std::optional<QPoint> InsideGold(const QImage& frame)
{
    // The neighbourhood is 7 by 7 pixels, so gold thinner than that gives no point even though
    // gold was seen.
    constexpr int kMargin = 3;
    double sx = 0.0, sy = 0.0;
    long count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (IsGold(frame.pixel(x, y)))
            {
                sx += x;
                sy += y;
                ++count;
            }
    if (count == 0)
        return std::nullopt;
    // The centroid itself may lie off the gold, as with a curved or divided area, hence the search
    // for the nearest point that has gold all round it.
    const QPointF centroid(sx / count, sy / count);
    std::optional<QPoint> best;
    double bestDistance = 0.0;
    // Starting and ending a margin from the edge keeps the neighbourhood's pixel reads inside the
    // frame.
    for (int y = kMargin; y < frame.height() - kMargin; ++y)
        for (int x = kMargin; x < frame.width() - kMargin; ++x)
        {
            bool inside = true;
            for (int dy = -kMargin; dy <= kMargin && inside; ++dy)
                for (int dx = -kMargin; dx <= kMargin && inside; ++dx)
                    inside = IsGold(frame.pixel(x + dx, y + dy));
            const double d = QLineF(centroid, QPointF(x, y)).length();
            if (inside && (!best || d < bestDistance))
            {
                best = QPoint(x, y);
                bestDistance = d;
            }
        }
    return best;
}
} // namespace

std::optional<QPoint> WhereDrawn(ModelView& view, mVTooth& tooth, const QRect& within)
{
    // Any gold in the frame counts, so another selected tooth or a visible manipulator would shift
    // the result. The grab renders at once, so the bit can be cleared right after it.
    tooth.SetSelected(true);
    const QImage whole = view.grabFramebuffer();
    tooth.SetSelected(false);
    // The frame has device pixels; widget points are logical.
    const double ratio = whole.devicePixelRatio();
    // Rounds inward so that no pixel of a neighbouring view gets in. QRect's right and bottom are
    // inclusive, hence the +1 and -1: at ratio 1.25, points 10 to 19 become pixels 13 to 24.
    const QRect pixels =
        within.isValid() ? QRect(QPoint(qCeil(within.left() * ratio), qCeil(within.top() * ratio)),
                                 QPoint(qFloor((within.right() + 1) * ratio) - 1,
                                        qFloor((within.bottom() + 1) * ratio) - 1))
                         : whole.rect();
    const std::optional<QPoint> inside = InsideGold(whole.copy(pixels));
    if (!inside)
        return std::nullopt;
    // The point found is relative to the cropped picture, so the crop's corner is added before
    // going back to logical points.
    return QPoint(qRound((pixels.left() + inside->x()) / ratio),
                  qRound((pixels.top() + inside->y()) / ratio));
}

std::vector<QPointF> WhereTeethDrawn(ModelView& view, bool jaws)
{
    return WhereTeethDrawn(
        view, [&view] { return view.grabFramebuffer(); }, jaws);
}

std::vector<QPointF> WhereTeethDrawn(ModelView& view, const std::function<QImage()>& picture,
                                     bool jaws)
{
    std::vector<mVEntity*> bodies;
    for (mVTooth* tooth : view.GetModel()->GetTeeth())
        bodies.push_back(tooth);
    if (jaws)
        for (const bool upper : {true, false})
            if (mVJaw* jaw = view.GetModel()->GetJaw(upper))
                bodies.push_back(jaw);
    // Only bodies that were not selected are remembered, so the ones a test had selected stay
    // selected afterwards.
    std::vector<mVEntity*> unselected;
    for (mVEntity* body : bodies)
        if (!body->IsSelected())
        {
            body->SetSelected(true);
            unselected.push_back(body);
        }
    // The manipulator on a picked tooth has gold of its own.
    mVAstTransform* manipulator = view.GetManipulator();
    const bool manipulatorShown = manipulator && manipulator->IsVisible();
    if (manipulatorShown)
        manipulator->SetVisible(false);
    // The picture must be taken inside this call, while the selection is on and the manipulator
    // hidden; a frame grabbed earlier would lack the gold.
    const QImage frame = picture();
    if (manipulatorShown)
        manipulator->SetVisible(true);
    for (mVEntity* body : unselected)
        body->SetSelected(false);
    // The frame has device pixels; widget points are logical.
    const double ratio = frame.devicePixelRatio();
    // The half moves from a pixel's corner to its centre: at ratio 2, pixel 5 gives 2.75.
    std::vector<QPointF> drawn;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (IsGold(frame.pixel(x, y)))
                drawn.emplace_back((x + 0.5) / ratio, (y + 0.5) / ratio);
    return drawn;
}

std::pair<mVTooth*, QPoint> PickableTooth(ModelView& view)
{
    view.makeCurrent();
    mVPlan* plan = view.GetModel()->GetPlanMgr().GetActivePlan();
    const mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
    mVView& shown = *view.GetRender()->GetViewMgr().GetActiveView();
    for (int fdi : {11, 21, 12, 22, 13, 23, 31, 41})
    {
        mVTooth* tooth = view.GetModel()->GetTooth(fdi);
        // Stays null without an active stage or when the case lacks the tooth, and the next number
        // is tried.
        const mVToothStep* target = tooth && stage ? stage->GetTargetStep(tooth) : nullptr;
        if (!target)
            continue;
        double depth = 0.0;
        // The box centre is taken through the stage's target transform, to look where the tooth
        // stands at that stage.
        const mVScreenPoint s =
            shown.MapModelPointToScreen(target->GetTransform() * tooth->GetBox().Center(), depth);
        // The pick must return this very tooth; if something else is hit at its centre, the tooth
        // is passed over.
        if (view.GetRender()->SelectModelObject(s) == tooth)
            return {tooth, QPoint(s.X(), s.Y())};
    }
    return {nullptr, QPoint()};
}

namespace
{
// The widget that Qt finds over the view at some point of the box, or null: what covers the
// note. A bar's own ground is no cover (it paints nothing; its buttons are widgets of their own).
const QWidget* CoverOver(const QWidget& view, const QRect& box)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
        {
            const QWidget* over = view.childAt(x, y);
            if (over && !qobject_cast<const mVToolbar*>(over))
                return over;
        }
    return nullptr;
}

// The logical box in the picture's device pixels.
QRect DevicePixels(const QImage& picture, const mVRect& box)
{
    // Rounds inward to pixels that lie in the box: at scale 1.5, a left of 11 becomes 17 and a
    // right of 21 becomes 31. The intersection keeps later pixel reads inside the picture.
    const double scale = picture.devicePixelRatio();
    return QRect(QPoint(static_cast<int>(std::ceil(box.TopLeft().X() * scale)),
                        static_cast<int>(std::ceil(box.TopLeft().Y() * scale))),
                 QPoint(static_cast<int>(box.BottomRight().X() * scale),
                        static_cast<int>(box.BottomRight().Y() * scale)))
        .intersected(picture.rect());
}

bool ClippedAway(const std::vector<mVPlane>& planes, const mVPoint& p)
{
    // One plane with the point on its negative side is enough. With normal (0, 0, 1) and a fourth
    // value of -5, a point at z 4 gives -1 and is cut, while z 5 gives 0 and is kept.
    return std::any_of(planes.begin(), planes.end(),
                       [&p](const mVPlane& plane)
                       { return plane.Normal() % (p - mVPoint()) + plane.Get(3) < 0.0; });
}

} // namespace

int ExpectNotesReadWhole(ModelView& view, const QImage& picture, mVView* given)
{
    mVView& shown = given ? *given : *view.GetRender()->GetViewMgr().GetActiveView();
    mVCacheStuff& overlays = view.GetRender()->GetCacheStuff();
    // The views share the notes, each laid out as its view is drawn: laid out again for this
    // view, with the matrices of its last paint, as the paint did.
    view.makeCurrent();
    overlays.LayOutNotes(&shown);
    const mVRect viewRect = shown.ScreenRect();
    // QRect corners are inclusive, so a view from 0 to 800 covers the points 0 to 799.
    const QRect area(QPoint(viewRect.TopLeft().X(), viewRect.TopLeft().Y()),
                     QPoint(viewRect.BottomRight().X() - 1, viewRect.BottomRight().Y() - 1));
    std::vector<const mVAstNote*> notes;
    for (const auto* kind : {&overlays.GetAdjacentGapNotes(), &overlays.GetIPRNotes(),
                             &overlays.GetOcclusalContactNotes()})
        for (const auto& note : *kind)
        {
            // A note of teeth the view does not show (outside it, or cut away by its clip
            // planes) is not asked for.
            double depth = 0.0;
            const mVScreenPoint anchor = shown.MapModelPointToScreen(note->GetAnchorPoint(), depth);
            if (note->IsVisible() && !note->IsLeftOut() &&
                !shown.GetDrawInfos().IsHideAstObject(note.get()) &&
                area.contains(anchor.X(), anchor.Y()) &&
                !ClippedAway(shown.GetDrawInfos().GetClipPlane(), note->GetAnchorPoint()))
                notes.push_back(note.get());
        }
    // Each box is kept twice: as laid out, for scaling to device pixels, and as a QRect of widget
    // points for the cover and overlap checks. Both lists share the index of notes.
    std::vector<mVRect> screenBoxes;
    std::vector<QRect> boxes;
    for (const mVAstNote* note : notes)
    {
        screenBoxes.push_back(note->ScreenBox(&shown));
        const mVRect& box = screenBoxes.back();
        boxes.emplace_back(QPoint(box.TopLeft().X(), box.TopLeft().Y()),
                           QPoint(box.BottomRight().X(), box.BottomRight().Y()));
    }
    const double ratio = picture.devicePixelRatio();
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const mVAstNote& note = *notes[i];
        const QRect& box = boxes[i];
        const std::string text = note.GetText()->GetInfo();
        SCOPED_TRACE(text + " at " + std::to_string(box.left()) + "," + std::to_string(box.top()) +
                     " in view " + std::to_string(shown.GetId()));
        EXPECT_TRUE(area.contains(box)) << "inside the view";
        if (const QWidget* cover = CoverOver(view, box))
            ADD_FAILURE() << "under " << cover->metaObject()->className() << " \""
                          << cover->objectName().toStdString() << "\" at "
                          << cover->mapTo(&view, QPoint()).x() << ","
                          << cover->mapTo(&view, QPoint()).y();
        // Starting at i + 1 compares each pair once and never a note with itself.
        for (size_t j = i + 1; j < notes.size(); ++j)
            EXPECT_FALSE(box.intersects(boxes[j])) << "on " << notes[j]->GetText()->GetInfo();
        // Each quarter of the box shows the note's colour, each half some of its value:
        // nothing drawn over the note or cut away from it.
        const mVColor& colour = note.GetColor();
        const QRect pixels = DevicePixels(picture, screenBoxes[i]);
        const QPoint middle = pixels.center();
        int own[2][2] = {{0, 0}, {0, 0}};
        int glyphs[2] = {0, 0};
        // The bounds start crossed over. With no glyph pixel in rows 10 to 29, the height below is
        // 9 - 30 + 1 = -20, which fails the check as it should.
        int glyphTop = pixels.bottom() + 1;
        int glyphBottom = pixels.top() - 1;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
            {
                const QColor c = picture.pixelColor(x, y);
                const int right = x > middle.x() ? 1 : 0;
                // Only an exact colour match counts, so blended edge pixels add nothing. The
                // middle row and column belong to the upper and left parts.
                own[y > middle.y() ? 1 : 0][right] += c.red() == colour.GetR() &&
                                                      c.green() == colour.GetG() &&
                                                      c.blue() == colour.GetB();
                if (test_common::GlyphGrey(c.red(), c.green(), c.blue()))
                {
                    ++glyphs[right];
                    glyphTop = std::min(glyphTop, y);
                    glyphBottom = std::max(glyphBottom, y);
                }
            }
        // At least 1, so an empty box fails its check instead of dividing by zero. A box of 40 by
        // 20 has quarters of 200 pixels, and each needs more than 20 in the note's colour.
        const int quarter = std::max(1, pixels.width() * pixels.height() / 4);
        for (int row = 0; row < 2; ++row)
            for (int side = 0; side < 2; ++side)
                EXPECT_GT(static_cast<double>(own[row][side]) / quarter, 0.1)
                    << "the note's colour in its " << (row == 0 ? "upper " : "lower ")
                    << (side == 0 ? "left" : "right") << " quarter";
        EXPECT_GE(glyphs[0], 2) << "pixels of the value in the left half";
        EXPECT_GE(glyphs[1], 2) << "pixels of the value in the right half";
        // Rows are device pixels, so 30 rows at ratio 2 are 15 points.
        EXPECT_GE((glyphBottom - glyphTop + 1) / ratio, kReadableValueHeight)
            << "the value's height in points";
    }
    // Zero means that no expectation ran, so a test that counts on notes being there must check
    // this number.
    return static_cast<int>(notes.size());
}

ManipulatorHandle HitableArrow(ModelView& view)
{
    view.repaint(); // drawing decides which arrows show
    view.makeCurrent();
    // The view must already have a manipulator, as the pointer is used unchecked.
    mVAstTransform& manipulator = *view.GetManipulator();
    mVView& shown = *view.GetRender()->GetViewMgr().GetActiveView();
    double depth = 0.0;
    const mVScreenPoint o = shown.MapModelPointToScreen(manipulator.GetFrame().GetOrigin(), depth);
    for (int k = 0; k < 3; ++k)
    {
        mVAstArrow& arrow = manipulator.GetArrow(k);
        if (!arrow.IsVisible())
            continue;
        const mVScreenPoint e = shown.MapModelPointToScreen(arrow.GetEnd(), depth);
        const QPointF along(e.X() - o.X(), e.Y() - o.Y());
        const double length = std::hypot(along.x(), along.y());
        // Off the crossing at the origin, short of the cone.
        const QPoint at(static_cast<int>(std::lround(o.X() + 0.6 * along.x())),
                        static_cast<int>(std::lround(o.Y() + 0.6 * along.y())));
        // The order matters: SelectAstObject does the pick, and GetHitHandle is asked only once it
        // has hit the manipulator. The length test rejects arrows seen nearly end on and keeps the
        // division below away from zero. From (100, 100) to (150, 100), the point is (130, 100)
        // and the direction (1, 0).
        if (length > 20.0 &&
            view.GetRender()->SelectAstObject(mVScreenPoint(at.x(), at.y())) == &manipulator &&
            manipulator.GetHitHandle() == &arrow)
            return {k, at, along / length};
    }
    return {};
}

QPoint PressAndDrag(ModelView& view, const ManipulatorHandle& handle, int moves)
{
    // No release is sent, so the drag is still going on when this returns; the caller sends the
    // release at the point it gets back.
    Mouse(view, QEvent::MouseButtonPress, handle.at, Qt::LeftButton, Qt::LeftButton);
    QPoint at = handle.at;
    for (int i = 1; i <= moves; ++i)
    {
        // Each step is worked out from the start, so rounding does not add up. Along (0.6, 0.8)
        // the first two offsets are (2, 3) and (5, 6), where adding rounded steps would reach (4,
        // 6).
        at = handle.at + (4.0 * i * handle.along).toPoint();
        Mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    return at;
}
} // namespace app_test
