#include "app/OpenGLView.h"

#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/OperationForms.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVAttach.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVGum.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVForm.h"
#include "framework/mVImageButton.h"
#include "framework/mVMainWnd.h"
#include "framework/mVPage.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVTabView.h"
#include "framework/mVTabWidget.h"
#include "framework/mVUtilityTool.h"
#include "framework/mVWaitCursor.h"
#include "kit/mVImage.h"
#include "kit/mVRect.h"
#include "kit/mVScreenPoint.h"
#include "math/mVBox.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "render/mVAstImage.h"
#include "render/mVAstTransform.h"
#include "render/mVOpenGLRender.h"
#include "render/mVRenderStatus.h"
#include "render/mVTransformEntity.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr int kViewBarButtonWidth = 40;
constexpr int kViewBarButtonHeight = 32;
// Where the full-size buttons of the direction bar fit nowhere clear of the teeth in a small
// view, smaller ones may.
constexpr int kViewBarSmallerWidths[] = {32, 26};
// The space between the direction bar and the view's edges, and the teeth's.
constexpr int kViewBarMargin = 10;
constexpr int kTeethMargin = 4;
// The zoom factor of one wheel event never falls below this, whatever the delta.
constexpr double kMinWheelFactor = 0.1;

const QString kMultiViewIcon = QStringLiteral("://res/PNG/multi_view.png");
const QString kSingleViewIcon = QStringLiteral("://res/PNG/single_view.png");

struct ViewBarButton
{
    int id;
    const char* icon;
};
constexpr ViewBarButton kViewBarButtons[] = {
    {101, "://res/PNG/upper_jaw.png"},  {102, "://res/PNG/face_upper_jaw.png"},
    {103, "://res/PNG/right_side.png"}, {104, "://res/PNG/upward_side.png"},
    {105, "://res/PNG/front_side.png"}, {106, "://res/PNG/back_side.png"},
    {107, "://res/PNG/left_side.png"},  {108, "://res/PNG/face_lower_jaw.png"},
    {109, "://res/PNG/lower_jaw.png"},
};

// The orientation each of the bar's buttons 102 to 108 turns to.
constexpr mV::ViewOrient kOrientOfBarButton[] = {mV::UpperJawView, mV::RightView, mV::UpwardView,
                                                 mV::FrontView,    mV::BackView,  mV::LeftView,
                                                 mV::LowerJawView};
// The orientations of the five-view layout's views 0 to 4.
constexpr mV::ViewOrient kMultiViewOrients[] = {mV::RightView, mV::FrontView, mV::LeftView,
                                                mV::UpperJawView, mV::LowerJawView};
// The space between the plan-modify buttons, and between them and the view's right and bottom
// edges, where the view has room for it.
constexpr int kPlanButtonGap = 20;
// The space between the five views and the column beside them that holds the modification's
// form and buttons.
constexpr int kSideColumnGap = 10;
// The space between the views and a page's panel that they keep clear of.
constexpr int kPageGap = 4;
// The upward view is the front view tilted by 45 degrees about its right axis.
constexpr double kUpwardTilt = 45.0 * mVPi / 180.0;

mVScreenPoint PointOf(const QMouseEvent* event)
{
    return {event->pos().x(), event->pos().y()};
}

// The view's rectangle in widget points.
QRect ScreenRectOf(const mVView& view)
{
    const mVRect shown = view.ScreenRect();
    return QRect(QPoint(shown.TopLeft().X(), shown.TopLeft().Y()),
                 QPoint(shown.BottomRight().X() - 1, shown.BottomRight().Y() - 1));
}

// The orientation's screen axes in the model's view frame, and the jaws it shows.
struct Orientation
{
    mVVector right;
    mVVector up;
    bool upper;
    bool lower;
};

Orientation OrientationOf(int orient, const mVFrame& frame)
{
    const mVVector& x = frame.DirX();
    const mVVector& y = frame.DirY();
    const mVVector& z = frame.DirZ();
    switch (orient)
    {
    case mV::LeftView:
        return {-x, z, true, true};
    case mV::RightView:
        return {x, z, true, true};
    case mV::UpwardView:
        return {y, mVMatrix::s_GetRotationMatrix(y, kUpwardTilt) * z, true, true};
    case mV::FrontView:
        return {y, z, true, true};
    case mV::BackView:
        return {-y, z, true, true};
    case mV::UpperJawView:
        return {y, x, true, false};
    default: // mV::LowerJawView
        return {-y, -x, false, true};
    }
}
} // namespace

