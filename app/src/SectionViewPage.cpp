#include "app/SectionViewPage.h"

#include "app/ModelView.h"
#include "core/mesh/mVEdgePoint.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVTriangleCommand.h"
#include "core/mesh/mVVertex.h"
#include "core/model/mVArchCurve.h"
#include "core/model/mVFeatureVtx.h"
#include "core/model/mVMeasureData.h"
#include "core/model/mVMidPlane.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothRef.h"
#include "kit/mVColor.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVMatrix.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "render/mVAstMesh.h"
#include "render/mVAstPlane.h"
#include "render/mVAstPolyline.h"
#include "render/mVOpenGLRender.h"
#include "render/mVTransformEntity.h"
#include "render/mVView.h"
#include "render/mVViewDrawInfo.h"
#include "render/mVViewMgr.h"

#include <QMessageBox>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace
{
const mVColor kOutline(64, 64, 64, 255);
const mVColor kUpperFill(200, 100, 150, 255);
const mVColor kLowerFill(100, 150, 100, 255);
const mVColor kPlaneColor(255, 255, 255, 255);

// The matrix the view draws the tooth with (its main instance); the identity when it has none
// that is 4 x 4, as the drawers then draw the mesh as stored.
mVMatrix Placement(const mVViewDrawInfo& info, mVTooth* tooth)
{
    const mVTransformEntity* placed = info.GetTransform(tooth, false);
    if (placed && placed->GetMatrix().GetRow() == 4 && placed->GetMatrix().GetCol() == 4)
        return placed->GetMatrix();
    mVMatrix identity(4, 4);
    identity.SetIdentity();
    return identity;
}

// Where a tooth drawn with some placement meets a plane: the loop's points in the view's
// coordinates; closed loops end with a repeat of their first point.
struct PlacedLoop
{
    std::vector<mVPoint> points;
    bool closed;
};

// The loops where the tooth, drawn with placement, meets the plane through point normal to
// normal. The plane is taken into the tooth's own frame (three of its points through the
// inverse, exact for any invertible placement), the mesh is cut as stored there and the loops
// are placed back. A placement without an inverse flattens the tooth: it gives no loops.
std::vector<PlacedLoop> PlacedLoops(const mVTooth& tooth, const mVMatrix& placement,
                                    const mVPoint& point, const mVVector& normal)
{
    mVMatrix inverse = placement;
    if (!inverse.Inverse())
        return {};
    mVVector unit = normal;
    unit.Normalize();
    const mVVector across =
        unit * (std::abs(unit[0]) < 0.9 ? mVVector(1, 0, 0) : mVVector(0, 1, 0));
    // across x (unit x across) points along unit: the plane keeps its side.
    const mVPlane own(inverse * point, inverse * (point + across),
                      inverse * (point + unit * across));
    std::vector<std::vector<mVEdgePoint>> cuts;
    tooth.Intersect(own, cuts);
    std::vector<PlacedLoop> loops;
    for (const std::vector<mVEdgePoint>& cut : cuts)
    {
        PlacedLoop& loop = loops.emplace_back();
        loop.closed = cut.size() >= 2 && cut.front().element == cut.back().element;
        loop.points.reserve(cut.size());
        for (const mVEdgePoint& e : cut)
            loop.points.push_back(placement * e.point);
    }
    return loops;
}
} // namespace

SectionViewPage::SectionViewPage(int tabBtnId, QWidget* parent)
    : mVPage(tabBtnId, parent), m_view(qobject_cast<ModelView*>(parent))
{
    setObjectName(QStringLiteral("SectionViewPage"));
    setWindowTitle(tr("Form"));
    resize(kPanelWidth, 60);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("horizontalSlider"));
    m_slider->setGeometry(kSliderInset, 20, kPanelWidth - 2 * kSliderInset, 20);
    m_slider->setRange(0, kSliderMax);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::handle {background: rgb(0,0,224);border-radius: 4px;}"));
    connect(m_slider, &QSlider::valueChanged, this, &SectionViewPage::slotSliderValueChanged);
}

