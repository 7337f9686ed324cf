#include "app/FaceProfileMeasurePage.h"

#include "core/model/mVMeasureData.h"
#include "kit/mVScreenPoint.h"
#include "math/mVPoint.h"
#include "render/mVAstImage.h"
#include "render/mVAstLine.h"
#include "render/mVOpenGLRender.h"
#include "ui_FaceProfileMeasurePage.h"

namespace
{
constexpr ImagePointTag kEarPoint = 13;
constexpr ImagePointTag kOrbitPoint = 14;
constexpr ImagePointTag kNoseTip = 15;
constexpr ImagePointTag kChinFront = 16;
constexpr ImagePointTag kSubnasale = 5;
} // namespace

FaceProfileMeasurePage::FaceProfileMeasurePage(int tabBtnId, QWidget* parent)
    : ImageMeasurePage(mV::Profile, tabBtnId, parent),
      m_ui(std::make_unique<Ui::FaceProfileMeasurePage>())
{
    m_ui->setupUi(this);
    connect(m_ui->checkBox, SIGNAL(clicked()), this, SLOT(slotCheckClicked()));
}

FaceProfileMeasurePage::~FaceProfileMeasurePage() = default;

void FaceProfileMeasurePage::Initialize()
{
    ImageMeasurePage::Initialize();
    if (!m_imageShape)
        return;
    m_measure = FindOrCreateMeasure<mVFaceProfile>(FaceProfileMeasure, m_created);
    static_cast<mVImageMeasure&>(m_backup) = *m_measure;
    UpdateWizard(m_measure);
}

bool FaceProfileMeasurePage::IsDummy() const
{
    return false;
}

bool FaceProfileMeasurePage::GetHeadAxes(mVVector& u, mVVector& v) const
{
    return AxesBetween(m_measure, kEarPoint, kOrbitPoint, u, v);
}

void FaceProfileMeasurePage::slotCheckClicked()
{
    mVVector u;
    mVVector v;
    const bool level = m_ui->checkBox->isChecked() && GetHeadAxes(u, v);
    LevelPhoto(level, u);
}

void FaceProfileMeasurePage::Draw()
{
    mVVector u;
    mVVector v;
    mVOpenGLRender* render = Render();
    mVView* view = ActiveView();
    if (!render || !view || !GetHeadAxes(u, v))
        return;
    const int nose = m_measure->TryFindPoint(kNoseTip);
    const int chin = m_measure->TryFindPoint(kChinFront);
    if (nose >= 0 && chin >= 0)
    {
        const mVImagePoint& noseTip = m_measure->GetMeasurePoint(nose);
        const mVPoint p15 = m_imageShape->MapToModelPoint(view, noseTip);
        const mVPoint p16 = m_imageShape->MapToModelPoint(view, m_measure->GetMeasurePoint(chin));
        // The nose-tip to chin line, extended by half its length beyond each end.
        const mVVector half = (p16 - p15) / 2.0;
        mVAstLine line;
        line.SetInfo(p15 - half, p16 + half);
        line.SetColor(m_measure->GetPointColor(kNoseTip));
        render->DrawObject(&line);
    }
    const int subnasale = m_measure->TryFindPoint(kSubnasale);
    if (subnasale >= 0)
    {
        const mVScreenPoint s = ScreenPointOf(m_measure->GetMeasurePoint(subnasale));
        const double length = m_imageShape->GetScreenRect().Diagonal() * 0.25;
        const mVVector across = OnScreen(v);
        const mVScreenPoint e(static_cast<int>(s.X() + length * across[0]),
                              static_cast<int>(s.Y() + length * across[1]));
        mVAstLine line;
        line.SetInfo(m_imageShape->MapToModelPoint(view, s),
                     m_imageShape->MapToModelPoint(view, e));
        line.SetColor(m_measure->GetPointColor(kSubnasale));
        render->DrawObject(&line);
    }
}

void FaceProfileMeasurePage::MouseMoveCallback(const mVScreenPoint& point, Qt::MouseButtons buttons,
                                               bool)
{
    DragPressed(m_measure, point, buttons);
    UpdateToolTip(point);
}

void FaceProfileMeasurePage::MouseReleaseCallback(const mVScreenPoint& point,
                                                  Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (EndDrag())
        return;
    if (m_measure && PlaceLandmark(*m_measure, point))
        UpdateWizard(m_measure);
}

bool FaceProfileMeasurePage::Apply()
{
    // Without a photo there is nothing to store: OK just closes the page.
    return !m_measure || StoreMeasure(*m_measure, m_created);
}

void FaceProfileMeasurePage::Cancel()
{
    if (m_measure)
        RestoreMeasure(m_backup);
}