ViewOpBar::ViewOpBar(OpenGLView* owner)
    : mVToolbar(kViewBarButtonWidth, kViewBarButtonHeight, false, owner), m_owner(owner)
{
    for (const ViewBarButton& button : kViewBarButtons)
        AddButton(button.id, QString::fromLatin1(button.icon), false, false);
}

void ViewOpBar::PlaceIn(const QRect& area, const std::vector<QRect>& keepClear)
{
    constexpr int count = static_cast<int>(std::size(kViewBarButtons));
    const QRect inner = area.adjusted(kViewBarMargin, kViewBarMargin, -kViewBarMargin, 0);
    const auto clear = [&](const QRect& block)
    {
        return inner.contains(block) &&
               std::none_of(keepClear.begin(), keepClear.end(),
                            [&block](const QRect& r) { return r.intersects(block); });
    };
    std::vector<int> widths{kViewBarButtonWidth};
    widths.insert(widths.end(), std::begin(kViewBarSmallerWidths), std::end(kViewBarSmallerWidths));
    QSize size;
    for (const int width : widths)
    {
        size = QSize(width, width * kViewBarButtonHeight / kViewBarButtonWidth);
        for (int rows = 1; rows <= count; ++rows)
        {
            const int perRow = (count + rows - 1) / rows;
            // The same row length as one row fewer: nothing new to try.
            if (rows > 1 && perRow == (count + rows - 2) / (rows - 1))
                continue;
            const QSize block(perRow * size.width(), rows * size.height());
            const int centred = inner.left() + (inner.width() - block.width()) / 2;
            for (const int left : {centred, inner.left(), inner.right() + 1 - block.width()})
            {
                const QRect placed(QPoint(left, inner.top()), block);
                if (clear(placed))
                    return Arrange(placed, perRow, size);
            }
        }
    }
    // Nothing fits: the smallest buttons in as few centred rows as the view's width takes.
    const int perRow = std::clamp(inner.width() / size.width(), 1, count);
    const int rows = (count + perRow - 1) / perRow;
    const QSize block(perRow * size.width(), rows * size.height());
    Arrange(QRect(QPoint(inner.left() + (inner.width() - block.width()) / 2, inner.top()), block),
            perRow, size);
}

void ViewOpBar::Arrange(const QRect& block, int perRow, const QSize& buttonSize)
{
    constexpr int count = static_cast<int>(std::size(kViewBarButtons));
    for (int i = 0; i < count; ++i)
    {
        mVImageButton* button = GetBtn(kViewBarButtons[i].id);
        if (!button)
            continue;
        const int row = i / perRow;
        const int inRow = std::min(perRow, count - row * perRow);
        const int rowLeft = block.left() + (block.width() - inRow * buttonSize.width()) / 2;
        button->setIconSize(buttonSize);
        button->setGeometry(QRect(QPoint(rowLeft + (i % perRow) * buttonSize.width(),
                                         block.top() + row * buttonSize.height()),
                                  buttonSize));
    }
}

bool ViewOpBar::Process(int id)
{
    mVViewMgr& manager = m_owner->GetRender()->GetViewMgr();
    std::vector<mVView*> views;
    if (manager.GetSynViewType() & SynOrient)
        views = manager.GetAllViews();
    else if (mVView* active = manager.GetActiveView())
        views.push_back(active);
    for (mVView* view : views)
    {
        if (id == 101)
            m_owner->SetJawVisible(view, true, false);
        else if (id == 109)
            m_owner->SetJawVisible(view, false, true);
        else if (id >= 102 && id <= 108)
        {
            m_owner->SetViewOrient(view, kOrientOfBarButton[id - 102]);
        }
    }
    return false;
}

OpenGLView::OpenGLView(QWidget* parent)
    : QOpenGLWidget(parent), m_bkgResource(QStringLiteral("://res/PNG/bkg-black.png"))
{
    m_viewBar = new ViewOpBar(this);
    m_switchBtn = new mVImageButton(0, kMultiViewIcon, false, this, false);
    connect(m_switchBtn, &QPushButton::clicked, this, &OpenGLView::OnBtnClickedSwitchView);
    m_model = new mVModel();
    m_render = new mVOpenGLRender(m_model);
    m_render->SetDevicePixelRatio(devicePixelRatioF());
    m_render->GetRenderProp().SetViewType(mV::ViewType4);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
}

