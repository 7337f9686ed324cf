/*
 * Lays a case photo over the 3D view and gives measuring pages the shared work on its landmarks.
 * Initialize loads the photo, fits it beside the panel and hides the model; the destructor undoes
 * this. Landmarks live both in the measure and as attached points of the overlay, and placing or
 * dragging updates the two together. A press remembers the landmark hit, moves drag it, and the
 * derived page's release handler ends the drag or places the next landmark. Positions are relative
 * to the photo's rectangle, so they survive refitting and turning.
 */
#include "app/ImageMeasurePage.h"

#include "app/ModelView.h"
#include "core/model/mVDescriptor.h"
#include "core/model/mVImageMeasure.h"
#include "core/model/mVMeasureData.h"
#include "core/model/mVModel.h"
#include "framework/mVCurrentCase.h"
#include "kit/mVImage.h"
#include "kit/mVScreenPoint.h"
#include "math/mVPoint.h"
#include "render/mVAstImage.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewMgr.h"

#include <QDebug>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Room kept between a shortened panel and the bottom of the view, and between the panel and
// the view's right edge.
constexpr int kPanelBottomMargin = 10;
constexpr int kPanelEdgeMargin = 10;
} // namespace

ImageMeasurePage::ImageMeasurePage(mV::CaseImageType imageType, int tabBtnId, QWidget* parent)
    : mVPage(tabBtnId, parent), m_imageType(imageType)
{
    m_guide.SetOwner(parent);
}

ImageMeasurePage::~ImageMeasurePage()
{
    // Only a page that showed its photo hid the model; a page the view refused as a second
    // one of the shown photo, or whose photo did not load, leaves the view alone.
    OpenGLView* view = HostView();
    if (!view || !m_imageShape)
        return;
    view->GetRender()->RemoveAssistObject(m_imageShape, true);
    // While the view itself is torn down only its OpenGLView part is left: the model display
    // needs no restoring then.
    if (auto* caseView = dynamic_cast<ModelView*>(view))
        caseView->HideModel(false);
    view->GetRender()->GetViewMgr().ZoomFit();
    view->update();
}

void ImageMeasurePage::Initialize()
{
    m_image.reset(mVCurrentCase::GetInstance()->LoadCaseImage(m_imageType));
    auto* caseView = dynamic_cast<ModelView*>(HostView());
    // The panel is placed first: the photo is fitted into what it leaves.
    UpdateLocation();
    if (m_image && caseView)
        m_imageShape = caseView->CreateImageOverlay(*m_image, nullptr, RoomRight());
    if (!m_imageShape)
    {
        qDebug() << "photo" << static_cast<int>(m_imageType) << "did not load";
        // Dropped together with the missing overlay, so that a loaded m_image implies an
        // m_imageShape; AxesBetween tests only the image, and its callers go on to use the
        // overlay.
        m_image.reset();
        QMessageBox::warning(this, QString(), QStringLiteral("图片加载失败！"), QMessageBox::Ok);
        return;
    }
    // Records the room the overlay was just made for, so that SetPosition refits the photo only
    // after a change.
    m_fittedTo = FitRoom();
    caseView->HideModel(true);
    caseView->GetRender()->AddAssistObject(m_imageShape);
}

void ImageMeasurePage::FollowPageSize(QWidget* content)
{
    const QRect placed = content->geometry();
    auto* outer = new QVBoxLayout(this);
    // QRect::right() is left + width - 1, hence the extra 1: content 280 wide at left 10 in a page
    // of 300 has right() 289 and gets a right margin of 10.
    outer->setContentsMargins(placed.left(), placed.top(), width() - placed.right() - 1,
                              height() - placed.bottom() - 1);
    outer->addWidget(content);
    // The designed height is the most SetPosition will give the page; while it is 0, the height is
    // left alone.
    m_formHeight = height();
}

void ImageMeasurePage::SetPosition()
{
    mVPage::SetPosition();
    // Near the view's edge: the room the panel leaves is the photo's.
    if (!IsDummy() && parentWidget())
        move(parentWidget()->width() - width() - kPanelEdgeMargin, y());
    if (m_formHeight > 0 && parentWidget())
    {
        const int room = parentWidget()->height() - y() - kPanelBottomMargin;
        // With a parent 600 high and y at 100 the room is 490: a form designed 700 high shrinks to
        // 490, one of 400 keeps its 400. The layout's minimum height wins over a smaller room.
        resize(width(), qBound(minimumSizeHint().height(), room, m_formHeight));
    }
    // Compared after the move and resize, because RoomRight depends on where the panel ended up.
    if (FitRoom() != m_fittedTo)
        FitPhoto();
}

void ImageMeasurePage::FitPhoto()
{
    auto* caseView = dynamic_cast<ModelView*>(HostView());
    if (!m_imageShape || !caseView)
        return;
    // Updated on every fit, including those LevelPhoto asks for when the room is the same but the
    // angle is not.
    m_fittedTo = FitRoom();
    caseView->FitImageOverlay(*m_imageShape, m_image->Width(), m_image->Height(), nullptr,
                              RoomRight());
    UpdateParentView();
}