SectionViewPage::~SectionViewPage()
{
    m_archCurve.reset();
    if (!m_view)
        return;
    // The shapes free GL buffers when deleted.
    m_view->makeCurrent();
    if (mVView* view = m_view->GetRender()->GetViewMgr().GetActiveView())
        view->GetDrawInfos().ClearClipPlane();
    ClearSections();
    if (m_planeShape)
        m_view->GetRender()->RemoveAssistObject(m_planeShape, true);
    m_view->update();
}

std::unique_ptr<mVPlane> SectionViewPage::FitOcclusalPlane() const
{
    if (!m_view)
        return nullptr;
    std::vector<mVPoint> points;
    for (const mVTooth* tooth : m_view->GetModel()->GetTeeth())
    {
        for (const mVFeatureVtx& feature : tooth->GetToothRef().GetFeatureVtx())
        {
            if (tooth->IsValidVtx(feature.GetVtxId()))
                points.push_back(tooth->GetVertex(feature.GetVtxId()).GetPos());
        }
    }
    if (points.size() < 3)
        return nullptr;
    return mVPlane::LeastSquareFit(points);
}

void SectionViewPage::Initialize()
{
    if (!m_view)
        return;
    const std::unique_ptr<mVPlane> occlusal = FitOcclusalPlane();
    if (!occlusal)
    {
        QMessageBox::warning(this, QString(), tr("The occlusal plane cannot be fitted!"),
                             QMessageBox::Ok);
        return;
    }
    mVModel* model = m_view->GetModel();
    const auto* mid =
        dynamic_cast<const mVMidPlane*>(model->GetMeasureData().GetImageMeasure(MidPlaneMeasure));
    if (!mid)
    {
        QMessageBox::warning(this, QString(), QStringLiteral("请先测量中平面!"), QMessageBox::Ok);
        return;
    }
    mVLine line;
    if (!occlusal->Intersect(mid->GetPlane(), line))
        return;
    auto arch = std::make_unique<mVArchCurve>(true, model, *occlusal);
    if (!arch->CreateByDefault(line) || !arch->GetCurve())
        return;
    m_archCurve = std::move(arch);
    m_view->makeCurrent();
    m_planeShape = new mVAstPlane();
    m_planeShape->SetColor(kPlaneColor);
    m_planeShape->SetHitable(false);
    m_view->GetRender()->AddAssistObject(m_planeShape);
    UpdateSection();
}

void SectionViewPage::slotSliderValueChanged(int)
{
    UpdateSection();
}

void SectionViewPage::ClearSections()
{
    if (m_view)
    {
        for (mVAstObject* shape : m_sections)
            m_view->GetRender()->RemoveAssistObject(shape, true);
    }
    m_sections.clear();
}

std::unique_ptr<mVMesh> SectionViewPage::TriangulateLoop(const mVPlane& plane,
                                                         const std::vector<mVPoint>& points)
{
    if (points.size() < 3)
        return nullptr;
    mVMatrix rotation = mVMatrix::s_GetRotationMatrix(plane.Normal(), mVVector(0, 0, 1));
    std::vector<mVPoint> flat;
    flat.reserve(points.size());
    for (const mVPoint& p : points)
        flat.push_back(rotation * p);
    const double z = flat.back()[2];
    const int n = static_cast<int>(points.size());
    std::vector<int> segments;
    segments.reserve(2 * points.size());
    for (int i = 0; i < n; ++i)
    {
        segments.push_back(i);
        segments.push_back((i + 1) % n);
    }
    mVTriangleCommand command;
    command.SetPointList(flat);
    command.SetSegmentList(segments);
    if (!command.Execute() || !command.GetResultMesh())
        return nullptr;
    std::unique_ptr<mVMesh> mesh(command.GetResultMesh());
    if (!rotation.Inverse())
        return nullptr;
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
    {
        mVVertex& vertex = mesh->GetVertex(i);
        mVPoint p = vertex.GetPos();
        p[2] = z;
        vertex.SetPos(rotation * p);
    }
    // The triangulator's normals belong to the flat copy; the fill is lit in its own plane.
    mesh->CalculateFaceNormal();
    mesh->CalculateBox();
    return mesh;
}

bool SectionViewPage::ArchPointAt(mVPoint& point, mVVector& tangent) const
{
    const mVSplineCurve& curve = *m_archCurve->GetCurve();
    const double t = std::min(1.0, static_cast<double>(m_slider->value()) / kSliderMax);
    const std::vector<double>& knots = curve.KnotVec();
    const double u = knots.empty() ? t : knots.front() + t * (knots.back() - knots.front());
    std::vector<mVVector> ders;
    curve.Evaluate(u, 1, point, ders);
    if (ders.empty())
        return false;
    tangent = ders[0];
    return true;
}