OpenGLView::~OpenGLView()
{
    // The renderer is deleted below; the context's end, which follows, must not reach it.
    if (QOpenGLContext* glContext = context())
        disconnect(glContext, &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
    // The page, the renderer and the model's buffers live in this view's context.
    makeCurrent();
    delete m_activePage;
    m_activePage = nullptr;
    if (m_manipulator)
        m_render->RemoveAssistObject(m_manipulator, false);
    delete m_render;
    delete m_model;
    delete m_viewBar;
    delete m_manipulator;
    doneCurrent();
}

void OpenGLView::UpdateAppliances() {}

void OpenGLView::OnStepModified(int) {}

void OpenGLView::RunWhenReady(Deferred kind, std::function<void()> work)
{
    if (m_glReady)
        work();
    else
        m_deferred[kind] = std::move(work);
}

void OpenGLView::initializeGL()
{
    // Qt makes a new context when the widget moves to another window (unless every context
    // shares one global context). The old context's end freed the renderer's GL objects:
    // only those are made again; the views, the manipulator and the model stay.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OpenGLView::ReleaseGL,
            Qt::UniqueConnection);
    if (m_glReady)
    {
        m_render->Initialize();
        return;
    }
    QTemporaryDir folder;
    if (folder.isValid())
    {
        if (const std::unique_ptr<mVImage> image =
                mVUtilityTool::LoadImageFromResource(folder, m_bkgResource))
            m_render->SetBkgImage(*image);
    }
    mVRenderStatus::GetInstance()->SetSmoothVertex(true);
    mVRenderStatus::GetInstance()->SetFontPath(mVUtilityTool::GetFontDir().toStdString());
    if (!m_render->Initialize())
        return;
    m_manipulator = new mVAstTransform(false);
    m_manipulator->SetVisible(false);
    m_render->AddAssistObject(m_manipulator);
    m_render->GetViewMgr().CreateSingleView();
    if (mVPlan* plan = m_model->GetPlanMgr().GetActivePlan())
    {
        m_bracketStage = dynamic_cast<mVBracketStage*>(plan->GetActiveStage());
        for (mVTooth* tooth : plan->GetExtractedTooth())
            tooth->SetVisible(false);
        PlaceBracketsAutomatically();
    }
    m_glReady = true;
    // The first picture shows what was asked before the views existed.
    auto deferred = std::move(m_deferred);
    m_deferred.clear();
    for (auto& entry : deferred)
        entry.second();
}

void OpenGLView::ReleaseGL()
{
    makeCurrent();
    m_render->ReleaseGL();
    doneCurrent();
}

void OpenGLView::paintGL()
{
    // The ratio the constructor saw is the default screen's, before the widget had a window;
    // the frame buffer has the widget's own, which changes with its screen. Views, viewports
    // and picking all scale by the renderer's ratio.
    m_render->SetDevicePixelRatio(devicePixelRatioF());
    SetCoveredRects();
    m_render->RenderScene();
    if (m_activePage)
        m_activePage->Draw();
    m_render->Flush();
}

void OpenGLView::SetCoveredRects()
{
    std::vector<QRect> covered;
    for (QObject* child : children())
    {
        auto* widget = qobject_cast<QWidget*>(child);
        // A bar paints nothing of its own: its buttons are children of the view too.
        if (!widget || widget->isWindow() || widget->isHidden() || qobject_cast<mVToolbar*>(widget))
            continue;
        covered.push_back(widget->geometry());
    }
    for (mVView* view : m_render->GetViewMgr().GetAllViews())
    {
        const QRect area = ScreenRectOf(*view);
        std::vector<mVRect> over;
        for (const QRect& r : covered)
        {
            if (r.intersects(area))
                over.emplace_back(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        }
        view->SetCoveredRects(std::move(over));
    }
}

void OpenGLView::childEvent(QChildEvent* event)
{
    QOpenGLWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    else if (event->removed())
        update();
}

bool OpenGLView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The modification's buttons come and go with it: they (and its form while it runs)
        // take a column of their own beside the views.
        if (m_glReady && event->type() != QEvent::Move &&
            (watched == m_modifyBtn || watched == m_savePlanBtn || watched == m_instructionsBtn))
        {
            LayoutViews();
            LayoutOverlayWidgets();
        }
        if (watched->parent() == this)
            update();
        break;
    default:
        break;
    }
    return QOpenGLWidget::eventFilter(watched, event);
}

void OpenGLView::resizeGL(int w, int h)
{
    m_render->ResizeViewport(w, h);
    LayoutViews();
    // Fitted first: the direction bar keeps clear of the teeth as they will be drawn.
    m_render->GetViewMgr().ZoomFit();
    LayoutOverlayWidgets();
    if (m_activePage)
        m_activePage->UpdateLocation();
    update();
}