// Gives the right limit for the photo in the parent's coordinates; the largest int stands for no
// limit.
int ImageMeasurePage::RoomRight() const
{
    const int unbounded = std::numeric_limits<int>::max();
    if (IsDummy())
        return unbounded;
    // The operation bar, right-aligned over the panel, may reach further left than it.
    const int barWidth = m_operBar ? m_operBar->width() : 0;
    // With x 900, width 300 and a bar of 350, the bar starts at 850 and sets the limit; without a
    // bar the second term is 1200 and the panel's own x does.
    const int right = std::min(x(), x() + width() - barWidth) - kPhotoPanelGap;
    // In a window too narrow for both, the photo takes the view under the panel rather than
    // shrink to nothing.
    const mVView* view = ActiveView();
    return view && right - view->Origin().X() >= kLeastPhotoWidth ? right : unbounded;
}

// Sums up what the fit depends on, so that comparing two tuples tells whether the photo must be
// fitted again. Without a view it is all zeros.
std::tuple<int, int, int> ImageMeasurePage::FitRoom() const
{
    const mVView* view = ActiveView();
    return view ? std::make_tuple(view->Width(), view->Height(), RoomRight())
                : std::make_tuple(0, 0, 0);
}

// A page that answers false is moved to the view's right edge and limits the photo's room; one
// that keeps this answer does neither.
bool ImageMeasurePage::IsDummy() const
{
    return true;
}

void ImageMeasurePage::UpdateToolTip(const mVScreenPoint& point)
{
    const int index = m_imageShape ? m_imageShape->GetHitIndex() : -1;
    if (index < 0 || index >= static_cast<int>(m_imageShape->GetAttachedPoint().size()))
    {
        m_guide.HideTooltip();
        return;
    }
    const ImagePointTag tag = m_imageShape->GetAttachedPoint(index).GetTag();
    m_guide.ShowTooltip(point,
                        QString::fromStdString(mVDescriptor::GetInstance()->GetPointTagDesc(tag)));
}

void ImageMeasurePage::UpdateWizard(const mVImageMeasure* measure)
{
    // Tag 0 means that no landmark is left to place, and a missing measure is treated alike: the
    // prompt goes.
    const ImagePointTag tag = measure ? measure->GetNextPointTag() : 0;
    if (tag == 0)
    {
        m_guide.HideWizard();
        return;
    }
    m_guide.ShowWizard(QStringLiteral("请选择：") +
                       QString::fromStdString(mVDescriptor::GetInstance()->GetPointTagDesc(tag)));
}

OpenGLView* ImageMeasurePage::HostView() const
{
    return dynamic_cast<OpenGLView*>(parentWidget());
}

mVOpenGLRender* ImageMeasurePage::Render() const
{
    OpenGLView* view = HostView();
    return view ? view->GetRender() : nullptr;
}

mVView* ImageMeasurePage::ActiveView() const
{
    mVOpenGLRender* render = Render();
    return render ? render->GetViewMgr().GetActiveView() : nullptr;
}

mVMeasureData* ImageMeasurePage::MeasureData() const
{
    OpenGLView* view = HostView();
    return view ? &view->GetModel()->GetMeasureData() : nullptr;
}

int ImageMeasurePage::PressedLandmark() const
{
    mVOpenGLRender* render = Render();
    // The overlay must itself be the object hit; otherwise its hit index says nothing about this
    // press.
    if (!m_imageShape || !render || render->GetHitAstObject() != m_imageShape)
        return -1;
    return m_imageShape->GetHitIndex();
}

bool ImageMeasurePage::PlaceLandmark(mVImageMeasure& measure, const mVScreenPoint& point)
{
    // The measure decides which landmark comes next; the click only gives its position. A click
    // outside the photo or after the last landmark changes nothing and returns false.
    const ImagePointTag tag = measure.GetNextPointTag();
    if (!m_imageShape || tag == 0 || !m_imageShape->GetScreenRect().IsContain(point))
        return false;
    double x = 0.0;
    double y = 0.0;
    m_imageShape->GetScreenRect().MapToRatio(point, x, y);
    mVImagePoint landmark(tag, x, y);
    // Coloured before it is added, as the measure and the overlay are both given this same point.
    landmark.SetColor(measure.GetPointColor(tag));
    measure.AddMeasurePoint(landmark);
    m_imageShape->AddAttachedPoint(landmark);
    return true;
}