void SectionViewPage::UpdateSection()
{
    if (!m_view || !m_archCurve || !m_planeShape)
        return;
    m_view->makeCurrent();
    mVPoint arch;
    mVVector tangent;
    if (!ArchPointAt(arch, tangent))
    {
        ClearSections();
        return;
    }
    const mVVector normal = m_archCurve->GetBasePlane().Normal();
    m_planeShape->SetInfo(mVFrame(arch, normal * tangent, normal), kPlaneSize);
    CutTeeth(arch, tangent);
    if (mVView* view = m_view->GetRender()->GetViewMgr().GetActiveView())
    {
        mVVector down = normal;
        down.Flip();
        view->LookAt(arch, normal * tangent, down);
    }
    m_view->update();
}

void SectionViewPage::Recut()
{
    mVPoint arch;
    mVVector tangent;
    if (!m_view || !m_archCurve || !m_planeShape || !ArchPointAt(arch, tangent))
        return;
    m_view->makeCurrent();
    CutTeeth(arch, tangent);
    m_view->update();
}

void SectionViewPage::ChangeStepCallback()
{
    Recut();
}

void SectionViewPage::ChangeEntityVisibleCallback(mVView* view)
{
    if (m_view && view == m_view->GetRender()->GetViewMgr().GetActiveView())
        Recut();
}

void SectionViewPage::CutTeeth(const mVPoint& point, const mVVector& tangent)
{
    ClearSections();
    mVView* view = m_view->GetRender()->GetViewMgr().GetActiveView();
    if (!view)
        return;
    mVViewDrawInfo& info = view->GetDrawInfos();
    const mVPlane section(point, tangent);
    // The outlines and fills lie in the section itself; clipped exactly there, rounding
    // would cut them away with the teeth, so the view keeps a hair's breadth in front.
    mVVector along = tangent;
    along.Normalize();
    const mVPlane clip(point - along * kClipMargin, tangent);
    for (mVTooth* tooth : m_view->GetModel()->GetTeeth())
    {
        if (!tooth->IsVisible() || info.IsHideEntity(tooth))
            continue;
        const mVMatrix placement = Placement(info, tooth);
        if ((placement * tooth->GetBox().Center() - point).Magnitude() > kCutRadius)
            continue;
        std::vector<PlacedLoop> loops = PlacedLoops(*tooth, placement, point, tangent);
        for (PlacedLoop& loop : loops)
        {
            // Open loops (the crown's rim at the gum) have nothing to fill.
            if (!loop.closed)
                continue;
            std::vector<mVPoint>& points = loop.points;
            // A section belongs to its tooth: hidden in any view that hides the tooth.
            auto* outline = new mVAstPolyline();
            outline->SetInfo(points);
            outline->SetColor(kOutline);
            outline->SetAttachedEntity(tooth);
            m_view->GetRender()->AddAssistObject(outline);
            m_sections.push_back(outline);
            points.pop_back();
            if (const std::unique_ptr<mVMesh> fill = TriangulateLoop(section, points))
            {
                auto* shape = new mVAstMesh();
                shape->SetInfo(*fill);
                shape->SetColor(tooth->IsUpper() ? kUpperFill : kLowerFill);
                shape->SetAttachedEntity(tooth);
                m_view->GetRender()->AddAssistObject(shape);
                m_sections.push_back(shape);
            }
        }
        if (!loops.empty())
            info.SetClipPlane(clip);
    }
}

void SectionViewPage::SetPosition()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // The whole slider lies over the view: a view too narrow for the panel and its margin
    // gets a narrower panel, nearer its edges.
    const int panel = std::clamp(parent->width() - 2 * kNarrowMargin, kMinPanelWidth, kPanelWidth);
    resize(panel, height());
    m_slider->setGeometry(kSliderInset, m_slider->y(), panel - 2 * kSliderInset,
                          m_slider->height());
    move(std::max(kNarrowMargin, parent->width() - panel - kMargin),
         parent->height() - height() - kMargin);
}