int OpenGLView::SideColumnWidth() const
{
    if (!m_modifyBtn || m_modifyBtn->isHidden())
        return 0;
    // While a modification runs, its buttons and form stand there in every layout; outside
    // one, the modify button alone does in five views, whose lower row's teeth reach the
    // corner.
    const bool modifying = m_instructionsBtn && !m_instructionsBtn->isHidden();
    const bool fiveViews =
        m_render->GetViewMgr().GetAllViews().size() == std::size(kMultiViewOrients);
    if (!modifying && !fiveViews)
        return 0;
    int widest = static_cast<int>(ShownPlanButtons().size()) * m_modifyBtn->width();
    if (modifying)
        for (const QWidget* form :
             {static_cast<QWidget*>(m_bracketForm), static_cast<QWidget*>(m_toothForm)})
            if (form)
                widest = std::max(widest, form->width());
    // In a narrow window the column gives way: the views keep half the widget.
    return std::min(widest + kSideColumnGap, width() / 2);
}

std::vector<QPushButton*> OpenGLView::ShownPlanButtons() const
{
    std::vector<QPushButton*> shown;
    for (QPushButton* button : {m_savePlanBtn, m_modifyBtn, m_instructionsBtn})
        if (button && !button->isHidden())
            shown.push_back(button);
    return shown;
}

void OpenGLView::LayoutViews()
{
    mVViewMgr& manager = m_render->GetViewMgr();
    const QRect area = ViewsArea();
    manager.SetTotalViewSize(area.width(), area.height());
    switch (manager.GetAllViews().size())
    {
    case 0:
        break;
    case 1:
        manager.AdjustSingleView();
        break;
    case 2:
        manager.AdjustMultiView();
        break;
    default:
        manager.AdjustFiveViews();
        break;
    }
    // The layouts fill the area from its bottom-left corner in GL window coordinates: the
    // views are moved into place, and the total height is the widget's, from which screen
    // points count.
    manager.SetTotalViewSize(area.left() + area.width(), height());
    const mVScreenPoint shift(area.left(), height() - 1 - area.bottom());
    if (shift == mVScreenPoint())
        return;
    for (mVView* view : manager.GetAllViews())
        view->Set(view->Origin() + shift, view->Width(), view->Height());
}

QRect OpenGLView::ViewsArea() const
{
    const QRect area(0, 0, width() - SideColumnWidth(), height());
    const QRect taken = m_pageArea & area;
    if (taken.isEmpty())
        return area;
    // The largest part of the area left of, right of, above or below the panel, a few
    // points off it.
    const QRect parts[] = {
        QRect(area.topLeft(), QPoint(taken.left() - kPageGap - 1, area.bottom())),
        QRect(QPoint(taken.right() + kPageGap + 1, area.top()), area.bottomRight()),
        QRect(area.topLeft(), QPoint(area.right(), taken.top() - kPageGap - 1)),
        QRect(QPoint(area.left(), taken.bottom() + kPageGap + 1), area.bottomRight()),
    };
    const auto size = [](const QRect& r)
    { return r.isEmpty() ? 0 : static_cast<long>(r.width()) * r.height(); };
    const QRect* best =
        std::max_element(std::begin(parts), std::end(parts),
                         [&size](const QRect& a, const QRect& b) { return size(a) < size(b); });
    return size(*best) > 0 ? *best : area;
}

void OpenGLView::KeepViewsClearOf(const QWidget& panel, int above)
{
    const QWidget* top = window();
    if (panel.window() != top)
        return;
    const QPoint corner = mapFrom(top, panel.mapTo(top, QPoint(0, -above)));
    SetPageArea(QRect(corner, QSize(panel.width(), panel.height() + above)));
}

void OpenGLView::SetPageArea(const QRect& taken)
{
    if (taken == m_pageArea)
        return;
    m_pageArea = taken;
    if (!m_glReady)
        return;
    LayoutViews();
    LayoutOverlayWidgets();
    update();
}

mVView* OpenGLView::ActiveView() const
{
    return m_render->GetViewMgr().GetActiveView();
}

void OpenGLView::mousePressEvent(QMouseEvent* event)
{
    const mVScreenPoint point = PointOf(event);
    mVViewMgr& manager = m_render->GetViewMgr();
    if (mVView* view = manager.GetView(point))
    {
        manager.SetActiveView(view);
        LayoutOverlayWidgets();
    }
    if (m_activePage)
        m_activePage->MousePressCallback(point, event->button());
    // Under a page the modification waits: nothing is picked or dragged.
    if (!m_activePage)
    {
        if (m_modifyBtn && m_modifyBtn->isChecked())
            ModificationPick(point);
        if (event->button() == Qt::LeftButton && (m_selectedBracket || m_selectedTooth) &&
            m_manipulator)
            m_manipulator->EnterDrag();
    }
    mVRenderStatus::GetInstance()->SetLastCursorPoint(point);
    update();
}