void ImageMeasurePage::DragLandmark(mVImageMeasure& measure, int index, const mVScreenPoint& point)
{
    if (!m_imageShape || index < 0 ||
        index >= static_cast<int>(m_imageShape->GetAttachedPoint().size()))
        return;
    double x = 0.0;
    double y = 0.0;
    m_imageShape->GetScreenRect().MapToRatio(point, x, y);
    m_imageShape->SetAttachedPoint(index, x, y);
    // The overlay is addressed by index but the measure by tag, so the two need not hold their
    // points in the same order.
    measure.SetMeasurePoint(m_imageShape->GetAttachedPoint(index).GetTag(), x, y);
}

void ImageMeasurePage::MousePressCallback(const mVScreenPoint&, Qt::MouseButton)
{
    // Kept until the next press or EndDrag, so the drag stays with this landmark even when the
    // cursor passes over another one.
    m_dragIndex = PressedLandmark();
}

bool ImageMeasurePage::DragPressed(mVImageMeasure* measure, const mVScreenPoint& point,
                                   Qt::MouseButtons buttons)
{
    if (!measure || !(buttons & Qt::LeftButton) || m_dragIndex == -1)
        return false;
    DragLandmark(*measure, m_dragIndex, point);
    return true;
}

// Returns true whenever the press had hit a landmark, moved or not; callers use this to tell a
// drag from a click that places a landmark.
bool ImageMeasurePage::EndDrag()
{
    if (m_dragIndex == -1)
        return false;
    m_dragIndex = -1;
    return true;
}

mVImageMeasure* ImageMeasurePage::StoredMeasure(ImageMeasureType type) const
{
    return MeasureData()->GetImageMeasure(type);
}

void ImageMeasurePage::ShowLandmarks(const mVImageMeasure& measure)
{
    m_imageShape->SetAttachedPoint(measure.GetMeasurePoint());
}

mVScreenPoint ImageMeasurePage::ScreenPointOf(const mVImagePoint& point) const
{
    return m_imageShape->GetScreenRect().MapToScreenPoint(point.X(), point.Y());
}

bool ImageMeasurePage::AxesBetween(const mVImageMeasure* measure, ImagePointTag first,
                                   ImagePointTag second, mVVector& u, mVVector& v) const
{
    // The photo's sides are passed because positions are fractions of them, which have different
    // scales on a photo that is not square. Callers may use u and v only when this returns true.
    return measure && m_image &&
           measure->GetPixelAxes(first, second, m_image->Width(), m_image->Height(), u, v);
}

mVVector ImageMeasurePage::OnScreen(const mVVector& direction) const
{
    // Photo pixels to fractions of its sides, then along the rectangle's sides on screen.
    const mVOrientRect::Corners& c = m_imageShape->GetScreenRect().GetCornerPoint();
    const double du = direction[0] / m_image->Width();
    const double dv = direction[1] / m_image->Height();
    // Corner 1 is where the sides meet: towards corner 2 runs the width, towards corner 0 the
    // height. For a 1000 x 2000 photo shown upright with sides (300, 0) and (0, 600), direction
    // (0.6, 0.8) gives (0.18, 0.24), normalized to (0.6, 0.8). Only corner differences count, so a
    // turned photo turns the direction while its position has no effect.
    mVVector screen((c[2].X() - c[1].X()) * du + (c[0].X() - c[1].X()) * dv,
                    (c[2].Y() - c[1].Y()) * du + (c[0].Y() - c[1].Y()) * dv, 0.0);
    screen.Normalize();
    return screen;
}

void ImageMeasurePage::LevelPhoto(bool level, const mVVector& u)
{
    if (!m_imageShape)
        return;
    double angle = 0.0;
    if (level)
    {
        // Needs u of unit length. The arc cosine gives 0 to 180 degrees without a side, so the
        // sign comes from u[1]: (0.8, 0.6) yields about -36.9 and (0.8, -0.6) about 36.9.
        angle = std::acos(u[0]) * 180.0 / 3.14159265359;
        if (u[1] > 0.0)
            angle = -angle;
    }
    m_imageShape->SetRotateAngle(angle);
    // Turned, the photo may reach under the panel or out of the view: fitted again, it does
    // not.
    FitPhoto();
}

bool ImageMeasurePage::StoreMeasure(const mVImageMeasure& working,
                                    std::unique_ptr<mVImageMeasure>& created)
{
    if (!working.IsComplete())
    {
        QMessageBox::warning(this, QString(), tr("Measurement not completed!"), QMessageBox::Ok);
        return false;
    }
    mVMeasureData* data = MeasureData();
    // Ownership passes to the model data only if it has no measure of this type yet; one already
    // stored needs no adding.
    if (data && created && !data->GetImageMeasure(working.GetMeasureType()))
        data->AddImageMeasure(std::move(created));
    return true;
}

void ImageMeasurePage::RestoreMeasure(const mVImageMeasure& backup)
{
    mVMeasureData* data = MeasureData();
    // Assigns into the stored object instead of replacing it, so pointers to it stay valid.
    if (mVImageMeasure* stored = data ? data->GetImageMeasure(backup.GetMeasureType()) : nullptr)
        *stored = backup;
}