void OpenGLView::mouseMoveEvent(QMouseEvent* event)
{
    makeCurrent();
    const mVScreenPoint point = PointOf(event);
    const mVScreenPoint last = mVRenderStatus::GetInstance()->GetLastCursorPoint();
    mVAstObject* hit = m_render->GetHitAstObject();
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton)
    {
        if (!hit)
            ArcballRotate(point);
    }
    else if (buttons & Qt::MiddleButton)
    {
    }
    else if (buttons & Qt::RightButton)
    {
        if (auto* image = dynamic_cast<mVAstImage*>(hit))
            image->Translate(point.X() - last.X(), point.Y() - last.Y());
        else if (mVView* view = ActiveView())
        {
            const mVPoint from = view->MapScreenPointToModel(last, 0.0);
            const mVPoint to = view->MapScreenPointToModel(point, 0.0);
            m_render->GetViewMgr().TranslateView(view, to - from);
        }
    }
    else if (mVObject* found = m_render->SelectAstObject(point))
        found->SetHighLight(true);
    // While vertices are picked, hovering reports model objects to the page.
    if (m_render->GetRenderProp().GetSelectType() == VERTEX_TYPE && m_activePage)
        m_activePage->SelectObjectCallback(m_render->SelectModelObject(point));
    if (m_activePage)
        m_activePage->MouseMoveCallback(point, buttons, event->modifiers() == Qt::ShiftModifier);
    if (m_manipulator && m_manipulator->IsDragging())
    {
        // A drag moves only while its button is down: a release that went elsewhere ends it
        // where it stood, as the release would have.
        if (buttons & Qt::LeftButton)
            DragAdjust(last, point,
                       event->modifiers() == Qt::ShiftModifier ||
                           event->modifiers() == Qt::ControlModifier);
        else
            EndManipulatorDrag();
    }
    mVRenderStatus::GetInstance()->SetLastCursorPoint(point);
    update();
}

void OpenGLView::mouseReleaseEvent(QMouseEvent* event)
{
    makeCurrent();
    if (m_activePage)
        m_activePage->MouseReleaseCallback(PointOf(event), event->button());
    if (event->button() == Qt::LeftButton && m_manipulator)
        EndManipulatorDrag();
    update();
}

void OpenGLView::EndManipulatorDrag()
{
    if (m_manipulator->IsDragging())
        EndDragAdjust();
    m_manipulator->ExitDrag();
}

void OpenGLView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int selectType = m_render->GetRenderProp().GetSelectType();
    if (selectType == 0)
        return;
    makeCurrent();
    const mVScreenPoint point = PointOf(event);
    if (selectType != VERTEX_TYPE)
    {
        DeselectAll();
        mVObject* found = m_render->SelectModelObject(point);
        if (found)
            found->SetSelected(true);
        if (m_activePage)
            m_activePage->SelectObjectCallback(found);
    }
    if (m_activePage && m_render->GetHitAstObject())
        m_activePage->MouseDoubleClickCallback(point, event->button());
    update();
}

void OpenGLView::ArcballRotate(const mVScreenPoint& point)
{
    mVView* view = ActiveView();
    if (!view)
        return;
    const mVPoint origin(0.0, 0.0, 0.0);
    const mVVector a =
        m_render->MapScreenPointToSphere(mVRenderStatus::GetInstance()->GetLastCursorPoint()) -
        origin;
    const mVVector b = m_render->MapScreenPointToSphere(point) - origin;
    const double angle = a.AngleWith(b);
    const mVVector axis = a * b;
    mVViewMgr& manager = m_render->GetViewMgr();
    manager.RotateView(view, mVMatrix::s_GetRotationMatrix(axis, 2.0 * angle));

    // The box centre keeps its screen position while the model turns about it.
    const mVPoint centre = m_model->GetBox().Center();
    double depth = 0.0;
    const mVScreenPoint screen = view->Origin().Y() != 0
                                     ? view->MapModelPointToScreenOfHalf(centre, depth)
                                     : view->MapModelPointToScreen(centre, depth);
    const mVPoint moved = m_render->MapScreenPointTemp(screen, depth);
    manager.TranslateView(view, moved - centre);
}

void OpenGLView::wheelEvent(QWheelEvent* event)
{
    if (!rect().contains(event->position().toPoint()))
        return;
    makeCurrent();
    mVView* view = ActiveView();
    if (!view)
        return;
    const int delta = event->angleDelta().y();
    if (auto* image = dynamic_cast<mVAstImage*>(m_render->GetHitAstObject()))
        image->Scale(delta >= 0 ? 1.1 : 1.0 / 1.1);
    else
        m_render->GetViewMgr().ScaleView(view, std::max(kMinWheelFactor, 1.0 + delta / 1000.0));
    update();
}

void OpenGLView::keyPressEvent(QKeyEvent* event)
{
    if (m_manipulator && m_manipulator->IsDragging() && m_selectedBracket)
    {
        makeCurrent();
        NudgeBracket(event->key());
    }
}

void OpenGLView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Z && m_activePage)
    {
        m_activePage->UndoOneStep();
        update();
    }
}

void OpenGLView::SetViewOrient(mVView* view, int orient)
{
    mVFrame frame;
    if (!view || !m_model->TryGetViewFrame(static_cast<mV::ViewOrient>(orient), frame))
        return;
    if (orient >= mV::LeftView && orient <= mV::LowerJawView)
    {
        const Orientation o = OrientationOf(orient, frame);
        view->LookAt(frame.GetOrigin(), o.right, o.up);
        SetJawVisible(view, o.upper, o.lower);
    }
    m_render->GetViewMgr().ZoomFit();
    update();
}

void OpenGLView::SetJawVisible(mVView* view, bool upper, bool lower)
{
    if (!view)
        return;
    mVViewDrawInfo& info = view->GetDrawInfos();
    info.ClearHideEntity();
    const auto hideJaw = [&](bool jawUpper)
    {
        if (mVJaw* jaw = m_model->GetJaw(jawUpper))
            info.AddHideEntity(jaw);
        if (mVGum* gum = m_model->GetGum(jawUpper))
            info.AddHideEntity(gum);
        for (mVTooth* tooth : m_model->GetTeeth())
        {
            if (tooth->IsUpper() == jawUpper)
                info.AddHideEntity(tooth);
        }
    };
    if (!upper)
        hideJaw(true);
    if (!lower)
        hideJaw(false);
    UpdateAppliances();
    if (m_activePage)
        m_activePage->ChangeEntityVisibleCallback(view);
    update();
}

bool OpenGLView::IsJawShown(const mVView& view, bool upper) const
{
    const mVViewDrawInfo& info = view.GetDrawInfos();
    const auto shown = [&info](const mVEntity* body) { return body && !info.IsHideEntity(body); };
    if (shown(m_model->GetJaw(upper)) || shown(m_model->GetGum(upper)))
        return true;
    const std::vector<mVTooth*> teeth = m_model->GetTeeth();
    return std::any_of(teeth.begin(), teeth.end(),
                       [&](const mVTooth* tooth)
                       { return tooth->IsUpper() == upper && shown(tooth); });
}

void OpenGLView::AfterLayoutChange()
{
    for (mVView* view : m_render->GetViewMgr().GetAllViews())
    {
        SyncApplianceVisibility(view);
        if (m_activePage)
            m_activePage->ChangeEntityVisibleCallback(view);
    }
    LayoutViews();
    LayoutOverlayWidgets();
}

void OpenGLView::RecordSingleView()
{
    mVViewMgr& manager = m_render->GetViewMgr();
    // Between two layouts the record of the single view before the first one stays.
    mVView* single = manager.IsMultiView() ? nullptr : manager.GetView(0);
    if (single)
        m_singleView = SingleViewRecord{single->GetXForm(), IsJawShown(*single, true),
                                        IsJawShown(*single, false)};
}

void OpenGLView::LeaveLayout()
{
    mVViewMgr& manager = m_render->GetViewMgr();
    manager.SwitchToSingleView();
    mVView* single = manager.GetView(0);
    if (!single || !m_singleView || manager.IsMultiView())
        return;
    single->SetXForm(m_singleView->camera);
    if (IsJawShown(*single, true) != m_singleView->upper ||
        IsJawShown(*single, false) != m_singleView->lower)
        SetJawVisible(single, m_singleView->upper, m_singleView->lower);
    m_singleView.reset();
}

void OpenGLView::SwitchSingleOrDoubleView(bool single)
{
    RunWhenReady(Deferred::Layout,
                 [this, single]
                 {
                     mVViewMgr& manager = m_render->GetViewMgr();
                     if (single)
                         LeaveLayout();
                     else
                     {
                         RecordSingleView();
                         manager.SwitchToDoubleView();
                         SetViewOrient(manager.GetView(0), mV::UpperJawView);
                         SetViewOrient(manager.GetView(1), mV::LowerJawView);
                     }
                     AfterLayoutChange();
                     update();
                 });
}

void OpenGLView::SwitchMultiView(bool on)
{
    RunWhenReady(Deferred::Layout,
                 [this, on]
                 {
                     mVViewMgr& manager = m_render->GetViewMgr();
                     if (on)
                     {
                         RecordSingleView();
                         manager.SwitchToSingleView();
                         manager.SwitchToMultiView();
                         for (int i = 0; i < 5; ++i)
                             SetViewOrient(manager.GetView(i), kMultiViewOrients[i]);
                     }
                     else
                         LeaveLayout();
                     AfterLayoutChange();
                     ShowSwitchViewButton(!on);
                     update();
                 });
}

void OpenGLView::OnBtnClickedSwitchView()
{
    SwitchSingleOrDoubleView(m_render->GetViewMgr().IsMultiView());
}

void OpenGLView::ShowSwitchViewButton(bool show)
{
    m_switchBtn->setVisible(show);
}

void OpenGLView::ShowViewOpBar(bool show)
{
    m_viewBar->setVisible(show);
}

void OpenGLView::ShowModifyButton(bool show)
{
    if (m_modifyBtn)
        m_modifyBtn->setVisible(show);
}

void OpenGLView::LayoutOverlayWidgets()
{
    mVView* view = ActiveView();
    if (!view)
        return;
    m_switchBtn->move(view->Origin().X() + 30, 10);
    m_switchBtn->raise();
    // The bar stands over the active view, clear of the teeth it draws and of the switch button.
    std::vector<QRect> keepClear;
    for (const QRect& tooth : TeethRectsIn(*view))
        keepClear.push_back(
            tooth.adjusted(-kTeethMargin, -kTeethMargin, kTeethMargin, kTeethMargin));
    if (!m_switchBtn->isHidden())
        keepClear.push_back(m_switchBtn->geometry());
    m_viewBar->PlaceIn(ScreenRectOf(*view), keepClear);
    m_switchBtn->SwitchIcon(m_render->GetViewMgr().IsMultiView() ? kSingleViewIcon
                                                                 : kMultiViewIcon);
    PlacePlanButtons();
    for (QWidget* form : {static_cast<QWidget*>(m_bracketForm), static_cast<QWidget*>(m_toothForm)})
        if (form)
            PlaceAtTopRight(form);
}

std::vector<QRect> OpenGLView::TeethRectsIn(const mVView& view) const
{
    // The view's camera as the next paint sets it up (an orthographic projection about the
    // view's centre, one logical pixel 2 / min(w, h) units at zoom 1), not the last paint's
    // matrices: the layout may have changed since.
    const mVXForm& camera = view.GetXForm();
    const double unit = std::max(1, std::min(view.Width(), view.Height())) / 2.0;
    const QRect area = ScreenRectOf(view);
    const QPointF centre(view.Origin().X() + view.Width() / 2.0, area.top() + view.Height() / 2.0);
    const auto onScreen = [&](const mVPoint& p)
    {
        const mVVector q = camera.GetRotation() *
                           (mVVector(p[0], p[1], p[2]) + camera.GetTranslation()) *
                           camera.GetScale();
        return QPointF(centre.x() + q[0] * unit, centre.y() - q[1] * unit);
    };
    mVPlan* plan = m_model->GetPlanMgr().GetActivePlan();
    const mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
    const mVViewDrawInfo& info = view.GetDrawInfos();
    std::vector<QRect> rects;
    for (mVTooth* tooth : m_model->GetTeeth())
    {
        if (!tooth->IsVisible() || info.IsHideEntity(tooth))
            continue;
        // Null: where the scan holds the tooth.
        std::vector<const mVMatrix*> placements{nullptr};
        if (const mVTransformEntity* shown = info.GetTransform(tooth, false))
            placements.push_back(&shown->GetMatrix());
        if (const mVToothStep* target = stage ? stage->GetTargetStep(tooth) : nullptr)
            placements.push_back(&target->GetTransform());
        mVPoint corners[8];
        tooth->GetBox().Get8Corners(corners);
        QRectF bounds;
        for (const mVMatrix* placement : placements)
            for (const mVPoint& corner : corners)
            {
                const QPointF at = onScreen(placement ? *placement * corner : corner);
                bounds |= QRectF(at, QSizeF(1.0, 1.0));
            }
        const QRect shown = bounds.toAlignedRect().intersected(area);
        if (!shown.isEmpty())
            rects.push_back(shown);
    }
    return rects;
}

void OpenGLView::PlacePlanButtons()
{
    if (!m_modifyBtn)
        return;
    // The column beside the views, or the view in the drawing area's bottom-right corner: the
    // single view, the right one of two, the lower right one of five.
    const int column = SideColumnWidth();
    const QRect views = ViewsArea();
    const mVView* corner =
        m_render->GetViewMgr().GetView(mVScreenPoint(views.right(), views.bottom()));
    const QRect area = column > 0 ? QRect(width() - column, 0, column, height())
                       : corner   ? ScreenRectOf(*corner)
                                  : rect();
    // The shown buttons right-aligned with a margin and gaps of kPlanButtonGap, the gaps
    // narrowed alike in a narrow area.
    const std::vector<QPushButton*> shown = ShownPlanButtons();
    const int count = static_cast<int>(shown.size());
    const int buttonWidth = m_modifyBtn->width();
    const int gap = qBound(0, (area.width() - count * buttonWidth) / (count + 1), kPlanButtonGap);
    const int top = area.bottom() + 1 - kPlanButtonGap - m_modifyBtn->height();
    int left = area.right() + 1;
    for (QPushButton* button : shown)
    {
        left -= gap + buttonWidth;
        button->move(left, top);
    }
}

void OpenGLView::SyncApplianceVisibility(mVView* view)
{
    if (!view)
        return;
    mVViewDrawInfo& info = view->GetDrawInfos();
    const auto follow = [&info](mVEntity* appliance, const mVTooth* tooth)
    {
        if (!tooth)
            return;
        appliance->SetVisible(tooth->IsVisible());
        if (info.IsHideEntity(tooth))
            info.AddHideEntity(appliance);
        else
            info.RemoveHideEntity(appliance);
    };
    for (mVBracket* bracket : m_model->GetBrackets())
        follow(bracket, bracket->GetTooth());
    for (mVAttach* attach : m_model->GetAttaches())
        follow(attach, attach->GetTooth());
}

void OpenGLView::DeselectAll()
{
    std::vector<mVEntity*> entities;
    m_model->GetEntities(entities);
    for (mVEntity* entity : entities)
        entity->SetSelected(false);
}

void OpenGLView::ClearSelection()
{
    DeselectAll();
    m_selectedBracket = nullptr;
    m_selectedTooth = nullptr;
    UpdateTransformHandle();
}

void OpenGLView::RemoveEntity(mVEntity* entity)
{
    if (auto* mesh = dynamic_cast<mVMesh*>(entity))
    {
        // The mesh's buffers belong to this view's context.
        makeCurrent();
        m_render->GetVBOHandleMgr().Remove(mesh);
    }
    m_render->GetViewMgr().RemoveEntity(entity);
    m_model->DeleteEntity(entity);
}

int OpenGLView::GetCurrentStep() const
{
    if (const auto* tab = dynamic_cast<ModelTabView*>(mVUtilityTool::GetOwnerTabView(this)))
    {
        // The second plan steps with its own strip.
        const mVReviewPlanForm* strip =
            this == tab->GetSecondView() ? tab->GetSecondStrip() : tab->GetFirstStrip();
        if (strip->isVisible() && strip->IsValid())
            return strip->GetCurrentStrip().step;
    }
    if (m_activePage)
        return m_activePage->GetCurrentStep();
    return 0;
}

void OpenGLView::FitView()
{
    // Before the first initializeGL there is nothing to fit; resizeGL fits the first views.
    if (!m_glReady)
        return;
    m_render->GetViewMgr().ZoomFit();
    update();
}

void OpenGLView::SetActivePage(mVPage* page)
{
    mVWaitCursor busy;
    mVMainWnd* mainWnd = mVUtilityTool::GetMainWnd();
    mVTabWidget* tabs = mainWnd ? mainWnd->GetTabWidget() : nullptr;
    if (m_activePage)
    {
        if (page && page->GetTabBtnId() == m_activePage->GetTabBtnId())
        {
            delete page;
            if (tabs)
                tabs->CheckToolBtn(m_activePage->GetTabBtnId(), true);
            return;
        }
        if (tabs)
            tabs->CheckToolBtn(m_activePage->GetTabBtnId(), false);
        makeCurrent();
        delete m_activePage;
        m_activePage = nullptr;
        DeselectAll();
        SetPageArea(QRect());
    }
    if (page)
    {
        m_activePage = page;
        if (!page->IsDummy())
            page->show();
        page->CreateOperBar();
        makeCurrent();
        page->Initialize();
        page->UpdateLocation();
        if (mVForm* form = page->GetPropForm())
            form->UpdateLocation();
        if (tabs)
            tabs->CheckToolBtn(page->GetTabBtnId(), true);
    }
    update();
}

std::unique_ptr<mVPage> OpenGLView::SuspendActivePage()
{
    std::unique_ptr<mVPage> page(m_activePage);
    m_activePage = nullptr;
    if (page)
        page->SetShown(false);
    SetPageArea(QRect());
    update();
    return page;
}

void OpenGLView::ResumePage(std::unique_ptr<mVPage> page)
{
    SetActivePage(nullptr);
    m_activePage = page.release();
    if (m_activePage)
        m_activePage->SetShown(true);
    update();
}
